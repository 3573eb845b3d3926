// SQL Server's types of T-SQL expressions: the precedence of types, the types of arithmetic,
// of text joined by +, of a value that is one of several (CASE, COALESCE), and the text that
// a number or a datetime becomes.
#pragma once

#include "tsql/value.h"

#include <optional>
#include <string>

namespace tsql::detail {

// The type of higher precedence of two, as SQL Server ranks them (a tie: the first).
SqlType higher(const SqlType& a, const SqlType& b);

// Arithmetic of two whole numbers (bit with bit aside), checked against their type.
bool wholeNumberArithmetic(const SqlType& l, const SqlType& r);

// A type of no length, precision or scale; numeric(precision, scale).
SqlType simple(SqlType::Base b);
SqlType numericType(int precision, int scale);

// An exact number (numeric, money) or a whole one.
bool exactOrWhole(const SqlType& t);

// Decimal arithmetic of two numbers of which one at least is exact (numeric, money), carried
// out exactly rather than in SQLite's doubles.
bool exactArithmetic(const SqlType& l, const SqlType& r);

// The type of `l o r` for two numbers by SQL Server's rules: the operand of higher precedence
// decides; two decimals give the precision and scale that hold the exact result.
SqlType arithmeticType(const std::string& o, const SqlType& left, const SqlType& right);

// The types of SUM and AVG of a value of `t`, as SQL Server gives them: whole numbers give
// int (bigint for bigint), numeric(p,s) gives numeric(38,s) and for AVG numeric(38,max(s,6)),
// money gives money, float float.
SqlType sumType(const SqlType& t);
SqlType avgType(const SqlType& t);

// The type of a value that is one of two (CASE, COALESCE): the one of higher precedence; two
// decimals give a decimal that holds either, two texts the longer length.
SqlType commonType(const SqlType& a, const SqlType& b);

// The operators whose type comes from their operands' types: arithmetic, + joining text, and
// the bitwise ones.
bool typedOperator(const std::string& o);
bool arithmeticOperator(const std::string& o);  // + - * / %

// Whether two operands are taken as text (compared as text, or joined by +): one of them is
// text, and neither a number nor a datetime.
bool comparesText(const SqlType& a, const SqlType& b);

// Text joined by +: nvarchar when either side is Unicode text, else varchar, as long as both
// together, but cut at the most its type holds when neither side is longer than its own type
// holds (text longer is (max) on the server, which is not cut) and the length of each is known
// (a caller's text is not).
struct Joined {
    SqlType type;
    bool cut = false;  // the joined text may be longer than its type: cut to type.length
};
Joined joinedText(const SqlType& l, const SqlType& r);

// The type of `l o r` for a typed operator: text joined by + is text as long as both (within
// its type), any other the number's by the rules of arithmetic.
SqlType binaryType(const std::string& o, const SqlType& l, const SqlType& r);

// How one operator of arithmetic `l o r` is translated for operands of the types given (see
// Translator::binary): text joined with text, whole numbers checked against their type,
// exact numbers by their digits, floats by SQLite's arithmetic checked for float's range; any
// other (datetime arithmetic, %, a Null written as such) by itself.
enum class Step { Other, Join, Whole, Exact, Float };
Step stepOf(const std::string& o, const SqlType& tl, const SqlType& tr);

// The type a datetime takes as text: varchar(30), as CAST without a length makes it.
SqlType textOfDateTime();

// The type a number takes as text (numberText): varchar long enough for every value of its
// type, sign and point included.
SqlType textOfNumber(const SqlType& number);

// Numeric holds 1 to 38 digits (kMaxPrecision), a column and a CAST alike.
std::optional<std::string> unsupportedType(const SqlType& t);

}  // namespace tsql::detail
