// Indexing the value of a call, of an element or of an object's property: Split(s)(1),
// f()(0), a(0)(1), DTSGlobalVariables("x").Value(0), in expressions, as arguments (ByRef
// too), as assignment targets, and with the errors of each level.
#include <gtest/gtest.h>

#include "memory_host.h"
#include "test_support.h"
#include "vbs/dts.h"

using namespace vbs;
using vbs::testing::CaseNamedBy;
using vbs::testing::evalExpr;
using vbs::testing::runMain;

namespace {

// Procedures and variables the expressions below use.
const char* kPrelude = R"(
Function Arr()
  Arr = Array(10, 20, 30)
End Function
Function Nested()
  Nested = Array(Array(1, 2), Array(3, Array(4, 5)))
End Function
Function Pick(a, i)
  Pick = a(i)
End Function
Function Count(ByVal a)
  Count = UBound(a) - LBound(a) + 1
End Function
Dim v, n, s, m(1), g(1, 1)
v = Array(Array("a", "b"), Array("c", "d"))
n = Null
s = "abc"
m(0) = Array(7, 8)
m(1) = 5
g(1, 0) = Array("x", "y")
)";

// One expression, the type and text its result should have, and the error it should raise; error 0
// means the expression must succeed, and only then are type and text compared.
struct IndexCase {
    const char* expr;
    const char* type;  // TypeName of the result; empty when an error is expected
    const char* text;
    int error = 0;
};

// Holds no state of its own; each suite below supplies its cases, and each case is named after its
// expression by CaseNamedBy.
class IndexedValueTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexedValueTest, GivesTheElementOrTheLevelsError) {
    const auto& c = GetParam();
    // Each case evaluates against a fresh run of kPrelude, so the prelude's variables, such as v,
    // m and g, start from the values the prelude gives them.
    const auto o = evalExpr(c.expr, 1033, kPrelude);
    EXPECT_EQ(o.error, c.error) << c.expr;
    if (c.error == 0) {
        EXPECT_EQ(o.type, c.type) << c.expr;
        EXPECT_EQ(o.text, c.text) << c.expr;
    }
}

// Indexing the value a call returns, built-in or user-defined. Split("a,b")(0) gives "a,b" because
// Split without a delimiter splits only at blanks. Count(Nested()(1)) counts Array(3, Array(4,
// 5)): UBound 1 - LBound 0 + 1 = 2.
INSTANTIATE_TEST_SUITE_P(Calls, IndexedValueTest, ::testing::Values(
    IndexCase{"Split(\"a,b\", \",\")(1)", "String", "b"},
    IndexCase{"Split(\"a b\")(1)", "String", "b"},
    IndexCase{"Split(\"a,b\")(0)", "String", "a,b"},
    IndexCase{"Array(Array(1, 2))(0)(1)", "Integer", "2"},
    IndexCase{"Arr()(1)", "Integer", "20"},
    IndexCase{"Nested()(1)(1)(0)", "Integer", "4"},
    IndexCase{"UBound(Split(\"a b c\"))", "Long", "2"},
    IndexCase{"UBound(Nested()(1)(1))", "Long", "1"},
    IndexCase{"Len(Split(\"ab,c\", \",\")(0))", "Long", "2"},
    IndexCase{"Pick(Arr(), 2)", "Integer", "30"},
    IndexCase{"Count(Nested()(1))", "Long", "2"}),
    CaseNamedBy<&IndexCase::expr>{});

// Indexing an element held in a variable, including one in a two-dimensional array, as g(1, 0)(1)
// shows. In v(v(0)(0) = "b")(1), v(0)(0) is "a", so the comparison is False, which indexes as 0
// and gives v(0)(1) = "b".
INSTANTIATE_TEST_SUITE_P(Variables, IndexedValueTest, ::testing::Values(
    IndexCase{"v(0)(1)", "String", "b"},
    IndexCase{"v(0)(1) & v(1)(0)", "String", "bc"},
    IndexCase{"m(0)(1)", "Integer", "8"},
    IndexCase{"g(1, 0)(1)", "String", "y"},
    IndexCase{"v(0)(1 - 1)", "String", "a"},
    IndexCase{"v(v(0)(0) = \"b\")(1)", "String", "b"},
    IndexCase{"Pick(v(1), 0)", "String", "c"},
    IndexCase{"Pick(v, 1)(1)", "String", "d"}),
    CaseNamedBy<&IndexCase::expr>{});

// Parentheses that follow one another with blanks between them index all the same.
INSTANTIATE_TEST_SUITE_P(Blanks, IndexedValueTest, ::testing::Values(
    IndexCase{"v(1) (0)", "String", "c"},
    IndexCase{"Arr() (2)", "Integer", "30"},
    IndexCase{"Split(\"a,b\", \",\") (1)", "String", "b"},
    IndexCase{"Nested() (1) (1) (1)", "Integer", "5"}),
    CaseNamedBy<&IndexCase::expr>{});

// Indexing binds tighter than any operator: 1 + Array(1, 2)(1) * 3 is 1 + 2 * 3 = 7. Indices are
// converted as numbers: in Array(10, 20)(True + 2), True + 2 is -1 + 2 = 1, giving 20, and
// v(0)("1") uses index 1.
INSTANTIATE_TEST_SUITE_P(InExpressions, IndexedValueTest, ::testing::Values(
    IndexCase{"1 + Array(1, 2)(1) * 3", "Integer", "7"},
    IndexCase{"-Arr()(0)", "Integer", "-10"},
    IndexCase{"Nested()(1)(1)(1) * 2", "Integer", "10"},
    IndexCase{"Split(\"a,b\", \",\")(1) & \"!\"", "String", "b!"},
    IndexCase{"Arr()(1) = 20", "Boolean", "True"},
    IndexCase{"Array(10, 20)(True + 2)", "Integer", "20"},
    IndexCase{"v(0)(\"1\")", "String", "b"}),
    CaseNamedBy<&IndexCase::expr>{});

// An index out of range is error 9 at the level it names; indexing what is no array
// (nor an object) is error 13.
INSTANTIATE_TEST_SUITE_P(Errors, IndexedValueTest, ::testing::Values(
    IndexCase{"Arr()(3)", "", "", 9},
    IndexCase{"Arr()(-1)", "", "", 9},
    IndexCase{"Nested()(2)(0)", "", "", 9},
    IndexCase{"Nested()(1)(2)", "", "", 9},
    IndexCase{"Nested()(1)(1)(2)", "", "", 9},
    IndexCase{"v(2)(0)", "", "", 9},
    IndexCase{"v(0)(2)", "", "", 9},
    IndexCase{"v(0)(0, 1)", "", "", 9},
    IndexCase{"Array(Array(1, 2))(0)(1.5)", "", "", 9},
    IndexCase{"m(0)(5)", "", "", 9},
    IndexCase{"v(0)(0)(0)", "", "", 13},
    IndexCase{"m(1)(0)", "", "", 13},
    IndexCase{"n(0)", "", "", 13},
    IndexCase{"s(0)", "", "", 13},
    IndexCase{"Arr()(0)(0)", "", "", 13},
    IndexCase{"Len(\"ab\")(0)", "", "", 13},
    IndexCase{"v(0)(Null)", "", "", 94},
    IndexCase{"Arr(1)", "", "", 450}),
    CaseNamedBy<&IndexCase::expr>{});

// Trace of a(0): 1, then 2 after the first Inc. It becomes 3 after b copies it. IncByVal, the
// parenthesised argument, the expression a(0) + 1 and the temporary Arr()(0) leave it unchanged.
// It reaches 4 through a(NextIndex(i)), and i becomes 1. Fail shows that a ByRef element takes the
// procedure's value back even when the procedure raises error 5.
TEST(IndexedValues, AnElementPassedByRefTakesBackWhatTheProcedureLeaves) {
    const char* text = R"(
Sub Inc(x)
  x = x + 1
End Sub
Sub IncByVal(ByVal x)
  x = x + 1
End Sub
Sub Fail(x)
  x = "changed"
  Err.Raise 5
End Sub
Function Arr()
  Arr = Array(1, 2)
End Function
Function Main()
  Dim a(1), b, s, i
  a(0) = 1
  a(1) = Array(10, Array(20))
  Inc a(0)
  Inc a(1)(0)
  Call Inc(a(1)(1)(0))
  b = a
  Inc a(0)
  IncByVal a(0)
  Inc (a(0))
  Inc a(0) + 1
  Inc Arr()(0)
  i = 0
  Inc a(NextIndex(i))
  s = a(0) & " " & a(1)(0) & " " & a(1)(1)(0) & " " & b(0) & " " & i
  On Error Resume Next
  Fail a(0)
  s = s & " " & Err.Number & " " & a(0)
  Main = s
End Function
Function NextIndex(ByRef i)
  NextIndex = i
  i = i + 1
End Function)";
    // a(0): 1, +1, +1 (b keeps the 2 it copied), +1 through NextIndex(i) evaluated once.
    EXPECT_EQ(runMain(text), "4 11 21 2 1 5 changed");
}

// b = a copies the inner array too, so assigning through a(0)(1) and a(0) (0) gives "yx" while
// b(0) still reads "12".
TEST(IndexedValues, AnElementOfAnArrayInAnArrayIsAssigned) {
    const char* text = R"(
Function Main()
  Dim a(1), b
  a(0) = Array(1, 2)
  b = a
  a(0)(1) = "x"
  a(0) (0) = "y"
  Main = a(0)(0) & a(0)(1) & " " & b(0)(0) & b(0)(1)
End Function)";
    EXPECT_EQ(runMain(text), "yx 12");
    // a(1) fails at the outer level, since the outer array holds only element 0, so the error is
    // 9, not one from the inner array.
    EXPECT_EQ(vbs::testing::errorNumberOf([] {
                            runMain("Function Main()\n  a = Array(Array(1))\n  a(1)(0) = 2\nEnd Function");
                        }),
              9);
    // a(0) holds 5, not an array, so indexing it for assignment is error 13.
    EXPECT_EQ(vbs::testing::errorNumberOf([] {
                            runMain("Function Main()\n  a = Array(5)\n  a(0)(0) = 2\nEnd Function");
                        }),
              13);
}

// The package objects: a global variable holding an array, a lookup giving a row.
class ObjectResults : public ::testing::Test {
protected:
    // Shared with each Context that run builds, so the values the constructor sets are the ones
    // the scripts read.
    std::shared_ptr<GlobalVariables> globals = std::make_shared<GlobalVariables>();
    vbs::testing::MemoryRow source{{"Col001"}};
    vbs::testing::MemoryRow dest{{"OUT"}};
    // The lookup "Row" answers every query with two values: "first", then the first key given, or
    // an empty Value when there is none. So Execute("k")(1) gives "k".
    vbs::testing::MemoryLookups lookups{{"Row"}, [](const std::string&, std::span<const Value> keys) {
                                                                                return std::optional<std::vector<Value>>(
                                                                                    std::vector<Value>{Value("first"), keys.empty() ? Value() : keys[0]});
                                                                            }};

    // List is an array whose second element is itself an array, so it can be indexed at two
    // levels. Number is a plain Integer, so indexing it is error 13.
    ObjectResults() {
        globals->set("List", Value::array(std::vector<Value>{Value("a"), Value::array(std::vector<Value>{Value("b1"), Value("b2")})}));
        globals->set("Number", Value(static_cast<std::int32_t>(7)));
        source["Col001"] = Value("text");
    }

    // Wraps the expression as the result of F, compiles it and defines the package objects in a
    // new Context on each call. A RuntimeError becomes its number with empty type and text; any
    // other exception propagates out of the test.
    vbs::testing::Outcome run(const std::string& expr) {
        auto script = Script::compile("Function F()\n  F = " + expr + "\nEnd Function\n", "objects");
        Context ctx(script);
        defineDtsObjects(ctx, {globals, &source, &dest, &lookups});
        try {
            Value v = ctx.call("F");
            // A Null result is reported as the text "Null" rather than converted with toText.
            return {v.typeName(), v.isNull() ? "Null" : toText(v, 1033), 0};
        } catch (const RuntimeError& e) {
            return {"", "", e.number()};
        }
    }
};

// Calling the global variable object with an index, DTSGlobalVariables("List")(0), indexes its
// value just as .Value(0) does. The name, the source column's value and Number's value are not
// arrays, so indexing them gives error 13.
TEST_F(ObjectResults, APropertysValueIsIndexedByTheArgumentsGivenIt) {
    struct Case {
        const char* expr;
        const char* text;
        int error;
    };
    const Case cases[] = {
            {"DTSGlobalVariables(\"List\").Value(0)", "a", 0},
            {"DTSGlobalVariables(\"List\").Value(1)(1)", "b2", 0},
            {"DTSGlobalVariables(\"List\").Value(1) (0)", "b1", 0},
            {"DTSGlobalVariables(\"List\")(0)", "a", 0},
            {"DTSGlobalVariables(\"List\")(1)(0)", "b1", 0},
            {"DTSGlobalVariables.Item(\"List\").Value(0)", "a", 0},
            {"UBound(DTSGlobalVariables(\"List\").Value(1))", "1", 0},
            {"DTSLookups(\"Row\").Execute(\"k\")(1)", "k", 0},
            {"DTSLookups(\"Row\").Execute(\"k\") (0)", "first", 0},
            {"DTSGlobalVariables(\"List\").Value(2)", "", 9},
            {"DTSGlobalVariables(\"List\").Value(1)(2)", "", 9},
            {"DTSGlobalVariables(\"Number\").Value(0)", "", 13},
            {"DTSGlobalVariables(\"List\").Name(0)", "", 13},
            {"DTSSource(\"Col001\")(0)", "", 13},
            {"DTSSource(\"Col001\").Value(0)", "", 13},
    };
    // The cases share one fixture instance, so each expression sees the same globals; a failure
    // reports the expression that caused it.
    for (const auto& c : cases) {
        const auto o = run(c.expr);
        EXPECT_EQ(o.error, c.error) << c.expr;
        if (c.error == 0) {
            EXPECT_EQ(o.text, c.text) << c.expr;
        }
    }
}

// The object is held through Set, so g(0) indexes its value like the direct form does. g(0) gives
// "a", g.Value(1)(0) gives "b1" and g(1)(1) gives "b2", concatenated to "ab1b2".
TEST_F(ObjectResults, AnObjectKeptInAVariableIndexesTheSameWay) {
    const char* text = R"(
Function F()
  Dim g
  Set g = DTSGlobalVariables("List")
  F = g(0) & g.Value(1)(0) & g(1)(1)
End Function)";
    auto script = Script::compile(text, "objects");
    Context ctx(script);
    defineDtsObjects(ctx, {globals, &source, &dest, &lookups});
    EXPECT_EQ(toText(ctx.call("F"), 1033), "ab1b2");
}

}  // namespace
