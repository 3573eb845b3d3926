// The currency package generated and run as a user runs it: small ERP export files, a
// HYCommon database that already holds some currencies and rates, then a look at the
// tables, the exception log and the exception files. The scripts' locale and time zone
// are those of the machine that runs the package: quarn_run's --locale, and the machine's
// time zone, for which the tests stand in a zone of their own.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kPackage = "Quarn_2.6_2_ImportCurrencyData_2.6_web01";
const std::string kLogHead = "Package Version: 2.6.0\r\n\r\n";
const std::string kCompanies = "Import Company Data";
const std::string kCurrencies = "Import Currencies";
const std::string kRates = "Import Currency Rates";

std::string severity(int level) {
    return level == 0 ? "Severity: 0 (add the row)" : "Severity: 1 (skip the row - do not add)";
}
// A LogException record.
std::string exception(const std::string& task, const std::string& what, const std::string& row) {
    return "DTS task name: " + task + "\r\nException occurred: " + what + "\r\nSource row: " + row + "\r\n" +
           severity(1) + "\r\n\r\n";
}
// A LogMessage record: the title stands where LogException writes "Exception occurred: ".
std::string message(const std::string& task, const std::string& title, const std::string& what,
                    const std::string& row, const std::string& notes = "") {
    return "DTS task name: " + task + "\r\n" + title + what + "\r\nSource row: " + row + "\r\n" + severity(0) +
           "\r\n" + (notes.empty() ? "" : "Notes: " + notes + "\r\n") + "\r\n";
}

// The source row text of a logged record: Col001="..", Col002="..", a missing value null.
std::string sourceRow(const std::vector<std::optional<std::string>>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        const std::string name = "Col" + std::string(3 - number.size(), '0') + number;
        out += (i ? ", " : "") + name + "=\"" + fields[i].value_or("null") + "\"";
    }
    return out;
}

// A company row: company, home currency, sales rate type, Euro currency, exporting company.
std::string company(const std::string& comp, const std::string& home, const std::string& rateType,
                    const std::string& euro, const std::string& exported) {
    return comp + "\tKelvor AG\tx3\tx4\t" + home + "\tx6\t" + rateType + "\tx8\t" + euro + "\t" + exported;
}
std::vector<std::optional<std::string>> companyFields(const std::string& comp, const std::string& home,
                                                      const std::string& rateType, const std::string& euro,
                                                      const std::string& exported) {
    auto f = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional<std::string>(s); };
    return {f(comp), "Kelvor AG", "x3", "x4", f(home), "x6", f(rateType), "x8", f(euro), f(exported)};
}

class CurrencyRun : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon", {"hycommon/CURRENCY.sql", "hycommon/CURRENCYRATE.sql"});
        generate(QUARN_CURRENCY_BIN);
        for (const char* table : {"tcemm170", "tcmcs002", "tcmcs008"}) writeErp(table, {});
    }

    // Runs the stored package in the scripts' locale on a machine in the time zone `zone`
    // (in the form of TZ; empty: the machine's own).
    ProgramResult run(const std::string& locale = "1033", const std::string& zone = "UTC0",
                      const std::vector<std::string>& more = {}) {
        MachineTimeZone machine(zone);
        std::vector<std::string> options = {"--locale", locale};
        options.insert(options.end(), more.begin(), more.end());
        return PackageRun::run(kPackage, options);
    }
    void runOk(const std::string& locale = "1033", const std::string& zone = "UTC0") {
        auto r = run(locale, zone);
        EXPECT_EQ(r.status, 0) << r.err;
    }

    // The company EUR with the sales rate type "SAL" and the Euro currency EUR.
    void euroCompany() { writeErp("tcemm170", {company("100", "EUR", "SAL", "EUR", "100")}); }

    std::string logFile(const std::string& name) const { return PackageRun::logFile(kPackage, name); }
    bool logExists(const std::string& name) const { return fs::exists(logs(kPackage) / name); }
    // No task wrote a failed row to its exception file.
    void expectNoFailedRows() const {
        for (const char* file : {"ImportCompanyData.txt", "ImportCurrencies.txt", "ImportCurrencyRates.txt"})
            EXPECT_FALSE(logExists(file)) << file;
    }
    Rows currencies() {
        return rows("SELECT CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS FROM dbo.CURRENCY "
                    "ORDER BY CURRENCYCODE");
    }
    // Rates with their dates short: "20030101", or "20991231 12:00" with a time of day.
    Rows rates(const std::string& columns = ", HOMESALESRATE, EUROSALESRATE, RATEFACTOR") {
        Rows out = rows("SELECT CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE" + columns +
                        " FROM dbo.CURRENCYRATE ORDER BY CURRENCYCODE, EFFECTIVEDATE");
        for (auto& r : out)
            for (std::size_t i : {1u, 2u}) r[i] = shortDate(r[i]);
        return out;
    }
    static std::string shortDate(const std::string& d) {
        if (d.size() < 16) return d;
        std::string out = d.substr(0, 4) + d.substr(5, 2) + d.substr(8, 2);
        return d.substr(11, 5) == "00:00" ? out : out + " " + d.substr(11, 5);
    }
};

// ---- company settings ----

TEST_F(CurrencyRun, CompanySettingsSetTheGlobalsAndNoteEachValue) {
    writeErp("tcemm170", {
                             company("100", "USD", "S1", "EUR", "200"),  // another company: skipped
                             // Trimmed numbers agree. (A line feed in the Euro currency: see
                             // currency_export_run_test.cpp.)
                             company(" 100", "EUR", "SAL", "EUR", "100 "),
                         });
    writeErp("tcmcs002", {"EUR\tEuro\tx\t0.01\t0", "USD\tDollar\tx\t0.01\t0"});
    writeErp("tcmcs008", {"EUR\tUSD\tSAL\t1041379200\t1.1\t1\t", "EUR\tUSD\tS1\t1041379200\t2\t1\t"});
    runOk();

    const auto skipped = sourceRow(companyFields("100", "USD", "S1", "EUR", "200"));
    const auto accepted = sourceRow(companyFields(" 100", "EUR", "SAL", "EUR", "100 "));
    EXPECT_EQ(logFile("ExceptionLog.txt"),
              kLogHead +
                  message(kCompanies, "NOTE: ", "Skipped company: comp.nr. different from exported company", skipped) +
                  message(kCompanies, "NOTE: ",
                          "Importing company data (home currency, euro currency, sales rate type)", accepted) +
                  message(kCompanies, "NOTE: ", "Home currency set to EUR", accepted) +
                  message(kCompanies, "NOTE: ", "Sales rate type set to SAL", accepted) +
                  message(kCompanies, "NOTE: ", "Euro currency set to EUR", accepted));
    // The later tasks read the globals: EUR is home and Euro currency, only SAL rates count.
    EXPECT_EQ(currencies(), (Rows{{"EUR", "Euro", "1", "1", "1", "2"}, {"USD", "Dollar", "0", "0", "0", "2"}}));
    EXPECT_EQ(rates(), (Rows{{"USD", "20030101", "20991231", "1.1000", "NULL", "1"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo.CURRENCY WHERE CURRENCYCODE = ''"), (Rows{{"0"}}));
    EXPECT_FALSE(logExists("ImportCompanyData.txt"));
}

TEST_F(CurrencyRun, CompanyRowsThatAreAcceptedOrSkipped) {
    struct Case {
        std::string comp, exported;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"100", "", true},       // no exporting company: the row is its own
        {"", "200", true},       // no company: a comparison with Null is no difference
        {"100", "   ", false},   // blanks trim to the empty text, which differs
        {"100", "100\x0b", false},  // only blanks are trimmed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("company [" + c.comp + "], exported [" + c.exported + "]");
        writeErp("tcemm170", {company(c.comp, "EUR", "SAL", "", c.exported)});
        runOk();
        const auto row = sourceRow(companyFields(c.comp, "EUR", "SAL", "", c.exported));
        if (c.accepted) {
            EXPECT_EQ(logFile("ExceptionLog.txt"),
                      kLogHead +
                          message(kCompanies, "NOTE: ",
                                  "Importing company data (home currency, euro currency, sales rate type)", row) +
                          message(kCompanies, "NOTE: ", "Home currency set to EUR", row) +
                          message(kCompanies, "NOTE: ", "Sales rate type set to SAL", row) +
                          message(kCompanies, "NOTE: ", "Euro currency set to default value - XEU", row));
        } else {
            EXPECT_EQ(logFile("ExceptionLog.txt"),
                      kLogHead + message(kCompanies, "NOTE: ",
                                         "Skipped company: comp.nr. different from exported company", row));
        }
    }
}

TEST_F(CurrencyRun, WithoutACompanyNoCurrencyIsFlaggedAndNoRateImported) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
           "VALUES ('EUR', 'Euro', 1, 1, 1, 2, NULL)\n"
           "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
           "VALUES ('OLD', 'Old money', 1, 1, 1, 3, 1031)\n");
    writeErp("tcmcs002", {"EUR\tEuro\tx\t0.01\t1"});
    writeErp("tcmcs008", {"EUR\tEUR\tSAL\t1041379200\t1\t1\t"});
    runOk();
    EXPECT_EQ(logFile("ExceptionLog.txt"), kLogHead);
    // The flags are cleared on every currency; EPC, decimals and LOCALEID stay.
    EXPECT_EQ(rows("SELECT CURRENCYCODE, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID FROM dbo.CURRENCY "
                   "ORDER BY CURRENCYCODE"),
              (Rows{{"EUR", "0", "0", "1", "2", "NULL"}, {"OLD", "0", "0", "1", "3", "1031"}}));
    EXPECT_TRUE(rates().empty());
}

// ---- currencies ----

TEST_F(CurrencyRun, CurrenciesAreInsertedOrUpdatedWithFlagsAndDecimals) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
           "VALUES ('USD', 'Old dollar', 1, 1, 1, 4, 1033)\n"
           "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
           "VALUES ('CHF', 'Franken', 0, 0, 0, 2, NULL)\n");
    euroCompany();
    writeErp("tcmcs002", {
                             "EUR\tEuro\tx\t0.01\t0",         // the Euro currency: EURO and EPC whatever its EMU
                             " USD \tDollar\tx\t0.1\t 1",     // code trimmed; updated; " 1" is no EMU flag
                             "NLG\tGulden\tx\t1\t1",          // EMU "1": EPC
                             "JPY\tYen\tx\t0\t",             // factor 0: 0 decimals
                             "XAU\tGold\tx\t-5\t0",           // negative factor: 0 decimals
                             "KRW\t   \tx\t0.5\t0",           // a name of blanks is a name
                             "ITL\tLira\tx\t10\t1",           // decimals -1: recorded, skipped
                             "BHD\tDinar\tx\t0.001\t0",       // decimals just below 3: reported as 3
                             "DEM\t\tx\t0.01\t1",             // no name: recorded, skipped
                             "FRF\tFranc\tx\tabc\t1",         // no number: the row fails
                             "ESP\t\tx\t\t1",                 // no number comes before no name
                         });
    runOk();
    EXPECT_EQ(currencies(), (Rows{{"CHF", "Franken", "0", "0", "0", "2"},
                                  {"EUR", "Euro", "1", "1", "1", "2"},
                                  {"JPY", "Yen", "0", "0", "0", "0"},
                                  {"KRW", "   ", "0", "0", "0", "0"},
                                  {"NLG", "Gulden", "0", "0", "1", "0"},
                                  {"USD", "Dollar", "0", "0", "0", "1"},
                                  {"XAU", "Gold", "0", "0", "0", "0"}}));
    EXPECT_EQ(rows("SELECT LOCALEID FROM dbo.CURRENCY WHERE CURRENCYCODE = 'USD'"), (Rows{{"1033"}}));
    EXPECT_EQ(logFile("ExceptionLog.txt"),
              kLogHead +
                  message(kCompanies, "NOTE: ",
                          "Importing company data (home currency, euro currency, sales rate type)",
                          sourceRow(companyFields("100", "EUR", "SAL", "EUR", "100"))) +
                  message(kCompanies, "NOTE: ", "Home currency set to EUR",
                          sourceRow(companyFields("100", "EUR", "SAL", "EUR", "100"))) +
                  message(kCompanies, "NOTE: ", "Sales rate type set to SAL",
                          sourceRow(companyFields("100", "EUR", "SAL", "EUR", "100"))) +
                  message(kCompanies, "NOTE: ", "Euro currency set to EUR",
                          sourceRow(companyFields("100", "EUR", "SAL", "EUR", "100"))) +
                  exception(kCurrencies, "Invalid 'decimals' setting (-1): decimals must be between 0 and 2",
                            sourceRow({"ITL", "Lira", "x", "10", "1"})) +
                  exception(kCurrencies, "Invalid 'decimals' setting (3): decimals must be between 0 and 2",
                            sourceRow({"BHD", "Dinar", "x", "0.001", "0"})) +
                  exception(kCurrencies, "Currency Name is empty", sourceRow({"DEM", std::nullopt, "x", "0.01", "1"})));
    // The two rows whose factor is no number fail in the script, into the exception file.
    const auto failed = crlfLines(logFile("ImportCurrencies.txt"));
    ASSERT_GE(failed.size(), 4u);
    EXPECT_TRUE(failed[0].starts_with("Row 10: ")) << failed[0];
    EXPECT_EQ(failed[1], "FRF|Franc|x|abc|1");
    EXPECT_TRUE(failed[2].starts_with("Row 11: ")) << failed[2];
    EXPECT_EQ(failed[3], "ESP||x||1");
}

// The company file may write the home currency with leading blanks: it still flags its
// currency, its own rate is stored as the home rate, and a rate whose base carries
// leading blanks counts as well. A second run leaves both tables as the first left them.
TEST_F(CurrencyRun, AHomeCurrencyWithLeadingBlanksIsStillTheHomeCurrency) {
    writeErp("tcemm170", {company("100", "  EUR", "SAL", "XEU", "100")});
    writeErp("tcmcs002", {"EUR\tEuro\tx\t0.01\t1", "XEU\tEcu\tx\t0.01\t0", "USD\tDollar\tx\t0.01\t0"});
    writeErp("tcmcs008", {
                             "EUR\tEUR\tSAL\t1041379200\t7\t1\t",    // the home currency's own rate: 1 and 0
                             " EUR\tUSD\tSAL\t1041379200\t4\t1\t",   // a base with a leading blank
                             "EUR \tUSD\tSAL\t1044057600\t5\t1\t",   // a trailing blank still differs
                             "EUR\tUSD\tSAL\t1044057600\t2\t1\t",
                         });
    const auto companyRow = sourceRow(companyFields("100", "  EUR", "SAL", "XEU", "100"));
    const std::string log =
        kLogHead +
        message(kCompanies, "NOTE: ", "Importing company data (home currency, euro currency, sales rate type)",
                companyRow) +
        message(kCompanies, "NOTE: ", "Home currency set to   EUR", companyRow) +
        message(kCompanies, "NOTE: ", "Sales rate type set to SAL", companyRow) +
        message(kCompanies, "NOTE: ", "Euro currency set to XEU", companyRow) +
        message(kRates, "Warning: ", "Home currency -- Home Sales Rate set to 1 and Euro Sales Rate set to 0",
                sourceRow({"EUR", "EUR", "SAL", "1041379200", "7", "1", std::nullopt}));
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("run " + std::to_string(pass));
        runOk();
        EXPECT_EQ(currencies(), (Rows{{"EUR", "Euro", "1", "0", "1", "2"},
                                      {"USD", "Dollar", "0", "0", "0", "2"},
                                      {"XEU", "Ecu", "0", "1", "1", "2"}}));
        EXPECT_EQ(rates(), (Rows{{"EUR", "20030101", "20991231", "1.0000", "0.000000", "1"},
                                 {"USD", "20030101", "20030131", "4.0000", "NULL", "1"},
                                 {"USD", "20030201", "20991231", "2.0000", "NULL", "1"}}));
        EXPECT_EQ(logFile("ExceptionLog.txt"), log);
        expectNoFailedRows();
    }
}

// The company file may write the Euro currency with leading blanks too: " EUR" flags EUR as
// the Euro currency (and so a currency of the euro), as the note names it; the global keeps
// the value as read. A second run leaves the table as the first left it.
TEST_F(CurrencyRun, AEuroCurrencyWithLeadingBlanksIsStillTheEuroCurrency) {
    writeErp("tcemm170", {company("100", "USD", "SAL", " EUR", "100")});
    writeErp("tcmcs002", {"EUR\tEuro\tx\t0.01\t0", "XEU\tEcu\tx\t0.01\t0", "USD\tDollar\tx\t0.01\t0"});
    const auto companyRow = sourceRow(companyFields("100", "USD", "SAL", " EUR", "100"));
    const std::string log =
        kLogHead +
        message(kCompanies, "NOTE: ", "Importing company data (home currency, euro currency, sales rate type)",
                companyRow) +
        message(kCompanies, "NOTE: ", "Home currency set to USD", companyRow) +
        message(kCompanies, "NOTE: ", "Sales rate type set to SAL", companyRow) +
        message(kCompanies, "NOTE: ", "Euro currency set to  EUR", companyRow);
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("run " + std::to_string(pass));
        runOk();
        EXPECT_EQ(currencies(), (Rows{{"EUR", "Euro", "0", "1", "1", "2"},
                                      {"USD", "Dollar", "1", "0", "0", "2"},
                                      {"XEU", "Ecu", "0", "0", "0", "2"}}));
        EXPECT_EQ(logFile("ExceptionLog.txt"), log);
        expectNoFailedRows();
    }
    // Blanks after the code still differ, as for the home currency.
    writeErp("tcemm170", {company("100", "USD", "SAL", " EUR ", "100")});
    runOk();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo.CURRENCY WHERE EURO = 1"), (Rows{{"0"}}));
}

// ---- sales rates ----

TEST_F(CurrencyRun, SalesRatesOfTheHomeCurrencyAreStoredByTheCurrencyFlags) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
           "VALUES ('GBP', 'Pound', 0, 0, 0, 2, NULL)\n"
           "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
           "VALUES ('NLG', 'Gulden', 0, 0, 1, 2, NULL)\n"
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('GBP', '20030101', '20030131', 9, NULL, 1)\n");
    euroCompany();
    writeErp("tcmcs002", {"EUR\tEuro\tx\t0.01\t0", "USD\tDollar\tx\t0.01\t0", "NLG\tGulden\tx\t0.01\t1"});
    // base, currency, type, date (2003-01-01 00:00 UTC), rate, factor, expressed in base
    writeErp("tcmcs008", {
                             "EUR\tUSD\tSAL\t1041379200\t4\t100\t1",      // inverted: 0.25
                             "EUR\tNLG\tSAL\t1041379200\t3\t1\t1",        // EPC: Euro rate, six decimals
                             "EUR\tGBP\tSAL\t1041379200\t3\t1\t1",        // exists: updated, expiry kept
                             "EUR\tEUR\tSAL\t1041379200\t7\t1\t",         // home currency: 1 and 0
                             "EUR\tUSD\tSAL\t1044057600\t0\t1\t1",        // rate 0 is not inverted
                             "EUR\tNLG\tSAL\t1044057600\t2.5\t1\t0",      // flag "0": kept
                             "EUR\tUSD\tBUY\t1046476800\t5\t1\t",         // another rate type
                             "USD\tEUR\tSAL\t1046476800\t5\t1\t",         // another base
                             "EUR\tUSD\t\t1046476800\t5\t1\t",            // no rate type
                             "EUR \tUSD\tSAL\t1046476800\t5\t1\t",        // base with a blank
                             "EUR\tUSD\tSAL\tsoon\t5\t1\t",               // no date
                             "EUR\tCHF\tSAL\t1046476800\t5\t1\t",         // unknown currency
                             "EUR\t\tSAL\t1046476800\t5\t1\t",            // no currency
                             "EUR\tUSD\tSAL\tsoon\tfive\t1\t",            // no number: fails before the date
                         });
    runOk();
    EXPECT_EQ(rates(), (Rows{{"EUR", "20030101", "20991231", "1.0000", "0.000000", "1"},
                             {"GBP", "20030101", "20030131", "0.3333", "NULL", "1"},
                             {"NLG", "20030101", "20030131", "NULL", "0.333333", "1"},
                             {"NLG", "20030201", "20991231", "NULL", "2.500000", "1"},
                             {"USD", "20030101", "20030131", "0.2500", "NULL", "100"},
                             {"USD", "20030201", "20991231", "0.0000", "NULL", "1"}}));

    const std::string log = logFile("ExceptionLog.txt");
    const std::string rateRecords = log.substr(log.find("DTS task name: " + kRates));
    EXPECT_EQ(rateRecords,
              message(kRates, "Warning: ", "Home currency -- Home Sales Rate set to 1 and Euro Sales Rate set to 0",
                      sourceRow({"EUR", "EUR", "SAL", "1041379200", "7", "1", std::nullopt})) +
                  exception(kRates, "Invalid effective date",
                            sourceRow({"EUR", "USD", "SAL", "soon", "5", "1", std::nullopt})) +
                  exception(kRates, "Currency was not found",
                            sourceRow({"EUR", "CHF", "SAL", "1046476800", "5", "1", std::nullopt})) +
                  exception(kRates, "Currency was not found",
                            sourceRow({"EUR", std::nullopt, "SAL", "1046476800", "5", "1", std::nullopt})));
    const auto failed = crlfLines(logFile("ImportCurrencyRates.txt"));
    ASSERT_GE(failed.size(), 2u);
    EXPECT_TRUE(failed[0].starts_with("Row 14: ")) << failed[0];
    EXPECT_EQ(failed[1], "EUR|USD|SAL|soon|five|1|");
}

// ERP numbers read alike with "." and with "," as the decimal separator; ERP dates
// convert with the machine's base offset from UTC, never with daylight saving, whatever
// TZ the caller has.
TEST_F(CurrencyRun, NumbersAndDatesByLocaleAndTimeZone) {
    euroCompany();
    writeErp("tcmcs002", {"EUR\tEuro\tx\t0.01\t0", "USD\tDollar\tx\t0.01\t0", "GBP\tPound\tx\t0.1\t0",
                          "JPY\tYen\tx\t1\t0"});
    writeErp("tcmcs008", {
                             "EUR\tUSD\tSAL\t1041375600\t2.5\t1\t",    // 2002-12-31 23:00:00 UTC
                             "EUR\tGBP\tSAL\t1057010400\t0.0001\t1\t",  // 2003-06-30 22:00:00 UTC
                             "EUR\tJPY\tSAL\t0\t1234.5678\t100\t",      // 1970-01-01 00:00:00 UTC
                         });
    struct Case {
        const char* locale;
        const char* zone;  // the machine's
        std::string usd, gbp, jpy;  // effective dates
    };
    const std::vector<Case> cases = {
        {"1033", "UTC0", "20021231", "20030630", "19700101"},
        {"1031", "UTC0", "20021231", "20030630", "19700101"},
        {"1033", "CET-1CEST,M3.5.0,M10.5.0/3", "20030101", "20030630", "19700101"},  // bias 60, no DST hour
        {"1031", "EST5EDT", "20021231", "20030630", "19691231"},                     // bias -300
    };
    CallerTimeZone caller("NST3:30NDT,M3.2.0,M11.1.0");  // none of the machines' zones
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.zone);
        runSql(srv, "HYCommon", "DELETE FROM dbo.CURRENCYRATE\n");
        runOk(c.locale, c.zone);
        EXPECT_EQ(rates(), (Rows{{"GBP", c.gbp, "20991231", "0.0001", "NULL", "1"},
                                 {"JPY", c.jpy, "20991231", "1234.5678", "NULL", "100"},
                                 {"USD", c.usd, "20991231", "2.5000", "NULL", "1"}}));
        EXPECT_EQ(currencies(), (Rows{{"EUR", "Euro", "1", "1", "1", "2"},
                                      {"GBP", "Pound", "0", "0", "0", "1"},
                                      {"JPY", "Yen", "0", "0", "0", "0"},
                                      {"USD", "Dollar", "0", "0", "0", "2"}}));
        EXPECT_FALSE(contains(logFile("ExceptionLog.txt"), kRates));
    }
}

// A rate with more decimals than its column is rounded half away from zero to the
// column's scale, as the database rounds; a second run on the same file finds the rate it
// stored and changes nothing.
TEST_F(CurrencyRun, RatesAreRoundedToTheColumnsScaleAndASecondRunChangesNothing) {
    euroCompany();
    writeErp("tcmcs002", {"EUR\tEuro\tx\t0.01\t0", "USD\tDollar\tx\t0.01\t0", "GBP\tPound\tx\t0.01\t0",
                          "JPY\tYen\tx\t1\t0", "NLG\tGulden\tx\t0.01\t1", "CHF\tFranken\tx\t0.01\t0"});
    writeErp("tcmcs008", {
                             "EUR\tUSD\tSAL\t1041379200\t1.23456789\t1\t",  // numeric(18,4): 1.2346
                             "EUR\tGBP\tSAL\t1041379200\t2.00005\t1\t",     // exactly half: up
                             "EUR\tJPY\tSAL\t1041379200\t12.34564\t1\t",    // below half: down
                             "EUR\tCHF\tSAL\t1041379200\t0.99995\t1\t",     // half carries into the units
                             "EUR\tNLG\tSAL\t1041379200\t0.1234565\t1\t",   // numeric(12,6): 0.123457
                         });
    const Rows expected = {{"CHF", "20030101", "20991231", "1.0000", "NULL", "1"},
                           {"GBP", "20030101", "20991231", "2.0001", "NULL", "1"},
                           {"JPY", "20030101", "20991231", "12.3456", "NULL", "1"},
                           {"NLG", "20030101", "20991231", "NULL", "0.123457", "1"},
                           {"USD", "20030101", "20991231", "1.2346", "NULL", "1"}};
    for (const char* locale : {"1033", "1031"}) {
        SCOPED_TRACE(locale);
        runSql(srv, "HYCommon", "DELETE FROM dbo.CURRENCYRATE\n");
        runOk(locale);
        EXPECT_EQ(rates(), expected);
        runOk(locale);
        EXPECT_EQ(rates(), expected);
    }
    EXPECT_FALSE(fs::exists(logs(kPackage) / "ImportCurrencyRates.txt"));
}

// The bias is read once a run into LocalTimeBias; a bias that the run already holds
// is used as it stands, whatever the machine's time zone.
TEST_F(CurrencyRun, ABiasAlreadyHeldIsNotReadAgain) {
    euroCompany();
    writeErp("tcmcs002", {"EUR\tEuro\tx\t0.01\t0", "USD\tDollar\tx\t0.01\t0"});
    writeErp("tcmcs008", {"EUR\tUSD\tSAL\t1041375600\t2.5\t1\t"});  // 2002-12-31 23:00:00 UTC
    auto r = run("1033", "UTC0", {"--global-int", "LocalTimeBias=60"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rates(""), (Rows{{"USD", "20030101", "20991231"}}));
}

// A run's dates are those of the machine's time zone, whatever TZ its caller has: cron
// without TZ and an operator's shell in another zone leave the rates as the first run left
// them, on a machine in its own zone as in one east or west of UTC.
TEST_F(CurrencyRun, TheCallersTimeZoneChangesNoDate) {
    euroCompany();
    writeErp("tcmcs002", {"EUR\tEuro\tx\t0.01\t0", "USD\tDollar\tx\t0.01\t0", "GBP\tPound\tx\t0.01\t0"});
    writeErp("tcmcs008", {
                             "EUR\tUSD\tSAL\t1041375600\t2.5\t1\t",  // 2002-12-31 23:00:00 UTC
                             "EUR\tUSD\tSAL\t1041386400\t2.6\t1\t",  // 2003-01-01 02:00:00 UTC
                             "EUR\tGBP\tSAL\t1057010400\t0.7\t1\t",  // 2003-06-30 22:00:00 UTC
                             "EUR\tGBP\tSAL\t1057024800\t0.8\t1\t",  // 2003-07-01 02:00:00 UTC
                         });
    for (const char* machine : {"", "UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "NST3:30NDT,M3.2.0,M11.1.0"}) {
        SCOPED_TRACE(std::string("machine ") + machine);
        runSql(srv, "HYCommon", "DELETE FROM dbo.CURRENCYRATE\n");
        {
            CallerTimeZone caller("");
            runOk("1033", machine);
        }
        const Rows first = rates();
        ASSERT_FALSE(first.empty());
        for (const char* tz : {"UTC0", "NST3:30NDT,M3.2.0,M11.1.0", "JST-9", "HST10"}) {
            SCOPED_TRACE(std::string("caller ") + tz);
            CallerTimeZone caller(tz);
            runOk("1033", machine);
            EXPECT_EQ(rates(), first);
        }
    }
    EXPECT_FALSE(contains(logFile("ExceptionLog.txt"), kRates));
}

TEST_F(CurrencyRun, DatesAtTheEdgesOfTheRange) {
    euroCompany();
    writeErp("tcmcs002", {"EUR\tEuro\tx\t0.01\t0", "USD\tDollar\tx\t0.01\t0", "GBP\tPound\tx\t0.01\t0",
                          "CHF\tFranc\tx\t0.01\t0"});
    writeErp("tcmcs008", {
                             "EUR\tUSD\tSAL\t86399\t1\t1\t",       // 1970-01-01 23:59:59
                             "EUR\tGBP\tSAL\t86400\t1\t1\t",       // 1970-01-02
                             "EUR\tCHF\tSAL\t2147483647\t1\t1\t",  // 2038-01-19 03:14:07
                             "EUR\tCHF\tSAL\t2147483648\t1\t1\t",  // beyond a 32-bit number
                             "EUR\tCHF\tSAL\t-2147483648\t1\t1\t",  // 1901-12-13 20:45:52
                         });
    runOk();
    EXPECT_EQ(rates(""), (Rows{{"CHF", "19011213", "20380118"},
                               {"CHF", "20380119", "20991231"},
                               {"GBP", "19700102", "20991231"},
                               {"USD", "19700101", "20991231"}}));
    EXPECT_TRUE(contains(logFile("ExceptionLog.txt"),
                         exception(kRates, "Invalid effective date",
                                   sourceRow({"EUR", "CHF", "SAL", "2147483648", "1", "1", std::nullopt}))));
}

// ---- expiry dates ----

TEST_F(CurrencyRun, OpenRatesExpireTheDayBeforeTheNextRate) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('USD', '20030101', NULL, 1, NULL, 1)\n"
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('USD', '20030201', NULL, 1, NULL, 1)\n"
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('USD', '20030315', NULL, 1, NULL, 1)\n"
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('GBP', '20030101', '20991231', 1, NULL, 1)\n"
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('GBP', '20030102', NULL, 1, NULL, 1)\n"
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('CHF', '20030101', '20030105', 1, NULL, 1)\n"
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('JPY', '20030101', '2099-12-31 12:00', 1, NULL, 1)\n"
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('JPY', '20030201', NULL, 1, NULL, 1)\n"
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('XAU', '20030601', NULL, 1, NULL, 1)\n");
    runOk();
    const Rows first = {{"CHF", "20030101", "20030105"},  // closed: kept although alone
                        {"GBP", "20030101", "20030101"},  // the next day's rate: expires on its own day
                        {"GBP", "20030102", "20991231"},
                        {"JPY", "20030101", "20991231 12:00"},  // 2099-12-31 with a time is closed
                        {"JPY", "20030201", "20991231"},
                        {"USD", "20030101", "20030131"},
                        {"USD", "20030201", "20030314"},
                        {"USD", "20030315", "20991231"},
                        {"XAU", "20030601", "20991231"}};
    EXPECT_EQ(rates(""), first);

    runOk();  // nothing new: nothing changes
    EXPECT_EQ(rates(""), first);

    // A later rate closes the open end; a back-dated one overlaps the closed period.
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('USD', '20030401', NULL, 1, NULL, 1)\n"
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('USD', '20030115', NULL, 1, NULL, 1)\n");
    runOk();
    const Rows usd = {{"USD", "20030101", "20030131"},
                      {"USD", "20030115", "20030131"},
                      {"USD", "20030201", "20030314"},
                      {"USD", "20030315", "20030331"},
                      {"USD", "20030401", "20991231"}};
    Rows got = rates("");
    EXPECT_EQ(Rows(got.end() - 6, got.end() - 1), usd);
}

TEST_F(CurrencyRun, ARateFileThatCannotBeReadFailsItsStepAndTheChainGoesOn) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('USD', '20030101', NULL, 1, NULL, 1)\n");
    fs::remove(srv.dir / "exchange" / "tcmcs008");
    auto r = run();
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(contains(r.err, "step Import_Currency_Rates failed")) << r.err;
    EXPECT_EQ(rates(), (Rows{{"USD", "20030101", "20991231", "1.0000", "NULL", "1"}}));
    const std::string master = logFile("Masterlog.txt");
    EXPECT_TRUE(contains(master, "Step CloseLogFile (CloseLogFile)")) << master;
}

}  // namespace
