// Quarn_ImportCommonData: the stored common reference data package, held against the
// tables of its definition.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/data_tasks.h"
#include "tests/reference/package_expect.h"

namespace quarn::reference_test {
namespace {

using dts::Json;
using testing::customTask;
using testing::items;
using testing::prop;

constexpr const char* kJob = "Quarn_2.6_2_ImportCommonData";

struct CommonJob {
    static constexpr const char* program = QUARN_COMMON_BIN;
    static constexpr const char* literal = kJob;
};
using CommonDataPackage = GeneratedPackage<CommonJob>;

TEST_F(CommonDataPackage, StoredUnderItsNameWithTheFrameProperties) {
    EXPECT_EQ(g_->packageName, "Quarn_2.6_2_ImportCommonData_7.1_web01");
    expectProps(pkg(), packageProperties(settings(), g_->packageName, false), "package");
}

TEST_F(CommonDataPackage, GlobalVariablesInOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"LogObj", "<not displayable>"}, {"HomeCurrency", "<none>"}, {"EuroCurrency", "<none>"},
        {"SalesRateType", "<none>"},     {"Version", "2.6.0"},
    };
    const Json& globals = items(pkg(), "GlobalVariables");
    ASSERT_EQ(globals.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        expectProps(globals[i], {Text("Name", expected[i].first), VarText("Value", expected[i].second)},
                    expected[i].first);
}

TEST_F(CommonDataPackage, EightConnectionsInOrderOnTheirTemplates) {
    expectConnections(*g_, {
                               {18, "HYCommon (Trabsport Carriers)", Kind::FullSql},
                               {19, "tcmcs008 (Currency Rates) Copy", Kind::FlatCopy, "tcmcs008"},
                               {22, "HYCommon (Currencies) Copy", Kind::FullSql},
                               {2, "HYCommon Lookup", Kind::FullSql},
                               {16, "HYCommon (Countries)", Kind::FullSql},
                               {21, "HYCommon (Transport Carriers)", Kind::FullSql},
                               {12, "tcmcs010 (Countries)", Kind::Flat, "tcmcs010"},
                               {14, "tcmcs080 (Forwarding Agents)", Kind::Flat, "tcmcs080"},
                           });
}

TEST_F(CommonDataPackage, StepsAndTheirOnCompletionChain) {
    expectSteps(pkg(), {
                           {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1", false, ""},
                           {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2", false,
                            "Import_Transport_Carriers"},
                           {"Import_Countries", "Import Countries", "DTSTask_DTSDataPumpTask_2", true,
                            "CreateLogFile"},
                           {"Import_Transport_Carriers", "Import Transport Carriers", "DTSTask_DTSDataPumpTask_3",
                            true, "Import_Countries"},
                       });
}

TEST_F(CommonDataPackage, TasksInBuilderOrder) {
    const Json& tasks = items(pkg(), "Tasks");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_1"},
        {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_2"},
        {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_2"},
        {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_3"},
    };
    ASSERT_EQ(tasks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Json& custom = testing::child(tasks[i], "CustomTask");
        EXPECT_EQ(custom.at("class"), expected[i].first);
        EXPECT_EQ(prop(custom, "Name"), expected[i].second);
    }
    const std::string logFolder = settings().log + "\\" + g_->packageName;
    expectLogTask(customTask(pkg(), "DTSTask_DTSActiveScriptTask_1"), "DTSTask_DTSActiveScriptTask_1",
                  "CreateLogFile", logFolder);
    expectLogTask(customTask(pkg(), "DTSTask_DTSActiveScriptTask_2"), "DTSTask_DTSActiveScriptTask_2",
                  "CloseLogFile", logFolder);
}

struct ExpectedImport {
    PumpTask task;
    std::vector<Column> destination;
    Lookup lookup;
    std::string step;             // DTS_STEP
    std::string label;            // the required field's label
    std::string codeAssignment;   // how the code is taken from the row
};

const std::vector<ExpectedImport>& imports() {
    static const std::vector<ExpectedImport> all = {
        {{"DTSTask_DTSDataPumpTask_2", "Import Countries", 12, "tcmcs010", 21, "COUNTRY", "ImportCountries.txt"},
         {{"COUNTRYCODE", 1, 24, 3, 129, 0, 0, false}, {"COUNTRYNAME", 2, 8, 30, 129, 0, 0, false}},
         {"FindKey", 2, {"SELECT COUNTRYCODE ", "FROM dbo.COUNTRY ", "WHERE COUNTRYCODE = ?"}},
         "Import Countries",
         "Country Name",
         "lCountryCode = LTrim(DTSSource(\"Col001\"))"},
        {{"DTSTask_DTSDataPumpTask_3", "Import Transport Carriers", 14, "tcmcs080", 21, "TRANSPORTCARRIER",
          "ImportTransportCarriers.txt"},
         {{"CARRIERCODE", 1, 24, 3, 129, 0, 0, false},
          {"CARRIERNAME", 2, 8, 30, 129, 0, 0, false},
          {"URL", 3, 104, 255, 129, 0, 0, true}},
         {"FindKey", 2, {"SELECT CARRIERCODE ", "FROM dbo.TRANSPORTCARRIER ", "WHERE CARRIERCODE = ?"}},
         "Import Transport Carriers",
         "Carrier Name",
         "lCarrierCode = DTSSource(\"Col001\")"},
    };
    return all;
}

std::string trimmed(const std::string& line) {
    const auto b = line.find_first_not_of(" \t");
    return b == std::string::npos ? "" : line.substr(b);
}

TEST_F(CommonDataPackage, DataPumpTasksWithTransformationAndLookup) {
    for (const auto& e : imports()) {
        SCOPED_TRACE(e.task.description);
        const Json& custom = customTask(pkg(), e.task.name);
        expectProps(custom, dataPumpTask(e.task, settings(), g_->packageName), e.task.name);

        const Json& transformations = items(custom, "Transformations");
        ASSERT_EQ(transformations.size(), 1u);
        const Json& t = transformations[0];
        expectProps(t, transformation("DTS.DataPumpTransformScript.1"), "transformation");
        expectColumns(items(t, "SourceColumns"), erpColumns(2), "source");
        expectColumns(items(t, "DestinationColumns"), e.destination, "destination");
        // A data pump declares no query columns.
        for (const char* queryColumns : {"InsertQueryColumns", "UpdateQueryColumns"}) {
            for (const auto& c : custom.at("collections"))
                if (c.at("name") == queryColumns) {
                    EXPECT_TRUE(c.at("items").empty()) << queryColumns;
                }
        }
        expectLookups(custom, {e.lookup}, e.task.name);
    }
}

TEST_F(CommonDataPackage, ScriptsCarryTheStepConstantAndTheWholeLibrary) {
    const auto checkFields = shell::checkRequiredFieldsFunction();
    const auto logException = shell::logExceptionFunction();
    for (const auto& e : imports()) {
        SCOPED_TRACE(e.task.description);
        const Json& t = items(customTask(pkg(), e.task.name), "Transformations")[0];
        const auto lines = scriptLines(t);
        ASSERT_GT(lines.size(), 7u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), transformHeader(false));
        EXPECT_EQ(lines[5], "Const DTS_STEP = \"" + e.step + "\"");
        EXPECT_EQ(lines[6], "Function Main()");
        EXPECT_EQ(lines.back(), "End Function");

        // CheckRequiredFields, then LogException, which closes the script.
        std::vector<std::string> library = checkFields;
        library.insert(library.end(), logException.begin(), logException.end());
        ASSERT_GE(lines.size(), library.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(library.size()), lines.end()), library);

        std::vector<std::string> body;
        for (const auto& l : lines) body.push_back(trimmed(l));
        auto has = [&](const std::string& line) { return std::find(body.begin(), body.end(), line) != body.end(); };
        EXPECT_TRUE(has(e.codeAssignment));
        const std::string name = e.step == "Import Countries" ? "lCountryName" : "lCarrierName";
        EXPECT_TRUE(has("If Not CheckRequiredFields(Array(" + name + ", \"" + e.label + "\")) Then"));
    }
}

TEST_F(CommonDataPackage, KeepsTheHYCommonPasswordAndNeverTheServerPassword) { expectPasswords(*g_, 5); }

TEST(CommonDataEmptySettings, EmptyFoldersAndDatabaseLeaveTheirPartsEmpty) {
    testing::TestServer server;
    const auto run = testing::runProgram(
        QUARN_COMMON_BIN, {"/DBSERVER:" + server.folder.string(), "/USER:sa", "/PWD:" + server.password});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json pkg = testing::storedPackage(server, std::string(kJob) + "__");
    const Json& country = customTask(pkg, "DTSTask_DTSDataPumpTask_2");
    EXPECT_EQ(prop(country, "SourceObjectName"), "\\tcmcs010");
    EXPECT_EQ(prop(country, "DestinationObjectName"), "[].[dbo].[COUNTRY]");
    EXPECT_EQ(prop(country, "ExceptionFileName"), "\\" + std::string(kJob) + "__\\ImportCountries.txt");
    EXPECT_EQ(prop(pkg, "LogFileName"), "\\" + std::string(kJob) + "__\\Masterlog.txt");
    EXPECT_EQ(prop(testing::itemNamed(pkg, "Connections", "tcmcs010 (Countries)"), "DataSource"), "\\tcmcs010");
}

}  // namespace
}  // namespace quarn::reference_test
