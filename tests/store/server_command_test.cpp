// quarn_server as a user runs it: passwords on standard input, one line of error.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_support.h"

namespace {

using namespace quarn::testing;

TEST(ServerCommand, CreatesAServerADatabaseAndAnswersQueries) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    auto r = runProgram(QUARN_SERVER_BIN, {"create", server, "sa"}, "pw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = runProgram(QUARN_SERVER_BIN, {"create", server, "sa"}, "pw\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarn_server: cannot create server '" + server + "': the path exists and is not an empty folder\n");

    const std::string ddl = (dir / "t.sql").string();
    {
        std::ofstream out(ddl);
        out << "CREATE TABLE dbo.T (CODE nchar(3) NOT NULL, NAME nvarchar(10) NULL)\nGO\n"
               "INSERT INTO dbo.T (CODE, NAME) VALUES ('ab', NULL)\nGO\n";
    }
    r = runProgram(QUARN_SERVER_BIN, {"create-db", server, "sa", "Shop", ddl}, "pw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = runProgram(QUARN_SERVER_BIN, {"query", server, "sa", "Shop", "SELECT CODE, NAME FROM dbo.T WHERE CODE = 'AB'"},
                   "pw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "CODE\tNAME\nab \tNULL\n");

    r = runProgram(QUARN_SERVER_BIN, {"query", server, "sa", "Shop", "SELECT 1"}, "wrong\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarn_server: login failed for user 'sa' on server '" + server + "'\n");
    r = runProgram(QUARN_SERVER_BIN, {"query", server, "sa", "Other", "SELECT 1"}, "pw\n");
    EXPECT_EQ(r.err, "quarn_server: database Other does not exist on server " + server + "\n");
    r = runProgram(QUARN_SERVER_BIN, {"list", (dir / "missing").string()});
    EXPECT_EQ(r.err, "quarn_server: server '" + (dir / "missing").string() +
                         "' does not exist (no server folder at that path)\n");
}

}  // namespace
