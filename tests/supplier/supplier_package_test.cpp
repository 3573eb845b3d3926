// Quarn_ImportSupplierData: the stored supplier package, held against the tables of its
// definition: frame, connections, steps and chain, log tasks, the two data-driven query
// tasks with their queries, lookups, columns and scripts.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/package_expect.h"
#include "tests/support/script_library.h"

namespace quarn::reference_test {
namespace {

using dts::Json;

// Checks the stored supplier package through the GeneratedPackage fixture, which SupplierJob
// configures with the generator binary and a package literal; the tests read the result through
// pkg(), settings() and g_. Each test compares one part of the package with expected values: the
// global variables, the five connections, the step chain, the task list, and the two data-driven
// query tasks. queryTasks() holds one table row per query task, and two tests walk it: one for the
// task properties, lookups and columns, the other for the script text. joined rebuilds stored
// multi-line query text from its expected lines.
struct SupplierJob {
    static constexpr const char* program = QUARN_SUPPLIER_BIN;
    static constexpr const char* literal = "Quarn_2.6_2_ImportSupplierData";
};
using SupplierPackage = GeneratedPackage<SupplierJob>;

TEST_F(SupplierPackage, LogObjKeepsItsSixteenCharacterTextWithoutTheClosingBracket) {
    const Json& globals = items(pkg(), "GlobalVariables");
    // ASSERT stops the test before globals[0] and globals[1] are read when the count is not two.
    ASSERT_EQ(globals.size(), 2u);
    expectProps(globals[0], {Text("Name", "LogObj"), VarText("Value", "<not displayable")}, "LogObj");
    // The stored value is held to 16 characters, the same length as the expected text "<not
    // displayable", so a closing bracket or any other extra character fails here.
    EXPECT_EQ(prop(globals[0], "Value").get<std::string>().size(), 16u);
    expectProps(globals[1], {Text("Name", "Version"), VarText("Value", "2.6.0")}, "Version");
}

TEST_F(SupplierPackage, FiveConnectionsGeneralTimeoutOnTheAddressesOnly) {
    struct Sql {
        int id;
        std::string name;
        bool generalTimeout;
    };
    // The three SQL connections come first in this order, and only the addresses connection, ID
    // 27, carries the extra General Timeout property.
    const std::vector<Sql> sql = {
        {2, "HYCommon Lookup", false},
        {27, "HYCommon (Addresses)", true},
        {54, "HYCommon (BusinessPartners)", false},
    };
    const Json& conns = items(pkg(), "Connections");
    ASSERT_EQ(conns.size(), 5u);
    std::vector<std::string> workstations;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const auto& e = sql[i];
        expectProps(conns[i], sqlConnection("SQLOLEDB.1", e.name, e.id, 0, settings()), e.name);
        Props oleDb = fullSqlOleDb(settings());
        if (e.generalTimeout) {
            // General Timeout goes directly after Connect Timeout so that the expected list keeps
            // the stored property order.
            const auto at = std::find_if(oleDb.begin(), oleDb.end(), [](const P& p) { return p.name == "Connect Timeout"; });
            oleDb.insert(at + 1, I2("General Timeout", 0));
        }
        expectOleDbProperties(conns[i], oleDb, e.name);
        // Collects the Value of each SQL connection's last connection property.
        workstations.push_back(prop(items(conns[i], "ConnectionProperties").back(), "Value"));
    }
    EXPECT_FALSE(workstations[0].empty());
    // All three SQL connections must share that one non-empty value; 3 is sql.size().
    EXPECT_EQ(std::count(workstations.begin(), workstations.end(), workstations[0]), 3);

    // The two flat-file connections read tccom120 and differ in Name and ID only.
    const std::string file = settings().exchange + "\\tccom120";
    const std::vector<std::pair<int, std::string>> flat = {{50, "tccom120 (Suppliers)"},
                                                           {52, "tccom120 (Suppliers) (2)"}};
    for (std::size_t i = 0; i < flat.size(); ++i) {
        // The flat-file connections follow the three SQL ones, at indexes 3 and 4, with IDs 50 and
        // 52.
        const Json& c = conns[3 + i];
        expectProps(c, flatFileConnection("DTSFlatFile", flat[i].second, flat[i].first, file), flat[i].second);
        expectOleDbProperties(c, flatFileOleDb(file, true, false), flat[i].second);
    }
}

TEST_F(SupplierPackage, StepsStoredInTheirOrderAndRunInTheChainsOrder) {
    // Entries come in stored order, with CloseLogFile second. The last text of each entry traces
    // the chain CreateLogFile, addresses, partners, CloseLogFile, the run order that the run test
    // also expects.
    expectSteps(pkg(), {
                           {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1", false, ""},
                           {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2", false,
                            "Import_Supplier_BusinessPartners"},
                           {"Import_Supplier_Addresses", "Import Supplier Addresses",
                            "DTSTask_DTSDataDrivenQueryTask_1", false, "CreateLogFile"},
                           {"Import_Supplier_BusinessPartners", "Import Supplier BusinessPartners",
                            "DTSTask_DTSDataDrivenQueryTask_3", false, "Import_Supplier_Addresses"},
                       });
    // The constraints are created in this order: on CloseLogFile first.
    std::vector<std::string> order;
    // CreateLogFile has no constraint, so only three names are collected, in stored step order.
    for (const auto& s : items(pkg(), "Steps"))
        if (!items(s, "PrecedenceConstraints").empty()) order.push_back(prop(s, "Name"));
    EXPECT_EQ(order, (std::vector<std::string>{"CloseLogFile", "Import_Supplier_Addresses",
                                               "Import_Supplier_BusinessPartners"}));
}

TEST_F(SupplierPackage, FourTasksInBuilderOrderWithoutADataDrivenQueryTaskTwo) {
    // Task names skip DTSDataDrivenQueryTask_2: the partners task is numbered 3.
    expectTasks(*g_,
                {
                    {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_1"},        // Task_Sub1
                    {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_2"},        // Task_Sub2
                    {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_1"},  // Task_Sub3
                    {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_3"},  // Task_Sub4
                },
                "CloseLogFile");
    // The closing script must be exactly these nine CRLF-separated lines: a banner of 70 and 72
    // asterisks, then a Main that closes the LogObj global and reports success.
    const auto close = testing::crlfLines(prop(customTask(pkg(), "DTSTask_DTSActiveScriptTask_2"), "ActiveXScript"));
    EXPECT_EQ(close, (std::vector<std::string>{"'" + std::string(70, '*'), "'  Visual Basic ActiveX Script",
                                               "'" + std::string(72, '*'), "Function Main()", " Dim LogObj",
                                               " Set LogObj = DTSGlobalVariables(\"LogObj\").Value", " LogObj.Close",
                                               " Main = DTSTaskExecResult_Success", "End Function"}));
}

// ---- the two data-driven query tasks ----

struct ExpectedQueryTask {
    std::string name, description;
    // Source and destination connection IDs: 50 and 27 for the addresses, 52 and 54 for the
    // partners, matching the connections test.
    int sourceId, destinationId;
    // table ends DestinationObjectName; exceptionFile is placed under the log folder and the
    // package name.
    std::string table, exceptionFile;
    // Query text split into lines that joined rejoins with CRLF; each "?" needs a matching column
    // name below.
    std::vector<std::string> insertQuery, updateQuery;
    std::string progId;
    std::vector<Column> destination;
    // Query column names in the order of the query's placeholders; in the partners update,
    // BUSINESSPARTNERID comes last because it fills the WHERE clause.
    std::vector<std::string> insertColumns, updateColumns;
    std::vector<Lookup> lookups;
    // The statements of Main that carry the task's messages and decisions (indentation aside).
    std::vector<std::string> statements;
};

// Puts CRLF between lines with none at the end. For example, {"INSERT ", "VALUES (?)"} gives
// "INSERT \r\nVALUES (?)", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
    return out;
}

const std::vector<ExpectedQueryTask>& queryTasks() {
    // A function-local static, built on first call, so both tests share one table and the returned
    // reference stays valid.
    static const std::vector<ExpectedQueryTask> all = {
        {"DTSTask_DTSDataDrivenQueryTask_1",
         "Import Supplier Addresses",
         50,
         27,
         "ADDRESS",
         "ImportSupplierAddresses.txt",
         addressInsertQuery(),
         addressUpdateQuery(),
         "DTSPump.DataPumpTransformScript",
         addressColumns(),
         {"COUNTRYCODE", "NAME1", "NAME2", "STREET1", "STREET2", "CITY1", "CITY2", "ZIPCODE", "STATEPROVINCE", "PHONE",
          "FAX", "KVQADDRESSCODE", "SHORTDESCRIPTION"},
         {"COUNTRYCODE", "NAME1", "NAME2", "STREET1", "STREET2", "CITY1", "CITY2", "ZIPCODE", "STATEPROVINCE", "PHONE",
          "FAX", "KVQADDRESSCODE", "ADDRESSID"},
         {{"GetTargetAddress", 2, {"SELECT ADDRESSID ", "FROM dbo.ADDRESS ", "WHERE KVQADDRESSCODE = ?"}},
          {"GetSourceAddress",
           2,
           {"SELECT COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, CITY1, CITY2, ", "STATEPROVINCE, ZIPCODE, PHONE, FAX ",
            "FROM dbo.tempADDRESS ", "WHERE ADDRESSCODE = ?"}},
          // Rows of earlier versions only: those without a KVQADDRESSCODE.
          {"GetTargetAddressAlt",
           2,
           {"SELECT ADDRESSID ", "FROM dbo.ADDRESS ", "WHERE SHORTDESCRIPTION = ? AND (KVQADDRESSCODE IS NULL OR KVQADDRESSCODE = '')"}}},
         {"lAddressCode = LTrim(DTSSource(\"Col002\"))",
          "LogException DTS_STEP, \"ERROR - Address code \" & lAddressCode & \" not found in source address table "
          "tempADDRESS\", 1, \"\"",
          "Dim lCountryCode, lName1, lName2, lAddr1, lAddr2, lCity1, lCity2, lState, lZip, lPhone, lFax",
          "DTSDestination(\"COUNTRYCODE\") = \"USA\"", "DTSDestination(\"ZIPCODE\") = \"\"",
          "DTSDestination(\"KVQADDRESSCODE\") = lAddressCode", "DTSDestination(\"SHORTDESCRIPTION\") = lName1",
          "Main = DTSTransformstat_SkipRow", "Main = DTSTransformstat_UpdateQuery",
          "Main = DTSTransformstat_InsertQuery"}},
        {"DTSTask_DTSDataDrivenQueryTask_3",
         "Import Supplier BusinessPartners",
         52,
         54,
         "BUSINESSPARTNER",
         "ImportSupplierBusinessPartners.txt",
         {"INSERT ", "INTO dbo.BUSINESSPARTNER (NAME, KVQSUPPLIERCODE, POSTALADDRESSID, ", "CURRENCYCODE) ",
          "VALUES (?, ?, ?, ?)"},
         {"UPDATE dbo.BUSINESSPARTNER SET NAME = ?, KVQSUPPLIERCODE = ?, ", "POSTALADDRESSID = ?, CURRENCYCODE = ? ",
          "WHERE (BUSINESSPARTNERID = ?)"},
         "DTS.DataPumpTransformScript.1",
         {{"BUSINESSPARTNERID", 1, 16, 0, 131, 18, 0, false},
          {"SHIPPINGADDRESSID", 2, 120, 0, 131, 18, 0, true},
          {"POSTALADDRESSID", 3, 120, 0, 131, 18, 0, true},
          {"CURRENCYCODE", 4, 120, 3, 129, 0, 0, true},
          {"NAME", 5, 8, 32, 129, 0, 0, false},
          {"KVQCUSTOMERCODE", 6, 104, 20, 129, 0, 0, true},
          {"KVQSUPPLIERCODE", 7, 104, 20, 129, 0, 0, true}},
         {"NAME", "KVQSUPPLIERCODE", "POSTALADDRESSID", "CURRENCYCODE"},
         {"NAME", "KVQSUPPLIERCODE", "POSTALADDRESSID", "CURRENCYCODE", "BUSINESSPARTNERID"},
         {{"GetTargetBP", 2, {"SELECT BUSINESSPARTNERID ", "FROM dbo.BUSINESSPARTNER ", "WHERE KVQSUPPLIERCODE = ?"}},
          {"GetSourceBP",
           2,
           {"SELECT NAME, CURRENCYCODE ", "FROM dbo.tempBUSINESSPARTNER ", "WHERE BUSINESSPARTNERCODE = ?"}},
          {"FindAddress", 2, {"SELECT ADDRESSID ", "FROM dbo.ADDRESS ", "WHERE KVQADDRESSCODE = ?"}},
          {"FindCurrency", 2, {"SELECT CURRENCYCODE ", "FROM CURRENCY ", "WHERE CURRENCYCODE = ?"}}},
         {"lBPCode = LTrim(DTSSource(\"Col001\"))", "lAddrCode = LTrim(DTSSource(\"Col002\"))",
          "LogException DTS_STEP, \"ERROR - BusinessPartner code \" & lBPCode & \" not found in source "
          "businesspartner table tempBUSINESSPARTNER\", 1, \"\"",
          "LogException DTS_STEP, \"Address not found for supplier\", 0, \"\"",
          "LogException DTS_STEP, \"Currency code \" & lCurrCode & \" does not exist\", 0, \"\"",
          "DTSDestination(\"KVQSUPPLIERCODE\") = lBPCode", "Main = DTSTransformstat_SkipRow",
          "Main = DTSTransformstat_UpdateQuery", "Main = DTSTransformstat_InsertQuery"}},
    };
    return all;
}

// Each task is checked against the same template of fixed values (row counts, buffer size,
// delimiters, row range); only the fields taken from its table row differ.
TEST_F(SupplierPackage, DataDrivenQueryTasksOnTheTemplate) {
    for (const auto& e : queryTasks()) {
        SCOPED_TRACE(e.description);
        const Json& custom = customTask(pkg(), e.name);
        EXPECT_EQ(custom.at("class"), "DTSDataDrivenQueryTask");
        expectProps(custom,
                    {Text("Name", e.name), Text("Description", e.description), I4("SourceConnectionID", e.sourceId),
                     Text("SourceObjectName", settings().exchange + "\\tccom120"),
                     I4("DestinationConnectionID", e.destinationId),
                     Text("DestinationObjectName", "[" + settings().hyDb + "].[dbo].[" + e.table + "]"),
                     I4("ProgressRowCount", 1000), I4("MaximumErrorCount", 9999),
                     Text("ExceptionFileName", settings().log + "\\" + g_->packageName + "\\" + e.exceptionFile),
                     I4("FetchBufferSize", 1), Text("InsertQuery", joined(e.insertQuery)),
                     Text("UpdateQuery", joined(e.updateQuery)), Text("ExceptionFileColumnDelimiter", "|"),
                     Text("ExceptionFileRowDelimiter", "\r\n"), VarText("FirstRow", "0"), VarText("LastRow", "0"),
                     I4("ExceptionFileOptions", 1)},
                    e.name);
        expectLookups(custom, e.lookups, e.name);

        const Json& transformations = items(custom, "Transformations");
        // ASSERT keeps transformations[0] from being read when the count is not one.
        ASSERT_EQ(transformations.size(), 1u);
        const Json& t = transformations[0];
        expectProps(t, transformation(e.progId), "transformation");
        // Every task reads the same two ERP source columns.
        expectColumns(items(t, "SourceColumns"), erpColumns(2), "source");
        expectColumns(items(t, "DestinationColumns"), e.destination, "destination");
        // One query column for each "?", in the placeholders' order, named after its column.
        const auto queryColumns = [](const std::vector<std::string>& names) {
            std::vector<Column> out;
            int ordinal = 1;
            for (const auto& n : names) out.push_back({n, ordinal++, 0, 0, 0, 0, 0, true});
            return out;
        };
        // The table must agree with itself: the partners insert has four "?" and four names, and
        // its update has five of each.
        for (const auto& [query, names] : {std::pair{joined(e.insertQuery), e.insertColumns},
                                           std::pair{joined(e.updateQuery), e.updateColumns}})
            EXPECT_EQ(std::count(query.begin(), query.end(), '?'), static_cast<long>(names.size()));
        expectColumns(items(custom, "InsertQueryColumns"), queryColumns(e.insertColumns), "insert columns");
        expectColumns(items(custom, "UpdateQueryColumns"), queryColumns(e.updateColumns), "update columns");
    }
}

TEST_F(SupplierPackage, ScriptsHeaderStepConstantMainAndTheBanneredLibrary) {
    // Each script must end with exactly these library lines.
    const auto library = testing::library::carried();

    for (const auto& e : queryTasks()) {
        SCOPED_TRACE(e.description);
        const auto lines = taskScript(pkg(), e.name);
        // Requires 5 header lines, the DTS_STEP constant, "Function Main()", at least one more
        // line, and the library. This keeps lines[5], lines[6] and mainEnd - 1 inside Main's part
        // of the script; with a 20-line library, the script needs at least 28 lines.
        ASSERT_GT(lines.size(), 7u + library.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), transformHeader(false));
        // DTS_STEP carries the task description, which the LogException calls in the statements
        // pass on as the task name.
        EXPECT_EQ(lines[5], "Const DTS_STEP = \"" + e.description + "\"");
        EXPECT_EQ(lines[6], "Function Main()");
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(library.size()), lines.end()), library);
        // Each expected statement must appear somewhere in the script, with indentation ignored.
        for (const auto& s : e.statements) EXPECT_TRUE(hasStatement(lines, s)) << s;
        // No empty line; Main's statements stand three blanks in, never a tab.
        const auto mainEnd = lines.end() - static_cast<long>(library.size());
        // Runs from the line after "Function Main()" up to, but not including, "End Function".
        for (auto it = lines.begin() + 7; it != mainEnd - 1; ++it) {
            EXPECT_FALSE(it->empty());
            EXPECT_TRUE(it->starts_with("   ") && it->find('\t') == std::string::npos) << *it;
        }
        EXPECT_EQ(*(mainEnd - 1), "End Function");
        // Main calls LogException only.
        EXPECT_FALSE(std::any_of(lines.begin() + 7, mainEnd, [](const std::string& l) {
            return l.find("CheckRequiredFields") != std::string::npos;
        }));
    }
}


}  // namespace
}  // namespace quarn::reference_test
