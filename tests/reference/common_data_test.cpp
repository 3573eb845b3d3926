// Quarn_ImportCommonData: the stored common reference data package, held against the
// tables of its definition.
#include <gtest/gtest.h>

#include "tests/support/package_expect.h"
#include "tests/support/script_library.h"

namespace quarn::reference_test {
namespace {

using dts::Json;

// The job name as the generated package stores it; CommonJob hands it to the fixture template as
// its literal.
constexpr const char* kJob = "Quarn_2.6_2_ImportCommonData";

// Compile-time constants that GeneratedPackage<CommonJob> is instantiated with: the generator
// binary and the job name.
struct CommonJob {
    static constexpr const char* program = QUARN_COMMON_BIN;
    static constexpr const char* literal = kJob;
};
using CommonDataPackage = GeneratedPackage<CommonJob>;

// Each global is matched by position, so the order of the list is part of what is checked.
TEST_F(CommonDataPackage, GlobalVariablesInOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"LogObj", "<not displayable>"}, {"HomeCurrency", "<none>"}, {"EuroCurrency", "<none>"},
        {"SalesRateType", "<none>"},     {"Version", "2.6.0"},
    };
    const Json& globals = items(pkg(), "GlobalVariables");
    // Stopping here when the count differs keeps the loop below from indexing past the end of the
    // globals.
    ASSERT_EQ(globals.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        expectProps(globals[i], {Text("Name", expected[i].first), VarText("Value", expected[i].second)},
                    expected[i].first);
}

// The list order is the expected connection order, and names are compared exactly as they stand in
// the package. Only the flat-file entries name their ERP table.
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

// The last field of each entry is the step it waits on. Together they form the chain
// CreateLogFile, Import_Countries, Import_Transport_Carriers, CloseLogFile, and only CreateLogFile
// waits on none. The flag is set only on the two data-pump steps.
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
    expectTasks(*g_,
                {
                    {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_1"},  // Task_Sub1
                    {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_2"},  // Task_Sub2
                    {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_2"},          // Task_Sub3
                    {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_3"},          // Task_Sub4
                },
                "CloseLogFile");
}

// Joins a data-pump expectation with the three script details that the script test looks for.
struct ExpectedImport {
    ExpectedDataPump pump;
    std::string label;           // the required field's label
    std::string nameVariable;    // the local that holds the name
    std::string codeAssignment;  // how the code is taken from the row
};

// Built once as a function-local static and shared by both data-pump tests. The country code is
// read through LTrim, so leading blanks are dropped, while the carrier code is taken as read. The
// run tests show the same difference: "  NL" is stored as NL, but " UP" keeps its blank.
const std::vector<ExpectedImport>& imports() {
    static const std::vector<ExpectedImport> all = {
        {{{"DTSTask_DTSDataPumpTask_2", "Import Countries", 12, "tcmcs010", 21, "COUNTRY", "ImportCountries.txt"},
          "DTS.DataPumpTransformScript.1",
          2,
          {{"COUNTRYCODE", 1, 24, 3, 129, 0, 0, false}, {"COUNTRYNAME", 2, 8, 30, 129, 0, 0, false}},
          {{"FindKey", 2, {"SELECT COUNTRYCODE ", "FROM dbo.COUNTRY ", "WHERE COUNTRYCODE = ?"}}}},
         "Country Name",
         "lCountryName",
         "lCountryCode = LTrim(DTSSource(\"Col001\"))"},
        {{{"DTSTask_DTSDataPumpTask_3", "Import Transport Carriers", 14, "tcmcs080", 21, "TRANSPORTCARRIER",
           "ImportTransportCarriers.txt"},
          "DTS.DataPumpTransformScript.1",
          2,
          {{"CARRIERCODE", 1, 24, 3, 129, 0, 0, false},
           {"CARRIERNAME", 2, 8, 30, 129, 0, 0, false},
           {"URL", 3, 104, 255, 129, 0, 0, true}},
          {{"FindKey", 2, {"SELECT CARRIERCODE ", "FROM dbo.TRANSPORTCARRIER ", "WHERE CARRIERCODE = ?"}}}},
         "Carrier Name",
         "lCarrierName",
         "lCarrierCode = DTSSource(\"Col001\")"},
    };
    return all;
}

// Each import's task, connections, columns and lookup are checked against the same package graph.
TEST_F(CommonDataPackage, DataPumpTasksWithTransformationAndLookup) {
    for (const auto& e : imports()) expectDataPump(*g_, e.pump);
}

TEST_F(CommonDataPackage, ScriptsCarryTheStepConstantAndTheWholeLibrary) {
    // The library is taken without banners because the scripts carry it that way, as their closing
    // lines.
    const auto library = testing::library::carried({.banners = false});
    for (const auto& e : imports()) {
        SCOPED_TRACE(e.pump.task.description);
        const auto lines = taskScript(pkg(), e.pump.task.name);
        // The check is strictly greater than five header lines, the DTS_STEP constant, Function
        // Main and the library. This guarantees that indexes 5 and 6 and the tail slice below stay
        // in range, and that Main has at least one line of its own.
        ASSERT_GT(lines.size(), 7u + library.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), transformHeader(false));
        EXPECT_EQ(lines[5], "Const DTS_STEP = \"" + e.pump.task.description + "\"");
        EXPECT_EQ(lines[6], "Function Main()");
        // CheckRequiredFields, then LogException, whose "End Function" closes the script.
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(library.size()), lines.end()), library);
        EXPECT_TRUE(hasStatement(lines, e.codeAssignment));
        EXPECT_TRUE(hasStatement(lines, "If Not CheckRequiredFields(Array(" + e.nameVariable + ", \"" + e.label +
                                            "\")) Then"));
        // The lookup argument is the assignment text up to its first blank. For example,
        // "lCountryCode = LTrim(...)" gives "lCountryCode", so the expected statement is
        // Execute(lCountryCode).
        EXPECT_TRUE(hasStatement(lines, "lResult = DTSLookups(\"FindKey\").Execute(" +
                                            e.codeAssignment.substr(0, e.codeAssignment.find(' ')) + ")"));
    }
}


}  // namespace
}  // namespace quarn::reference_test
