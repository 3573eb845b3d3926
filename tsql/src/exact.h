// Exact arithmetic of numeric and money values as SQL Server computes it: the operands read
// by their types, the result at the precision and scale of the result's type, never a double.
#pragma once

#include "sqlite_functions.h"
#include "tsql/value.h"

#include <span>
#include <string>
#include <vector>

struct sqlite3_context;
struct sqlite3_value;

namespace tsql::detail {

// The operation of the SQL function tsql_exact: the operands' types and the result's.
// Between the exact functions of one statement a number travels scaled: its digits unscaled
// at its type's scale, as an integer (a 16-byte blob beyond 64 bits), never through text or
// a double. An operand so given, and a result so handed on, is marked scaled.
struct ExactOperation {
    char op = '+';  // + - * / %, 'n' the negation and 'a' the absolute value of the left operand
    SqlType left, right, result;
    bool leftScaled = false, rightScaled = false, resultScaled = false;
};

std::string encodeOperation(const ExactOperation& o);
ExactOperation decodeExactOperation(const char* text);

// One operation of tsql_exact in parts, for a chain of them (chain.h): an operand read by its
// type (Null not taken), the result of `l op r` checked against its type, and a result
// handed to SQLite as tsql_exact hands it. The first two throw tsql::Error with SQL Server's
// message.
Int128 exactOperandOf(sqlite3_value* v, const SqlType& t, bool scaled);
Int128 exactStep(const ExactOperation& o, Int128 l, Int128 r);
void resultExactOf(sqlite3_context* ctx, Int128 v, const SqlType& t, bool scaled);

// The types of SUM and AVG of a value of `t`, as SQL Server gives them: whole numbers give
// int (bigint for bigint), numeric(p,s) gives numeric(38,s) and for AVG numeric(38,max(s,6)),
// money gives money, float float.
SqlType sumType(const SqlType& t);
SqlType avgType(const SqlType& t);

// The functions of exact arithmetic: tsql_exact(l, r, operation) (the result, Null for a Null operand),
// tsql_exact_compare(l, r, operation) (-1, 0, 1 or Null), tsql_exact_between(x, low, high,
// operation with low, operation with high), tsql_compare_each(x, 'pairs', v1, …) (the operand
// compared with each value by the rules of their pair of types; tsql_values(v1, …) passes
// more values than a call takes as one of its arguments), tsql_exact_key(x, '<type>') (a
// text that sorts as the numbers do, for ORDER BY), tsql_exact_whole(x, '<argument>') (x as a
// whole number, an empty blob where it is none), tsql_money_range(x) (1 for a bigint that converts to
// money, else the overflow), and the aggregates tsql_sum, tsql_avg,
// tsql_min and tsql_max of numeric and money values: tsql_sum(x, '<argument>') reads x by
// the argument's type. With DISTINCT an aggregate takes one argument: tsql_exact_arg(x,
// '<argument>') makes it, the value's digits with its type in a blob.
std::span<const SqliteFunction> exactFunctions();

// The pairs of tsql_compare_each(x, 'pairs', v1, …) as the translator writes them, in a text
// that grows with the runs of its values, not with their number: what the call answers ('i'
// IN, 'b' BETWEEN, 'w' the position of a simple CASE's WHEN), each distinct operation once
// (its pair of types and their rule: 'c' by their digits, 'f' as floats, 'd' as datetimes),
// then the values in runs of one operation, each run constant for a run of the statement
// (converted once and looked up) or read anew on every row:
// "<kind>;<operation>;…:<operation's index><k or r><count>,…".
class PairsText {
public:
    explicit PairsText(char kind) : kind_(kind) {}
    void add(const ExactOperation& o, bool constant);
    std::string text() const;

private:
    char kind_;
    std::vector<std::string> operations_;
    std::string runs_;
    std::size_t last_ = 0;
    bool lastConstant_ = false;
    std::size_t count_ = 0;
};

// The most values one call of tsql_compare_each(x, 'pairs', v1, …) or of tsql_values(v1, …)
// takes as its arguments: a longer list comes in calls of tsql_values(v1, …), each one
// argument of tsql_compare_each (see Translator::comparedWithEach).
inline constexpr int kMostCompared = 90;

// The type as tsql_exact_key takes it.
std::string encodeType(const SqlType& t);
// The type of an aggregate's values as tsql_sum and tsql_exact_arg take it, marked when the
// values come scaled.
std::string encodeArgument(const SqlType& t, bool scaled);

}  // namespace tsql::detail
