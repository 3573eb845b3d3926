// Quarn_ImportTermsData: the stored terms package, held against the tables of its
// definition.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/package_expect.h"
#include "tests/support/script_library.h"

namespace quarn::reference_test {
namespace {

using dts::Json;

struct TermsJob {
    static constexpr const char* program = QUARN_TERMS_BIN;
    static constexpr const char* literal = "Quarn_2.6_2_ImportTermsData";
};
using TermsPackage = GeneratedPackage<TermsJob>;

TEST_F(TermsPackage, GlobalVariablesLogObjAndVersionOnly) {
    const Json& globals = items(pkg(), "GlobalVariables");
    ASSERT_EQ(globals.size(), 2u);
    expectProps(globals[0], {Text("Name", "LogObj"), VarText("Value", "<not displayable>")}, "LogObj");
    expectProps(globals[1], {Text("Name", "Version"), VarText("Value", "2.6.0")}, "Version");
}

TEST_F(TermsPackage, FourConnectionsShortSqlAndQuotedFlatFiles) {
    expectConnections(*g_, {
                               {1, "Microsoft OLE DB Provider for SQL Server", Kind::ShortSql},
                               {4, "tcmcs041", Kind::QuotedFlat, "tcmcs041"},
                               {3, "HYCommon", Kind::ShortSql},
                               {2, "Text File (Source)", Kind::QuotedFlat, "tcmcs013"},
                           });
}

TEST_F(TermsPackage, StepsNamedAfterTheirTasksAndTheirChain) {
    expectSteps(pkg(), {
                           {"DTSStep_DTSActiveScriptTask_1", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1", false,
                            ""},
                           {"DTSStep_DTSDataPumpTask_1", "Import Payment Terms", "DTSTask_DTSDataPumpTask_1", true,
                            "DTSStep_DTSActiveScriptTask_1"},
                           {"DTSStep_DTSActiveScriptTask_2", "Close Log File", "DTSTask_DTSActiveScriptTask_2",
                            false, "DTSStep_DTSDataPumpTask_2"},
                           {"DTSStep_DTSDataPumpTask_2", "Import Delivery Terms", "DTSTask_DTSDataPumpTask_2", true,
                            "DTSStep_DTSDataPumpTask_1"},
                       });
}

TEST_F(TermsPackage, TasksInBuilderOrderCloseLogBeforeDeliveryTerms) {
    expectTasks(*g_,
                {
                    {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_1"},  // Task_Sub1
                    {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_1"},          // Task_Sub2
                    {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_2"},  // Task_Sub3
                    {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_2"},          // Task_Sub4
                },
                "Close Log File");
}

struct ExpectedTermImport {
    ExpectedDataPump pump;
    // The messages, each as the statement that writes it (indentation aside).
    std::vector<std::string> messages;
    std::vector<std::string> conversions;  // statements that turn the row's fields into values
};

const std::vector<ExpectedTermImport>& termImports() {
    static const std::vector<ExpectedTermImport> all = {
        {{{"DTSTask_DTSDataPumpTask_1", "Import Payment Terms", 2, "tcmcs013", 3, "PAYMENTTERM",
          "ImportPaymentTerms.txt", 0, 0},
         "DTSPump.DataPumpTransformScript",
         4,
         {{"PAYMENTTERMCODE", 1, 8, 10, 130, 0, 0, false},
          {"DESCRIPTION", 2, 104, 100, 130, 0, 0, true},
          {"PAYMENTPERIOD", 3, 120, 0, 2, 0, 0, true}},
         {{"FindKey", 3, {"SELECT     PAYMENTTERMCODE", "FROM         dbo.PAYMENTTERM", "WHERE ", "    (PAYMENTTERMCODE = ?)"}}}},
         {"LogException DTS_STEP, \"WARNING - Payment Term  (\" & lPaymentTermCode & \") already present. Hence "
          "skipped\", 1, \"\"",
          "LogException DTS_STEP, \"WARNING - Unknown Payment Period Type for Payment Term  (\" & lPaymentTermCode "
          "& \").  Assumed as days.\", 0, \"\""},
         {"lPaymentTermCode = Trim(DTSSource(\"Col001\"))", "lPayPeriod = Trim(DTSSource(\"Col003\"))",
          "lPeriodType = CInt(Trim(DTSSource(\"Col004\")))", "lPayPeriod = lPayPeriod * 30",
          "DTSDestination(\"DESCRIPTION\") = DTSSource(\"Col002\")"}},
        {{{"DTSTask_DTSDataPumpTask_2", "Import Delivery Terms", 4, "tcmcs041", 3, "DELIVERYTERM",
          "ImportDeliveryTerms.txt", 0, 0},
         "DTSPump.DataPumpTransformScript",
         5,
         {{"DELIVERYTERMCODE", 1, 8, 10, 130, 0, 0, false},
          {"DESCRIPTION", 2, 104, 100, 130, 0, 0, true},
          {"CASHONDELIVERY", 3, 24, 0, 11, 0, 0, false},
          {"CARRIAGEPAID", 4, 24, 0, 11, 0, 0, false},
          {"POINTOFTITLEPASSAGE", 5, 24, 0, 17, 0, 0, false}},
         {{"FindKey", 3, {"SELECT     DELIVERYTERMCODE", "FROM         dbo.DELIVERYTERM", "WHERE     (DELIVERYTERMCODE = ?)"}}}},
         {"LogException DTS_STEP, \"WARNING - Delivery Term  (\" & lDeliveryTermCode & \") already present. Hence "
          "skipped\", 1, \"\""},
         {"lDeliveryTermCode = Trim(DTSSource(\"Col001\"))", "lCash = CInt(Trim(DTSSource(\"Col003\")))",
          "lCarriage = CInt(Trim(DTSSource(\"Col004\")))",
          "DTSDestination(\"POINTOFTITLEPASSAGE\") = CInt(Trim(DTSSource(\"Col005\")))",
          "DTSDestination(\"DESCRIPTION\") = DTSSource(\"Col002\")"}},
    };
    return all;
}

TEST_F(TermsPackage, DataPumpTasksWithTheirDeviations) {
    for (const auto& e : termImports()) expectDataPump(*g_, e.pump);
}

TEST_F(TermsPackage, ScriptsShortHeaderStepInsideMainAndLogExceptionAlone) {
    const auto logException = testing::library::carried({.checkRequiredFields = false, .banners = false});
    for (const auto& e : termImports()) {
        SCOPED_TRACE(e.pump.task.description);
        const auto lines = taskScript(pkg(), e.pump.task.name);
        ASSERT_GT(lines.size(), 5u + logException.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), transformHeader(true));
        EXPECT_EQ(lines[3], "Function Main()");
        EXPECT_EQ(lines[4], "   const DTS_STEP = \"" + e.pump.task.description + "\"");
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(logException.size()), lines.end()),
                  logException);
        // Main and LogException, nothing else.
        const auto functions = std::count_if(lines.begin(), lines.end(),
                                             [](const std::string& l) { return l.starts_with("Function "); });
        EXPECT_EQ(functions, 2);
        for (const auto& m : e.messages) EXPECT_TRUE(hasStatement(lines, m)) << m;
        for (const auto& c : e.conversions) EXPECT_TRUE(hasStatement(lines, c)) << c;
    }
}


}  // namespace
}  // namespace quarn::reference_test
