// The operations of the layer's number functions, declared once and typed: the arithmetic
// and comparisons that the translator writes into SQL text and the SQL functions read back
// (tsql_exact and its comparisons, the aggregates, tsql_compare_each, tsql_arith,
// tsql_chain). Each travels as a one-letter code; the codes, and the text forms that carry
// the operations with their types, are written and read here alone, so that neither side
// writes a bare letter and the two cannot drift apart. No SQLite here.
#pragma once

#include "tsql/value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsql::detail {

// An operation on two numbers, l and r, or on l alone.
enum class ExactOp : std::uint8_t {
    Add,
    Subtract,
    Multiply,
    Divide,
    Remainder,
    Negate,            // -l
    Absolute,          // ABS(l)
    CompareDigits,     // the order of l and r by their digits (exact and whole numbers)
    CompareFloats,     // the order of l and r as the floats the server makes of them
    CompareDateTimes,  // the order of l and r as the datetimes the server makes of them
};

// What an operation gives: a number computed from its operands, or the order of two numbers.
enum class ExactOpKind : std::uint8_t { Arithmetic, Comparison };

// Each operation with the letter it travels as in SQL text, its name, the number of operands
// it reads (1: l alone, r is neither read nor checked for Null) and its kind; in the order of
// ExactOp. The arithmetic ones of two operands are T-SQL's arithmetic operators and travel as
// their operator.
struct ExactOpCode {
    ExactOp op;
    char code;
    std::string_view name;
    int operands;
    ExactOpKind kind;
};
inline constexpr std::array<ExactOpCode, 10> kExactOps{{
    {ExactOp::Add, '+', "add", 2, ExactOpKind::Arithmetic},
    {ExactOp::Subtract, '-', "subtract", 2, ExactOpKind::Arithmetic},
    {ExactOp::Multiply, '*', "multiply", 2, ExactOpKind::Arithmetic},
    {ExactOp::Divide, '/', "divide", 2, ExactOpKind::Arithmetic},
    {ExactOp::Remainder, '%', "remainder", 2, ExactOpKind::Arithmetic},
    {ExactOp::Negate, 'n', "negate", 1, ExactOpKind::Arithmetic},
    {ExactOp::Absolute, 'a', "absolute", 1, ExactOpKind::Arithmetic},
    {ExactOp::CompareDigits, 'c', "compare digits", 2, ExactOpKind::Comparison},
    {ExactOp::CompareFloats, 'f', "compare floats", 2, ExactOpKind::Comparison},
    {ExactOp::CompareDateTimes, 'd', "compare datetimes", 2, ExactOpKind::Comparison},
}};

constexpr const ExactOpCode& exactOpRow(ExactOp op) { return kExactOps[static_cast<std::size_t>(op)]; }
constexpr char codeOf(ExactOp op) { return exactOpRow(op).code; }
constexpr std::string_view nameOf(ExactOp op) { return exactOpRow(op).name; }
// The operation a letter stands for; nullopt for a letter that stands for none.
constexpr std::optional<ExactOp> exactOpOf(char code) {
    for (const ExactOpCode& row : kExactOps)
        if (row.code == code) return row.op;
    return std::nullopt;
}
// The operation of an arithmetic operator of T-SQL (+ - * / %); Add for any other text.
constexpr ExactOp arithmeticOp(std::string_view sqlOperator) {
    const std::optional<ExactOp> op = sqlOperator.size() == 1 ? exactOpOf(sqlOperator[0]) : std::nullopt;
    return op && exactOpRow(*op).kind == ExactOpKind::Arithmetic && exactOpRow(*op).operands == 2 ? *op : ExactOp::Add;
}
// True for an operation of l alone (its row reads one operand).
constexpr bool isUnary(ExactOp op) { return exactOpRow(op).operands == 1; }
// The error of a number function given an operation that its kind of arithmetic does not
// compute (`of`: "exact numbers", "floats"); the translator writes none such.
Error notComputed(ExactOp op, std::string_view of);

// What tsql_compare_each answers: IN, BETWEEN, or the position of a simple CASE's first WHEN
// value equal to the operand; in the order of the enum, each with its letter and name.
enum class CompareEachKind : std::uint8_t { In, Between, When };
struct CompareEachCode {
    CompareEachKind kind;
    char code;
    std::string_view name;
};
inline constexpr std::array<CompareEachCode, 3> kCompareEachKinds{{
    {CompareEachKind::In, 'i', "IN"},
    {CompareEachKind::Between, 'b', "BETWEEN"},
    {CompareEachKind::When, 'w', "WHEN"},
}};
constexpr char codeOf(CompareEachKind kind) { return kCompareEachKinds[static_cast<std::size_t>(kind)].code; }
constexpr std::optional<CompareEachKind> compareEachKindOf(char code) {
    for (const CompareEachCode& row : kCompareEachKinds)
        if (row.code == code) return row.kind;
    return std::nullopt;
}

// The tables in the order of their enums, each letter standing for one of them, each
// operation reading one operand or two.
constexpr bool codesInOrder() {
    for (std::size_t i = 0; i < kExactOps.size(); ++i) {
        if (static_cast<std::size_t>(kExactOps[i].op) != i) return false;
        if (kExactOps[i].operands != 1 && kExactOps[i].operands != 2) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (kExactOps[j].code == kExactOps[i].code) return false;
    }
    for (std::size_t i = 0; i < kCompareEachKinds.size(); ++i) {
        if (static_cast<std::size_t>(kCompareEachKinds[i].kind) != i) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (kCompareEachKinds[j].code == kCompareEachKinds[i].code) return false;
    }
    return true;
}
static_assert(codesInOrder());

// The operation of the SQL function tsql_exact: the operands' types and the result's.
// Between the exact functions of one statement a number travels scaled: its digits unscaled
// at its type's scale, as an integer (a 16-byte blob beyond 64 bits), never through text or
// a double. An operand so given, and a result so handed on, is marked scaled. A comparison
// compares the operands by its rule; the result type of a float's or datetime's comparison
// is the type both sides become. A step of tsql_chain over whole numbers or floats, and
// tsql_arith, use the arithmetic operations alone.
struct ExactOperation {
    ExactOp op = ExactOp::Add;
    SqlType left, right, result;
    bool leftScaled = false, rightScaled = false, resultScaled = false;
};

// An operation in the text form the SQL functions take; read back, where a text that is no
// such form reads as far as it goes.
std::string encodeOperation(const ExactOperation& o);
ExactOperation decodeOperation(const char* text);

// The texts a function reads where its operation's or its type's argument is Null: an
// addition of values of no known type, as a default ExactOperation and SqlType encode.
inline constexpr const char* kNoOperationText = "+|0,0,0|0,0,0|0,0,0|vvv";
inline constexpr const char* kNoTypeText = "0,0,0";

// A type as tsql_exact_key and tsql_exact_value take it: "<base>,<precision>,<scale>". The
// reading moves `p` past it.
std::string encodeType(const SqlType& t);
SqlType decodeType(const char*& p);
// The type of an aggregate's values as tsql_sum and tsql_exact_arg take it, marked when the
// values come scaled.
std::string encodeArgument(const SqlType& t, bool scaled);
SqlType decodeArgument(const char* text, bool& scaled);

// The pairs of tsql_compare_each(x, 'pairs', v1, …) as the translator writes them, in a text
// that grows with the runs of its values, not with their number: what the call answers, each
// distinct operation once (its pair of types and their rule: CompareDigits, CompareFloats or
// CompareDateTimes), then the values in runs of one operation, each run constant for a run of
// the statement (converted once and looked up) or read anew on every row:
// "<kind>;<operation>;…:<operation's index><k or r><count>,…".
class PairsText {
public:
    explicit PairsText(CompareEachKind kind) : kind_(kind) {}
    void add(const ExactOperation& o, bool constant);
    std::string text() const;

private:
    CompareEachKind kind_;
    std::vector<std::string> operations_;
    std::string runs_;
    std::size_t last_ = 0;
    bool lastConstant_ = false;
    std::size_t count_ = 0;
};

// The pairs read back from PairsText's text.
struct Pairs {
    struct Run {
        std::uint32_t operation = 0;
        bool constant = false;
        std::uint32_t count = 0;
    };
    CompareEachKind kind = CompareEachKind::In;
    std::vector<ExactOperation> operations;
    std::vector<Run> runs;

    // The operation of the value at `position`.
    const ExactOperation& operationAt(std::size_t position) const;
};
Pairs decodePairs(const std::string& encoded);

// The most values one call of tsql_compare_each(x, 'pairs', v1, …) or of tsql_values(v1, …)
// takes as its arguments: a longer list comes in calls of tsql_values(v1, …), each one
// argument of tsql_compare_each (see Translator::comparedWithEach).
inline constexpr int kMostCompared = 90;

}  // namespace tsql::detail
