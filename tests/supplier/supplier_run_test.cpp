// The supplier package generated and run as a user runs it: staged addresses and
// partners, a HYCommon database that already holds addresses, partners and currencies,
// an ERP file tccom120, then a look at the tables and the log folder.
#include <gtest/gtest.h>

#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kPackage = "Quarn_2.6_2_ImportSupplierData_2.6_web01";
const std::string kLogHead = "Package Version: 2.6.0\r\n\r\n";
const std::string kAddresses = "Import Supplier Addresses";
const std::string kPartners = "Import Supplier BusinessPartners";

// One exception record as the scripts' library writes it.
std::string record(const std::string& task, const std::string& what, const std::string& sourceRow, int severity) {
    return "DTS task name: " + task + "\r\nException occurred: " + what + "\r\nSource row: " + sourceRow + "\r\n" +
           (severity == 0 ? "Severity: 0 (add the row)" : "Severity: 1 (skip the row - do not add)") + "\r\n\r\n";
}

std::string addressNotStaged(const std::string& code) {
    return "ERROR - Address code " + code + " not found in source address table tempADDRESS";
}
std::string partnerNotStaged(const std::string& code) {
    return "ERROR - BusinessPartner code " + code + " not found in source businesspartner table tempBUSINESSPARTNER";
}

// The line of the package log that ends the step.
std::string stepOutcome(const std::string& masterlog, const std::string& step) {
    for (const auto& line : crlfLines(masterlog))
        if (line.find("Step " + step + " ") != std::string::npos && line.find("rows read") != std::string::npos)
            return line;
    return "";
}

const char* kDatabase =
    // What the staging package left.
    "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, NAME2, STREET1, CITY1, ZIPCODE, PHONE, ADDRESSCODE) "
    "VALUES (' DE', 'Lieferant Eins Handelsgesellschaft', NULL, 'Hauptstr. 1', 'Berlin', '10115', '030 1234', 'A100')\n"
    "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, ZIPCODE, ADDRESSCODE) VALUES ('NL', 'Two BV', '', 'A200')\n"
    "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, ZIPCODE, ADDRESSCODE) "
    "VALUES ('FR', 'Three SA', '75001', 'A300')\n"
    "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, ZIPCODE, ADDRESSCODE) "
    "VALUES ('US', 'Seven Inc', '10001', 'A400')\n"
    // A staged address without a name: a new row of it has no SHORTDESCRIPTION.
    "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, ZIPCODE, ADDRESSCODE) VALUES ('GB', NULL, 'SW1', 'A800')\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) "
    "VALUES ('Supplier One', 'S1', 'EUR')\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) "
    "VALUES ('Supplier Two', 'S2', NULL)\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) "
    "VALUES ('Supplier Three', 'S3', 'XXX')\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) "
    "VALUES ('Supplier Four', 'S4', 'USD')\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) "
    "VALUES ('Supplier Seven', 'S7', 'USD')\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) "
    "VALUES ('Supplier Eight', 'S8', 'EUR')\n"
    // What the shop holds already.
    "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
    "VALUES ('EUR', 'Euro', 1, 1, 0, 2, NULL)\n"
    "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
    "VALUES ('USD', 'US Dollar', 0, 0, 0, 2, NULL)\n"
    // 1: a row of an earlier version, its code in SHORTDESCRIPTION only.
    "INSERT INTO dbo.ADDRESS (COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION) VALUES ('NL', 'Before', '', 'A200')\n"
    // 2: a current row of A300 with values that the staged Nulls replace.
    "INSERT INTO dbo.ADDRESS (COUNTRYCODE, NAME1, NAME2, ZIPCODE, PHONE, SHORTDESCRIPTION, KVQADDRESSCODE) "
    "VALUES ('BE', 'Old name', 'Old name 2', '1000', '123', 'Keep me', 'A300')\n"
    // 3: a current row whose SHORTDESCRIPTION equals another code: not taken over.
    "INSERT INTO dbo.ADDRESS (COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION, KVQADDRESSCODE) "
    "VALUES ('BE', 'Other', '1000', 'A400', 'B999')\n"
    // 1: a customer with a supplier's code; 2 and 3: suppliers of an earlier run.
    "INSERT INTO dbo.BUSINESSPARTNER (NAME, KVQCUSTOMERCODE, POSTALADDRESSID, CURRENCYCODE) "
    "VALUES ('Customer S1', 'S1', 2, 'EUR')\n"
    "INSERT INTO dbo.BUSINESSPARTNER (NAME, KVQSUPPLIERCODE, POSTALADDRESSID, SHIPPINGADDRESSID, SOLDTOADDRESSID, "
    "CURRENCYCODE) VALUES ('Old S2', 'S2', 99, 7, 8, 'USD')\n"
    "INSERT INTO dbo.BUSINESSPARTNER (NAME, KVQSUPPLIERCODE, POSTALADDRESSID, CURRENCYCODE) "
    "VALUES ('Six', 'S6', 3, 'USD')\n";

class SupplierRun : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon",
                       {"hycommon/ADDRESS.sql", "hycommon/BUSINESSPARTNER.sql", "hycommon/CURRENCY.sql",
                        "hycommon/tempADDRESS.sql", "hycommon/tempBUSINESSPARTNER.sql"});
        exchange = srv.dir / "exchange";
        packageLogs = logs(kPackage);
        generate(QUARN_SUPPLIER_BIN);
    }

    ProgramResult run() { return PackageRun::run(kPackage); }

    void writeSuppliers(const std::vector<std::string>& rows) { writeErp("tccom120", rows); }

    Rows addresses() {
        return rows("SELECT ADDRESSID, COUNTRYCODE, NAME1, NAME2, ZIPCODE, RTRIM(PHONE), SHORTDESCRIPTION, "
                    "KVQADDRESSCODE FROM dbo.ADDRESS ORDER BY ADDRESSID");
    }
    Rows partners() {
        return rows("SELECT BUSINESSPARTNERID, NAME, KVQCUSTOMERCODE, '[' + KVQSUPPLIERCODE + ']', POSTALADDRESSID, "
                    "SHIPPINGADDRESSID, SOLDTOADDRESSID, CURRENCYCODE FROM dbo.BUSINESSPARTNER "
                    "ORDER BY BUSINESSPARTNERID");
    }
    std::string log(const std::string& name) { return logFile(kPackage, name); }

    fs::path exchange;
    fs::path packageLogs;
};

TEST_F(SupplierRun, ImportsAddressesThenPartnersAndLogsWhatItCannotResolve) {
    runSql(srv, "HYCommon", kDatabase);
    writeSuppliers({
        "S1\t  A100",    // new address (leading blanks trimmed, long name); new supplier beside the customer S1
        "S2\tA200",      // address of an earlier version, taken over; supplier updated, staged currency Null
        "S3\tA300",      // address updated, Nulls included; currency unknown
        "S4\tZZZ",       // address not staged; the supplier is written without one
        "S5\t",          // no address code; partner not staged
        "  S7 \tA400",   // a new address although a row's SHORTDESCRIPTION holds the code; trailing blank kept
        "S6\tA100",      // the address of row 1 again, now found by its code; partner not staged, row kept
        "S8\tA800",      // the database refuses the new address; the supplier is written without one
    });
    auto r = run();
    EXPECT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(addresses(),
              (Rows{
                  {"1", "NL ", "Two BV", "NULL", "", "NULL", "A200", "A200"},
                  {"2", "FR ", "Three SA", "NULL", "75001", "NULL", "Keep me", "A300"},
                  {"3", "BE ", "Other", "NULL", "1000", "NULL", "A400", "B999"},
                  {"4", "DE ", "Lieferant Eins Handelsgesellschaft", "NULL", "10115", "030 1234", "Lieferant Eins H",
                   "A100"},
                  {"5", "US ", "Seven Inc", "NULL", "10001", "NULL", "Seven Inc", "A400"},
              }));
    EXPECT_EQ(partners(), (Rows{
                              {"1", "Customer S1", "S1", "NULL", "2", "NULL", "NULL", "EUR"},
                              {"2", "Supplier Two", "NULL", "[S2]", "1", "7", "8", "NULL"},
                              {"3", "Six", "NULL", "[S6]", "3", "NULL", "NULL", "USD"},
                              {"4", "Supplier One", "NULL", "[S1]", "4", "NULL", "NULL", "EUR"},
                              {"5", "Supplier Three", "NULL", "[S3]", "2", "NULL", "NULL", "NULL"},
                              {"6", "Supplier Four", "NULL", "[S4]", "NULL", "NULL", "NULL", "USD"},
                              {"7", "Supplier Seven", "NULL", "[S7 ]", "5", "NULL", "NULL", "USD"},
                              {"8", "Supplier Eight", "NULL", "[S8]", "NULL", "NULL", "NULL", "EUR"},
                          }));

    EXPECT_EQ(log("ExceptionLog.txt"),
              kLogHead + record(kAddresses, addressNotStaged("ZZZ"), R"(Col001="S4", Col002="ZZZ")", 1) +
                  record(kAddresses, addressNotStaged(""), R"(Col001="S5", Col002="null")", 1) +
                  record(kPartners, "Currency code XXX does not exist", R"(Col001="S3", Col002="A300")", 0) +
                  record(kPartners, "Address not found for supplier", R"(Col001="S4", Col002="ZZZ")", 0) +
                  record(kPartners, partnerNotStaged("S5"), R"(Col001="S5", Col002="null")", 1) +
                  record(kPartners, partnerNotStaged("S6"), R"(Col001="S6", Col002="A100")", 1) +
                  record(kPartners, "Address not found for supplier", R"(Col001="S8", Col002="A800")", 0));

    // The refused insert: the row and its fields joined by "|".
    const auto failed = crlfLines(log("ImportSupplierAddresses.txt"));
    ASSERT_GE(failed.size(), 2u);
    EXPECT_TRUE(failed[0].starts_with("Row 8: ")) << failed[0];
    EXPECT_NE(failed[0].find("SHORTDESCRIPTION"), std::string::npos) << failed[0];
    EXPECT_EQ(failed[1], "S8|A800");
    EXPECT_FALSE(fs::exists(packageLogs / "ImportSupplierBusinessPartners.txt"));

    const std::string master = log("Masterlog.txt");
    EXPECT_NE(stepOutcome(master, "Import_Supplier_Addresses").find("succeeded; rows read 8, written 5, failed 1"),
              std::string::npos)
        << master;
    EXPECT_NE(stepOutcome(master, "Import_Supplier_BusinessPartners").find("succeeded; rows read 8, written 6, failed 0"),
              std::string::npos)
        << master;
    // Run order: the partners after the addresses, the log closed last.
    expectStepsInOrder(master,
                       {"CreateLogFile", "Import_Supplier_Addresses", "Import_Supplier_BusinessPartners", "CloseLogFile"});
}

TEST_F(SupplierRun, ASecondRunUpdatesTheSameRowsAndClearsAnAddressItNoLongerFinds) {
    runSql(srv, "HYCommon", kDatabase);
    writeSuppliers({"S1\tA100", "S2\tA200"});
    EXPECT_EQ(run().status, 0);
    ASSERT_EQ(partners()[3], (std::vector<std::string>{"4", "Supplier One", "NULL", "[S1]", "4", "NULL", "NULL", "EUR"}));

    runSql(srv, "HYCommon",
           "UPDATE dbo.tempADDRESS SET NAME1 = 'Two BV renamed' WHERE ADDRESSCODE = 'A200'\n"
           "UPDATE dbo.tempBUSINESSPARTNER SET NAME = 'Supplier One Ltd', CURRENCYCODE = 'USD' "
           "WHERE BUSINESSPARTNERCODE = 'S1'\n");
    writeSuppliers({"S1\tA999", "S2\tA200"});
    EXPECT_EQ(run().status, 0);

    // No new rows: the address of A200 now found by its code, S1 by its supplier code.
    const Rows addr = addresses();
    ASSERT_EQ(addr.size(), 4u);
    EXPECT_EQ(addr[0], (std::vector<std::string>{"1", "NL ", "Two BV renamed", "NULL", "", "NULL", "A200", "A200"}));
    EXPECT_EQ(partners(), (Rows{
                              {"1", "Customer S1", "S1", "NULL", "2", "NULL", "NULL", "EUR"},
                              {"2", "Supplier Two", "NULL", "[S2]", "1", "7", "8", "NULL"},
                              {"3", "Six", "NULL", "[S6]", "3", "NULL", "NULL", "USD"},
                              {"4", "Supplier One Ltd", "NULL", "[S1]", "NULL", "NULL", "NULL", "USD"},
                          }));
    // The log holds this run's records only.
    EXPECT_EQ(log("ExceptionLog.txt"),
              kLogHead + record(kAddresses, addressNotStaged("A999"), R"(Col001="S1", Col002="A999")", 1) +
                  record(kPartners, "Address not found for supplier", R"(Col001="S1", Col002="A999")", 0));
}

// A row of an earlier version whose KVQADDRESSCODE holds the empty text, not Null, is
// found by its SHORTDESCRIPTION and given its code; no run adds the address again.
TEST_F(SupplierRun, AnEarlierVersionRowWithAnEmptyCodeIsTakenOverOnce) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, ZIPCODE, ADDRESSCODE) "
           "VALUES ('NL', 'Two BV', '', 'A200')\n"
           "INSERT INTO dbo.ADDRESS (COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION, KVQADDRESSCODE) "
           "VALUES ('NL', 'Before', '', 'A200', '')\n");
    writeSuppliers({"S2\tA200"});
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(run().status, 0);
        EXPECT_EQ(addresses(), (Rows{{"1", "NL ", "Two BV", "NULL", "", "NULL", "A200", "A200"}}));
        EXPECT_FALSE(fs::exists(packageLogs / "ImportSupplierAddresses.txt"));
    }
}

TEST_F(SupplierRun, WithoutTheErpFileBothImportsFailAndTheLogIsStillClosed) {
    runSql(srv, "HYCommon", kDatabase);
    auto r = run();
    EXPECT_EQ(r.status, 1);
    for (const std::string step : {"Import_Supplier_Addresses", "Import_Supplier_BusinessPartners"})
        EXPECT_NE(r.err.find("step " + step + " failed: cannot open the source file '" + exchange.string() +
                             "/tccom120'"),
                  std::string::npos)
            << r.err;
    EXPECT_EQ(r.err.find("step CloseLogFile failed"), std::string::npos) << r.err;
    EXPECT_EQ(log("ExceptionLog.txt"), kLogHead);
    EXPECT_EQ(query(srv, "HYCommon", "SELECT COUNT(*) FROM dbo.BUSINESSPARTNER")[0][0], "3");
}

}  // namespace
