// The reference data packages generated and run as a user runs them: small ERP export
// files, a HYCommon database that already holds some rows, then a look at the tables,
// the exception log, the exception files and the package log.
#include <gtest/gtest.h>

#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kCommon = "Quarn_2.6_2_ImportCommonData_2.6_web01";
const std::string kTerms = "Quarn_2.6_2_ImportTermsData_2.6_web01";
const std::string kLogHead = "Package Version: 2.6.0\r\n\r\n";

// One exception record as the transformation scripts' library writes it.
std::string record(const std::string& task, const std::string& what, const std::string& sourceRow, int severity) {
    return "DTS task name: " + task + "\r\nException occurred: " + what + "\r\nSource row: " + sourceRow + "\r\n" +
           (severity == 0 ? "Severity: 0 (add the row)" : "Severity: 1 (skip the row - do not add)") + "\r\n\r\n";
}

class ReferenceRun : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon",
                       {"hycommon/COUNTRY.sql", "hycommon/TRANSPORTCARRIER.sql", "hycommon/PAYMENTTERM.sql",
                        "hycommon/DELIVERYTERM.sql"});
    }

    // Generates the package, edits its connections' "File Type" from 1 (the Windows code
    // page) to 0, so that the exports are read as the UTF-8 they hold, and runs it.
    ProgramResult runReadingUtf8(const fs::path& program, const std::string& package) {
        generate(program);
        editStored(package, R"("value":"File Type"},{"name":"Value","type":"i2","variant":false,"value":1})",
                   R"("value":"File Type"},{"name":"Value","type":"i2","variant":false,"value":0})");
        return run(package);
    }
};

// ---- countries and transport carriers ----

TEST_F(ReferenceRun, CountriesAddNewCodesLeaveExistingOnesAloneAndRecordOnlyMissingNames) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.COUNTRY (COUNTRYCODE, COUNTRYNAME) VALUES ('DE', 'Deutschland')\n"
           "INSERT INTO dbo.COUNTRY (COUNTRYCODE, COUNTRYNAME) VALUES ('FR', 'France')\n");
    writeErp("tcmcs010", {
                             "DE\tGermany",      // exists: unchanged although named otherwise, no record
                             "  NL\tNetherlands",  // leading blanks removed
                             "NL\tNederland",      // the same country: exists by now
                             "de\tGerman",         // codes compare without regard to case
                             "IT \tItaly",         // trailing blank kept; the key compares without it
                             "IT\tItalia",
                             "ES\t   ",            // blanks only are a name
                             "PT\t",               // no name: recorded and skipped
                             "FR\t",               // no name: recorded although the country exists
                             "\tNo code",          // passes the script, fails at the insert
                             "US\tUnited States",  // the task goes on after a failed row
                         });
    writeErp("tcmcs080", {});
    generate(QUARN_COMMON_BIN);
    const auto r = run(kCommon);
    ASSERT_EQ(r.status, 0) << r.err;
    // Every row read is accounted for: 4 written, 1 failed and 6 skipped by the script (the
    // four it finds in the table and the two without a name, which it records: 2 exceptions
    // logged).
    EXPECT_TRUE(contains(r.out, "step Import_Countries: succeeded, 11 read, 4 written, 1 failed, 6 skipped by the script, "
                                "2 exceptions logged, failed rows in " + (logs(kCommon) / "ImportCountries.txt").string() +
                                ", reasons for skipped rows in " + (logs(kCommon) / "ExceptionLog.txt").string() + "\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "step Import_Transport_Carriers: succeeded, 0 read, 0 written, 0 failed\n")) << r.out;

    EXPECT_EQ(rows("SELECT COUNTRYCODE, COUNTRYNAME FROM dbo.COUNTRY ORDER BY COUNTRYCODE"),
              (Rows{{"DE ", "Deutschland"},
                    {"ES ", "   "},
                    {"FR ", "France"},
                    {"IT ", "Italy"},
                    {"NL ", "Netherlands"},
                    {"US ", "United States"}}));

    EXPECT_EQ(logFile(kCommon, "ExceptionLog.txt"),
              kLogHead +
                  record("Import Countries", "Country Name is empty", R"(Col001="PT", Col002="null")", 1) +
                  record("Import Countries", "Country Name is empty", R"(Col001="FR", Col002="null")", 1));

    // The failed insert is the data pump's: the row, its fields joined by "|".
    const auto failed = crlfLines(logFile(kCommon, "ImportCountries.txt"));
    ASSERT_GE(failed.size(), 2u);
    EXPECT_TRUE(failed[0].starts_with("Row 10: ")) << failed[0];
    EXPECT_TRUE(contains(failed[0], "COUNTRYCODE")) << failed[0];
    EXPECT_EQ(failed[1], "|No code");

    const std::string master = logFile(kCommon, "Masterlog.txt");
    EXPECT_TRUE(contains(master, "succeeded; rows read 11, written 4, failed 1, skipped 6, exceptions logged 2\r\n"))
        << master;
    EXPECT_FALSE(fs::exists(logs(kCommon) / "ImportTransportCarriers.txt"));
}

// A step that reads a file tells in its progress lines how far through the file its rows
// reach: 1,000 rows of 2,500 of equal length are 40% of the file, although the reader has
// read the file's first 64 KiB block (82% of it) by then.
TEST_F(ReferenceRun, TheProgressOfAStepThatReadsAFileSaysHowFarThroughTheFileItIs) {
    std::vector<std::string> countries;
    for (char letter = 'A'; letter <= 'Y'; ++letter)
        for (int n = 0; n < 100; ++n) {
            const std::string code = letter + std::string(n < 10 ? "0" : "") + std::to_string(n);
            countries.push_back(code + "\tLand " + code + std::string(18, 'x'));  // 32 bytes with CR LF
        }
    writeErp("tcmcs010", countries);
    writeErp("tcmcs080", {});
    generate(QUARN_COMMON_BIN);
    const auto r = run(kCommon);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, " step Import_Countries: 1000 read, 1000 written, 0 failed (40% of the source file)\n"))
        << r.err;
    EXPECT_TRUE(contains(r.out, "step Import_Countries: succeeded, 2500 read, 2500 written, 0 failed\n")) << r.out;
}

// An export read as UTF-8 as it stands brings bytes that begin no UTF-8 character. The
// transformation cuts a name to the 30 characters of its column as the database counts them, each such byte
// one character: every name fits, none loses a byte of the characters it keeps.
TEST_F(ReferenceRun, ANameWithBytesOutsideUtf8IsCutToItsColumnAsTheDatabaseCountsIt) {
    std::string umlauts;
    for (int i = 0; i < 29; ++i) umlauts += "\xC3\xBC";
    const std::string n29(29, 'n'), o27(27, 'o');
    writeErp("tcmcs010", {
                             "X1\t" + n29 + "\x80xyz",            // a continuation byte without its lead
                             "X2\t" + umlauts + "\xBC" "z",       // the same after two-byte characters
                             "X3\t\xE0\x80\x80" + o27 + "p",      // an overlong form: three characters
                             "X4\t" + std::string(28, 'c') + "\xC3",  // a lead byte without its continuation
                         });
    writeErp("tcmcs080", {});
    const auto r = runReadingUtf8(QUARN_COMMON_BIN, kCommon);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "step Import_Countries: succeeded, 4 read, 4 written, 0 failed\n")) << r.out;
    EXPECT_EQ(rows("SELECT COUNTRYCODE, COUNTRYNAME, LEN(COUNTRYNAME) FROM dbo.COUNTRY ORDER BY COUNTRYCODE"),
              (Rows{{"X1 ", n29 + "\x80", "30"},
                    {"X2 ", umlauts + "\xBC", "30"},
                    {"X3 ", "\xE0\x80\x80" + o27, "30"},
                    {"X4 ", std::string(28, 'c') + "\xC3", "29"}}));
}

// A description longer than its nvarchar(100) column only by characters beyond U+FFFF, each
// two UTF-16 units to the database: the transformation cuts it to the column's units as the
// database counts them, leaving out a character whose second half lies past the size, and
// the row is written instead of refused as too long.
TEST_F(ReferenceRun, ADescriptionIsCutToItsUnicodeColumnInTheUnitsThatTheDatabaseCounts) {
    const std::string face = "\xF0\x9F\x98\x80", d98(98, 'd'), d97(97, 'd');
    writeErp("tcmcs013", {
                             "E1\t" + d98 + face + face + "\t1\t1",  // 100 characters, 102 units: one face stays
                             "E2\t" + d97 + face + face + "\t1\t1",  // 99 characters, 101 units: one face stays
                             "E3\t" + d98 + face + "\t1\t1",         // 100 units: the whole text
                         });
    writeErp("tcmcs041", {});
    const auto r = runReadingUtf8(QUARN_TERMS_BIN, kTerms);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rows("SELECT PAYMENTTERMCODE, DESCRIPTION, LEN(DESCRIPTION) FROM dbo.PAYMENTTERM ORDER BY PAYMENTTERMCODE"),
              (Rows{{"E1", d98 + face, "100"}, {"E2", d97 + face, "99"}, {"E3", d98 + face, "100"}}));
}

TEST_F(ReferenceRun, CarriersKeepLeadingBlanksAndTheirUrl) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.TRANSPORTCARRIER (CARRIERCODE, CARRIERNAME, URL) "
           "VALUES ('UPS', 'United Parcel Service', 'http://ups.example')\n"
           "INSERT INTO dbo.TRANSPORTCARRIER (CARRIERCODE, CARRIERNAME, URL) VALUES ('DHL', 'DHL', NULL)\n");
    writeErp("tcmcs010", {});
    writeErp("tcmcs080", {
                             "UPS\tUPS renamed",  // exists: keeps its name and its URL
                             " UP\tBlank first",  // leading blank kept: a carrier of its own
                             "UP\tPlain",         // not the one above
                             "FDX\t  ",           // blanks only are a name
                             "TNT\t",             // no name: recorded and skipped
                             "\tNo code",         // fails at the insert
                         });
    generateAndRun(QUARN_COMMON_BIN, kCommon);

    EXPECT_EQ(rows("SELECT '[' + CARRIERCODE + ']', CARRIERNAME, URL FROM dbo.TRANSPORTCARRIER ORDER BY CARRIERCODE"),
              (Rows{{"[ UP]", "Blank first", "NULL"},
                    {"[DHL]", "DHL", "NULL"},
                    {"[FDX]", "  ", "NULL"},
                    {"[UP ]", "Plain", "NULL"},
                    {"[UPS]", "United Parcel Service", "http://ups.example"}}));

    EXPECT_EQ(logFile(kCommon, "ExceptionLog.txt"),
              kLogHead + record("Import Transport Carriers", "Carrier Name is empty",
                                R"(Col001="TNT", Col002="null")", 1));
    const auto failed = crlfLines(logFile(kCommon, "ImportTransportCarriers.txt"));
    ASSERT_GE(failed.size(), 2u);
    EXPECT_TRUE(contains(failed[0], "CARRIERCODE")) << failed[0];
    EXPECT_EQ(failed[1], "|No code");
    EXPECT_FALSE(fs::exists(logs(kCommon) / "ImportCountries.txt"));
}

TEST_F(ReferenceRun, EmptyExportFilesAddAndRecordNothing) {
    runSql(srv, "HYCommon", "INSERT INTO dbo.COUNTRY (COUNTRYCODE, COUNTRYNAME) VALUES ('DE', 'Deutschland')\n");
    writeErp("tcmcs010", {});
    writeErp("tcmcs080", {});
    writeErp("tcmcs013", {});
    writeErp("tcmcs041", {});
    generate(QUARN_COMMON_BIN);
    generate(QUARN_TERMS_BIN);
    for (const auto& package : {kCommon, kTerms}) {
        SCOPED_TRACE(package);
        auto r = run(package);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(logFile(package, "ExceptionLog.txt"), kLogHead);
        std::vector<std::string> files;
        for (const auto& f : fs::directory_iterator(logs(package))) files.push_back(f.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"ExceptionLog.txt", "Masterlog.txt"}));
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo.COUNTRY")[0][0], "1");
    for (const char* table : {"TRANSPORTCARRIER", "PAYMENTTERM", "DELIVERYTERM"})
        EXPECT_EQ(rows(std::string("SELECT COUNT(*) FROM dbo.") + table)[0][0], "0") << table;
}

// ---- payment and delivery terms ----

TEST_F(ReferenceRun, PaymentTermsConvertPeriodsToDaysAndWarn) {
    runSql(srv, "HYCommon", "INSERT INTO dbo.PAYMENTTERM (PAYMENTTERMCODE, DESCRIPTION, PAYMENTPERIOD) "
                            "VALUES ('N30', 'Net 30', 30)\n");
    writeErp("tcmcs013", {
                             " N30 \tNet thirty\t45\t1",         // exists: skipped with a warning
                             "Q3\tA 5\" disc\t9\t1",           // a quote inside an unqualified field is data
                             "M3\tThree months\t3\t2",           // months: 30 days each
                             "M3S\tType with blanks\t3\t 2 ",    // " 2 " counts as 2
                             "D3\tThree days\t3\t1",
                             "F4\tFiscal\t4\t3",                 // kept as days, with a warning
                             "X4\tType four\t5\t4",              // no conversion, no record
                             "X0\tType zero\t6\t0",
                             "  TR  \t\t10\t1",                  // code trimmed; no description
                             "NP\tNo period\t\t2",               // an empty period stays empty
                             "\"Q1\"\t\"Tab\tinside\"\t7\t1",    // a qualified field holds the TAB
                             "\"Q2\"\t\"Say \"\"hi\"\"\"\t8\t1",  // a doubled qualifier is one quote
                         });
    writeErp("tcmcs041", {});
    generateAndRun(QUARN_TERMS_BIN, kTerms);

    EXPECT_EQ(rows("SELECT PAYMENTTERMCODE, DESCRIPTION, PAYMENTPERIOD FROM dbo.PAYMENTTERM ORDER BY PAYMENTTERMCODE"),
              (Rows{{"D3", "Three days", "3"},
                    {"F4", "Fiscal", "4"},
                    {"M3", "Three months", "90"},
                    {"M3S", "Type with blanks", "90"},
                    {"N30", "Net 30", "30"},
                    {"NP", "No period", "NULL"},
                    {"Q1", "Tab\tinside", "7"},
                    {"Q2", "Say \"hi\"", "8"},
                    {"Q3", "A 5\" disc", "9"},
                    {"TR", "NULL", "10"},
                    {"X0", "Type zero", "6"},
                    {"X4", "Type four", "5"}}));

    EXPECT_EQ(logFile(kTerms, "ExceptionLog.txt"),
              kLogHead +
                  record("Import Payment Terms", "WARNING - Payment Term  (N30) already present. Hence skipped",
                         R"(Col001=" N30 ", Col002="Net thirty", Col003="45", Col004="1")", 1) +
                  record("Import Payment Terms",
                         "WARNING - Unknown Payment Period Type for Payment Term  (F4).  Assumed as days.",
                         R"(Col001="F4", Col002="Fiscal", Col003="4", Col004="3")", 0));
    EXPECT_FALSE(fs::exists(logs(kTerms) / "ImportPaymentTerms.txt"));
    EXPECT_TRUE(contains(logFile(kTerms, "Masterlog.txt"),
                         "Step DTSStep_DTSDataPumpTask_1 (Import Payment Terms): started"));

    // A second run finds every term by its trimmed code: the table stays, each row warns.
    const auto before = rows("SELECT * FROM dbo.PAYMENTTERM ORDER BY PAYMENTTERMCODE");
    auto r = run(kTerms);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rows("SELECT * FROM dbo.PAYMENTTERM ORDER BY PAYMENTTERMCODE"), before);
    const std::string log = logFile(kTerms, "ExceptionLog.txt");
    int warnings = 0;
    for (std::size_t at = 0; (at = log.find(") already present. Hence skipped\r\n", at)) != std::string::npos; ++at)
        ++warnings;
    EXPECT_EQ(warnings, 12) << log;
    EXPECT_TRUE(contains(log, record("Import Payment Terms",
                                     "WARNING - Payment Term  (TR) already present. Hence skipped",
                                     R"(Col001="  TR  ", Col002="null", Col003="10", Col004="1")", 1)))
        << log;
    EXPECT_FALSE(contains(log, "Unknown Payment Period Type")) << log;
}

// A row that the payment-term script cannot convert fails the task at once: the task
// allows no failing row and writes all its rows in one batch, so none of them stays.
// The delivery terms still run, and the log is still closed.
TEST_F(ReferenceRun, ABadPaymentTermRowFailsTheWholeTaskAndTheChainGoesOn) {
    runSql(srv, "HYCommon", "INSERT INTO dbo.PAYMENTTERM (PAYMENTTERMCODE, DESCRIPTION, PAYMENTPERIOD) "
                            "VALUES ('N30', 'Net 30', 30)\n");
    writeErp("tcmcs041", {"EXW\tEx works\t2\t2\t1"});
    generate(QUARN_TERMS_BIN);

    struct Case {
        const char* why;
        std::string badRow;
        std::string exceptionRow;  // the row as the exception file holds it
    };
    const Case cases[] = {
        {"empty period type", "BAD\tEmpty type\t5\t", "BAD|Empty type|5|"},
        {"period type no number", "BAD\tLetters\t5\tx", "BAD|Letters|5|x"},
        {"period type out of range", "BAD\tHuge\t5\t40000", "BAD|Huge|5|40000"},
        {"months, period no number", "BAD\tMonths\tabc\t2", "BAD|Months|abc|2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        runSql(srv, "HYCommon", "DELETE FROM dbo.DELIVERYTERM");
        writeErp("tcmcs013", {"A1\tFirst\t1\t1", "F2\tFiscal\t2\t3", c.badRow, "A3\tAfter\t1\t1"});
        auto r = run(kTerms);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, "step DTSStep_DTSDataPumpTask_1 failed")) << r.err;
        EXPECT_FALSE(contains(r.err, "step DTSStep_DTSDataPumpTask_2 failed")) << r.err;
        EXPECT_FALSE(contains(r.err, "step DTSStep_DTSActiveScriptTask_2 failed")) << r.err;

        // Nothing of the failed task is written, the rows before the bad one included.
        EXPECT_EQ(rows("SELECT PAYMENTTERMCODE FROM dbo.PAYMENTTERM"), (Rows{{"N30"}}));
        EXPECT_EQ(rows("SELECT DELIVERYTERMCODE FROM dbo.DELIVERYTERM"), (Rows{{"EXW"}}));

        const auto failed = crlfLines(logFile(kTerms, "ImportPaymentTerms.txt"));
        ASSERT_GE(failed.size(), 2u);
        EXPECT_TRUE(failed[0].starts_with("Row 3: ")) << failed[0];
        EXPECT_EQ(failed[1], c.exceptionRow);
        // The script's own records stand; the failed row has none.
        EXPECT_EQ(logFile(kTerms, "ExceptionLog.txt"),
                  kLogHead + record("Import Payment Terms",
                                    "WARNING - Unknown Payment Period Type for Payment Term  (F2).  Assumed as days.",
                                    R"(Col001="F2", Col002="Fiscal", Col003="2", Col004="3")", 0));
        const std::string master = logFile(kTerms, "Masterlog.txt");
        EXPECT_TRUE(contains(master, "Step DTSStep_DTSDataPumpTask_1 (Import Payment Terms): started")) << master;
        EXPECT_TRUE(contains(master, "failed: row 3 failed (")) << master;
        // The log counts what stays in the table: the rolled-back rows are not written.
        EXPECT_TRUE(contains(master, "; rows read 3, written 0, failed 1")) << master;
        EXPECT_TRUE(contains(master, "Step DTSStep_DTSActiveScriptTask_2 (Close Log File): started")) << master;
    }
}

// An ERP value that holds escape sequences reaches the terminal escaped, on the one line of
// the failed step: it neither sets the terminal's title nor clears the screen. The exception
// file and the package log keep the bytes as they were read.
TEST_F(ReferenceRun, AnErpValueWithEscapeSequencesIsShownEscapedAndKeptInTheFiles) {
    const std::string code = "N30\x1b]0;owned\x07\x1b[2J";
    const std::string shown = "N30<U+001B>]0;owned<U+0007><U+001B>[2J";
    writeErp("tcmcs013", {code + "\tNet\x9b" + "31m 30\t30\t1"});
    writeErp("tcmcs041", {});
    generate(QUARN_TERMS_BIN);
    const auto r = run(kTerms);
    EXPECT_EQ(r.status, 1);
    const std::string failed = "step DTSStep_DTSDataPumpTask_1 failed: row 1 failed (value longer than column "
                               "PAYMENTTERMCODE: '" + shown + "'";
    EXPECT_TRUE(contains(r.err, failed)) << r.err;
    for (const std::string& printed : {r.err, r.out})
        for (const unsigned char c : printed)
            EXPECT_TRUE(c >= 0x20 || c == '\n') << "control character " << int(c) << " in: " << printed;
    EXPECT_EQ(crlfLines(logFile(kTerms, "ImportPaymentTerms.txt")).at(1), code + "|Net\x9b" + "31m 30|30|1");
    EXPECT_TRUE(contains(logFile(kTerms, "Masterlog.txt"), "'" + code + "'"));
}

TEST_F(ReferenceRun, DeliveryTermsSetTheirFlagsAndSkipKnownCodes) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.DELIVERYTERM (DELIVERYTERMCODE, DESCRIPTION, CASHONDELIVERY, CARRIAGEPAID, POINTOFTITLEPASSAGE) "
           "VALUES ('EXW', 'Ex works', 0, 0, 1)\n");
    writeErp("tcmcs013", {});
    writeErp("tcmcs041", {
                             "EXW\tEx works new\t1\t1\t2",      // exists: skipped with a warning
                             "C1\tCash\t1\t2\t1",
                             " C2 \tBlanks\t 1 \t 1 \t2",       // code and flags trimmed
                             "N2\tTwo\t2\t0\t1",
                             "N0\t\t0\t3\t7",                   // no description; title passage as given
                             "N3\tThree\t3\t1\t2",
                             "C1\tAgain\t2\t2\t2",              // the same code again: found, skipped
                         });
    generateAndRun(QUARN_TERMS_BIN, kTerms);

    EXPECT_EQ(rows("SELECT DELIVERYTERMCODE, DESCRIPTION, CASHONDELIVERY, CARRIAGEPAID, POINTOFTITLEPASSAGE "
                   "FROM dbo.DELIVERYTERM ORDER BY DELIVERYTERMCODE"),
              (Rows{{"C1", "Cash", "1", "0", "1"},
                    {"C2", "Blanks", "1", "1", "2"},
                    {"EXW", "Ex works", "0", "0", "1"},
                    {"N0", "NULL", "0", "0", "7"},
                    {"N2", "Two", "0", "0", "1"},
                    {"N3", "Three", "0", "1", "2"}}));

    EXPECT_EQ(logFile(kTerms, "ExceptionLog.txt"),
              kLogHead +
                  record("Import Delivery Terms", "WARNING - Delivery Term  (EXW) already present. Hence skipped",
                         R"(Col001="EXW", Col002="Ex works new", Col003="1", Col004="1", Col005="2")", 1) +
                  record("Import Delivery Terms", "WARNING - Delivery Term  (C1) already present. Hence skipped",
                         R"(Col001="C1", Col002="Again", Col003="2", Col004="2", Col005="2")", 1));
    EXPECT_FALSE(fs::exists(logs(kTerms) / "ImportDeliveryTerms.txt"));
    EXPECT_TRUE(contains(logFile(kTerms, "Masterlog.txt"),
                         "Step DTSStep_DTSDataPumpTask_2 (Import Delivery Terms): started"));
}

TEST_F(ReferenceRun, ADeliveryTermWithoutItsFlagFailsTheTask) {
    writeErp("tcmcs013", {"N30\tNet 30\t30\t1"});
    writeErp("tcmcs041", {"C1\tCash\t1\t2\t1", "BAD\tNo flag\t\t1\t1"});
    generate(QUARN_TERMS_BIN);
    auto r = run(kTerms);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "step DTSStep_DTSDataPumpTask_2 failed")) << r.err;
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo.DELIVERYTERM")[0][0], "0");
    EXPECT_EQ(rows("SELECT PAYMENTTERMCODE FROM dbo.PAYMENTTERM"), (Rows{{"N30"}}));
    const auto failed = crlfLines(logFile(kTerms, "ImportDeliveryTerms.txt"));
    ASSERT_GE(failed.size(), 2u);
    EXPECT_EQ(failed[1], "BAD|No flag||1|1");
    EXPECT_EQ(logFile(kTerms, "ExceptionLog.txt"), kLogHead);
    EXPECT_FALSE(contains(r.err, "step DTSStep_DTSActiveScriptTask_2 failed")) << r.err;
}

}  // namespace
