// The frame: a failing builder stores nothing, and the package name and log paths are
// composed from the settings as they stand.
#include <gtest/gtest.h>

#include "shell/frame.h"
#include "shell/log_tasks.h"
#include "store/server.h"
#include "tests/support/test_support.h"

namespace {

using namespace quarn::shell;
using quarn::testing::TestServer;

GeneratorSettings settingsFor(const TestServer& srv) {
    GeneratorSettings s;
    s.DbServer = srv.folder.string();
    s.DbUser = srv.login;
    s.DbPwd = srv.password;
    s.PackageName = "Quarn_Test__";
    return s;
}

TEST(Frame, AFailingTaskBuilderLeavesNothingStored) {
    TestServer srv;
    PackageDefinition def{.jobLiteral = "Quarn_Test", .globalVariables = importGlobalVariables()};
    def.tasks.push_back(createLogFileTask(1));
    def.tasks.push_back([](dts::Object& pkg, const GeneratorSettings&) {
        auto task = pkg.collection("Tasks").New("DTSActiveScriptTask");
        task->child("CustomTask")->put("NoSuchMember", dts::Value::Bool(true));
    });
    EXPECT_THROW(BuildPackage(def, settingsFor(srv)), dts::ModelError);
    EXPECT_TRUE(quarn::store::Server(srv.folder).listPackages().empty());
}

TEST(Frame, AConstraintOnAMissingStepFails) {
    TestServer srv;
    PackageDefinition def{.jobLiteral = "Quarn_Test"};
    def.steps = {{"A", "A", "T1"}};
    def.constraints = {{"B", "A"}};
    EXPECT_THROW(BuildPackage(def, settingsFor(srv)), dts::ModelError);
    EXPECT_TRUE(quarn::store::Server(srv.folder).listPackages().empty());
}

TEST(Frame, EmptyLogFolderGivesPathsThatBeginWithABackslash) {
    GeneratorSettings s;
    s.PackageName = "Quarn_2.6_2_ImportCustomerData__";
    PackageDefinition def{.jobLiteral = "Quarn_2.6_2_ImportCustomerData"};
    auto pkg = BuildPackageObject(def, s);
    EXPECT_EQ(pkg->get("LogFileName").asText(), "\\Quarn_2.6_2_ImportCustomerData__\\Masterlog.txt");
    EXPECT_EQ(createLogFileScript(s).front(), "Const PATH = \"\\Quarn_2.6_2_ImportCustomerData__\"");
}

TEST(Frame, AQuoteInALogFolderIsDoubledInTheScriptLiteral) {
    GeneratorSettings s;
    s.LogFolder = "C:\\lo\"gs";
    s.PackageName = "P";
    EXPECT_EQ(createLogFileScript(s).front(), "Const PATH = \"C:\\lo\"\"gs\\P\"");
}

TEST(PackageName, IsJobVersionAndHostJoinedByUnderscores) {
    GeneratorSettings s;
    EXPECT_EQ(composePackageName("Quarn_2.6_2_Master", s), "Quarn_2.6_2_Master__");
    s.KelvorVersion = "2.6";
    EXPECT_EQ(composePackageName("Quarn_2.6_2_Master", s), "Quarn_2.6_2_Master_2.6_");
    s.HostName = "";
    EXPECT_EQ(composePackageName("Quarn_2.6_2_Master", s), "Quarn_2.6_2_Master_2.6_");
    s.HostName = "web01";
    EXPECT_EQ(composePackageName("Quarn_2.6_2_Master", s), "Quarn_2.6_2_Master_2.6_web01");
}

}  // namespace
