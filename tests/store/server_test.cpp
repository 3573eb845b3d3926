// The embedded server: logins, versions, case-insensitive loads, sealed secrets.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "store/server.h"
#include "tests/support/test_support.h"

namespace {

using dts::Value;
using quarn::store::Server;
using quarn::store::StoreError;
using quarn::testing::TempDir;
using quarn::testing::TestServer;

dts::ObjectPtr samplePackage(const std::string& name, const std::string& password) {
    auto pkg = dts::Object::newPackage();
    pkg->put("Name", Value::Text(name));
    auto& conns = pkg->collection("Connections");
    auto conn = conns.New("SQLOLEDB.1");
    conn->put("Name", Value::Text("HYCommon Lookup"));
    conn->put("Password", Value::Text(password));
    conns.Add(conn);
    return pkg;
}

std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(Store, RefusesWrongPasswordUnknownLoginAndMissingServerStoringNothing) {
    TestServer srv;
    Server server(srv.folder);
    auto pkg = samplePackage("P", "x");
    EXPECT_NE(errorOf([&] { server.savePackage(*pkg, "sa", "wrong"); }).find("login failed for user 'sa'"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { server.savePackage(*pkg, "nobody", srv.password); }).find("login failed"),
              std::string::npos);
    EXPECT_TRUE(server.listPackages().empty());
    TempDir dir;
    EXPECT_NE(errorOf([&] { Server missing(dir / "nothing-here"); }).find("does not exist"), std::string::npos);
    EXPECT_THROW(quarn::store::SaveToSQLServer(*pkg, (dir / "nothing-here").string(), "sa", "x", 0, "", "", "",
                                               Value::VarText(""), true),
                 StoreError);
}

TEST(Store, EachSaveAddsAVersionAndALoadTakesTheNewestWithoutRegardToCase) {
    TestServer srv;
    Server server(srv.folder);
    auto first = server.savePackage(*samplePackage("Quarn_2.6_2_ImportWorkCenterData_v_h", "one"), "sa", srv.password);
    auto second = server.savePackage(*samplePackage("Quarn_2.6_2_ImportWorkCenterData_v_h", "two"), "sa", srv.password);
    EXPECT_EQ(first.id, second.id);
    EXPECT_NE(first.versionId, second.versionId);
    ASSERT_EQ(server.listPackages().size(), 2u);
    EXPECT_EQ(server.listPackages()[0].owner, "sa");

    auto loaded = server.loadPackage("quarn_2.6_2_ImportWorkcenterData_v_h", "SA", srv.password);
    EXPECT_EQ(loaded->collection("Connections").items().at(0)->get("Password"), Value::Text("two"));
    EXPECT_THROW(server.loadPackage("Quarn_Other", "sa", srv.password), StoreError);
    EXPECT_THROW(server.loadPackage("quarn_2.6_2_importworkcenterdata_v_h", "sa", "bad"), StoreError);

    auto old = server.showPackage("Quarn_2.6_2_ImportWorkCenterData_v_h", first.versionId);
    EXPECT_EQ(old["package"]["properties"][0]["value"], "Quarn_2.6_2_ImportWorkCenterData_v_h");
}

TEST(Store, SecretsAreNeitherInTheFilesNorInWhatIsShown) {
    TestServer srv;
    {
        Server server(srv.folder);
        server.savePackage(*samplePackage("P", "Tr0ub4dor&3-unique"), "sa", srv.password);
        std::string shown = server.showPackage("P").dump();
        EXPECT_EQ(shown.find("Tr0ub4dor"), std::string::npos);
        EXPECT_NE(shown.find("\"secret\":true"), std::string::npos);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(srv.folder)) {
        if (!entry.is_regular_file()) continue;
        std::string content = fileText(entry.path());
        EXPECT_EQ(content.find("Tr0ub4dor"), std::string::npos) << entry.path();
        EXPECT_EQ(content.find(srv.password), std::string::npos) << entry.path();
    }
    struct stat st{};
    ASSERT_EQ(stat((srv.folder / "server.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(Store, AKeyFileOthersCanReadIsRefused) {
    TestServer srv;
    std::filesystem::permissions(srv.folder / "server.key", std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::add);
    EXPECT_NE(errorOf([&] { Server s(srv.folder); }).find("readable by its owner only"), std::string::npos);
}

TEST(Store, LoginsAreAddedByAnExistingLoginOnly) {
    TestServer srv;
    Server server(srv.folder);
    EXPECT_THROW(server.addLogin("sa", "bad", "etl", "etl-pw"), StoreError);
    server.addLogin("sa", srv.password, "etl", "etl-pw");
    EXPECT_NO_THROW(server.checkLogin("etl", "etl-pw"));
    EXPECT_THROW(server.addLogin("sa", srv.password, "ETL", "x"), StoreError);
    EXPECT_THROW(Server::create(srv.folder, "sa", "x"), StoreError);  // not an empty folder
}

}  // namespace
