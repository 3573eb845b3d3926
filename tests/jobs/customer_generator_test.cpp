// The customer generator run as a user runs it, and its stored package compared with
// the package's tables.
#include <gtest/gtest.h>

#include "store/server.h"
#include "tests/support/test_support.h"

namespace {

using namespace quarn::testing;
namespace store = quarn::store;
using dts::Json;

// The package name the generator stores under with these arguments; its "2.6_web01" tail follows
// the settings, since the all-blank run at the end expects the name to end in "__" instead.
const char* kName = "Quarn_2.6_2_ImportCustomerData_2.6_web01";

// The argument order is relied on: the run tests replace element 2 (/PWD) and element 7 (/LOG) by
// index. /PWD takes the test server's own password so the login succeeds, while /HYCOMMONPWD is
// the database password that the connections later carry.
std::vector<std::string> commandLine(const TestServer& srv) {
    return {"/DBSERVER:" + srv.folder.string(), "/USER:sa", "/PWD:" + srv.password, "/HYCOMMON:HYCommon",
            "/HYCOMMONUSER:hyuser", "/HYCOMMONPWD:hy-secret-pw", "/EXCHANGE:C:\\exchange", "/LOG:C:\\logs",
            "/VER:2.6", "/WEBSERVER:web01", "/TAVELIN:Tav", "/PYRRIN:Pyr"};
}

// Runs the generator once for the whole suite and keeps its stored package in pkg, which every
// TEST_F below only reads. The order matters: the server must exist before the program stores into
// it, and the package can only be read after a zero exit status.
class CustomerGenerator : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        srv = new TestServer();
        auto r = runProgram(QUARN_CUSTOMER_BIN, commandLine(*srv));
        ASSERT_EQ(r.status, 0) << r.err;
        pkg = new Json(storedPackage(*srv, kName));
    }
    // Frees the package before the server that held it; both are null until SetUpTestSuite has set
    // them.
    static void TearDownTestSuite() {
        delete pkg;
        delete srv;
    }
    static TestServer* srv;
    static Json* pkg;
};
TestServer* CustomerGenerator::srv = nullptr;
Json* CustomerGenerator::pkg = nullptr;

// One expected property: its name, its type tag, and a value that is only compared when it is not
// null.
struct Typed {
    std::string name;
    std::string type;
    Json value;
};

// Compares by position, so both the order and the count of the properties must match: a package
// with one property more or less fails on the count alone. A null expected value, like
// {"Password", "text", nullptr}, checks only the name and the type. The ASSERT on the count
// returns from this helper only, so the calling test goes on.
void expectProperties(const Json& object, const std::vector<Typed>& expected, const std::string& what) {
    ASSERT_EQ(object.at("properties").size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Json& p = object.at("properties")[i];
        EXPECT_EQ(p.at("name"), expected[i].name) << what << " #" << i + 1;
        EXPECT_EQ(p.at("type"), expected[i].type) << what << " " << expected[i].name;
        if (!expected[i].value.is_null()) {
            EXPECT_EQ(p.at("value"), expected[i].value) << what << " " << expected[i].name;
        }
    }
}

// LogFileName joins the /LOG folder, the package name and Masterlog.txt: "C:\logs\" + kName +
// "\Masterlog.txt".
TEST_F(CustomerGenerator, PackagePropertiesAndGlobalVariables) {
    expectProperties(*pkg,
                     {{"Name", "text", kName},
                      {"WriteCompletionStatusToNTEventLog", "bool", false},
                      {"LogFileName", "text", std::string("C:\\logs\\") + kName + "\\Masterlog.txt"},
                      {"FailOnError", "bool", false},
                      {"PackagePriorityClass", "i4", 2},
                      {"MaxConcurrentSteps", "i4", 4},
                      {"LineageOptions", "i4", 0},
                      {"UseTransaction", "bool", true},
                      {"TransactionIsolationLevel", "i4", 4096},
                      {"AutoCommitTransaction", "bool", true},
                      {"RepositoryMetadataOptions", "i4", 0},
                      {"UseOLEDBServiceComponents", "bool", true},
                      {"LogToSQLServer", "bool", false},
                      {"LogServerFlags", "i4", 0},
                      {"FailPackageOnLogFailure", "bool", false},
                      {"ExplicitGlobalVariables", "bool", false},
                      {"PackageType", "i4", 0}},
                     "package");
    // Exactly two global variables, in this order; LogObj is the object the log scripts set and
    // close.
    const Json& globals = items(*pkg, "GlobalVariables");
    ASSERT_EQ(globals.size(), 2u);
    EXPECT_EQ(prop(globals[0], "Name"), "LogObj");
    EXPECT_EQ(prop(globals[0], "Value"), "<not displayable>");
    EXPECT_EQ(prop(globals[1], "Name"), "Version");
    EXPECT_EQ(prop(globals[1], "Value"), "2.6.0");
}

// The connections are checked by position, so the stored order is the one listed here, not the
// order of the IDs. Seven are SQL connections to HYCommon; six are flat files in the exchange
// folder, two names for each of tccom110 and tccom111.
TEST_F(CustomerGenerator, ThirteenConnectionsOnTheirTemplates) {
    struct Conn {
        int id;
        std::string name;
        bool sql;
        std::string file;
    };
    const std::vector<Conn> expected = {
        {2, "HYCommon Lookup", true, ""},
        {27, "HYCommon (Addresses)", true, ""},
        {59, "HYCommon (Addresses) (2)", true, ""},
        {54, "HYCommon (BusinessPartners)", true, ""},
        {65, "HYCommon (BusinessPartners) (2)", true, ""},
        {70, "HYCommon (Customers)", true, ""},
        {74, "HYCommon (Customers) (2)", true, ""},
        {55, "tccom110 (Customers / Sold-to BPs)", false, "tccom110"},
        {61, "tccom111 (Customers / Shipped-to BPs)", false, "tccom111"},
        {57, "tccom110 (Customers / Sold-to BPs) (2)", false, "tccom110"},
        {66, "tccom111 (Customers / Ship-to BPs) (2)", false, "tccom111"},
        {68, "tccom110 (Customers / Sold-to BPs) (3)", false, "tccom110"},
        {72, "tccom111 (Customers / Ship-to BPs) (3)", false, "tccom111"},
    };
    const Json& conns = items(*pkg, "Connections");
    ASSERT_EQ(conns.size(), expected.size());
    // The Workstation ID of the first SQL connection, which every later SQL connection must
    // repeat.
    std::string workstation;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Conn& e = expected[i];
        const Json& c = conns[i];
        const Json& ole = items(c, "ConnectionProperties");
        if (e.sql) {
            // Every SQL connection starts with these seven OLE properties, with user and catalog
            // taken from /HYCOMMONUSER and /HYCOMMON.
            std::vector<Typed> oleProps = {{"Persist Security Info", "bool", true},
                                           {"User ID", "text", "hyuser"},
                                           {"Initial Catalog", "text", "HYCommon"},
                                           {"Data Source", "text", "(local)"},
                                           {"Locale Identifier", "i2", 1033},
                                           {"Prompt", "i2", 4},
                                           {"Connect Timeout", "i2", 0}};
            // Only connection 27 has General Timeout, right after Connect Timeout, giving it 13
            // OLE properties where the other SQL connections have 12.
            if (e.id == 27) oleProps.push_back({"General Timeout", "i2", 0});
            oleProps.insert(oleProps.end(), {{"Use Procedure for Prepare", "i2", 1},
                                             {"Auto Translate", "bool", true},
                                             {"Packet Size", "i2", 4096},
                                             {"Application Name", "text", "DTS Designer"},
                                             {"Workstation ID", "text", nullptr}});
            // Each OLE property is an object of its own whose Name is left unchecked by
            // expectProperties and compared through prop first; its Value carries the type and
            // value. Workstation ID expects nullptr because its value is checked across
            // connections below.
            ASSERT_EQ(ole.size(), oleProps.size()) << e.name;
            for (std::size_t k = 0; k < oleProps.size(); ++k) {
                EXPECT_EQ(prop(ole[k], "Name"), oleProps[k].name) << e.name;
                expectProperties(ole[k], {{"Name", "text", nullptr}, {"Value", oleProps[k].type, oleProps[k].value}},
                                 e.name + " " + oleProps[k].name);
            }
            // Every SQL connection names the same workstation.
            std::string ws = prop(ole.back(), "Value");
            // An empty workstation marks the first SQL connection, which sets the reference value.
            if (workstation.empty()) workstation = ws;
            EXPECT_EQ(ws, workstation);
            EXPECT_FALSE(ws.empty());
            EXPECT_EQ(prop(c, "ProviderID"), "SQLOLEDB.1");
            // Password expects nullptr, so its value is not compared here; the store password test
            // reads it.
            expectProperties(c,
                             {{"ProviderID", "text", "SQLOLEDB.1"},
                              {"Name", "text", e.name},
                              {"ID", "i4", e.id},
                              {"Reusable", "bool", true},
                              {"ConnectImmediate", "bool", false},
                              {"DataSource", "text", "(local)"},
                              {"UserID", "text", "hyuser"},
                              {"Password", "text", nullptr},
                              {"ConnectionTimeout", "i4", 0},
                              {"Catalog", "text", "HYCommon"},
                              {"UseTrustedConnection", "bool", false},
                              {"UseDSL", "bool", false}},
                             e.name);
        } else {
            // The flat-file path is the /EXCHANGE folder plus the file: C:\exchange\tccom110 or
            // C:\exchange\tccom111.
            const std::string path = "C:\\exchange\\" + e.file;
            // CRLF rows and tab columns, with no header row, as in the export files; these
            // connections time out after 60 where the SQL ones use 0.
            const std::vector<Typed> oleProps = {{"Data Source", "text", path},
                                                 {"Mode", "i2", 1},
                                                 {"Row Delimiter", "text", "\r\n"},
                                                 {"File Format", "i2", 1},
                                                 {"Column Delimiter", "text", "\t"},
                                                 {"File Type", "i2", 1},
                                                 {"Skip Rows", "i2", 0},
                                                 {"First Row Column Name", "bool", false},
                                                 {"Number of Column", "i2", 0},
                                                 {"Max characters per delimited column", "i2", 255}};
            ASSERT_EQ(ole.size(), oleProps.size()) << e.name;
            for (std::size_t k = 0; k < oleProps.size(); ++k) {
                EXPECT_EQ(prop(ole[k], "Name"), oleProps[k].name) << e.name;
                expectProperties(ole[k], {{"Name", "text", nullptr}, {"Value", oleProps[k].type, oleProps[k].value}},
                                 e.name + " " + oleProps[k].name);
            }
            expectProperties(c,
                             {{"ProviderID", "text", "DTSFlatFile"},
                              {"Name", "text", e.name},
                              {"ID", "i4", e.id},
                              {"Reusable", "bool", true},
                              {"ConnectImmediate", "bool", false},
                              {"DataSource", "text", path},
                              {"ConnectionTimeout", "i4", 60},
                              {"UseTrustedConnection", "bool", false},
                              {"UseDSL", "bool", false}},
                             e.name);
        }
    }
}

// Eight steps in the stored order, each with its name, description and task name. The list order
// is not the run order: Import_Sold-to_BusinessPartners comes before
// Import_Customer_Delivery_Addresses here but waits for it.
TEST_F(CustomerGenerator, EightStepsOnTheTemplateInOneChain) {
    const std::vector<std::array<std::string, 3>> expected = {
        {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1"},
        {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2"},
        {"Import_Customer_Postal_Addresses", "Import Customer Postal Addresses", "DTSTask_DTSDataDrivenQueryTask_1"},
        {"Import_Sold-to_BusinessPartners", "Import Sold-to BusinessPartners", "DTSTask_DTSDataDrivenQueryTask_3"},
        {"Import_Customer_Delivery_Addresses", "Import Customer Delivery Addresses",
         "DTSTask_DTSDataDrivenQueryTask_2"},
        {"Import_Ship-to_BusinessPartners", "Import Ship-to BusinessPartners", "DTSTask_DTSDataDrivenQueryTask_4"},
        {"Import_Customers_(Sold-to_BPs)", "Import Customers (Sold-to BPs)", "DTSTask_DTSDataDrivenQueryTask_5"},
        {"Import_Customers_(Ship-to_BPs)", "Import Customers (Ship-to BPs)", "DTSTask_DTSDataDrivenQueryTask_6"},
    };
    // Waiting step -> the step it waits for.
    const std::map<std::string, std::string> chain = {
        {"CloseLogFile", "Import_Customers_(Ship-to_BPs)"},
        {"Import_Customer_Postal_Addresses", "CreateLogFile"},
        {"Import_Sold-to_BusinessPartners", "Import_Customer_Delivery_Addresses"},
        {"Import_Customer_Delivery_Addresses", "Import_Customer_Postal_Addresses"},
        {"Import_Ship-to_BusinessPartners", "Import_Sold-to_BusinessPartners"},
        {"Import_Customers_(Sold-to_BPs)", "Import_Ship-to_BusinessPartners"},
        {"Import_Customers_(Ship-to_BPs)", "Import_Customers_(Sold-to_BPs)"},
    };
    // Following chain from CreateLogFile gives the run order: Postal Addresses, Delivery
    // Addresses, Sold-to BPs, Ship-to BPs, Customers Sold-to, Customers Ship-to, then
    // CloseLogFile.
    const Json& steps = items(*pkg, "Steps");
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, description, task] = expected[i];
        expectProperties(steps[i],
                         {{"Name", "text", name},
                          {"Description", "text", description},
                          {"ExecutionStatus", "i4", 1},
                          {"TaskName", "text", task},
                          {"CommitSuccess", "bool", false},
                          {"RollbackFailure", "bool", false},
                          {"ScriptLanguage", "text", "VBScript"},
                          {"AddGlobalVariables", "bool", true},
                          {"RelativePriority", "i4", 3},
                          {"CloseConnection", "bool", false},
                          {"ExecuteInMainThread", "bool", false},
                          {"IsPackageDSORowset", "bool", false},
                          {"JoinTransactionIfPresent", "bool", false},
                          {"DisableStep", "bool", false},
                          {"FailPackageOnError", "bool", false}},
                         name);
        const Json& pcs = items(steps[i], "PrecedenceConstraints");
        // CreateLogFile starts the chain, so it alone has no precedence constraint and skips the
        // checks below.
        if (name == "CreateLogFile") {
            EXPECT_TRUE(pcs.empty());
            continue;
        }
        ASSERT_EQ(pcs.size(), 1u) << name;
        // chain.at throws for a step it does not list, so every step besides CreateLogFile must be
        // a key of chain.
        expectProperties(pcs[0], {{"StepName", "text", chain.at(name)}, {"PrecedenceBasis", "i4", 0}, {"Value", "i2", 4}},
                         name);
        // Properties index 2 is Value, whose variant flag must be set.
        EXPECT_TRUE(pcs[0]["properties"][2]["variant"].get<bool>());
    }
}

TEST_F(CustomerGenerator, TheLogFileTasksAndTheirScripts) {
    const Json& tasks = items(*pkg, "Tasks");
    // The tasks are found by their names through customTask, so only the count is checked here.
    ASSERT_EQ(tasks.size(), 8u);  // the two log tasks and the six data tasks
    const Json& create = customTask(*pkg, "DTSTask_DTSActiveScriptTask_1");
    EXPECT_EQ(create.at("class"), "DTSActiveScriptTask");
    // The exact property names and their order.
    EXPECT_EQ(propertyNames(create), (std::vector<std::string>{"Name", "Description", "ActiveXScript", "FunctionName",
                                                              "ScriptLanguage", "AddGlobalVariables"}));
    EXPECT_EQ(prop(create, "Description"), "CreateLogFile");
    // Three header lines with 70 and 72 asterisks, then the PATH constant built from /LOG and the
    // package name, the log folder that LogFileName also uses.
    auto lines = crlfLines(prop(create, "ActiveXScript"));
    EXPECT_EQ(lines[0], "'" + std::string(70, '*'));
    EXPECT_EQ(lines[1], "'  Visual Basic ActiveX Script");
    EXPECT_EQ(lines[2], "'" + std::string(72, '*'));
    EXPECT_EQ(lines[3], std::string("Const PATH = \"C:\\logs\\") + kName + "\"");
    EXPECT_EQ(lines.back(), "End Function");
    EXPECT_EQ(prop(create, "FunctionName"), "Main");
    const Json& close = customTask(*pkg, "DTSTask_DTSActiveScriptTask_2");
    EXPECT_EQ(prop(close, "Description"), "CloseLogFile");
    const std::vector<std::string> closeLines = crlfLines(prop(close, "ActiveXScript"));
    // Nine lines: the three header lines and the six lines of Main compared below.
    ASSERT_EQ(closeLines.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(closeLines.begin() + 3, closeLines.end()),
              (std::vector<std::string>{"Function Main()", " Dim LogObj", " Set LogObj = DTSGlobalVariables(\"LogObj\").Value",
                                        " LogObj.Close", " Main = DTSTaskExecResult_Success", "End Function"}));
}

// Reads the tccom110 flat file (connection 55) into HYCommon's ADDRESS through connection 27. The
// insert has 13 placeholders, matching the 13 insert query columns; the update has 12 in its SET
// list and ADDRESSID last, in the WHERE clause.
TEST_F(CustomerGenerator, PostalAddressTaskOnTheDataDrivenQueryTemplate) {
    const Json& t = customTask(*pkg, "DTSTask_DTSDataDrivenQueryTask_1");
    EXPECT_EQ(t.at("class"), "DTSDataDrivenQueryTask");
    expectProperties(
        t,
        {{"Name", "text", "DTSTask_DTSDataDrivenQueryTask_1"},
         {"Description", "text", "Import Customer Postal Addresses"},
         {"SourceConnectionID", "i4", 55},
         {"SourceObjectName", "text", "C:\\exchange\\tccom110"},
         {"DestinationConnectionID", "i4", 27},
         {"DestinationObjectName", "text", "[HYCommon].[dbo].[ADDRESS]"},
         {"ProgressRowCount", "i4", 1000},
         {"MaximumErrorCount", "i4", 9999},
         {"ExceptionFileName", "text", std::string("C:\\logs\\") + kName + "\\ImportCustomerPostalAddresses.txt"},
         {"FetchBufferSize", "i4", 1},
         {"InsertQuery", "text",
          "INSERT \r\nINTO dbo.ADDRESS (COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, \r\n"
          "CITY1, CITY2, ZIPCODE, STATEPROVINCE, PHONE, FAX, KVQADDRESSCODE, \r\nSHORTDESCRIPTION) \r\n"
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"},
         {"UpdateQuery", "text",
          "UPDATE dbo.ADDRESS SET COUNTRYCODE = ?, NAME1 = ?, NAME2 = ?, \r\n"
          "STREET1 = ?, STREET2 = ?, CITY1 = ?, CITY2 = ?, ZIPCODE = ?, \r\n"
          "STATEPROVINCE = ?, PHONE = ?, FAX = ?,  KVQADDRESSCODE = ? \r\nWHERE (ADDRESSID = ?)"},
         {"ExceptionFileColumnDelimiter", "text", "|"},
         {"ExceptionFileRowDelimiter", "text", "\r\n"},
         {"FirstRow", "text", "0"},
         {"LastRow", "text", "0"},
         {"ExceptionFileOptions", "i4", 1}},
        "postal address task");
    // Every property's variant flag must be false, except FirstRow and LastRow, whose flags must
    // be true.
    for (const auto& p : t.at("properties"))
        EXPECT_EQ(p.at("variant").get<bool>(), p.at("name") == "FirstRow" || p.at("name") == "LastRow");

    // All three lookups query through connection 2, HYCommon Lookup.
    const Json& lookups = items(t, "Lookups");
    ASSERT_EQ(lookups.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expectedLookups = {
        {"GetTargetAddress", "SELECT ADDRESSID \r\nFROM dbo.ADDRESS \r\nWHERE KVQADDRESSCODE = ?"},
        {"GetSourceAddress",
         "SELECT COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, CITY1, CITY2, \r\nSTATEPROVINCE, ZIPCODE, PHONE, FAX "
         "\r\nFROM dbo.tempADDRESS \r\nWHERE ADDRESSCODE = ?"},
        // Limited to rows without a KVQADDRESSCODE: rows of earlier versions only.
        {"GetTargetAddressAlt",
         "SELECT ADDRESSID \r\nFROM dbo.ADDRESS \r\nWHERE SHORTDESCRIPTION = ? AND KVQADDRESSCODE IS NULL"},
    };
    for (std::size_t i = 0; i < 3; ++i)
        expectProperties(lookups[i],
                         {{"Name", "text", expectedLookups[i].first},
                          {"ConnectionID", "i4", 2},
                          {"Query", "text", expectedLookups[i].second},
                          {"MaxCacheRows", "i4", 0}},
                         expectedLookups[i].first);
}

// The single transformation of the postal address task, a VBScript with entry point Main.
TEST_F(CustomerGenerator, PostalAddressTransformationColumnsAndScript) {
    const Json& t = customTask(*pkg, "DTSTask_DTSDataDrivenQueryTask_1");
    const Json& trans = items(t, "Transformations").at(0);
    expectProperties(trans,
                     {{"TransformServerID", "text", "DTSPump.DataPumpTransformScript"},
                      {"Name", "text", "DTSTransformation__1"},
                      {"TransformFlags", "i4", 63},
                      {"ForceSourceBlobsBuffered", "i4", 0},
                      {"ForceBlobsInMemory", "bool", false},
                      {"InMemoryBlobSize", "i4", 1048576},
                      {"TransformPhases", "i4", 4}},
                     "transformation");
    struct Col {
        std::string name;
        int flags, size, type, precision;
        bool nullable;
    };
    // Ordinal must be each column's position plus one and NumericScale always 0. The ASSERT on the
    // count returns from the lambda only, so the test goes on.
    auto expectColumns = [](const Json& cols, const std::vector<Col>& expected, const std::string& what) {
        ASSERT_EQ(cols.size(), expected.size()) << what;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Col& e = expected[i];
            expectProperties(cols[i],
                             {{"Name", "text", e.name},
                              {"Ordinal", "i4", static_cast<int>(i + 1)},
                              {"Flags", "i4", e.flags},
                              {"Size", "i4", e.size},
                              {"DataType", "i4", e.type},
                              {"Precision", "i4", e.precision},
                              {"NumericScale", "i4", 0},
                              {"Nullable", "bool", e.nullable}},
                             what + " " + e.name);
        }
    };
    // Three source columns of the file, each 255 wide, all with type 129.
    expectColumns(items(trans, "SourceColumns"),
                  {{"Col001", 32, 255, 129, 0, true}, {"Col002", 32, 255, 129, 0, true}, {"Col003", 32, 255, 129, 0, true}},
                  "source");
    // Fourteen destination columns of ADDRESS, ADDRESSID first as the only one with precision 18.
    // Their order differs from the query lists: STATEPROVINCE before ZIPCODE, SHORTDESCRIPTION
    // before KVQADDRESSCODE.
    expectColumns(items(trans, "DestinationColumns"),
                  {{"ADDRESSID", 16, 0, 131, 18, false},
                   {"COUNTRYCODE", 24, 3, 130, 0, false},
                   {"NAME1", 104, 40, 130, 0, true},
                   {"NAME2", 104, 40, 130, 0, true},
                   {"STREET1", 104, 40, 130, 0, true},
                   {"STREET2", 104, 40, 130, 0, true},
                   {"CITY1", 104, 40, 130, 0, true},
                   {"CITY2", 104, 40, 130, 0, true},
                   {"STATEPROVINCE", 104, 40, 130, 0, true},
                   {"ZIPCODE", 8, 11, 130, 0, false},
                   {"PHONE", 120, 20, 130, 0, true},
                   {"FAX", 120, 20, 130, 0, true},
                   {"SHORTDESCRIPTION", 8, 16, 130, 0, false},
                   {"KVQADDRESSCODE", 104, 16, 130, 0, true}},
                  "destination");
    // The twelve columns that both queries bind, in the order of the INSERT column list and the
    // UPDATE SET list.
    const std::vector<std::string> common = {"COUNTRYCODE", "NAME1", "NAME2", "STREET1", "STREET2", "CITY1",
                                             "CITY2", "ZIPCODE", "STATEPROVINCE", "PHONE", "FAX", "KVQADDRESSCODE"};
    std::vector<Col> ins, upd;
    for (const auto& n : common) {
        ins.push_back({n, 0, 0, 0, 0, true});
        upd.push_back({n, 0, 0, 0, 0, true});
    }
    // The thirteenth parameter differs: SHORTDESCRIPTION in the insert, ADDRESSID for the update's
    // WHERE clause. Query columns carry zero flags, size and type and are nullable.
    ins.push_back({"SHORTDESCRIPTION", 0, 0, 0, 0, true});
    upd.push_back({"ADDRESSID", 0, 0, 0, 0, true});
    expectColumns(items(t, "InsertQueryColumns"), ins, "insert query");
    expectColumns(items(t, "UpdateQueryColumns"), upd, "update query");

    // Three transform server properties in order: the script text, its language, its entry
    // function.
    const Json& props = items(trans, "TransformServerProperties");
    ASSERT_EQ(props.size(), 3u);
    EXPECT_EQ(prop(props[1], "Name"), "Language");
    EXPECT_EQ(prop(props[1], "Value"), "VBScript");
    EXPECT_EQ(prop(props[2], "Name"), "FunctionEntry");
    EXPECT_EQ(prop(props[2], "Value"), "Main");
    const std::string script = prop(props[0], "Value");
    auto lines = crlfLines(script);
    const std::vector<std::string> header = {"'" + std::string(70, '*'), "'  Visual Basic Transformation Script",
                                             "'  Copy each source column to the", "'  destination column",
                                             "'" + std::string(72, '*')};
    // More than six lines guarantees both the five-line header slice and lines[5] exist.
    ASSERT_GT(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), header);
    // The step constant repeats the step's description.
    EXPECT_EQ(lines[5], "Const DTS_STEP = \"Import Customer Postal Addresses\"");
    EXPECT_EQ(lines.back(), "End Function");
    EXPECT_NE(script.find("\"ERROR - Address code \" & lAddressCode & \" not found in source address table tempADDRESS\""),
              std::string::npos);
    // The library: CheckRequiredFields before LogException, LogException last, each
    // behind its three comment lines.
    EXPECT_LT(script.find("Function CheckRequiredFields("), script.find("Function LogException("));
    // A quote, a blank and 78 dashes; each library function must follow the End Function of the
    // function before it, then this separator, a "' Function <name>" line and a lone quote.
    const std::string separator = "' " + std::string(78, '-');
    for (const std::string name : {"CheckRequiredFields", "LogException"})
        EXPECT_NE(script.find("End Function\r\n" + separator + "\r\n' Function " + name + "\r\n'\r\nFunction " + name + "("),
                  std::string::npos)
            << name;
    // Together with the check above, LogException comes after both Main and CheckRequiredFields.
    EXPECT_GT(script.find("Function LogException("), script.find("Function Main()"));
}

// Loads the stored package as sa and dumps all of it in Seal mode with a callback that returns its
// input unchanged. The store password must appear nowhere in that text.
TEST_F(CustomerGenerator, TheStorePasswordIsNowhereInThePackage) {
    store::Server server(srv->folder);
    auto loaded = server.loadPackage(kName, "sa", srv->password);
    const std::string all = dts::toJson(*loaded, dts::SecretMode::Seal, {[](std::string_view p) { return std::string(p); }, {}}).dump();
    EXPECT_EQ(all.find(srv->password), std::string::npos);
    // The connections keep the database password (sealed in the store).
    EXPECT_EQ(loaded->collection("Connections").items()[0]->get("Password").asText(), "hy-secret-pw");
}

// A wrong store password must give a nonzero exit, exactly this one line with its trailing
// newline, and a store holding no package.
TEST(CustomerGeneratorRun, FailuresAreOneLineAndStoreNothing) {
    TestServer srv;
    auto args = commandLine(srv);
    args[2] = "/PWD:wrong";
    auto r = runProgram(QUARN_CUSTOMER_BIN, args);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, std::string("package ") + kName + " not stored: login failed for user 'sa' on server '" +
                         srv.folder.string() + "'\n");
    EXPECT_TRUE(store::Server(srv.folder).listPackages().empty());

    // Blanks only: every setting stays empty, the name ends in two underscores, and the
    // store (an empty server name) cannot be reached.
    r = runProgram(QUARN_CUSTOMER_BIN, {" "});
    // The rfind at position 0 only tests that the message starts with this text; the rest is not
    // compared.
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err.rfind("package Quarn_2.6_2_ImportCustomerData__ not stored: server '' does not exist", 0), 0u)
        << r.err;
}

// The /LOG value with a blank must reach the package whole: "C:\my logs\" + kName +
// "\Masterlog.txt".
TEST(CustomerGeneratorRun, AValueWithBlanksSurvivesTheShell) {
    TestServer srv;
    auto args = commandLine(srv);
    args[7] = "/LOG:C:\\my logs";
    auto r = runProgram(QUARN_CUSTOMER_BIN, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(prop(storedPackage(srv, kName), "LogFileName"), std::string("C:\\my logs\\") + kName + "\\Masterlog.txt");
}

}  // namespace
