// Built-in functions with their documented results, per locale where it matters.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace vbs;
using vbs::testing::CaseNamedBy;
using vbs::testing::evalExpr;

struct BuiltinCase {
    const char* expr;
    const char* type;
    const char* text;
    int locale = 1033;
};

class BuiltinTest : public ::testing::TestWithParam<BuiltinCase> {};

// A case named by its expression, and its locale where that is not English.
using BuiltinCaseName = vbs::testing::ExprInLocaleName;

TEST_P(BuiltinTest, GivesTheDocumentedResult) {
    const auto& c = GetParam();
    auto o = evalExpr(c.expr, c.locale);
    EXPECT_EQ(o.error, 0) << c.expr;
    EXPECT_EQ(o.type, c.type) << c.expr;
    EXPECT_EQ(o.text, c.text) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(Strings, BuiltinTest, ::testing::Values(
    BuiltinCase{"LTrim(\"  a b  \")", "String", "a b  "},
    BuiltinCase{"RTrim(\"  a b  \")", "String", "  a b"},
    BuiltinCase{"Trim(\"  a b  \")", "String", "a b"},
    BuiltinCase{"Trim(Null)", "Null", "Null"},
    BuiltinCase{"LTrim(Null)", "Null", "Null"},
    BuiltinCase{"Left(\"abcdef\", 16)", "String", "abcdef"},
    BuiltinCase{"Left(Null, 2)", "Null", "Null"},
    BuiltinCase{"Right(\"abcdef\", 2)", "String", "ef"},
    BuiltinCase{"Mid(\"abcdef\", 2, 3)", "String", "bcd"},
    BuiltinCase{"Mid(\"abcdef\", 4)", "String", "def"},
    BuiltinCase{"Mid(\"abc\", 10)", "String", ""},
    BuiltinCase{"Len(\"M\xC3\xBCller\")", "Long", "6"},
    BuiltinCase{"Left(\"M\xC3\xBCller\", 2)", "String", "M\xC3\xBC"},
    BuiltinCase{"Len(Null)", "Null", "Null"},
    BuiltinCase{"Len(123)", "Long", "3"},
    BuiltinCase{"InStr(\"abcabc\", \"c\")", "Long", "3"},
    BuiltinCase{"InStr(4, \"abcabc\", \"c\")", "Long", "6"},
    BuiltinCase{"InStr(\"abc\", \"x\")", "Long", "0"},
    BuiltinCase{"InStr(1, \"ABC\", \"b\", vbTextCompare)", "Long", "2"},
    BuiltinCase{"InStrRev(\"abcabc\", \"b\")", "Long", "5"},
    BuiltinCase{"InStrRev(\"abcabc\", \"c\")", "Long", "6"},
    BuiltinCase{"InStrRev(\"abcabc\", \"bc\")", "Long", "5"},
    BuiltinCase{"InStrRev(\"abcabc\", \"abcabc\")", "Long", "1"},
    BuiltinCase{"InStrRev(\"abcabc\", \"c\", 6)", "Long", "6"},
    BuiltinCase{"InStrRev(\"abcabc\", \"c\", 5)", "Long", "3"},
    BuiltinCase{"InStrRev(\"abcabc\", \"c\", 7)", "Long", "0"},
    BuiltinCase{"InStrRev(\"abcabc\", \"a\", 1)", "Long", "1"},
    BuiltinCase{"InStrRev(\"abcabc\", \"b\", 1)", "Long", "0"},
    BuiltinCase{"InStrRev(\"abcabc\", \"ab\", 1)", "Long", "0"},
    BuiltinCase{"InStrRev(\"abcabc\", \"ab\", 2)", "Long", "1"},
    BuiltinCase{"Replace(\"1.234.5\", \".\", \",\")", "String", "1,234,5"},
    BuiltinCase{"Replace(\"aAa\", \"a\", \"x\", 1, -1, vbTextCompare)", "String", "xxx"},
    BuiltinCase{"Replace(\"abcabc\", \"b\", \"\", 1, 1)", "String", "acabc"},
    BuiltinCase{"Join(Split(\"a,b,,c\", \",\"), \"|\")", "String", "a|b||c"},
    BuiltinCase{"UBound(Split(\"\", \",\"))", "Long", "-1"},
    BuiltinCase{"UCase(\"ab\xC3\xA4\")", "String", "AB\xC3\x84"},
    BuiltinCase{"LCase(\"AB\")", "String", "ab"},
    BuiltinCase{"Space(3) & \"|\"", "String", "   |"},
    BuiltinCase{"String(3, \"xy\")", "String", "xxx"},
    BuiltinCase{"Chr(65) & Chr(97)", "String", "Aa"},
    BuiltinCase{"Asc(\"A\")", "Integer", "65"},
    BuiltinCase{"StrComp(\"a\", \"B\", 1)", "Integer", "-1"},
    BuiltinCase{"Len(vbCrLf)", "Long", "2"}),
    BuiltinCaseName{});

// The string functions' Null rules as the language documents them: the text Null gives
// Null, except for Replace, Split, StrReverse and Asc, which refuse it (error 94) as they
// refuse a Null count, position or comparison.
INSTANTIATE_TEST_SUITE_P(NullArguments, BuiltinTest, ::testing::Values(
    BuiltinCase{"RTrim(Null)", "Null", "Null"},
    BuiltinCase{"Right(Null, 2)", "Null", "Null"},
    BuiltinCase{"Mid(Null, 2)", "Null", "Null"},
    BuiltinCase{"UCase(Null)", "Null", "Null"},
    BuiltinCase{"LCase(Null)", "Null", "Null"},
    BuiltinCase{"InStr(Null, \"a\")", "Null", "Null"},
    BuiltinCase{"InStr(1, \"abc\", Null)", "Null", "Null"},
    BuiltinCase{"InStrRev(Null, \"a\")", "Null", "Null"},
    BuiltinCase{"StrComp(\"a\", Null)", "Null", "Null"},
    BuiltinCase{"String(Null, \"a\")", "Null", "Null"},
    BuiltinCase{"String(3, Null)", "Null", "Null"}),
    BuiltinCaseName{});

struct NullErrorCase {
    const char* expr;
};
class NullRefusedTest : public ::testing::TestWithParam<NullErrorCase> {};

TEST_P(NullRefusedTest, IsInvalidUseOfNull) {
    EXPECT_EQ(evalExpr(GetParam().expr).error, 94) << GetParam().expr;
}

INSTANTIATE_TEST_SUITE_P(NullArguments, NullRefusedTest, ::testing::Values(
    NullErrorCase{"Replace(Null, \"a\", \"b\")"},
    NullErrorCase{"Replace(\"abc\", Null, \"b\")"},
    NullErrorCase{"Replace(\"abc\", \"a\", Null)"},
    NullErrorCase{"Replace(\"abc\", \"a\", \"b\", Null)"},
    NullErrorCase{"Split(Null)"},
    NullErrorCase{"StrReverse(Null)"},
    NullErrorCase{"Asc(Null)"},
    NullErrorCase{"AscW(Null)"},
    NullErrorCase{"Chr(Null)"},
    NullErrorCase{"Space(Null)"},
    NullErrorCase{"Left(\"abc\", Null)"},
    NullErrorCase{"Left(Null, Null)"},
    NullErrorCase{"Mid(\"abc\", Null)"},
    NullErrorCase{"Mid(\"abc\", 1, Null)"},
    NullErrorCase{"InStr(Null, \"abc\", \"a\")"},
    NullErrorCase{"InStrRev(\"abc\", \"a\", Null)"},
    NullErrorCase{"StrComp(\"a\", \"b\", Null)"},
    NullErrorCase{"Join(Array(1, 2), Null)"},
    NullErrorCase{"CStr(Null)"}),
    CaseNamedBy<&NullErrorCase::expr>{});

INSTANTIATE_TEST_SUITE_P(Conversions, BuiltinTest, ::testing::Values(
    BuiltinCase{"CInt(2.5)", "Integer", "2"},
    BuiltinCase{"CInt(3.5)", "Integer", "4"},
    BuiltinCase{"CInt(-2.5)", "Integer", "-2"},
    BuiltinCase{"CLng(\"12\")", "Long", "12"},
    BuiltinCase{"CLng(1.5)", "Long", "2"},
    BuiltinCase{"CDbl(\"1.1\")", "Double", "1.1"},
    BuiltinCase{"CDbl(\"1.1\")", "Double", "11", 1031},
    BuiltinCase{"CDbl(\"1,5\")", "Double", "1,5", 1031},
    // The German locale's currency symbol, after the number or before it; the dollar is none.
    BuiltinCase{"CCur(\"1.000,50 \xE2\x82\xAC\")", "Currency", "1000,5", 1031},
    BuiltinCase{"CDbl(\"-\xE2\x82\xAC" "2,5\")", "Double", "-2,5", 1031},
    BuiltinCase{"IsNumeric(\"$5\")", "Boolean", "False", 1031},
    BuiltinCase{"CDbl(\"2.5\") * 2", "Double", "5"},
    BuiltinCase{"CStr(2.5)", "String", "2,5", 1031},
    BuiltinCase{"CSng(1.5)", "Single", "1.5"},
    BuiltinCase{"CBool(\"true\")", "Boolean", "True"},
    BuiltinCase{"CBool(0)", "Boolean", "False"},
    BuiltinCase{"CByte(255)", "Byte", "255"},
    BuiltinCase{"CCur(1.23456)", "Currency", "1.2346"},
    BuiltinCase{"CStr(True)", "String", "True"},
    BuiltinCase{"CDate(\"01-01-1970 00:00:00\")", "Date", "1/1/1970"},
    BuiltinCase{"CDate(\"3/4/2003\")", "Date", "3/4/2003"},
    BuiltinCase{"Month(CDate(\"3/4/2003\"))", "Integer", "3"},
    BuiltinCase{"Month(CDate(\"3.4.2003\"))", "Integer", "4", 1031},
    BuiltinCase{"CDate(\"3.4.2003\")", "Date", "03.04.2003", 1031},
    BuiltinCase{"Int(-2.5)", "Double", "-3"},
    BuiltinCase{"Fix(-2.5)", "Double", "-2"},
    BuiltinCase{"Abs(-3)", "Integer", "3"},
    BuiltinCase{"Sgn(-0.5)", "Integer", "-1"},
    BuiltinCase{"Round(2.5)", "Double", "2"},
    BuiltinCase{"Round(3.5)", "Double", "4"},
    BuiltinCase{"Round(2.345, 2)", "Double", "2.34"},
    BuiltinCase{"Log(Exp(1))", "Double", "1"},
    BuiltinCase{"-(Log(0.01) / Log(10))", "Double", "2"},
    BuiltinCase{"Sqr(16)", "Double", "4"},
    BuiltinCase{"FormatNumber(1234.5)", "String", "1,234.50"},
    BuiltinCase{"FormatNumber(1234.5, 1)", "String", "1.234,5", 1031},
    BuiltinCase{"Hex(255)", "String", "FF"}),
    BuiltinCaseName{});

// Text read as a number takes a negative number as the locale writes an amount: in
// parentheses, "(1,000)", or with a minus after it, "1,000-", the currency symbol and the
// thousands separators as without them. One such sign and no other: a sign inside the
// parentheses or before the trailing minus, a blank just inside either, parentheses that do
// not close, an exponent or a hexadecimal number with them are no number. IsNumeric and every
// conversion read it alike.
TEST(NumberText, ParenthesesAndATrailingMinusMakeANumberNegative) {
    struct Case {
        const char* text;
        int locale;
        const char* number;  // CDbl's text; nullptr: no number (IsNumeric False, CDbl error 13)
    };
    const Case cases[] = {
        {"(1,000)", 1033, "-1000"},
        {"($1,000.50)", 1033, "-1000.5"},
        {"(5)", 1033, "-5"},
        {" (5) ", 1033, "-5"},
        {"(0)", 1033, "0"},
        {"(.5)", 1033, "-0.5"},
        {"($ 5)", 1033, "-5"},
        {"(5$)", 1033, "-5"},
        {"5-", 1033, "-5"},
        {"1,000-", 1033, "-1000"},
        {"$1,000.50-", 1033, "-1000.5"},
        {"1.000-", 1033, "-1"},
        {"(1.000,50 \xE2\x82\xAC)", 1031, "-1000,5"},
        {"(1,000)", 1031, "-1"},
        {"1.000-", 1031, "-1000"},
        {"2,5 \xE2\x82\xAC-", 1031, "-2,5"},
        {"(", 1033, nullptr},
        {")", 1033, nullptr},
        {"()", 1033, nullptr},
        {"(-)", 1033, nullptr},
        {"-", 1033, nullptr},
        {"--", 1033, nullptr},
        {"(-5)", 1033, nullptr},
        {"(+5)", 1033, nullptr},
        {"-(5)", 1033, nullptr},
        {"(5)-", 1033, nullptr},
        {"(5-)", 1033, nullptr},
        {"((5))", 1033, nullptr},
        {"(5", 1033, nullptr},
        {"5)", 1033, nullptr},
        {"5--", 1033, nullptr},
        {"-5-", 1033, nullptr},
        {"+5-", 1033, nullptr},
        {"$-5-", 1033, nullptr},
        {"5+", 1033, nullptr},
        {"5-$", 1033, nullptr},
        {"$(5)", 1033, nullptr},
        {"( 5)", 1033, nullptr},
        {"(5 )", 1033, nullptr},
        {"5 -", 1033, nullptr},
        {"(1 000)", 1033, nullptr},
        {"(1E3)", 1033, nullptr},
        {"1E3-", 1033, nullptr},
        {"(&H10)", 1033, nullptr},
        {"($1,000.50)", 1031, nullptr},
        {"(1,000.50)", 1031, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " locale " + std::to_string(c.locale));
        const std::string quoted = std::string("\"") + c.text + "\"";
        EXPECT_EQ(evalExpr("IsNumeric(" + quoted + ")", c.locale).text, c.number ? "True" : "False");
        const auto converted = evalExpr("CDbl(" + quoted + ")", c.locale);
        if (c.number) {
            EXPECT_EQ(converted.error, 0);
            EXPECT_EQ(converted.text, c.number);
        } else {
            EXPECT_EQ(converted.error, 13);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(NegativeNumberText, BuiltinTest, ::testing::Values(
    BuiltinCase{"IsNumeric(\"(1,000)\")", "Boolean", "True"},
    BuiltinCase{"CDbl(\"(1,000)\")", "Double", "-1000"},
    BuiltinCase{"CInt(\"(5)\")", "Integer", "-5"},
    BuiltinCase{"CCur(\"($1,000.50)\")", "Currency", "-1000.5"},
    BuiltinCase{"CDbl(\"5-\")", "Double", "-5"},
    BuiltinCase{"CLng(\"1,000-\")", "Long", "-1000"},
    BuiltinCase{"CBool(\"(1)\")", "Boolean", "True"},
    BuiltinCase{"\"(250)\" + 0", "Double", "-250"}),
    BuiltinCaseName{});

// A sum of the texts that are numbers counts "(250)" and "50-" as the negative numbers they are.
TEST(NumberText, ASumGuardedByIsNumericCountsNegativeAmounts) {
    const std::string total = "Function Total(items)\n"
                              "  Dim item\n"
                              "  Total = 0\n"
                              "  For Each item In items\n"
                              "    If IsNumeric(item) Then Total = Total + CDbl(item)\n"
                              "  Next\n"
                              "End Function\n";
    const auto sum = evalExpr("Total(Array(\"100\", \"(250)\", \"x\", \"50-\", \"(5\"))", 1033, total);
    EXPECT_EQ(sum.error, 0);
    EXPECT_EQ(sum.text, "-200");
}

INSTANTIATE_TEST_SUITE_P(Types, BuiltinTest, ::testing::Values(
    BuiltinCase{"IsNull(Null)", "Boolean", "True"},
    BuiltinCase{"IsEmpty(Empty)", "Boolean", "True"},
    BuiltinCase{"IsEmpty(\"\")", "Boolean", "False"},
    BuiltinCase{"IsArray(Array())", "Boolean", "True"},
    BuiltinCase{"IsNumeric(\"1.5\")", "Boolean", "True"},
    BuiltinCase{"IsNumeric(\"abc\")", "Boolean", "False"},
    BuiltinCase{"IsNumeric(\"\")", "Boolean", "False"},
    BuiltinCase{"IsDate(\"1/2/2003\")", "Boolean", "True"},
    BuiltinCase{"IsDate(\"hello\")", "Boolean", "False"},
    BuiltinCase{"IsObject(Nothing)", "Boolean", "True"},
    BuiltinCase{"VarType(\"a\")", "Integer", "8"},
    BuiltinCase{"VarType(Empty) = vbEmpty", "Boolean", "True"},
    BuiltinCase{"VarType(Array(1))", "Integer", "8204"},
    BuiltinCase{"VarType(CCur(1)) = vbCurrency", "Boolean", "True"},
    BuiltinCase{"TypeName(Nothing)", "String", "Nothing"},
    BuiltinCase{"TypeName(Array())", "String", "Variant()"},
    BuiltinCase{"TypeName(1.5)", "String", "Double"},
    BuiltinCase{"TypeName(Null)", "String", "Null"},
    BuiltinCase{"UBound(Array(1, 2, 3))", "Long", "2"},
    BuiltinCase{"LBound(Array(1, 2, 3))", "Long", "0"},
    BuiltinCase{"DTSTransformstat_InsertQuery", "Long", "16"},
    BuiltinCase{"DTSTRANSFORMSTAT_UPDATEQUERY", "Long", "32"},
    BuiltinCase{"DTSTransformStat_SkipRow + DTSTransformStat_OK", "Long", "3"},
    BuiltinCase{"DTSTaskExecResult_Success", "Long", "0"},
    BuiltinCase{"vbSaturday", "Integer", "7"}),
    BuiltinCaseName{});

INSTANTIATE_TEST_SUITE_P(Dates, BuiltinTest, ::testing::Values(
    BuiltinCase{"DateAdd(\"s\", 1041375600, CDate(\"01-01-1970 00:00:00\"))", "Date", "12/31/2002 11:00:00 PM"},
    BuiltinCase{"DateValue(DateAdd(\"n\", 60, #12/31/2002 11:00:00 PM#))", "Date", "1/1/2003"},
    BuiltinCase{"DateAdd(\"s\", -1, #1/1/1970#)", "Date", "12/31/1969 11:59:59 PM"},
    BuiltinCase{"DateAdd(\"s\", 2147483647, #1/1/1970#)", "Date", "1/19/2038 3:14:07 AM"},
    BuiltinCase{"DateAdd(\"s\", -2147483648, #1/1/1970#)", "Date", "12/13/1901 8:45:52 PM"},
    BuiltinCase{"DateAdd(\"m\", 1, #1/31/2003#)", "Date", "2/28/2003"},
    BuiltinCase{"DateAdd(\"d\", -1, #1/1/1900#)", "Date", "12/31/1899"},
    BuiltinCase{"DateDiff(\"d\", #1/1/2003#, #3/1/2003#)", "Long", "59"},
    BuiltinCase{"DateSerial(2003, 13, 1)", "Date", "1/1/2004"},
    BuiltinCase{"DateSerial(50, 2, 1)", "Date", "2/1/1950"},
    BuiltinCase{"DateSerial(0, 1, 1)", "Date", "1/1/1900"},
    BuiltinCase{"DateSerial(99, 12, 31)", "Date", "12/31/1999"},
    BuiltinCase{"DateSerial(99, 13, 1)", "Date", "1/1/2000"},
    BuiltinCase{"Year(DateSerial(100, 1, 1))", "Integer", "100"},
    BuiltinCase{"TimeSerial(13, 30, 0)", "Date", "1:30:00 PM"},
    BuiltinCase{"Year(#6/30/2003#) & Month(#6/30/2003#) & Day(#6/30/2003#)", "String", "2003630"},
    BuiltinCase{"Hour(#1:02:03 PM#) & Minute(#1:02:03 PM#) & Second(#1:02:03 PM#)", "String", "1323"},
    BuiltinCase{"Weekday(#1/1/2003#)", "Integer", "4"},
    BuiltinCase{"Weekday(#1/1/2003#, vbMonday)", "Integer", "3"},
    BuiltinCase{"CStr(#1/2/2003 1:30:00 PM#)", "String", "02.01.2003 13:30:00", 1031}),
    BuiltinCaseName{});

TEST(Clock, DateNowAndTimeFollowTheRuntimeClock) {
    auto rt = std::make_shared<Runtime>();
    // 2003-06-30 22:00:00 UTC
    rt->clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1057010400)); };
    rt->timeZoneBias = -60;  // one hour ahead of UTC
    Context ctx(Script::compile("Function Main()\n Main = CStr(Date) & \"|\" & CStr(Time) & \"|\" & CStr(Now)\nEnd Function"), rt);
    EXPECT_EQ(ctx.call("Main").toString(), "6/30/2003|11:00:00 PM|6/30/2003 11:00:00 PM");
}
