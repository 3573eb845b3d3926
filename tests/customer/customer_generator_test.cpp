// The customer generator run as a user runs it when the package cannot be stored (its
// stored package: tests/jobs/stored_packages_test.cpp, against the copy in stored/).
#include <gtest/gtest.h>

#include "store/server.h"
#include "tests/support/package_expect.h"

namespace {

using namespace quarn::reference_test;

// A store that refuses the login: one line, and nothing stored. A command line of
// blanks only leaves every setting empty, so the store (an empty server name) cannot be
// reached.
TEST(CustomerGenerator, FailuresAreOneLineAndStoreNothing) {
    quarn::testing::TestServer srv;
    Settings s;
    s.dbServer = srv.folder.string();
    s.dbPwd = "wrong";
    auto r = quarn::testing::runProgram(QUARN_CUSTOMER_BIN, commandLine(s));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "package Quarn_2.6_2_ImportCustomerData_7.1_web01 not stored: login failed for user 'sa' on server '" +
                         srv.folder.string() + "'\n");
    EXPECT_TRUE(quarn::store::Server(srv.folder).listPackages().empty());

    r = quarn::testing::runProgram(QUARN_CUSTOMER_BIN, {" "});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("package Quarn_2.6_2_ImportCustomerData__ not stored: server '' does not exist", 0), 0u)
        << r.err;
}

}  // namespace
