// One operand compared with a list of values, each pair by the rules of its own types (see
// exact_compare.h), in one SQL call however long the list: tsql_compare_each(x, 'pairs', v1,
// …) answers IN, BETWEEN or the position of a simple CASE's first WHEN value equal to x, as
// comparing the values one after the other would answer it; tsql_values(v1, …) passes more
// values than a call takes as one of its arguments. The constant values of a list are
// converted once a run of the statement and kept sorted (the list index), so that a row costs
// about the same whatever the length of the list.
#pragma once

#include "functions/sqlite_functions.h"

#include <span>

namespace tsql::detail {

// tsql_compare_each and tsql_values.
std::span<const SqliteFunction> exactListFunctions();

}  // namespace tsql::detail
