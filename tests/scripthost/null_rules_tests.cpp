// Null passed to every built-in in each of its argument positions, with the language's
// answer: a Null result, run-time error 94 "Invalid use of Null", or error 13 "Type
// mismatch" where an array is wanted. Written from the language reference: the functions
// that document "If ... contains Null, Null is returned" give Null for that argument; a
// Null count, position, comparison, interval, day of the week or a converted value is
// refused, and a refused Null wins over one that would give Null.
#include <gtest/gtest.h>

#include "test_support.h"

using vbs::testing::evalExpr;

namespace {

constexpr int kNull = 0;  // the result is Null

struct NullCase {
    const char* expr;
    int outcome;  // kNull, or the run-time error's number
};

class NullArgumentTest : public ::testing::TestWithParam<NullCase> {};

TEST_P(NullArgumentTest, GivesTheLanguagesAnswer) {
    const auto& c = GetParam();
    const auto o = evalExpr(c.expr);
    if (c.outcome == kNull) {
        EXPECT_EQ(o.error, 0) << c.expr;
        EXPECT_EQ(o.type, "Null") << c.expr;
    } else {
        EXPECT_EQ(o.error, c.outcome) << c.expr << " gave " << o.type << " " << o.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Strings, NullArgumentTest, ::testing::Values(
    NullCase{"LTrim(Null)", kNull}, NullCase{"RTrim(Null)", kNull}, NullCase{"Trim(Null)", kNull},
    NullCase{"Left(Null, 1)", kNull}, NullCase{"Left(\"ab\", Null)", 94}, NullCase{"Left(Null, Null)", 94},
    NullCase{"Right(Null, 1)", kNull}, NullCase{"Right(\"ab\", Null)", 94}, NullCase{"Right(Null, Null)", 94},
    NullCase{"Mid(Null, 1)", kNull}, NullCase{"Mid(Null, 1, 1)", kNull}, NullCase{"Mid(\"ab\", Null)", 94},
    NullCase{"Mid(\"ab\", 1, Null)", 94}, NullCase{"Mid(Null, 1, Null)", 94},
    NullCase{"Len(Null)", kNull},
    NullCase{"InStr(Null, \"a\")", kNull}, NullCase{"InStr(\"a\", Null)", kNull},
    NullCase{"InStr(Null, \"a\", \"b\")", 94}, NullCase{"InStr(1, Null, \"a\")", kNull},
    NullCase{"InStr(1, \"a\", Null)", kNull}, NullCase{"InStr(1, \"a\", \"a\", Null)", 94},
    NullCase{"InStr(1, Null, \"a\", Null)", 94},
    NullCase{"InStrRev(Null, \"a\")", kNull}, NullCase{"InStrRev(\"a\", Null)", kNull},
    NullCase{"InStrRev(\"a\", \"a\", Null)", 94}, NullCase{"InStrRev(\"a\", \"a\", 1, Null)", 94},
    NullCase{"InStrRev(Null, \"a\", Null)", 94},
    NullCase{"Replace(Null, \"a\", \"b\")", 94}, NullCase{"Replace(\"a\", Null, \"b\")", 94},
    NullCase{"Replace(\"a\", \"a\", Null)", 94}, NullCase{"Replace(\"a\", \"a\", \"b\", Null)", 94},
    NullCase{"Replace(\"a\", \"a\", \"b\", 1, Null)", 94}, NullCase{"Replace(\"a\", \"a\", \"b\", 1, -1, Null)", 94},
    NullCase{"Split(Null)", 94}, NullCase{"Split(\"a\", Null)", 94}, NullCase{"Split(\"a\", \",\", Null)", 94},
    NullCase{"Split(\"a\", \",\", -1, Null)", 94},
    NullCase{"Join(Null)", 13}, NullCase{"Join(Array(\"a\"), Null)", 94},
    NullCase{"UCase(Null)", kNull}, NullCase{"LCase(Null)", kNull},
    NullCase{"Space(Null)", 94},
    NullCase{"String(Null, \"a\")", kNull}, NullCase{"String(2, Null)", kNull}, NullCase{"String(Null, Null)", kNull},
    NullCase{"Chr(Null)", 94}, NullCase{"ChrW(Null)", 94}, NullCase{"Asc(Null)", 94}, NullCase{"AscW(Null)", 94},
    NullCase{"StrReverse(Null)", 94},
    NullCase{"StrComp(Null, \"a\")", kNull}, NullCase{"StrComp(\"a\", Null)", kNull},
    NullCase{"StrComp(\"a\", \"b\", Null)", 94}, NullCase{"StrComp(Null, Null, Null)", 94}));

INSTANTIATE_TEST_SUITE_P(Conversions, NullArgumentTest, ::testing::Values(
    NullCase{"CStr(Null)", 94}, NullCase{"CInt(Null)", 94}, NullCase{"CLng(Null)", 94}, NullCase{"CDbl(Null)", 94},
    NullCase{"CSng(Null)", 94}, NullCase{"CBool(Null)", 94}, NullCase{"CByte(Null)", 94}, NullCase{"CCur(Null)", 94},
    NullCase{"CDate(Null)", 94}));

INSTANTIATE_TEST_SUITE_P(Math, NullArgumentTest, ::testing::Values(
    NullCase{"Int(Null)", kNull}, NullCase{"Fix(Null)", kNull}, NullCase{"Abs(Null)", kNull},
    NullCase{"Sgn(Null)", 94}, NullCase{"Round(Null)", kNull}, NullCase{"Round(Null, 1)", kNull},
    NullCase{"Round(1.5, Null)", 94}, NullCase{"Round(Null, Null)", 94},
    NullCase{"Log(Null)", 94}, NullCase{"Exp(Null)", 94}, NullCase{"Sqr(Null)", 94}, NullCase{"Hex(Null)", kNull},
    NullCase{"Abs(Null) + 1", kNull}, NullCase{"-Int(Null)", kNull}));

INSTANTIATE_TEST_SUITE_P(Arrays, NullArgumentTest, ::testing::Values(
    NullCase{"UBound(Null)", 13}, NullCase{"LBound(Null)", 13}, NullCase{"UBound(Array(1), Null)", 94},
    NullCase{"LBound(Array(1), Null)", 94}));

INSTANTIATE_TEST_SUITE_P(Dates, NullArgumentTest, ::testing::Values(
    NullCase{"Year(Null)", kNull}, NullCase{"Month(Null)", kNull}, NullCase{"Day(Null)", kNull},
    NullCase{"Hour(Null)", kNull}, NullCase{"Minute(Null)", kNull}, NullCase{"Second(Null)", kNull},
    NullCase{"Weekday(Null)", kNull}, NullCase{"Weekday(Null, 2)", kNull}, NullCase{"Weekday(#1/1/2020#, Null)", 94},
    NullCase{"Weekday(Null, Null)", 94},
    NullCase{"DateSerial(Null, 1, 1)", 94}, NullCase{"DateSerial(2020, Null, 1)", 94},
    NullCase{"DateSerial(2020, 1, Null)", 94},
    NullCase{"TimeSerial(Null, 1, 1)", 94}, NullCase{"TimeSerial(1, Null, 1)", 94}, NullCase{"TimeSerial(1, 1, Null)", 94},
    NullCase{"DateValue(Null)", 94}, NullCase{"TimeValue(Null)", kNull},
    NullCase{"DateAdd(Null, 1, #1/1/2020#)", 94}, NullCase{"DateAdd(\"d\", Null, #1/1/2020#)", 94},
    NullCase{"DateAdd(\"d\", 1, Null)", kNull}, NullCase{"DateAdd(\"d\", Null, Null)", 94},
    NullCase{"DateAdd(Null, 1, Null)", 94},
    NullCase{"DateDiff(Null, #1/1/2020#, #1/2/2020#)", 94}, NullCase{"DateDiff(\"d\", Null, #1/2/2020#)", kNull},
    NullCase{"DateDiff(\"d\", #1/1/2020#, Null)", kNull}, NullCase{"DateDiff(\"d\", Null, Null)", kNull},
    NullCase{"DateDiff(\"d\", #1/1/2020#, #1/2/2020#, Null)", 94},
    NullCase{"DateDiff(\"d\", #1/1/2020#, #1/2/2020#, 1, Null)", 94},
    NullCase{"DateDiff(Null, Null, #1/2/2020#)", 94}, NullCase{"DateDiff(\"ww\", Null, #1/2/2020#, Null)", 94},
    NullCase{"FormatNumber(Null)", 94}, NullCase{"FormatNumber(1, Null)", 94}, NullCase{"FormatNumber(1, 2, Null)", 94},
    NullCase{"FormatNumber(1, 2, -1, Null)", 94}, NullCase{"FormatNumber(1, 2, -1, 0, Null)", 94}));

INSTANTIATE_TEST_SUITE_P(Objects, NullArgumentTest, ::testing::Values(
    NullCase{"CreateObject(Null)", 94}));

// The tests of a value take Null as a value like any other.
struct TestCase {
    const char* expr;
    const char* type;
    const char* text;
};
class NullTestedTest : public ::testing::TestWithParam<TestCase> {};

TEST_P(NullTestedTest, AnswersForNull) {
    const auto& c = GetParam();
    const auto o = evalExpr(c.expr);
    EXPECT_EQ(o.error, 0) << c.expr;
    EXPECT_EQ(o.type, c.type) << c.expr;
    EXPECT_EQ(o.text, c.text) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(Tests, NullTestedTest, ::testing::Values(
    TestCase{"IsNull(Null)", "Boolean", "True"}, TestCase{"IsEmpty(Null)", "Boolean", "False"},
    TestCase{"IsArray(Null)", "Boolean", "False"}, TestCase{"IsObject(Null)", "Boolean", "False"},
    TestCase{"IsNumeric(Null)", "Boolean", "False"}, TestCase{"IsDate(Null)", "Boolean", "False"},
    TestCase{"VarType(Null)", "Integer", "1"}, TestCase{"TypeName(Null)", "String", "Null"},
    TestCase{"IsNull(Array(Null)(0))", "Boolean", "True"}, TestCase{"TypeName(Split(\"a\")(0))", "String", "String"}));

}  // namespace
