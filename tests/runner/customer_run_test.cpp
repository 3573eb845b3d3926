// The customer package generated and run as a user runs it: staged and existing
// addresses, an ERP file, then a look at the tables and the log folder.
#include <gtest/gtest.h>

#include "store/server.h"
#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kPackage = "Quarn_2.6_2_ImportCustomerData_2.6_web01";

class CustomerRun : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon",
                       {"hycommon/ADDRESS.sql", "hycommon/tempADDRESS.sql", "hycommon/BUSINESSPARTNER.sql",
                        "hycommon/tempBUSINESSPARTNER.sql", "hycommon/CURRENCY.sql", "hycommon/TRANSPORTCARRIER.sql",
                        "hycommon/CUSTOMER.sql"});
        exchange = srv.dir / "exchange";
        // A log folder some levels deep.
        logFolder += "\\deep\\er";
        packageLogs = srv.dir / "logs" / "deep" / "er" / kPackage;
    }

    void generate() { PackageRun::generate(QUARN_CUSTOMER_BIN); }
    ProgramResult run() { return PackageRun::run(kPackage); }

    Rows addresses() {
        return query(srv, "HYCommon",
                     "SELECT ADDRESSID, COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION, KVQADDRESSCODE "
                     "FROM dbo.ADDRESS ORDER BY ADDRESSID");
    }

    // The staged addresses, one sold-to customer C1 at address A100 with its currency, and
    // no ship-to customer: a run in which every row succeeds.
    void stageOneCustomer();

    fs::path exchange;
    fs::path packageLogs;
};

const char* kStaged =
    "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, STREET1, CITY1, ZIPCODE, ADDRESSCODE) "
    "VALUES (' DE', 'A first name line of forty characters!!', 'Hauptstr. 1', 'Berlin', '10115', 'A100')\n"
    "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, ZIPCODE, ADDRESSCODE) "
    "VALUES ('NL', 'Old style row', '', 'A200')\n"
    "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, ZIPCODE, ADDRESSCODE) "
    "VALUES ('FR', 'Taken code', '75001', 'A300')\n"
    // A row of an earlier version: the code in SHORTDESCRIPTION, no KVQADDRESSCODE.
    "INSERT INTO dbo.ADDRESS (COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION) VALUES ('NL', 'Before', '', 'A200')\n"
    // A current address whose name happens to equal another code: it must not be taken over.
    "INSERT INTO dbo.ADDRESS (COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION, KVQADDRESSCODE) "
    "VALUES ('BE', 'A300', '1000', 'A300', 'B999')\n";

void CustomerRun::stageOneCustomer() {
    runSql(srv, "HYCommon", kStaged);
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) "
           "VALUES ('First', 'C1', 'EUR')\n"
           "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
           "VALUES ('EUR', 'Euro', 1, 1, 0, 2, NULL)\n");
    writeFile(exchange / "tccom110", "C1\t5\tA100\r\n");
    writeFile(exchange / "tccom111", "");
}

TEST_F(CustomerRun, ImportsPostalAddressesAndLogsTheUnknownOnes) {
    runSql(srv, "HYCommon", kStaged);
    writeFile(exchange / "tccom110",
              "C1\t5\t  A100\r\n"   // leading blanks trimmed
              "C2\t0\tA100\r\n"     // the same new code again: one address
              "C3\t0\tA200\r\n"     // found through SHORTDESCRIPTION
              "C4\t0\tA300\r\n"     // a new address, although a name equals the code
              "C5\t0\tZZZ\r\n"      // not staged
              "C6\t0\t\r\n");       // empty code
    writeFile(exchange / "tccom111", "");
    generate();
    auto r = run();
    EXPECT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(addresses(), (Rows{
                               {"1", "NL ", "Old style row", "", "A200", "A200"},
                               {"2", "BE ", "A300", "1000", "A300", "B999"},
                               {"3", "DE ", "A first name line of forty characters!!", "10115", "A first name lin", "A100"},
                               {"4", "FR ", "Taken code", "75001", "Taken code", "A300"},
                           }));

    // The postal addresses' records come first; the partners' and customers' follow
    // (none of these partners is staged).
    const std::string log = readFile(packageLogs / "ExceptionLog.txt");
    ASSERT_NE(log.find("DTS task name: Import Sold-to BusinessPartners"), std::string::npos) << log;
    EXPECT_EQ(log.substr(0, log.find("DTS task name: Import Sold-to BusinessPartners")),
              "Package Version: 2.6.0\r\n\r\n"
              "DTS task name: Import Customer Postal Addresses\r\n"
              "Exception occurred: ERROR - Address code ZZZ not found in source address table tempADDRESS\r\n"
              "Source row: Col001=\"C5\", Col002=\"0\", Col003=\"ZZZ\"\r\n"
              "Severity: 1 (skip the row - do not add)\r\n\r\n"
              "DTS task name: Import Customer Postal Addresses\r\n"
              "Exception occurred: ERROR - Address code  not found in source address table tempADDRESS\r\n"
              "Source row: Col001=\"C6\", Col002=\"0\", Col003=\"null\"\r\n"
              "Severity: 1 (skip the row - do not add)\r\n\r\n");
    const std::string master = readFile(packageLogs / "Masterlog.txt");
    EXPECT_NE(master.find("Step Import_Customer_Postal_Addresses (Import Customer Postal Addresses): started"),
              std::string::npos);
    EXPECT_NE(master.find("succeeded; rows read 6, written 4, failed 0"), std::string::npos) << master;
    EXPECT_NE(master.find("Step Import_Customers_(Ship-to_BPs) (Import Customers (Ship-to BPs)): started"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(packageLogs / "ImportCustomerPostalAddresses.txt"));  // no row failed

    // A second run updates what the first inserted and keeps SHORTDESCRIPTION.
    runSql(srv, "HYCommon", "UPDATE dbo.tempADDRESS SET NAME1 = 'Renamed' WHERE ADDRESSCODE = 'A100'");
    r = run();
    EXPECT_EQ(addresses()[2], (std::vector<std::string>{"3", "DE ", "Renamed", "10115", "A first name lin", "A100"}));
    EXPECT_EQ(query(srv, "HYCommon", "SELECT COUNT(*) FROM dbo.ADDRESS")[0][0], "4");
}

TEST_F(CustomerRun, ACleanRunLeavesTwoLinesAndEmptiesOnlyTheTextFilesOfTheLogFolder) {
    stageOneCustomer();
    writeFile(packageLogs / "old.txt", "from the last run");
    writeFile(packageLogs / "ImportCustomerPostalAddresses.txt", "old exceptions");
    writeFile(packageLogs / "keep.dat", "not a text file");
    writeFile(packageLogs / "sub" / "inner.txt", "in a subfolder");
    generate();
    run();
    EXPECT_EQ(readFile(packageLogs / "ExceptionLog.txt"), "Package Version: 2.6.0\r\n\r\n");
    EXPECT_FALSE(fs::exists(packageLogs / "old.txt"));
    EXPECT_FALSE(fs::exists(packageLogs / "ImportCustomerPostalAddresses.txt"));
    EXPECT_TRUE(fs::exists(packageLogs / "keep.dat"));
    EXPECT_TRUE(fs::exists(packageLogs / "sub" / "inner.txt"));
    EXPECT_TRUE(fs::exists(packageLogs / "Masterlog.txt"));

    // A folder that exists and holds no text file is no failure.
    fs::remove(packageLogs / "ExceptionLog.txt");
    fs::remove(packageLogs / "Masterlog.txt");
    run();
    EXPECT_EQ(readFile(packageLogs / "ExceptionLog.txt"), "Package Version: 2.6.0\r\n\r\n");
    const std::string master = readFile(packageLogs / "Masterlog.txt");
    const auto step = master.find("Step CreateLogFile (CreateLogFile): started");
    ASSERT_NE(step, std::string::npos) << master;
    const std::string line = master.substr(step, master.find('\n', step) - step);
    EXPECT_NE(line.find(", succeeded; rows read"), std::string::npos) << line;
}

TEST_F(CustomerRun, AMissingSourceFileFailsItsStepAndTheChainGoesOn) {
    runSql(srv, "HYCommon", kStaged);
    generate();
    auto r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("step Import_Customer_Postal_Addresses failed: cannot open the source file '" +
                         exchange.string() + "/tccom110'"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("step CloseLogFile failed"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(packageLogs / "ExceptionLog.txt"), "Package Version: 2.6.0\r\n\r\n");
}

// A run in which one customer's address is not staged: its row is skipped by the script, and
// the step's summary names the file where the script says why, whether the script skips the
// row (as generated) or returns a plain OK, for which a data-driven query runs no query.
TEST_F(CustomerRun, ASingleSkippedRowIsCountedAndItsReasonsFileNamed) {
    runSql(srv, "HYCommon", kStaged);
    writeFile(exchange / "tccom110", "C1\t5\tA100\r\nC5\t0\tZZZ\r\n");
    writeFile(exchange / "tccom111", "");
    generate();
    for (const bool plainOk : {false, true}) {
        SCOPED_TRACE(plainOk ? "the script returns DTSTransformStat_OK" : "as generated");
        if (plainOk) editStored(kPackage, "Main = DTSTransformstat_SkipRow", "Main = DTSTransformStat_OK");
        const auto r = run();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("step Import_Customer_Postal_Addresses: succeeded, 2 read, 1 written, 0 failed, "
                             "1 skipped by the script, 1 exception logged, reasons for skipped rows in " +
                             (packageLogs / "ExceptionLog.txt").string() + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(readFile(packageLogs / "ExceptionLog.txt").find("Address code ZZZ not found"), std::string::npos);
    }
    EXPECT_EQ(query(srv, "HYCommon", "SELECT COUNT(*) FROM dbo.ADDRESS WHERE KVQADDRESSCODE = 'A100'")[0][0], "1");
}

// A package edited by hand whose data-driven query names one column fewer, or one more, than
// its query has "?" markers: the step fails before it reads a row, naming both counts; the
// chain goes on.
TEST_F(CustomerRun, AQueryWhoseMarkersAndColumnsDifferInCountFailsItsStepBeforeAnyRow) {
    stageOneCustomer();
    generate();
    const auto before = addresses();
    const std::string generated = storedText(srv, kPackage);
    struct Case {
        std::string list;
        int more;              // the columns named beyond the markers: -1 or 1
        std::string added;     // for 1: a destination column that the list lacks
    };
    const Case cases[] = {
        {"InsertQueryColumns", -1, ""},
        {"UpdateQueryColumns", -1, ""},
        {"InsertQueryColumns", 1, "ADDRESSID"},
        {"UpdateQueryColumns", 1, "SHORTDESCRIPTION"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list + (c.more < 0 ? " one shorter" : " one longer"));
        const std::string query = c.list.substr(0, c.list.size() - 7);
        dts::Json doc = dts::Json::parse(generated);
        std::size_t markers = 0;
        for (auto& task : doc.at("package").at("collections")) {
            if (task.at("name") != "Tasks") continue;
            for (auto& t : task.at("items"))
                for (auto& ch : t.at("children"))
                    if (prop(ch.at("object"), "Name") == "DTSTask_DTSDataDrivenQueryTask_1")
                        for (auto& coll : ch.at("object").at("collections")) {
                            if (coll.at("name") != c.list) continue;
                            auto& columns = coll.at("items");
                            markers = columns.size();
                            if (c.more < 0) {
                                columns.erase(columns.size() - 1);
                                continue;
                            }
                            dts::Json extra = columns.back();
                            for (auto& p : extra.at("properties")) {
                                if (p.at("name") == "Name") p["value"] = c.added;
                                if (p.at("name") == "Ordinal") p["value"] = markers + 1;
                            }
                            columns.push_back(extra);
                        }
        }
        ASSERT_GT(markers, 1u);
        replaceStoredText(srv, kPackage, doc.dump());
        const auto r = run();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("step Import_Customer_Postal_Addresses failed: " + query + " has " +
                             std::to_string(markers) + " parameter markers (?) and " + c.list + " names " +
                             std::to_string(static_cast<long>(markers) + c.more) +
                             " columns: each marker takes the column at its place, so the two must agree\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.out.find("step Import_Customer_Postal_Addresses: failed, 0 read, 0 written, 0 failed\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.err.find("step CloseLogFile failed"), std::string::npos) << r.err;
        EXPECT_EQ(addresses(), before);
    }
    // The package as generated runs.
    generate();
    const auto r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(addresses(), before);
}

// The exception log that the package's scripts write reaches the run's file-size limit
// (`ulimit -f`, blocks of 512 bytes): the script goes on past the failed write (its
// LogException resumes next), but the step fails naming the file; the summary is printed.
TEST_F(CustomerRun, AnExceptionLogThatReachesTheFileSizeLimitFailsTheStepThatWroteIt) {
    runSql(srv, "HYCommon", kStaged);
    // 2,000 customers whose address is not staged: each is logged and skipped.
    std::string rows;
    for (int i = 0; i < 2000; ++i) rows += "C" + std::to_string(i) + "\t0\tZ" + std::to_string(i) + "\r\n";
    writeFile(exchange / "tccom110", rows);
    writeFile(exchange / "tccom111", "");
    generate();
    const auto before = addresses();
    const auto r = runProgram("/bin/sh",
                              {"-c", "ulimit -f 256 && exec \"$0\" \"$@\"", QUARN_RUN_BIN, srv.folder.string(), "sa",
                               kPackage},
                              srv.password + "\n");
    EXPECT_EQ(r.status, 1) << r.err;
    // The steps after it log their 2,000 unknown partners and customers to the same file.
    for (const std::string step :
         {"Import_Customer_Postal_Addresses", "Import_Sold-to_BusinessPartners", "Import_Customers_(Sold-to_BPs)"}) {
        const auto at = r.err.find("step " + step + " failed: the file '");
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with("ExceptionLog.txt' could not be written: writing to it failed: File too large"))
            << line;
        // The records that the step ended before the file was full are counted (none in the
        // steps after it).
        const auto from = r.out.find("step " + step + ": ");
        ASSERT_NE(from, std::string::npos) << r.out;
        const std::string summary = r.out.substr(from, r.out.find('\n', from) - from);
        EXPECT_TRUE(summary.starts_with("step " + step + ": failed, 2000 read, 0 written, 0 failed, 2000 skipped by the script, "))
            << summary;
        EXPECT_TRUE(summary.ends_with("reasons for skipped rows in " + (packageLogs / "ExceptionLog.txt").string()))
            << summary;
        EXPECT_EQ(summary.find("exceptions logged") != std::string::npos, step == "Import_Customer_Postal_Addresses")
            << summary;
    }
    EXPECT_NE(r.out.find("package " + kPackage + ": failed, 5 of 8 steps succeeded\n"), std::string::npos) << r.out;
    EXPECT_EQ(fs::file_size(packageLogs / "ExceptionLog.txt"), 256u * 512u);
    EXPECT_EQ(addresses(), before);
    // Without the limit every record is written.
    const auto again = run();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_GT(fs::file_size(packageLogs / "ExceptionLog.txt"), 2000u * 100u);
}

TEST_F(CustomerRun, AWrongDatabasePasswordFailsTheDataStepWithTheConnectionNamed) {
    runSql(srv, "HYCommon", kStaged);
    writeFile(exchange / "tccom110", "C1\t5\tA100\r\n");
    auto r = runProgram(QUARN_CUSTOMER_BIN,
                        {"/DBSERVER:" + srv.folder.string(), "/USER:sa", "/PWD:" + srv.password, "/HYCOMMON:HYCommon",
                         "/HYCOMMONUSER:hyuser", "/HYCOMMONPWD:wrong", "/EXCHANGE:" + exchange.string(),
                         "/LOG:" + logFolder, "/VER:2.6", "/WEBSERVER:web01"});
    ASSERT_EQ(r.status, 0);
    r = run();
    EXPECT_NE(r.err.find("step Import_Customer_Postal_Addresses failed: connection 'HYCommon (Addresses)' (ID 27): "
                         "login failed for user 'hyuser'"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(query(srv, "HYCommon", "SELECT COUNT(*) FROM dbo.ADDRESS")[0][0], "2");
}

TEST_F(CustomerRun, AMasterlogThatCannotBeWrittenIsToldAndFailsTheRunOnlyWhereThePackageSaysSo) {
    stageOneCustomer();
    // A folder where the package log goes.
    fs::create_directories(packageLogs / "Masterlog.txt" / "inner");
    const std::string told = "package " + kPackage + ": the package log " + (packageLogs / "Masterlog.txt").string() +
                             " was not written: a folder stands in its place\n";
    generate();
    // As generated (FailPackageOnLogFailure False): the run succeeds and says so.
    auto r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" failed: "), std::string::npos) << r.err;
    EXPECT_EQ(query(srv, "HYCommon", "SELECT COUNT(*) FROM dbo.ADDRESS WHERE KVQADDRESSCODE = 'A100'")[0][0], "1");
    EXPECT_EQ(readFile(packageLogs / "ExceptionLog.txt"), "Package Version: 2.6.0\r\n\r\n");

    // Stored with FailPackageOnLogFailure True: the same run fails.
    quarn::store::Server server(srv.folder);
    auto pkg = server.loadPackage(kPackage, "sa", srv.password);
    pkg->put("FailPackageOnLogFailure", dts::Value::Bool(true));
    server.savePackage(*pkg, "sa", srv.password);
    r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" failed: "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("package " + kPackage + ": failed"), std::string::npos) << r.out;
}

}  // namespace
