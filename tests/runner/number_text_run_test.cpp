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

class NumberTextRun : public PackageRun {
protected:
    // Stores the package "Wide": a data pump from the export "wide" (`fields` fields) into the
    // table W of HYCommon, whose columns `destination` its script `main` fills; each failed
    // row goes to the exception file Wide.txt.
    void storePump(int fields, std::vector<shell::ColumnDef> destination, shell::Lines main) {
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
                               .source = shell::erpFields(fields),
                               .destination = std::move(destination),
                               .script = {.step = "Wide",
                                          .main = std::move(main),
                                          .checkRequiredFields = false,
                                          .logException = false}};
        shell::PackageDefinition def{.jobLiteral = "Wide"};
        def.connections = {{1, "HYCommon", shell::ConnectionTemplate::FullSql},
                           {11, "wide", shell::ConnectionTemplate::FlatFile, "wide"}};
        def.steps = {{pump.name, pump.name, pump.name}};
        def.tasks = {shell::dataPumpTask(pump)};
        store::Server(srv.folder).savePackage(*shell::BuildPackageObject(def, testRunSettings(srv, "Wide")), "sa",
                                              srv.password);
    }
};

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
    storePump(2, {shell::column::varWText("CODE", 5), {"AMOUNT", 0, 0, 131, 38, 10, true}},
              {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(\"Col001\")",
               "\tDTSDestination(\"AMOUNT\") = DTSSource(\"Col002\")", "\tMain = DTSTransformStat_OK", "End Function"});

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

// A number copied straight from the export into a number column is read with "." for its
// decimal point under every --locale, as the exports write it; the script's own CDbl follows
// the run's locale: "1,5" is fifteen in the column and one and a half to CDbl in German. The
// whole column takes a number of 38 digits, rounds a half up by every digit kept (9.5 is 10),
// and refuses a number beyond a double's range as no number; parentheses and a trailing minus
// make a number negative.
TEST_F(NumberTextRun, NumberTextIsReadWithADecimalPointInEveryLocale) {
    runSql(srv, "HYCommon",
           "CREATE TABLE dbo.W (CODE nvarchar(5) NOT NULL, AMOUNT numeric(18,4) NULL, CONVERTED numeric(18,4) NULL, "
           "WHOLE numeric(38,0) NULL, HOURS float NULL)");
    const std::string nines38(38, '9');
    writeFile(srv.dir / "exchange" / "wide",
              "A\t1,5\t7\r\n"
              "B\t1.5\t7\r\n"
              "C\t2\t9.5\r\n"
              "D\t2\t9,5\r\n"
              "E\t2\t" + nines38 + "\r\n"
              "F\t2\t(1,000)\r\n"
              "G\t2\t1.000-\r\n"
              "H\t2\t1E400\r\n");
    storePump(3,
              {shell::column::varWText("CODE", 5), {"AMOUNT", 0, 0, 131, 18, 4, true},
               {"CONVERTED", 0, 0, 131, 18, 4, true}, {"WHOLE", 0, 0, 131, 38, 0, true}, {"HOURS", 0, 0, 5, 0, 0, true}},
              {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(\"Col001\")",
               "\tDTSDestination(\"AMOUNT\") = DTSSource(\"Col002\")",
               "\tDTSDestination(\"CONVERTED\") = CDbl(DTSSource(\"Col002\"))",
               "\tDTSDestination(\"WHOLE\") = DTSSource(\"Col003\")",
               "\tDTSDestination(\"HOURS\") = DTSSource(\"Col002\")", "\tMain = DTSTransformStat_OK",
               "End Function"});
    // The columns that the script fills straight from the export, the same in every locale.
    const Rows straight = {{"A", "15.0000", "7", "15"},          {"B", "1.5000", "7", "1.5"},
                           {"C", "2.0000", "10", "2"},           {"D", "2.0000", "95", "2"},
                           {"E", "2.0000", nines38, "2"},        {"F", "2.0000", "-1000", "2"},
                           {"G", "2.0000", "-1", "2"}};
    struct Case {
        const char* locale;
        std::vector<std::string> converted;  // CDbl's reading of Col002, row by row
    };
    const Case cases[] = {
        {"1033", {"15.0000", "1.5000", "2.0000", "2.0000", "2.0000", "2.0000", "2.0000"}},
        {"1031", {"1.5000", "15.0000", "2.0000", "2.0000", "2.0000", "2.0000", "2.0000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--locale ") + c.locale);
        runSql(srv, "HYCommon", "DELETE FROM dbo.W");
        std::filesystem::remove(srv.dir / "logs" / "Wide" / "Wide.txt");
        const auto r = run("Wide", {"--locale", c.locale});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(rows("SELECT CODE, AMOUNT, WHOLE, HOURS FROM dbo.W ORDER BY CODE"), straight);
        Rows converted;
        for (const auto& v : c.converted) converted.push_back({v});
        EXPECT_EQ(rows("SELECT CONVERTED FROM dbo.W ORDER BY CODE"), converted);
        const std::string exceptions = readFile(srv.dir / "logs" / "Wide" / "Wide.txt");
        EXPECT_NE(exceptions.find("Row 8: cannot convert '1E400' for the destination column WHOLE: it is not a number"),
                  std::string::npos)
            << exceptions;
        EXPECT_NE(r.out.find("8 read, 7 written, 1 failed"), std::string::npos) << r.out;
    }
}

}  // namespace
