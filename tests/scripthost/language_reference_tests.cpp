// The language's answers for conversions, comparisons, the string and date built-ins,
// control flow, errors and arrays, each worked out by hand from the language reference.
#include <gtest/gtest.h>

#include "test_support.h"

using namespace vbs;
using vbs::testing::CaseNamedBy;
using vbs::testing::evalExpr;
using vbs::testing::runMain;

namespace {

// An expression with its TypeName and text, or the number of the error it raises.
struct RefCase {
    // Evaluated on its own by evalExpr, so it must be a single expression and not a statement;
    // every failed expectation below prints it to identify the case.
    const char* expr;
    // Compared with the outcome's type only when error is zero; err() leaves it empty because an
    // error case never has its type checked.
    const char* type;
    // Expected string form of the value, for example 1/3 expected as 0.333333333333333, which is
    // fifteen significant digits, so a change to number formatting shows up here first.
    const char* text;
    // Zero means evaluation must succeed. The three-value brace form that most cases use leaves it
    // at zero, and only err() sets it, for example to 6 for CInt(32767.5).
    int error = 0;
};

// Empty fixture. Each INSTANTIATE_TEST_SUITE_P that uses it supplies its own list of RefCase
// values, and the suite name (Conversions, Comparisons, Strings, Dates, WeekDifferences) prefixes
// the generated test names.
class ReferenceTest : public ::testing::TestWithParam<RefCase> {};

// One test body serves every RefCase: it checks the error number first, then checks type and text
// only when no error is expected.
TEST_P(ReferenceTest, AnswersAsTheLanguage) {
    const auto& c = GetParam();
    // The outcome's error field is read directly here, while ScriptTest instead catches
    // RuntimeError around runMain.
    auto o = evalExpr(c.expr);
    // Checked unconditionally, so a case that expects success fails if any error number comes
    // back, and an err() case fails if the expression evaluates cleanly.
    EXPECT_EQ(o.error, c.error) << c.expr;
    // On an expected error the type and text are skipped, since err() fills them with empty
    // strings that would never match.
    if (c.error == 0) {
        // Type is the TypeName string, so widening is tested exactly: 32767 stays Integer, 32768
        // becomes Long, and CByte(200) + CByte(100) becomes Integer 300 because 300 does not fit a
        // Byte.
        EXPECT_EQ(o.type, c.type) << c.expr;
        // Dates come out as month/day/year with a 12-hour clock, as in 1/2/2003 1:30:00 PM, and a
        // date at midnight shows no time part.
        EXPECT_EQ(o.text, c.text) << c.expr;
    }
}

// Shorthand for an error case. Type and text stay empty because AnswersAsTheLanguage ignores them
// once an error number is expected.
RefCase err(const char* expr, int number) { return {expr, "", "", number}; }

INSTANTIATE_TEST_SUITE_P(Conversions, ReferenceTest, ::testing::Values(
    RefCase{"CInt(0.5)", "Integer", "0"},
    RefCase{"CInt(1.5)", "Integer", "2"},
    RefCase{"CInt(-3.5)", "Integer", "-4"},
    RefCase{"CInt(-0.5)", "Integer", "0"},
    RefCase{"CLng(2.5)", "Long", "2"},
    RefCase{"CLng(-1.5)", "Long", "-2"},
    RefCase{"CByte(2.5)", "Byte", "2"},
    RefCase{"CByte(254.5)", "Byte", "254"},
    RefCase{"CInt(\"2.5\")", "Integer", "2"},
    RefCase{"CInt(-32768.5)", "Integer", "-32768"},
    err("CInt(32767.5)", 6),
    err("CInt(-32769)", 6),
    err("CLng(2147483647.5)", 6),
    err("CLng(-2147483649)", 6),
    err("CByte(-1)", 6),
    err("CByte(255.5)", 6),
    RefCase{"CInt(\" 12 \")", "Integer", "12"},
    RefCase{"CDbl(\"  1.5  \")", "Double", "1.5"},
    RefCase{"CInt(\"&H1F\")", "Integer", "31"},
    RefCase{"CLng(\"&HFF\")", "Long", "255"},
    RefCase{"CDbl(\"1e3\")", "Double", "1000"},
    RefCase{"CDbl(\"1.5E+2\")", "Double", "150"},
    RefCase{"CDbl(\"-2.5e-1\")", "Double", "-0.25"},
    RefCase{"CInt(\"-7\")", "Integer", "-7"},
    err("CInt(\"\")", 13),
    err("CLng(\"\")", 13),
    err("CInt(\"1 2\")", 13),
    err("CDbl(\"abc\")", 13),
    RefCase{"CStr(1 / 3)", "String", "0.333333333333333"},
    RefCase{"CStr(2 / 3)", "String", "0.666666666666667"},
    RefCase{"CStr(1E16)", "String", "1E+16"},
    RefCase{"CStr(123456789012345678)", "String", "1.23456789012346E+17"},
    RefCase{"CStr(1234567890123456)", "String", "1.23456789012346E+15"},
    RefCase{"CStr(0.000001)", "String", "0.000001"},
    RefCase{"CStr(0.0000001)", "String", "0.0000001"},
    RefCase{"CStr(-1.5E-10)", "String", "-0.00000000015"},
    RefCase{"CStr(1E-15)", "String", "0.000000000000001"},
    RefCase{"CStr(1E-16)", "String", "1E-16"},
    RefCase{"CStr(-2.5E-20)", "String", "-2.5E-20"},
    RefCase{"CStr(100000)", "String", "100000"},
    RefCase{"CStr(2.5)", "String", "2.5"},
    RefCase{"CStr(#1/2/2003#)", "String", "1/2/2003"},
    RefCase{"CStr(#1/2/2003 1:30:00 PM#)", "String", "1/2/2003 1:30:00 PM"},
    RefCase{"CStr(#1:30:00 PM#)", "String", "1:30:00 PM"},
    RefCase{"CStr(CDate(0))", "String", "12:00:00 AM"},
    RefCase{"CStr(False)", "String", "False"},
    RefCase{"CStr(True)", "String", "True"},
    RefCase{"CStr(Empty)", "String", ""},
    RefCase{"CBool(\"True\")", "Boolean", "True"},
    RefCase{"CBool(\"FALSE\")", "Boolean", "False"},
    RefCase{"CBool(\"1\")", "Boolean", "True"},
    RefCase{"CBool(\"0\")", "Boolean", "False"},
    RefCase{"CBool(0.5)", "Boolean", "True"},
    RefCase{"CBool(Empty)", "Boolean", "False"},
    err("CBool(\"abc\")", 13),
    err("CBool(\"\")", 13),
    RefCase{"Round(-2.5)", "Double", "-2"},
    RefCase{"Round(0.5)", "Double", "0"},
    RefCase{"Round(1.5)", "Double", "2"},
    RefCase{"Round(2.25, 1)", "Double", "2.2"},
    RefCase{"Round(2.35, 1)", "Double", "2.4"},
    RefCase{"Round(1234.5678, 2)", "Double", "1234.57"},
    RefCase{"Round(7)", "Integer", "7"},
    RefCase{"Int(-0.5)", "Double", "-1"},
    RefCase{"Fix(-0.5)", "Double", "0"},
    RefCase{"Int(-7.9)", "Double", "-8"},
    RefCase{"Fix(-7.9)", "Double", "-7"},
    RefCase{"Int(7)", "Integer", "7"},
    RefCase{"Fix(CLng(-7))", "Long", "-7"},
    RefCase{"Int(\"3.7\")", "Double", "3"},
    RefCase{"-7 \\ -2", "Integer", "3"},
    RefCase{"7 \\ -2", "Integer", "-3"},
    RefCase{"2.5 \\ 1", "Long", "2"},
    RefCase{"3.5 \\ 1", "Long", "4"},
    RefCase{"-7.5 \\ 2", "Long", "-4"},
    RefCase{"5.5 Mod 2", "Long", "0"},
    RefCase{"6.5 Mod 4", "Long", "2"},
    RefCase{"-7.5 Mod 3", "Long", "-2"},
    RefCase{"7 Mod -3", "Integer", "1"},
    RefCase{"-7 Mod -3", "Integer", "-1"},
    RefCase{"10 Mod 2.5", "Long", "0"},
    err("5 Mod 0.4", 11),
    RefCase{"-2 ^ 2", "Double", "4"},
    RefCase{"-2 ^ 3", "Double", "-8"},
    RefCase{"(-2) ^ 2", "Double", "4"},
    RefCase{"2 ^ -2", "Double", "0.25"},
    RefCase{"- 3 ^ 2 + 1", "Double", "10"},
    RefCase{"2 * -3 ^ 2", "Double", "18"},
    RefCase{"-2 * 3", "Integer", "-6"},
    RefCase{"- -2", "Integer", "2"},
    RefCase{"2 ^ 3 * 2", "Double", "16"},
    RefCase{"10 - 2 - 3", "Integer", "5"},
    RefCase{"7 \\ 2 * 2", "Integer", "1"},
    RefCase{"7 Mod 4 \\ 2", "Integer", "1"},
    RefCase{"1 + 2 & 3", "String", "33"},
    RefCase{"CInt(True)", "Integer", "-1"},
    err("CInt(\"12abc\")", 13),
    RefCase{"CStr(CSng(1.1))", "String", "1.1"},
    RefCase{"CStr(CCur(1.5))", "String", "1.5"},
    RefCase{"CStr(999999999999999)", "String", "999999999999999"},
    RefCase{"\"5\" * \"2\"", "Double", "10"},
    RefCase{"\"5\" - 2", "Double", "3"},
    RefCase{"1 & 2", "String", "12"},
    RefCase{"Abs(\"-3\")", "Double", "3"},
    RefCase{"Len(12.5)", "Long", "4"},
    RefCase{"Hex(-1)", "String", "FFFF"},
    RefCase{"Hex(65535)", "String", "FFFF"},
    RefCase{"Hex(-32769)", "String", "FFFF7FFF"},
    RefCase{"Hex(2.5)", "String", "2"},
    RefCase{"Sgn(0)", "Integer", "0"},
    RefCase{"CLng(\"  &H1F  \")", "Long", "31"},
    RefCase{"TypeName(CInt(\"5\"))", "String", "Integer"},
    RefCase{"TypeName(32768)", "String", "Long"},
    RefCase{"TypeName(2147483648)", "String", "Double"},
    RefCase{"TypeName(1.5 * 2)", "String", "Double"},
    RefCase{"TypeName(CByte(1) + CByte(2))", "String", "Byte"},
    RefCase{"CByte(200) + CByte(100)", "Integer", "300"},
    RefCase{"CStr(CSng(1 / 3))", "String", "0.3333333"},
    RefCase{"CStr(CSng(123456789))", "String", "1.234568E+08"},
    RefCase{"CStr(CSng(1234567))", "String", "1234567"},
    RefCase{"CStr(-1E15)", "String", "-1E+15"},
    RefCase{"CStr(1E+100)", "String", "1E+100"},
    RefCase{"CStr(123456789.123456789)", "String", "123456789.123457"},
    RefCase{"CInt(\"1.5e1\")", "Integer", "15"},
    RefCase{"CInt(\"+5\")", "Integer", "5"},
    err("CInt(\" \")", 13),
    RefCase{"CLng(-2147483648.5)", "Long", "-2147483648"},
    RefCase{"CByte(-0.5)", "Byte", "0"},
    RefCase{"Round(12345.6789, 3)", "Double", "12345.679"},
    RefCase{"Hex(-2147483648)", "String", "80000000"},
    RefCase{"Sgn(\"-2\")", "Integer", "-1"},
    RefCase{"CStr(CCur(1234567.891))", "String", "1234567.891"},
    err("\"\" + 1", 13),
    RefCase{"Empty + \"3\"", "String", "3"},
    RefCase{"TypeName(Empty & Empty)", "String", "String"},
    err("2147483648 Mod 2", 6),
    err("2147483648 \\ 2", 6),
    RefCase{"TypeName(2147483647 \\ 1)", "String", "Long"},
    err("Round(1.5, -1)", 5),
    RefCase{"Round(\"2.5\")", "Double", "2"},
    err("CInt(#1/2/2003#)", 6),
    RefCase{"CLng(#1/2/2003#)", "Long", "37623"},
    RefCase{"CDbl(#1/2/2003 12:00:00 PM#)", "Double", "37623.5"},
    RefCase{"-\"3\"", "Double", "-3"},
    RefCase{"TypeName(-True)", "String", "Integer"},
    RefCase{"TypeName(-Empty)", "String", "Integer"},
    err("CBool(\"yes\")", 13),
    RefCase{"CByte(\"255\")", "Byte", "255"}),
    CaseNamedBy<&RefCase::expr>{});

// Text comparison is binary by default, by character code, so "B" < "a" and "Z" < "a" are True.
// vbTextCompare ignores case, which turns StrComp("a", "B") from 1 into -1. Empty equals both ""
// and 0 and is below 1 and below any non-empty string. A string literal against a number compares
// as numbers, so "10" > 9 is True, while "10" < 9 is False.
INSTANTIATE_TEST_SUITE_P(Comparisons, ReferenceTest, ::testing::Values(
    RefCase{"\"a\" < \"B\"", "Boolean", "False"},
    RefCase{"\"a\" > \"B\"", "Boolean", "True"},
    RefCase{"\"B\" < \"a\"", "Boolean", "True"},
    RefCase{"\"abc\" < \"abcd\"", "Boolean", "True"},
    RefCase{"\"\" < \"a\"", "Boolean", "True"},
    RefCase{"\"Z\" < \"a\"", "Boolean", "True"},
    RefCase{"StrComp(\"a\", \"B\")", "Integer", "1"},
    RefCase{"StrComp(\"a\", \"B\", vbBinaryCompare)", "Integer", "1"},
    RefCase{"StrComp(\"a\", \"B\", vbTextCompare)", "Integer", "-1"},
    RefCase{"StrComp(\"abc\", \"ABC\", vbTextCompare)", "Integer", "0"},
    RefCase{"StrComp(\"abc\", \"abc\")", "Integer", "0"},
    RefCase{"StrComp(\"b\", \"a\")", "Integer", "1"},
    RefCase{"InStr(\"ABC\", \"b\")", "Long", "0"},
    RefCase{"InStr(1, \"ABC\", \"b\", vbBinaryCompare)", "Long", "0"},
    RefCase{"InStrRev(\"ABCabc\", \"B\", -1, vbTextCompare)", "Long", "5"},
    RefCase{"Empty = \"\"", "Boolean", "True"},
    RefCase{"Empty = 0", "Boolean", "True"},
    RefCase{"Empty < 1", "Boolean", "True"},
    RefCase{"Empty < \"a\"", "Boolean", "True"},
    RefCase{"Empty = False", "Boolean", "True"},
    RefCase{"\"10\" > 9", "Boolean", "True"},
    RefCase{"\"10\" < 9", "Boolean", "False"},
    RefCase{"1 < 1.5", "Boolean", "True"},
    RefCase{"True = -1", "Boolean", "True"},
    RefCase{"#1/2/2003# > #1/1/2003#", "Boolean", "True"}),
    CaseNamedBy<&RefCase::expr>{});

// Positions and counts are 1-based and clipped: Mid past the end, or Left and Right of 0, give "",
// and Right("abc", 10) gives the whole string. A negative length or an InStr start of 0 raises 5.
// Fractional counts round half to even, so Left("abc", 1.5) and Left("abc", 2.5) both take 2, and
// Chr(65.6) is Chr(66). Replace drops the text before its start, so starting at 3 in abcabc gives
// caxc. Matching resumes after each match, so aaa with aa becomes ba. Split with no delimiter cuts
// at each single space, so "a b  c" gives four parts and UBound 3.
INSTANTIATE_TEST_SUITE_P(Strings, ReferenceTest, ::testing::Values(
    RefCase{"Mid(\"abc\", 4)", "String", ""},
    RefCase{"Mid(\"abc\", 5, 2)", "String", ""},
    RefCase{"Mid(\"abc\", 2, 0)", "String", ""},
    RefCase{"Mid(\"abc\", 2, 10)", "String", "bc"},
    RefCase{"Mid(\"abc\", 1, 1)", "String", "a"},
    err("Mid(\"abc\", 1, -1)", 5),
    RefCase{"Left(\"abc\", 0)", "String", ""},
    RefCase{"Right(\"abc\", 0)", "String", ""},
    RefCase{"Right(\"abc\", 10)", "String", "abc"},
    RefCase{"Left(\"\", 3)", "String", ""},
    err("Right(\"abc\", -1)", 5),
    RefCase{"Left(12345, 2)", "String", "12"},
    RefCase{"InStr(5, \"abc\", \"a\")", "Long", "0"},
    RefCase{"InStr(4, \"abc\", \"c\")", "Long", "0"},
    RefCase{"InStr(\"\", \"a\")", "Long", "0"},
    RefCase{"InStr(\"abc\", \"\")", "Long", "1"},
    RefCase{"InStr(2, \"abc\", \"\")", "Long", "2"},
    RefCase{"InStr(2, \"abcabc\", \"a\")", "Long", "4"},
    err("InStr(0, \"abc\", \"a\")", 5),
    RefCase{"InStrRev(\"a,b,c\", \",\")", "Long", "4"},
    RefCase{"InStrRev(\"abc\", \"x\")", "Long", "0"},
    RefCase{"InStrRev(\"a,b,c\", \",\", 3)", "Long", "2"},
    RefCase{"Replace(\"abcabc\", \"b\", \"x\", 3)", "String", "caxc"},
    RefCase{"Replace(\"abcabc\", \"b\", \"x\", 1, 0)", "String", "abcabc"},
    RefCase{"Replace(\"abcabc\", \"b\", \"x\", 2, 1)", "String", "xcabc"},
    RefCase{"Replace(\"abc\", \"\", \"x\")", "String", "abc"},
    RefCase{"Replace(\"aaa\", \"aa\", \"b\")", "String", "ba"},
    RefCase{"Replace(\"ABab\", \"a\", \"x\")", "String", "ABxb"},
    RefCase{"Replace(\"\", \"a\", \"x\")", "String", ""},
    RefCase{"UBound(Split(\"a,b,c\", \",\", 2))", "Long", "1"},
    RefCase{"Split(\"a,b,c\", \",\", 2)(1)", "String", "b,c"},
    RefCase{"UBound(Split(\"a,b,c\", \",\", -1))", "Long", "2"},
    RefCase{"UBound(Split(\"a b  c\"))", "Long", "3"},
    RefCase{"UBound(Split(\"a,b\", \"\"))", "Long", "0"},
    RefCase{"Split(\"a,b\", \"\")(0)", "String", "a,b"},
    RefCase{"UBound(Split(\"\"))", "Long", "-1"},
    RefCase{"UBound(Split(\"abc\", \",\"))", "Long", "0"},
    RefCase{"UBound(Split(\"aXbxc\", \"x\", -1, vbTextCompare))", "Long", "2"},
    RefCase{"Join(Array(\"a\", \"b\"))", "String", "a b"},
    RefCase{"Join(Array(\"a\", \"b\"), \"\")", "String", "ab"},
    RefCase{"Join(Array())", "String", ""},
    RefCase{"Join(Array(1, Empty, 2.5), \"-\")", "String", "1--2.5"},
    RefCase{"Len(Trim(vbTab & \"a\" & vbTab))", "Long", "3"},
    RefCase{"Len(Trim(\" \" & vbTab & \"a \"))", "Long", "2"},
    RefCase{"LCase(\"\xC3\x84\xC3\x96\xC3\x9C\")", "String", "\xC3\xA4\xC3\xB6\xC3\xBC"},
    RefCase{"UCase(\"\xC3\xA9t\xC3\xA9\")", "String", "\xC3\x89T\xC3\x89"},
    RefCase{"Space(0)", "String", ""},
    RefCase{"String(0, \"x\")", "String", ""},
    RefCase{"String(2, 65)", "String", "AA"},
    RefCase{"String(2, 128)", "String", "\xE2\x82\xAC\xE2\x82\xAC"},  // a code is ANSI, as Chr's
    RefCase{"String(1, 321)", "String", "A"},                                // the code modulo 256
    err("Space(-1)", 5),
    err("String(-1, \"x\")", 5),
    err("String(2, \"\")", 5),
    RefCase{"Len(Chr(0))", "Long", "1"},
    RefCase{"Asc(Chr(0))", "Integer", "0"},
    RefCase{"Len(\"a\" & Chr(0) & \"b\")", "Long", "3"},
    err("Asc(\"\")", 5),
    err("AscW(\"\")", 5),
    err("Chr(256)", 5),
    err("Chr(-1)", 5),
    RefCase{"Asc(\"abc\")", "Integer", "97"},
    RefCase{"AscW(ChrW(8364))", "Integer", "8364"},
    RefCase{"StrReverse(\"abc\")", "String", "cba"},
    RefCase{"StrReverse(\"\")", "String", ""},
    RefCase{"StrReverse(\"M\xC3\xBCller\")", "String", "rell\xC3\xBCM"},
    RefCase{"StrReverse(123)", "String", "321"},
    RefCase{"LTrim(\"\")", "String", ""},
    RefCase{"Len(\"\")", "Long", "0"},
    RefCase{"Len(Empty)", "Long", "0"},
    RefCase{"InStr(1, \"aXb\", \"x\", 1)", "Long", "2"},
    RefCase{"Mid(\"abc\", 4, 1)", "String", ""},
    RefCase{"LCase(123)", "String", "123"},
    RefCase{"Len(CStr(1 / 3))", "Long", "17"},
    RefCase{"Chr(65.6)", "String", "B"},
    RefCase{"Left(\"abc\", 1.5)", "String", "ab"},
    RefCase{"Left(\"abc\", 2.5)", "String", "ab"},
    RefCase{"Space(2.5) & \"|\"", "String", "  |"},
    RefCase{"UBound(Split(\"a,b,c\", \",\", 1))", "Long", "0"},
    RefCase{"Split(\"a,b,c\", \",\", 1)(0)", "String", "a,b,c"},
    RefCase{"Replace(\"abcabc\", \"b\", \"x\", 1, -1)", "String", "axcaxc"},
    RefCase{"Replace(\"abc\", \"b\", \"x\", 4)", "String", ""},
    RefCase{"StrComp(\"abc\", \"abd\")", "Integer", "-1"},
    RefCase{"StrComp(\"\", \"a\")", "Integer", "-1"},
    RefCase{"\"a\" = \"a \"", "Boolean", "False"},
    // Chr and Asc in the ANSI code page of the locale, Windows-1252.
    RefCase{"Chr(128)", "String", "\xE2\x82\xAC"},
    RefCase{"Chr(150)", "String", "\xE2\x80\x93"},
    RefCase{"Chr(159)", "String", "\xC5\xB8"},
    RefCase{"AscW(Chr(129))", "Integer", "129"},
    RefCase{"Chr(233)", "String", "\xC3\xA9"},
    RefCase{"Asc(ChrW(8364))", "Integer", "128"},
    RefCase{"Asc(\"\xE2\x80\x9C\")", "Integer", "147"},
    RefCase{"Asc(\"\xC3\xA9\")", "Integer", "233"},
    RefCase{"Asc(ChrW(257))", "Integer", "63"},
    RefCase{"Asc(Chr(129))", "Integer", "129"},
    RefCase{"AscW(\"\xE2\x82\xAC\")", "Integer", "8364"},
    // A character beyond U+FFFF (in text; ChrW makes none) is one character of its own number.
    RefCase{"AscW(\"\xF0\x9F\x98\x80\")", "Long", "128512"},
    RefCase{"AscW(ChrW(&HD800))", "Long", "55296"},
    RefCase{"StrComp(\"\xC3\xA4\", \"\xC3\x84\", vbTextCompare)", "Integer", "0"},
    RefCase{"Len(\"\xE2\x82\xAC\")", "Long", "1"}),
    CaseNamedBy<&RefCase::expr>{});

// Dates count days from 12/30/1899. That is why Empty reads as year 1899, month 12, day 30, and
// why CLng(#1/2/2003#) is 37623, with noon that day at 37623.5. DateSerial carries out-of-range
// parts, so month 14 of 2003 is February 2004 and day 0 is the last day of the month before.
// Adding months clamps to the end of the month, so a month after 1/31/2004 is 2/29/2004. DateDiff
// counts boundaries crossed, so 11:59 PM to 12:01 AM the next day is 1. Fractional counts round,
// so adding 1.6 days adds 2.
INSTANTIATE_TEST_SUITE_P(Dates, ReferenceTest, ::testing::Values(
    RefCase{"DateSerial(2003, 14, 1)", "Date", "2/1/2004"},
    RefCase{"DateSerial(2003, 0, 1)", "Date", "12/1/2002"},
    RefCase{"DateSerial(2003, -1, 1)", "Date", "11/1/2002"},
    RefCase{"DateSerial(2003, 1, 0)", "Date", "12/31/2002"},
    RefCase{"DateSerial(2003, 3, -1)", "Date", "2/27/2003"},
    RefCase{"DateSerial(2003, 2, 29)", "Date", "3/1/2003"},
    RefCase{"DateSerial(2004, 2, 29)", "Date", "2/29/2004"},
    RefCase{"DateSerial(2003, 1, 32)", "Date", "2/1/2003"},
    RefCase{"DateSerial(2003, 12, 365)", "Date", "11/29/2004"},
    RefCase{"DateAdd(\"m\", 1, #1/31/2004#)", "Date", "2/29/2004"},
    RefCase{"DateAdd(\"m\", 1, #1/31/2003#)", "Date", "2/28/2003"},
    RefCase{"DateAdd(\"m\", -1, #3/31/2003#)", "Date", "2/28/2003"},
    RefCase{"DateAdd(\"m\", 2, #12/31/2003#)", "Date", "2/29/2004"},
    RefCase{"DateAdd(\"yyyy\", 1, #2/29/2004#)", "Date", "2/28/2005"},
    RefCase{"DateAdd(\"q\", 1, #1/31/2003#)", "Date", "4/30/2003"},
    RefCase{"DateAdd(\"ww\", 1, #12/28/2003#)", "Date", "1/4/2004"},
    RefCase{"DateAdd(\"d\", 1, #2/28/2003#)", "Date", "3/1/2003"},
    RefCase{"DateAdd(\"h\", 25, #1/1/2003#)", "Date", "1/2/2003 1:00:00 AM"},
    err("DateAdd(\"x\", 1, #1/1/2003#)", 5),
    RefCase{"DateDiff(\"d\", #1/1/2003 11:59:00 PM#, #1/2/2003 12:01:00 AM#)", "Long", "1"},
    RefCase{"DateDiff(\"d\", #1/1/2003 12:01:00 AM#, #1/1/2003 11:59:00 PM#)", "Long", "0"},
    RefCase{"DateDiff(\"d\", #1/2/2003#, #1/1/2003#)", "Long", "-1"},
    RefCase{"DateDiff(\"m\", #1/31/2003#, #2/1/2003#)", "Long", "1"},
    RefCase{"DateDiff(\"m\", #1/1/2003#, #1/31/2003#)", "Long", "0"},
    RefCase{"DateDiff(\"m\", #3/1/2003#, #1/31/2003#)", "Long", "-2"},
    RefCase{"DateDiff(\"yyyy\", #12/31/2002#, #1/1/2003#)", "Long", "1"},
    RefCase{"DateDiff(\"yyyy\", #1/1/2003#, #12/31/2003#)", "Long", "0"},
    RefCase{"DateDiff(\"h\", #1/1/2003 1:59:00 PM#, #1/1/2003 2:00:00 PM#)", "Long", "1"},
    RefCase{"DateDiff(\"n\", #1/1/2003 1:00:59 PM#, #1/1/2003 1:01:00 PM#)", "Long", "1"},
    RefCase{"DateDiff(\"s\", #1/1/2003#, #1/2/2003#)", "Long", "86400"},
    RefCase{"DateDiff(\"q\", #3/31/2003#, #4/1/2003#)", "Long", "1"},
    RefCase{"Weekday(#1/5/2003#)", "Integer", "1"},
    RefCase{"Weekday(#1/4/2003#)", "Integer", "7"},
    RefCase{"Weekday(#1/5/2003#, vbMonday)", "Integer", "7"},
    RefCase{"Weekday(#1/6/2003#, vbMonday)", "Integer", "1"},
    RefCase{"#1/2/2003#", "Date", "1/2/2003"},
    RefCase{"Month(#1/2/2003#)", "Integer", "1"},
    RefCase{"Day(#1/2/2003#)", "Integer", "2"},
    RefCase{"#12/31/1899#", "Date", "12/31/1899"},
    RefCase{"CDate(\"1/2/2003\")", "Date", "1/2/2003"},
    RefCase{"Day(CDate(\"1/2/2003\"))", "Integer", "2"},
    RefCase{"CDate(\"1/2/2003 13:30\")", "Date", "1/2/2003 1:30:00 PM"},
    RefCase{"CDate(\"1/2/2003 1:30 PM\")", "Date", "1/2/2003 1:30:00 PM"},
    RefCase{"CDate(\"2003-01-02\")", "Date", "1/2/2003"},
    RefCase{"CDate(37623)", "Date", "1/2/2003"},
    RefCase{"CDate(37623.5)", "Date", "1/2/2003 12:00:00 PM"},
    err("CDate(\"hello\")", 13),
    err("CDate(\"\")", 13),
    RefCase{"Year(Empty)", "Integer", "1899"},
    RefCase{"Month(Empty)", "Integer", "12"},
    RefCase{"Day(Empty)", "Integer", "30"},
    RefCase{"Hour(Empty)", "Integer", "0"},
    RefCase{"Year(\"1/2/2003\")", "Integer", "2003"},
    err("Year(\"hello\")", 13),
    RefCase{"DateAdd(\"m\", 1, \"1/31/2003\")", "Date", "2/28/2003"},
    RefCase{"DateDiff(\"ww\", #1/1/2003#, #1/15/2003#)", "Long", "2"},
    RefCase{"DateDiff(\"w\", #1/1/2003#, #1/15/2003#)", "Long", "2"},
    RefCase{"DateDiff(\"yyyy\", \"1/1/2003\", \"1/1/2004\")", "Long", "1"},
    RefCase{"DateValue(\"1/2/2003 13:00\")", "Date", "1/2/2003"},
    RefCase{"TimeValue(\"13:30\")", "Date", "1:30:00 PM"},
    RefCase{"Hour(\"13:30\")", "Integer", "13"},
    RefCase{"Weekday(\"1/5/2003\")", "Integer", "1"},
    RefCase{"#1/2/2003# + 0.5", "Date", "1/2/2003 12:00:00 PM"},
    RefCase{"CDate(\"13:30\")", "Date", "1:30:00 PM"},
    RefCase{"CDate(\"1/2/03\")", "Date", "1/2/2003"},
    RefCase{"CDate(\"1/2/30\")", "Date", "1/2/1930"},
    RefCase{"CDate(\"1/2/29\")", "Date", "1/2/2029"},
    RefCase{"IsDate(\"2/30/2003\")", "Boolean", "False"},
    RefCase{"CDate(\"January 2, 2003\")", "Date", "1/2/2003"},
    RefCase{"CDate(\"2 Jan 2003\")", "Date", "1/2/2003"},
    RefCase{"TypeName(#1/2/2003#)", "String", "Date"},
    RefCase{"DateSerial(2003, 1, 1) - 1", "Date", "12/31/2002"},
    RefCase{"DateAdd(\"d\", 1.6, #1/1/2003#)", "Date", "1/3/2003"},
    RefCase{"DateAdd(\"m\", -0.7, #3/31/2003#)", "Date", "2/28/2003"},
    RefCase{"DateAdd(\"d\", 0.4, #1/1/2003#)", "Date", "1/1/2003"},
    RefCase{"DateDiff(\"y\", #1/1/2003#, #1/3/2003#)", "Long", "2"},
    RefCase{"Weekday(#1/5/2003#, vbUseSystemDayOfWeek)", "Integer", "1"},
    RefCase{"Year(#12/31/9999#)", "Integer", "9999"},
    RefCase{"#13:30#", "Date", "1:30:00 PM"},
    RefCase{"CStr(#1/2/2003 0:00:01#)", "String", "1/2/2003 12:00:01 AM"},
    RefCase{"CDate(\"12:00 AM\")", "Date", "12:00:00 AM"},
    RefCase{"CDate(-1)", "Date", "12/29/1899"},
    RefCase{"DateAdd(\"yyyy\", -1, #2/29/2004#)", "Date", "2/28/2003"},
    RefCase{"DateAdd(\"m\", 12, #1/31/2003#)", "Date", "1/31/2004"},
    RefCase{"DateSerial(2003, 2, 0)", "Date", "1/31/2003"},
    RefCase{"DateSerial(2003, 24, 1)", "Date", "12/1/2004"},
    RefCase{"DateSerial(2003, -12, 1)", "Date", "12/1/2001"},
    RefCase{"Day(DateSerial(2004, 3, 0))", "Integer", "29"},
    RefCase{"Weekday(Empty)", "Integer", "7"},
    RefCase{"TimeSerial(25, 0, 0)", "Date", "12/31/1899 1:00:00 AM"},
    RefCase{"TimeSerial(12, 90, 0)", "Date", "1:30:00 PM"},
    RefCase{"Hour(0.75)", "Integer", "18"},
    RefCase{"Minute(\"1:30 PM\")", "Integer", "30"},
    RefCase{"#2/3/2003 14:05#", "Date", "2/3/2003 2:05:00 PM"},
    RefCase{"TypeName(#1/2/2003# - 1)", "String", "Date"},
    RefCase{"TypeName(#1/2/2003# - #1/1/2003#)", "String", "Double"},
    err("DatePart(\"yyyy\", #1/2/2003#)", 13),
    err("MonthName(1)", 13)),
    CaseNamedBy<&RefCase::expr>{});

// A script's Main with the text it returns, or the number of the error it raises.
struct ScriptCase {
    // Becomes the gtest case name through caseName, so within a suite it must be unique and made
    // only of letters, digits and underscores.
    const char* name;
    // Whole script text handed to runMain. Each body here defines Function Main, and may define
    // globals, Subs and Functions before it that Main calls.
    const char* body;
    // Expected result of runMain. It is left empty, and not checked, for cases that expect an
    // error.
    const char* text;
    // Nonzero means the script must end with an uncaught RuntimeError of that number, for example
    // 11 for 1 / 0 after On Error GoTo 0 switched the handler off.
    int error = 0;
};

// Empty fixture parameterised by ScriptCase. The Comparisons, ControlFlow and Arrays suites supply
// the scripts.
class ScriptTest : public ::testing::TestWithParam<ScriptCase> {};

// Runs a whole script and checks either its returned text or the number of the RuntimeError that
// escaped it.
TEST_P(ScriptTest, AnswersAsTheLanguage) {
    const auto& c = GetParam();
    std::string text = c.body;
    // Stays 0 when runMain returns, so a script that is expected to fail but finishes fails the
    // number check.
    int number = 0;
    // Stays empty when an error escapes, because the assignment from runMain never completes.
    std::string got;
    // Errors that a script traps with On Error Resume Next are expected not to arrive here; those
    // cases list error 0 and check Err inside the script instead.
    try {
        got = runMain(text);
    } catch (const RuntimeError& e) {
        // Keeps the language's own error number, for example 5000 from an unhandled Err.Raise
        // 5000, for comparison with c.error.
        number = e.number();
    }
    // Streams c.name, the same string that names the case, so a failure points at the script.
    EXPECT_EQ(number, c.error) << c.name;
    // Text is compared only for scripts expected to succeed, since got stays empty after an error.
    if (c.error == 0) {
        EXPECT_EQ(got, c.text) << c.name;
    }
}

// Names each generated ScriptTest after its case's name field, so a failing case is reported as,
// for example, ForWithNegativeStep.
std::string caseName(const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; }

// DateDiff's "w" counts the days of date1's weekday after date1 up to date2, whatever the first
// day of the week; "ww" counts the first days of the week (Sunday unless given) after date1
// up to date2. Both are negative when date2 comes first. 1/1/2024 is a Monday, 1/7 a Sunday.
INSTANTIATE_TEST_SUITE_P(WeekDifferences, ReferenceTest, ::testing::Values(
    RefCase{"DateDiff(\"ww\", #1/7/2024#, #1/8/2024#, vbMonday)", "Long", "1"},
    RefCase{"DateDiff(\"ww\", #1/7/2024#, #1/8/2024#)", "Long", "0"},
    RefCase{"DateDiff(\"ww\", #1/7/2024#, #1/8/2024#, vbUseSystemDayOfWeek)", "Long", "0"},
    RefCase{"DateDiff(\"ww\", #1/6/2024#, #1/7/2024#)", "Long", "1"},
    RefCase{"DateDiff(\"ww\", #1/7/2024#, #1/13/2024#)", "Long", "0"},
    RefCase{"DateDiff(\"ww\", #1/7/2024#, #1/14/2024#, vbSunday)", "Long", "1"},
    RefCase{"DateDiff(\"ww\", #1/1/2024#, #1/31/2024#, vbWednesday)", "Long", "5"},
    RefCase{"DateDiff(\"ww\", #1/1/2024#, #1/31/2024#, vbSaturday)", "Long", "4"},
    RefCase{"DateDiff(\"ww\", #1/1/2024#, #1/31/2024#, vbMonday)", "Long", "4"},
    RefCase{"DateDiff(\"ww\", #1/8/2024#, #1/7/2024#, vbMonday)", "Long", "-1"},
    RefCase{"DateDiff(\"ww\", #1/14/2024#, #1/7/2024#)", "Long", "-1"},
    RefCase{"DateDiff(\"ww\", #1/31/2024#, #1/1/2024#, vbWednesday)", "Long", "-5"},
    RefCase{"DateDiff(\"ww\", #1/7/2024 11:00:00 PM#, #1/8/2024 1:00:00 AM#, vbMonday)", "Long", "1"},
    RefCase{"DateDiff(\"ww\", #1/7/2024#, #1/8/2024#, 2, vbFirstFourDays)", "Long", "1"},
    RefCase{"DateDiff(\"w\", #1/7/2024#, #1/14/2024#)", "Long", "1"},
    RefCase{"DateDiff(\"w\", #1/7/2024#, #1/13/2024#)", "Long", "0"},
    RefCase{"DateDiff(\"w\", #1/7/2024#, #1/14/2024#, vbMonday)", "Long", "1"},
    RefCase{"DateDiff(\"w\", #1/7/2024#, #1/8/2024#, vbMonday)", "Long", "0"},
    RefCase{"DateDiff(\"w\", #1/1/2024#, #1/31/2024#, vbWednesday)", "Long", "4"},
    RefCase{"DateDiff(\"w\", #1/14/2024#, #1/7/2024#, vbMonday)", "Long", "-1"},
    RefCase{"DateDiff(\"w\", #1/31/2024#, #1/1/2024#)", "Long", "-4"},
    err("DateDiff(\"ww\", #1/7/2024#, #1/8/2024#, 8)", 5),
    err("DateDiff(\"w\", #1/7/2024#, #1/8/2024#, -1)", 5)
),
    CaseNamedBy<&RefCase::expr>{});

// Variables compare differently from literals. A string variable against a numeric literal
// compares as numbers ("10" > 9), but against a numeric variable the number counts as the smaller,
// so x = "10" is greater than y = 90. An uninitialised Dim variable is Empty: it equals "" and 0
// and lies between -1 and 1. Comparing string variables is case-sensitive, so "a" < "B" and "a" =
// "A" are both False.
INSTANTIATE_TEST_SUITE_P(Comparisons, ScriptTest, ::testing::Values(
    ScriptCase{"StringVariableAndLiteralNumberCompareAsNumbers",
               "Function Main()\n x = \"10\"\n Main = (x > 9) & (x < 9) & (x = 10)\nEnd Function", "TrueFalseTrue"},
    ScriptCase{"StringVariableAndNumberVariableNumberIsSmaller",
               "Function Main()\n x = \"10\" : y = 90\n Main = (x > y) & (x < y) & (y < x)\nEnd Function",
               "TrueFalseTrue"},
    ScriptCase{"EmptyVariableComparedWithTextAndZero",
               "Function Main()\n Dim e\n Main = (e = \"\") & (e = 0) & (e < 1) & (e > -1)\nEnd Function",
               "TrueTrueTrueTrue"},
    ScriptCase{"StringVariablesCompareCaseSensitive",
               "Function Main()\n a = \"a\" : b = \"B\"\n Main = (a < b) & (a = \"A\")\nEnd Function", "FalseFalse"}),
    caseName);

// Err keeps the last trapped error until Err.Clear or a new On Error Resume Next. An error in a
// callee without its own handler abandons the callee and reaches the caller's handler, which
// leaves the assigned variable Empty; a callee's own handler ends when the callee returns. For
// evaluates its limit once and leaves the variable one step past it: Step -3 from 10 runs 10, 7,
// 4, 1 and ends at -2. Adding 3 inside a Step 1 loop gives 1, 5, 9 and ends at 13. Exit For and
// Exit Do leave only the innermost loop.
INSTANTIATE_TEST_SUITE_P(ControlFlow, ScriptTest, ::testing::Values(
    ScriptCase{"ErrNumberDescriptionAndClear", R"(
Function Main()
  On Error Resume Next
  x = CInt("abc")
  s = Err.Number & ":" & Err.Description
  Err.Clear
  Main = s & "|" & Err.Number & ":" & Err.Description & "|" & IsEmpty(x)
End Function)", "13:Type mismatch|0:|True"},
    ScriptCase{"ErrRaiseCustomNumberKeepsItsText", R"(
Function Main()
  On Error Resume Next
  Err.Raise vbObjectError + 513, "Mine", "my text"
  Main = Err.Number & ":" & Err.Source & ":" & Err.Description
End Function)", "-2147220991:Mine:my text"},
    ScriptCase{"ErrRaiseOfAKnownNumberTakesItsDescription", R"(
Function Main()
  On Error Resume Next
  Err.Raise 6
  Main = Err.Number & ":" & Err.Description
End Function)", "6:Overflow"},
    ScriptCase{"ErrRaiseWithoutHandlerStopsTheRun", "Function Main()\n Err.Raise 5000, \"x\", \"y\"\nEnd Function", "",
               5000},
    ScriptCase{"ErrorInAFunctionReachesTheCallersHandler", R"(
Dim trace
Function F()
  trace = trace & "a"
  F = 1 / 0
  trace = trace & "b"
  F = 5
End Function
Function Main()
  On Error Resume Next
  x = F()
  Main = Err.Number & ":" & trace & ":" & IsEmpty(x)
End Function)", "11:a:True"},
    ScriptCase{"ErrorTwoCallsDeepReachesTheHandler", R"(
Sub Inner()
  Err.Raise 1234, "In", "deep"
End Sub
Sub Outer()
  Inner
  Err.Raise 1
End Sub
Function Main()
  On Error Resume Next
  Outer
  Main = Err.Number & ":" & Err.Description
End Function)", "1234:deep"},
    ScriptCase{"HandlerOfTheCalleeEndsWithIt", R"(
Function F()
  On Error Resume Next
  F = 1 / 0
  F = 7
End Function
Function Main()
  x = F()
  Main = x
End Function)", "7"},
    ScriptCase{"ErrorAfterGoToZeroPropagates", R"(
Function Main()
  On Error Resume Next
  On Error GoTo 0
  x = 1 / 0
  Main = "never"
End Function)", "", 11},
    ScriptCase{"ExitFunctionKeepsTheValueSet", R"(
Function F(n)
  F = "small"
  If n < 10 Then Exit Function
  F = "big"
End Function
Function Main()
  Main = F(1) & F(20)
End Function)", "smallbig"},
    ScriptCase{"ExitSubLeavesAtOnce", R"(
Dim s
Sub P()
  s = s & "a"
  Exit Sub
  s = s & "b"
End Sub
Function Main()
  P : P
  Main = s
End Function)", "aa"},
    ScriptCase{"ForWithNegativeStep", R"(
Function Main()
  For i = 10 To 1 Step -3 : s = s & i & "," : Next
  Main = s & i
End Function)", "10,7,4,1,-2"},
    ScriptCase{"ForWithDoubleStep", R"(
Function Main()
  For x = 0 To 1 Step 0.25 : s = s & x & "," : Next
  Main = s & x
End Function)", "0,0.25,0.5,0.75,1,1.25"},
    ScriptCase{"ForThatNeverRuns", R"(
Function Main()
  For i = 1 To 0 : s = s & "x" : Next
  For j = 0 To 1 Step -1 : s = s & "y" : Next
  Main = s & i & j
End Function)", "10"},
    ScriptCase{"ForLimitEvaluatedOnce", R"(
Function Main()
  n = 3
  For i = 1 To n : n = 10 : c = c + 1 : Next
  Main = c & ":" & i
End Function)", "3:4"},
    ScriptCase{"ForEachOverArrayCopiesTheElement", R"(
Function Main()
  a = Array(1, 2, 3)
  For Each v In a
    s = s + v
    v = 0
  Next
  Main = s & ":" & a(0) & a(1) & a(2)
End Function)", "6:123"},
    ScriptCase{"ForEachOverTwoDimensions", R"(
Function Main()
  Dim a(1, 1)
  a(0, 0) = 1 : a(1, 0) = 2 : a(0, 1) = 3 : a(1, 1) = 4
  For Each v In a : s = s & v : Next
  Main = s
End Function)", "1234"},
    ScriptCase{"ForEachOverAnEmptyArray", R"(
Function Main()
  For Each v In Array() : s = s & "x" : Next
  Main = "[" & s & "]"
End Function)", "[]"},
    ScriptCase{"ForEachOverNoArrayIsError", "Function Main()\n For Each v In 5 : Next\nEnd Function", "", 451},
    ScriptCase{"SelectCaseTakesTheFirstMatchOfItsLists", R"(
Function Pick(n)
  Select Case n
    Case 1, 2, 3: Pick = "low"
    Case 3, 4
      Pick = "mid"
    Case Else: Pick = "other"
  End Select
End Function
Function Main()
  Main = Pick(3) & Pick(4) & Pick(2.5) & Pick(Empty)
End Function)", "lowmidotherother"},
    ScriptCase{"SelectCaseEvaluatesItsSubjectOnce", R"(
Dim calls
Function Subject()
  calls = calls + 1
  Subject = 2
End Function
Function Main()
  Select Case Subject()
    Case 1: Main = "one"
    Case 2: Main = "two"
  End Select
  Main = Main & calls
End Function)", "two1"},
    ScriptCase{"ErrStaysSetAfterLaterStatements", R"(
Function Main()
  On Error Resume Next
  x = 1 / 0
  y = 1
  Main = Err.Number & ":" & y
End Function)", "11:1"},
    ScriptCase{"ErrRaiseOfAnUnknownNumber", R"(
Function Main()
  On Error Resume Next
  Err.Raise 5000
  Main = Err.Number & ":" & Err.Description
End Function)", "5000:Unknown runtime error"},
    ScriptCase{"ErrSourceOfARuntimeError", R"(
Function Main()
  On Error Resume Next
  x = 1 / 0
  Main = Err.Source
End Function)", "Microsoft VBScript runtime error"},
    ScriptCase{"OnErrorResumeNextClearsErr", R"(
Function Main()
  On Error Resume Next
  x = 1 / 0
  On Error Resume Next
  Main = Err.Number
End Function)", "0"},
    ScriptCase{"ErrRaiseInsideACalleeWithItsOwnHandlerStaysThere", R"(
Function F()
  On Error Resume Next
  Err.Raise 77, "f", "inner"
  F = Err.Number
End Function
Function Main()
  Main = F()
End Function)", "77"},
    ScriptCase{"ExitForLeavesTheInnerLoopOnly", R"(
Function Main()
  For i = 1 To 3
    For j = 1 To 3
      If j = 2 Then Exit For
      s = s & i & j & ","
    Next
  Next
  Main = s
End Function)", "11,21,31,"},
    ScriptCase{"ForVariableChangedInTheBody", R"(
Function Main()
  For i = 1 To 10
    s = s & i & ","
    i = i + 3
  Next
  Main = s & i
End Function)", "1,5,9,13"},
    ScriptCase{"ForWithStringBounds", R"(
Function Main()
  For i = "1" To "3" : s = s & i : Next
  Main = s
End Function)", "123"},
    ScriptCase{"ExitDoInNestedLoops", R"(
Function Main()
  Do While a < 3
    a = a + 1
    Do
      b = b + 1
      If b Mod 2 = 0 Then Exit Do
    Loop
  Loop
  Main = a & ":" & b
End Function)", "3:6"},
    ScriptCase{"ExitFunctionFromInsideALoop", R"(
Function Find(arr, x)
  Find = -1
  For i = 0 To UBound(arr)
    If arr(i) = x Then
      Find = i
      Exit Function
    End If
  Next
End Function
Function Main()
  Main = Find(Array(4, 5, 6), 5) & Find(Array(4), 9)
End Function)", "1-1"},
    ScriptCase{"DoUntilAndLoopWhile", R"(
Function Main()
  Do Until n >= 3 : n = n + 1 : Loop
  Do : m = m + 1 : Loop While m < 0
  Do While k < 4 : k = k + 2 : Loop
  Do : j = j + 1 : Loop Until j = 5
  Main = n & m & k & j
End Function)", "3145"}),
    caseName);

// Arrays behave as values: assignment, ByVal passing and a function's return each copy, nested
// arrays included. A parameter without ByVal writes through, so in ArrayPassedByValIsACopy a(0)
// keeps 1 and a(1) becomes 8. ReDim Preserve may change only the last dimension, and may shrink
// it. Changing another dimension raises 9, as do bad indexes and bad dimension numbers. A Dim with
// sizes cannot be ReDimmed (10), and Erase empties its elements but keeps its bounds. Erase of a
// dynamic array leaves an array with no bounds that ReDim Preserve can grow again.
INSTANTIATE_TEST_SUITE_P(Arrays, ScriptTest, ::testing::Values(
    ScriptCase{"ReDimPreserveOfTheLastDimension", R"(
Function Main()
  ReDim a(1, 2)
  a(1, 2) = "x"
  ReDim Preserve a(1, 4)
  Main = UBound(a, 1) & UBound(a, 2) & a(1, 2)
End Function)", "14x"},
    ScriptCase{"ReDimPreserveOfAnotherDimensionIsError", R"(
Function Main()
  ReDim a(1, 2)
  ReDim Preserve a(2, 2)
End Function)", "", 9},
    ScriptCase{"ReDimPreserveShrinks", R"(
Function Main()
  a = Array(1, 2, 3)
  ReDim Preserve a(1)
  Main = UBound(a) & a(1)
End Function)", "12"},
    ScriptCase{"ReDimWithoutPreserveEmpties", R"(
Function Main()
  ReDim a(2)
  a(0) = 5
  ReDim a(3)
  Main = UBound(a) & IsEmpty(a(0))
End Function)", "3True"},
    ScriptCase{"BoundsPerDimension", R"(
Function Main()
  Dim a(3, 5)
  Main = LBound(a) & UBound(a) & LBound(a, 2) & UBound(a, 2)
End Function)", "0305"},
    ScriptCase{"BoundOfAMissingDimensionIsError", "Function Main()\n Dim a(3, 5)\n Main = UBound(a, 3)\nEnd Function", "",
               9},
    ScriptCase{"BoundOfDimensionZeroIsError", "Function Main()\n Dim a(3)\n Main = UBound(a, 0)\nEnd Function", "", 9},
    ScriptCase{"BoundOfNoArrayIsError", "Function Main()\n Main = UBound(5)\nEnd Function", "", 13},
    ScriptCase{"ArraysAreAssignedByValue", R"(
Function Main()
  a = Array(1, 2)
  b = a
  b(0) = 9
  Main = a(0) & b(0)
End Function)", "19"},
    ScriptCase{"FixedArrayAssignedToAVariableIsACopy", R"(
Function Main()
  Dim a(1)
  a(0) = "x"
  b = a
  a(0) = "y"
  Main = b(0) & a(0)
End Function)", "xy"},
    ScriptCase{"ArrayPassedByValIsACopy", R"(
Sub Change(ByVal p)
  p(0) = 9
End Sub
Sub ChangeRef(p)
  p(1) = 8
End Sub
Function Main()
  a = Array(1, 2)
  Change a
  ChangeRef a
  Main = a(0) & a(1)
End Function)", "18"},
    ScriptCase{"IndexBeyondTheBoundIsError", "Function Main()\n Dim a(2)\n a(3) = 1\nEnd Function", "", 9},
    ScriptCase{"FixedArrayCannotBeReDimmed", "Function Main()\n Dim a(2)\n ReDim a(3)\nEnd Function", "", 10},
    ScriptCase{"EmptyArrayBounds", "Function Main()\n a = Array()\n Main = LBound(a) & UBound(a)\nEnd Function", "0-1"},
    ScriptCase{"ReDimPreserveOfACopyLeavesTheOriginal", R"(
Function Main()
  a = Array(1, 2)
  b = a
  ReDim Preserve b(3)
  b(3) = 4
  Main = UBound(a) & UBound(b) & b(1) & b(3)
End Function)", "1324"},
    ScriptCase{"ArrayInAnArrayIsCopiedWithIt", R"(
Function Main()
  a = Array(Array(1, 2))
  b = a
  b(0)(0) = 9
  Main = a(0)(0) & b(0)(0)
End Function)", "19"},
    ScriptCase{"ArrayReturnedByAFunctionIsACopy", R"(
Dim g
Function GetIt()
  GetIt = g
End Function
Function Main()
  g = Array(1, 2)
  c = GetIt()
  c(0) = 5
  Main = g(0) & c(0)
End Function)", "15"},
    ScriptCase{"ReDimOfTwoDimensionsAndTheirBounds", R"(
Function Main()
  ReDim a(2, 3)
  a(2, 3) = "last"
  Main = UBound(a, 1) & UBound(a, 2) & a(2, 3)
End Function)", "23last"},
    ScriptCase{"WrongNumberOfIndexesIsError", "Function Main()\n Dim a(2, 2)\n Main = a(1)\nEnd Function", "", 9},
    ScriptCase{"ReDimPreserveAfterErase", R"(
Function Main()
  ReDim a(2)
  Erase a
  ReDim Preserve a(1)
  a(1) = "x"
  Main = UBound(a) & a(1) & IsArray(a)
End Function)", "1xTrue"},
    ScriptCase{"ErasedArrayIsStillAnArray", R"(
Function Main()
  ReDim a(2)
  Erase a
  For Each v In a : n = n + 1 : Next
  Main = IsArray(a) & TypeName(a) & n
End Function)", "TrueVariant()"},
    ScriptCase{"EraseOfNoArrayIsError", "Function Main()\n x = 5\n Erase x\nEnd Function", "", 13},
    ScriptCase{"DynamicArrayDeclaredWithoutSizes", R"(
Function Main()
  Dim a()
  s = IsArray(a) & TypeName(a)
  ReDim a(1)
  a(1) = "x"
  Main = s & UBound(a) & a(1)
End Function)", "TrueVariant()1x"},
    ScriptCase{"DynamicArrayWithoutSizesHasNoBounds", "Function Main()\n Dim a()\n Main = UBound(a)\nEnd Function", "", 9},
    ScriptCase{"DynamicArrayWithoutSizesHasNoElements", "Function Main()\n Dim a()\n a(0) = 1\nEnd Function", "", 9},
    ScriptCase{"DynamicArrayGrowsWithReDimPreserve", R"(
Dim a()
Function Main()
  For i = 0 To 2
    ReDim Preserve a(i)
    a(i) = i * 10
  Next
  Main = Join(a, ",")
End Function)", "0,10,20"},
    ScriptCase{"EraseEmptiesAFixedArray", R"(
Function Main()
  Dim a(2)
  a(0) = 5
  Erase a
  Main = UBound(a) & IsEmpty(a(0))
End Function)", "2True"},
    ScriptCase{"EraseFreesADynamicArray", R"(
Function Main()
  ReDim a(2)
  Erase a
  Main = UBound(a)
End Function)", "", 9}),
    caseName);

// Forms the language does not have are compile errors at the place they start: a Case
// takes a list of values, not a range or a comparison.
struct CompileCase {
    // Complete source handed to Script::compile. Lines are separated by \n and counted from 1 for
    // the line field below.
    const char* text;
    // Expected SyntaxError number. These cases expect 1025 where a token follows a complete Case
    // value (To, or a stray x) and 1023 where Is stands in place of a value.
    int number;
    int line;
    // 1-based column of the first character of the offending token. In "  Case 1 To 5", two
    // spaces, Case, a space, 1 and a space bring To to column 10.
    int column;
};

// Empty fixture parameterised by CompileCase. The SelectCase suite supplies the sources.
class CompileErrorTest : public ::testing::TestWithParam<CompileCase> {};

// Passes only if compilation throws a SyntaxError whose number, line and column all match.
TEST_P(CompileErrorTest, IsTheLanguagesCompileError) {
    const auto& c = GetParam();
    try {
        // Compiling alone must fail. Nothing is run, so the faulty Case never has to be reached at
        // run time.
        Script::compile(c.text, "t");
        // Reached only when compile returns normally, which means the form was accepted and the
        // test must fail.
        FAIL() << c.text;
    } catch (const SyntaxError& e) {
        // Each field is checked separately and prints the source, so a wrong column is reported
        // even when the number is right.
        EXPECT_EQ(e.number(), c.number) << c.text;
        EXPECT_EQ(e.line(), c.line) << c.text;
        EXPECT_EQ(e.column(), c.column) << c.text;
    }
}

// Case 1, 7 To 9 fails at To in column 13 rather than at the start of the list, so the values
// before the range are accepted first. Case 1 x = 1 without a colon fails at x in column 10.
INSTANTIATE_TEST_SUITE_P(SelectCase, CompileErrorTest, ::testing::Values(
    CompileCase{"Select Case n\n  Case 1 To 5: x = 1\nEnd Select", 1025, 2, 10},
    CompileCase{"Select Case n\n  Case 1, 7 To 9\n x = 1\nEnd Select", 1025, 2, 13},
    CompileCase{"Select Case n\n  Case Is > 3: x = 1\nEnd Select", 1023, 2, 8},
    CompileCase{"Select Case n\n  Case 1 x = 1\nEnd Select", 1025, 2, 10}),
    CaseNamedBy<&CompileCase::text>{});

}  // namespace
