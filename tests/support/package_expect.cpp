#include "tests/support/package_expect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "store/server.h"

namespace quarn::reference_test {

using dts::Json;

P Text(std::string name, std::string value) { return {std::move(name), "text", std::move(value)}; }
P Bool(std::string name, bool value) { return {std::move(name), "bool", value}; }
P I4(std::string name, int value) { return {std::move(name), "i4", value}; }

void expectProps(const Json& object, const Props& expected, const std::string& where) {
    std::vector<std::string> names;
    for (const auto& p : expected) names.push_back(p.name);
    ASSERT_EQ(testing::propertyNames(object), names) << where;
    const Json& got = object.at("properties");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const P& want = expected[i];
        const Json& have = got[i];
        const std::string at = where + ", " + want.name;
        EXPECT_EQ(have.at("type"), want.type) << at;
        EXPECT_EQ(have.value("variant", false), want.variant) << at;
        EXPECT_EQ(have.value("secret", false), want.secret) << at;
        if (!want.any && !want.secret) {
            EXPECT_EQ(have.value("value", Json()), want.value) << at;
        }
    }
}

std::vector<std::string> commandLine(const Settings& s) {
    return {"/DBSERVER:" + s.dbServer, "/USER:" + s.dbUser,        "/PWD:" + s.dbPwd,
            "/WEBSERVER:" + s.host,    "/HYCOMMON:" + s.hyDb,      "/HYCOMMONUSER:" + s.hyUser,
            "/HYCOMMONPWD:" + s.hyPwd, "/TAVELIN:TavelinDb",       "/TAVELINUSER:tav_user",
            "/TAVELINPWD:tav-pass",    "/EXCHANGE:" + s.exchange,  "/LOG:" + s.log,
            "/VER:" + s.version};
}

void useServer(Generated& g) {
    g.settings.dbServer = g.server.folder.string();
    g.settings.dbUser = g.server.login;
    g.settings.dbPwd = g.server.password;
}

void generate(Generated& g, const std::filesystem::path& program, const std::string& jobLiteral,
              const std::vector<std::string>& extra) {
    useServer(g);
    auto args = commandLine(g.settings);
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = testing::runProgram(program, args);
    ASSERT_EQ(run.status, 0) << run.err;
    g.packageName = jobLiteral + "_" + g.settings.version + "_" + g.settings.host;
    g.package = testing::storedPackage(g.server, g.packageName);
}

Props packageProperties(const Settings& s, const std::string& packageName, bool logServer) {
    Props out = {Text("Name", packageName),
                 Bool("WriteCompletionStatusToNTEventLog", false),
                 Text("LogFileName", s.log + "\\" + packageName + "\\Masterlog.txt"),
                 Bool("FailOnError", false),
                 I4("PackagePriorityClass", 2),
                 I4("MaxConcurrentSteps", 4),
                 I4("LineageOptions", 0),
                 Bool("UseTransaction", true),
                 I4("TransactionIsolationLevel", 4096),
                 Bool("AutoCommitTransaction", true),
                 I4("RepositoryMetadataOptions", 0),
                 Bool("UseOLEDBServiceComponents", true),
                 Bool("LogToSQLServer", false)};
    if (logServer) out.push_back(Text("LogServerName", "(local)"));
    for (P p : {I4("LogServerFlags", logServer ? 256 : 0), Bool("FailPackageOnLogFailure", false),
                Bool("ExplicitGlobalVariables", false), I4("PackageType", 0)})
        out.push_back(p);
    return out;
}

void expectPasswords(const Generated& g, long sqlConnections) {
    const auto values = allUnsealedValues(g);
    EXPECT_EQ(std::count(values.begin(), values.end(), g.settings.hyPwd), sqlConnections);
    EXPECT_EQ(std::count(values.begin(), values.end(), g.settings.dbPwd), 0);
}

bool hasStatement(const std::vector<std::string>& lines, const std::string& statement) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        const auto b = l.find_first_not_of(" \t");
        return b != std::string::npos && l.compare(b, std::string::npos, statement) == 0;
    });
}

std::vector<std::string> allUnsealedValues(const Generated& g) {
    store::Server server(g.server.folder);
    const dts::ObjectPtr pkg = server.loadPackage(g.packageName, g.server.login, g.server.password);
    std::vector<std::string> out;
    std::function<void(const dts::Object&)> walk = [&](const dts::Object& o) {
        for (const auto& p : o.properties()) out.push_back(p.value.asText());
        for (const auto& c : o.collections())
            for (const auto& item : c->items()) walk(*item);
        for (const auto& [name, child] : o.children()) walk(*child);
    };
    walk(*pkg);
    return out;
}

}  // namespace quarn::reference_test
