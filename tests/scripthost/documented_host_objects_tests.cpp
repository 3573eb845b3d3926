// The host objects' members that docs/script-host.md names, held against the host's tables of
// them (hostObjectMembers()): each row of the page's table of objects lists exactly the
// members of the objects it names (and of the objects they give: text streams, variables,
// columns, lookups), and each object of the host has its row. A new member is a row of its
// object's table (scripthost/src/host_*.cpp) and its name in the page's row; this test names
// whichever of them is missing.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "internal.h"
#include "tests/support/documented_names.h"

namespace {

using quarn::test::quotedNames;

// Each object that the page's table of objects names, with the member names of its row.
std::map<std::string, std::set<std::string>> documentedMembers() {
    const std::string table =
        quarn::test::partOf(quarn::test::documentationPage(QUARN_SCRIPT_HOST_DOC), "## The objects", "\n\n#");
    std::map<std::string, std::set<std::string>> members;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("| `")) continue;
        const std::size_t between = line.find(" | ");
        if (between == std::string::npos) continue;
        const std::set<std::string> names = quotedNames(line.substr(between), "[A-Za-z][A-Za-z0-9]*");
        for (const auto& object : quotedNames(line.substr(0, between), "[A-Za-z][A-Za-z0-9.]*")) members[object] = names;
    }
    return members;
}

// Each object as a script meets it, with the members of it and of the objects it gives.
std::map<std::string, std::set<std::string>> hostMembers() {
    std::map<std::string, std::set<std::string>> members;
    for (const auto& object : vbs::hostObjectMembers())
        for (const auto& m : object.members) members[std::string(object.object)].insert(std::string(m.name));
    return members;
}

}  // namespace

TEST(DocumentedHostObjects, ThePagesTableNamesEachObjectsMembers) {
    const auto documented = documentedMembers(), host = hostMembers();
    ASSERT_FALSE(documented.empty()) << "docs/script-host.md has no table of objects under \"## The objects\"";
    for (const auto& [object, members] : host) {
        const auto row = documented.find(object);
        if (row == documented.end()) {
            ADD_FAILURE() << "the host has the object " << object << ", which docs/script-host.md's table of objects does not name";
            continue;
        }
        for (const auto& name : members)
            EXPECT_TRUE(row->second.count(name))
                << "the host's " << object << " has the member " << name << ", which docs/script-host.md does not name";
        for (const auto& name : row->second)
            EXPECT_TRUE(members.count(name))
                << "docs/script-host.md names " << name << " for " << object << ", which the host's tables do not have";
    }
    for (const auto& [object, members] : documented)
        EXPECT_TRUE(host.count(object)) << "docs/script-host.md names the object " << object
                                        << ", which the host's hostObjectMembers() does not list";
}

// Within one object a name is one member, and its argument counts are a range.
TEST(DocumentedHostObjects, EachTableHoldsANameOnceWithItsArgumentCounts) {
    for (const auto& object : vbs::hostObjectMembers()) {
        std::set<std::string> seen;
        for (const auto& m : object.members) {
            EXPECT_TRUE(seen.insert(vbs::lowerAscii(m.name)).second)
                << object.type << " has the member " << m.name << " twice";
            EXPECT_LE(m.minArgs, m.maxArgs) << object.type << "." << m.name;
        }
    }
}
