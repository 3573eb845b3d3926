// Numbers that an export file writes as text, pumped into numeric columns by a package stored
// on the server and run through quarn_run as a user runs it.
#include <gtest/gtest.h>

#include "shell/data_tasks.h"
#include "shell/frame.h"
#include "store/server.h"
#include "tests/support/package_run.h"

namespace {

using namespace quarn;
using namespace quarn::testing;

class NumberTextRun : public PackageRun {};

// A number written with thousands separators (or the locale's currency symbol) arrives in a
// numeric(38,10) column with every digit, read as the script's CDbl and CCur read it; a number
// beyond the column and a text that is no number go to the exception file, each with its line.
TEST_F(NumberTextRun, ANumberWithThousandsSeparatorsArrivesWithEveryDigit) {
    runSql(srv, "HYCommon", "CREATE TABLE dbo.W (CODE nvarchar(5) NOT NULL, AMOUNT numeric(38,10) NULL)");
    writeFile(srv.dir / "exchange" / "wide",
              "A\t1,234,567,890.0123456789\r\n"
              "B\t-1,234.56789012345678\r\n"
              "C\t$1,000.50\r\n"
              "D\t12,345,678,901,234,567,890,123,456,789.5\r\n"
              "E\t1,2x\r\n"
              "F\t9,999.99999999995\r\n");
    std::filesystem::create_directories(srv.dir / "logs" / "Wide");
    shell::DataTaskDef pump{.name = "DTSTask_DTSDataPumpTask_1",
                            .description = "Wide",
                            .sourceConnectionId = 11,
                            .erpTable = "wide",
                            .destinationConnectionId = 1,
                            .destinationTable = "W",
                            .exceptionFile = "Wide.txt",
                            .maximumErrorCount = 9999,
                            .insertCommitSize = 0};
    pump.transformation = {.progId = "DTS.DataPumpTransformScript.1",
                           .source = shell::erpFields(2),
                           .destination = {shell::column::varWText("CODE", 5), {"AMOUNT", 0, 0, 131, 38, 10, true}},
                           .script = {.step = "Wide",
                                      .main = {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(\"Col001\")",
                                               "\tDTSDestination(\"AMOUNT\") = DTSSource(\"Col002\")",
                                               "\tMain = DTSTransformStat_OK", "End Function"},
                                      .checkRequiredFields = false,
                                      .logException = false}};
    shell::PackageDefinition def{.jobLiteral = "Wide"};
    def.connections = {{1, "HYCommon", shell::ConnectionTemplate::FullSql},
                       {11, "wide", shell::ConnectionTemplate::FlatFile, "wide"}};
    def.steps = {{pump.name, pump.name, pump.name}};
    def.tasks = {shell::dataPumpTask(pump)};
    store::Server(srv.folder).savePackage(*shell::BuildPackageObject(def, testRunSettings(srv, "Wide")), "sa",
                                          srv.password);

    const auto r = run("Wide");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("step DTSTask_DTSDataPumpTask_1: succeeded, 6 read, 4 written, 2 failed"), std::string::npos)
        << r.out;
    EXPECT_EQ(rows("SELECT CODE, AMOUNT FROM dbo.W ORDER BY CODE"),
              (Rows{{"A", "1234567890.0123456789"},
                    {"B", "-1234.5678901235"},
                    {"C", "1000.5000000000"},
                    {"F", "10000.0000000000"}}));
    const std::string exceptions = readFile(srv.dir / "logs" / "Wide" / "Wide.txt");
    EXPECT_NE(exceptions.find("Row 4: cannot convert '12,345,678,901,234,567,890,123,456,789.5' for the destination "
                              "column AMOUNT: the number is out of the column's range"),
              std::string::npos)
        << exceptions;
    EXPECT_NE(exceptions.find("Row 5: cannot convert '1,2x' for the destination column AMOUNT: it is not a number"),
              std::string::npos)
        << exceptions;
}

}  // namespace
