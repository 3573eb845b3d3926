// The code-table packages generated and run as a user runs them: small ERP export files,
// HYCommon and Tavelin databases that already hold some rows, then a look at the tables,
// the exception log, the exception files and the package log.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kWorkCenters = "Quarn_2.6_2_ImportWorkCenterData_2.6_web01";
const std::string kWarehouses = "Quarn_2.6_2_ImportWarehouseData_2.6_web01";
const std::string kEmployees = "Quarn_2.6_2_ImportEmployeeData_2.6_web01";
const std::string kCommodities = "Quarn_2.6_2_ImportCommodityData_2.6_web01";
const std::string kLogHead = "Package Version: 2.6.0\r\n\r\n";

// One exception record as the transformation scripts' library writes it (severity 1).
std::string skipped(const std::string& task, const std::string& what, const std::string& sourceRow) {
    return "DTS task name: " + task + "\r\nException occurred: " + what + "\r\nSource row: " + sourceRow +
           "\r\nSeverity: 1 (skip the row - do not add)\r\n\r\n";
}

class CodeTablesRun : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon", {"hycommon/WORKCENTER.sql", "hycommon/WAREHOUSE.sql", "hycommon/EMPLOYEE.sql"});
        createDatabase(srv, "Tavelin", {"tavelin/COMMODITY.sql"});
        generatorOptions = {"/TAVELIN:Tavelin"};
    }
};

// ---- work centres and warehouses ----

TEST_F(CodeTablesRun, WorkCentresAreAddedOrUpdatedAndNeverCostCentres) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.WORKCENTER (WORKCENTERCODE, KVQID, WORKCENTERDESCRIPTION, COSTCENTER) "
           "VALUES ('W1', 7, 'Old name', 1)\n"
           "INSERT INTO dbo.WORKCENTER (WORKCENTERCODE, KVQID, WORKCENTERDESCRIPTION, COSTCENTER) "
           "VALUES ('W2', NULL, NULL, 1)\n");
    writeErp("tcmcs065", {
                             "W1\tAssembly\tk1",      // stored: description replaced, cost centre 0, KVQID kept
                             "W2\tPainting\t",        // stored with a Null description: still found, updated
                             "W3\tWelding\t99",       // new; the third field reaches no table
                             " W3\tBlank first\t",    // a leading blank makes another work centre
                             "\t\tc3",                // no code, no description: one record, for the code
                             "W4\t\tc3",              // no description: recorded and skipped
                             "TOOLONG\tSeven\t",      // longer than the key column: refused, not cut
                             "W5\t\t",                // no description: recorded and skipped
                         });
    generateAndRun(QUARN_WORKCENTER_BIN, kWorkCenters);

    EXPECT_EQ(rows("SELECT '[' + WORKCENTERCODE + ']', KVQID, WORKCENTERDESCRIPTION, COSTCENTER "
                   "FROM dbo.WORKCENTER ORDER BY WORKCENTERCODE"),
              (Rows{{"[ W3]", "NULL", "Blank first", "0"},
                    {"[W1]", "7", "Assembly", "0"},
                    {"[W2]", "NULL", "Painting", "0"},
                    {"[W3]", "NULL", "Welding", "0"}}));

    EXPECT_EQ(logFile(kWorkCenters, "ExceptionLog.txt"),
              kLogHead +
                  skipped("Import Workcenter codes", "Workcenter Code is empty",
                          R"(Col001="null", Col002="null", Col003="c3")") +
                  skipped("Import Workcenter codes", "Workcenter Description is empty",
                          R"(Col001="W4", Col002="null", Col003="c3")") +
                  skipped("Import Workcenter codes", "Workcenter Description is empty",
                          R"(Col001="W5", Col002="null", Col003="null")"));

    // A code cut to its key column would be another code: the row fails into the task's
    // exception file instead.
    EXPECT_EQ(logFile(kWorkCenters, "ImportWorkcenterCodes.txt"),
              "Row 7: value longer than column WORKCENTERCODE: 'TOOLONG' has more than the 6 characters of this key "
              "column\r\nTOOLONG|Seven|\r\n");
    // Updates count as written rows.
    const std::string master = logFile(kWorkCenters, "Masterlog.txt");
    EXPECT_TRUE(contains(master, "succeeded; rows read 8, written 4, failed 1")) << master;
}

TEST_F(CodeTablesRun, WarehousesOnlyGetTheirDescriptionReplaced) {
    runSql(srv, "HYCommon", "INSERT INTO dbo.WAREHOUSE (WAREHOUSECODE, KVQID, WAREHOUSEDESCRIPTION) "
                            "VALUES ('H1', 5, 'Old store')\n");
    writeErp("tcmcs003", {
                             "H1\tMain store\tx",
                             "H2\tSecond store\t",
                             "h2\tLower case\t",  // codes compare without regard to case: H2 again
                             "\tNo code\t",
                         });
    generateAndRun(QUARN_WAREHOUSE_BIN, kWarehouses);

    EXPECT_EQ(rows("SELECT WAREHOUSECODE, KVQID, WAREHOUSEDESCRIPTION FROM dbo.WAREHOUSE ORDER BY WAREHOUSECODE"),
              (Rows{{"H1", "5", "Main store"}, {"H2", "NULL", "Lower case"}}));
    EXPECT_EQ(logFile(kWarehouses, "ExceptionLog.txt"),
              kLogHead + skipped("Import Warehouse codes", "Warehouse Code is empty",
                                 R"(Col001="null", Col002="No code", Col003="null")"));
    EXPECT_FALSE(fs::exists(logs(kWarehouses) / "ImportWarehouseCodes.txt"));
}

// Links planted in the package's log folder, some to files that do not exist outside it:
// the run's clearing removes every "*.txt" entry, links included, and never what a link
// points to; the logs are then written as regular files in the folder, and nothing
// outside it is created or changed.
TEST_F(CodeTablesRun, LinksPlantedInTheLogFolderAreRemovedAndNeverFollowed) {
    const fs::path outside = srv.dir / "outside", folder = logs(kWarehouses);
    fs::create_directories(outside / "folder");
    fs::create_directories(folder);
    writeFile(outside / "kept.txt", "outside");
    writeFile(outside / "folder" / "inner.txt", "outside");
    fs::create_symlink(outside / "ImportWarehouseCodes.txt", folder / "ImportWarehouseCodes.txt");  // dangling
    fs::create_symlink(outside / "Masterlog.txt", folder / "Masterlog.txt");                        // dangling
    fs::create_symlink(outside / "kept.txt", folder / "ExceptionLog.txt");                          // to a file
    fs::create_symlink(outside / "folder", folder / "Old.TXT");                                     // to a folder
    fs::create_symlink(outside / "missing.csv", folder / "keep.csv");                               // not "*.txt"
    writeErp("tcmcs003", {"H1	Main store	", "TOOLONG	Refused	", "	No code	"});
    generateAndRun(QUARN_WAREHOUSE_BIN, kWarehouses);

    std::vector<std::string> outsideNow;
    for (const auto& e : fs::recursive_directory_iterator(outside))
        outsideNow.push_back(fs::relative(e.path(), outside).string());
    std::sort(outsideNow.begin(), outsideNow.end());
    EXPECT_EQ(outsideNow, (std::vector<std::string>{"folder", "folder/inner.txt", "kept.txt"}));
    EXPECT_EQ(readFile(outside / "kept.txt"), "outside");
    EXPECT_EQ(readFile(outside / "folder" / "inner.txt"), "outside");

    EXPECT_EQ(logFiles(kWarehouses),
              (std::vector<std::string>{"ExceptionLog.txt", "ImportWarehouseCodes.txt", "Masterlog.txt", "keep.csv"}));
    for (const char* name : {"ExceptionLog.txt", "ImportWarehouseCodes.txt", "Masterlog.txt"})
        EXPECT_EQ(fs::symlink_status(folder / name).type(), fs::file_type::regular) << name;
    EXPECT_TRUE(fs::is_symlink(folder / "keep.csv"));
    EXPECT_EQ(logFile(kWarehouses, "ExceptionLog.txt"),
              kLogHead + skipped("Import Warehouse codes", "Warehouse Code is empty",
                                 R"(Col001="null", Col002="No code", Col003="null")"));
    EXPECT_TRUE(logFile(kWarehouses, "ImportWarehouseCodes.txt").starts_with("Row 2: ")) << logFile(kWarehouses, "ImportWarehouseCodes.txt");
    EXPECT_TRUE(contains(logFile(kWarehouses, "Masterlog.txt"), "succeeded; rows read 3, written 1, failed 1"))
        << logFile(kWarehouses, "Masterlog.txt");
}

// ---- employees ----

TEST_F(CodeTablesRun, EmployeesAreTakenAsTheyComeAndNothingIsLogged) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.EMPLOYEE (EMPLOYEEID, EMPLOYEENAME, DEPARTMENT, HOURSBYDAY, DAYSBYWEEK) "
           "VALUES ('E1', 'Ann', 'Sales', 8, 5)\n"
           "INSERT INTO dbo.EMPLOYEE (EMPLOYEEID, EMPLOYEENAME, DEPARTMENT, HOURSBYDAY, DAYSBYWEEK) "
           "VALUES ('E2', NULL, 'IT', 7, 5)\n");
    writeErp("tccom001", {
                             "E1\tAnn Smith\t\t7.5\t4",   // update: a missing department overwrites with Null
                             "E2\tBob\tIT\t8\t5",         // stored with a Null name: found, updated
                             "E3\t\tHR\t6\t3",            // no name: the id is the name
                             " E3\tBlank first\t\t\t",    // a leading blank makes another employee
                             "\tNobody\tX\t1\t1",         // no id: refused at the insert
                             "E4\tBad hours\tX\tabc\t1",  // hours that are no number: refused
                             "E5\t \tOps\t8\t5",          // a blank name is a name
                         });
    generateAndRun(QUARN_EMPLOYEE_BIN, kEmployees);

    EXPECT_EQ(rows("SELECT '[' + EMPLOYEEID + ']', EMPLOYEENAME, DEPARTMENT, HOURSBYDAY, DAYSBYWEEK "
                   "FROM dbo.EMPLOYEE ORDER BY EMPLOYEEID"),
              (Rows{{"[ E3]", "Blank first", "NULL", "NULL", "NULL"},
                    {"[E1]", "Ann Smith", "NULL", "7.5", "4"},
                    {"[E2]", "Bob", "IT", "8", "5"},
                    {"[E3]", "E3", "HR", "6", "3"},
                    {"[E5]", " ", "Ops", "8", "5"}}));
    EXPECT_EQ(logFile(kEmployees, "ExceptionLog.txt"), kLogHead);

    const auto failed = crlfLines(logFile(kEmployees, "ImportEmployees.txt"));
    std::vector<std::string> refusedRows;
    for (std::size_t i = 0; i + 1 < failed.size(); ++i)
        if (failed[i].starts_with("Row ")) refusedRows.push_back(failed[i].substr(0, failed[i].find(':')) + " " + failed[i + 1]);
    EXPECT_EQ(refusedRows, (std::vector<std::string>{"Row 5 |Nobody|X|1|1", "Row 6 E4|Bad hours|X|abc|1"}));
}

// The export writes an employee's hours with "." in every locale, and the script copies them
// unchanged into the float columns: a run in German stores what a run in English stored.
TEST_F(CodeTablesRun, AnEmployeesHoursAreReadWithADecimalPointInEveryLocale) {
    writeErp("tccom001", {"\"E00001  \"\t\"J\xc3\xbcrgen Wei\xc3\x9f\"\t\"Vertrieb\"\t\"7.5\"\t\"5\""});
    generate(QUARN_EMPLOYEE_BIN);
    for (const char* locale : {"1033", "1031"}) {
        SCOPED_TRACE(std::string("--locale ") + locale);
        const auto r = run(kEmployees, {"--locale", locale});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(rows("SELECT '[' + EMPLOYEEID + ']', EMPLOYEENAME, DEPARTMENT, HOURSBYDAY, DAYSBYWEEK FROM dbo.EMPLOYEE"),
                  (Rows{{"[E00001]", "J\xc3\xbcrgen Wei\xc3\x9f", "Vertrieb", "7.5", "5"}}));
    }
}

// ---- commodity codes ----

TEST_F(CodeTablesRun, CommodityCodesAreTrimmedAndOnlyNewOnesAdded) {
    runSql(srv, "Tavelin",
           "INSERT INTO dbo.COMMODITY (COMMODITYCODE, DESCRIPTION) VALUES ('C1', 'Old description')\n"
           "INSERT INTO dbo.COMMODITY (COMMODITYCODE, DESCRIPTION) VALUES ('C2', NULL)\n");
    writeErp("tcmcs028", {
                             "C1\tNew description",        // stored: skipped, description unchanged
                             "  C3  \t  Padded text ",     // code trimmed, description as given
                             "C2\tSomething",              // stored with a Null description: found, skipped
                             "C4\t",                       // new without description
                             "c3\tLower case",             // found: codes compare without regard to case
                             "   \tBlanks only",           // the empty code
                             "\tNo code",                  // refused at the insert
                             "C5\tAfter the refused row",
                         });
    generateAndRun(QUARN_COMMODITY_BIN, kCommodities);

    EXPECT_EQ(rows("SELECT '[' + COMMODITYCODE + ']', DESCRIPTION FROM dbo.COMMODITY ORDER BY COMMODITYCODE",
                   "Tavelin"),
              (Rows{{"[]", "Blanks only"},
                    {"[C1]", "Old description"},
                    {"[C2]", "NULL"},
                    {"[C3]", "  Padded text "},
                    {"[C4]", "NULL"},
                    {"[C5]", "After the refused row"}}));
    EXPECT_EQ(logFile(kCommodities, "ExceptionLog.txt"), kLogHead);
    const auto failed = crlfLines(logFile(kCommodities, "ImportCommodityCodes.txt"));
    ASSERT_GE(failed.size(), 2u);
    EXPECT_TRUE(failed[0].starts_with("Row 7: ")) << failed[0];
    EXPECT_EQ(failed[1], "|No code");
}

// ---- every package ----

TEST_F(CodeTablesRun, EmptyExportFilesAddNothingAndEveryStepSucceeds) {
    struct Case {
        const char* program;
        std::string package, file, table, db;
    };
    const Case cases[] = {
        {QUARN_WORKCENTER_BIN, kWorkCenters, "tcmcs065", "WORKCENTER", "HYCommon"},
        {QUARN_WAREHOUSE_BIN, kWarehouses, "tcmcs003", "WAREHOUSE", "HYCommon"},
        {QUARN_EMPLOYEE_BIN, kEmployees, "tccom001", "EMPLOYEE", "HYCommon"},
        {QUARN_COMMODITY_BIN, kCommodities, "tcmcs028", "COMMODITY", "Tavelin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        writeErp(c.file, {});
        generateAndRun(c.program, c.package);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo." + c.table, c.db)[0][0], "0");
        EXPECT_EQ(logFile(c.package, "ExceptionLog.txt"), kLogHead);
        std::vector<std::string> files;
        for (const auto& f : fs::directory_iterator(logs(c.package))) files.push_back(f.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"ExceptionLog.txt", "Masterlog.txt"}));
    }
}

// When the exception log cannot be opened, the import still runs. The commodity
// package's closing task then succeeds; the shared closing task of the work-centre
// package fails.
TEST_F(CodeTablesRun, WithoutAnExceptionLogOnlyTheCommodityCloseSucceeds) {
    struct Case {
        const char* program;
        std::string package, file, row;
        bool closeFails;
    };
    const Case cases[] = {
        {QUARN_COMMODITY_BIN, kCommodities, "tcmcs028", "C1\tFirst", false},
        {QUARN_WORKCENTER_BIN, kWorkCenters, "tcmcs065", "W1\tFirst\t", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        writeErp(c.file, {c.row, "\t\t"});  // the second row would be recorded by the work centres
        generate(c.program);
        // A folder where the log file should be: CreateLogFile cannot create it.
        writeFile(logs(c.package) / "ExceptionLog.txt" / "keep", "");
        auto r = run(c.package);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, "step CreateLogFile failed")) << r.err;
        EXPECT_EQ(contains(r.err, "step CloseLogFile failed"), c.closeFails) << r.err;
        const std::string master = logFile(c.package, "Masterlog.txt");
        EXPECT_TRUE(contains(master, "Step CloseLogFile (CloseLogFile): started")) << master;
    }
    EXPECT_EQ(rows("SELECT COMMODITYCODE FROM dbo.COMMODITY", "Tavelin"), (Rows{{"C1"}}));
    EXPECT_EQ(rows("SELECT WORKCENTERCODE, WORKCENTERDESCRIPTION FROM dbo.WORKCENTER"), (Rows{{"W1", "First"}}));
}

}  // namespace
