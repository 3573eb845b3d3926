// Every script text that the generators write compiles in the script host, so that a
// syntax error in a generated script fails here and not when a package runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/data_tasks.h"
#include "store/server.h"
#include "tests/jobs/generators.h"
#include "tests/support/script_library.h"
#include "tests/support/test_support.h"
#include "vbs/vbs.h"

namespace {

using namespace quarn::testing;
namespace library = quarn::testing::library;

// The scripts of a package: each task's ActiveX script and each transformation's text.
std::vector<std::pair<std::string, std::string>> scriptsOf(const dts::Object& package) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& task : package.collection("Tasks").items()) {
        auto custom = task->child("CustomTask");
        const std::string name = custom->get("Name").asText();
        if (custom->className() == "DTSActiveScriptTask") out.emplace_back(name, custom->get("ActiveXScript").asText());
        if (custom->className() == "DTSDataPumpTask" || custom->className() == "DTSDataDrivenQueryTask")
            for (const auto& t : custom->collection("Transformations").items())
                out.emplace_back(name, t->collection("TransformServerProperties").Item("Text")->get("Value").asText());
    }
    return out;
}

// Every generator run once into one server, with a log folder that holds line breaks,
// which no literal can hold, and a blank: the script texts built from it must stay well
// formed. (A quote cannot reach a setting through the arguments; the literals' quotes are
// tested with the literals.)
class GeneratedScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setUp_.run([] {
            srv_ = new TestServer;
            for (const auto& program : generators()) {
                auto r = runProgram(program, {"/DBSERVER:" + srv_->folder.string(), "/PWD:" + srv_->password,
                                              "/VER:2.6", "/WEBSERVER:web01", "/USER:sa", "/LOG:C:\\my lo\r\ngs\r"});
                ASSERT_EQ(r.status, 0) << program << ": " << r.err;
            }
        });
    }
    static void TearDownTestSuite() {
        delete srv_;
        srv_ = nullptr;
    }
    void SetUp() override { setUp_.check(); }
    // The scripts of every stored package, by package name.
    static std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> packages() {
        quarn::store::Server server(srv_->folder);
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> out;
        for (const auto& info : server.listPackages())
            out.emplace_back(info.name, scriptsOf(*server.loadPackage(info.name, "sa", srv_->password)));
        return out;
    }
    static inline SuiteSetUp setUp_;
    static inline TestServer* srv_ = nullptr;
};

TEST_F(GeneratedScripts, EveryScriptOfEveryGeneratorCompilesAndHasItsEntry) {
    const auto all = packages();
    EXPECT_EQ(all.size(), generators().size());
    ASSERT_GE(all.size(), 4u);
    for (const auto& [name, scripts] : all) {
        EXPECT_FALSE(scripts.empty()) << name;
        for (const auto& [task, text] : scripts) {
            SCOPED_TRACE(name + " / " + task);
            std::shared_ptr<const vbs::Script> script;
            ASSERT_NO_THROW(script = vbs::Script::compile(text, task));
            EXPECT_TRUE(script->hasProcedure("Main"));
        }
    }
}

// The lines without their leading blanks and tabs: the packages indent the shared
// functions each in their own way, and the package tests check the indentation.
library::Lines trimmed(const library::Lines& lines) {
    library::Lines out;
    for (const auto& l : lines) out.push_back(l.substr(std::min(l.find_first_not_of(" \t"), l.size())));
    return out;
}

// Every script that carries a function of the shared library carries it word for word,
// and each package carries it in as many scripts as its definition says.
TEST_F(GeneratedScripts, EveryCarriedLibraryFunctionIsTheSharedText) {
    struct Function {
        std::string head;
        library::Lines text;
    };
    const library::Lines strToNum = library::strToNum();  // its four comment lines first
    const std::vector<Function> functions = {
        {"Function CheckRequiredFields(", library::checkRequiredFields()},
        {"Function LogException(", quarn::shell::logExceptionFunction()},
        {"Function StrToNum(", library::Lines(strToNum.begin() + 4, strToNum.end())},
    };
    // Package (its job literal) and the number of scripts carrying CheckRequiredFields,
    // LogException and StrToNum.
    const std::vector<std::pair<std::string, std::vector<int>>> carriers = {
        {"Quarn_2.6_2_ImportCommonData_", {2, 2, 0}},      {"Quarn_2.6_2_ImportTermsData_", {0, 2, 0}},
        {"Quarn_2.6_2_ImportCurrencyData_", {3, 3, 2}},    {"Quarn_2.6_2_ImportBPData_", {2, 2, 0}},
        {"Quarn_2.6_2_ImportSupplierData_", {2, 2, 0}},    {"Quarn_2.6_2_ImportCustomerData_", {6, 6, 2}},
        {"Quarn_2.6_2_ImportAddressData_", {2, 2, 0}},     {"Quarn_2.6_2_ImportProductData_", {5, 5, 0}},
        {"Quarn_2.6_2_ImportProductPriceData_", {1, 1, 1}}, {"Quarn_2.6_2_ImportEmployeeData_", {1, 1, 0}},
        {"Quarn_2.6_2_ImportWorkCenterData_", {1, 1, 0}},   {"Quarn_2.6_2_ImportWarehouseData_", {1, 1, 0}},
        {"Quarn_2.6_2_ImportCommodityData_", {0, 0, 0}},    {"Quarn_2.6_2_Master_", {0, 0, 0}},
    };
    std::vector<std::pair<std::string, std::vector<int>>> counted;
    for (const auto& [name, scripts] : packages()) {
        std::vector<int> counts(functions.size(), 0);
        for (const auto& [task, text] : scripts) {
            SCOPED_TRACE(name + " / " + task);
            const auto lines = trimmed(crlfLines(text));
            for (std::size_t f = 0; f < functions.size(); ++f) {
                const auto at = std::find_if(lines.begin(), lines.end(),
                                             [&](const std::string& l) { return l.starts_with(functions[f].head); });
                if (at == lines.end()) continue;
                ++counts[f];
                const auto expected = trimmed(functions[f].text);
                ASSERT_GE(lines.end() - at, static_cast<long>(expected.size()));
                EXPECT_EQ(library::Lines(at, at + static_cast<long>(expected.size())), expected);
            }
        }
        counted.emplace_back(name.substr(0, name.find("_2.6_web01")) + "_", counts);
    }
    std::sort(counted.begin(), counted.end());
    auto expected = carriers;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(counted, expected);
}

// Every package's log-closing task runs the shared CloseLogFile script, whatever its
// indentation and the local name of the stream; the commodity package guards its close
// instead, and the master package has no log.
TEST_F(GeneratedScripts, EveryLogClosingTaskIsTheSharedScript) {
    quarn::store::Server server(srv_->folder);
    std::vector<std::string> closing;
    for (const auto& info : server.listPackages()) {
        if (info.name.starts_with("Quarn_2.6_2_ImportCommodityData")) continue;  // the commodity package's own tests
        const auto pkg = server.loadPackage(info.name, "sa", srv_->password);
        for (const auto& task : pkg->collection("Tasks").items()) {
            const auto custom = task->child("CustomTask");
            const std::string description = custom->get("Description").asText();
            if (description != "CloseLogFile" && description != "Close Log File") continue;
            SCOPED_TRACE(info.name);
            closing.push_back(info.name.substr(0, info.name.find("_2.6_web01")));
            const auto lines = trimmed(crlfLines(custom->get("ActiveXScript").asText()));
            ASSERT_GT(lines.size(), 4u);
            const library::Lines body(lines.begin() + 3, lines.end());
            const std::string variable = lines[4].substr(4);  // "Dim <name>"
            EXPECT_TRUE(variable == "lLogFile" || variable == "LogObj") << variable;
            EXPECT_EQ(body, trimmed(library::closeLogFile(variable)));
        }
    }
    std::sort(closing.begin(), closing.end());
    EXPECT_EQ(closing, (std::vector<std::string>{
                           "Quarn_2.6_2_ImportAddressData", "Quarn_2.6_2_ImportBPData", "Quarn_2.6_2_ImportCommonData",
                           "Quarn_2.6_2_ImportCurrencyData", "Quarn_2.6_2_ImportCustomerData",
                           "Quarn_2.6_2_ImportEmployeeData", "Quarn_2.6_2_ImportProductData",
                           "Quarn_2.6_2_ImportProductPriceData", "Quarn_2.6_2_ImportSupplierData",
                           "Quarn_2.6_2_ImportTermsData", "Quarn_2.6_2_ImportWarehouseData",
                           "Quarn_2.6_2_ImportWorkCenterData"}));
}

}  // namespace
