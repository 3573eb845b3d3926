// Language constructs: operators, conversions of the variant types, statements, errors.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <new>
#include <thread>

#include "internal.h"  // boundSizesForFuzzing
#include "test_support.h"

using namespace vbs;
using vbs::testing::CaseNamedBy;
using vbs::testing::evalExpr;
using vbs::testing::runMain;

// Tests the script engine's language end to end: expressions, statements, compile errors, deep
// nesting and memory limits. Each test passes script text through the helpers evalExpr or runMain,
// or through Script::compile and a Context, then checks a result's type name and text, an error
// number, or the message and line of a thrown RuntimeError or SyntaxError. Parameterized suites
// pair one test body with tables of cases, each case named by its own text. The deep-nesting tests
// compile and call on threads of chosen stack sizes through onThread. The memory tests lower the
// engine's size bound with boundSizesForFuzzing, which a guard object sets and then resets to 0.
struct ExprCase {
    // Expression text given to evalExpr.
    const char* expr;
    // Variant type name that evalExpr must report, such as "Integer", "Long" or "Null".
    const char* type;
    // Text form of the value; a Null result prints as "Null".
    const char* text;
};

class ExpressionTest : public ::testing::TestWithParam<ExprCase> {};

// A row passes only if evaluation raised no error (0) and both the type and the text match; the
// expression is streamed into each failure so a failing row names itself.
TEST_P(ExpressionTest, EvaluatesAsThePlatform) {
    const auto& c = GetParam();
    auto o = evalExpr(c.expr);
    EXPECT_EQ(o.error, 0) << c.expr;
    EXPECT_EQ(o.type, c.type) << c.expr;
    EXPECT_EQ(o.text, c.text) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(Operators, ExpressionTest, ::testing::Values(
    ExprCase{"1 + 2", "Integer", "3"},
    ExprCase{"32767 + 1", "Long", "32768"},
    ExprCase{"2147483647 + 1", "Double", "2147483648"},
    ExprCase{"-32768 - 1", "Long", "-32769"},
    ExprCase{"200 * 200", "Long", "40000"},
    ExprCase{"7 / 2", "Double", "3.5"},
    ExprCase{"7 \\ 2", "Integer", "3"},
    ExprCase{"-7 \\ 2", "Integer", "-3"},
    ExprCase{"7.5 \\ 2", "Long", "4"},
    ExprCase{"7 Mod 3", "Integer", "1"},
    ExprCase{"-7 Mod 3", "Integer", "-1"},
    ExprCase{"2 ^ 10", "Double", "1024"},
    ExprCase{"-2 ^ 2", "Double", "4"},
    ExprCase{"-3 ^ 2", "Double", "9"},
    ExprCase{"-(3 ^ 2)", "Double", "-9"},
    ExprCase{"0 - 3 ^ 2", "Double", "-9"},
    ExprCase{"2 ^ -1", "Double", "0.5"},
    ExprCase{"2 ^ 3 ^ 2", "Double", "64"},
    ExprCase{"1 + 2 * 3", "Integer", "7"},
    ExprCase{"\"a\" & 1 & Null", "String", "a1"},
    ExprCase{"Null & Null", "Null", "Null"},
    ExprCase{"\"1\" + \"2\"", "String", "12"},
    ExprCase{"\"1\" + 2", "Double", "3"},
    ExprCase{"Empty + Empty", "Integer", "0"},
    ExprCase{"True + True", "Integer", "-2"},
    ExprCase{"Null + 1", "Null", "Null"},
    ExprCase{"0.1 + 0.2", "Double", "0.3"},
    ExprCase{"1 / 3", "Double", "0.333333333333333"},
    ExprCase{"1E15", "Double", "1E+15"},
    ExprCase{"123456789012345", "Double", "123456789012345"},
    ExprCase{"0.0001", "Double", "0.0001"},
    ExprCase{"-1 / 4", "Double", "-0.25"},
    ExprCase{"&HFF", "Integer", "255"},
    ExprCase{"&HFFFF", "Integer", "-1"},
    ExprCase{"&HFFFF&", "Long", "65535"},
    ExprCase{"&H8000", "Integer", "-32768"},
    ExprCase{"&H8000&", "Long", "32768"},
    ExprCase{"&HFF&", "Long", "255"},
    ExprCase{"&H10000", "Long", "65536"},
    ExprCase{"&HFFFFFFFF", "Long", "-1"},
    ExprCase{"&HFFFFFFFF&", "Long", "-1"},
    ExprCase{"&O17", "Integer", "15"},
    ExprCase{"&O177777", "Integer", "-1"},
    ExprCase{"&O177777&", "Long", "65535"},
    ExprCase{"Not True", "Boolean", "False"},
    ExprCase{"Not 0", "Integer", "-1"},
    ExprCase{"Not Null", "Null", "Null"},
    ExprCase{"True And Null", "Null", "Null"},
    ExprCase{"False And Null", "Boolean", "False"},
    ExprCase{"True Or Null", "Boolean", "True"},
    ExprCase{"False Or Null", "Null", "Null"},
    ExprCase{"6 And 3", "Integer", "2"},
    ExprCase{"6 Or 3", "Integer", "7"},
    ExprCase{"6 Xor 3", "Integer", "5"},
    ExprCase{"True Eqv False", "Boolean", "False"},
    ExprCase{"False Imp False", "Boolean", "True"},
    ExprCase{"1 = 1", "Boolean", "True"},
    ExprCase{"1 = Null", "Null", "Null"},
    ExprCase{"Null = Null", "Null", "Null"},
    ExprCase{"\"abc\" < \"abd\"", "Boolean", "True"},
    ExprCase{"\"a\" = \"A\"", "Boolean", "False"},
    ExprCase{"\"10\" = 10", "Boolean", "True"},
    ExprCase{"Empty = 0", "Boolean", "True"},
    ExprCase{"Empty = \"\"", "Boolean", "True"},
    ExprCase{"#1/2/2003# + 1", "Date", "1/3/2003"},
    ExprCase{"#1/2/2003# - #1/1/2003#", "Double", "1"},
    ExprCase{"#1/2/2003 1:30:00 PM#", "Date", "1/2/2003 1:30:00 PM"},
    ExprCase{"\"it's\"", "String", "it's"}),
    CaseNamedBy<&ExprCase::expr>{});

// Equal operands of every pair of types that a comparison converts: "<=" and ">=" hold
// both ways. Built-in results (CStr(5), CInt(5)) are not literals, so they take the
// rules of variables.
INSTANTIATE_TEST_SUITE_P(EqualOperands, ExpressionTest, ::testing::Values(
    ExprCase{"5 >= 5", "Boolean", "True"},
    ExprCase{"5 <= 5", "Boolean", "True"},
    ExprCase{"70000 >= 70000", "Boolean", "True"},
    ExprCase{"5 <= CLng(5)", "Boolean", "True"},
    ExprCase{"2.5 >= 2.5", "Boolean", "True"},
    ExprCase{"2.5 <= 2.5", "Boolean", "True"},
    ExprCase{"2 >= 2.0", "Boolean", "True"},
    ExprCase{"2.0 <= 2", "Boolean", "True"},
    ExprCase{"CCur(1.5) >= 1.5", "Boolean", "True"},
    ExprCase{"CCur(1.5) <= 1.5", "Boolean", "True"},
    ExprCase{"True >= -1", "Boolean", "True"},
    ExprCase{"True <= -1", "Boolean", "True"},
    ExprCase{"\"abc\" >= \"abc\"", "Boolean", "True"},
    ExprCase{"\"abc\" <= \"abc\"", "Boolean", "True"},
    ExprCase{"\"10\" >= 10", "Boolean", "True"},
    ExprCase{"10 <= \"10\"", "Boolean", "True"},
    ExprCase{"CStr(5) >= 5", "Boolean", "True"},
    ExprCase{"CStr(5) <= 5", "Boolean", "True"},
    ExprCase{"\"5\" >= CInt(5)", "Boolean", "True"},
    ExprCase{"\"5\" <= CInt(5)", "Boolean", "True"},
    ExprCase{"CStr(5) >= CInt(5)", "Boolean", "True"},
    ExprCase{"CStr(5) <= CInt(5)", "Boolean", "False"},
    ExprCase{"#1/2/2003# >= #1/2/2003#", "Boolean", "True"},
    ExprCase{"#1/2/2003# <= #1/2/2003#", "Boolean", "True"},
    ExprCase{"#1/2/2003# >= 37623", "Boolean", "True"},
    ExprCase{"37623 >= #1/2/2003#", "Boolean", "True"},
    ExprCase{"#1/2/2003# <= 37623", "Boolean", "True"},
    ExprCase{"Empty >= Empty", "Boolean", "True"},
    ExprCase{"Empty <= Empty", "Boolean", "True"},
    ExprCase{"Empty >= 0", "Boolean", "True"},
    ExprCase{"0 <= Empty", "Boolean", "True"},
    ExprCase{"Empty >= \"\"", "Boolean", "True"},
    ExprCase{"\"\" <= Empty", "Boolean", "True"},
    ExprCase{"\"\" >= Empty", "Boolean", "True"},
    ExprCase{"Empty >= Null", "Null", "Null"}),
    CaseNamedBy<&ExprCase::expr>{});

// Comparison of a string and a number depends on whether either side is a literal, so the same
// values give opposite answers across these three scripts.
TEST(Comparison, VariablesOfStringAndNumberCompareTheNumberAsSmaller) {
    // Neither side is a literal: a number is less than a string.
    EXPECT_EQ(runMain("Function Main()\n a = \"100\" : b = 1000\n Main = (a > b)\nEnd Function"), "True");
    // One side a literal: the other is converted to its type.
    EXPECT_EQ(runMain("Function Main()\n a = \"100\"\n Main = (a > 1000)\nEnd Function"), "False");
    // a holds the number 5 and "5" is a literal, so the string is converted to a number and the
    // two are equal.
    EXPECT_EQ(runMain("Function Main()\n a = 5\n Main = (a = \"5\")\nEnd Function"), "True");
}

// An expression and the run-time error number that evalExpr must report for it.
struct ErrCase {
    const char* expr;
    int number;
};
class ExpressionErrorTest : public ::testing::TestWithParam<ErrCase> {};

// Only the error number is compared; the result's type and text are not checked.
TEST_P(ExpressionErrorTest, RaisesThePlatformError) {
    auto o = evalExpr(GetParam().expr);
    EXPECT_EQ(o.error, GetParam().number) << GetParam().expr;
}

// "1 / 0" gives 11 but "0 / 0" gives 6, so the two division cases differ. Split("a,b", ",") has
// indexes 0 and 1, so (2) gives 9. Indexing a scalar, whether an element of an array or Len's
// result, gives 13.
INSTANTIATE_TEST_SUITE_P(Errors, ExpressionErrorTest, ::testing::Values(
    ErrCase{"1 / 0", 11},
    ErrCase{"0 / 0", 6},
    ErrCase{"1 \\ 0", 11},
    ErrCase{"1 Mod 0", 11},
    ErrCase{"\"abc\" + 1", 13},
    ErrCase{"CInt(32768)", 6},
    ErrCase{"CLng(\"x\")", 13},
    ErrCase{"CStr(Null)", 94},
    ErrCase{"CDbl(Null)", 94},
    ErrCase{"CDbl(\"\")", 13},
    ErrCase{"UndefinedFn(1)", 13},
    ErrCase{"Mid(\"abc\", 0)", 5},
    ErrCase{"Left(\"abc\", -1)", 5},
    ErrCase{"Left(\"abc\")", 450},
    ErrCase{"notAnObject.Foo", 424},
    ErrCase{"CreateObject(\"No.Such\")", 429},
    ErrCase{"CreateObject(\"Scripting.FileSystemObject\").NoSuchMember", 438},
    ErrCase{"Sqr(-1)", 5},
    ErrCase{"Log(0)", 5},
    ErrCase{"CByte(256)", 6},
    ErrCase{"InStrRev(\"abc\", \"c\", 0)", 5},
    ErrCase{"DateSerial(-1, 1, 1)", 5},
    ErrCase{"DateSerial(10000, 1, 1)", 5},
    ErrCase{"Split(\"a,b\", \",\")(2)", 9},
    ErrCase{"Array(1, 2)(0)(0)", 13},
    ErrCase{"Len(\"abc\")(0)", 13}),
    CaseNamedBy<&ErrCase::expr>{});

// A call's or an element's value indexed in turn: an element of the array it gives.
INSTANTIATE_TEST_SUITE_P(IndexedValues, ExpressionTest, ::testing::Values(
    ExprCase{"Split(\"a,b,c\", \",\")(1)", "String", "b"},
    ExprCase{"Array(Array(1, 2), Array(3, 4))(1)(0)", "Integer", "3"},
    ExprCase{"Len(Split(\"ab cd\")(1) & Split(\"e f\")(0))", "Long", "3"},
    ExprCase{"Split(Split(\"a-b,c-d\", \",\")(1), \"-\")(0) & \"!\"", "String", "c!"}),
    CaseNamedBy<&ExprCase::expr>{});

// Chained indexes read and write arrays stored inside arrays, and b = a copies a, so b keeps the
// values a held before the writes.
TEST(Statements, ElementsOfArraysInArraysAreReadAndWritten) {
    const char* text = R"(
Function Pair(x, y)
  Pair = Array(x, y)
End Function
Function Main()
  Dim a(1), b, s
  a(0) = Array(1, 2)
  a(1) = Pair("p", Array("q", "r"))
  b = a
  a(0)(1) = "two"
  a(1)(1)(0) = "Q"
  s = a(0)(0) & a(0)(1) & a(1)(0) & a(1)(1)(0) & a(1)(1)(1)
  ' b was a copy: it keeps what a held
  s = s & " " & b(0)(1) & b(1)(1)(0)
  s = s & " " & Pair(5, 6)(1) & UBound(a(1)(1))
  Main = s
End Function)";
    // Trace: "1", "two", "p", "Q", "r" make "1twopQr"; b still shows "2" and "q"; Pair(5, 6)(1) is
    // 6 and UBound of the two-element array in a(1)(1) is 1.
    EXPECT_EQ(runMain(text), "1twopQr 2q 61");
    // Writing a(0)(0) when a(0) is the number 1 is error 13; writing index 1 of a one-element
    // inner array is error 9.
    EXPECT_EQ(vbs::testing::errorNumberOf([] { runMain("Function Main()\n a = Array(1)\n a(0)(0) = 2\nEnd Function"); }), 13);
    EXPECT_EQ(vbs::testing::errorNumberOf([] { runMain("Function Main()\n a = Array(Array(1))\n a(0)(1) = 2\nEnd Function"); }), 9);
}

// ---------------------------------------------------------------------------

TEST(Statements, ControlFlow) {
    // The one-line If near the end puts both "small" and "!" in its Else part, because the ":"
    // separates statements inside that part.
    const char* text = R"(
Function Main()
  Dim s, i, j, k
  For i = 1 To 10 Step 3 : s = s & i & "," : Next
  For i = 3 To 1 Step -1
    s = s & i
  Next
  s = s & "|"
  For Each k In Array("a", "b", "c")
    If k = "b" Then Exit For
    s = s & k
  Next
  j = 0
  Do Until j >= 3 : j = j + 1 : Loop
  Do
    j = j + 1
    If j = 5 Then Exit Do
  Loop While True
  While j < 8
    j = j + 1
  Wend
  s = s & "|" & j & "|"
  Select Case "x"
    Case "a", "x": s = s & "ax"
    Case Else: s = s & "else"
  End Select
  Select Case 9
    Case 1: s = s & "one"
    Case Else: s = s & "else"
  End Select
  If j > 100 Then s = s & "big" Else s = s & "small" : s = s & "!"
  If j = 1 Then
    s = s & "1"
  ElseIf j = 8 Then
    s = s & "8"
  Else
    s = s & "?"
  End If
  Main = s
End Function)";
    // Trace: Step 3 gives "1,4,7,10,", Step -1 gives "321", For Each exits at "b" after "a", and j
    // goes 3, then 5, then 8. The first Select matches "ax", the second falls to "else", then
    // "small!" follows, and the ElseIf for j = 8 adds "8".
    EXPECT_EQ(runMain(text), "1,4,7,10,321|a|8|axelsesmall!8");
}

// Arguments are by reference unless ByVal: Inc a changes a, IncVal b does not, Inc (c) passes the
// parenthesized value so c stays 1, and Call Inc(a) changes a again.
TEST(Statements, ProceduresByRefByValAndCallForms) {
    const char* text = R"(
Dim g
g = "init"
Function Main()
  Dim a, b, c
  a = 1 : b = 1 : c = 1
  Inc a
  IncVal b
  Inc (c)
  Call Inc(a)
  Main = a & b & c & " " & Twice(4) & " " & g & " " & Later()
End Function
Sub Inc(x)
  x = x + 1
End Sub
Sub IncVal(ByVal x)
  x = x + 1
End Sub
Function Twice(ByVal n)
  If n > 100 Then Exit Function
  Twice = n * 2
End Function
Function Later()
  Const LOCALC = "c"
  Later = LOCALC & UCase("d")
End Function)";
    // a went 1 to 3 while b and c stayed 1; Twice(4) is 8; g was set by top-level code before
    // Main; Later joins its local constant with UCase("d").
    EXPECT_EQ(runMain(text), "311 8 init cD");
}

TEST(Statements, ArraysAndReDim) {
    const char* text = R"(
Function Main()
  Dim a(2), b(), m(1, 2), s
  a(0) = "x" : a(2) = "z"
  ReDim b(1)
  b(0) = 1 : b(1) = 2
  ReDim Preserve b(3)
  b(3) = 4
  m(1, 2) = "m"
  Dim c : c = a
  c(0) = "changed"
  s = a(0) & UBound(a) & LBound(a) & Join(b, "-") & m(1, 2) & UBound(m, 2) & IsArray(b) & c(0)
  Main = s
End Function)";
    // The literal is split only for reading. Join(b, "-") shows "1-2--4" because ReDim Preserve
    // kept 1 and 2 and left b(2) Empty. c(0) is "changed" while a(0) stays "x", because c = a
    // copied the array.
    EXPECT_EQ(runMain(text), "x20" "1-2--4" "m2Truechanged");
    // The third argument is script text run before the expression; A has indexes 0 to 2, so A(5)
    // is error 9.
    auto o = evalExpr("A(5)", 1033, "Dim A(2)");
    EXPECT_EQ(o.error, 9);
    // An index whose evaluation puts something else into the array variable: the element is
    // taken from what the variable holds then.
    struct Case {
        // Label reported with each failure.
        const char* what;
        const char* statement;  // reads or writes a(F())
        int error;              // 0: Main returns `result`
        // Text that Main must return when error is 0.
        const char* result;
    };
    // F stores its argument in a and returns 0, so the index is evaluated before a is read. F(5)
    // leaves a holding 5, not an array (13). F(Array(7)) leaves a one-element array, so index 0
    // gives 7 and index 1 gives 9.
    const Case cases[] = {
        {"read, no array left", "Main = a(F(5))", 13, ""},
        {"write, no array left", "a(F(5)) = 1", 13, ""},
        {"read, a smaller array", "Main = a(F(Array(7)))", 0, "7"},
        {"write, a smaller array", "a(F(Array(7))) = 8 : Main = a(0)", 0, "8"},
        {"read, beyond the smaller array", "Main = a(F(Array(7)) + 1)", 9, ""},
    };
    // Each case builds its own script: a global a, the F that replaces it, and a Main that fills a
    // and then runs the case's statement.
    for (const auto& c : cases) {
        const std::string script = std::string(R"(
Dim a
Function F(v)
  a = v
  F = 0
End Function
Function Main()
  a = Array(1, 2, 3)
  )") + c.statement + "\nEnd Function";
        // A script that returns must match the result and must be a case that expects no error; a
        // script that throws must raise the expected number.
        try {
            EXPECT_EQ(runMain(script), c.result) << c.what;
            EXPECT_EQ(c.error, 0) << c.what;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), c.error) << c.what << ": " << e.what();
        }
    }
}

TEST(Statements, ErrorHandlingResumesAndReports) {
    const char* text = R"(
Function Main()
  Dim s, x
  On Error Resume Next
  x = 1 / 0
  s = Err.Number & ":" & Err.Description & ";"
  Err.Clear
  s = s & Err.Number & ";"
  Boom
  s = s & Err.Number & ":" & Err.Description & ":" & Err.Source & ";"
  On Error GoTo 0
  s = s & Err.Number & ";"
  If 1 / 0 = 1 Then s = s & "never"
  Main = s
End Function
Sub Boom()
  Err.Raise 1000, "Boom source", "custom text"
  Err.Raise 2
End Sub)";
    try {
        runMain(text);
        FAIL() << "expected an error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 11);
        EXPECT_EQ(e.line(), 13);
        // The message joins the script name given by runMain ("test"), the line, the number and
        // the description.
        EXPECT_EQ(std::string(e.what()), "test(13): run-time error 11: Division by zero");
    }
    // This script lacks the uncaught division, so Main returns and the values recorded in Err can
    // be checked: 11 from the division, then 1000 with Boom's source and text after Err.Clear.
    const char* text2 = R"(
Function Main()
  Dim s, x
  On Error Resume Next
  x = 1 / 0
  s = Err.Number & ":" & Err.Description & ";"
  Err.Clear
  Boom
  s = s & Err.Number & ":" & Err.Description & ":" & Err.Source
  Main = s
End Function
Sub Boom()
  Err.Raise 1000, "Boom source", "custom text"
End Sub)";
    EXPECT_EQ(runMain(text2), "11:Division by zero;1000:custom text:Boom source");
}

// A Null condition takes the Else branch: Not Null is still Null, and x = 1 with x Null is Null
// too.
TEST(Statements, NullConditionTakesElse) {
    EXPECT_EQ(runMain("Function Main()\n If Null Then Main = 1 Else Main = 2\nEnd Function"), "2");
    EXPECT_EQ(runMain("Function Main()\n If Not Null Then Main = 1 Else Main = 2\nEnd Function"), "2");
    EXPECT_EQ(runMain("Function Main()\n x = Null\n If x = 1 Then\n Main = 1\n Else\n Main = 2\n End If\nEnd Function"), "2");
}

TEST(Statements, OptionExplicitReportsUndefinedVariable) {
    auto script = Script::compile("Option Explicit\nFunction Main()\n Dim a\n a = b\nEnd Function", "x");
    Context ctx(script);
    try {
        ctx.call("Main");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 500);
        EXPECT_EQ(e.line(), 4);
        EXPECT_EQ(std::string(e.what()), "x(4): run-time error 500: Variable is undefined: 'b'");
    }
}

// Top-level code runs once per Context, and its globals persist across calls: n goes 10, 11, 12.
// Procedure names match in any case. A second Context of the same compiled script starts again at
// 11, so this state belongs to the Context.
TEST(Statements, GlobalCodeRunsOnceAndStateStaysBetweenCalls) {
    auto script = Script::compile("Dim n\nn = 10\nFunction Main()\n n = n + 1\n Main = n\nEnd Function", "x");
    Context ctx(script);
    EXPECT_EQ(ctx.call("MAIN").toLong(), 11);
    EXPECT_EQ(ctx.call("main").toLong(), 12);
    Context other(script);
    EXPECT_EQ(other.call("Main").toLong(), 11);
}

TEST(Statements, CommentsContinuationsAndCase) {
    // REM and ' both start comments, a quote inside a comment starts no string, " _" joins two
    // lines, and keywords and names match in any case (sVal and SVAL, MAIN and main).
    const char* text =
        "REM a comment\n"
        "Function MAIN() ' comment with \"quote\"\n"
        "  Dim sVal : sVal = \"it's \" & _\n"
        "     \"two\" ' trailing\n"
        "  Rem another\n"
        "  main = SVAL\n"
        "END FUNCTION";
    EXPECT_EQ(runMain(text), "it's two");
}

// ---------------------------------------------------------------------------

struct SyntaxCase {
    // Script text that must fail to compile.
    const char* text;
    // Expected compilation error number.
    int number;
    int line;
};
class SyntaxTest : public ::testing::TestWithParam<SyntaxCase> {};

// Compiling must throw SyntaxError; a successful compile fails the case.
TEST_P(SyntaxTest, ReportedAtCompileTime) {
    try {
        Script::compile(GetParam().text, "s.vbs");
        FAIL() << GetParam().text;
    } catch (const SyntaxError& e) {
        EXPECT_EQ(e.number(), GetParam().number) << GetParam().text << " -> " << e.what();
        EXPECT_EQ(e.line(), GetParam().line) << e.what();
    }
}

// Every text is compiled as "s.vbs"; only the number and the line are compared here.
INSTANTIATE_TEST_SUITE_P(Errors, SyntaxTest, ::testing::Values(
    SyntaxCase{"x = 1 2", 1025, 1},
    SyntaxCase{"Function F()\n x = 1\n", 1014, 3},
    SyntaxCase{"If x Then\n y = 1\n", 1014, 3},
    SyntaxCase{"x = (1 + 2", 1006, 1},
    SyntaxCase{"Dim 1x", 1010, 1},
    SyntaxCase{"x = ", 1023, 1},
    SyntaxCase{"For i = 1 To 3\n x = 1\n", 1020, 3},
    SyntaxCase{"Do\n x = 1\n", 1019, 3},
    SyntaxCase{"While x\n x = 1\n", 1018, 3},
    SyntaxCase{"x = \"abc", 1033, 1},
    SyntaxCase{"If x y = 1", 1017, 1},
    SyntaxCase{"Foo(1, 2)", 1044, 1},
    SyntaxCase{"Exit For", 1039, 1},
    SyntaxCase{"Const C = x", 1045, 1},
    SyntaxCase{"Select Case x\nCase 1\n", 1014, 3},
    SyntaxCase{"x = 1 @ 2", 1032, 1},
    SyntaxCase{"On Error Goto Label", 1002, 1}),
    CaseNamedBy<&SyntaxCase::text>{});

TEST(Syntax, MessageIsOneLineWithPosition) {
    try {
        Script::compile("x = 1\ny = 2 3", "pkg.vbs");
        FAIL();
    } catch (const SyntaxError& e) {
        EXPECT_EQ(std::string(e.what()), "pkg.vbs(2,7): compilation error 1025: Expected end of statement");
    }
}

TEST(Syntax, ProceduresAreCallableBeforeTheirText) {
    // The top-level statement calls Helper before its definition appears in the text, then Main
    // adds a second "h".
    EXPECT_EQ(runMain("x = Helper()\nFunction Main()\n Main = x & Helper()\nEnd Function\nFunction Helper()\n Helper = \"h\"\nEnd Function"), "hh");
}

// ---------------------------------------------------------------------------
// Deep nesting: refused with "Out of stack space" (28), never a crash of the process.

namespace {
// Joins n copies of s; reserving up front keeps the kDeep-long strings from reallocating as they
// grow.
std::string repeat(std::string_view s, int n) {
    std::string r;
    r.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) r += s;
    return r;
}
// Far beyond the 512-level bound; also the upper limit on lines when a case does not fix the
// error's line.
constexpr int kDeep = 100000;

// A recursive function whose every call nests 40 levels of parentheses.
std::string recursionThroughParentheses() {
    // 40 levels of parentheses stay under the bound and compile, so F(100000) must fail at run
    // time, by stack depth, not at compile time.
    return "Function F(n)\n"
           "  If n = 0 Then\n"
           "    F = 0\n"
           "  Else\n"
           "    F = " + repeat("(", 40) + "F(n - 1)" + repeat(")", 40) + " + 1\n"
           "  End If\n"
           "End Function\n"
           "Function Main()\n"
           "  Main = F(100000)\n"
           "End Function\n";
}

// Runs f on a thread of its own with the given stack size (0: the default of std::thread,
// as the runner starts its workers).
void onThread(std::size_t stackSize, const std::function<void()>& f) {
    // A size of 0 uses std::thread, which cannot be given a stack size; any other size goes
    // through pthread attributes.
    if (stackSize == 0) {
        std::thread(f).join();
        return;
    }
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackSize), 0);
    pthread_t t;
    // A lambda without captures converts to the function pointer pthread_create takes; f is passed
    // through the void* argument and called unchanged.
    auto body = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
    // Joining before returning keeps f, owned by the caller, alive for as long as the thread uses
    // it.
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}
}  // namespace

struct DeepText {
    const char* what;
    std::string text;
    // Expected line of the error.
    int line;  // 0: somewhere inside the nested part, which starts at line 1
};
class DeepTextTest : public ::testing::TestWithParam<DeepText> {};

// Beyond number 28, the message must start with "deep.vbs(<line>," (rfind at position 0 is a
// starts-with test) and carry the compilation error 28 text.
TEST_P(DeepTextTest, IsACompileErrorAtItsLine) {
    const auto& c = GetParam();
    try {
        Script::compile(c.text, "deep.vbs");
        FAIL() << c.what;
    } catch (const SyntaxError& e) {
        EXPECT_EQ(e.number(), 28) << c.what << ": " << e.what();
        if (c.line) EXPECT_EQ(e.line(), c.line) << c.what;
        else EXPECT_TRUE(e.line() > 1 && e.line() < kDeep) << c.what << ": " << e.what();
        std::string prefix = "deep.vbs(" + std::to_string(e.line()) + ",";
        EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("): compilation error 28: Out of stack space"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(DeepNesting, DeepTextTest, ::testing::Values(
    DeepText{"parentheses", "x = " + repeat("(", kDeep) + "1" + repeat(")", kDeep), 1},
    DeepText{"parentheses on a later line", "a = 1\nb = 2\nx = " + repeat("(", kDeep) + "1" + repeat(")", kDeep), 3},
    DeepText{"If blocks", repeat("If True Then\n", kDeep) + "x = 1\n" + repeat("End If\n", kDeep), 0},
    DeepText{"loops", repeat("Do\n", kDeep) + repeat("Loop\n", kDeep), 0},
    DeepText{"one-line Ifs", repeat("If True Then ", kDeep) + "x = 1", 1},
    DeepText{"calls", "x = " + repeat("Abs(", kDeep) + "1" + repeat(")", kDeep), 1},
    DeepText{"signs", "x = " + repeat("-", kDeep) + "1", 1},
    DeepText{"Not", "x = " + repeat("Not ", kDeep) + "True", 1},
    DeepText{"operators", "x = 1" + repeat(" + 1", kDeep), 1},
    DeepText{"members", "x = a" + repeat(".b", kDeep), 1},
    DeepText{"in a procedure", "Function Main()\n Main = " + repeat("(", kDeep) + "1" + repeat(")", kDeep) + "\nEnd Function", 2}),
    CaseNamedBy<&DeepText::what>{});

TEST(DeepNesting, ModerateNestingCompilesAndRuns) {
    std::string text = "Function G(n)\n If n = 0 Then G = 0 Else G = G(n - 1) + 1\nEnd Function\n"
                       "Function Main()\n x = " + repeat("(", 200) + "7" + repeat(")", 200) + "\n" +
                       repeat("If True Then\n", 200) + "x = x + 1\n" + repeat("End If\n", 200) +
                       " y = 1" + repeat(" + 1", 300) + "\n"
                       " Main = x & \" \" & y & \" \" & G(500)\nEnd Function";
    // 200 parentheses and 200 If blocks leave x at 7 + 1 = 8, the 300 additions make y 301, and G
    // recurses 500 deep: "8 301 500".
    EXPECT_EQ(runMain(text), "8 301 500");
}

// The text is nested 512 levels deep at most, whatever the stack of the compiling thread:
// a level for each statement in a block, each operand, each member. So a script compiled
// on a large stack never nests deeper than a small thread can run.
namespace {
// Main's statement, its operand, and one level for each parenthesis.
std::string parenthesesDeep(int levels) {
    // Two levels go to Main's statement and its operand, so 512 levels means 510 parentheses.
    const int parens = levels - 2;
    return "Function Main()\n Main = " + repeat("(", parens) + "7" + repeat(")", parens) + "\nEnd Function";
}
// One level for each If block, then the statement innermost and its operand.
std::string ifBlocksDeep(int levels) {
    // The two levels besides the Ifs are the innermost statement "Main = 8" and its operand.
    const int ifs = levels - 2;
    return "Function Main()\n" + repeat("If True Then\n", ifs) + "Main = 8\n" + repeat("End If\n", ifs) + "End Function";
}
// The statement, the members' base, and one level for each member.
std::string membersDeep(int levels) {
    // Only compiled, never run: the text is built to count member levels, and a is never given a
    // value.
    const int members = levels - 2;
    return "Function Main()\n Set Main = a" + repeat(".b", members) + "\nEnd Function";
}
}  // namespace

// For each kind, 512 levels must compile and 513 must throw error 28; SCOPED_TRACE labels any
// failure with the kind.
TEST(DeepNesting, FiveHundredTwelveLevelsCompileAndOneMoreIsOutOfStackSpace) {
    for (const auto& [what, text] : std::vector<std::pair<const char*, std::string (*)(int)>>{
             {"parentheses", parenthesesDeep}, {"If blocks", ifBlocksDeep}, {"members", membersDeep}}) {
        SCOPED_TRACE(what);
        EXPECT_NO_THROW(Script::compile(text(512), "deep.vbs"));
        try {
            Script::compile(text(513), "deep.vbs");
            ADD_FAILURE() << "513 levels compiled";
        } catch (const SyntaxError& e) {
            EXPECT_EQ(e.number(), 28) << e.what();
        }
    }
}

TEST(DeepNesting, TheDeepestScriptCompiledOnTheMainThreadRunsOnASmallThread) {
#if defined(__SANITIZE_ADDRESS__)
    // 4 MiB under AddressSanitizer, whose frames are larger; 1 MiB otherwise.
    constexpr std::size_t kSmallThread = 4 * 1024 * 1024;  // the sanitizer's frames are several times larger
#else
    constexpr std::size_t kSmallThread = 1024 * 1024;
#endif
    // Both scripts are compiled on the test's own thread; only the calls move to the small thread.
    const auto parentheses = Script::compile(parenthesesDeep(512), "deep.vbs");
    const auto ifBlocks = Script::compile(ifBlocksDeep(512), "deep.vbs");
    onThread(kSmallThread, [&] {
        try {
            Context a(parentheses);
            // toText gets the Context's locale to format the result.
            EXPECT_EQ(toText(a.call("Main"), a.runtime().locale), "7");
            Context b(ifBlocks);
            EXPECT_EQ(toText(b.call("Main"), b.runtime().locale), "8");
        } catch (const RuntimeError& e) {
            ADD_FAILURE() << e.what();
        }
    });
    // A thread too small for it: "Out of stack space" at a line of the blocks.
    onThread(64 * 1024, [&] {
        Context c(ifBlocks);
        try {
            c.call("Main");
            ADD_FAILURE() << "expected Out of stack space";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), 28) << e.what();
            EXPECT_TRUE(e.line() > 1 && e.line() < 512) << e.what();
        }
    });
}

// The same recursion runs on the test thread, a default std::thread, and a 1 MiB thread; each must
// end in error 28, never a crash.
TEST(DeepNesting, RecursionRaisesOutOfStackSpaceOnEveryThread) {
    auto script = Script::compile(recursionThroughParentheses(), "rec.vbs");
    auto run = [&] {
        Context ctx(script);
        try {
            ctx.call("Main");
            ADD_FAILURE() << "expected Out of stack space";
        } catch (const RuntimeError& e) {
            // Where the stack runs out depends on the thread's stack: a line of F.
            EXPECT_EQ(e.number(), 28) << e.what();
            EXPECT_TRUE(e.line() >= 2 && e.line() <= 5) << e.what();
            EXPECT_EQ(std::string(e.what()), "rec.vbs(" + std::to_string(e.line()) + "): run-time error 28: Out of stack space");
        }
    };
    run();
    onThread(0, run);
    onThread(1024 * 1024, run);
    // Compiled on a small stack too.
    onThread(1024 * 1024, [] {
        EXPECT_NO_THROW(Script::compile(recursionThroughParentheses(), "rec.vbs"));
        try {
            Script::compile("x = " + repeat("(", kDeep) + "1" + repeat(")", kDeep));
            ADD_FAILURE() << "expected Out of stack space";
        } catch (const SyntaxError& e) {
            EXPECT_EQ(e.number(), 28) << e.what();
        }
    });
}

TEST(DeepNesting, OnErrorResumeNextCatchesOutOfStackSpace) {
    // Every frame of F runs under Resume Next, so error 28 is caught inside the recursion and Main
    // returns normally. deepest above 100 shows the recursion ran deep first, and Left(r, 9) keeps
    // just "caught at".
    const char* text = R"(
Dim deepest
Function F(n)
  On Error Resume Next
  deepest = n
  F = F(n + 1)
  If Err.Number = 28 Then F = "caught at " & n
End Function
Function Main()
  Dim r
  r = F(1)
  Main = (deepest > 100) & " " & Left(r, 9)
End Function)";
    EXPECT_EQ(runMain(text), "True caught at");
}

// Releasing a 200000-deep chain of arrays must not exhaust the stack. b = a(0) holds the array
// with 199999, a = Empty frees the outer level, and c = b(0) is the one with 199998.
TEST(DeepNesting, ArraysNestedDeeperThanTheStackAreReleased) {
    // Each array holds the one before it; b keeps the inner part alive while a goes.
    const char* text = R"(
Function Main()
  Dim a, b, c, i
  For i = 1 To 200000
    a = Array(a, i)
  Next
  b = a(0)
  a = Empty
  c = b(0)
  Main = b(1) & " " & c(1)
End Function)";
    EXPECT_EQ(runMain(text), "199999 199998");
}

// ---------------------------------------------------------------------------
// A script that asks for more memory than a string, an array or the machine holds gets
// run-time error 7 "Out of memory" before anything is allocated; On Error Resume Next
// catches it, and the script goes on.

class OutOfMemoryTest : public ::testing::TestWithParam<const char*> {};

TEST_P(OutOfMemoryTest, IsRunTimeError7ThatOnErrorResumeNextCatches) {
    const std::string statement = GetParam();
    EXPECT_EQ(runMain("Function Main()\n  Dim x, a\n  On Error Resume Next\n  " + statement +
                      "\n  Main = Err.Number & \" \" & Err.Description & \" \" & IsEmpty(x) & \" \" & IsEmpty(a)\n"
                      "End Function"),
              "7 Out of memory True True")
            << statement;
    try {
        runMain("Function Main()\n  Dim x, a\n  " + statement + "\nEnd Function");
        ADD_FAILURE() << "expected Out of memory: " << statement;
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 7) << statement;
        EXPECT_STREQ(e.what(), "test(3): run-time error 7: Out of memory") << statement;
    }
}

// Replace swaps each of 1024 spaces for 1 MiB of spaces, a 1 GiB result. ReDim a(100000, 100000)
// asks for about 10^10 elements.
INSTANTIATE_TEST_SUITE_P(Requests, OutOfMemoryTest, ::testing::Values(
    "x = Space(2147483647)",
    "x = Space(1073741824)",
    "x = String(2147483647, \"x\")",
    "x = String(1073741824, 65)",
    "x = Replace(Space(1024), \" \", Space(1048576))",
    "ReDim a(2147483647)",
    "ReDim a(100000, 100000)",
    "ReDim a(65535, 65535, 65535, 65535)",  // 2^64 elements: a count that wraps to 0
    "ReDim Preserve a(2147483647)"),
    CaseNamedBy<>{});

TEST(OutOfMemory, TheLargestRequestsBelowTheLimitsStillWork) {
    // Each "\xC3\xBC" counts as one character: 1048576 + 1048576 = 2097152.
    EXPECT_EQ(runMain("Function Main()\n  Main = Len(Space(1048576) & String(1048576, \"\xC3\xBC\"))\nEnd Function"),
              "2097152");
    // 1024 spaces, each replaced by 1024 spaces, give 1048576, the largest Replace result that
    // still works.
    EXPECT_EQ(runMain("Function Main()\n  Main = Len(Replace(Space(1024), \" \", Space(1024)))\nEnd Function"), "1048576");
    // A 1024 by 1024 array works; "1023" and "1" join to "10231".
    EXPECT_EQ(runMain("Function Main()\n  ReDim a(1023, 1023)\n  a(1023, 1023) = 1\n  Main = UBound(a, 2) & a(1023, 1023)\n"
                      "End Function"),
              "10231");
}

// The strings and arrays of every frame count together: a recursion that keeps an array or a
// string in each of its frames stops with error 7 once they would take more than the scripts
// may have (here the bound of 16 MiB that a fuzzing run sets), long before its depth would.
TEST(OutOfMemory, TheArraysAndStringsOfEveryFrameCountTogether) {
    // The guard sets the 16 MiB bound and puts back 0 when the test's scope ends, so later tests
    // run without it.
    struct Bound {
        Bound() { boundSizesForFuzzing(std::size_t{16} << 20); }
        ~Bound() { boundSizesForFuzzing(0); }
    } bound;
    // About 1 MB per frame under a 16 MiB bound stops both recursions with error 7 before depth
    // 20, so the stop comes from the memory bound and not from the stack.
    EXPECT_EQ(runMain("Dim depth\n"
                      "Function Arrays(n)\n"
                      "  depth = n\n"
                      "  ReDim a(13106)\n"  // 1 MiB at most
                      "  Arrays = Arrays(n + 1)\n"
                      "End Function\n"
                      "Function Strings(n)\n"
                      "  depth = n\n"
                      "  Dim s\n"
                      "  s = Space(1000000)\n"
                      "  Strings = Strings(n + 1)\n"
                      "End Function\n"
                      "Function Main()\n"
                      "  Dim r\n"
                      "  On Error Resume Next\n"
                      "  Arrays 1\n"
                      "  r = Err.Number & \" \" & (depth < 20)\n"
                      "  Err.Clear\n"
                      "  Strings 1\n"
                      "  Main = r & \" \" & Err.Number & \" \" & (depth < 20)\n"
                      "End Function"),
              "7 True 7 True");
}

// Host code that runs out of memory: the script sees error 7, never the host's exception.
class Greedy final : public Object {
public:
    std::string typeName() const override { return "Greedy"; }
    // Only "Take" has an id (0); every other name has none (-1).
    int memberId(std::string_view name) const override { return name == "Take" ? 0 : -1; }
    // Any call throws std::bad_alloc, standing for a host allocation that fails.
    Value invoke(Context&, int, std::span<Value>, bool) override { throw std::bad_alloc(); }
};

TEST(OutOfMemory, AHostAllocationThatFailsIsError7) {
    // Each run compiles the text, defines g as a Greedy object in the Context, calls Main and
    // returns its text.
    auto run = [](const std::string& text) {
        Context ctx(Script::compile(text, "test"));
        ctx.define("g", Value(std::make_shared<Greedy>()));
        Value v = ctx.call("Main");
        return v.toString();
    };
    // Under Resume Next, the bad_alloc reaches the script as Err 7 with the Out of memory
    // description.
    EXPECT_EQ(run("Function Main()\n  On Error Resume Next\n  g.Take\n  Main = Err.Number & \" \" & Err.Description\n"
                  "End Function"),
              "7 Out of memory");
    try {
        run("Function Main()\n  g.Take\nEnd Function");
        ADD_FAILURE() << "expected Out of memory";
    } catch (const RuntimeError& e) {
        EXPECT_STREQ(e.what(), "test(2): run-time error 7: Out of memory");
    }
}
