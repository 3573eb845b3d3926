// The functions that docs/sql-dialect.md lists under "What it carries", held against the
// layer's table of them (builtIns()): each function the page lists is one the layer has, each
// one the layer has is listed, and the function the page gives as refused is none the layer
// has. A new function is its row and callback in tsql/src/functions/builtins.cpp and its name in the
// page's list; this test names whichever of them is missing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "functions/builtins.h"
#include "tests/support/documented_names.h"

namespace {

std::string dialectPage() { return quarn::test::documentationPage(QUARN_SQL_DIALECT_DOC); }

// The names in upper case written in backquotes in a piece of text (`day`, `IsUserTable` and
// `@@IDENTITY` are an argument and a variable, no functions).
std::set<std::string> quotedFunctionNames(const std::string& text) {
    return quarn::test::quotedNames(text, "[A-Z][A-Z0-9_]*");
}

using quarn::test::partOf;

std::set<std::string> layerFunctions() {
    std::set<std::string> names;
    for (const auto& f : tsql::detail::builtIns()) names.insert(std::string(f.name));
    return names;
}

// Written like calls, but the parser's own expressions rather than rows of builtIns().
const std::set<std::string> kExpressions = {"CASE", "CAST", "CONVERT"};

TEST(DocumentedFunctions, ThePagesListIsTheLayersTable) {
    const std::string list = partOf(dialectPage(), "Functions: ", "An aggregate takes");
    ASSERT_FALSE(list.empty()) << "docs/sql-dialect.md has no list \"Functions: ... An aggregate takes\"";
    const std::set<std::string> documented = quotedFunctionNames(list), layer = layerFunctions();
    for (const auto& name : documented)
        EXPECT_TRUE(layer.count(name) || kExpressions.count(name))
            << "docs/sql-dialect.md lists the function " << name << ", which tsql's builtIns() does not have";
    for (const auto& name : layer)
        EXPECT_TRUE(documented.count(name))
            << "tsql's builtIns() has " << name << ", which docs/sql-dialect.md does not list among the functions";
    for (const auto& name : kExpressions) EXPECT_TRUE(documented.count(name)) << name;
}

TEST(DocumentedFunctions, TheFunctionThePageGivesAsRefusedIsNoneTheLayerHas) {
    // "- any other function: "'DATEDIFF' is not a recognized built-in function name.";"
    const std::string line = partOf(dialectPage(), "- any other function: \"'", "'");
    ASSERT_FALSE(line.empty()) << "docs/sql-dialect.md gives no example of a function it refuses";
    EXPECT_FALSE(layerFunctions().count(line))
        << "docs/sql-dialect.md gives " << line << " as a function it refuses, but tsql's builtIns() has it";
}

}  // namespace
