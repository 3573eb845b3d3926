#pragma once
// The night job's test server, shared by its test files: the login hyuser, the table ITEM,
// an export file of three rows, the log folders of the two packages, the password file of
// sa, and the packages Master and Prices stored; and the night's command line on them.
// For test files that define QUARN_NIGHT_BIN.
#include <gtest/gtest.h>

#include <filesystem>
#include <ctime>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "model/object.h"
#include "store/server.h"
#include "tests/support/database_support.h"
#include "tests/support/test_support.h"
#include "tests/support/waiting_package.h"

namespace quarn::testing {

// The night's ID, as its first line gives it.
inline std::string idOf(const std::string& out) {
    std::smatch m;
    static const std::regex started("^night (\\d{4}-\\d{2}-\\d{2}_\\d{6}(?:-\\d+)?): started\n");
    return std::regex_search(out, m, started) ? m[1].str() : std::string();
}

// How often a test tries to start a night within the second that it set up: a loaded machine
// (or the sanitizer build) may start the night only in the next second, several times in a row.
constexpr int kSecondAttempts = 20;

// The second now in UTC, written as a night's ID writes it (with the machine's zone UTC).
inline std::string utcSecondNow() {
    char now[32];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(now, sizeof now, "%Y-%m-%d_%H%M%S", &tm);
    return now;
}

// Every text of the object and of the objects below it with `from` replaced by `to`; how many
// texts changed.
inline int replaceText(dts::Object& object, const std::string& from, const std::string& to) {
    int changed = 0;
    for (const dts::Property& p : std::vector<dts::Property>(object.properties())) {
        if (p.value.type != dts::ValueType::Text) continue;
        std::string text = p.value.text;
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
        if (text == p.value.text) continue;
        dts::Value value = p.value;
        value.text = text;
        object.put(p.name, value);
        ++changed;
    }
    for (const auto& c : object.collections())
        for (const auto& item : c->items()) changed += replaceText(*item, from, to);
    for (const auto& [name, child] : object.children()) changed += replaceText(*child, from, to);
    return changed;
}

class NightFixture : public ::testing::Test {
protected:
    // With `masterWaits`, the master waits in its step Wait until the test lets it go.
    explicit NightFixture(bool masterWaits) : masterWaits_(masterWaits) {}

    void SetUp() override {
        addLogin(srv, "hyuser", "hy-pw");
        runSql(srv, "HYCommon", "CREATE TABLE dbo.ITEM (CODE nvarchar(5) NOT NULL)");
        writeFile(srv.dir / "exchange" / "items", "A\r\nB\r\nC\r\n");
        std::filesystem::create_directories(srv.dir / "logs" / "Master");
        std::filesystem::create_directories(srv.dir / "logs" / "Prices");
        writePasswordFile(passwordFile(), srv.password);
        store::Server server(srv.folder);
        server.savePackage(*package("Master", true), "sa", srv.password);
        server.savePackage(*package("Prices", false), "sa", srv.password);
    }

    // The master (waiting in its step Wait until the test lets it go, where the fixture says
    // so) loads the three rows of the export file into ITEM; it declares SaPassword, as the
    // master package does. The price package only loads them.
    dts::ObjectPtr package(const std::string& name, bool master) const {
        if (!master) return itemsPackage(srv, name, std::nullopt);
        return itemsPackage(srv, name,
                            masterWaits_ ? std::optional<WaitFiles>(WaitFiles{started(), release()}) : std::nullopt,
                            {{"SaPassword", dts::Value::VarText("")}});
    }

    std::filesystem::path started() const { return srv.dir / "started"; }
    std::filesystem::path release() const { return srv.dir / "release"; }
    std::filesystem::path passwordFile() const { return srv.dir / "sa.password"; }
    std::filesystem::path archive() const { return srv.dir / "archive"; }

    std::vector<std::string> args(const std::filesystem::path& server, const std::filesystem::path& exchange) const {
        return {server.string(),   "sa",
                "Master",          "Prices",
                "--password-file", passwordFile().string(),
                "--exchange",      exchange.string(),
                "--logs",          (srv.dir / "logs").string(),
                "--archive",       archive().string()};
    }
    std::vector<std::string> args() const { return args(srv.folder, srv.dir / "exchange"); }

    // The night's arguments with its master and its price package both the package Quick, one
    // package without steps (it declares SaPassword, as the master does), so that the night is
    // quick.
    std::vector<std::string> quickArgs() const {
        auto empty = dts::Object::newPackage();
        empty->put("Name", dts::Value::Text("Quick"));
        auto password = empty->collection("GlobalVariables").New("SaPassword");
        password->put("Value", dts::Value::VarText(""));
        empty->collection("GlobalVariables").Add(password);
        store::Server(srv.folder).savePackage(*empty, "sa", srv.password);
        std::vector<std::string> quick = args();
        quick[2] = "Quick";
        quick[3] = "Quick";
        return quick;
    }

    // The package Loader (storeLoaderPackage): a master of one step that loads the package
    // `name` from the test's server folder and runs it; it declares SaPassword, as the master
    // package does, and logs in with it, as the master's scripts do (the night gives it the
    // password).
    // With a switch, the step loads the package only while the global variable RunStep, stored
    // with that value, is true, as the master's steps do.
    void storeLoader(const std::string& name, std::optional<bool> runStep = std::nullopt) const {
        storeLoaderPackage(srv, name);
        store::Server server(srv.folder);
        auto loader = server.loadPackage("Loader", "sa", srv.password);
        auto& globals = loader->collection("GlobalVariables");
        for (const auto& [global, value] : {std::pair{"SaPassword", dts::Value::VarText("")},
                                           std::pair{"RunStep", dts::Value::VarBool(runStep.value_or(true))}}) {
            if (!runStep && std::string(global) == "RunStep") continue;
            auto variable = globals.New(global);
            variable->put("Value", value);
            globals.Add(variable);
        }
        auto custom = loader->collection("Tasks").items().front()->child("CustomTask");
        std::string script = custom->get("ActiveXScript").asText();
        const std::string password = "\"" + srv.password + "\"";
        script.replace(script.find(password), password.size(), "DTSGlobalVariables(\"SaPassword\").Value");
        if (runStep) {
            script.replace(script.find("For i = 1 To 1: "), 16, "If DTSGlobalVariables(\"RunStep\").Value Then\r\n");
            script.replace(script.find("\r\nNext\r\n"), 8, "\r\nEnd If\r\n");
        }
        custom->put("ActiveXScript", dts::Value::Text(script));
        server.savePackage(*loader, "sa", srv.password);
    }

    std::string items() const { return query(srv, "HYCommon", "SELECT COUNT(*) FROM dbo.ITEM")[0][0]; }
    // The names in the archive, sorted.
    std::set<std::string> archived() const {
        std::set<std::string> names;
        if (!std::filesystem::exists(archive())) return names;
        for (const auto& e : std::filesystem::directory_iterator(archive())) names.insert(e.path().filename().string());
        return names;
    }

    TestServer srv;

private:
    bool masterWaits_;
};

}  // namespace quarn::testing
