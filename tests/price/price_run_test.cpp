// The price package generated and run as a user runs them: a small item sales file
// (TAB between its columns, as the product package reads it), the home currency in
// HYCommon, products in Tavelin and a price history in Quendra that already holds some
// rows; then a look at the history, the exception log, the exception file and the
// package log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "runner/runner.h"
#include "store/server.h"
#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kPackage = "Quarn_2.6_2_ImportProductPriceData_2.6_web01";
const std::string kTask = "Import Product Prices";
const std::string kLogHead = "Package Version: 2.6.0\r\n\r\n";

// One exception record as the price script writes it: severity 1, no notes.
std::string record(const std::string& what, const std::string& sourceRow) {
    return "DTS task name: " + kTask + "\r\nException occurred: " + what + "\r\nSource row: " + sourceRow +
           "\r\nSeverity: 1 (skip the row - do not add)\r\n\r\n";
}

// A row of tdisa001: part number, unit, sales price, tax code, company.
std::string sale(const std::string& part, const std::string& price, const std::string& company = "001") {
    return part + "\tPCS\t" + price + "\t0V1\t" + company;
}

// The date of the clock on a machine on UTC (as the runs below take it), as the history's
// date column reads back.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    gmtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

class PriceRun : public PackageRun {
protected:
    MachineTimeZone utc{"UTC0"};

    void SetUp() override {
        createDatabase(srv, "HYCommon", {"hycommon/CURRENCY.sql"});
        createDatabase(srv, "Tavelin", {"tavelin/PRODUCT.sql"});
        createDatabase(srv, "Quendra", {"quendra/PRODUCTPRICE.sql"});
        runSql(srv, "HYCommon",
               "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
               "VALUES ('EUR', 'Euro', 1, 1, 0, 2, NULL)\n"
               "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
               "VALUES ('USD', 'US Dollar', 0, 0, 0, 2, NULL)\n");
        // Products 1 to 4.
        for (const char* part : {"P1", "P2", "P3", "P4"})
            runSql(srv, "Tavelin",
                   std::string("INSERT INTO dbo.PRODUCT (PARTNUMBER, PRODUCTDESCRIPTION, UNITCODE, CONFIGURABLE) "
                               "VALUES ('") +
                       part + "', 'Item " + part + "', 'pcs', 0)\n");
        // The log folder's root as the packages write paths.
        logRoot = logFolder.substr(0, logFolder.size() - std::string("\\logs").size());
        generatorOptions = {"/TAVELIN:Tavelin", "/QUENDRA:Quendra"};
    }

    void generate() { PackageRun::generate(QUARN_PRICE_BIN); }

    ProgramResult run(const std::vector<std::string>& options = {}) { return PackageRun::run(kPackage, options); }

    void runOk(const std::vector<std::string>& options = {}) {
        auto r = run(options);
        EXPECT_EQ(r.status, 0) << r.err;
    }

    void writeSales(const std::vector<std::string>& rows) { writeErp("tdisa001", rows); }

    fs::path logs() const { return PackageRun::logs(kPackage); }
    std::string logFile(const std::string& name) const { return PackageRun::logFile(kPackage, name); }
    std::string exceptionLog() const { return logFile("ExceptionLog.txt"); }

    // The history, each row as product, date, currency, price; the optional columns
    // must be Null on every row.
    Rows history() {
        EXPECT_EQ(query(srv, "Quendra",
                        "SELECT COUNT(*) FROM dbo.PRODUCTPRICE WHERE EXPIRYDATE IS NOT NULL OR DISCOUNTPERC IS NOT "
                        "NULL OR DISCOUNTAMOUNT IS NOT NULL")[0][0],
                  "0");
        Rows rows = query(srv, "Quendra",
                          "SELECT PRODUCTID, EFFECTIVEDATE, CURRENCYCODE, PRICE FROM dbo.PRODUCTPRICE "
                          "ORDER BY PRODUCTID, EFFECTIVEDATE, CURRENCYCODE, PRICE");
        for (auto& r : rows) r[1] = r[1].substr(0, 10);  // the date; the time of day is checked apart
        return rows;
    }

    void stored(int product, const std::string& date, const std::string& currency, const std::string& price) {
        runSql(srv, "Quendra",
               "INSERT INTO dbo.PRODUCTPRICE (PRODUCTID, EFFECTIVEDATE, CURRENCYCODE, PRICE) VALUES (" +
                   std::to_string(product) + ", '" + date + "', '" + currency + "', " + price + ")\n");
    }

    void setHomeCurrency(const std::string& code) {
        runSql(srv, "HYCommon", "UPDATE dbo.CURRENCY SET HOMECURRENCY = CASE WHEN CURRENCYCODE = '" + code +
                                    "' THEN 1 ELSE 0 END\n");
    }

    std::string logRoot;
};

TEST_F(PriceRun, ChangedPricesAreAppendedUnchangedOnesSkippedAndFailuresRecorded) {
    stored(1, "2020-01-01", "EUR", "12.5");
    stored(1, "2020-06-01", "USD", "99");
    stored(2, "2020-01-01", "EUR", "5");
    stored(2, "2021-01-01", "EUR", "7");
    writeSales({
        sale("P1", "12.50"),   // equals the stored 12.5: nothing
        sale("P2", "5.00"),    // back to an earlier price: only the latest (7) counts
        sale("   P3", "8.25"),  // leading blanks: the first price of product 3
        sale("P9", "3.00"),    // no such product
        sale("P1", ""),        // no price
        sale("", ""),          // neither: the price is tested first
        sale("P4", "abc"),     // not a number: the row fails
        sale("P4", "1.5"),     // the task goes on
        sale("P1 ", "12.5"),   // found: the database compares without trailing blanks
    });
    generate();
    runOk();

    const std::string d = today();
    const Rows firstRun = {{"1", "2020-01-01", "EUR", "12.5000"}, {"1", "2020-06-01", "USD", "99.0000"},
                           {"2", "2020-01-01", "EUR", "5.0000"},  {"2", "2021-01-01", "EUR", "7.0000"},
                           {"2", d, "EUR", "5.0000"},             {"3", d, "EUR", "8.2500"},
                           {"4", d, "EUR", "1.5000"}};
    EXPECT_EQ(history(), firstRun);
    // The date of the run without its time of day.
    for (const auto& r : query(srv, "Quendra", "SELECT EFFECTIVEDATE FROM dbo.PRODUCTPRICE WHERE PRODUCTID > 2"))
        EXPECT_TRUE(r[0].ends_with("00:00:00") || r[0].ends_with("00:00:00.000")) << r[0];

    const std::string records = record("Product not found", R"(Col001="P9", Col002="PCS", Col003="3.00", Col005="001")") +
                                record("Price is empty", R"(Col001="P1", Col002="PCS", Col003="null", Col005="001")") +
                                record("Price is empty", R"(Col001="null", Col002="PCS", Col003="null", Col005="001")");
    EXPECT_EQ(exceptionLog(), kLogHead + records);

    // The failed row stands in the task's exception file, its fields joined by "|".
    const auto failed = crlfLines(logFile("ImportProductPrices.txt"));
    ASSERT_GE(failed.size(), 2u);
    EXPECT_TRUE(failed[0].starts_with("Row 7: ")) << failed[0];
    EXPECT_EQ(failed[1], "P4|PCS|abc|0V1|001");

    // One chain: each step after the one before it.
    const std::string master = logFile("Masterlog.txt");
    std::size_t at = 0;
    for (const char* step : {"Step CreateLogFile (CreateLogFile): started",
                             "Step Initialize_Global_Variables (Initialize Global Variables): started",
                             "Step Import_Product_Prices (Import Product Prices): started",
                             "Step CloseLogFile (CloseLogFile): started"}) {
        const std::size_t found = master.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << "\n" << master;
        at = found;
    }
    EXPECT_TRUE(contains(master, "succeeded; rows read 9, written 3, failed 1")) << master;

    // The same file again: every price is the latest stored one now.
    runOk();
    EXPECT_EQ(history(), firstRun);
    EXPECT_EQ(exceptionLog(), kLogHead + records);
}

TEST_F(PriceRun, WithoutAHomeCurrencyOneRecordAndNothingAppendedUntilOneIsSet) {
    setHomeCurrency("none");
    writeSales({sale("P1", "10"), sale("P9", "3"), sale("P2", "")});
    generate();
    runOk();
    EXPECT_EQ(history(), Rows{});
    EXPECT_EQ(exceptionLog(), kLogHead + record("No home currency found - cannot import prices",
                                                R"(Col001="P1", Col002="PCS", Col003="10", Col005="001")"));

    // The next run looks again, whatever the global held: the reset sets it back.
    setHomeCurrency("USD");
    runOk({"--global", "HomeCurrency=EUR"});
    EXPECT_EQ(history(), (Rows{{"1", today(), "USD", "10.0000"}}));
    EXPECT_EQ(exceptionLog(), kLogHead + record("Product not found", R"(Col001="P9", Col002="PCS", Col003="3", Col005="001")") +
                                  record("Price is empty", R"(Col001="P2", Col002="PCS", Col003="null", Col005="001")"));
}

// The history's date is the machine's date, whatever TZ the caller has: of two callers
// fourteen hours east and twelve hours west of UTC, one at least is on another date than
// a machine on UTC at any hour.
TEST_F(PriceRun, TheHistorysDateIsTheMachinesWhateverTheCallersTimeZone) {
    setHomeCurrency("EUR");
    writeSales({sale("P1", "12.5")});
    generate();
    for (const char* tz : {"<+14>-14", "<-12>12"}) {
        SCOPED_TRACE(tz);
        runSql(srv, "Quendra", "DELETE FROM dbo.PRODUCTPRICE\n");
        CallerTimeZone caller(tz);
        const std::string before = today();
        runOk();
        const auto h = history();
        ASSERT_EQ(h.size(), 1u);
        // The run may pass midnight.
        EXPECT_TRUE(h[0][1] == before || h[0][1] == today()) << h[0][1];
    }
}

TEST_F(PriceRun, ANewHomeCurrencyStartsEachProductsHistoryInIt) {
    stored(1, "2020-06-01", "USD", "12.5");
    writeSales({sale("P1", "12.5"), sale("P2", "4")});
    generate();
    runOk();
    setHomeCurrency("USD");
    runOk();
    const std::string d = today();
    EXPECT_EQ(history(), (Rows{{"1", "2020-06-01", "USD", "12.5000"},
                               {"1", d, "EUR", "12.5000"},
                               {"2", d, "EUR", "4.0000"},
                               {"2", d, "USD", "4.0000"}}));
    EXPECT_EQ(exceptionLog(), kLogHead);
}

// The script reads "." as the decimal separator where the machine writes ",".
TEST_F(PriceRun, GermanMachineReadsTheFilesDecimalPoint) {
    stored(1, "2020-01-01", "EUR", "12.5");
    writeSales({sale("P1", "12.50"), sale("P2", "8.25"), sale("P3", "1234.5")});
    generate();
    runOk({"--locale", "1031"});
    const std::string d = today();
    EXPECT_EQ(history(), (Rows{{"1", "2020-01-01", "EUR", "12.5000"},
                               {"2", d, "EUR", "8.2500"},
                               {"3", d, "EUR", "1234.5000"}}));
    EXPECT_EQ(exceptionLog(), kLogHead);
}

// Prices are stored as the file writes them, so that the next run finds them unchanged.
TEST_F(PriceRun, PricesWithoutAnExactBinaryFormAreStoredAsWrittenAndAppendedOnce) {
    writeSales({sale("P1", "0.29"), sale("P2", "1.13"), sale("P3", "19.99"), sale("P4", "4.35")});
    generate();
    runOk();
    runOk();
    const std::string d = today();
    EXPECT_EQ(history(), (Rows{{"1", d, "EUR", "0.2900"},
                               {"2", d, "EUR", "1.1300"},
                               {"3", d, "EUR", "19.9900"},
                               {"4", d, "EUR", "4.3500"}}));
}

// The price reaches the product of the row's company; a company without a product of its
// own falls back to the product without a company. A second run changes nothing.
TEST_F(PriceRun, EachPriceReachesTheProductOfItsCompanyAndASecondRunAppendsNothing) {
    // Products 5 to 7: one part number under company 001, without a company, under 002.
    for (const char* company : {"'001'", "NULL", "'002'"})
        runSql(srv, "Tavelin",
               std::string("INSERT INTO dbo.PRODUCT (PARTNUMBER, PRODUCTDESCRIPTION, UNITCODE, COMPANYNR, "
                           "CONFIGURABLE) VALUES ('PC', 'Two companies', 'pcs', ") +
                   company + ", 0)\n");
    writeSales({
        sale("PC", "10", "001"),  // its own company's product, not the one without a company
        sale("PC", "20", "002"),  // the same part number under another company
        sale("PC", "30", "003"),  // no product of company 003: the one without a company
        sale("P1", "1", "001"),   // products 1 to 4 have no company
    });
    generate();
    const std::string d = today();
    const Rows expected = {{"1", d, "EUR", "1.0000"}, {"5", d, "EUR", "10.0000"}, {"6", d, "EUR", "30.0000"},
                           {"7", d, "EUR", "20.0000"}};
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("run " + std::to_string(pass));
        runOk();
        EXPECT_EQ(history(), expected);
        EXPECT_EQ(exceptionLog(), kLogHead);
        EXPECT_FALSE(fs::exists(logs() / "ImportProductPrices.txt"));
        EXPECT_TRUE(contains(logFile("Masterlog.txt"),
                             pass == 1 ? "rows read 4, written 4, failed 0" : "rows read 4, written 0, failed 0"))
            << logFile("Masterlog.txt");
    }
}

// The history holds one price per product, currency and day: a second change on the same
// day is an error row of the task on every run of that day, and never a second row; the
// next day's run appends it.
TEST_F(PriceRun, ASecondChangeOnTheSameDayIsRefusedOnEveryRunUntilTheNextDay) {
    writeSales({sale("P1", "12"), sale("P2", "5")});
    generate();
    runOk();
    const std::string d = today();
    EXPECT_EQ(history(), (Rows{{"1", d, "EUR", "12.0000"}, {"2", d, "EUR", "5.0000"}}));
    EXPECT_FALSE(fs::exists(logs() / "ImportProductPrices.txt"));

    writeSales({sale("P1", "13"), sale("P2", "5")});
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("same day, run " + std::to_string(pass));
        runOk();
        EXPECT_EQ(history(), (Rows{{"1", d, "EUR", "12.0000"}, {"2", d, "EUR", "5.0000"}}));
        const auto failed = crlfLines(logFile("ImportProductPrices.txt"));
        ASSERT_EQ(failed.size(), 3u);  // one row of two lines, and the last CR LF
        EXPECT_EQ(failed[0], "Row 1: Violation of PRIMARY KEY constraint 'PK_PRODUCTPRICE'. Cannot insert duplicate "
                             "key in object 'dbo.PRODUCTPRICE'.");
        EXPECT_EQ(failed[1], "P1|PCS|13|0V1|001");
        EXPECT_EQ(exceptionLog(), kLogHead);
        EXPECT_TRUE(contains(logFile("Masterlog.txt"), "succeeded; rows read 2, written 0, failed 1"))
            << logFile("Masterlog.txt");
    }

    // The same history as of yesterday: today's run appends the change, and the run after
    // it nothing.
    runSql(srv, "Quendra", "UPDATE dbo.PRODUCTPRICE SET EFFECTIVEDATE = EFFECTIVEDATE - 1\n");
    const std::string yesterday = history()[0][1];
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("next day, run " + std::to_string(pass));
        runOk();
        EXPECT_EQ(history(), (Rows{{"1", yesterday, "EUR", "12.0000"},
                                   {"1", d, "EUR", "13.0000"},
                                   {"2", yesterday, "EUR", "5.0000"}}));
        EXPECT_FALSE(fs::exists(logs() / "ImportProductPrices.txt"));
    }
}

// The history's table as it was made before it had its key: an index on product, currency
// and date that lets a second price of one day in.
const std::string kHistoryWithoutKey =
    "if not exists (select * from sysobjects where id = object_id(N'[dbo].[PRODUCTPRICE]') and "
    "OBJECTPROPERTY(id, N'IsUserTable') = 1)\n"
    "BEGIN\n"
    "CREATE TABLE [dbo].[PRODUCTPRICE] (\n"
    "   [PRODUCTID] [numeric](18, 0) NOT NULL ,\n"
    "   [EFFECTIVEDATE] [datetime] NOT NULL ,\n"
    "   [CURRENCYCODE] [char] (3) NOT NULL ,\n"
    "   [EXPIRYDATE] [datetime] NULL ,\n"
    "   [PRICE] [numeric](18, 4) NOT NULL ,\n"
    "   [DISCOUNTPERC] [numeric](5, 2) NULL ,\n"
    "   [DISCOUNTAMOUNT] [numeric](18, 4) NULL\n"
    ") ON [PRIMARY]\n"
    "CREATE INDEX [IDX_PRODUCTPRICE_PRODUCT] ON [dbo].[PRODUCTPRICE]([PRODUCTID], [CURRENCYCODE], [EFFECTIVEDATE]) "
    "ON [PRIMARY]\n"
    "END\n"
    "GO\n";

// A Quendra database made with the history's earlier table: running the table scripts over
// it again (quarn_server create-db) adds the key, the rows stay, and from then on a second
// change on one day is refused on every run instead of appended on every run.
TEST_F(PriceRun, AHistoryMadeBeforeItsKeyGetsItWhenTheTableScriptsRunAgain) {
    runSql(srv, "Quendra", "DROP TABLE dbo.PRODUCTPRICE\nGO\n" + kHistoryWithoutKey);
    writeSales({sale("P1", "12"), sale("P2", "5")});
    generate();
    runOk();
    const std::string d = today();
    const Rows rowsOfToday = {{"1", d, "EUR", "12.0000"}, {"2", d, "EUR", "5.0000"}};
    EXPECT_EQ(history(), rowsOfToday);

    const std::string script = (ddlFolder() / "quendra" / "PRODUCTPRICE.sql").string();
    for (int pass = 1; pass <= 2; ++pass) {  // the second finds the key there and changes nothing
        SCOPED_TRACE("create-db " + std::to_string(pass));
        const auto r = runProgram(QUARN_SERVER_BIN, {"create-db", srv.folder.string(), srv.login, "Quendra", script},
                                  srv.password + "\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(history(), rowsOfToday);
    }

    writeSales({sale("P1", "13"), sale("P2", "5")});
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("same day, run " + std::to_string(pass));
        fs::remove(logs() / "ImportProductPrices.txt");
        runOk();
        EXPECT_EQ(history(), rowsOfToday);
        const auto failed = crlfLines(logFile("ImportProductPrices.txt"));
        ASSERT_EQ(failed.size(), 3u);
        EXPECT_EQ(failed[0], "Row 1: Violation of PRIMARY KEY constraint 'PK_PRODUCTPRICE'. Cannot insert duplicate "
                             "key in object 'dbo.PRODUCTPRICE'.");
        EXPECT_EQ(failed[1], "P1|PCS|13|0V1|001");
    }
}

// Where the earlier table already holds two prices of one product, currency and day, the
// key cannot be added: quarn_server fails with one line that names each such product,
// currency and day, and leaves the database as it was, the tables of the files before it
// included. Once the rows are mended, the same command adds the key.
TEST_F(PriceRun, AHistoryThatBreaksItsKeyFailsTheTableScriptsNamingTheRowsAndChangesNothing) {
    runSql(srv, "Quendra", "DROP TABLE dbo.PRODUCTPRICE\nGO\n" + kHistoryWithoutKey);
    stored(1, "2020-01-01", "EUR", "12");
    stored(1, "2020-01-01", "EUR", "13");
    stored(1, "2020-01-01", "USD", "14");
    stored(2, "2020-03-01", "eur", "5");  // the currency compares as the column does
    stored(2, "2020-03-01", "EUR", "6");
    stored(2, "2020-04-01", "EUR", "6");
    const Rows before = history();
    const std::string unit = (ddlFolder() / "tavelin" / "UNIT.sql").string();
    const std::string script = (ddlFolder() / "quendra" / "PRODUCTPRICE.sql").string();
    auto r = runProgram(QUARN_SERVER_BIN, {"create-db", srv.folder.string(), srv.login, "Quendra", unit, script},
                        srv.password + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with(
        "quarn_server: " + script +
        ": The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name "
        "'dbo.PRODUCTPRICE' and the index name 'PK_PRODUCTPRICE'. The duplicate key values are "
        "(1, EUR, 2020-01-01 00:00:00.000) and (2, eur, 2020-03-01 00:00:00.000)."))
        << r.err;
    EXPECT_TRUE(r.err.ends_with("; nothing was changed\n")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(history(), before);
    EXPECT_TRUE(query(srv, "Quendra", "SELECT COUNT(*) FROM sysobjects WHERE name = 'UNIT'") == (Rows{{"0"}}));
    stored(1, "2020-01-01", "EUR", "12");  // still no key
    EXPECT_EQ(history().size(), before.size() + 1);

    runSql(srv, "Quendra",
           "DELETE FROM dbo.PRODUCTPRICE WHERE PRODUCTID = 1 AND CURRENCYCODE = 'EUR' AND PRICE = 12\n"
           "DELETE FROM dbo.PRODUCTPRICE WHERE PRODUCTID = 2 AND PRICE = 5\n");
    r = runProgram(QUARN_SERVER_BIN, {"create-db", srv.folder.string(), srv.login, "Quendra", unit, script},
                   srv.password + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(history(), (Rows{{"1", "2020-01-01", "EUR", "13.0000"},
                               {"1", "2020-01-01", "USD", "14.0000"},
                               {"2", "2020-03-01", "EUR", "6.0000"},
                               {"2", "2020-04-01", "EUR", "6.0000"}}));
    EXPECT_THROW(stored(1, "2020-01-01", "EUR", "12"), std::exception);
}

// The file's price is compared with the stored one at the four decimals of the history's
// column, rounded half away from zero as the column stores it (a fifth decimal of exactly
// 5 rounds up, though a Double holds 12.34565 as 12.3456499...): each price is appended
// once, and neither a second run nor one on a German machine appends it again.
TEST_F(PriceRun, PricesAreComparedAtTheFourDecimalsOfTheHistoryAndAppendedOnce) {
    const struct {
        const char* file;
        const char* stored;  // what the history holds; "" where an earlier price stays current
    } cases[] = {
        {"12.34567", "12.3457"}, {"12.34565", "12.3457"}, {"12.34564", "12.3456"}, {"1.00005", "1.0001"},
        {"-2.50005", "-2.5001"}, {"99.99995", "100.0000"}, {"0.00004", "0.0000"},
        {"7.12345", ""},  // equals the stored 7.1235 at four decimals: nothing appended
        {"7.00015", "7.0002"},  // half away from zero, where half to even gives 7.0002 as well
        {"7.00025", "7.0003"},  // half to even would give 7.0002
    };
    std::vector<std::string> rows;
    Rows expected;
    int product = 0;
    for (const auto& c : cases) {
        ++product;
        const std::string part = "R" + std::to_string(product);
        runSql(srv, "Tavelin",
               "INSERT INTO dbo.PRODUCT (PARTNUMBER, PRODUCTDESCRIPTION, UNITCODE, CONFIGURABLE) VALUES ('" + part +
                   "', 'Item', 'pcs', 0)\n");
        rows.push_back(sale(part, c.file));
    }
    // Products 5 to 14; the eighth has its price already.
    stored(12, "2020-01-01", "EUR", "7.1235");
    expected.push_back({"12", "2020-01-01", "EUR", "7.1235"});
    const std::string d = today();
    product = 4;
    for (const auto& c : cases) {
        ++product;
        if (*c.stored) expected.push_back({std::to_string(product), d, "EUR", c.stored});
    }
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return std::stoi(a[0]) != std::stoi(b[0]) ? std::stoi(a[0]) < std::stoi(b[0]) : a[1] < b[1];
    });
    writeSales(rows);
    generate();
    for (const char* locale : {"1033", "1033", "1031"}) {
        SCOPED_TRACE(std::string("locale ") + locale);
        runOk({"--locale", locale});
        EXPECT_EQ(history(), expected);
        EXPECT_EQ(exceptionLog(), kLogHead);
        EXPECT_FALSE(fs::exists(logs() / "ImportProductPrices.txt"));
    }
    EXPECT_TRUE(contains(logFile("Masterlog.txt"), "rows read 10, written 0, failed 0")) << logFile("Masterlog.txt");
}

// ---- the product package and the price package on one item sales file ----

// The product package creates the products from the item sales file, and the price
// package reads the same tab-separated file for their prices, twice.
class ProductsThenPrices : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon",
                       {"hycommon/CURRENCY.sql", "hycommon/tempBUSINESSPARTNER.sql", "hycommon/BUSINESSPARTNER.sql"});
        createDatabase(srv, "Tavelin",
                       {"tavelin/UNIT.sql", "tavelin/MANUFACTURER.sql", "tavelin/PRODUCT.sql", "tavelin/TAXCODES.sql",
                        "tavelin/COMMODITY.sql"});
        createDatabase(srv, "Quendra", {"quendra/PRODUCTPRICE.sql"});
        runSql(srv, "HYCommon",
               "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
               "VALUES ('EUR', 'Euro', 1, 1, 0, 2, NULL)\n");
        runSql(srv, "Tavelin", "INSERT INTO dbo.TAXCODES (TAXCODE) VALUES ('V1')\n");
        writeErp("tcmcs001", {"PCS\tPieces"});
        writeErp("tcibd001", {});
        writeErp("tdipu001", {});
        generatorOptions = {"/TAVELIN:Tavelin", "/QUENDRA:Quendra"};
        PackageRun::generate(QUARN_PRODUCT_BIN);
        PackageRun::generate(QUARN_PRICE_BIN);
    }

    void runBoth() {
        for (const std::string& package : {std::string("Quarn_2.6_2_ImportProductData_2.6_web01"), kPackage}) {
            const auto r = run(package);
            EXPECT_EQ(r.status, 0) << package << ": " << r.err;
        }
    }
};

TEST_F(ProductsThenPrices, TheItemSalesFileGivesProductsAndTheirPricesOnce) {
    writeErp("tdisa001", {
                             "  A1\tPCS\t10.00\t0V1\t001",  // leading blanks: the product's part number
                             "A1\tPCS\t20.00\t0V1\t002",    // another company: a product of its own
                             "B1\tPCS\t12.34565\t0V1\t001", // five decimals
                             "C1\tPCS\t5\t0V1\t",           // no company
                         });
    const std::string d = today();
    const Rows products = {{"1", "A1", "001"}, {"2", "A1", "002"}, {"3", "B1", "001"}, {"4", "C1", "NULL"}};
    const Rows prices = {{"1", d, "EUR", "10.0000"},
                         {"2", d, "EUR", "20.0000"},
                         {"3", d, "EUR", "12.3457"},
                         {"4", d, "EUR", "5.0000"}};
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("run " + std::to_string(pass));
        runBoth();
        EXPECT_EQ(rows("SELECT PRODUCTID, PARTNUMBER, COMPANYNR FROM dbo.PRODUCT ORDER BY PRODUCTID", "Tavelin"),
                  products);
        Rows history = rows("SELECT PRODUCTID, EFFECTIVEDATE, CURRENCYCODE, PRICE FROM dbo.PRODUCTPRICE "
                            "ORDER BY PRODUCTID",
                            "Quendra");
        for (auto& r : history) r[1] = r[1].substr(0, 10);
        EXPECT_EQ(history, prices);
        EXPECT_EQ(PackageRun::logFile(kPackage, "ExceptionLog.txt"), kLogHead);
        EXPECT_FALSE(fs::exists(PackageRun::logs(kPackage) / "ImportProductPrices.txt"));
        EXPECT_TRUE(contains(PackageRun::logFile(kPackage, "Masterlog.txt"),
                             pass == 1 ? "rows read 4, written 4, failed 0" : "rows read 4, written 0, failed 0"))
            << PackageRun::logFile(kPackage, "Masterlog.txt");
    }
}

// ---- runs on given days, in this process ----

class PriceHistory : public PriceRun {
protected:
    quarn::runner::RunResult runOn(const std::string& isoDay, std::vector<std::pair<std::string, vbs::Value>> globals = {},
                                   bool withReset = true) {
        auto package = quarn::store::Server(srv.folder).loadPackage(kPackage, "sa", srv.password);
        if (!withReset) {
            // The reset task does nothing: the run starts with the global as given.
            for (const auto& task : package->collection("Tasks").items()) {
                auto custom = task->child("CustomTask");
                if (custom->get("Name").asText() == "DTSTask_DTSActiveScriptTask_1")
                    custom->put("ActiveXScript",
                                dts::Value::Text("Function Main()\r\nMain = DTSTaskExecResult_Success\r\nEnd Function"));
            }
        }
        quarn::runner::RunOptions options;
        options.localServer = srv.folder;
        options.globals = std::move(globals);
        auto runtime = std::make_shared<vbs::Runtime>();
        std::tm tm{};
        strptime((isoDay + " 15:30:00").c_str(), "%Y-%m-%d %H:%M:%S", &tm);
        const auto at = std::chrono::system_clock::from_time_t(timegm(&tm));
        runtime->clock = [at] { return at; };
        runtime->timeZoneBias = 0;
        options.runtime = runtime;
        auto result = quarn::runner::runPackage(*package, options);
        EXPECT_TRUE(result.succeeded);
        return result;
    }
};

// A price that returns to an earlier one is appended again; a second change on one day is
// refused (the history holds one price per product, currency and day) and arrives the
// next day.
TEST_F(PriceHistory, PricesAThenBThenAGiveThreeRowsAndASecondChangeOnOneDayWaitsForTheNext) {
    generate();
    const struct {
        const char* day;
        const char* price;
        bool refused;
    } runs[] = {{"2026-03-01", "10", false}, {"2026-03-02", "11", false}, {"2026-03-03", "10", false},
                {"2026-03-04", "10.0", false}, {"2026-03-05", "12", false}, {"2026-03-05", "13", true},
                {"2026-03-05", "13", true},    {"2026-03-06", "13", false}, {"2026-03-06", "13", false}};
    for (const auto& r : runs) {
        SCOPED_TRACE(std::string(r.day) + " " + r.price);
        writeSales({sale("P1", r.price)});
        runOn(r.day);
        const std::string failed = fs::exists(logs() / "ImportProductPrices.txt") ? logFile("ImportProductPrices.txt") : "";
        if (r.refused) {
            const auto lines = crlfLines(failed);
            ASSERT_GE(lines.size(), 2u);
            EXPECT_TRUE(lines[0].starts_with("Row 1: ")) << lines[0];
            EXPECT_EQ(lines[1], "P1|PCS|13|0V1|001");
        } else {
            EXPECT_EQ(failed, "");
        }
    }
    EXPECT_EQ(history(), (Rows{{"1", "2026-03-01", "EUR", "10.0000"},
                               {"1", "2026-03-02", "EUR", "11.0000"},
                               {"1", "2026-03-03", "EUR", "10.0000"},
                               {"1", "2026-03-05", "EUR", "12.0000"},
                               {"1", "2026-03-06", "EUR", "13.0000"}}));
}

TEST_F(PriceHistory, WithoutTheResetTheGlobalDecides) {
    writeSales({sale("P1", "10"), sale("P9", "1")});
    generate();
    // "" means: looked up, none found. Every row is skipped without a record.
    runOn("2026-03-01", {{"HomeCurrency", vbs::Value(std::string())}}, false);
    EXPECT_EQ(history(), Rows{});
    EXPECT_EQ(exceptionLog(), kLogHead);
    // A code is used as it stands, without a lookup (EUR is the home currency).
    runOn("2026-03-01", {{"HomeCurrency", vbs::Value(std::string("USD"))}}, false);
    EXPECT_EQ(history(), (Rows{{"1", "2026-03-01", "USD", "10.0000"}}));
}

// ---- the log folder ----

TEST_F(PriceRun, TheLogFolderIsEmptiedOrCreatedTwoLevelsAtMost) {
    writeSales({sale("P9", "1")});
    const std::string pkgFolder = "logs/" + kPackage;
    struct Case {
        const char* why;
        std::vector<std::string> before;  // files (and folders ending in "/") below the test folder
        std::vector<std::string> after;   // what must exist afterwards
        std::vector<std::string> gone;    // what must not
    };
    const Case cases[] = {
        {"neither folder: both created", {}, {pkgFolder + "/ExceptionLog.txt"}, {}},
        {"the log folder only: the package's folder created",
         {"logs/other.txt"},
         {"logs/other.txt", pkgFolder + "/ExceptionLog.txt"},
         {}},
        {"the package's folder: its text files deleted, other files kept",
         {pkgFolder + "/old.txt", pkgFolder + "/ImportProductPrices.txt", pkgFolder + "/keep.csv"},
         {pkgFolder + "/keep.csv", pkgFolder + "/ExceptionLog.txt"},
         {pkgFolder + "/old.txt", pkgFolder + "/ImportProductPrices.txt"}},
        {"the package's folder without text files", {pkgFolder + "/"}, {pkgFolder + "/ExceptionLog.txt"}, {}},
    };
    generate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(srv.dir / "logs");
        for (const auto& f : c.before) {
            if (f.ends_with("/")) fs::create_directories(srv.dir / f);
            else writeFile(srv.dir / f, "old\r\n");
        }
        runOk();
        for (const auto& f : c.after) EXPECT_TRUE(fs::exists(srv.dir / f)) << f;
        for (const auto& f : c.gone) EXPECT_FALSE(fs::exists(srv.dir / f)) << f;
        EXPECT_EQ(exceptionLog(), kLogHead + record("Product not found", R"(Col001="P9", Col002="PCS", Col003="1", Col005="001")"));
    }
}

// CreateLogFile creates two levels at most: without the log folder's parent the log is
// lost, the prices are still imported, and closing the log fails too.
TEST_F(PriceRun, WithoutTheLogFoldersParentThePricesStillArrive) {
    logFolder = logRoot + "\\missing\\logs";
    writeSales({sale("P1", "3"), sale("P9", "1")});
    generate();
    auto r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "step CreateLogFile failed")) << r.err;
    EXPECT_TRUE(contains(r.err, "step CloseLogFile failed")) << r.err;
    EXPECT_FALSE(contains(r.err, "step Import_Product_Prices failed")) << r.err;
    EXPECT_FALSE(contains(r.err, "step Initialize_Global_Variables failed")) << r.err;
    EXPECT_FALSE(fs::exists(srv.dir / "missing"));
    EXPECT_EQ(history(), (Rows{{"1", today(), "EUR", "3.0000"}}));
}

}  // namespace
