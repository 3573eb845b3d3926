// Exact numbers at SQLite's functions: an operand read exactly by its type from the value
// SQLite hands over, a result handed back in the form exact numbers travel in, an
// operation's text decoded once a statement; and the scalar functions of exact arithmetic
// built on them: tsql_exact(l, r, operation) (the result, Null for a Null operand),
// tsql_exact_key(x, '<type>') (a text that sorts as the numbers do, for ORDER BY) and
// tsql_exact_value(x, '<type>') (the text of the value that equal values of any exact type
// share). The comparisons (exact_compare.*), the lists (exact_lists.*), the aggregates
// (exact_aggregates.*) and tsql_chain read and hand back their numbers through these too.
#pragma once

#include "numbers/exact_operations.h"
#include "functions/sqlite_functions.h"
#include "tsql/value.h"

#include <sqlite3.h>

#include <span>
#include <utility>

namespace tsql::detail {

// An operand read exactly by its type `t` (Null not taken): its digits, unscaled at the
// type's scale. A scaled operand, the result of another exact function or a literal, is an
// integer or a 16-byte blob of those digits already (or the text of a literal too long for
// 64 bits). `storage` is SQLite's type of the value where the caller has it. Throws
// tsql::Error with SQL Server's message for a value the type cannot hold.
Int128 exactOperand(sqlite3_value* v, const SqlType& t, bool scaled, int storage);
Int128 exactOperand(sqlite3_value* v, const SqlType& t, bool scaled);

// The result checked against its type, then handed to SQLite: to another exact function
// scaled (an integer, or a 16-byte blob beyond 64 bits), to anything else in the form exact
// numbers travel in. Throws the overflow of the type.
void resultExact(sqlite3_context* ctx, Int128 v, const SqlType& t, bool scaled);

// Argument `at` (a text, `absent` for a Null) as `decode` reads it, decoded once a statement:
// SQLite keeps it with the statement while the argument stays the same. Null, with the error
// given, when there is no memory for it.
template <typename Decode>
auto decodedOnce(sqlite3_context* ctx, sqlite3_value** argv, int at, const char* absent, Decode decode) {
    using T = decltype(decode(absent));
    if (auto* kept = static_cast<const T*>(sqlite3_get_auxdata(ctx, at))) return kept;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[at]));
    sqlite3_set_auxdata(ctx, at, new T(decode(text ? text : absent)), [](void* p) { delete static_cast<T*>(p); });
    auto* kept = static_cast<const T*>(sqlite3_get_auxdata(ctx, at));
    if (!kept) sqlite3_result_error_nomem(ctx);
    return kept;
}

// The operation of argument `at` (2 unless given), decoded once a statement.
const ExactOperation* operationOf(sqlite3_context* ctx, sqlite3_value** argv, int at = 2);
// The type of argument 1 as an aggregate's argument names it (see encodeArgument), with
// whether its values come scaled, decoded once a statement.
const std::pair<SqlType, bool>* argumentTypeOf(sqlite3_context* ctx, sqlite3_value** argv);
// The result of a function of one exact argument (x, '<argument>'): Null for Null, else what
// `result(ctx, v, type)` gives of x read by the type that argument 1 names (`type` as
// argumentTypeOf gives it), or the error that reading or `result` throws.
template <typename Result>
void exactArgumentResult(sqlite3_context* ctx, sqlite3_value** argv, Result result) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* type = argumentTypeOf(ctx, argv);
    if (!type) return;
    try {
        result(ctx, exactOperand(argv[0], type->first, type->second), *type);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// tsql_exact, tsql_exact_key and tsql_exact_value.
std::span<const SqliteFunction> exactFunctions();

}  // namespace tsql::detail
