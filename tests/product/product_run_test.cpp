// The product package generated and run as a user runs it: small ERP export files, a
// Tavelin database that already holds some units and products, staged business
// partners and suppliers in HYCommon; then a look at the tables, the exception log,
// the exception files and the package log.
#include <gtest/gtest.h>

#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::string kPackage = "Quarn_2.6_2_ImportProductData_2.6_web01";
const std::string kLogHead = "Package Version: 2.6.0\r\n\r\n";

// One exception record as the transformation scripts' library writes it.
std::string record(const std::string& task, const std::string& what, const std::string& sourceRow, int severity,
                   const std::string& notes = "") {
    return "DTS task name: " + task + "\r\nException occurred: " + what + "\r\nSource row: " + sourceRow + "\r\n" +
           (severity == 0 ? "Severity: 0 (add the row)" : "Severity: 1 (skip the row - do not add)") + "\r\n" +
           (notes.empty() ? "" : "Notes: " + notes + "\r\n") + "\r\n";
}

class ProductRun : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon", {"hycommon/tempBUSINESSPARTNER.sql", "hycommon/BUSINESSPARTNER.sql"});
        createDatabase(srv, "Tavelin",
                       {"tavelin/UNIT.sql", "tavelin/MANUFACTURER.sql", "tavelin/PRODUCT.sql", "tavelin/TAXCODES.sql",
                        "tavelin/COMMODITY.sql"});
        for (const char* table : {"tcmcs001", "tcibd001", "tdisa001", "tdipu001"}) writeErp(table, {});
        generatorOptions = {"/TAVELIN:Tavelin"};
        generate(QUARN_PRODUCT_BIN);
    }

    // Runs the stored package, expecting every step to succeed.
    void run() {
        auto r = PackageRun::run(kPackage);
        EXPECT_EQ(r.status, 0) << r.err;
    }

    fs::path logs() const { return PackageRun::logs(kPackage); }
    std::string logFile(const std::string& name) const { return PackageRun::logFile(kPackage, name); }
    std::string exceptionLog() const { return logFile("ExceptionLog.txt"); }
    Rows tavelin(const std::string& sql) { return query(srv, "Tavelin", sql); }

    // The products, each as its columns in table order without the id.
    Rows products() {
        return tavelin(
            "SELECT PARTNUMBER, PRODUCTDESCRIPTION, UNITCODE, COMPANYNR, TAXCODE, CONFIGURABLE, SERVICEITEM, DISABLED, "
            "COMMODITYCODE, MANUFACTURERID, BUSINESSPARTNERID, DELIVERYLEADTIME FROM dbo.PRODUCT ORDER BY PRODUCTID");
    }
};

// ---- units ----

TEST_F(ProductRun, UnitsAreAddedOrRewrittenByTheirCodeAsRead) {
    runSql(srv, "Tavelin", "INSERT INTO dbo.UNIT (UNITCODE, UNITDESCRIPTION) VALUES ('PCS', 'Pieces')\n");
    writeErp("tcmcs001", {
                             "PCS\tPiece",          // known: description rewritten
                             "BOX\tBox",            // new
                             "BOX\tBox of ten",     // found again in the same run
                             " KG\tKilo",           // stored with its leading blank
                             "\tNo code",           // skipped: code
                             "LTR\t",               // skipped: description
                             "\t",                  // both missing: only the code is reported
                         });
    // A product looks its unit up trimmed: " KG" is not found there.
    writeErp("tdisa001", {"X1\t KG \t\t\t001"});
    run();

    EXPECT_EQ(tavelin("SELECT '[' + UNITCODE + ']', UNITDESCRIPTION FROM dbo.UNIT ORDER BY UNITCODE"),
              (Rows{{"[ KG  ]", "Kilo"}, {"[BOX  ]", "Box of ten"}, {"[PCS  ]", "Piece"}}));
    EXPECT_EQ(exceptionLog(),
              kLogHead + record("Import Units", "Code is empty", R"(Col001="null", Col002="No code")", 1) +
                  record("Import Units", "Description is empty", R"(Col001="LTR", Col002="null")", 1) +
                  record("Import Units", "Code is empty", R"(Col001="null", Col002="null")", 1) +
                  record("Import Sales products", "ERROR - Unit code (KG) not found",
                         R"(Col005="001", Col004="null", Col003="null", Col002=" KG ", Col001="X1")", 1));
    EXPECT_FALSE(fs::exists(logs() / "ImportUnits.txt"));
    EXPECT_TRUE(contains(logFile("Masterlog.txt"),
                         "Step Import_Units (Import Units): started"));
    EXPECT_TRUE(contains(logFile("Masterlog.txt"), "succeeded; rows read 7, written 4, failed 0"))
        << logFile("Masterlog.txt");
}

// ---- manufacturers ----

TEST_F(ProductRun, ManufacturersAreNamedAfterTheirStagedPartnerOrTheirCode) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE) VALUES ('Acme Tools', 'M1')\n"
           "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE) VALUES ('Other', ' M1')\n");
    runSql(srv, "Tavelin", "INSERT INTO dbo.MANUFACTURER (MANUFACTURERID, MANUFACTURERNAME) "
                           "VALUES ('M1', 'Old name')\n");
    writeErp("tcibd001", {
                             "A1\tWidget\t  M1\t1\t\t001",  // known, leading blanks removed: renamed
                             "A2\tGadget\tM2\t1\t\t001",    // no staged partner: named by its code
                             "A3\tGizmo\tM2\t1\t\t001",     // again: found now, and reported again
                             "A4\tNone\t   \t1\t\t001",     // blanks only: skipped without a record
                             "A5\tNone\t\t1\t\t001",        // no manufacturer: skipped without a record
                         });
    const auto r = PackageRun::run(kPackage);
    EXPECT_EQ(r.status, 0) << r.err;
    // The rows that went in with a warning: the summary and the package log count the
    // records beside the rows, and the summary names the exception log that holds them.
    EXPECT_TRUE(contains(r.out, "step Import_Manufacturers: succeeded, 5 read, 3 written, 0 failed, 2 skipped by the "
                                "script, 2 exceptions logged, reasons for skipped rows in " +
                                    (logs() / "ExceptionLog.txt").string() + "\n"))
        << r.out;
    EXPECT_TRUE(contains(logFile("Masterlog.txt"), "succeeded; rows read 5, written 3, failed 0, skipped 2, exceptions logged 2\r\n"))
        << logFile("Masterlog.txt");

    EXPECT_EQ(tavelin("SELECT MANUFACTURERID, MANUFACTURERNAME FROM dbo.MANUFACTURER ORDER BY MANUFACTURERID"),
              (Rows{{"M1        ", "Acme Tools"}, {"M2        ", "M2"}}));
    const std::string missing = record("Import Manufacturers", "Corresponding supplier not found",
                                       R"(Col003="M2")", 0, "Manufacturer name set equal to ID");
    // The items have no products: the details report each of them.
    const std::string log = exceptionLog();
    EXPECT_TRUE(log.starts_with(kLogHead + missing + missing)) << log;
    EXPECT_FALSE(fs::exists(logs() / "ImportManufacturers.txt"));
}

// ---- products ----

class ProductLife : public ProductRun {
protected:
    void SetUp() override {
        ProductRun::SetUp();
        runSql(srv, "HYCommon",
               "INSERT INTO dbo.tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE) VALUES ('Acme Tools', 'M1')\n"
               "INSERT INTO dbo.BUSINESSPARTNER (NAME, KVQSUPPLIERCODE) VALUES ('Supplier One', 'S1')\n");
        runSql(srv, "Tavelin",
               "INSERT INTO dbo.UNIT (UNITCODE, UNITDESCRIPTION) VALUES ('PCS', 'Pieces')\n"
               "INSERT INTO dbo.UNIT (UNITCODE, UNITDESCRIPTION) VALUES ('KG', 'Kilogram')\n"
               "INSERT INTO dbo.TAXCODES (TAXCODE) VALUES ('V1')\n"
               "INSERT INTO dbo.COMMODITY (COMMODITYCODE, DESCRIPTION) VALUES ('C100', 'Tools')\n"
               "INSERT INTO dbo.PRODUCT (PARTNUMBER, PRODUCTDESCRIPTION, UNITCODE, COMPANYNR, TAXCODE, CONFIGURABLE, "
               "DISABLED, MANUFACTURERID) VALUES ('OLD', 'Old product', 'PCS', '001', 'V1', 1, 1, 'M0')\n");
        writeErp("tcmcs001", {"BOX\tBox"});
        writeErp("tcibd001", {
                                 "A1\tWidget A\tM1\t3\tC100\t001",
                                 "  A2\t\tM1\t1\t C999 \t001",
                                 "OLD\tOld renamed\t\t5\t\t001",
                                 "ZZ\tOnly general\tM1\t3\t\t001",
                             });
        writeErp("tdisa001", {
                                 "  A1\t PCS \t9.99\t0V1\t001",  // new product, unit and tax code trimmed
                                 "A2\tBOX\t1\t0X9\t001",          // a unit of this run; unknown tax code
                                 "OLD\tKG\t1\t\t001",             // update: no tax code clears it
                                 "A3\tXX\t1\t0X8\t001",           // unknown unit: its only record
                                 "A4\t\t1\tV1\t001",              // no unit
                             });
        writeErp("tdipu001", {
                                 "A1\t S1\tB7\t001\tPCS\t25\t5",  // the sales product: supplier, 2 days
                                 "A1\tS1\tB7\t002\tPCS\t3\t15",   // another company: a product of its own
                                 "P9\tS404\tB7\t001\tKG\t\t10",   // unknown supplier, no supply time
                             });
    }
};

TEST_F(ProductLife, SalesAndPurchaseCreateProductsThatTheDetailsComplete) {
    run();
    EXPECT_EQ(products(), (Rows{
                              // part, description, unit, company, tax, configurable, service, disabled,
                              // commodity, manufacturer, supplier, lead time
                              // the details row names no manufacturer: the update clears it
                              {"OLD", "Old renamed", "KG   ", "001", "NULL", "0", "1", "1", "NULL", "NULL", "NULL",
                               "NULL"},
                              {"A1", "Widget A", "PCS  ", "001", "V1", "1", "0", "0", "C100", "M1        ", "1", "2"},
                              {"A2", "A2", "BOX  ", "001", "NULL", "0", "1", "0", "NULL", "M1        ", "NULL",
                               "NULL"},
                              {"A1", "-", "PCS  ", "002", "NULL", "0", "0", "0", "NULL", "NULL", "1", "90"},
                              {"P9", "-", "KG   ", "001", "NULL", "0", "0", "0", "NULL", "NULL", "NULL", "0"},
                          }));
    EXPECT_EQ(exceptionLog(),
              kLogHead +
                  record("Import Sales products", "Warning: Tax code (X9) not found - tax code set to NULL",
                         R"(Col005="001", Col004="0X9", Col003="1", Col002="BOX", Col001="A2")", 0) +
                  record("Import Sales products", "ERROR - Unit code (XX) not found",
                         R"(Col005="001", Col004="0X8", Col003="1", Col002="XX", Col001="A3")", 1) +
                  record("Import Sales products", "Unit Code is empty",
                         R"(Col005="001", Col004="V1", Col003="1", Col002="null", Col001="A4")", 1) +
                  record("Import Products", "Description is empty",
                         R"(Col006="001", Col005=" C999 ", Col004="1", Col003="M1", Col002="null", Col001="  A2")", 0,
                         "Partnr used for description") +
                  record("Import Products", "Commodity code C999 does not exist",
                         R"(Col006="001", Col005=" C999 ", Col004="1", Col003="M1", Col002="null", Col001="  A2")", 0,
                         "CommodityCode set to null") +
                  record("Import Products",
                         "ERROR - Product not found from previous DTS step - skipping this product because it doesn't "
                         "exist",
                         R"(Col006="001", Col005="null", Col004="3", Col003="M1", Col002="Only general", Col001="ZZ")",
                         1));
    for (const char* file : {"ImportUnits.txt", "ImportManufacturers.txt", "ImportSalesProducts.txt",
                             "ImportPurchaseProducts.txt", "ImportProductDetails.txt"})
        EXPECT_FALSE(fs::exists(logs() / file)) << file;

    // The steps ran as one chain, in this order.
    const std::string master = logFile("Masterlog.txt");
    expectStepsInOrder(master, {"CreateLogFile", "Import_Units", "Import_Manufacturers", "Import_Product_Units",
                                "Set_Product_Supplier", "Import_Products", "CloseLogFile"});

    // A second run finds every product again and leaves the table as it was.
    const Rows before = products();
    run();
    EXPECT_EQ(products(), before);
}

TEST_F(ProductLife, AProductWithoutCompanyIsFoundBySalesAndDetailsButNotByAPurchaseRowWithACompany) {
    writeErp("tcmcs001", {});
    writeErp("tdisa001", {"NC\tPCS\t1\tV1"});              // no company: a product without one
    writeErp("tdipu001", {"NC\tS1\tB7\t001\tPCS\t2\t10"});  // plain equality: a second product
    writeErp("tcibd001", {"NC\tNamed\tM1\t2\t\t001"});      // finds the first and sets its company
    run();
    EXPECT_EQ(tavelin("SELECT PARTNUMBER, PRODUCTDESCRIPTION, COMPANYNR, SERVICEITEM, BUSINESSPARTNERID "
                      "FROM dbo.PRODUCT WHERE PARTNUMBER = 'NC' ORDER BY PRODUCTID"),
              (Rows{{"NC", "Named", "001", "1", "NULL"}, {"NC", "-", "001", "0", "1"}}));
}

// A purchase row without a company finds the product without one, whether the sales
// import created it (Null) or it holds the empty text; across two runs nothing is
// inserted again and nothing fails.
TEST_F(ProductLife, APurchaseRowWithoutCompanyFindsTheProductWithoutCompanyOnEveryRun) {
    runSql(srv, "Tavelin",
           "INSERT INTO dbo.PRODUCT (PARTNUMBER, PRODUCTDESCRIPTION, UNITCODE, COMPANYNR, CONFIGURABLE) "
           "VALUES ('NE', 'Empty company', 'PCS', '', 0)\n");
    writeErp("tcmcs001", {});
    writeErp("tcibd001", {});
    writeErp("tdisa001", {"NC\tPCS\t1\tV1"});  // no company: a product without one
    writeErp("tdipu001", {
                             "NC\tS1\tB7\t\tKG\t2\t10",  // no company: the sales product
                             "NE\tS1\tB7\t\tKG\t3\t10",  // no company: the product with the empty text
                             "NC\tS1\tB7\t001\tKG\t4\t10",  // a company: plain comparison, a product of its own
                         });
    const Rows expected = {
        // part, unit, company, supplier, lead time
        {"NE", "KG   ", "NULL", "1", "3"},
        {"NC", "KG   ", "NULL", "1", "2"},  // the purchase row's unit, after the sales row's
        {"NC", "KG   ", "001", "1", "4"},
    };
    const std::string sql =
        "SELECT PARTNUMBER, UNITCODE, COMPANYNR, BUSINESSPARTNERID, DELIVERYLEADTIME FROM dbo.PRODUCT "
        "WHERE PARTNUMBER IN ('NC', 'NE') ORDER BY PRODUCTID";
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("run " + std::to_string(pass));
        run();
        EXPECT_EQ(tavelin(sql), expected);
        EXPECT_EQ(exceptionLog(), kLogHead);
        EXPECT_FALSE(fs::exists(logs() / "ImportPurchaseProducts.txt"));
        // The purchase step: three rows, each an insert or an update.
        EXPECT_TRUE(contains(logFile("Masterlog.txt"), "succeeded; rows read 3, written 3, failed 0"))
            << logFile("Masterlog.txt");
    }
}

TEST_F(ProductLife, EdgeRowsOfTheSalesAndDetails) {
    runSql(srv, "Tavelin", "INSERT INTO dbo.TAXCODES (TAXCODE) VALUES ('5')\n");
    writeErp("tcmcs001", {});
    writeErp("tdipu001", {});
    writeErp("tdisa001", {
                             "T1\tPCS\t1\t5\t001",    // a one-character tax code stays as it is
                             "T2\tPCS\t1\t   \t001",  // blanks only: looked up as the empty text
                             "T3\t   \t1\tV1\t001",  // a unit of blanks only
                             "\tPCS\t1\tV1\t001",     // no part number: refused by the table
                             "T4 \tPCS\t1\tV1\t001",  // blanks after the part number stay
                         });
    writeErp("tcibd001", {
                             "T1\t   \t  M1 \t 3\t\t001",  // blanks as description; " 3" is no item type
                             "T4 \tFour\t\t2\t\t001",     // a service item without manufacturer
                             "T2\tTwo\tM1\t4\t   \t",     // no company: finds none, since T2 has one
                             "T9\t\tM1\t1\t\t001",         // no description and no product: two records
                         });
    run();
    EXPECT_EQ(tavelin("SELECT '[' + PARTNUMBER + ']', '[' + PRODUCTDESCRIPTION + ']', TAXCODE, CONFIGURABLE, "
                      "SERVICEITEM, '[' + MANUFACTURERID + ']' FROM dbo.PRODUCT WHERE PARTNUMBER <> 'OLD' "
                      "ORDER BY PRODUCTID"),
              (Rows{{"[T1]", "[   ]", "5", "0", "0", "[M1        ]"},
                    {"[T2]", "[-]", "NULL", "0", "0", "NULL"},
                    {"[T4 ]", "[Four]", "V1", "0", "1", "NULL"}}));
    const std::string log = exceptionLog();
    EXPECT_EQ(log, kLogHead +
                       record("Import Sales products", "Warning: Tax code () not found - tax code set to NULL",
                              R"(Col005="001", Col004="   ", Col003="1", Col002="PCS", Col001="T2")", 0) +
                       record("Import Sales products", "ERROR - Unit code () not found",
                              R"(Col005="001", Col004="V1", Col003="1", Col002="   ", Col001="T3")", 1) +
                       record("Import Products",
                              "ERROR - Product not found from previous DTS step - skipping this product because it "
                              "doesn't exist",
                              R"(Col006="null", Col005="   ", Col004="4", Col003="M1", Col002="Two", Col001="T2")", 1) +
                       record("Import Products", "Description is empty",
                              R"(Col006="001", Col005="null", Col004="1", Col003="M1", Col002="null", Col001="T9")", 0,
                              "Partnr used for description") +
                       record("Import Products",
                              "ERROR - Product not found from previous DTS step - skipping this product because it "
                              "doesn't exist",
                              R"(Col006="001", Col005="null", Col004="1", Col003="M1", Col002="null", Col001="T9")", 1));
    const auto failed = crlfLines(logFile("ImportSalesProducts.txt"));
    ASSERT_GE(failed.size(), 2u);
    EXPECT_TRUE(failed[0].starts_with("Row 4: ")) << failed[0];
    EXPECT_EQ(failed[1], "|PCS|1|V1|001");
}

// A product is found by its part number and company. A part number or a company longer
// than its column is refused on every run (the row into the task's exception file), never
// cut: a cut value would be stored as another product, which the next run's lookup by the
// value as read never finds, and a new product would be inserted on every run.
TEST_F(ProductLife, APartNumberOrCompanyTooLongForItsColumnIsRefusedOnEveryRun) {
    const std::string part51(51, 'P');
    writeErp("tcmcs001", {});
    writeErp("tcibd001", {});
    writeErp("tdisa001", {
                             part51 + "\tPCS\t1\tV1\t001",  // 51 characters for PARTNUMBER nvarchar(50)
                             "B1\tPCS\t1\tV1\t1000",        // 4 characters for COMPANYNR nchar(3)
                             "B2\tPCS\t1\tV1\t001",
                         });
    writeErp("tdipu001", {
                             part51 + "\tS1\tB7\t001\tPCS\t2\t10",
                             "B3\tS1\tB7\t1000\tPCS\t2\t10",
                             "B4\tS1\tB7\t001\tPCS\t2\t10",
                         });
    // The exception file of each: the two refused rows, each with its fields as read.
    const auto refused = [&](const std::string& partRow, const std::string& companyRow) {
        const std::string lookedUp = " characters of this column, by which the row is looked up";
        return std::vector<std::string>{
            "Row 1: value longer than column PARTNUMBER: '" + part51 + "' has more than the 50" + lookedUp,
            partRow,
            "Row 2: value longer than column COMPANYNR: '1000' has more than the 3" + lookedUp,
            companyRow,
            "",
        };
    };
    const auto sales = refused(part51 + "|PCS|1|V1|001", "B1|PCS|1|V1|1000");
    const auto purchase = refused(part51 + "|S1|B7|001|PCS|2|10", "B3|S1|B7|1000|PCS|2|10");
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("run " + std::to_string(pass));
        fs::remove(logs() / "ImportSalesProducts.txt");
        fs::remove(logs() / "ImportPurchaseProducts.txt");
        run();
        EXPECT_EQ(tavelin("SELECT PARTNUMBER, COMPANYNR FROM dbo.PRODUCT ORDER BY PRODUCTID"),
                  (Rows{{"OLD", "001"}, {"B2", "001"}, {"B4", "001"}}));
        EXPECT_EQ(crlfLines(logFile("ImportSalesProducts.txt")), sales);
        EXPECT_EQ(crlfLines(logFile("ImportPurchaseProducts.txt")), purchase);
    }
}

// Purchase rows: the supply time and its unit become the lead time in days.
TEST_F(ProductRun, LeadTimesAreConvertedToDays) {
    runSql(srv, "Tavelin", "INSERT INTO dbo.UNIT (UNITCODE, UNITDESCRIPTION) VALUES ('PCS', 'Pieces')\n");
    struct Case {
        const char* part;
        const char* time;
        const char* unit;
        const char* days;
    };
    const std::vector<Case> cases = {
        {"H1", "1", "5", "1"},      {"H24", "24", "5", "1"},     {"H25", "25", "5", "2"},
        {"H48", "48", "5", "2"},    {"H0", "0", "5", "0"},       {"HNEG", "-25", "5", "-2"},
        {"M3", "3", "15", "90"},    {"Y2", "2", "20", "730"},    {"D7", "7", "10", "7"},
        {"U0", "7", "0", "7"},      {"U7", "7", "7", "7"},       {"E1", "", "", "0"},
        {"E2", "   ", "5", "0"},    {"S12", " 12 ", " 10 ", "12"}, {"Y90", "90", "20", "32850"},
    };
    std::vector<std::string> rows;
    for (const auto& c : cases) rows.push_back(std::string(c.part) + "\t\tB\t001\tPCS\t" + c.time + "\t" + c.unit);
    // Not convertible: the row fails into the exception file.
    rows.push_back("BAD1\t\tB\t001\tPCS\tabc\t10");
    rows.push_back("BAD2\t\tB\t001\tPCS\t5\t");
    rows.push_back("BAD3\t\tB\t001\tPCS\t40000\t10");
    // An unknown unit: the record lists the columns in the transformation's order.
    rows.push_back("UN\t\tB\t001\t XX \t1\t10");
    writeErp("tdipu001", rows);
    run();

    Rows expected;
    for (const auto& c : cases) expected.push_back({c.part, c.days});
    EXPECT_EQ(tavelin("SELECT PARTNUMBER, DELIVERYLEADTIME FROM dbo.PRODUCT ORDER BY PRODUCTID"), expected);
    const auto failed = crlfLines(logFile("ImportPurchaseProducts.txt"));
    ASSERT_EQ(failed.size(), 7u);  // three rows of two lines, and the last CR LF
    EXPECT_TRUE(failed[0].starts_with("Row 16: ")) << failed[0];
    EXPECT_EQ(failed[1], "BAD1||B|001|PCS|abc|10");
    EXPECT_TRUE(failed[2].starts_with("Row 17: ")) << failed[2];
    EXPECT_TRUE(failed[4].starts_with("Row 18: ")) << failed[4];
    EXPECT_EQ(exceptionLog(),
              kLogHead + record("Import Purchase products", "ERROR - Unit code (XX) not found",
                                R"(Col001="UN", Col002="null", Col003="B", Col004="001", Col007="10", Col006="1", )"
                                R"(Col005=" XX ")",
                                1));
}

}  // namespace
