// The built-ins that docs/script-host.md names, held against the host's table of them
// (builtins()): each function the page lists is one the host has, each one the host has is
// listed, and none that the page calls an unknown name is one the host has. A new built-in
// is a row of the table (scripthost/src/builtins.cpp), its function in its area's file
// (scripthost/src/builtins_*.cpp) and its name in the page's list; this test names whichever
// of them is missing.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "internal.h"
#include "tests/support/documented_names.h"

namespace {

std::string scriptHostPage() { return quarn::test::documentationPage(QUARN_SCRIPT_HOST_DOC); }

// The names written in backquotes in a piece of text.
std::set<std::string> quotedNames(const std::string& text) {
    return quarn::test::quotedNames(text, "[A-Za-z][A-Za-z0-9]*");
}

using quarn::test::partOf;

std::set<std::string> hostBuiltins() {
    std::set<std::string> names;
    for (const auto& b : vbs::builtins()) names.insert(b.name);
    return names;
}

}  // namespace

TEST(DocumentedBuiltins, ThePagesListIsTheHostsTable) {
    const std::string list = partOf(scriptHostPage(), "- These built-ins:", "and the `vb");
    ASSERT_FALSE(list.empty())
        << "docs/script-host.md has no list \"- These built-ins: ... and the `vb...` constants\"";
    const std::set<std::string> documented = quotedNames(list), host = hostBuiltins();
    for (const auto& name : documented)
        EXPECT_TRUE(host.count(name)) << "docs/script-host.md lists the built-in " << name
                                      << ", which the host's builtins() does not have";
    for (const auto& name : host)
        EXPECT_TRUE(documented.count(name))
            << "the host's builtins() has " << name << ", which docs/script-host.md does not list among the built-ins";
}

TEST(DocumentedBuiltins, TheNamesThePageCallsUnknownAreNoBuiltins) {
    // The sentence "`Execute`, `Eval`, ... and the other built-ins not listed above are
    // unknown names".
    const std::string page = scriptHostPage();
    const std::size_t end = page.find("are unknown names");
    ASSERT_NE(end, std::string::npos) << "docs/script-host.md names no built-ins as unknown names";
    const std::size_t start = page.rfind(". ", end);
    const std::set<std::string> unknown = quotedNames(page.substr(start, end - start)), host = hostBuiltins();
    EXPECT_FALSE(unknown.empty()) << "the sentence names no built-ins: " << page.substr(start, end - start);
    for (const auto& name : unknown)
        EXPECT_FALSE(host.count(name)) << "docs/script-host.md calls " << name
                                       << " an unknown name, but the host's builtins() has it";
}
