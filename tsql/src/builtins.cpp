// The callbacks of the built-in functions that SQLite calls for them (builtIns() in
// translate.h names each with its function).
#include "builtins.h"

#include "catalog.h"
#include "coerce.h"
#include "collation.h"
#include "text_match.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tsql::detail {

std::string_view textArg(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

namespace {

// The length argument of SUBSTRING, LEFT and RIGHT: a negative one is SQL Server's error,
// naming the function as the server names it.
bool lengthParameter(sqlite3_context* ctx, sqlite3_value* length, const char* function, std::int64_t& out) {
    out = sqlite3_value_int64(length);
    if (out >= 0) return true;
    const std::string message = std::string("Invalid length parameter passed to the ") + function + " function.";
    sqlite3_result_error(ctx, message.c_str(), -1);
    return false;
}

// Whether the text argument is Unicode text, whose characters count in UTF-16 code units
// (the functions' last argument).
bool unicodeArg(int argc, sqlite3_value** argv) { return sqlite3_value_int(argv[argc - 1]) != 0; }

// The characters of a text from position `first` (from 1; before 1 counts towards the
// length without giving a character) for `count` characters, as SUBSTRING takes them, counted
// as the text's type counts them (`unicode`: UTF-16 code units; a character beyond U+FFFF of
// which only a half falls within is left out).
void resultCharacters(sqlite3_context* ctx, sqlite3_value* text, std::int64_t first, std::int64_t count, bool unicode) {
    const std::string_view s = textArg(text);
    const std::int64_t last = first > 0 && count > INT64_MAX - first ? INT64_MAX : first + count;  // exclusive
    const std::size_t from = byteOfUnit(s, static_cast<std::size_t>(std::max<std::int64_t>(first, 1) - 1), unicode, true);
    const std::size_t to =
        last <= 1 ? from : std::max(from, byteOfUnit(s, static_cast<std::size_t>(last - 1), unicode, false));
    sqlite3_result_text(ctx, s.data() + from, static_cast<int>(to - from), SQLITE_TRANSIENT);
}

bool anyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
    return false;
}

bool internalName(std::string_view n) { return n.rfind("__", 0) == 0 || n.rfind("sqlite_", 0) == 0; }

// The text with the collation's case map, letters beyond ASCII too.
void resultMappedCase(sqlite3_context* ctx, sqlite3_value* text, bool toUpper) {
    if (sqlite3_value_type(text) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string r = mapCase(textArg(text), toUpper);
    sqlite3_result_text(ctx, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

}  // namespace

// tsql_round(x, length, function, base, precision, scale): ROUND of a value of that type,
// the digits cut instead of rounded when `function` is not 0.
void fnRound(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const double length = sqlite3_value_double(argv[1]);
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || std::isnan(length) || sqlite3_value_type(argv[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const bool truncate = sqlite3_value_double(argv[2]) != 0;
    SqlType type;
    type.base = static_cast<SqlType::Base>(sqlite3_value_int(argv[3]));
    type.precision = sqlite3_value_int(argv[4]);
    type.scale = sqlite3_value_int(argv[5]);
    const std::int64_t n = length > 1000 ? 1000 : length < -1000 ? -1000 : static_cast<std::int64_t>(length);
    try {
        resultStored(ctx, roundNumber(argv[0], n, type, truncate));
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// tsql_len(text, unicode): LEN, the characters of the text without its trailing blanks.
void fnLen(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string_view s = textArg(argv[0]);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(unitCount(s, unicodeArg(argc, argv))));
}

// tsql_substring(text, start, length, unicode): SUBSTRING.
void fnSubstring(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    std::int64_t count = 0;
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    if (!lengthParameter(ctx, argv[2], "substring", count)) return;
    resultCharacters(ctx, argv[0], sqlite3_value_int64(argv[1]), count, unicodeArg(argc, argv));
}

// tsql_left(text, length, unicode): LEFT.
void fnLeft(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    std::int64_t count = 0;
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    if (!lengthParameter(ctx, argv[1], "left", count)) return;
    resultCharacters(ctx, argv[0], 1, count, unicodeArg(argc, argv));
}

// tsql_right(text, length, unicode): RIGHT.
void fnRight(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    std::int64_t count = 0;
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    if (!lengthParameter(ctx, argv[1], "right", count)) return;
    const bool unicode = unicodeArg(argc, argv);
    const auto units = static_cast<std::int64_t>(unitCount(textArg(argv[0]), unicode));
    resultCharacters(ctx, argv[0], units - std::min(count, units) + 1, count, unicode);
}

// tsql_replace(text, find, with, limit, unicode, truncate): REPLACE finding the text without
// regard to case, its result at most `limit` characters of its type (UTF-16 code units when
// `unicode`), cut there when `truncate`, else refused beyond it.
void fnReplace(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (anyNull(3, argv)) return sqlite3_result_null(ctx);
    TextLimit limit;
    limit.units = static_cast<std::size_t>(std::max<sqlite3_int64>(sqlite3_value_int64(argv[3]), 0));
    limit.unicode = sqlite3_value_int(argv[4]) != 0;
    limit.truncate = sqlite3_value_int(argv[5]) != 0;
    try {
        const std::string r = replaceText(textArg(argv[0]), textArg(argv[1]), textArg(argv[2]), limit);
        sqlite3_result_text(ctx, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// tsql_upper(text), tsql_lower(text): UPPER and LOWER.
void fnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) { resultMappedCase(ctx, argv[0], true); }
void fnLower(sqlite3_context* ctx, int, sqlite3_value** argv) { resultMappedCase(ctx, argv[0], false); }

// tsql_identity(): the last identity value this connection inserted (SCOPE_IDENTITY,
// @@IDENTITY), Null before its first insert into a table with an identity column.
void fnIdentity(sqlite3_context* ctx, int, sqlite3_value**) {
    const auto* session = static_cast<const Session*>(sqlite3_user_data(ctx));
    if (session->identity) sqlite3_result_int64(ctx, *session->identity);
    else sqlite3_result_null(ctx);
}

// tsql_getdate(): the moment now, as GETDATE gives it.
void fnGetDate(sqlite3_context* ctx, int, sqlite3_value**) {
    const std::string s = DateTime::now().text();
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// object_id(N'[dbo].[X]'): the id of a table or view, or of a primary key or unique
// constraint (a negative number, which names no table), Null when there is none.
void fnObjectId(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* raw = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string name = raw ? raw : "";
    // The last part of a (possibly bracketed) multi-part name.
    std::string last, part;
    bool bracket = false;
    for (const char c : name) {
        if (c == '[' && !bracket) bracket = true;
        else if (c == ']' && bracket) bracket = false;
        else if (c == '.' && !bracket) {
            last = part;
            part.clear();
        } else {
            part += c;
        }
    }
    last = part;
    sqlite3* db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid, name FROM main.sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, last.data(), static_cast<int>(last.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW && !internalName(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))) {
        sqlite3_result_int64(ctx, sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return;
    }
    sqlite3_finalize(st);
    st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM __indexes WHERE name = ?1 AND kind IN ('PK', 'UQ')", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, last.data(), static_cast<int>(last.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW)
        sqlite3_result_int64(ctx, -sqlite3_column_int64(st, 0));
    else
        sqlite3_result_null(ctx);
    sqlite3_finalize(st);
}

// OBJECTPROPERTY(id, N'IsUserTable'): 1 for a user table, 0 for another object, Null for no object.
void fnObjectProperty(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* prop = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (prop && !iequals(prop, "IsUserTable")) {
        sqlite3_result_error(ctx, objectPropertyRefused(prop).c_str(), -1);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || !prop) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_int64(argv[0]) < 0) {  // a constraint (object_id)
        sqlite3_result_int(ctx, 0);
        return;
    }
    sqlite3* db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, name FROM main.sqlite_master WHERE rowid = ?1", -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, sqlite3_value_int64(argv[0]));
    if (sqlite3_step(st) == SQLITE_ROW) {
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        sqlite3_result_int(ctx, type == "table" && !internalName(name) ? 1 : 0);
    } else {
        sqlite3_result_null(ctx);
    }
    sqlite3_finalize(st);
}

}  // namespace tsql::detail
