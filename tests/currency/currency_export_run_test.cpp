// The currency package run through quarn_run on export files as an ERP on Windows writes
// them: CR LF rows that hold stray line feeds, files whose rows end with LF or CR alone,
// text in the Windows code page, rows longer than their columns and sources that are no
// file. Each case runs twice: the second run leaves every table as the first left it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kPackage = "Quarn_2.6_2_ImportCurrencyData_2.6_web01";

// A company row: company, home currency, sales rate type, Euro currency, exporting company.
std::string company(const std::string& comp, const std::string& home, const std::string& rateType,
                    const std::string& euro, const std::string& exported) {
    return comp + "\tKelvor AG\tx3\tx4\t" + home + "\tx6\t" + rateType + "\tx8\t" + euro + "\t" + exported;
}

class CurrencyExportRun : public PackageRun {
protected:
    // The dates below are those of a machine on UTC.
    MachineTimeZone utc{"UTC0"};

    void SetUp() override {
        createDatabase(srv, "HYCommon", {"hycommon/CURRENCY.sql", "hycommon/CURRENCYRATE.sql"});
        generate(QUARN_CURRENCY_BIN);
        writeErp("tcemm170", {company("100", "EUR", "SAL", "EUR", "100")});
        for (const char* table : {"tcmcs002", "tcmcs008"}) writeErp(table, {});
    }

    ProgramResult run() const { return PackageRun::run(kPackage, {"--locale", "1033"}); }
    // An export file written byte for byte.
    void writeRaw(const std::string& table, const std::string& content) const {
        writeFile(srv.dir / "exchange" / table, content);
    }
    std::string logFile(const std::string& name) const { return PackageRun::logFile(kPackage, name); }
    bool logExists(const std::string& name) const { return fs::exists(logs(kPackage) / name); }
    Rows currencies() const {
        return rows("SELECT CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS FROM dbo.CURRENCY "
                    "ORDER BY CURRENCYCODE");
    }
    Rows rates() const {
        return rows("SELECT CURRENCYCODE, EFFECTIVEDATE, HOMESALESRATE, EUROSALESRATE FROM dbo.CURRENCYRATE "
                    "ORDER BY CURRENCYCODE");
    }
    // Both tables, as a run leaves them.
    Rows tables() const {
        Rows all = currencies();
        for (auto& r : rates()) all.push_back(r);
        return all;
    }
};

// A CR LF file ends its rows at CR LF alone: the company record's Euro currency "EU", line
// feed, "R" is one field, whose line feed the script removes. Files without CR LF end their
// rows with LF alone or CR alone, and no row is lost.
TEST_F(CurrencyExportRun, RowEndsAreThoseTheFileHolds) {
    writeRaw("tcemm170", company("100", "USD", "SAL", "EU\nR", "100") + "\r\n");
    writeRaw("tcmcs002", "EUR\tEuro\tx\t0.01\t0\nUSD\tDollar\tx\t0.01\t0\nGBP\tPound\tx\t0.01\t0\n");
    writeRaw("tcmcs008", "USD\tEUR\tSAL\t1041379200\t1.1\t1\t\rUSD\tGBP\tSAL\t1041379200\t0.7\t1\t\r");
    const Rows expected = {{"EUR", "Euro", "0", "1", "1", "2"},    // the Euro currency
                           {"GBP", "Pound", "0", "0", "0", "2"},
                           {"USD", "Dollar", "1", "0", "0", "2"},  // the home currency
                           {"EUR", "2003-01-01 00:00:00.000", "NULL", "1.100000"},  // the Euro currency's rate
                           {"GBP", "2003-01-01 00:00:00.000", "0.7000", "NULL"}};
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("run " + std::to_string(pass));
        const auto r = run();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(tables(), expected);
        const std::string log = logFile("ExceptionLog.txt");
        EXPECT_TRUE(contains(log, "NOTE: Euro currency set to EUR\r\n")) << log;
        EXPECT_TRUE(contains(log, "Col009=\"EU\nR\", Col010=\"100\"")) << log;
        EXPECT_FALSE(contains(log, "Skipped company")) << log;
        for (const char* file : {"ImportCompanyData.txt", "ImportCurrencies.txt", "ImportCurrencyRates.txt"})
            EXPECT_FALSE(logExists(file)) << file;
    }
}

// The export files declare text in the Windows code page: such text is stored as UTF-8, and
// UTF-8 text stays as it is. A column holds 255 characters, however many bytes they take;
// a longer one fails its row, whose exception file keeps the bytes as read.
TEST_F(CurrencyExportRun, TextOfTheWindowsCodePageIsStoredAsUtf8AndCountedInCharacters) {
    std::string utf8Umlauts, ansiUmlauts;
    for (int i = 0; i < 200; ++i) utf8Umlauts += "\xC3\xBC";
    for (int i = 0; i < 256; ++i) ansiUmlauts += "\xFC";
    writeErp("tcmcs002", {
                             "DKK\tD\xE4nische Krone\tx\t0.01\t0",          // the code page
                             "EUR\tEuro \x80\tx\t0.01\t0",                    // the Euro sign of the code page
                             "PLN\tZ\xC5\x82oty\tx\t0.01\t0",                 // UTF-8
                             "CHF\t" + utf8Umlauts + "\tx\t0.01\t0",          // 200 characters: cut to the column's 30
                             "XTS\t" + ansiUmlauts + "\tx\t0.01\t0",          // 256 characters: the row fails
                         });
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "\xC3\xBC";
    const Rows expected = {{"CHF", thirty, "0", "0", "0", "2"},
                           {"DKK", "D\xC3\xA4nische Krone", "0", "0", "0", "2"},
                           {"EUR", "Euro \xE2\x82\xAC", "1", "1", "1", "2"},
                           {"PLN", "Z\xC5\x82oty", "0", "0", "0", "2"}};
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("run " + std::to_string(pass));
        fs::remove(logs(kPackage) / "ImportCurrencies.txt");
        const auto r = run();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(currencies(), expected);
        const auto failed = crlfLines(logFile("ImportCurrencies.txt"));
        ASSERT_GE(failed.size(), 2u);
        EXPECT_EQ(failed[0], "Row 5: column 2 holds 256 characters, more than the 255 allowed");
        EXPECT_EQ(failed[1], "XTS|" + ansiUmlauts + "|x|0.01|0");
    }
}

// A row is read only as far as the columns the task reads may reach: a long tail of
// columns the task does not read is skipped, a column read that runs on fails its row,
// and a file of zero bytes without a row end is one such row.
TEST_F(CurrencyExportRun, RowsLongerThanTheirColumnsAreSkippedToTheirEnd) {
    std::string tail;
    for (int i = 0; i < 200000; ++i) tail += "\ty";
    writeErp("tcmcs002", {"USD\tDollar\tx\t0.01\t0" + tail,
                          "GBP\t" + std::string(300000, 'P') + "\tx\t0.01\t0",
                          "EUR\tEuro\tx\t0.01\t0"});
    writeRaw("tcmcs008", std::string(2 * 1024 * 1024, '\0'));
    const Rows expected = {{"EUR", "Euro", "1", "1", "1", "2"}, {"USD", "Dollar", "0", "0", "0", "2"}};
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("run " + std::to_string(pass));
        for (const char* file : {"ImportCurrencies.txt", "ImportCurrencyRates.txt"}) fs::remove(logs(kPackage) / file);
        const auto r = run();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(tables(), expected);
        const auto currencyErrors = crlfLines(logFile("ImportCurrencies.txt"));
        ASSERT_GE(currencyErrors.size(), 2u);
        EXPECT_EQ(currencyErrors[0],
                  "Row 2: column 2 holds more than the 255 characters allowed: the row runs on past 65536 bytes");
        EXPECT_EQ(currencyErrors[1], "GBP|" + std::string(65532, 'P'));
        const auto rateErrors = crlfLines(logFile("ImportCurrencyRates.txt"));
        ASSERT_GE(rateErrors.size(), 1u);
        EXPECT_EQ(rateErrors[0],
                  "Row 1: column 1 holds more than the 255 characters allowed: the row runs on past 65536 bytes");
    }
}

// A named pipe as the export fails its step at once with the path and the reason, and the
// chain goes on. (A guard opens the pipe for writing after a while, so that a run that waits
// is let go and the test fails instead of hanging.)
TEST_F(CurrencyExportRun, ASourceThatIsNoFileFailsItsStepWithoutWaiting) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR) "
           "VALUES ('USD', '20030101', NULL, 1, NULL, 1)\n");
    const fs::path pipe = srv.dir / "exchange" / "tcmcs008";
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread guard([&] {
        for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (!done) {
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("run " + std::to_string(pass));
        const auto start = std::chrono::steady_clock::now();
        const auto r = run();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(contains(r.err, "step Import_Currency_Rates failed")) << r.err;
        EXPECT_TRUE(contains(r.err, "cannot read the source file '" + (srv.dir / "exchange").string() +
                                        "/tcmcs008': it is a named pipe, not a regular file"))
            << r.err;
        EXPECT_EQ(rates(), (Rows{{"USD", "2003-01-01 00:00:00.000", "1.0000", "NULL"}}));
        EXPECT_TRUE(contains(logFile("Masterlog.txt"), "Step CloseLogFile (CloseLogFile)"));
    }
    done = true;
    guard.join();
}

}  // namespace
