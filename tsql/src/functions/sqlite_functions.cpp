// The layer's own SQLite functions that its translations call for operators, conversions and
// checks, the TSQL collations, and the one registration of every function of the layer (see
// sqlite_functions.h).
#include "functions/sqlite_functions.h"

#include "functions/builtins.h"
#include "functions/chain.h"
#include "values/coerce.h"
#include "values/collation.h"
#include "types/decimal_facts.h"
#include "functions/exact_aggregates.h"
#include "functions/exact_compare.h"
#include "functions/exact_functions.h"
#include "functions/exact_lists.h"
#include "numbers/exact_operations.h"
#include "functions/text_match.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace tsql::detail {

void HeldValueFree::operator()(sqlite3_value* v) const { sqlite3_value_free(v); }

std::string_view textArg(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

namespace {

int collateTsql(void*, int na, const void* a, int nb, const void* b) {
    return compareText(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(na)),
                       std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(nb)));
}

int collateTsqlUnicode(void*, int na, const void* a, int nb, const void* b) {
    return compareUnicodeText(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(na)),
                              std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(nb)));
}

// The most values one statement holds (see fnHold): a statement has fewer operands.
constexpr sqlite3_int64 kMostHeld = 1'000'000;

void deleteTarget(void* p) { delete static_cast<Target*>(p); }

// tsql_assign(value, target): the value as the column (or CAST) takes it.
void fnAssign(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* target = static_cast<Target*>(sqlite3_get_auxdata(ctx, 1));
    std::unique_ptr<Target> decoded;
    if (!target) {
        const auto* encoded = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        decoded = std::make_unique<Target>(decodeTarget(encoded ? encoded : ""));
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
            v = Value::wideDecimal(digits, exactScale(target->from));
            v.setType(target->from);
        } else {
            // (An exact number of more digits than a double holds travels as its text; a money
            // column of an earlier layer kept such digits in a blob, and a text or blob there
            // that is no money value is refused, read by money's rules.)
            const bool digits = storage == SQLITE_TEXT || storage == SQLITE_BLOB;
            const bool typed = (target->from.isNumber() && (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT ||
                                                            (digits && target->from.isExact()))) ||
                               ((target->from.isDateTime() || target->from.isText()) && storage == SQLITE_TEXT);
            v = fromSqlite(argv[0], typed ? target->from : SqlType{});
        }
        resultStored(ctx, store(v, *target));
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
        dt = readDateTime(text ? text : "");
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
    if (!r.valid() || (small && !toSmallDateTime(r))) {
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
// Absolute: the absolute value of l; its code as exact_operations.h gives it); see
// wholeArithmetic.
void fnArith(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* opText = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    try {
        sqlite3_result_int64(ctx, wholeArithmetic(exactOpOf(opText ? opText[0] : '\0').value_or(ExactOp::Add),
                                                  static_cast<SqlType::Base>(sqlite3_value_int(argv[3])),
                                                  wholeOperand(argv[0]), wholeOperand(argv[1])));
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

// tsql_real(x): a float result of real arithmetic as a real, the nearest float, refused beyond
// real's range.
void fnReal(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_FLOAT) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    if (const std::optional<float> real = detail::nearestReal(sqlite3_value_double(argv[0])))
        sqlite3_result_double(ctx, *real);
    else
        sqlite3_result_error(ctx, detail::kRealOverflow, -1);
}

void deletePattern(void* p) { delete static_cast<LikePattern*>(p); }

// tsql_like(value, pattern, unicode[, escape]): SQL Server's LIKE (the pattern read once a statement).
void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    try {
        auto* pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 1));
        std::unique_ptr<LikePattern> made;
        if (!pattern || (argc > 3 && !sqlite3_get_auxdata(ctx, 3))) {
            std::optional<std::string_view> escape;
            if (argc > 3) escape = textArg(argv[3]);
            made = std::make_unique<LikePattern>(textArg(argv[1]), escape);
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

// tsql_hold(x, k): keeps x as the connection's value k and answers 1; tsql_held(k) reads it
// again. An operand that a translation compares with several values one by one is so written
// once however many comparisons read it: the hold is the operand of a simple CASE, which
// SQLite evaluates first and once, and the comparisons after it read the value held (a
// simple CASE's WHEN is taken where its comparison is true, 1). SQLite runs one statement's
// expression to its end before another statement of the connection steps, so the keys of
// one translation are its own while it is evaluated. Neither function is deterministic:
// SQLite must neither evaluate a read once for the whole statement nor leave out a hold.
void fnHold(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto& held = static_cast<Session*>(sqlite3_user_data(ctx))->held;
    const sqlite3_int64 key = sqlite3_value_int64(argv[1]);
    if (key < 1 || key > kMostHeld) {
        sqlite3_result_error(ctx, "tsql_hold was given no key of a held value", -1);
        return;
    }
    if (held.size() < static_cast<std::size_t>(key)) held.resize(static_cast<std::size_t>(key));
    HeldValue value(sqlite3_value_dup(argv[0]));
    if (!value) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    held[static_cast<std::size_t>(key - 1)] = std::move(value);
    sqlite3_result_int(ctx, 1);
}

void fnHeld(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto& held = static_cast<Session*>(sqlite3_user_data(ctx))->held;
    const sqlite3_int64 key = sqlite3_value_int64(argv[0]);
    if (key >= 1 && static_cast<std::size_t>(key) <= held.size() && held[static_cast<std::size_t>(key - 1)])
        sqlite3_result_value(ctx, held[static_cast<std::size_t>(key - 1)].get());
    else
        sqlite3_result_error(ctx, "tsql_held read a value that no tsql_hold kept", -1);
}

// The layer's own functions, which its translations call for operators, conversions and checks.
constexpr SqliteFunction kHelperFunctions[] = {
    {.name = "tsql_assign", .args = 2, .call = fnAssign},
    {.name = "tsql_adddays", .args = 3, .call = fnAddDays},
    {.name = "tsql_arith", .args = 4, .call = fnArith},
    {.name = "tsql_divisor", .args = 2, .call = fnDivisor},
    {.name = "tsql_finite", .args = 1, .call = fnFinite},
    {.name = "tsql_real", .args = 1, .call = fnReal},
    {.name = "tsql_row", .args = 1, .deterministic = false, .call = fnRow, .session = true},
    {.name = "tsql_like", .args = 3, .argsUpTo = 4, .call = fnLike},
    {.name = "tsql_fail", .args = 1, .deterministic = false, .call = fnFail},
    {.name = "tsql_single", .args = 1, .deterministic = false, .step = singleStep, .final = singleFinal},
    {.name = "tsql_hold", .args = 2, .deterministic = false, .call = fnHold, .session = true},
    {.name = "tsql_held", .args = 1, .deterministic = false, .call = fnHeld, .session = true},
};

void registerFunction(sqlite3* db, const SqliteFunction& f, Session* session) {
    const int flags = f.deterministic ? SQLITE_UTF8 | SQLITE_DETERMINISTIC : SQLITE_UTF8;
    for (int args = f.args; args == f.args || args <= f.argsUpTo; ++args)
        sqlite3_create_function(db, f.name, args, flags, f.session ? session : nullptr, f.call, f.step, f.final);
}

}  // namespace

void registerFunctions(sqlite3* db, Session* session) {
    sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kSqliteOptimizationsOff);
    sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr, collateTsql);
    sqlite3_create_collation(db, "TSQL_N", SQLITE_UTF8, nullptr, collateTsqlUnicode);
    for (const auto& table :
         {std::span<const SqliteFunction>(kHelperFunctions), exactFunctions(), exactComparisonFunctions(),
          exactListFunctions(), exactAggregateFunctions(), chainFunctions()})
        for (const SqliteFunction& f : table) registerFunction(db, f, session);
    for (const BuiltIn& f : builtIns())
        if (f.own.function.name) registerFunction(db, f.own.function, session);
}

}  // namespace tsql::detail
