// The comparisons of numbers by SQL Server's rules for their pair of types: exact and whole
// numbers by their digits (a bigint met by money checked within money's range), a number met
// by a float or real as floats, a number or text met by a datetime as datetimes. The SQL
// functions tsql_exact_compare(l, r, operation) (-1, 0, 1 or Null), tsql_exact_between(x, low,
// high, operation with low, operation with high), tsql_exact_whole(x, '<argument>') (x as a
// whole number, an empty blob where it is none) and tsql_money_range(x) (1 for a bigint that
// converts to money, else the overflow); and the pieces of them that the lists of
// tsql_compare_each (exact_lists.*) share.
#pragma once

#include "numbers/exact_operations.h"
#include "functions/sqlite_functions.h"
#include "tsql/value.h"

#include <optional>
#include <span>
#include <string>

struct sqlite3_context;
struct sqlite3_value;

namespace tsql::detail {

// The order of two exact values compared by their digits as the operation `o` reads them: -1,
// 0 or 1, nullopt when either is Null. Throws Error for a value that is no number.
std::optional<int> exactOrder(sqlite3_value* left, sqlite3_value* right, const ExactOperation& o);
// The order of the operand and a value by the operation of their pair (by digits, as floats
// or as datetimes), nullopt for a Null.
std::optional<int> pairOrder(sqlite3_value* x, sqlite3_value* v, const ExactOperation& o);

// A number of type `t` as the float or real (`approx`) that the server makes of it where it
// meets one, converted as tsql_assign converts it; nullopt for Null.
std::optional<double> asFloat(sqlite3_value* v, const SqlType& t, bool scaled, const SqlType& approx);
// A number or text of type `t` as the datetime that the server makes of it where it meets
// one (`to`), in the text form that datetimes travel in, converted as tsql_assign converts
// it; a datetime as it is; nullopt for Null.
std::optional<std::string> asDateTime(sqlite3_value* v, const SqlType& t, bool scaled, const SqlType& to);

// x BETWEEN low AND high from the orders of x with each bound, as the SQL result: false where
// either comparison is false, else Null where either is unknown.
void resultBetween(sqlite3_context* ctx, const std::optional<int>& low, const std::optional<int>& high);

// tsql_exact_compare, tsql_exact_between, tsql_exact_whole and tsql_money_range.
std::span<const SqliteFunction> exactComparisonFunctions();

}  // namespace tsql::detail
