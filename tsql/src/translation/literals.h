// The values of the literals that T-SQL statements write.
#pragma once

#include "parsing/ast.h"

#include <optional>

namespace tsql::detail {

// The value of a literal expression, or nullopt when the expression is no literal.
std::optional<Value> literalValue(const Expr& expr);

}  // namespace tsql::detail
