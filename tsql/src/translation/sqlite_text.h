// Pieces of the SQLite text that the translation writes: quoted names and texts, operands
// under the server's collation, checked whole-number arithmetic, text cut to its type, and
// long runs of one operator grouped in halves.
#pragma once

#include "numbers/exact_operations.h"
#include "types/type_rules.h"

#include <string>
#include <string_view>
#include <vector>

namespace tsql::detail {

// A name as SQLite reads it: in double quotes, a double quote in it doubled.
std::string quoteId(std::string_view name);

// A text as an SQLite literal.
std::string quoteText(std::string_view s);

// Whole-number arithmetic of the type `result` (tinyint to bigint), checked for overflow
// and division by zero as SQL Server checks it; SQLite would widen or give Null instead.
std::string integerArithmetic(ExactOp o, const std::string& l, const std::string& r, const SqlType& result);

// Joined text cut to the length of its type, in units of its kind, as the server cuts it.
std::string cutJoined(const std::string& joined, const Joined& j);

// Terms joined by an operator of SQLite's under which their grouping cannot change the result
// (AND, OR, ||), grouped in halves: SQLite nests them as deep as the logarithm of their
// number, and still evaluates them from left to right.
std::string balanced(const std::vector<std::string>& terms, std::string_view op);

// An operand under the server's collation: TSQL, or TSQL_N for Unicode text. SQLite takes a
// comparison's collation from an explicit COLLATE first (the left operand's before the
// right's), then from a column, and compares bytes otherwise; so every text that is
// compared, sorted, grouped or made distinct carries it explicitly, whatever it is: a column,
// a literal, a parameter or an expression.
std::string collated(const std::string& sql, bool unicodeText);

}  // namespace tsql::detail
