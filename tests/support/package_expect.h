#pragma once
// A generator run into a test server with the tests' command line and its stored package
// read back, and the comparisons that hold a stored object's properties against a table:
// property names in order, each with its type and value.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/package_json.h"
#include "tests/support/test_support.h"

namespace quarn::reference_test {

// Reading the stored document.
using testing::prop;

// One expected property. `any` accepts every value of the type (a machine's name);
// `secret` expects a sealed value, which the stored document shows masked.
struct P {
    std::string name;
    std::string type;
    dts::Json value;
    bool variant = false;
    bool any = false;
    bool secret = false;
};

P Text(std::string name, std::string value);
P Bool(std::string name, bool value);
P I4(std::string name, int value);

using Props = std::vector<P>;

// Compares the object's properties, in stored order, with the table.
void expectProps(const dts::Json& object, const Props& expected, const std::string& where);

// The settings that the tests pass on the command line.
struct Settings {
    std::string dbServer, dbUser = "sa", dbPwd = "sa-secret";
    std::string host = "web01", version = "7.1";
    std::string hyDb = "HYC_Db", hyUser = "hy_user", hyPwd = "hy-pass";
    std::string exchange = "C:\\ERP Exchange\\out", log = "D:\\Quarn Logs";
};
std::vector<std::string> commandLine(const Settings& s);

// Runs the generator into a fresh server and reads the stored package back.
struct Generated {
    testing::TestServer server;
    Settings settings;
    std::string packageName;
    dts::Json package;
};
// Points the settings at the server's folder and its login.
void useServer(Generated& g);
// Runs the program with commandLine(g.settings) and the extra options after it.
void generate(Generated& g, const std::filesystem::path& program, const std::string& jobLiteral,
              const std::vector<std::string>& extra = {});

// A test suite that generates its package once; Job names the program and its literal.
template <class Job>
class GeneratedPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setUp_.run([] {
            g_ = new Generated;
            generate(*g_, Job::program, Job::literal);
        });
    }
    static void TearDownTestSuite() {
        delete g_;
        g_ = nullptr;
    }
    void SetUp() override { setUp_.check(); }
    static const dts::Json& pkg() { return g_->package; }
    static const Settings& settings() { return g_->settings; }
    static inline testing::SuiteSetUp setUp_;
    static inline Generated* g_ = nullptr;
};

// The package keeps HYCommonPwd once in each SQL connection and DbPwd nowhere.
void expectPasswords(const Generated& g, long sqlConnections);

// The frame's package properties, with LogServerName when the package logs to the server.
Props packageProperties(const Settings& s, const std::string& packageName, bool logServer);

// Whether the lines hold the statement, indentation aside.
bool hasStatement(const std::vector<std::string>& lines, const std::string& statement);

// Every property value of the stored package, secrets unsealed (for what a package keeps).
std::vector<std::string> allUnsealedValues(const Generated& g);

}  // namespace quarn::reference_test
