// A code longer than a column of its table's key, run through the packages that import
// codes: the row is refused into the task's exception file on the first run and on every
// run after it, never cut into another code. The other rows of the file are stored once.
#include <gtest/gtest.h>

#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Fixture for both tests: HYCommon holds the work-centre, warehouse, country, carrier and term
// tables, and Tavelin holds the commodity table.
class KeyColumnsRun : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon",
                       {"hycommon/WORKCENTER.sql", "hycommon/WAREHOUSE.sql", "hycommon/COUNTRY.sql",
                        "hycommon/TRANSPORTCARRIER.sql", "hycommon/PAYMENTTERM.sql", "hycommon/DELIVERYTERM.sql"});
        createDatabase(srv, "Tavelin", {"tavelin/COMMODITY.sql"});
        // The commodity table is in the Tavelin database created just above, and this option gives
        // that database's name to the generators.
        generatorOptions = {"/TAVELIN:Tavelin"};
        // Each of the seven ERP files that the cases read starts out empty. A case fills only its
        // own file, so the other tasks of a shared package, such as the common one for countries
        // and carriers, read no rows.
        for (const char* file : {"tcmcs065", "tcmcs003", "tcmcs028", "tcmcs010", "tcmcs080", "tcmcs013", "tcmcs041"})
            writeErp(file, {});
    }
};

TEST_F(KeyColumnsRun, ACodeLongerThanItsKeyColumnIsRefusedOnEveryRun) {
    struct Case {
        const char* what;
        fs::path program;
        std::string package, file;
        // Fields are separated by tabs. A trailing tab makes an empty last field, and that field
        // shows up as a trailing "|" in the refused line.
        std::vector<std::string> erpRows;  // the second row's code is too long
        std::string db, sql;                // the table's codes
        Rows stored;
        std::string exceptionFile;
        // Two CRLF-ended lines: the reason with the row's number and the column's width, then the
        // row's fields joined by "|".
        std::string refused;  // the exception file's lines for the refused row
    };
    // Every refusal message starts with this prefix, followed by the column's name.
    const std::string tooLong = "value longer than column ";
    const Case cases[] = {
        {"work centres", QUARN_WORKCENTER_BIN, "Quarn_2.6_2_ImportWorkCenterData_2.6_web01", "tcmcs065",
         {"W1\tAssembly\t", "TOOLONG\tSeven\t", "W2\tPainting\t"}, "HYCommon",
         "SELECT WORKCENTERCODE, WORKCENTERDESCRIPTION FROM dbo.WORKCENTER ORDER BY WORKCENTERCODE",
         {{"W1", "Assembly"}, {"W2", "Painting"}}, "ImportWorkcenterCodes.txt",
         "Row 2: " + tooLong + "WORKCENTERCODE: 'TOOLONG' has more than the 6 characters of this key column\r\n"
         "TOOLONG|Seven|\r\n"},
        {"warehouses", QUARN_WAREHOUSE_BIN, "Quarn_2.6_2_ImportWarehouseData_2.6_web01", "tcmcs003",
         {"H1\tMain store\t", "HOUSE77\tSecond store\t", "H2\tThird\t"}, "HYCommon",
         "SELECT WAREHOUSECODE, WAREHOUSEDESCRIPTION FROM dbo.WAREHOUSE ORDER BY WAREHOUSECODE",
         {{"H1", "Main store"}, {"H2", "Third"}}, "ImportWarehouseCodes.txt",
         "Row 2: " + tooLong + "WAREHOUSECODE: 'HOUSE77' has more than the 6 characters of this key column\r\n"
         "HOUSE77|Second store|\r\n"},
        {"commodity codes", QUARN_COMMODITY_BIN, "Quarn_2.6_2_ImportCommodityData_2.6_web01", "tcmcs028",
         {"C1\tFirst", std::string(31, 'C') + "\tToo long", "C2\tSecond"}, "Tavelin",
         "SELECT COMMODITYCODE, DESCRIPTION FROM dbo.COMMODITY ORDER BY COMMODITYCODE",
         {{"C1", "First"}, {"C2", "Second"}}, "ImportCommodityCodes.txt",
         "Row 2: " + tooLong + "COMMODITYCODE: '" + std::string(31, 'C') +
             "' has more than the 30 characters of this key column\r\n" + std::string(31, 'C') + "|Too long\r\n"},
        {"countries", QUARN_COMMON_BIN, "Quarn_2.6_2_ImportCommonData_2.6_web01", "tcmcs010",
         {"DE\tGermany", "DEUT\tDeutschland", "NL\tNetherlands"}, "HYCommon",
         "SELECT COUNTRYCODE, COUNTRYNAME FROM dbo.COUNTRY ORDER BY COUNTRYCODE",
         {{"DE ", "Germany"}, {"NL ", "Netherlands"}}, "ImportCountries.txt",
         "Row 2: " + tooLong + "COUNTRYCODE: 'DEUT' has more than the 3 characters of this key column\r\n"
         "DEUT|Deutschland\r\n"},
        {"carriers", QUARN_COMMON_BIN, "Quarn_2.6_2_ImportCommonData_2.6_web01", "tcmcs080",
         {"UPS\tUnited Parcel", "UPSX\tLonger", "DHL\tDHL"}, "HYCommon",
         "SELECT CARRIERCODE, CARRIERNAME FROM dbo.TRANSPORTCARRIER ORDER BY CARRIERCODE",
         {{"DHL", "DHL"}, {"UPS", "United Parcel"}}, "ImportTransportCarriers.txt",
         "Row 2: " + tooLong + "CARRIERCODE: 'UPSX' has more than the 3 characters of this key column\r\n"
         "UPSX|Longer\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeErp(c.file, c.erpRows);
        generate(c.program);
        // The second pass meets the good rows the first pass stored. It checks that they stay
        // single and that the long code is refused again rather than cut.
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(pass);
            // Removing the file first means the comparison below sees only what this pass wrote,
            // so a file left by pass 1 cannot make pass 2 look right.
            fs::remove(logs(c.package) / c.exceptionFile);
            const auto r = run(c.package);
            EXPECT_EQ(r.status, 0) << r.err;
            // Codes read back as the column holds them. A country code shorter than its three
            // characters, such as DE, comes back as "DE ".
            EXPECT_EQ(rows(c.sql, c.db), c.stored);
            EXPECT_EQ(logFile(c.package, c.exceptionFile), c.refused);
        }
        // Emptying the file again keeps the next case that runs the same package, such as carriers
        // after countries, from importing these rows a second time.
        writeErp(c.file, {});
    }
}

// The term tasks allow no failing row: a code that the key column cannot hold fails the
// task on every run, and none of its rows is stored, none cut.
TEST_F(KeyColumnsRun, ATermCodeLongerThanItsKeyColumnFailsItsTaskOnEveryRun) {
    const std::string package = "Quarn_2.6_2_ImportTermsData_2.6_web01";
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> erpRows;
        std::string table, exceptionFile, refused;
    };
    const Case cases[] = {
        {"payment terms", "tcmcs013", {"N30\tNet 30\t30\t1", "NET30DAYSXX\tToo long\t30\t1"}, "PAYMENTTERM",
         "ImportPaymentTerms.txt",
         "Row 2: value longer than column PAYMENTTERMCODE: 'NET30DAYSXX' has more than the 10 characters of this key "
         "column\r\nNET30DAYSXX|Too long|30|1\r\n"},
        {"delivery terms", "tcmcs041", {"EXW\tEx works\t2\t2\t1", "EXWORKSPLUS\tToo long\t2\t2\t1"}, "DELIVERYTERM",
         "ImportDeliveryTerms.txt",
         "Row 2: value longer than column DELIVERYTERMCODE: 'EXWORKSPLUS' has more than the 10 characters of this "
         "key column\r\nEXWORKSPLUS|Too long|2|2|1\r\n"},
    };
    // Both term cases run the one terms package, so it is generated once, before the loop.
    generate(QUARN_TERMS_BIN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeErp(c.file, c.erpRows);
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE(pass);
            fs::remove(logs(package) / c.exceptionFile);
            const auto r = run(package);
            // No failing row is allowed here, so the single long code makes the run exit with 1
            // instead of 0.
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("value longer than column "), std::string::npos) << r.err;
            // The table stays empty even for the valid first row, such as N30, so the whole task's
            // rows are missing, not only the refused one.
            EXPECT_TRUE(rows("SELECT * FROM dbo." + c.table).empty());
            EXPECT_EQ(logFile(package, c.exceptionFile), c.refused);
        }
        // Emptied so that the delivery-term case's runs of the same package read no payment terms.
        writeErp(c.file, {});
    }
}

}  // namespace
