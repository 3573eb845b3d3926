// The customer generator run as a user runs it, and its stored package held against the
// package's tables: the frame, the connections, the steps, the log tasks and the six
// data tasks (task properties in order, queries, lookups, columns, query columns and
// the scripts).
#include <gtest/gtest.h>

#include <set>

#include "store/server.h"
#include "tests/support/package_expect.h"
#include "tests/support/script_library.h"

namespace {

using namespace quarn::reference_test;
using quarn::testing::customTask;
using quarn::testing::items;
using dts::Json;

struct CustomerJob {
    static constexpr const char* program = QUARN_CUSTOMER_BIN;
    static constexpr const char* literal = "Quarn_2.6_2_ImportCustomerData";
};
using CustomerTasks = GeneratedPackage<CustomerJob>;

using Lines = std::vector<std::string>;

std::string joined(const Lines& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
    return out;
}

// A data-driven query task of the customer package with its one transformation.
struct ExpectedTask {
    std::string name, description;
    int sourceId;
    std::string erpTable;
    int destinationId;
    std::string table, exceptionFile;
    Lines insertQuery;  // empty: the task has none
    Lines updateQuery;
    std::string progId;
    std::vector<Column> source, destination;
    std::vector<std::string> insertColumns, updateColumns;
    std::vector<Lookup> lookups;
    std::string step;                    // DTS_STEP
    std::vector<std::string> functions;  // after Main, in order
    std::vector<std::string> messages;   // texts that the script's records carry
};

std::vector<Column> queryColumns(const std::vector<std::string>& names) {
    std::vector<Column> out;
    int ordinal = 1;
    for (const auto& n : names) out.push_back({n, ordinal++, 0, 0, 0, 0, 0, true});
    return out;
}

void expectTask(const Json& pkg, const Settings& s, const std::string& packageName, const ExpectedTask& e) {
    SCOPED_TRACE(e.name);
    const Json& custom = customTask(pkg, e.name);
    EXPECT_EQ(custom.at("class"), "DTSDataDrivenQueryTask");
    Props props = {Text("Name", e.name),
                   Text("Description", e.description),
                   I4("SourceConnectionID", e.sourceId),
                   Text("SourceObjectName", s.exchange + "\\" + e.erpTable),
                   I4("DestinationConnectionID", e.destinationId),
                   Text("DestinationObjectName", "[" + s.hyDb + "].[dbo].[" + e.table + "]"),
                   I4("ProgressRowCount", 1000),
                   I4("MaximumErrorCount", 9999),
                   Text("ExceptionFileName", s.log + "\\" + packageName + "\\" + e.exceptionFile),
                   I4("FetchBufferSize", 1)};
    if (!e.insertQuery.empty()) props.push_back(Text("InsertQuery", joined(e.insertQuery)));
    props.insert(props.end(), {Text("UpdateQuery", joined(e.updateQuery)), Text("ExceptionFileColumnDelimiter", "|"),
                               Text("ExceptionFileRowDelimiter", "\r\n"), VarText("FirstRow", "0"),
                               VarText("LastRow", "0"), I4("ExceptionFileOptions", 1)});
    expectProps(custom, props, e.name);

    const Json& transformations = items(custom, "Transformations");
    ASSERT_EQ(transformations.size(), 1u);
    const Json& trans = transformations[0];
    expectProps(trans, transformation(e.progId), "transformation");
    expectColumns(items(trans, "SourceColumns"), e.source, "source");
    expectColumns(items(trans, "DestinationColumns"), e.destination, "destination");
    expectColumns(items(custom, "InsertQueryColumns"), queryColumns(e.insertColumns), "insert query");
    expectColumns(items(custom, "UpdateQueryColumns"), queryColumns(e.updateColumns), "update query");
    expectLookups(custom, e.lookups, e.name);

    // The script: header, step constant, Main, then each carried function behind its
    // comment lines.
    const Lines lines = scriptLines(trans);
    ASSERT_GT(lines.size(), 7u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5), transformHeader(false));
    EXPECT_EQ(lines[5], "Const DTS_STEP = \"" + e.step + "\"");
    EXPECT_EQ(lines[6], "Function Main()");
    EXPECT_EQ(lines.back(), "End Function");
    std::vector<std::string> heads;
    for (std::size_t i = 7; i < lines.size(); ++i)
        if (lines[i].starts_with("Function ")) heads.push_back(lines[i]);
    ASSERT_EQ(heads.size(), e.functions.size());
    for (std::size_t f = 0; f < e.functions.size(); ++f) {
        const std::string& name = e.functions[f];
        EXPECT_TRUE(heads[f].starts_with("Function " + name + "(")) << heads[f];
        const auto at = static_cast<std::size_t>(std::find(lines.begin(), lines.end(), heads[f]) - lines.begin());
        Lines banner = {"' " + std::string(78, '-'), "' Function " + name, "'"};
        if (name == "StrToNum")
            banner.insert(banner.begin() + 2,
                          "' Locale-insensitive version of CDbl(): always assumes \".\" for decimal separator");
        ASSERT_GE(at, banner.size());
        EXPECT_EQ(Lines(lines.begin() + static_cast<long>(at - banner.size()), lines.begin() + static_cast<long>(at)),
                  banner)
            << name;
        EXPECT_EQ(lines[at - banner.size() - 1], "End Function") << name;
    }
    // The carried library, word for word, its nesting levels indented 3, 7 and 11 blanks;
    // StrToNum, where the script carries it, with its tabs right before.
    Lines library = quarn::testing::library::carried({.indent = {3, 7, 11}});
    if (e.functions.front() == "StrToNum") {
        Lines withStrToNum = quarn::testing::library::strToNum();
        withStrToNum.insert(withStrToNum.end(), library.begin(), library.end());
        library = withStrToNum;
    }
    EXPECT_TRUE(quarn::testing::library::endsWith(lines, library));
    const std::string text = joined(lines);
    for (const auto& m : e.messages) EXPECT_NE(text.find(m), std::string::npos) << m;
}

const std::vector<Column> kCustomerColumns = {
    {"BUSINESSPARTNERID", 1, 24, 0, 131, 18, 0, false},
    {"CUSTOMERNAME", 2, 8, 40, 129, 0, 0, false},
    {"ORDERDISCOUNTPERC", 3, 120, 0, 131, 5, 2, true},
    {"CARRIERCODE", 4, 120, 3, 129, 0, 0, true},
};
const Lookup kGetTargetBP = {"GetTargetBP", 2, {"SELECT BUSINESSPARTNERID ", "FROM dbo.BUSINESSPARTNER ", "WHERE KVQCUSTOMERCODE = ?"}};
const Lookup kGetSourceBP = {"GetSourceBP", 2, {"SELECT NAME, CURRENCYCODE ", "FROM dbo.tempBUSINESSPARTNER ", "WHERE BUSINESSPARTNERCODE = ?"}};
const Lookup kFindAddress = {"FindAddress", 2, {"SELECT ADDRESSID ", "FROM dbo.ADDRESS ", "WHERE KVQADDRESSCODE = ?"}};
const Lookup kFindCustomer = {"FindCustomer", 2, {"SELECT BUSINESSPARTNERID ", "FROM dbo.CUSTOMER ", "WHERE BUSINESSPARTNERID = ?"}};
const Lookup kFindCustomerBP = {"FindCustomerBP", 2, {"SELECT BUSINESSPARTNERID ", "FROM dbo.BUSINESSPARTNER ", "WHERE KVQCUSTOMERCODE = ?"}};
const std::vector<std::string> kLibrary = {"CheckRequiredFields", "LogException"};
const std::vector<std::string> kLibraryWithStrToNum = {"StrToNum", "CheckRequiredFields", "LogException"};

TEST_F(CustomerTasks, GlobalVariablesLogObjAndVersion) {
    const Json& globals = items(pkg(), "GlobalVariables");
    ASSERT_EQ(globals.size(), 2u);
    EXPECT_EQ(quarn::testing::prop(globals[0], "Name"), "LogObj");
    EXPECT_EQ(quarn::testing::prop(globals[0], "Value"), "<not displayable>");
    EXPECT_EQ(quarn::testing::prop(globals[1], "Name"), "Version");
    EXPECT_EQ(quarn::testing::prop(globals[1], "Value"), "2.6.0");
}

TEST_F(CustomerTasks, ThirteenConnectionsOnTheirTemplates) {
    expectConnections(*g_, {
                               {2, "HYCommon Lookup", Kind::FullSql},
                               {27, "HYCommon (Addresses)", Kind::FullSql, "", true},
                               {59, "HYCommon (Addresses) (2)", Kind::FullSql},
                               {54, "HYCommon (BusinessPartners)", Kind::FullSql},
                               {65, "HYCommon (BusinessPartners) (2)", Kind::FullSql},
                               {70, "HYCommon (Customers)", Kind::FullSql},
                               {74, "HYCommon (Customers) (2)", Kind::FullSql},
                               {55, "tccom110 (Customers / Sold-to BPs)", Kind::Flat, "tccom110"},
                               {61, "tccom111 (Customers / Shipped-to BPs)", Kind::Flat, "tccom111"},
                               {57, "tccom110 (Customers / Sold-to BPs) (2)", Kind::Flat, "tccom110"},
                               {66, "tccom111 (Customers / Ship-to BPs) (2)", Kind::Flat, "tccom111"},
                               {68, "tccom110 (Customers / Sold-to BPs) (3)", Kind::Flat, "tccom110"},
                               {72, "tccom111 (Customers / Ship-to BPs) (3)", Kind::Flat, "tccom111"},
                           });
}

TEST_F(CustomerTasks, EightStepsOnTheTemplateInOneChain) {
    expectSteps(pkg(),
                {
                    {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1", false, ""},
                    {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2", false,
                     "Import_Customers_(Ship-to_BPs)"},
                    {"Import_Customer_Postal_Addresses", "Import Customer Postal Addresses",
                     "DTSTask_DTSDataDrivenQueryTask_1", false, "CreateLogFile"},
                    {"Import_Sold-to_BusinessPartners", "Import Sold-to BusinessPartners",
                     "DTSTask_DTSDataDrivenQueryTask_3", false, "Import_Customer_Delivery_Addresses"},
                    {"Import_Customer_Delivery_Addresses", "Import Customer Delivery Addresses",
                     "DTSTask_DTSDataDrivenQueryTask_2", false, "Import_Customer_Postal_Addresses"},
                    {"Import_Ship-to_BusinessPartners", "Import Ship-to BusinessPartners",
                     "DTSTask_DTSDataDrivenQueryTask_4", false, "Import_Sold-to_BusinessPartners"},
                    {"Import_Customers_(Sold-to_BPs)", "Import Customers (Sold-to BPs)",
                     "DTSTask_DTSDataDrivenQueryTask_5", false, "Import_Ship-to_BusinessPartners"},
                    {"Import_Customers_(Ship-to_BPs)", "Import Customers (Ship-to BPs)",
                     "DTSTask_DTSDataDrivenQueryTask_6", false, "Import_Customers_(Sold-to_BPs)"},
                });
}

// The close script is the shared one, its body one blank in and its stream named LogObj.
TEST_F(CustomerTasks, CloseLogFileScript) {
    Lines expected = activeXHeader();
    const Lines body = quarn::testing::library::indented(quarn::testing::library::closeLogFile("LogObj"), {1});
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(quarn::testing::crlfLines(
                  quarn::testing::prop(customTask(pkg(), "DTSTask_DTSActiveScriptTask_2"), "ActiveXScript")),
              expected);
}

TEST_F(CustomerTasks, EightTasksInTheOrderOfTheirBuilders) {
    expectTasks(*g_,
                {{"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_1"},
                 {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_2"},
                 {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_1"},
                 {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_3"},
                 {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_2"},
                 {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_4"},
                 {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_5"},
                 {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_6"}},
                "CloseLogFile");
}

TEST_F(CustomerTasks, SoldToBusinessPartners) {
    expectTask(pkg(), settings(), g_->packageName,
               {.name = "DTSTask_DTSDataDrivenQueryTask_3",
                .description = "Import Sold-to BusinessPartners",
                .sourceId = 57,
                .erpTable = "tccom110",
                .destinationId = 54,
                .table = "BUSINESSPARTNER",
                .exceptionFile = "ImportSoldToBusinessPartners.txt",
                .insertQuery = {"INSERT ", "INTO dbo.BUSINESSPARTNER (NAME, KVQCUSTOMERCODE, POSTALADDRESSID, ",
                                "CURRENCYCODE, SOLDTOADDRESSID) ", "VALUES (?, ?, ?, ?, ?)"},
                .updateQuery = {"UPDATE dbo.BUSINESSPARTNER SET NAME = ?, KVQCUSTOMERCODE = ?, ",
                                "POSTALADDRESSID = ?, CURRENCYCODE = ? , SOLDTOADDRESSID = ?",
                                "WHERE (BUSINESSPARTNERID = ?)"},
                .progId = "DTS.DataPumpTransformScript.1",
                .source = {{"Col003", 1, 32, 255, 129, 0, 0, true},
                           {"Col002", 2, 32, 255, 129, 0, 0, true},
                           {"Col001", 3, 32, 255, 129, 0, 0, true}},
                .destination = {{"KVQSUPPLIERCODE", 1, 104, 20, 130, 0, 0, true},
                                {"KVQCUSTOMERCODE", 2, 104, 20, 130, 0, 0, true},
                                {"NAME", 3, 8, 32, 130, 0, 0, false},
                                {"CURRENCYCODE", 4, 120, 3, 130, 0, 0, true},
                                {"POSTALADDRESSID", 5, 120, 0, 131, 18, 0, true},
                                {"SHIPPINGADDRESSID", 6, 120, 0, 131, 18, 0, true},
                                {"SOLDTOADDRESSID", 7, 120, 0, 131, 18, 0, true},
                                {"BUSINESSPARTNERID", 8, 16, 0, 131, 18, 0, false}},
                .insertColumns = {"NAME", "KVQCUSTOMERCODE", "POSTALADDRESSID", "CURRENCYCODE", "SOLDTOADDRESSID"},
                .updateColumns = {"NAME", "KVQCUSTOMERCODE", "POSTALADDRESSID", "CURRENCYCODE", "SOLDTOADDRESSID",
                                  "BUSINESSPARTNERID"},
                .lookups = {kGetTargetBP, kGetSourceBP, kFindAddress,
                            {"FindCurrency", 2, {"SELECT CURRENCYCODE ", "FROM CURRENCY ", "WHERE CURRENCYCODE = ?"}}},
                .step = "Import Sold-to BusinessPartners",
                .functions = kLibrary,
                .messages = {"\"ERROR - BusinessPartner code \"",
                             "\" not found in source businesspartner table tempBUSINESSPARTNER\"",
                             "\"Postal Address not found for customer\"", "\"Customer Name\"", "\"Currency Code\"",
                             "\"Currency Code \"", "\" does not exist\""}});
}

// The ADDRESS table's query columns and lookups as both address tasks declare them; the
// delivery addresses' GetSourceAddress ends its query with a blank.
std::vector<std::string> addressQueryColumns(const std::string& last) {
    std::vector<std::string> out = {"COUNTRYCODE", "NAME1",         "NAME2", "STREET1", "STREET2", "CITY1",
                                    "CITY2",       "ZIPCODE",       "STATEPROVINCE", "PHONE", "FAX",
                                    "KVQADDRESSCODE"};
    out.push_back(last);
    return out;
}
std::vector<Lookup> addressLookups(const std::string& sourceWhere) {
    return {{"GetTargetAddress", 2, {"SELECT ADDRESSID ", "FROM dbo.ADDRESS ", "WHERE KVQADDRESSCODE = ?"}},
            {"GetSourceAddress", 2,
             {"SELECT COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, CITY1, CITY2, ",
              "STATEPROVINCE, ZIPCODE, PHONE, FAX ", "FROM dbo.tempADDRESS ", sourceWhere}},
            // Limited to rows without a KVQADDRESSCODE: rows of earlier versions only.
            {"GetTargetAddressAlt", 2,
             {"SELECT ADDRESSID ", "FROM dbo.ADDRESS ",
              "WHERE SHORTDESCRIPTION = ? AND (KVQADDRESSCODE IS NULL OR KVQADDRESSCODE = '')"}}};
}

// What sets the two address tasks apart.
struct AddressTaskRow {
    std::string name, description;
    int sourceId;
    std::string erpTable, exceptionFile, sourceWhere;
};
const std::vector<AddressTaskRow> kAddressTasks = {
    {"DTSTask_DTSDataDrivenQueryTask_1", "Import Customer Postal Addresses", 55, "tccom110",
     "ImportCustomerPostalAddresses.txt", "WHERE ADDRESSCODE = ?"},
    {"DTSTask_DTSDataDrivenQueryTask_2", "Import Customer Delivery Addresses", 61, "tccom111",
     "ImportCustomerDeliveryAddresses.txt", "WHERE ADDRESSCODE = ? "},
};

TEST_F(CustomerTasks, PostalAndDeliveryAddresses) {
    for (const auto& row : kAddressTasks)
        expectTask(pkg(), settings(), g_->packageName,
                   {.name = row.name,
                    .description = row.description,
                    .sourceId = row.sourceId,
                    .erpTable = row.erpTable,
                    .destinationId = 27,
                    .table = "ADDRESS",
                    .exceptionFile = row.exceptionFile,
                    .insertQuery = addressInsertQuery(),
                    .updateQuery = addressUpdateQuery(),
                    .progId = "DTSPump.DataPumpTransformScript",
                    .source = erpColumns(3),
                    .destination = addressColumns(),
                    .insertColumns = addressQueryColumns("SHORTDESCRIPTION"),
                    .updateColumns = addressQueryColumns("ADDRESSID"),
                    .lookups = addressLookups(row.sourceWhere),
                    .step = row.description,
                    .functions = kLibrary,
                    .messages = {"\"ERROR - Address code \" & lAddressCode & \" not found in source address table "
                                 "tempADDRESS\""}});
}

TEST_F(CustomerTasks, ShipToBusinessPartners) {
    expectTask(pkg(), settings(), g_->packageName,
               {.name = "DTSTask_DTSDataDrivenQueryTask_4",
                .description = "Import Ship-to BusinessPartners",
                .sourceId = 66,
                .erpTable = "tccom111",
                .destinationId = 54,
                .table = "BUSINESSPARTNER",
                .exceptionFile = "ImportShipToBusinessPartners.txt",
                .insertQuery = {"INSERT ", "INTO dbo.BUSINESSPARTNER (NAME, KVQCUSTOMERCODE, SHIPPINGADDRESSID) ",
                                "VALUES (?, ?, ?)"},
                .updateQuery = {"UPDATE dbo.BUSINESSPARTNER SET NAME = ?, KVQCUSTOMERCODE = ?, ",
                                "SHIPPINGADDRESSID = ? ", "WHERE (BUSINESSPARTNERID = ?)"},
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpColumns(3),
                .destination = {{"BUSINESSPARTNERID", 1, 16, 0, 131, 18, 0, false},
                                {"POSTALADDRESSID", 2, 120, 0, 131, 18, 0, true},
                                {"SHIPPINGADDRESSID", 3, 120, 0, 131, 18, 0, true},
                                {"NAME", 4, 8, 32, 129, 0, 0, false},
                                {"KVQCUSTOMERCODE", 5, 104, 20, 129, 0, 0, true},
                                {"KVQSUPPLIERCODE", 6, 104, 20, 129, 0, 0, true}},
                .insertColumns = {"NAME", "KVQCUSTOMERCODE", "SHIPPINGADDRESSID"},
                .updateColumns = {"NAME", "KVQCUSTOMERCODE", "SHIPPINGADDRESSID", "BUSINESSPARTNERID"},
                .lookups = {kGetTargetBP, kGetSourceBP, kFindAddress},
                .step = "Import Ship-to BusinessPartners",
                .functions = kLibrary,
                .messages = {"\"ERROR - BusinessPartner code \"",
                             "\" not found in source businesspartner table tempBUSINESSPARTNER\"",
                             "\"Shipping Address not found for customer\"", "\"Customer Name\""}});
}

TEST_F(CustomerTasks, SoldToCustomers) {
    expectTask(pkg(), settings(), g_->packageName,
               {.name = "DTSTask_DTSDataDrivenQueryTask_5",
                .description = "Import Customers (Sold-to BPs)",
                .sourceId = 68,
                .erpTable = "tccom110",
                .destinationId = 70,
                .table = "CUSTOMER",
                .exceptionFile = "ImportSoldToCustomers.txt",
                .insertQuery = {"INSERT ", "INTO CUSTOMER (BUSINESSPARTNERID, CUSTOMERNAME, ORDERDISCOUNTPERC) ",
                                "VALUES (?, ?, ?)"},
                .updateQuery = {"UPDATE CUSTOMER SET CUSTOMERNAME = ?, ORDERDISCOUNTPERC = ? ",
                                "WHERE BUSINESSPARTNERID = ?"},
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpColumns(3),
                .destination = kCustomerColumns,
                .insertColumns = {"BUSINESSPARTNERID", "CUSTOMERNAME", "ORDERDISCOUNTPERC"},
                .updateColumns = {"CUSTOMERNAME", "ORDERDISCOUNTPERC", "BUSINESSPARTNERID"},
                .lookups = {kFindCustomer,
                            {"FindTempBP", 2,
                             {"SELECT NAME, CURRENCYCODE ", "FROM dbo.tempBUSINESSPARTNER ",
                              "WHERE BUSINESSPARTNERCODE = ?"}},
                            kFindCustomerBP},
                .step = "Import Customers - Sold-to BP's",
                .functions = kLibraryWithStrToNum,
                .messages = {"\"ERROR - KVQ Customer code \"", "\" not found in BUSINESSPARTNER table\"",
                             "\"ERROR - BusinessPartner code \"",
                             "\" not found in source businesspartner table tempBUSINESSPARTNER\"",
                             "\"Customer Name\""}});
}

TEST_F(CustomerTasks, ShipToCustomersOnlyUpdate) {
    expectTask(pkg(), settings(), g_->packageName,
               {.name = "DTSTask_DTSDataDrivenQueryTask_6",
                .description = "Import Customers (Ship-to BPs)",
                .sourceId = 72,
                .erpTable = "tccom111",
                .destinationId = 70,
                .table = "CUSTOMER",
                .exceptionFile = "ImportShipToCustomers.txt",
                .insertQuery = {},
                .updateQuery = {"UPDATE dbo.CUSTOMER SET CARRIERCODE = ? ", "WHERE (BUSINESSPARTNERID = ?)"},
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpColumns(3),
                .destination = kCustomerColumns,
                .insertColumns = {},
                .updateColumns = {"CARRIERCODE", "BUSINESSPARTNERID"},
                .lookups = {{"FindCarrier", 2,
                             {"SELECT CARRIERCODE ", "FROM dbo.TRANSPORTCARRIER ", "WHERE CARRIERCODE = ?"}},
                            kFindCustomer, kFindCustomerBP},
                .step = "Import Customers - Ship-to BP's",
                .functions = kLibraryWithStrToNum,
                .messages = {"\"Carrier Code \"", "\" does not exist\"", "\"ERROR - KVQ Customer code \"",
                             "\" not found in BUSINESSPARTNER table\"", "\"ERROR - Customer code \"",
                             "\" not found in CUSTOMER table\"",
                             "' No transport carrier for this customer (do not log this occurrence because it is "
                             "not exceptional)",
                             "' The customer should already exist:we can only update an existing customer, not add "
                             "a new one"}});
}

// A store that refuses the login: one line, and nothing stored. A command line of
// blanks only leaves every setting empty, so the store (an empty server name) cannot be
// reached.
TEST(CustomerGenerator, FailuresAreOneLineAndStoreNothing) {
    quarn::testing::TestServer srv;
    Settings s;
    s.dbServer = srv.folder.string();
    s.dbPwd = "wrong";
    auto r = quarn::testing::runProgram(QUARN_CUSTOMER_BIN, commandLine(s));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "package Quarn_2.6_2_ImportCustomerData_7.1_web01 not stored: login failed for user 'sa' on server '" +
                         srv.folder.string() + "'\n");
    EXPECT_TRUE(quarn::store::Server(srv.folder).listPackages().empty());

    r = quarn::testing::runProgram(QUARN_CUSTOMER_BIN, {" "});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("package Quarn_2.6_2_ImportCustomerData__ not stored: server '' does not exist", 0), 0u)
        << r.err;
}

}  // namespace
