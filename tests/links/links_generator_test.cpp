// Quarn_ImportAddressData run as a user runs it: options that the package does not use,
// and a store that refuses the login (its stored package: tests/jobs/stored_packages_test.cpp,
// against the copy in stored/).
#include <gtest/gtest.h>

#include <algorithm>

#include "store/server.h"
#include "tests/support/package_expect.h"

namespace quarn::reference_test {
namespace {

using dts::Json;

// The options that no object of the package uses leave the stored package unchanged.
TEST(AddressLinkGenerator, UnusedOptionsLeaveThePackageAsItIs) {
    const std::vector<std::vector<std::string>> unused = {
        {},
        {"/EXCHANGE:C:\\exchange", "/TAVELIN:Tav", "/TAVELINUSER:tav", "/TAVELINPWD:tav-pw", "/PYRRIN:Pyr",
         "/PYRRINUSER:pyr", "/PYRRINPWD:pyr-pw"},
        {"/EXCHANGE:\"D:\\other exchange\"", "/TAVELIN:", "/PYRRIN:x"},
    };
    std::vector<Json> stored;
    for (const auto& extra : unused) {
        testing::TestServer srv;
        std::vector<std::string> args = {"/DBSERVER:" + srv.folder.string(), "/USER:sa", "/PWD:" + srv.password,
                                         "/HYCOMMON:HYC", "/HYCOMMONUSER:hy", "/HYCOMMONPWD:hy-pw",
                                         "/LOG:C:\\logs", "/VER:2.6", "/WEBSERVER:web01"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = testing::runProgram(QUARN_LINKS_BIN, args);
        ASSERT_EQ(r.status, 0) << r.err;
        stored.push_back(testing::storedPackage(srv, "Quarn_2.6_2_ImportAddressData_2.6_web01"));
    }
    EXPECT_EQ(stored[0], stored[1]);
    EXPECT_EQ(stored[0], stored[2]);
}

TEST(AddressLinkGenerator, AFailedStoreLeavesNoPackageAndSaysWhy) {
    testing::TestServer srv;
    const auto r = testing::runProgram(QUARN_LINKS_BIN, {"/DBSERVER:" + srv.folder.string(), "/USER:sa",
                                                         "/PWD:wrong", "/HYCOMMON:HYC", "/VER:2.6",
                                                         "/WEBSERVER:web01"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Quarn_2.6_2_ImportAddressData_2.6_web01"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(store::Server(srv.folder).listPackages().empty());
}

}  // namespace
}  // namespace quarn::reference_test
