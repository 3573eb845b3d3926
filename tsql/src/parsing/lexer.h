// The lexer of the T-SQL subset: a text cut into the tokens that the parser reads, apart
// from the grammar so that what a name, a string, a number or an operator is written as is
// decided in one place.
#pragma once

#include "parsing/ast.h"

#include <deque>
#include <string_view>

namespace tsql::detail {

// The tokens of a text, in blocks that never move: a long statement's tokens take more than the
// text, and a vector's growth would hold them twice while it copies them.
using Tokens = std::deque<Token>;

// The tokens of `s`, ending with one of type End at the text's end; each `?` is a parameter
// numbered on from `params`, which ends as the count of them.
Tokens lex(std::string_view s, int& params);

}  // namespace tsql::detail
