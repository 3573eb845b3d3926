#include "tsql/database.h"
#include "tsql/sqlite_failure.h"
#include "tsql/sqlite_setup.h"
#include "files/regular_file.h"

#include "ast.h"
#include "catalog.h"
#include "chain.h"
#include "coerce.h"
#include "collation.h"
#include "exact.h"
#include "kept_indexes.h"
#include "null_keys.h"
#include "sqlite_functions.h"
#include "sqlite_text.h"
#include "text_match.h"
#include "translate.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <limits>
#include <system_error>
#include <thread>

namespace tsql {

namespace fs = std::filesystem;
using detail::Compiled;

namespace {

void checkCatalogName(std::string_view catalog) {
    if (catalog.empty() || catalog == "." || catalog == ".." ||
        catalog.find_first_of(std::string_view("/\\\0:", 4)) != std::string_view::npos)
        throw Error("Invalid database name '" + std::string(catalog) + "': a database name cannot be empty or hold '/', '\\' or ':'");
}

std::string shortText(std::string_view sql) {
    std::string s;
    for (const char c : sql) {
        if (s.size() >= 80) break;
        s += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    }
    return s;
}

// Why SQLite would not take a statement's translation, in this layer's words: most are its
// limits, named by the construct of the statement that meets them (`nesting`: what the
// statement nests most deeply, for the depth of SQLite's parser). The translation itself is
// never shown: it is not what the user wrote.
std::string refusedTranslation(std::string_view sqlite, const std::string& nesting) {
    const auto says = [&](std::string_view part) { return sqlite.find(part) != std::string_view::npos; };
    if (says("parser stack overflow") || says("Expression tree is too large"))
        return "the statement nests too deeply for the database's parser: " + nesting +
               " (it takes about 30 levels of functions, fewer of CASE expressions, comparisons and subqueries)";
    if (says("tables in a join")) return "a query of more than 64 tables (its joins and subqueries together) is not supported";
    if (says("too many columns in result set"))
        return "a query of more than 2000 columns in its select list is not supported";
    if (says("too many columns on")) return "a table of more than 2000 columns is not supported";
    if (says("too many terms in ORDER BY")) return "an ORDER BY of more than 2000 items is not supported";
    if (says("too many terms in GROUP BY")) return "a GROUP BY of more than 2000 items is not supported";
    if (says("too many arguments on function")) return "a function call of more than 100 arguments is not supported";
    if (says("too many SQL variables")) return "a statement of more than 32766 parameters is not supported";
    if (says("string or blob too big")) return "the statement is longer than the database takes";
    if (says("ORDER BY term out of range") || says("GROUP BY term out of range"))
        return "an ORDER BY or GROUP BY position is out of range of the number of items in the select list";
    return "the database could not prepare its translation (" + std::string(sqlite) + ")";
}

// ---- SQL functions and the collation ------------------------------------------

using detail::Session;
using detail::textArg;

int collateTsql(void*, int na, const void* a, int nb, const void* b) {
    return compareText(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(na)),
                       std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(nb)));
}

int collateTsqlUnicode(void*, int na, const void* a, int nb, const void* b) {
    return compareUnicodeText(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(na)),
                              std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(nb)));
}

void deleteTarget(void* p) { delete static_cast<detail::Target*>(p); }

// tsql_assign(value, target): the value as the column (or CAST) takes it.
void fnAssign(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* target = static_cast<detail::Target*>(sqlite3_get_auxdata(ctx, 1));
    std::unique_ptr<detail::Target> decoded;
    if (!target) {
        const auto* encoded = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        decoded = std::make_unique<detail::Target>(detail::decodeTarget(encoded ? encoded : ""));
        target = decoded.get();
    }
    try {
        // A number read as the type the statement gives it (money, numeric(p,s), int) when it
        // names one: the conversion's rules follow that type. Text keeps its type too, which
        // the messages of a failed conversion name (varchar, nvarchar).
        const int storage = sqlite3_value_type(argv[0]);
        Value v;
        if (target->scaled && (storage == SQLITE_INTEGER || storage == SQLITE_BLOB)) {
            // The digits of exact arithmetic, at the scale of its type.
            Int128 digits = 0;
            if (storage == SQLITE_INTEGER) digits = sqlite3_value_int64(argv[0]);
            else if (sqlite3_value_bytes(argv[0]) == sizeof digits) std::memcpy(&digits, sqlite3_value_blob(argv[0]), sizeof digits);
            v = Value::wideDecimal(digits, detail::exactScale(target->from));
            v.setType(target->from);
        } else {
            // (An exact number of more digits than a double holds travels as its text.)
            const bool typed = (target->from.isNumber() && (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT ||
                                                            (storage == SQLITE_TEXT && target->from.isExact()))) ||
                               ((target->from.isDateTime() || target->from.isText()) && storage == SQLITE_TEXT);
            v = detail::fromSqlite(argv[0], typed ? target->from : SqlType{});
        }
        detail::resultStored(ctx, detail::store(v, *target));
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
    if (decoded) sqlite3_set_auxdata(ctx, 1, decoded.release(), deleteTarget);
}

// tsql_adddays(datetime, days, small): the moment that many days later (fractions are times of
// day); with `small` not 0 a smalldatetime, rounded to the minute and held to its range.
void fnAddDays(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::optional<DateTime> dt;
    try {
        dt = detail::readDateTime(text ? text : "");
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
        return;
    }
    const double days = sqlite3_value_double(argv[1]);
    const double whole = std::floor(days);
    DateTime r;
    r.year = 0;  // out of range unless the days are few enough to count
    if (std::fabs(days) < 1e7) {
        r = dt->addDays(static_cast<std::int64_t>(whole));
        if (days != whole) r = r.addMilliseconds(std::llround((days - whole) * 86400000.0));
    }
    const bool small = sqlite3_value_int(argv[2]) != 0;
    if (!r.valid() || (small && !detail::toSmallDateTime(r))) {
        sqlite3_result_error(ctx, small ? "Adding a value to a 'smalldatetime' column caused overflow."
                                        : "Adding a value to a 'datetime' column caused overflow.",
                             -1);
        return;
    }
    const std::string s = r.text();
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// tsql_arith(l, r, op, base): l op r for whole numbers of the type `base` (tinyint to bigint),
// refused as SQL Server refuses it when the result leaves the type or the divisor is 0 (op
// 'a': the absolute value of l); see wholeArithmetic.
void fnArith(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* opText = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    try {
        sqlite3_result_int64(ctx, detail::wholeArithmetic(opText ? opText[0] : '+',
                                                          static_cast<SqlType::Base>(sqlite3_value_int(argv[3])),
                                                          detail::wholeOperand(argv[0]), detail::wholeOperand(argv[1])));
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// tsql_divisor(x, dividend): x, refused when it is 0 as SQL Server refuses a division by
// zero, unless the dividend is Null (the quotient is Null then).
void fnDivisor(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const int storage = sqlite3_value_type(argv[0]);
    const bool number = storage == SQLITE_INTEGER || storage == SQLITE_FLOAT ||
                        (storage == SQLITE_TEXT && sqlite3_value_numeric_type(argv[0]) != SQLITE_TEXT);
    if (number && sqlite3_value_double(argv[0]) == 0) {
        sqlite3_result_error(ctx, "Divide by zero error encountered.", -1);
        return;
    }
    sqlite3_result_value(ctx, argv[0]);
}

// tsql_finite(x): x, refused when it left float's range (infinity; NaN, which SQLite makes Null).
void fnFinite(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT && !std::isfinite(sqlite3_value_double(argv[0]))) {
        sqlite3_result_error(ctx, "Arithmetic overflow error converting expression to data type float.", -1);
        return;
    }
    sqlite3_result_value(ctx, argv[0]);
}

void deletePattern(void* p) { delete static_cast<detail::LikePattern*>(p); }

// tsql_like(value, pattern, unicode[, escape]): SQL Server's LIKE (the pattern read once a statement).
void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    try {
        auto* pattern = static_cast<detail::LikePattern*>(sqlite3_get_auxdata(ctx, 1));
        std::unique_ptr<detail::LikePattern> made;
        if (!pattern || (argc > 3 && !sqlite3_get_auxdata(ctx, 3))) {
            std::optional<std::string_view> escape;
            if (argc > 3) escape = textArg(argv[3]);
            made = std::make_unique<detail::LikePattern>(textArg(argv[1]), escape);
            pattern = made.get();
        }
        const bool unicode = sqlite3_value_int(argv[2]) != 0;
        sqlite3_result_int(ctx, pattern->matches(textArg(argv[0]), !unicode, unicode) ? 1 : 0);
        if (made) {
            sqlite3_set_auxdata(ctx, 1, made.release(), deletePattern);
            // The escape kept beside it: the pattern is read again when either changes.
            if (argc > 3) sqlite3_set_auxdata(ctx, 3, ctx, nullptr);
        }
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// tsql_fail(message): fails with the message (a branch that must not be taken).
void fnFail(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const std::string_view message = textArg(argv[0]);
    sqlite3_result_error(ctx, message.data(), static_cast<int>(message.size()));
}

// tsql_single(x), an aggregate: the one value of a subquery's rows, Null for none, and
// SQL Server's error 512 for a second row.
struct Single {
    sqlite3_value* value = nullptr;
    bool many = false;
};

void singleStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* s = static_cast<Single*>(sqlite3_aggregate_context(ctx, sizeof(Single)));
    if (!s) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (s->value || s->many) {
        s->many = true;
        return;
    }
    s->value = sqlite3_value_dup(argv[0]);
    if (!s->value) sqlite3_result_error_nomem(ctx);
}

void singleFinal(sqlite3_context* ctx) {
    auto* s = static_cast<Single*>(sqlite3_aggregate_context(ctx, 0));
    if (s && s->many)
        sqlite3_result_error(ctx, "Subquery returned more than 1 value. This is not permitted when the subquery follows "
                                  "=, !=, <, <= , >, >= or when the subquery is used as an expression.", -1);
    else if (s && s->value)
        sqlite3_result_value(ctx, s->value);
    else
        sqlite3_result_null(ctx);
    if (s) sqlite3_value_free(s->value);
}

// tsql_row(x): x, the row counted for the running INSERT (see Compiled::countsRows).
void fnRow(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ++static_cast<Session*>(sqlite3_user_data(ctx))->rowsCounted;
    sqlite3_result_value(ctx, argv[0]);
}

// SQLite's Bloom filters (a join's pre-check before an index seek) hash text by its length in
// bytes, so two texts that the TSQL collation takes as equal but that differ in length ('EU '
// and 'EU', trailing blanks ignored) would never meet: a join on text columns would find
// nothing. They are turned off on every connection; the seeks they save stay correct.
constexpr int kSqliteBloomFilter = 0x00080000;
constexpr int kSqliteBloomPulldown = 0x00100000;

// The collations, and every function of the layer (registerFunctions).
void registerCollationsAndFunctions(sqlite3* db, Session* session) {
    sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kSqliteBloomFilter | kSqliteBloomPulldown);
    sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr, collateTsql);
    sqlite3_create_collation(db, "TSQL_N", SQLITE_UTF8, nullptr, collateTsqlUnicode);
    detail::registerFunctions(db, session);
}

// The layer's own functions, which its translations call for operators, conversions and checks.
constexpr detail::SqliteFunction kHelperFunctions[] = {
    {.name = "tsql_assign", .args = 2, .call = fnAssign},
    {.name = "tsql_adddays", .args = 3, .call = fnAddDays},
    {.name = "tsql_arith", .args = 4, .call = fnArith},
    {.name = "tsql_divisor", .args = 2, .call = fnDivisor},
    {.name = "tsql_finite", .args = 1, .call = fnFinite},
    {.name = "tsql_row", .args = 1, .deterministic = false, .call = fnRow, .session = true},
    {.name = "tsql_like", .args = 3, .argsUpTo = 4, .call = fnLike},
    {.name = "tsql_fail", .args = 1, .deterministic = false, .call = fnFail},
    {.name = "tsql_single", .args = 1, .deterministic = false, .step = singleStep, .final = singleFinal},
};

// A connection that finds a database locked by another connection waits until the lock
// is free, as the server's statements wait without a time limit: SQLite calls this while
// the lock is held, and the connection tries again after a short sleep (longer as the
// wait goes on, at most 50 ms).
int waitForLock(void*, int calls) {
    constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};
    const int delay = kDelaysMs[std::min<std::size_t>(static_cast<std::size_t>(calls), std::size(kDelaysMs) - 1)];
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return 1;
}

// The result codes by which SQLite tells that the database itself cannot be used: its file
// cannot be read or written, or holds no sound database. No statement and no value is at
// fault, and every further statement would fail alike.
bool isDatabaseFault(int code) {
    switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
        return true;
    default:
        return false;
    }
}

std::string ownerName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

// Why this process may not use the file or folder as SQLite needs it (a file read and
// written, a folder written into), with its mode and owner; empty when nothing keeps it.
std::string accessProblem(const fs::path& path, const std::string& what, bool folder) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {};
    const bool read = folder || faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
    const bool write = faccessat(AT_FDCWD, path.c_str(), folder ? W_OK | X_OK : W_OK, AT_EACCESS) == 0;
    const int writeErrno = errno;
    if (read && write) return {};
    if (read && writeErrno == EROFS) return what + " " + path.string() + " lies on a file system mounted read-only";
    char mode[16];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 07777));
    const char* may = !read && !write ? "neither read nor write" : !read ? "not read" : folder ? "not write into" : "not write";
    return "this user (" + ownerName(geteuid()) + ") may " + may + " " + what + " " + path.string() + " (mode " + mode +
           ", owner " + ownerName(st.st_uid) + ")";
}

// The file of the database (or its -wal or -journal) that has grown to within a page of this
// process's file-size limit, which makes SQLite's next write fail with EFBIG; empty when none
// has. SQLite reports such a failed write of a commit as a bare "disk I/O error".
std::string reachedSizeLimit(const fs::path& file) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
    constexpr std::uintmax_t kLargestPage = 65536;
    for (const char* suffix : {"", "-wal", "-journal"}) {
        const fs::path p = file.string() + suffix;
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(p, ec);
        if (!ec && size + kLargestPage > limit.rlim_cur)
            return "the file " + p.string() + " has reached this process's file-size limit of " +
                   std::to_string(limit.rlim_cur) + " bytes (File too large)";
    }
    return {};
}

// What keeps this process from the files of the database: the file itself, the -wal and
// -shm files that SQLite keeps beside it (it gives them the database's mode when it makes
// them, and a run of another user leaves them that user's), or the folder in which it
// makes them. Empty when nothing does.
std::string whatKeepsFrom(const fs::path& file) {
    if (auto p = accessProblem(file, "the file", false); !p.empty()) return p;
    bool missing = false;
    for (const char* suffix : {"-wal", "-shm"}) {
        const fs::path beside = file.string() + suffix;
        std::error_code ec;
        if (!fs::exists(beside, ec)) missing = true;
        else if (auto p = accessProblem(beside, "the file", false); !p.empty()) return p + " beside it";
    }
    if (missing && file.has_parent_path())
        if (auto p = accessProblem(file.parent_path(), "its folder", true); !p.empty())
            return p + ", where SQLite makes its -wal and -shm files";
    return reachedSizeLimit(file);
}

}  // namespace

std::span<const detail::SqliteFunction> detail::helperFunctions() { return kHelperFunctions; }

// ---- the server folder ------------------------------------------------------------

fs::path databaseFile(const fs::path& serverFolder, std::string_view catalog) {
    checkCatalogName(catalog);
    const fs::path dir = serverFolder / "databases";
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".db" && iequals(p.stem().string(), catalog)) return p;
    }
    return dir / (std::string(catalog) + ".db");
}

bool databaseExists(const fs::path& serverFolder, std::string_view catalog) {
    std::error_code ec;
    return fs::is_regular_file(databaseFile(serverFolder, catalog), ec);
}

// ---- Database -----------------------------------------------------------------------

struct Database::Impl {
    sqlite3* db = nullptr;
    std::string catalog;
    fs::path file;
    std::unique_ptr<Catalog> cat;
    sqlite3_stmt* beginStmt = nullptr;
    sqlite3_stmt* commitStmt = nullptr;
    sqlite3_stmt* rollbackStmt = nullptr;
    Session session;
    std::vector<std::string> notices;  // see Database::notices

    ~Impl() {
        sqlite3_finalize(beginStmt);
        sqlite3_finalize(commitStmt);
        sqlite3_finalize(rollbackStmt);
        sqlite3_close_v2(db);
    }

    void exec(const std::string& sql, std::string_view action = "write to") {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : sqlite3_errmsg(db);
            sqlite3_free(err);
            const int code = sqlite3_extended_errcode(db);
            if (isDatabaseFault(code)) throw DatabaseFault(faultMessage(action, msg));
            throw Error(msg);
        }
    }

    // The line for a failure of the database itself: what was being done, the database
    // and its file, SQLite's reason (or the file system's lack of space or inodes, where
    // that is why), and what keeps this user from a file it needs.
    std::string faultMessage(std::string_view action, const std::string& reason) const {
        const std::string full = fileSystemCause(db, file);
        std::string line = "Cannot " + std::string(action) + " database '" + catalog + "' (" + file.string() +
                           "): " + (full.empty() ? reason : full);
        if (const std::string why = whatKeepsFrom(file); !why.empty()) line += "; " + why;
        else if (const int code = sqlite3_extended_errcode(db) & 0xff;
                 full.empty() && (code == SQLITE_CANTOPEN || code == SQLITE_IOERR)) {
            // The system's reason for the file operation that failed (a missing folder, say).
            if (const int e = sqlite3_system_errno(db); e != 0) line += " (" + std::generic_category().message(e) + ")";
        }
        return line;
    }

    // Throws a DatabaseFault when what SQLite just refused is a failure of the database itself.
    void throwIfFault(std::string_view action) const {
        if (isDatabaseFault(sqlite3_extended_errcode(db))) throw DatabaseFault(faultMessage(action, sqlite3_errmsg(db)));
    }

    // What SQLite refused with `code`, to be thrown once the statement is reset: a
    // DatabaseFault when the database itself failed, else an Error with SQL Server's
    // message after `prefix`.
    std::exception_ptr refusal(int code, std::string_view action, const Compiled* c, const std::string& prefix = {}) const {
        if (isDatabaseFault(code)) return std::make_exception_ptr(DatabaseFault(faultMessage(action, sqlite3_errmsg(db))));
        return std::make_exception_ptr(Error(prefix + message(c)));
    }

    // SQL Server's message for what SQLite refused.
    std::string message(const Compiled* c) const {
        const std::string msg = sqlite3_errmsg(db);
        const int ext = sqlite3_extended_errcode(db);
        const auto colon = msg.find(": ");
        if (ext == SQLITE_CONSTRAINT_NOTNULL && colon != std::string::npos) {
            const std::string what = msg.substr(colon + 2);
            const auto dot = what.find('.');
            const std::string table = what.substr(0, dot), column = dot == std::string::npos ? what : what.substr(dot + 1);
            return "Cannot insert the value NULL into column '" + column + "', table '" + cat->qualified(table) +
                   "'; column does not allow nulls. " + (c && c->update ? "UPDATE" : "INSERT") + " fails.";
        }
        if ((ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) && colon != std::string::npos) {
            std::string table;
            std::vector<std::string> columns;
            std::string rest = msg.substr(colon + 2);
            std::size_t pos = 0;
            while (pos < rest.size()) {
                auto comma = rest.find(", ", pos);
                const std::string item = rest.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                const auto dot = item.find('.');
                table = item.substr(0, dot);
                columns.push_back(item.substr(dot + 1));
                if (comma == std::string::npos) break;
                pos = comma + 2;
            }
            for (const auto& ix : cat->indexes(table)) {
                // A plain index on the same columns refuses nothing.
                if (ix.kind == "IX" || ix.columns.size() != columns.size()) continue;
                bool same = true;
                for (std::size_t i = 0; i < columns.size(); ++i) same = same && iequals(ix.columns[i], columns[i]);
                if (same) return detail::duplicateKeyMessage(ix, table);
            }
            return "Cannot insert duplicate key row in object 'dbo." + table + "'.";
        }
        if ((ext & 0xff) == SQLITE_BUSY || (ext & 0xff) == SQLITE_LOCKED)
            return "Lock request time out period exceeded: database '" + catalog + "' is locked by another connection.";
        return msg;
    }

    void runStep(sqlite3_stmt* st, const char* what) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) {
            sqlite3_reset(st);
            return;
        }
        const auto failure = refusal(sqlite3_extended_errcode(db), std::string(what) + " on", nullptr,
                                     "Cannot " + std::string(what) + " on database '" + catalog + "': ");
        sqlite3_reset(st);
        std::rethrow_exception(failure);
    }
};

namespace {

// PRAGMA user_version of a database file counts the order of the collations that its
// indexes were built in. Order 1 places letters beyond ASCII by their base letter, accents
// after; the indexes of a file from before it (0) hold such keys in code-point order. Order 2
// declares the columns of Unicode text (nchar, nvarchar, ntext) in the collation TSQL_N, which
// weighs hyphens and apostrophes last and takes ß as ss; a file from before it has them in
// TSQL. Order 3 takes a byte that is no part of a UTF-8 character as itself, after every
// character, where the orders before read it as a character made with the bytes after it.
// A file of an earlier order is brought to this one once, when it is first opened.
constexpr int kCollationOrder = 3;

// The CREATE TABLE text with each named column, declared as this layer declares a text
// column ("NAME" TEXT COLLATE TSQL), in the collation of Unicode text instead. The text is
// read token by token: a name counts only as a quoted name of its own, never as a part of
// another name or of a DEFAULT's text.
std::string withUnicodeColumns(const std::string& sql, const std::vector<std::string>& columns) {
    constexpr std::string_view kDeclared = " TEXT COLLATE TSQL";
    std::string out;
    std::size_t at = 0;
    while (at < sql.size()) {
        const char quote = sql[at];
        if (quote != '"' && quote != '\'') {
            out += sql[at++];
            continue;
        }
        // A quoted name or a text, to its closing quote; a doubled quote is one of its characters.
        std::string inside;
        std::size_t end = at + 1;
        for (; end < sql.size(); ++end) {
            if (sql[end] != quote) {
                inside += sql[end];
            } else if (end + 1 < sql.size() && sql[end + 1] == quote) {
                inside += quote;
                ++end;
            } else {
                break;
            }
        }
        end = std::min(end + 1, sql.size());
        out.append(sql, at, end - at);
        at = end;
        if (quote != '"' || sql.compare(at, kDeclared.size(), kDeclared) != 0) continue;
        const std::size_t after = at + kDeclared.size();
        const bool whole =
            after == sql.size() || !(std::isalnum(static_cast<unsigned char>(sql[after])) || sql[after] == '_');
        if (whole && std::find(columns.begin(), columns.end(), inside) != columns.end()) {
            out.append(kDeclared).append("_N");
            at = after;
        }
    }
    return out;
}

// Declares the Unicode text columns of every table in TSQL_N, in the schema's own text (the
// columns keep their values; their indexes are rebuilt after).
void declareUnicodeColumns(Database::Impl& impl) {
    std::map<std::string, std::vector<std::string>> columns;  // by table
    {
        sqlite3_stmt* st = nullptr;
        const std::string sql = "SELECT m.name, c.name FROM __columns c JOIN sqlite_master m ON m.type = 'table'"
                                " AND m.name = c.tbl COLLATE NOCASE WHERE c.type IN (" +
                                std::to_string(static_cast<int>(SqlType::Base::NChar)) + ", " +
                                std::to_string(static_cast<int>(SqlType::Base::NVarChar)) + ", " +
                                std::to_string(static_cast<int>(SqlType::Base::NText)) + ")";
        if (sqlite3_prepare_v2(impl.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw Error("cannot read the columns of Unicode text: " + std::string(sqlite3_errmsg(impl.db)));
        while (sqlite3_step(st) == SQLITE_ROW)
            columns[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))].push_back(
                reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
    }
    if (columns.empty()) return;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(impl.db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &read, nullptr);
    impl.exec("PRAGMA writable_schema = ON");
    sqlite3_prepare_v2(impl.db, "UPDATE sqlite_master SET sql = ?1 WHERE type = 'table' AND name = ?2", -1, &write,
                       nullptr);
    std::string failed;
    for (const auto& [table, names] : columns) {
        sqlite3_bind_text(read, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(read) == SQLITE_ROW) {
            const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
            const std::string changed = withUnicodeColumns(sql, names);
            if (changed != sql) {
                sqlite3_bind_text(write, 1, changed.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(write, 2, table.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(write) != SQLITE_DONE && failed.empty())
                    failed = "cannot declare the Unicode text columns of table '" + table + "' in their collation: " +
                             sqlite3_errmsg(impl.db);
                sqlite3_reset(write);
            }
        }
        sqlite3_reset(read);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    // A new schema version makes every connection (this one too) read the schema again.
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(impl.db, "PRAGMA schema_version", -1, &version, nullptr);
    const long long v = sqlite3_step(version) == SQLITE_ROW ? sqlite3_column_int64(version, 0) : 0;
    sqlite3_finalize(version);
    impl.exec("PRAGMA schema_version = " + std::to_string(v + 1) + "; PRAGMA writable_schema = OFF");
    if (!failed.empty()) throw Error(failed);
}

void rebuildIndexesOfAnOlderOrder(Database::Impl& impl) {
    auto order = [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(impl.db, "PRAGMA user_version", -1, &st, nullptr);
        const int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_finalize(st);
        return v;
    };
    if (order() >= kCollationOrder) return;
    impl.exec("BEGIN IMMEDIATE");
    try {
        const int was = order();
        if (was < 2) declareUnicodeColumns(impl);
        if (was < kCollationOrder) {
            detail::rebuildIndexesInOrder(impl.db);
            impl.exec("PRAGMA user_version = " + std::to_string(kCollationOrder));
        }
        impl.exec("COMMIT");
    } catch (const Error&) {
        sqlite3_exec(impl.db, "PRAGMA writable_schema = OFF; ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

void prepareSqlite() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Fails only when SQLite has started already (a program that used it before): the
        // statistics then stay on, which costs speed and nothing else.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Database::Database(const fs::path& serverFolder, std::string_view catalog, Mode mode)
    : Database(openFile(databaseFile(serverFolder, catalog), catalog, mode)) {}

Database Database::openFile(const fs::path& file, std::string_view catalog, Mode mode) {
    checkCatalogName(catalog);
    auto impl = std::make_unique<Impl>();
    impl->catalog = std::string(catalog);
    impl->file = file;
    // SQLite would open each of these files through a symbolic link and write into what it
    // leads to (another database, the server's own): a link, or any other kind of file than a
    // regular one, in the place of the database or of a file that SQLite keeps beside it is
    // refused and left as it is.
    for (const char* beside : {"", "-wal", "-shm", "-journal"}) {
        const std::string path = file.string() + beside;
        if (const std::string why = quarn::files::whyNotARegularFile(path); !why.empty())
            throw DatabaseFault("Cannot open database '" + std::string(catalog) + "' (" + file.string() + "): " +
                                (*beside ? "the file " + path + " beside it: " : std::string()) + why);
    }
    std::error_code ec;
    if (mode == Mode::OpenExisting && !fs::is_regular_file(file, ec))
        throw Error("Cannot open database '" + std::string(catalog) + "': the file " + file.string() + " does not exist.");
    if (mode == Mode::CreateIfMissing && file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    prepareSqlite();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (mode == Mode::CreateIfMissing ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.string().c_str(), &impl->db, flags, nullptr) != SQLITE_OK) {
        if (!impl->db) throw DatabaseFault("Cannot open database '" + std::string(catalog) + "' (" + file.string() + "): out of memory");
        throw DatabaseFault(impl->faultMessage("open", sqlite3_errmsg(impl->db)));
    }
    sqlite3_extended_result_codes(impl->db, 1);
    sqlite3_busy_handler(impl->db, waitForLock, nullptr);
    try {
        impl->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", "open");
        registerCollationsAndFunctions(impl->db, &impl->session);
        Catalog::ensureSchema(impl->db);
        rebuildIndexesOfAnOlderOrder(*impl);
        impl->notices = detail::mendKeptIndexes(impl->db, impl->catalog);
        // Its text columns compare as every table's text does: 'U' finds the padded 'U '.
        // A primary key or unique constraint is an object of its own (type PK or UQ), with
        // the id that object_id gives it.
        impl->exec("CREATE TEMP VIEW IF NOT EXISTS sysobjects AS SELECT rowid AS id, name COLLATE TSQL AS name,"
                   " CASE type WHEN 'table' THEN 'U ' WHEN 'view' THEN 'V ' ELSE 'K ' END COLLATE TSQL AS xtype,"
                   " CASE type WHEN 'table' THEN 'U ' WHEN 'view' THEN 'V ' ELSE 'K ' END COLLATE TSQL AS type"
                   " FROM main.sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite%'"
                   " AND substr(name, 1, 2) <> '__'"
                   " UNION ALL SELECT -rowid, name COLLATE TSQL, kind COLLATE TSQL, kind COLLATE TSQL"
                   " FROM main.__indexes WHERE kind IN ('PK', 'UQ')");
        Catalog keys(impl->db, impl->catalog);
        detail::keepNullKeysUnique(impl->db, keys);
    } catch (const DatabaseFault&) {
        throw DatabaseFault(impl->faultMessage("open", sqlite3_errmsg(impl->db)));
    } catch (const Error& e) {
        if (isDatabaseFault(sqlite3_extended_errcode(impl->db))) throw DatabaseFault(impl->faultMessage("open", e.what()));
        throw Error("Cannot open database '" + std::string(catalog) + "' (" + file.string() + "): " + e.what());
    }
    impl->cat = std::make_unique<Catalog>(impl->db, impl->catalog);
    sqlite3_prepare_v2(impl->db, "BEGIN IMMEDIATE", -1, &impl->beginStmt, nullptr);
    sqlite3_prepare_v2(impl->db, "COMMIT", -1, &impl->commitStmt, nullptr);
    sqlite3_prepare_v2(impl->db, "ROLLBACK", -1, &impl->rollbackStmt, nullptr);
    return Database(std::move(impl));
}

Database::~Database() = default;
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;

const std::string& Database::catalog() const { return impl_->catalog; }
const std::vector<std::string>& Database::notices() const { return impl_->notices; }
const fs::path& Database::file() const { return impl_->file; }
sqlite3* Database::handle() const { return impl_->db; }
Catalog& Database::catalogInfo() const { return *impl_->cat; }

void Database::begin() { impl_->runStep(impl_->beginStmt, "begin a transaction"); }
void Database::commit() { impl_->runStep(impl_->commitStmt, "commit"); }
void Database::rollback() {
    if (inTransaction()) impl_->runStep(impl_->rollbackStmt, "roll back");
}
bool Database::inTransaction() const { return sqlite3_get_autocommit(impl_->db) == 0; }

bool Database::tableExists(std::string_view table) const { return impl_->cat->table(table) != nullptr; }

std::vector<ColumnInfo> Database::tableColumns(std::string_view table) const {
    const TableInfo* t = impl_->cat->table(table);
    if (!t) throw Error("Invalid object name '" + std::string(table) + "' in database '" + impl_->catalog + "'.");
    std::vector<ColumnInfo> columns = t->columns;
    for (const IndexInfo& index : impl_->cat->indexes(t->name)) {
        if (index.kind != "PK" && index.kind != "UQ" && index.kind != "UX") continue;
        for (ColumnInfo& c : columns)
            for (const std::string& name : index.columns)
                if (iequals(c.name, name)) c.key = true;
    }
    return columns;
}

std::int64_t Database::execute(std::string_view sql) {
    Statement st(*this, sql);
    while (st.step()) {
    }
    return st.rowsAffected();
}

// ---- Statement ------------------------------------------------------------------------

struct Statement::Impl {
    Database::Impl* db = nullptr;
    std::string text;
    Compiled c;
    sqlite3_stmt* stmt = nullptr;
    std::vector<std::string> bindErrors;
    // The text bound to each parameter, kept here so that SQLite need not copy it.
    std::vector<std::string> boundText;
    bool finished = false;
    std::int64_t changes = 0;
    // IF and BEGIN ... END: the statements of the flow still to run, the next one last; and
    // when the statement hands out rows (`keepsRows`), the SELECT of the flow that gives them.
    bool keepsRows = false;
    std::vector<std::shared_ptr<const detail::Stmt>> pending;
    std::unique_ptr<Impl> rows;
    bool rowsDone = false;
    // What an IF statement's condition nests most deeply, for a refusal of its translation.
    std::string nesting;

    ~Impl() { sqlite3_finalize(stmt); }

    // The statement whose columns and rows the caller reads: a flow's SELECT, or this one.
    const Impl& rowSource() const { return rows ? *rows : *this; }

    [[noreturn]] void cannotTranslate(const std::string& why) const {
        throw Error("Cannot translate statement \"" + shortText(text) + "\": " + why);
    }

    void compile(const detail::Stmt& parsed, int parameterCount) {
        try {
            c = detail::translate(parsed, *db->cat, parameterCount);
        } catch (const detail::TranslateError& e) {
            cannotTranslate(e.what());
        }
        if (c.kind == Compiled::Kind::Query || c.kind == Compiled::Kind::Dml) {
            if (sqlite3_prepare_v3(db->db, c.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
                // Preparing reads the schema: a database that cannot be read fails here.
                db->throwIfFault("read");
                cannotTranslate(refusedTranslation(sqlite3_errmsg(db->db), detail::deepestNesting(parsed)));
            }
        }
        if (c.kind == Compiled::Kind::Control && c.isIf) nesting = detail::deepestNesting(parsed);
        bindErrors.assign(c.params.size(), {});
        boundText.assign(c.params.size(), {});
    }

    bool step();
    void runDdl();
    bool stepControl();
    void consumeIdentities(std::int64_t tried);
    void takeBranches(const Compiled& control, const std::string& nesting);
    void updateWithKeysCheckedAtEnd();
};

namespace {

// Runs one parsed statement to its end (scripts, IF branches); returns the rows it changed.
std::int64_t runParsed(Database::Impl* db, const std::shared_ptr<const detail::Stmt>& parsed) {
    Statement::Impl st;
    st.db = db;
    st.text = detail::sourceText(*parsed);
    st.compile(*parsed, 0);
    while (st.step()) {
    }
    return st.changes;
}

// The key values that rows hold more than once, for the message of a unique index that
// cannot be built over them: "(1, EUR, 2003-01-01 00:00:00.000)", at most ten and then
// "and more".
std::string duplicateKeyValues(sqlite3* db, const detail::Compiled::DuplicateKeys& check) {
    constexpr int kShown = 10;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, check.query.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return {};
    }
    std::vector<std::string> keys;
    bool more = false;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (static_cast<int>(keys.size()) == kShown) {
            more = true;
            break;
        }
        std::string key = "(";
        for (std::size_t i = 0; i < check.types.size(); ++i) {
            const Value v = detail::fromSqlite(sqlite3_column_value(st, static_cast<int>(i)), check.types[i]);
            key += (i ? ", " : "") + (v.isNull() ? std::string("NULL") : v.toString());
        }
        keys.push_back(key + ")");
    }
    sqlite3_finalize(st);
    if (keys.empty()) return {};
    std::string text = keys.size() == 1 ? " The duplicate key value is " : " The duplicate key values are ";
    for (std::size_t i = 0; i < keys.size(); ++i)
        text += (i == 0 ? "" : i + 1 == keys.size() && !more ? " and " : ", ") + keys[i];
    return text + (more ? " and more." : ".");
}

}  // namespace

void Statement::Impl::runDdl() {
    db->exec("SAVEPOINT tsql_ddl");
    try {
        for (std::size_t i = 0; i < c.ddl.size(); ++i) {
            if (sqlite3_exec(db->db, c.ddl[i].c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
                // SQLite's unique index takes keys with a Null twice, the server's does not.
                for (const auto& check : c.duplicateKeys)
                    if (check.ddl == i && check.nullable)
                        if (const std::string values = duplicateKeyValues(db->db, check); !values.empty())
                            throw Error(check.message + values);
                continue;
            }
            db->throwIfFault("write to");
            const int code = sqlite3_extended_errcode(db->db);  // before message() asks the catalogue
            std::string msg = db->message(&c);
            if (code == SQLITE_CONSTRAINT_UNIQUE)
                for (const auto& check : c.duplicateKeys)
                    if (check.ddl == i) {
                        const std::string values = duplicateKeyValues(db->db, check);
                        if (!values.empty()) msg = check.message + values;
                    }
            throw Error(msg);
        }
        db->cat->invalidate();
        detail::keepNullKeysUnique(db->db, *db->cat);
        db->exec("RELEASE tsql_ddl");
    } catch (...) {
        sqlite3_exec(db->db, "ROLLBACK TO tsql_ddl; RELEASE tsql_ddl", nullptr, nullptr, nullptr);
        db->cat->invalidate();
        throw;
    }
    db->cat->invalidate();
}

// SQLite checks a unique index row by row as an UPDATE writes, the server once the statement
// is done: `SET K = K + 1` over keys 1, 2, 3 meets 2 on its way. When a row by row check
// refused an update, it runs again without the table's unique indexes, which are then built
// anew; a key that the statement's result holds twice fails there, naming its constraint.
// An index is dropped by its name through quoteId and built again from the CREATE statement
// that the schema holds for it (one statement, as this layer wrote it).
void Statement::Impl::updateWithKeysCheckedAtEnd() {
    std::vector<std::pair<std::string, std::string>> indexes;  // name, CREATE statement
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(db->db,
                           "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL",
                           -1, &list, nullptr) != SQLITE_OK)
        throw Error(sqlite3_errmsg(db->db));
    sqlite3_bind_text(list, 1, c.table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(list) == SQLITE_ROW) {
        const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(list, 1));
        if (sql.rfind("CREATE UNIQUE", 0) == 0)
            indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)), sql);
    }
    sqlite3_finalize(list);
    db->exec("SAVEPOINT tsql_keys");
    try {
        for (const auto& ix : indexes) db->exec("DROP INDEX main." + detail::quoteId(ix.first));
        detail::dropNullKeyChecks(db->db, c.table);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            const auto failure = db->refusal(sqlite3_extended_errcode(db->db), "write to", &c);
            sqlite3_reset(stmt);
            std::rethrow_exception(failure);
        }
        changes = sqlite3_changes64(db->db);
        sqlite3_reset(stmt);
        for (const auto& ix : indexes)
            if (sqlite3_exec(db->db, ix.second.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                std::rethrow_exception(db->refusal(sqlite3_extended_errcode(db->db), "write to", &c));
        detail::checkNullKeys(db->db, *db->cat, c.table);
        detail::keepNullKeysUnique(db->db, *db->cat);
        db->exec("RELEASE tsql_keys");
    } catch (...) {
        sqlite3_exec(db->db, "ROLLBACK TO tsql_keys; RELEASE tsql_keys", nullptr, nullptr, nullptr);
        detail::keepNullKeysUnique(db->db, *db->cat);
        throw;
    }
}

// An INSERT that a key or a Null refused has consumed the identity values of the rows it
// tried, as the server's does: SQLite rolled the statement back, sequence and all, so the
// table's sequence moves on by as many (from the highest of its sequence and its rows, as
// SQLite takes the next value from there).
void Statement::Impl::consumeIdentities(std::int64_t tried) {
    if (tried <= 0) return;
    sqlite3_stmt* st = nullptr;
    const std::string query = "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0),"
                              " coalesce((SELECT max(rowid) FROM main." + detail::quoteId(c.table) + "), 0))";
    if (sqlite3_prepare_v2(db->db, query.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return;
    }
    sqlite3_bind_text(st, 1, c.table.c_str(), -1, SQLITE_TRANSIENT);
    const std::int64_t next = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) + tried : tried;
    sqlite3_finalize(st);
    // sqlite_sequence has no key of its own: its row is changed, or made when there is none.
    for (const char* write : {"UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1",
                              "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE NOT EXISTS"
                              " (SELECT 1 FROM sqlite_sequence WHERE name = ?1)"}) {
        st = nullptr;
        if (sqlite3_prepare_v2(db->db, write, -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, c.table.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, next);
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
    }
}

// The branches that a control statement runs, put before the statements still pending: IF's
// by its condition, a block's every one, in order.
void Statement::Impl::takeBranches(const Compiled& control, const std::string& conditionNesting) {
    if (!control.isIf) {
        pending.insert(pending.end(), control.branches.rbegin(), control.branches.rend());
        return;
    }
    sqlite3_stmt* cond = nullptr;
    if (sqlite3_prepare_v2(db->db, control.sql.c_str(), -1, &cond, nullptr) != SQLITE_OK) {
        db->throwIfFault("read");
        cannotTranslate(refusedTranslation(sqlite3_errmsg(db->db), conditionNesting));
    }
    const int rc = sqlite3_step(cond);
    const bool truth = rc == SQLITE_ROW && sqlite3_column_int(cond, 0) != 0;
    if (rc != SQLITE_ROW) {
        const auto failure = db->refusal(sqlite3_extended_errcode(db->db), "read", &control);
        sqlite3_finalize(cond);
        std::rethrow_exception(failure);
    }
    sqlite3_finalize(cond);
    const std::size_t branch = truth ? 0 : 1;
    if (branch < control.branches.size()) pending.push_back(control.branches[branch]);
}

// Runs the flow of IF and BEGIN ... END statement by statement, each translated when its
// turn comes (so that it sees the tables the ones before it made). A SELECT on the way
// hands out its rows when the statement keeps them, as the server returns its result set;
// otherwise (a script) it runs to its end like any other statement.
bool Statement::Impl::stepControl() {
    if (rows && !rowsDone) {
        if (rows->step()) return true;
        rowsDone = true;
    }
    while (!pending.empty()) {
        const std::shared_ptr<const detail::Stmt> next = pending.back();
        pending.pop_back();
        auto st = std::make_unique<Impl>();
        st->db = db;
        st->text = detail::sourceText(*next);
        st->compile(*next, 0);
        if (st->c.kind == Compiled::Kind::Control) {
            takeBranches(st->c, st->nesting);
            continue;
        }
        if (keepsRows && st->c.kind == Compiled::Kind::Query) {
            rows = std::move(st);
            rowsDone = false;
            if (rows->step()) return true;
            rowsDone = true;
            continue;
        }
        while (st->step()) {
        }
        changes = st->changes;
    }
    return false;
}

bool Statement::Impl::step() {
    for (const auto& e : bindErrors)
        if (!e.empty()) throw Error(e);
    if (c.kind == Compiled::Kind::Query || c.kind == Compiled::Kind::Dml) {
        db->session.rowsCounted = 0;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) {
            changes = c.kind == Compiled::Kind::Dml ? sqlite3_changes64(db->db) : 0;
            if (c.identityInsert && changes > 0) db->session.identity = sqlite3_last_insert_rowid(db->db);
            return false;
        }
        const int ext = sqlite3_extended_errcode(db->db);
        const auto failure = db->refusal(ext, c.kind == Compiled::Kind::Query ? "read" : "write to", &c);
        sqlite3_reset(stmt);
        // (A second key with a Null is refused by a trigger of the key: see null_keys.h.)
        if (c.update &&
            (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY || ext == SQLITE_CONSTRAINT_TRIGGER)) {
            updateWithKeysCheckedAtEnd();
            return false;
        }
        if (c.identityInsert && (ext & 0xff) == SQLITE_CONSTRAINT)
            consumeIdentities(c.countsRows ? db->session.rowsCounted : 1);
        std::rethrow_exception(failure);
    }
    if (c.kind == Compiled::Kind::Control) {
        if (!finished) {
            finished = true;
            changes = 0;
            rows.reset();
            pending.clear();
            takeBranches(c, nesting);
        }
        return stepControl();
    }
    if (finished) return false;
    finished = true;
    changes = 0;
    if (c.kind == Compiled::Kind::Ddl) runDdl();
    return false;
}

namespace {

// The most result sets a statement returns on any of its ways: one a SELECT, IF the most of
// its branches, a block the sum of its statements.
std::size_t resultSets(const detail::Stmt& s) {
    switch (s.k) {
    case detail::Stmt::K::Select: return 1;
    case detail::Stmt::K::If: {
        std::size_t most = 0;
        for (const auto& b : s.branches) most = std::max(most, resultSets(*b));
        return most;
    }
    case detail::Stmt::K::Block: {
        std::size_t sum = 0;
        for (const auto& b : s.branches) sum += resultSets(*b);
        return sum;
    }
    default: return 0;
    }
}

}  // namespace

Statement::Statement(Database& db, std::string_view sql) : impl_(std::make_unique<Impl>()) {
    impl_->db = db.impl_.get();
    impl_->text = std::string(sql);
    int parameterCount = 0;
    std::vector<std::shared_ptr<const detail::Stmt>> parsed;
    try {
        parsed = detail::parseBatch(sql, parameterCount);
    } catch (const detail::TranslateError& e) {
        impl_->cannotTranslate(e.what());
    }
    if (parsed.empty()) impl_->cannotTranslate("the text holds no statement");
    if (parsed.size() > 1) impl_->cannotTranslate("the text holds more than one statement (run it as a script)");
    if (parameterCount > 0 && (parsed[0]->k == detail::Stmt::K::If || parsed[0]->k == detail::Stmt::K::Block))
        impl_->cannotTranslate("parameters are not supported in IF and BEGIN ... END");
    if (resultSets(*parsed[0]) > 1)
        impl_->cannotTranslate("a statement that returns more than one result set is not supported (run its SELECTs "
                               "one at a time)");
    impl_->keepsRows = true;
    impl_->compile(*parsed[0], parameterCount);
}

Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

int Statement::parameterCount() const { return static_cast<int>(impl_->c.params.size()); }

namespace {

// The rules a parameter's value takes: its column's, or none. A reference, not a copy: a
// target holds the column's and the table's names, and binding happens once a value a row.
template <class Binding>
const detail::Target& targetOf(const Binding& binding) {
    static const detail::Target untyped;
    return binding.typed ? binding.target : untyped;
}

}  // namespace

void Statement::bind(int index, const Value& value) {
    if (index < 1 || index > parameterCount())
        throw Error("Cannot bind parameter " + std::to_string(index) + " of statement \"" + shortText(impl_->text) +
                    "\": it has " + std::to_string(parameterCount()) + " parameters");
    auto& err = impl_->bindErrors[static_cast<std::size_t>(index - 1)];
    err.clear();
    const auto& binding = impl_->c.params[static_cast<std::size_t>(index - 1)];
    detail::Stored s;
    try {
        s = detail::store(value, targetOf(binding));
    } catch (const Error& e) {
        err = e.what();
    }
    if (!impl_->stmt) return;
    switch (s.kind) {
    case detail::Stored::Kind::Null: sqlite3_bind_null(impl_->stmt, index); break;
    case detail::Stored::Kind::Integer: sqlite3_bind_int64(impl_->stmt, index, s.i); break;
    case detail::Stored::Kind::Real: sqlite3_bind_double(impl_->stmt, index, s.f); break;
    case detail::Stored::Kind::Text: {
        std::string& kept = impl_->boundText[static_cast<std::size_t>(index - 1)];
        kept = std::move(s.s);
        sqlite3_bind_text(impl_->stmt, index, kept.data(), static_cast<int>(kept.size()), SQLITE_STATIC);
        break;
    }
    }
}

void Statement::bindText(int index, std::string_view text) {
    if (index < 1 || index > parameterCount()) return bind(index, Value::text(std::string(text)));
    const auto i = static_cast<std::size_t>(index - 1);
    const auto& binding = impl_->c.params[i];
    std::string& kept = impl_->boundText[i];
    auto& err = impl_->bindErrors[i];
    err.clear();
    try {
        if (!detail::storeText(text, targetOf(binding), kept))
            return bind(index, Value::text(std::string(text)));
    } catch (const Error& e) {
        err = e.what();
        if (impl_->stmt) sqlite3_bind_null(impl_->stmt, index);
        return;
    }
    if (impl_->stmt) sqlite3_bind_text(impl_->stmt, index, kept.data(), static_cast<int>(kept.size()), SQLITE_STATIC);
}

void Statement::clearBindings() {
    if (impl_->stmt) sqlite3_clear_bindings(impl_->stmt);
    for (auto& e : impl_->bindErrors) e.clear();
}

bool Statement::step() { return impl_->step(); }

void Statement::reset() {
    if (impl_->stmt) sqlite3_reset(impl_->stmt);
    impl_->finished = false;
    impl_->rows.reset();
    impl_->pending.clear();
}

// (The columns of IF and BEGIN ... END are those of the SELECT they ran, once it ran.)
int Statement::columnCount() const { return static_cast<int>(impl_->rowSource().c.columns.size()); }
const std::string& Statement::columnName(int column) const {
    return impl_->rowSource().c.columns.at(static_cast<std::size_t>(column)).name;
}
const SqlType& Statement::columnType(int column) const {
    return impl_->rowSource().c.columns.at(static_cast<std::size_t>(column)).type;
}

Value Statement::column(int column) const {
    const Impl& source = impl_->rowSource();
    const auto& rc = source.c.columns.at(static_cast<std::size_t>(column));
    return detail::fromSqlite(sqlite3_column_value(source.stmt, column), rc.type);
}

std::optional<std::string_view> Statement::columnText(int column) const {
    const Impl& source = impl_->rowSource();
    const SqlType& type = source.c.columns.at(static_cast<std::size_t>(column)).type;
    if (type.known() && !type.isText()) return std::nullopt;
    // One look-up of the column's value, then its text: each sqlite3_column_* call finds
    // the column again.
    sqlite3_value* v = sqlite3_column_value(source.stmt, column);
    if (sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(v)));
}

bool Statement::columnIsNull(int column) const {
    const Impl& source = impl_->rowSource();
    (void)source.c.columns.at(static_cast<std::size_t>(column));
    return sqlite3_column_type(source.stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::rowsAffected() const { return impl_->changes; }
const std::string& Statement::translated() const { return impl_->c.sql; }

std::int64_t Database::executeScript(std::string_view script) {
    std::int64_t changes = 0;
    for (const auto& batch : detail::splitBatches(script)) {
        int parameterCount = 0;
        std::vector<std::shared_ptr<const detail::Stmt>> parsed;
        try {
            parsed = detail::parseBatch(batch, parameterCount);
        } catch (const detail::TranslateError& e) {
            throw Error("Cannot translate batch \"" + shortText(batch) + "\": " + e.what());
        }
        if (parameterCount > 0) throw Error("Cannot run batch \"" + shortText(batch) + "\": a script takes no parameters");
        for (const auto& stmt : parsed) {
            try {
                changes = runParsed(impl_.get(), stmt);
            } catch (const DatabaseFault&) {
                throw;  // the database, not the statement, failed: its line says which
            } catch (const Error& e) {
                const std::string what = e.what();
                if (what.rfind("Cannot translate", 0) == 0) throw;
                throw Error(what + " (statement \"" + shortText(detail::sourceText(*stmt)) + "\")");
            }
        }
    }
    return changes;
}

}  // namespace tsql
