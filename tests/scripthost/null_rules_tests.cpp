// Null passed to every built-in in each of its argument positions, with the language's
// answer: a Null result, run-time error 94 "Invalid use of Null", or error 13 "Type
// mismatch" where an array is wanted. Written from the language reference: the functions
// that document "If ... contains Null, Null is returned" give Null for that argument; a
// Null count, position, comparison, interval, day of the week or a converted value is
// refused, and a refused Null wins over one that would give Null.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "internal.h"
#include "test_support.h"

using vbs::testing::CaseNamedBy;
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

const NullCase kStrings[] = {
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
    NullCase{"StrComp(\"a\", \"b\", Null)", 94}, NullCase{"StrComp(Null, Null, Null)", 94}};
INSTANTIATE_TEST_SUITE_P(Strings, NullArgumentTest, ::testing::ValuesIn(kStrings), CaseNamedBy<&NullCase::expr>{});

const NullCase kConversions[] = {
    NullCase{"CStr(Null)", 94}, NullCase{"CInt(Null)", 94}, NullCase{"CLng(Null)", 94}, NullCase{"CDbl(Null)", 94},
    NullCase{"CSng(Null)", 94}, NullCase{"CBool(Null)", 94}, NullCase{"CByte(Null)", 94}, NullCase{"CCur(Null)", 94},
    NullCase{"CDate(Null)", 94}};
INSTANTIATE_TEST_SUITE_P(Conversions, NullArgumentTest, ::testing::ValuesIn(kConversions), CaseNamedBy<&NullCase::expr>{});

const NullCase kMath[] = {
    NullCase{"Int(Null)", kNull}, NullCase{"Fix(Null)", kNull}, NullCase{"Abs(Null)", kNull},
    NullCase{"Sgn(Null)", 94}, NullCase{"Round(Null)", kNull}, NullCase{"Round(Null, 1)", kNull},
    NullCase{"Round(1.5, Null)", 94}, NullCase{"Round(Null, Null)", 94},
    NullCase{"Log(Null)", 94}, NullCase{"Exp(Null)", 94}, NullCase{"Sqr(Null)", 94}, NullCase{"Hex(Null)", kNull},
    NullCase{"Abs(Null) + 1", kNull}, NullCase{"-Int(Null)", kNull}};
INSTANTIATE_TEST_SUITE_P(Math, NullArgumentTest, ::testing::ValuesIn(kMath), CaseNamedBy<&NullCase::expr>{});

const NullCase kArrays[] = {
    NullCase{"UBound(Null)", 13}, NullCase{"LBound(Null)", 13}, NullCase{"UBound(Array(1), Null)", 94},
    NullCase{"LBound(Array(1), Null)", 94}};
INSTANTIATE_TEST_SUITE_P(Arrays, NullArgumentTest, ::testing::ValuesIn(kArrays), CaseNamedBy<&NullCase::expr>{});

const NullCase kDates[] = {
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
    NullCase{"FormatNumber(1, 2, -1, Null)", 94}, NullCase{"FormatNumber(1, 2, -1, 0, Null)", 94}};
INSTANTIATE_TEST_SUITE_P(Dates, NullArgumentTest, ::testing::ValuesIn(kDates), CaseNamedBy<&NullCase::expr>{});

const NullCase kObjects[] = {
    NullCase{"CreateObject(Null)", 94}, NullCase{"CreateObject(\"Scripting.Dictionary\", Null)", 94}};
INSTANTIATE_TEST_SUITE_P(Objects, NullArgumentTest, ::testing::ValuesIn(kObjects), CaseNamedBy<&NullCase::expr>{});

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

const TestCase kTestsNull[] = {
    TestCase{"IsNull(Null)", "Boolean", "True"}, TestCase{"IsEmpty(Null)", "Boolean", "False"},
    TestCase{"IsArray(Null)", "Boolean", "False"}, TestCase{"IsObject(Null)", "Boolean", "False"},
    TestCase{"IsNumeric(Null)", "Boolean", "False"}, TestCase{"IsDate(Null)", "Boolean", "False"},
    TestCase{"VarType(Null)", "Integer", "1"}, TestCase{"TypeName(Null)", "String", "Null"},
    TestCase{"IsNull(Array(Null)(0))", "Boolean", "True"}, TestCase{"TypeName(Split(\"a\")(0))", "String", "String"}};
INSTANTIATE_TEST_SUITE_P(Tests, NullTestedTest, ::testing::ValuesIn(kTestsNull), CaseNamedBy<&TestCase::expr>{});

// Every built-in that takes arguments is given Null in each of its argument positions by a
// case above, so that a built-in added to the host's table (builtins()) without its answers
// for Null fails here, named. A built-in that takes any number of alike arguments (Array)
// is given it in its first.
std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The calls in an expression that pass Null as an argument: the called name in lower case and
// the argument's position.
std::set<std::pair<std::string, int>> nullArgumentsIn(std::string_view expr) {
    std::set<std::pair<std::string, int>> out;
    auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (std::size_t i = 0; i < expr.size(); ++i) {
        if (expr[i] == '"') {  // a string literal holds no call
            i = expr.find('"', i + 1);
            if (i == std::string_view::npos) break;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(expr[i])) || (i > 0 && isName(expr[i - 1]))) continue;
        std::size_t end = i;
        while (end < expr.size() && isName(expr[end])) ++end;
        if (end >= expr.size() || expr[end] != '(') continue;
        const std::string name = lowered(expr.substr(i, end - i));
        // The arguments at the top level of the parentheses.
        int depth = 0, position = 0;
        std::string argument;
        auto take = [&] {
            const auto first = argument.find_first_not_of(' '), last = argument.find_last_not_of(' ');
            if (first != std::string::npos && lowered(argument.substr(first, last - first + 1)) == "null")
                out.emplace(name, position);
            argument.clear();
        };
        for (std::size_t j = end + 1; j < expr.size(); ++j) {
            const char c = expr[j];
            if (c == '"') {
                const std::size_t close = expr.find('"', j + 1);
                argument += expr.substr(j, close == std::string_view::npos ? std::string_view::npos : close - j + 1);
                if (close == std::string_view::npos) break;
                j = close;
            } else if (c == '(') {
                ++depth;
                argument += c;
            } else if (c == ')' && depth > 0) {
                --depth;
                argument += c;
            } else if (c == ')') {
                take();
                break;
            } else if (c == ',' && depth == 0) {
                take();
                ++position;
            } else {
                argument += c;
            }
        }
    }
    return out;
}

// The built-ins whose argument the host does not read: Randomize's and Rnd's seed (the
// host's numbers are not repeatable from a seed), so Null is no answer of theirs to hold.
const std::set<std::string> kArgumentNotRead = {"Randomize", "Rnd"};

TEST(NullArguments, EveryBuiltInIsGivenNullInEachOfItsArguments) {
    std::set<std::pair<std::string, int>> given;
    auto add = [&](std::string_view expr) {
        const auto found = nullArgumentsIn(expr);
        given.insert(found.begin(), found.end());
    };
    for (const auto cases : {std::span<const NullCase>(kStrings), std::span<const NullCase>(kConversions),
                             std::span<const NullCase>(kMath), std::span<const NullCase>(kArrays),
                             std::span<const NullCase>(kDates), std::span<const NullCase>(kObjects)})
        for (const auto& c : cases) add(c.expr);
    for (const auto& c : kTestsNull) add(c.expr);
    for (const auto& b : vbs::builtins()) {
        if (kArgumentNotRead.count(b.name)) continue;
        const bool alike = b.maxArgs > 6;  // Array: any number of alike arguments
        const int positions = alike ? 1 : b.maxArgs;
        for (int i = 0; i < positions; ++i)
            EXPECT_TRUE(given.count({lowered(b.name), i}))
                    << "the host's builtins() has " << b.name << ", which no case of null_rules_tests.cpp gives Null as"
                    << " its argument " << i + 1 << ": add the language's answer for it";
    }
    for (const auto& name : kArgumentNotRead)
        EXPECT_TRUE(std::any_of(vbs::builtins().begin(), vbs::builtins().end(),
                                [&](const vbs::BuiltinInfo& b) { return b.name == name; }))
                << name << " is no built-in of the host";
    // The reading of the cases itself: a call inside another, and a string that holds a comma.
    EXPECT_EQ(nullArgumentsIn("IsNull(Array(Null)(0))"), (std::set<std::pair<std::string, int>>{{"array", 0}}));
    EXPECT_EQ(nullArgumentsIn("Mid(\"a, b\", 1, Null)"), (std::set<std::pair<std::string, int>>{{"mid", 2}}));
}

}  // namespace
