// The passwords of the master package as stored by the generator: SaPassword kept empty and
// sealed, and no other password anywhere (the package itself: tests/jobs/stored_packages_test.cpp,
// against the copies in stored/, which show its secrets masked).
#include <string>

#include <gtest/gtest.h>

#include "store/server.h"
#include "tests/master/master_run.h"

namespace quarn::testing {
namespace {

TEST(MasterPackage, KeepsSaPasswordEmptyAndNoOtherPassword) {
    TestServer server;
    const std::string name = "Quarn_2.6_2_Master_7.4_web01";
    const dts::Json pkg = generateMaster(server,
                                         {"/DBSERVER:" + server.folder.string(), "/USER:sa", "/PWD:sa-secret",
                                          "/WEBSERVER:web01", "/VER:7.4", "/LOG:C:\\Quarn Logs", "/HYCOMMON:HY",
                                          "/HYCOMMONUSER:hyuser", "/HYCOMMONPWD:hy-secret"},
                                         name);
    const auto loaded = store::Server(server.folder).loadPackage(name, "sa", "sa-secret");
    EXPECT_EQ(loaded->collection("GlobalVariables").Item("SaPassword")->get("Value"), dts::Value::VarText(""));
    const std::string stored = storedText(server, name);
    EXPECT_EQ(stored.find("sa-secret"), std::string::npos);
    EXPECT_EQ(stored.find("hy-secret"), std::string::npos);
}

}  // namespace
}  // namespace quarn::testing
