// The aggregates of exact and whole numbers as SQL Server computes them: tsql_sum and
// tsql_avg add the values' digits exactly in the type of the sum (the server's overflow
// beyond it), tsql_min and tsql_max keep the extreme by its digits. tsql_sum(x, '<argument>')
// and the others read x by the argument's type; tsql_sum(l, r, operation) computes an
// operation of exact arithmetic of each row's l and r itself (as tsql_exact does); with
// DISTINCT an aggregate takes one argument, which tsql_exact_arg(x, '<argument>') makes: the
// value's digits with its type in a blob. The types of SUM and AVG are sumType and avgType
// (type_rules.h).
#pragma once

#include "functions/sqlite_functions.h"

#include <span>

namespace tsql::detail {

// tsql_sum, tsql_avg, tsql_min, tsql_max and tsql_exact_arg.
std::span<const SqliteFunction> exactAggregateFunctions();

}  // namespace tsql::detail
