#pragma once
// quarn_server command lines held against what they must give, and the server folder with
// the database Shop that the tests of quarn_server query. For test files that define
// QUARN_SERVER_BIN.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace quarn::testing {

// One quarn_server command line: its arguments, what is typed on standard input, and
// the status and the two streams it must give.
struct CommandCase {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out, err;
};

// Runs each command in order and compares its status and both streams.
inline void expectCommands(const std::vector<CommandCase>& cases) {
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        const auto r = runProgram(QUARN_SERVER_BIN, c.args, c.input);
        EXPECT_EQ(r.status, c.status) << line;
        EXPECT_EQ(r.out, c.out) << line;
        EXPECT_EQ(r.err, c.err) << line;
    }
}
template <std::size_t N>
void expectCommands(const CommandCase (&cases)[N]) {
    expectCommands(std::vector<CommandCase>(std::begin(cases), std::end(cases)));
}

// Creates the server folder "srv" in the folder, with its login sa (password "pw") and its
// database Shop made from the T-SQL text (written to t.sql in the folder).
inline void createShop(const TempDir& dir, const std::string& sql) {
    const std::string server = (dir / "srv").string(), file = (dir / "t.sql").string();
    std::ofstream(file) << sql;
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"create", server, "sa"}, "pw\n").status, 0);
    const auto made = runProgram(QUARN_SERVER_BIN, {"create-db", server, "sa", "Shop", file}, "pw\n");
    ASSERT_EQ(made.status, 0) << made.err;
}

}  // namespace quarn::testing
