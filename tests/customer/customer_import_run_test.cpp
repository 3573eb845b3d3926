// The customer package generated and run as a user runs it: staged addresses and
// business partners, currencies and carriers, a HYCommon database that already holds
// some partners and customers, the two ERP files; then a look at ADDRESS,
// BUSINESSPARTNER, CUSTOMER, the exception log and the exception files.
#include <gtest/gtest.h>

#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kPackage = "Quarn_2.6_2_ImportCustomerData_2.6_web01";
const std::string kLogHead = "Package Version: 2.6.0\r\n\r\n";

const std::string kPostal = "Import Customer Postal Addresses";
const std::string kDelivery = "Import Customer Delivery Addresses";
const std::string kSoldToBP = "Import Sold-to BusinessPartners";
const std::string kShipToBP = "Import Ship-to BusinessPartners";
const std::string kSoldToCustomer = "Import Customers - Sold-to BP's";
const std::string kShipToCustomer = "Import Customers - Ship-to BP's";

// One exception record as the transformation scripts' library writes it.
std::string record(const std::string& task, const std::string& what, const std::string& sourceRow, int severity) {
    return "DTS task name: " + task + "\r\nException occurred: " + what + "\r\nSource row: " + sourceRow + "\r\n" +
           (severity == 0 ? "Severity: 0 (add the row)" : "Severity: 1 (skip the row - do not add)") + "\r\n\r\n";
}

std::string notStaged(const std::string& code) {
    return "ERROR - BusinessPartner code " + code + " not found in source businesspartner table tempBUSINESSPARTNER";
}
std::string noPartner(const std::string& code) {
    return "ERROR - KVQ Customer code " + code + " not found in BUSINESSPARTNER table";
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

// The staged ERP data and what the other packages have filled.
const char* kStaged =
    "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, STREET1, CITY1, ZIPCODE, ADDRESSCODE) "
    "VALUES ('DE', 'Alpha House', 'Hauptstr. 1', 'Berlin', '10115', 'A100')\n"
    "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, ZIPCODE, ADDRESSCODE) "
    "VALUES ('NL', 'Beta Office', '1011', 'A200')\n"
    "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, NAME2, ZIPCODE, PHONE, ADDRESSCODE) "
    "VALUES (' FR', 'Gamma Depot North and South Warehouses', 'Gate 4', '75001', '+33 1', 'D100')\n"
    "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, ZIPCODE, ADDRESSCODE) VALUES ('BE', 'Delta Yard', '', 'D200')\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) VALUES ('Alpha', 'C1', 'EUR')\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) VALUES ('Beta', 'C2', 'USD')\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) VALUES ('Gamma', 'C3', 'EUR')\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) VALUES ('Delta', 'C4', NULL)\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) VALUES ('Epsilon', 'C5', 'XXX')\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) "
    "VALUES ('Supplier Too', 'S1', 'EUR')\n"
    "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) VALUES ('Ship Only', 'C7', NULL)\n"
    "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
    "VALUES ('EUR', 'Euro', 1, 1, 0, 2, NULL)\n"
    "INSERT INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID) "
    "VALUES ('USD', 'US Dollar', 0, 0, 0, 2, NULL)\n"
    "INSERT INTO dbo.TRANSPORTCARRIER (CARRIERCODE, CARRIERNAME, URL) VALUES ('UPS', 'United Parcel Service', NULL)\n"
    "INSERT INTO dbo.TRANSPORTCARRIER (CARRIERCODE, CARRIERNAME, URL) VALUES ('DHL', 'DHL', NULL)\n"
    "INSERT INTO dbo.TRANSPORTCARRIER (CARRIERCODE, CARRIERNAME, URL) VALUES ('FDX', 'FedEx', NULL)\n"
    // A customer of an earlier run, and a supplier of the supplier import.
    "INSERT INTO dbo.BUSINESSPARTNER (NAME, KVQCUSTOMERCODE, KVQSUPPLIERCODE, SHIPPINGADDRESSID) "
    "VALUES ('Old Beta', 'C2', 'X2', 77)\n"
    "INSERT INTO dbo.BUSINESSPARTNER (NAME, KVQSUPPLIERCODE) VALUES ('Supplier Too', 'S1')\n"
    "INSERT INTO dbo.CUSTOMER (BUSINESSPARTNERID, CUSTOMERNAME, ORDERDISCOUNTPERC, CARRIERCODE) "
    "VALUES (1, 'Old Beta', 1, 'DHL')\n";

class CustomerImport : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon",
                       {"hycommon/ADDRESS.sql", "hycommon/tempADDRESS.sql", "hycommon/BUSINESSPARTNER.sql",
                        "hycommon/tempBUSINESSPARTNER.sql", "hycommon/CURRENCY.sql", "hycommon/TRANSPORTCARRIER.sql",
                        "hycommon/CUSTOMER.sql"});
        runSql(srv, "HYCommon", kStaged);
        generate(QUARN_CUSTOMER_BIN);
    }

    ProgramResult run(const std::vector<std::string>& options = {}) { return PackageRun::run(kPackage, options); }

    // The two ERP files, each row followed by CR LF.
    void writeErp(const std::vector<std::string>& soldTo, const std::vector<std::string>& shipTo) {
        PackageRun::writeErp("tccom110", soldTo);
        PackageRun::writeErp("tccom111", shipTo);
    }

    fs::path logs() const { return PackageRun::logs(kPackage); }
    std::string logFile(const std::string& name) const { return PackageRun::logFile(kPackage, name); }
    Rows partners() {
        return rows("SELECT BUSINESSPARTNERID, NAME, KVQCUSTOMERCODE, KVQSUPPLIERCODE, POSTALADDRESSID, "
                    "SHIPPINGADDRESSID, SOLDTOADDRESSID, CURRENCYCODE FROM dbo.BUSINESSPARTNER "
                    "ORDER BY BUSINESSPARTNERID");
    }
    Rows customers() {
        return rows("SELECT BUSINESSPARTNERID, CUSTOMERNAME, ORDERDISCOUNTPERC, CARRIERCODE FROM dbo.CUSTOMER "
                    "ORDER BY BUSINESSPARTNERID");
    }
};

// The whole chain on one pair of files: each data task finds what the ones before it
// wrote, and every record stands in the log in the order of the steps.
TEST_F(CustomerImport, TheSixDataTasksRunInTheirChain) {
    writeErp(
        {
            "C1\t5\tA100",
            "  C2\t12.5\tA200",  // leading blanks removed; an existing partner and customer
            "C3\t\tZZZ",         // no discount; an address nobody staged
            "C4\t0\tA100",       // staged without a currency
            "C5\t0\tA100",       // a currency that CURRENCY lacks
            "C6\t0\tA100",       // not staged
            "S1\t0\tA200",       // known as a supplier only: a customer row of its own
        },
        {
            "C1\tUPS\tD100",
            "C7\t\tD200",       // ship-to only; no carrier, no record
            "C2\t FDX\tD100",   // the carrier code left-trimmed
            "C8\tUPS\tD100",    // not staged
            "C7\tUPS\tD200",    // a partner without a customer row
            "C3\tXYZ\tD300",    // unknown delivery address and carrier
        });
    auto r = run();
    EXPECT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(rows("SELECT ADDRESSID, COUNTRYCODE, NAME1, NAME2, ZIPCODE, PHONE, SHORTDESCRIPTION, KVQADDRESSCODE "
                   "FROM dbo.ADDRESS ORDER BY ADDRESSID"),
              (Rows{{"1", "DE ", "Alpha House", "NULL", "10115", "NULL", "Alpha House", "A100"},
                    {"2", "NL ", "Beta Office", "NULL", "1011", "NULL", "Beta Office", "A200"},
                    {"3", "FR ", "Gamma Depot North and South Warehouses", "Gate 4", "75001",
                     "+33 1               ", "Gamma Depot Nort", "D100"},
                    {"4", "BE ", "Delta Yard", "NULL", "", "NULL", "Delta Yard", "D200"}}));

    EXPECT_EQ(partners(), (Rows{
                              {"1", "Beta", "C2", "X2", "2", "3", "2", "USD"},
                              {"2", "Supplier Too", "NULL", "S1", "NULL", "NULL", "NULL", "NULL"},
                              {"3", "Alpha", "C1", "NULL", "1", "3", "1", "EUR"},
                              {"4", "Gamma", "C3", "NULL", "NULL", "NULL", "NULL", "EUR"},
                              {"5", "Supplier Too", "S1", "NULL", "2", "NULL", "2", "EUR"},
                              {"6", "Ship Only", "C7", "NULL", "NULL", "4", "NULL", "NULL"},
                          }));

    EXPECT_EQ(customers(), (Rows{
                               {"1", "Beta", "12.50", "FDX"},
                               {"3", "Alpha", "5.00", "UPS"},
                               {"4", "Gamma", "0.00", "NULL"},
                               {"5", "Supplier Too", "0.00", "NULL"},
                           }));

    EXPECT_EQ(logFile("ExceptionLog.txt"),
              kLogHead +
                  record(kPostal, "ERROR - Address code ZZZ not found in source address table tempADDRESS",
                         R"(Col001="C3", Col002="null", Col003="ZZZ")", 1) +
                  record(kDelivery, "ERROR - Address code D300 not found in source address table tempADDRESS",
                         R"(Col001="C3", Col002="XYZ", Col003="D300")", 1) +
                  // The sold-to partners list the source row last column first.
                  record(kSoldToBP, "Postal Address not found for customer",
                         R"(Col003="ZZZ", Col002="null", Col001="C3")", 0) +
                  record(kSoldToBP, "Currency Code is empty", R"(Col003="A100", Col002="0", Col001="C4")", 1) +
                  record(kSoldToBP, "Currency Code XXX does not exist", R"(Col003="A100", Col002="0", Col001="C5")",
                         1) +
                  record(kSoldToBP, notStaged("C6"), R"(Col003="A100", Col002="0", Col001="C6")", 1) +
                  record(kShipToBP, notStaged("C8"), R"(Col001="C8", Col002="UPS", Col003="D100")", 1) +
                  record(kShipToBP, "Shipping Address not found for customer",
                         R"(Col001="C3", Col002="XYZ", Col003="D300")", 0) +
                  record(kSoldToCustomer, noPartner("C4"), R"(Col001="C4", Col002="0", Col003="A100")", 1) +
                  record(kSoldToCustomer, noPartner("C5"), R"(Col001="C5", Col002="0", Col003="A100")", 1) +
                  record(kSoldToCustomer, noPartner("C6"), R"(Col001="C6", Col002="0", Col003="A100")", 1) +
                  record(kShipToCustomer, noPartner("C8"), R"(Col001="C8", Col002="UPS", Col003="D100")", 1) +
                  record(kShipToCustomer, "ERROR - Customer code 6 not found in CUSTOMER table",
                         R"(Col001="C7", Col002="UPS", Col003="D200")", 1) +
                  record(kShipToCustomer, "Carrier Code XYZ does not exist",
                         R"(Col001="C3", Col002="XYZ", Col003="D300")", 1));

    const std::string master = logFile("Masterlog.txt");
    for (const char* step :
         {"Step Import_Customer_Delivery_Addresses (Import Customer Delivery Addresses): started",
          "Step Import_Sold-to_BusinessPartners (Import Sold-to BusinessPartners): started",
          "Step Import_Ship-to_BusinessPartners (Import Ship-to BusinessPartners): started",
          "Step Import_Customers_(Sold-to_BPs) (Import Customers (Sold-to BPs)): started",
          "Step Import_Customers_(Ship-to_BPs) (Import Customers (Ship-to BPs)): started"})
        EXPECT_TRUE(contains(master, step)) << step << "\n" << master;
    // No row failed in the database: no exception file.
    for (const char* file : {"ImportCustomerDeliveryAddresses.txt", "ImportSoldToBusinessPartners.txt",
                             "ImportShipToBusinessPartners.txt", "ImportSoldToCustomers.txt", "ImportShipToCustomers.txt"})
        EXPECT_FALSE(fs::exists(logs() / file)) << file;

    // A second run finds every row it wrote: nothing is added, nothing changes.
    const Rows addressesBefore = rows("SELECT * FROM dbo.ADDRESS ORDER BY ADDRESSID");
    const Rows partnersBefore = partners();
    const Rows customersBefore = customers();
    r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rows("SELECT * FROM dbo.ADDRESS ORDER BY ADDRESSID"), addressesBefore);
    EXPECT_EQ(partners(), partnersBefore);
    EXPECT_EQ(customers(), customersBefore);
}

// Each business-partner task writes only its own columns: the sold-to task the postal
// and sold-to addresses and the currency, the ship-to task the shipping address.
TEST_F(CustomerImport, EachPartnerTaskKeepsTheColumnsOfTheOther) {
    writeErp({"C2\t1\tA200"}, {});
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(partners()[0], (std::vector<std::string>{"1", "Beta", "C2", "X2", "1", "77", "1", "USD"}));

    writeErp({}, {"C2\t\tD100"});
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(partners()[0], (std::vector<std::string>{"1", "Beta", "C2", "X2", "1", "2", "1", "USD"}));

    // An address that cannot be found replaces the one the partner had, and the row is
    // still written.
    writeErp({"C2\t1\tNOPE"}, {});
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(partners()[0], (std::vector<std::string>{"1", "Beta", "C2", "X2", "NULL", "2", "NULL", "USD"}));
    EXPECT_TRUE(contains(logFile("ExceptionLog.txt"),
                         record(kSoldToBP, "Postal Address not found for customer",
                                R"(Col003="NOPE", Col002="1", Col001="C2")", 0)));
    EXPECT_EQ(partners().size(), 2u);
}

TEST_F(CustomerImport, APartnerNamedTwiceIsOneRowAndItsLastRowWins) {
    writeErp({"C1\t5\tA100", "C1\t7\tA200"}, {"C1\tUPS\tD100", "C1\tDHL\tD200"});
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(rows("SELECT KVQADDRESSCODE FROM dbo.ADDRESS ORDER BY ADDRESSID"),
              (Rows{{"A100"}, {"A200"}, {"D100"}, {"D200"}}));
    EXPECT_EQ(rows("SELECT BUSINESSPARTNERID, POSTALADDRESSID, SHIPPINGADDRESSID, SOLDTOADDRESSID FROM "
                   "dbo.BUSINESSPARTNER WHERE KVQCUSTOMERCODE = 'C1'"),
              (Rows{{"3", "2", "4", "2"}}));
    EXPECT_EQ(rows("SELECT * FROM dbo.CUSTOMER WHERE BUSINESSPARTNERID = 3"), (Rows{{"3", "Alpha", "7.00", "DHL"}}));
    EXPECT_EQ(logFile("ExceptionLog.txt"), kLogHead);
}

// The order discount is written with "." whatever the machine's decimal separator; a
// discount that is no number, or too large for the column, fails its row into the
// task's exception file, and the task goes on.
TEST_F(CustomerImport, OrderDiscountsReadWithADecimalPointOnAGermanMachine) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.BUSINESSPARTNER (NAME, KVQCUSTOMERCODE) VALUES ('Alpha', 'C1')\n"
           "INSERT INTO dbo.BUSINESSPARTNER (NAME, KVQCUSTOMERCODE) VALUES ('Gamma', 'C3')\n"
           "INSERT INTO dbo.BUSINESSPARTNER (NAME, KVQCUSTOMERCODE) VALUES ('Supplier Too', 'S1')\n");
    struct Case {
        std::string discount, written;
    };
    const Case cases[] = {{"12.5", "12.50"}, {"", "0.00"}, {" 3.25", "3.25"}, {"7", "7.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.discount);
        writeErp({"C1\t" + c.discount + "\tA100", "C3\tabc\tA100", "C2\t1000\tA100", "S1\t2\tA100"}, {});
        auto r = run({"--locale", "1031"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(rows("SELECT ORDERDISCOUNTPERC FROM dbo.CUSTOMER WHERE BUSINESSPARTNERID = 3"), (Rows{{c.written}}));
        EXPECT_EQ(rows("SELECT ORDERDISCOUNTPERC FROM dbo.CUSTOMER WHERE BUSINESSPARTNERID = 5"), (Rows{{"2.00"}}));
        // The existing customer keeps its discount; Gamma gets no row.
        EXPECT_EQ(rows("SELECT ORDERDISCOUNTPERC FROM dbo.CUSTOMER WHERE BUSINESSPARTNERID = 1"), (Rows{{"1.00"}}));
        EXPECT_TRUE(rows("SELECT * FROM dbo.CUSTOMER WHERE BUSINESSPARTNERID = 4").empty());

        const auto failed = crlfLines(logFile("ImportSoldToCustomers.txt"));
        ASSERT_EQ(failed.size(), 5u);  // two rows, each two lines, and the last line end
        EXPECT_TRUE(failed[0].starts_with("Row 2: ")) << failed[0];
        EXPECT_EQ(failed[1], "C3|abc|A100");
        EXPECT_TRUE(failed[2].starts_with("Row 3: ")) << failed[2];
        EXPECT_TRUE(contains(failed[2], "Arithmetic overflow")) << failed[2];
        EXPECT_EQ(failed[3], "C2|1000|A100");
        EXPECT_TRUE(contains(logFile("Masterlog.txt"), "; rows read 4, written 2, failed 2")) << logFile("Masterlog.txt");
    }
}

// The ship-to customers only set the carrier of customers that exist; the first check
// that fails decides the one record of a row.
TEST_F(CustomerImport, CarriersOfShipToCustomers) {
    runSql(srv, "HYCommon", "INSERT INTO dbo.TRANSPORTCARRIER (CARRIERCODE, CARRIERNAME, URL) "
                            "VALUES (' UP', 'Blank first', NULL)\n");
    struct Case {
        std::string row;     // a row of tccom111
        std::string record;  // the exception record's message, none when empty
        std::string carrier; // Beta's carrier afterwards
    };
    const Case cases[] = {
        {"C2\t\tD100", "", "DHL"},                                        // no carrier: skipped silently
        {"C2\t   \tD100", "Carrier Code  does not exist", "DHL"},         // blanks only are an empty code
        {"C2\t UP\tD100", "Carrier Code UP does not exist", "DHL"},       // " UP" is stored with its blank
        {"C2\tUPS \tD100", "", "UPS"},                                    // a trailing blank compares equal
        {"C2\tups\tD100", "", "ups"},                                     // codes compare without regard to case
        {"C9\tXYZ\tD100", "Carrier Code XYZ does not exist", "DHL"},      // both missing: the carrier's record only
        {"C9\tFDX\tD100", noPartner("C9"), "DHL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        runSql(srv, "HYCommon", "UPDATE dbo.CUSTOMER SET CARRIERCODE = 'DHL'");
        writeErp({}, {c.row});
        EXPECT_EQ(run().status, 0);
        EXPECT_EQ(customers(), (Rows{{"1", "Old Beta", "1.00", c.carrier}}));
        const std::string log = logFile("ExceptionLog.txt");
        EXPECT_EQ(count(log, "DTS task name: " + kShipToCustomer), c.record.empty() ? 0 : 1) << log;
        if (!c.record.empty()) {
            EXPECT_TRUE(contains(log, "Exception occurred: " + c.record + "\r\n")) << log;
        }
    }
}

TEST_F(CustomerImport, DeliveryAddressesFindWhatThePostalTaskAndEarlierVersionsWrote) {
    // A row of an earlier version: the address code in SHORTDESCRIPTION only.
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.ADDRESS (COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION) "
           "VALUES ('BE', 'Old', '', 'D200')\n");
    writeErp({"C1\t0\tA100"}, {
                                  "C1\t\t  A100",  // the postal task's address: updated, not added again
                                  "C7\t\tD200",    // the earlier version's row: updated, given its code
                                  "C7\t\t",        // no code
                              });
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(rows("SELECT ADDRESSID, COUNTRYCODE, NAME1, SHORTDESCRIPTION, KVQADDRESSCODE FROM dbo.ADDRESS "
                   "ORDER BY ADDRESSID"),
              (Rows{{"1", "BE ", "Delta Yard", "D200", "D200"}, {"2", "DE ", "Alpha House", "Alpha House", "A100"}}));
    const std::string log = logFile("ExceptionLog.txt");
    EXPECT_TRUE(contains(log, record(kDelivery,
                                     "ERROR - Address code  not found in source address table tempADDRESS",
                                     R"(Col001="C7", Col002="null", Col003="null")", 1)))
        << log;
    // The ship-to partner of that row has no address: recorded, and written.
    EXPECT_TRUE(contains(log, record(kShipToBP, "Shipping Address not found for customer",
                                     R"(Col001="C7", Col002="null", Col003="null")", 0)))
        << log;
    EXPECT_EQ(rows("SELECT SHIPPINGADDRESSID FROM dbo.BUSINESSPARTNER WHERE KVQCUSTOMERCODE = 'C7'"), (Rows{{"NULL"}}));
    EXPECT_EQ(rows("SELECT SHIPPINGADDRESSID FROM dbo.BUSINESSPARTNER WHERE KVQCUSTOMERCODE = 'C1'"), (Rows{{"2"}}));
}

// An earlier version may have left the empty text in KVQADDRESSCODE instead of Null: such
// a row is still found by its SHORTDESCRIPTION, by the postal and by the delivery task,
// and given its code; neither run adds the address a second time.
TEST_F(CustomerImport, EarlierVersionRowsWithAnEmptyCodeAreFoundAndNotAddedAgain) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.ADDRESS (COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION, KVQADDRESSCODE) "
           "VALUES ('DE', 'Old Alpha', '', 'A100', '')\n"
           "INSERT INTO dbo.ADDRESS (COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION, KVQADDRESSCODE) "
           "VALUES ('BE', 'Old Delta', '', 'D200', '')\n"
           "INSERT INTO dbo.ADDRESS (COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION, KVQADDRESSCODE) "
           "VALUES ('NL', 'Old Beta', '', 'A200', NULL)\n");
    writeErp({"C1\t0\tA100", "C2\t0\tA200"}, {"C7\t\tD200"});
    const Rows expected = {{"1", "DE ", "Alpha House", "A100", "A100"},
                           {"2", "BE ", "Delta Yard", "D200", "D200"},
                           {"3", "NL ", "Beta Office", "A200", "A200"}};
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(run().status, 0);
        EXPECT_EQ(rows("SELECT ADDRESSID, COUNTRYCODE, NAME1, SHORTDESCRIPTION, KVQADDRESSCODE FROM dbo.ADDRESS "
                       "ORDER BY ADDRESSID"),
                  expected);
        EXPECT_FALSE(fs::exists(logs() / "ImportCustomerPostalAddresses.txt"));
        EXPECT_FALSE(fs::exists(logs() / "ImportCustomerDeliveryAddresses.txt"));
    }
}

// A partner that is not staged stops its row at once: no other lookup, one record, the
// code (none here) between "code" and "not". A missing address is recorded before the
// record that then skips the row.
TEST_F(CustomerImport, PartnerRecordsComeInTheOrderOfTheChecks) {
    writeErp({"\t0\tNOPE", "C4\t0\tNOPE"}, {"\tUPS\tNOPE"});
    EXPECT_EQ(run().status, 0);
    const std::string log = logFile("ExceptionLog.txt");
    EXPECT_TRUE(contains(log, record(kSoldToBP, notStaged(""), R"(Col003="NOPE", Col002="0", Col001="null")", 1) +
                                  record(kSoldToBP, "Postal Address not found for customer",
                                         R"(Col003="NOPE", Col002="0", Col001="C4")", 0) +
                                  record(kSoldToBP, "Currency Code is empty",
                                         R"(Col003="NOPE", Col002="0", Col001="C4")", 1) +
                                  record(kShipToBP, notStaged(""), R"(Col001="null", Col002="UPS", Col003="NOPE")", 1)))
        << log;
    EXPECT_EQ(count(log, "Postal Address not found"), 1) << log;
    EXPECT_EQ(count(log, "Shipping Address not found"), 0) << log;
    EXPECT_TRUE(contains(log, record(kSoldToCustomer, noPartner(""), R"(Col001="null", Col002="0", Col003="NOPE")", 1)));
    EXPECT_TRUE(contains(log, record(kShipToCustomer, noPartner(""), R"(Col001="null", Col002="UPS", Col003="NOPE")", 1)));
    EXPECT_EQ(partners().size(), 2u);
    EXPECT_EQ(customers().size(), 1u);
}

}  // namespace
