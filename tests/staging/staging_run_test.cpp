// The staging package generated and run as a user runs it: small ERP export files, a
// HYCommon database with or without the staging tables, then a look at the tables, the
// exception log, the exception files and the package log.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "tests/support/package_run.h"
#include "tsql/database.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kPackage = "Quarn_2.6_2_ImportBPData_2.6_web01";
const std::string kLogHead = "Package Version: 2.6.0\r\n\r\n";
const std::string kBPs = "Import tempBusinessPartners";
const std::string kAddresses = "Import tempAddresses";

// One exception record as the transformation scripts' library writes it (severity 1).
std::string skipped(const std::string& task, const std::string& what, const std::string& sourceRow) {
    return "DTS task name: " + task + "\r\nException occurred: " + what + "\r\nSource row: " + sourceRow +
           "\r\nSeverity: 1 (skip the row - do not add)\r\n\r\n";
}

// An address row of tccom130 from its thirteen fields.
std::string address(const std::vector<std::string>& f) {
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) out += (i ? "\t" : "") + f[i];
    return out;
}

const char* kBPColumns = "SELECT BUSINESSPARTNERID, '[' + BUSINESSPARTNERCODE + ']', '[' + NAME + ']', "
                         "'[' + CURRENCYCODE + ']' FROM dbo.tempBUSINESSPARTNER ORDER BY BUSINESSPARTNERID";
const char* kAddressColumns =
    "SELECT '[' + ADDRESSCODE + ']', '[' + COUNTRYCODE + ']', '[' + NAME1 + ']', NAME2, STREET1, STREET2, "
    "CITY1, CITY2, '[' + ZIPCODE + ']', '[' + PHONE + ']', '[' + FAX + ']', STATEPROVINCE "
    "FROM dbo.tempADDRESS ORDER BY ADDRESSID";

class StagingRun : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon", {});  // no staging table yet
        generate();
    }

    void generate() { PackageRun::generate(QUARN_STAGING_BIN); }
    ProgramResult run() { return PackageRun::run(kPackage); }

    // Runs the package, expecting every step to succeed.
    void runOk() {
        auto r = run();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }

    fs::path logs() const { return PackageRun::logs(kPackage); }
    std::string logFile(const std::string& name) const { return PackageRun::logFile(kPackage, name); }
    std::vector<std::string> logFiles() const { return PackageRun::logFiles(kPackage); }
};

TEST_F(StagingRun, BusinessPartnersTrimmedNamelessOnesLoggedAndSkipped) {
    writeErp("tccom100", {
                             "  C100 \t  Acme  Corp  \t EUR ",      // trimmed on both sides, inner blanks kept
                             "C200\t\tUSD",                         // no name: logged and skipped
                             "C300\t   \t GBP",                     // blanks only: an empty name
                             "\tNo Code Ltd\t",                     // no code, no currency: NULL
                             "C100\tAcme again\tCH",                // the same code again; CHF padded
                             "C400\tA name of more than thirty-two chars\tEUR",  // cut to 32 characters
                             "C500\tLast\tUSD",
                         });
    writeErp("tccom130", {});
    runOk();

    const Rows bps = rows(kBPColumns);
    ASSERT_EQ(bps.size(), 6u);
    EXPECT_EQ(bps[0], (std::vector<std::string>{"1", "[C100]", "[Acme  Corp]", "[EUR]"}));
    const Rows withoutKeys = [&] {
        Rows out;
        for (const auto& r : bps) out.push_back({r[1], r[2], r[3]});
        return out;
    }();
    EXPECT_EQ(withoutKeys, (Rows{{"[C100]", "[Acme  Corp]", "[EUR]"},
                                {"[C300]", "[]", "[GBP]"},
                                {"NULL", "[No Code Ltd]", "NULL"},
                                {"[C100]", "[Acme again]", "[CH ]"},
                                {"[C400]", "[A name of more than thirty-two c]", "[EUR]"},
                                {"[C500]", "[Last]", "[USD]"}}));

    EXPECT_EQ(logFile("ExceptionLog.txt"),
              kLogHead + skipped(kBPs, "Business Partner Name is empty", R"(Col001="C200", Col002="null", Col003="USD")"));

    // A skipped row is no failed row: no exception file.
    EXPECT_EQ(logFiles(), (std::vector<std::string>{"ExceptionLog.txt", "Masterlog.txt"}));
    EXPECT_TRUE(contains(logFile("Masterlog.txt"), "succeeded; rows read 7, written 6, failed 0"))
        << logFile("Masterlog.txt");
}

TEST_F(StagingRun, AddressesStagedAsReadWithZipAndCountryDefaults) {
    writeErp("tccom100", {});
    writeErp("tccom130",
             {
                 // code, name 1, name 2, street 1, street 2, city 1, city 2, zip, phone, fax, country, state, 13th
                 address({" A100 ", "Muller GmbH", "", "Hauptstrasse 1", "", "Berlin", "", "10115", "+49 30 1",
                          "+49 30 2", " DE", "", "x"}),
                 address({"A200", "", "Nameless", "", "", "", "", "", "", "", "NL", "", "shown"}),  // skipped
                 address({"A300", "   ", "", "", "", "", "", " 3511 ", "", "", "", "UT", ""}),  // blanks kept
                 address({"A400", "Full row", "Dept. 2", "Street 1", "Street 2", "City", "District", "", "1", "2",
                          "FR ", "IDF", "ignored"}),
                 address({"", "No code", "", "", "", "", "", "", "", "", "", "", ""}),  // refused by the table
                 address({"A100", "Same code again", "", "", "", "", "", "1", "", "", "US", "", ""}),
             });
    runOk();

    EXPECT_EQ(rows(kAddressColumns),
              (Rows{{"[A100]", "[DE ]", "[Muller GmbH]", "NULL", "Hauptstrasse 1", "NULL", "Berlin", "NULL",
                     "[10115]", "[+49 30 1            ]", "[+49 30 2            ]", "NULL"},
                    {"[A300]", "[USA]", "[   ]", "NULL", "NULL", "NULL", "NULL", "NULL", "[ 3511 ]", "NULL",
                     "NULL", "UT"},
                    {"[A400]", "[FR ]", "[Full row]", "Dept. 2", "Street 1", "Street 2", "City", "District",
                     "[]", "[1                   ]", "[2                   ]", "IDF"},
                    {"[A100]", "[US ]", "[Same code again]", "NULL", "NULL", "NULL", "NULL", "NULL", "[1]",
                     "NULL", "NULL", "NULL"}}));

    EXPECT_EQ(logFile("ExceptionLog.txt"),
              kLogHead + skipped(kAddresses, "Customer Name is empty",
                                 R"(Col001="A200", Col002="null", Col003="Nameless", Col004="null", )"
                                 R"(Col005="null", Col006="null", Col007="null", Col008="null", Col009="null", )"
                                 R"(Col010="null", Col011="NL", Col012="null", Col013="shown")"));
    const auto failed = crlfLines(logFile("ImportTempAddresses.txt"));
    ASSERT_GE(failed.size(), 2u);
    EXPECT_TRUE(failed[0].starts_with("Row 5: ")) << failed[0];
    EXPECT_TRUE(contains(failed[0], "ADDRESSCODE")) << failed[0];
    EXPECT_EQ(failed[1], "|No code|||||||||||");
}

// The transformations allow string truncation (TransformFlags 63): a value longer than
// its destination column is cut to the column's size before the table sees it.
TEST_F(StagingRun, OverlongValuesAreCutToTheirColumns) {
    writeErp("tccom100", {"B1\tFine\tEUR", "B2\tFine too\tEURO", "B3\tAlso fine\t"});
    writeErp("tccom130", {
                             address({"TENCHARSXX", "Long code", "", "", "", "", "", "1", "", "", "DE", "", ""}),
                             address({"NINECHARS", "Nine is fine", "", "", "", "", "", "1", "", "", "DE", "", ""}),
                             address({"Z1", "Long zip", "", "", "", "", "", "123456789012", "", "", "DE", "", ""}),
                         });
    runOk();
    EXPECT_EQ(rows("SELECT BUSINESSPARTNERCODE, CURRENCYCODE FROM dbo.tempBUSINESSPARTNER ORDER BY BUSINESSPARTNERID"),
              (Rows{{"B1", "EUR"}, {"B2", "EUR"}, {"B3", "NULL"}}));
    EXPECT_EQ(rows("SELECT ADDRESSCODE, ZIPCODE FROM dbo.tempADDRESS ORDER BY ADDRESSID"),
              (Rows{{"TENCHARSX", "1"}, {"NINECHARS", "1"}, {"Z1", "12345678901"}}));
    EXPECT_EQ(logFiles(), (std::vector<std::string>{"ExceptionLog.txt", "Masterlog.txt"}));
    EXPECT_EQ(logFile("ExceptionLog.txt"), kLogHead);
}

// Every run replaces both tables whole: the rows of the run before are gone and the
// numbering starts at 1 again, also over tables made from the DDL files with rows.
TEST_F(StagingRun, EachRunRecreatesBothTables) {
    createDatabase(srv, "HYCommon", {"hycommon/tempBUSINESSPARTNER.sql", "hycommon/tempADDRESS.sql"});
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE) VALUES ('Old', 'OLD1')\n"
           "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE) VALUES ('Old', 'OLD2')\n"
           "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, ZIPCODE, ADDRESSCODE) VALUES ('DE', '1', 'OLD')\n");
    writeErp("tccom100", {"N1\tFirst\tEUR", "N2\tSecond\tEUR"});
    writeErp("tccom130", {address({"AD1", "First", "", "", "", "", "", "1", "", "", "DE", "", ""})});
    runOk();
    EXPECT_EQ(rows("SELECT BUSINESSPARTNERID, BUSINESSPARTNERCODE FROM dbo.tempBUSINESSPARTNER ORDER BY 1"),
              (Rows{{"1", "N1"}, {"2", "N2"}}));
    EXPECT_EQ(rows("SELECT ADDRESSID, ADDRESSCODE FROM dbo.tempADDRESS"), (Rows{{"1", "AD1"}}));

    writeErp("tccom100", {"N3\tThird\tUSD"});
    runOk();
    EXPECT_EQ(rows("SELECT BUSINESSPARTNERID, BUSINESSPARTNERCODE FROM dbo.tempBUSINESSPARTNER"), (Rows{{"1", "N3"}}));
    EXPECT_EQ(rows("SELECT ADDRESSID, ADDRESSCODE FROM dbo.tempADDRESS"), (Rows{{"1", "AD1"}}));
}

TEST_F(StagingRun, EmptyFilesLeaveEmptyTablesAndNoRecords) {
    writeErp("tccom100", {});
    writeErp("tccom130", {});
    runOk();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo.tempBUSINESSPARTNER")[0][0], "0");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo.tempADDRESS")[0][0], "0");
    EXPECT_EQ(logFile("ExceptionLog.txt"), kLogHead);
    EXPECT_EQ(logFiles(), (std::vector<std::string>{"ExceptionLog.txt", "Masterlog.txt"}));
}

// A file in which no row has a name leaves the table empty, and the task still succeeds.
TEST_F(StagingRun, OnlyNamelessRowsSucceedWithEveryRowLogged) {
    writeErp("tccom100", {"C1\t\t", "C2\t\tEUR"});
    writeErp("tccom130", {address({"A1", "", "", "", "", "", "", "", "", "", "", "", ""})});
    runOk();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo.tempBUSINESSPARTNER")[0][0], "0");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo.tempADDRESS")[0][0], "0");
    const std::string log = logFile("ExceptionLog.txt");
    EXPECT_EQ(log, kLogHead + skipped(kBPs, "Business Partner Name is empty", R"(Col001="C1", Col002="null", Col003="null")") +
                       skipped(kBPs, "Business Partner Name is empty", R"(Col001="C2", Col002="null", Col003="EUR")") +
                       skipped(kAddresses, "Customer Name is empty",
                               R"(Col001="A1", Col002="null", Col003="null", Col004="null", Col005="null", )"
                               R"(Col006="null", Col007="null", Col008="null", Col009="null", Col010="null", )"
                               R"(Col011="null", Col012="null", Col013="null")"));
    EXPECT_EQ(logFiles(), (std::vector<std::string>{"ExceptionLog.txt", "Masterlog.txt"}));
}

// The steps run in their chain, both tables re-created before either load; a failed
// step does not stop the package: the steps after it run and the log is closed.
TEST_F(StagingRun, StepsRunInTheirChainPastAFailedLoad) {
    writeErp("tccom130", {address({"A1", "Name", "", "", "", "", "", "1", "", "", "DE", "", ""})});  // no tccom100
    auto r = run();
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(contains(r.out + r.err, "Import_tempBusinessPartners")) << r.out << r.err;
    EXPECT_EQ(rows("SELECT ADDRESSCODE FROM dbo.tempADDRESS"), (Rows{{"A1"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo.tempBUSINESSPARTNER")[0][0], "0");

    const std::string master = logFile("Masterlog.txt");
    std::vector<std::size_t> at;
    for (const char* step : {"CreateLogFile", "Create_table_tempBUSINESSPARTNER", "Create_table_tempADDRESS",
                             "Import_tempBusinessPartners", "Import_tempAddresses", "CloseLogFile"}) {
        const auto pos = master.find(std::string("Step ") + step + " (");
        ASSERT_NE(pos, std::string::npos) << step << "\n" << master;
        at.push_back(pos);
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << master;
    EXPECT_TRUE(contains(master, "Step Import_tempBusinessPartners (Import tempBusinessPartners): started"));
    EXPECT_TRUE(contains(master.substr(at[3], at[4] - at[3]), "failed")) << master;
    EXPECT_TRUE(contains(master.substr(at[5]), "succeeded")) << master;
    EXPECT_EQ(logFile("ExceptionLog.txt"), kLogHead);  // closed and complete
}

// The task's batches are committed together or not at all: when its last batch (the index)
// fails, the drop, the new table and its key are rolled back with it, and the table of the
// run before stays with its rows, to which the load then adds the new ones.
TEST_F(StagingRun, AFailedBatchLeavesTheTableOfTheRunBefore) {
    createDatabase(srv, "HYCommon", {"hycommon/tempBUSINESSPARTNER.sql", "hycommon/tempADDRESS.sql"});
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE) VALUES ('Old', 'OLD1')\n"
           "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE) VALUES ('Old', 'OLD2')\n");
    editStored(kPackage, "([BUSINESSPARTNERCODE]) ON [PRIMARY]", "([NOSUCHCOLUMN]) ON [PRIMARY]");
    writeErp("tccom100", {"N1\tFirst\tEUR"});
    writeErp("tccom130", {});
    const auto r = run();
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(contains(r.err, "step Create_table_tempBUSINESSPARTNER failed")) << r.err;
    EXPECT_TRUE(contains(r.err, "NOSUCHCOLUMN")) << r.err;
    EXPECT_EQ(rows("SELECT BUSINESSPARTNERID, BUSINESSPARTNERCODE FROM dbo.tempBUSINESSPARTNER ORDER BY 1"),
              (Rows{{"1", "OLD1"}, {"2", "OLD2"}, {"3", "N1"}}));
    // The key of the table before is there still.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM sysobjects WHERE name = 'PK_tempBUSINESSPARTNER'")[0][0], "1");
}

// Another connection that looks a partner up while the package drops and re-creates the
// staging table (the product import of the master's other chain does so for every row it
// reads) finds the table of the run before or the new one, and never no table: the task's
// batches are committed together. The table before holds many rows, so that its drop is no
// instant, and the package runs three times. The reader runs its lookup as prepared and, in
// turn, translated afresh.
TEST_F(StagingRun, AnotherConnectionNeverMissesTheTableWhileItIsRecreated) {
    createDatabase(srv, "HYCommon", {"hycommon/tempBUSINESSPARTNER.sql", "hycommon/tempADDRESS.sql"});
    writeErp("tccom100", {"N1\tFirst\tEUR", "N2\tSecond\tEUR"});
    writeErp("tccom130", {address({"AD1", "First", "", "", "", "", "", "1", "", "", "DE", "", ""})});
    const std::string lookup = "SELECT NAME FROM tempBUSINESSPARTNER WHERE BUSINESSPARTNERCODE = ?";
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        {
            tsql::Database db(srv.folder, "HYCommon");
            tsql::Statement insert(db, "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE) VALUES (?, ?)");
            db.begin();
            for (int i = 1; i <= 100000; ++i) {
                insert.reset();
                insert.bind(1, tsql::Value::text("Old partner " + std::to_string(i)));
                insert.bind(2, tsql::Value::text("OLD" + std::to_string(i)));
                while (insert.step()) {
                }
            }
            db.commit();
        }
        std::atomic<bool> started = false, done = false;
        long oldTable = 0, newTable = 0, missed = 0;
        std::string firstMiss;
        std::thread reader([&] {
            tsql::Database db(srv.folder, "HYCommon");
            tsql::Statement prepared(db, lookup);
            started = true;
            for (long i = 0; !done; ++i) {
                try {
                    std::optional<tsql::Statement> fresh;
                    tsql::Statement& st = i % 2 ? prepared : fresh.emplace(db, lookup);
                    st.reset();
                    st.bind(1, tsql::Value::text("OLD1"));
                    if (st.step()) ++oldTable;
                    else ++newTable;
                    st.reset();
                } catch (const std::exception& e) {
                    if (missed++ == 0) firstMiss = e.what();
                }
            }
        });
        while (!started) std::this_thread::yield();
        const auto r = run();
        done = true;
        reader.join();
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(missed, 0) << firstMiss;
        EXPECT_GT(oldTable, 0);  // the reader looked before the drop ...
        EXPECT_GT(newTable, 0);  // ... and after the new table was made
        EXPECT_EQ(rows("SELECT BUSINESSPARTNERCODE FROM dbo.tempBUSINESSPARTNER ORDER BY 1"), (Rows{{"N1"}, {"N2"}}));
    }
}

}  // namespace
