// Exact arithmetic of numeric and money values as SQL Server computes it, on their digits
// alone: the operands unscaled at their types' scales in 128 bits, the result at the
// precision and scale of the result's type, never a double, with the server's overflow and
// divide-by-zero errors. An intermediate result beyond 128 bits (a product of two numbers of
// 38 digits) is carried wider on the way. No SQLite here: exact_sqlite.* reads the operands
// from SQLite and hands the results back.
#pragma once

#include "numbers/exact_operations.h"
#include "tsql/value.h"

namespace tsql::detail {

// The server's overflow of a result beyond the type `t`.
[[noreturn]] void exactOverflow(const SqlType& t);
// Throws the overflow where v, unscaled at t's scale, leaves the type t.
void checkExact(Int128 v, const SqlType& t);

// `l op r` (or op of l alone) of the arithmetic operation `o`, at the result's scale: the
// digits beyond it rounded (+ - * %) or cut (/). Throws tsql::Error with SQL Server's
// message for a divisor of 0 and for a result beyond 38 digits; exactStep checks the result
// against its type too.
Int128 exactCompute(const ExactOperation& o, Int128 l, Int128 r);
Int128 exactStep(const ExactOperation& o, Int128 l, Int128 r);

// l * 10^shift ÷ r, the digits beyond cut, for a dividend that may leave 38 digits (an
// average of a sum at a larger scale): the overflow of `t` where the quotient leaves them.
Int128 wideQuotient(Int128 l, int shift, Int128 r, const SqlType& t);

// A whole number converted to money, as a bigint met by money is: the server's overflow
// beyond money's range.
void checkWithinMoney(Int128 v);

}  // namespace tsql::detail
