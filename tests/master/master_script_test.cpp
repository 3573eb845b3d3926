// The values baked into the run scripts are VBScript string literals: a double quote in
// a setting is doubled, so that it can neither end the literal nor change the script.
// The scripts are only scanned here, never compiled or run.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "master/master_package.h"
#include "shell/command_line.h"
#include "shell/frame.h"
#include "store/server.h"
#include "tests/master/master_run.h"

namespace quarn::testing {
namespace {

// A script line taken apart by the VBScript rules for string literals: the literals'
// values ("" inside one stands for one quote) and the line with each literal emptied.
// A comment begins at an apostrophe outside a literal. No value when a literal is
// left open at the end of the line.
struct ScannedLine {
    std::vector<std::string> literals;
    std::string skeleton;
};

std::optional<ScannedLine> scanLine(const std::string& line) {
    ScannedLine out;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\'') {
            out.skeleton += line.substr(i);
            break;
        }
        if (c != '"') {
            out.skeleton += c;
            ++i;
            continue;
        }
        std::string value;
        ++i;
        for (;;) {
            if (i >= line.size()) return std::nullopt;
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    value += '"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += line[i++];
        }
        out.literals.push_back(value);
        out.skeleton += "\"\"";
    }
    return out;
}

TEST(ScriptLiteralScan, ReadsDoubledQuotesAndFindsOpenLiterals) {
    auto scanned = scanLine(R"(x "a""b", "" ' "open)");
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->literals, (std::vector<std::string>{"a\"b", ""}));
    EXPECT_EQ(scanned->skeleton, R"(x "", "" ' "open)");
    EXPECT_FALSE(scanLine(R"(x "a"b")"));
}

class HostileSettings : public ::testing::Test {
protected:
    static constexpr const char* kLogin = "o\"hara";
    static constexpr const char* kHost = "web\"01 x";

    void SetUp() override {
        store::Server(server.folder).addLogin(server.login, server.password, kLogin, "o-secret");
        // Quotes reach the settings only through the raw command line (the generator
        // programs refuse an argument that holds one). A value that holds a quote takes the
        // tokens up to the next one with a quote; the login comes last, so that its value
        // ends with the command line.
        shell::GeneratorSettings settings;
        shell::ParseCommandString("/DBSERVER:" + server.folder.string() +
                                      " /PWD:o-secret /VER:7.4 /WEBSERVER:\"web\"01 x\" /USER:\"o\"hara\"",
                                  settings);
        settings.PackageName = shell::composePackageName("Quarn_2.6_2_Master", settings);
        ASSERT_EQ(settings.PackageName, std::string("Quarn_2.6_2_Master_7.4_") + kHost);
        shell::BuildPackage(master::masterPackage(), settings);
        package = storedPackage(server, settings.PackageName);
    }

    TestServer server;
    dts::Json package;
};

TEST_F(HostileSettings, DoublesAQuoteInTheLoginAndTheHostName) {
    const auto lines = scriptLines(package, "DTSTask_DTSActiveScriptTask_1");
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[5], "     RunPackage \"Quarn_2.6_2_ImportCommonData_7.4_web\"\"01 x\"");
    EXPECT_EQ(lines[14], " lPack.LoadFromSQLServer \"" + server.folder.string() +
                             "\", \"o\"\"hara\", lSaPassword, false, , , , iPackName, nothing");
}

// Every line of every run script scans as VBScript: no literal is left open, the
// literals carry the settings exactly, and the text outside them is what the plain
// settings give.
TEST_F(HostileSettings, EveryScriptLineKeepsItsShape) {
    const std::vector<std::string> outsideLiterals = {
        "'**********************************************************************",
        "'  Visual Basic ActiveX Script",
        "'************************************************************************",
        "Function Main()",
        "If DTSGlobalVariables(\"\").Value Then",
        "RunPackage \"\"",
        "End If",
        "Main = DTSTaskExecResult_Success",
        "End Function",
        "",
        "Sub RunPackage( iPackName )",
        "Dim lPack, lSaPassword",
        "Set lPack = CreateObject(\"\")",
        "lSaPassword = DTSGlobalVariables(\"\").Value",
        "lPack.LoadFromSQLServer \"\", \"\", lSaPassword, false, , , , iPackName, nothing",
        "lPack.Execute",
        "End Sub",
    };
    const auto& tasks = items(package, "Tasks");
    ASSERT_EQ(tasks.size(), 14u);
    for (const auto& task : tasks) {
        const std::string name = prop(child(task, "CustomTask"), "Name");
        SCOPED_TRACE(name);
        const auto lines = scriptLines(package, name);
        ASSERT_EQ(lines.size(), outsideLiterals.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto scanned = scanLine(lines[i]);
            ASSERT_TRUE(scanned) << "line " << i + 1 << " leaves a literal open: " << lines[i];
            const std::size_t indent = scanned->skeleton.find_first_not_of(' ');
            EXPECT_EQ(indent == std::string::npos ? "" : scanned->skeleton.substr(indent), outsideLiterals[i])
                << "line " << i + 1;
            if (i == 5) {
                ASSERT_EQ(scanned->literals.size(), 1u);
                EXPECT_TRUE(scanned->literals[0].ends_with(std::string("_7.4_") + kHost)) << scanned->literals[0];
            }
            if (i == 14) {
                EXPECT_EQ(scanned->literals, (std::vector<std::string>{server.folder.string(), kLogin}));
            }
        }
    }
}

}  // namespace
}  // namespace quarn::testing
