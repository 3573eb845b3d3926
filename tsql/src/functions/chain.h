// Operator chains as one SQL function call: `a + b - c * d …` (a left-nested run of
// arithmetic operators of one kind) translated into tsql_chain(steps, a, b, c, d, …), so that
// a long sum does not nest SQLite's parser once per operator. Each step keeps the rules of
// the operator it stands for: its type, its overflow checks, its Null rule.
#pragma once

#include "numbers/exact_operations.h"
#include "functions/sqlite_functions.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct sqlite3_value;

namespace tsql::detail {

// The kind of arithmetic a chain carries out, as the single operators are translated:
// whole numbers checked against their type (tsql_arith), exact numbers by their digits
// (tsql_exact), or float arithmetic with SQLite's numbers, checked for a divisor of 0 and a
// result beyond float's range (tsql_finite, tsql_divisor).
enum class ChainKind : char { Whole = 'W', Exact = 'E', Float = 'F' };

// One call of tsql_chain: the operands (operands[0] first, then the right operand of each
// step) as SQL, and the steps. A whole-number step is read from `op` and result.base, a
// float step from `op` alone, an exact step as tsql_exact reads its operation (the first
// step's leftScaled marks the first operand, the last step's resultScaled the result).
struct Chain {
    ChainKind kind = ChainKind::Whole;
    std::vector<std::string> operands;
    std::vector<ExactOperation> steps;
};

// The operands a call of tsql_chain takes at most; a longer chain is several calls, each
// the first operand of the next.
inline constexpr std::size_t kChainOperands = 100;

// The chain as SQL: one call of tsql_chain per kChainOperands operands.
std::string chainCall(Chain chain);

// l op r for whole numbers of the type `base` (tinyint to bigint) as tsql_arith computes
// it (an operation of one operand, Negate or Absolute, of l alone): an operand that is no
// whole number in SQLite (text or a float in an untyped expression) is computed as a float,
// then held to the type. Throws tsql::Error with SQL Server's message when the result leaves
// the type or the divisor is 0, and one that names a comparison, which computes no number.
struct WholeOperand {
    bool whole = true;
    std::int64_t i = 0;
    double f = 0;
};
WholeOperand wholeOperand(sqlite3_value* v);
std::int64_t wholeArithmetic(ExactOp op, SqlType::Base base, const WholeOperand& l, const WholeOperand& r);

// tsql_chain, which computes a chain.
std::span<const SqliteFunction> chainFunctions();

}  // namespace tsql::detail
