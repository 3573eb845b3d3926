// The built-ins that docs/script-host.md names, held against the host's table of them
// (builtins()): each function the page lists is one the host has, each one the host has is
// listed, and none that the page calls an unknown name is one the host has. A new built-in
// is a row of the table and its function (scripthost/src/builtins.cpp) and its name in the
// page's list; this test names whichever of them is missing.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "internal.h"

namespace {

std::string scriptHostPage() {
    std::ifstream in(QUARN_SCRIPT_HOST_DOC, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of the page from `start` up to `end`, empty where the page holds no such part.
std::string partOf(const std::string& page, const std::string& start, const std::string& end) {
    const std::size_t b = page.find(start);
    if (b == std::string::npos) return {};
    const std::size_t e = page.find(end, b + start.size());
    return e == std::string::npos ? std::string() : page.substr(b + start.size(), e - b - start.size());
}

// The names written in backquotes in a piece of text.
std::set<std::string> quotedNames(const std::string& text) {
    static const std::regex quoted("`([A-Za-z][A-Za-z0-9]*)`");
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) names.insert((*it)[1]);
    return names;
}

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
