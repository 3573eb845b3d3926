// Quarn_ImportProductData: the stored product package, held against the tables of its
// definition: properties, globals, twelve connections, the chain of seven steps, and
// the five data-driven query tasks with their statements, columns, lookups and scripts.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/package_expect.h"

namespace quarn::reference_test {
namespace {

using dts::Json;

// The fixture's type parameter: a program path taken from the build define QUARN_PRODUCT_BIN and a
// literal string. GeneratedPackage<ProductJob> is the fixture that every test here runs on,
// including the parameterised data-task tests.
struct ProductJob {
    static constexpr const char* program = QUARN_PRODUCT_BIN;
    static constexpr const char* literal = "Quarn_2.6_2_ImportProductData";
};
using ProductPackage = GeneratedPackage<ProductJob>;

// The Tavelin database that the common command line names.
const std::string kTavelin = "TavelinDb";

// Exactly two globals are expected, in stored order. LogObj's value is compared as the text "<not
// displayable", without a closing bracket, as the test name says. Version is compared as the text
// "2.6.0".
TEST_F(ProductPackage, GlobalVariablesLogObjWithoutClosingBracketAndVersion) {
    const Json& globals = items(pkg(), "GlobalVariables");
    ASSERT_EQ(globals.size(), 2u);
    expectProps(globals[0], {Text("Name", "LogObj"), VarText("Value", "<not displayable")}, "LogObj");
    expectProps(globals[1], {Text("Name", "Version"), VarText("Value", "2.6.0")}, "Version");
}

// A full SQL connection to the Tavelin database, logging in with the HYCommon login.
void expectTavelinConnection(const Json& c, int id, const std::string& name, const Settings& s) {
    // Starts from the generic SQL connection properties and changes only the value of the entry
    // named Catalog. If no entry has that name, the generic list is compared unchanged.
    Props conn = sqlConnection("SQLOLEDB.1", name, id, 0, s);
    for (auto& p : conn)
        if (p.name == "Catalog") p.value = kTavelin;
    expectProps(c, conn, name);
    // Unlike Catalog above, the whole Initial Catalog entry is replaced by a new VarText. Its kind
    // comes from that constructor, not from the entry that fullSqlOleDb built.
    Props oleDb = fullSqlOleDb(s);
    for (auto& p : oleDb)
        if (p.name == "Initial Catalog") p = VarText("Initial Catalog", kTavelin);
    expectOleDbProperties(c, oleDb, name);
}

// The Row table is compared by position against the stored connections, so its order must match
// the package, not the ids. The ids run 26, 12, 13, … and are not sequential. The seven SQL rows
// come first and the five flat files after them.
TEST_F(ProductPackage, TwelveConnectionsSixOfThemToTavelinWithTheHYCommonLogin) {
    struct Row {
        int id;
        std::string name;
        enum { HYCommon, Tavelin, File } kind;
        std::string file;
    };
    const std::vector<Row> expected = {
        {26, "HYCommon Lookup", Row::HYCommon, ""},
        {12, "Tavelin Lookup", Row::Tavelin, ""},
        {13, "Tavelin (Units)", Row::Tavelin, ""},
        {14, "Tavelin (Manufacturers)", Row::Tavelin, ""},
        {18, "Tavelin (Products)", Row::Tavelin, ""},
        {33, "Tavelin (Products) (2)", Row::Tavelin, ""},
        {38, "Tavelin (Products) (3)", Row::Tavelin, ""},
        {9, "tcmcs001 (Units)", Row::File, "tcmcs001"},
        {27, "tcibd001 (Products - General)", Row::File, "tcibd001"},
        {31, "tdisa001 (Products - Sales)", Row::File, "tdisa001"},
        {36, "tdipu001 (Products - Purchase)", Row::File, "tdipu001"},
        {29, "tcibd001 (Products - General) (2)", Row::File, "tcibd001"},
    };
    // The size is asserted first so that conns[i] below cannot go past the stored list.
    const Json& conns = items(pkg(), "Connections");
    ASSERT_EQ(conns.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Row& e = expected[i];
        // The path is built for every row. For SQL rows e.file is empty, so the path ends in a
        // backslash, and the switch never uses it.
        const std::string file = settings().exchange + "\\" + e.file;
        switch (e.kind) {
        // The HYCommon row keeps the generic catalog from settings(). Only Tavelin rows override
        // it with kTavelin.
        case Row::HYCommon:
            expectProps(conns[i], sqlConnection("SQLOLEDB.1", e.name, e.id, 0, settings()), e.name);
            expectOleDbProperties(conns[i], fullSqlOleDb(settings()), e.name);
            break;
        case Row::Tavelin: expectTavelinConnection(conns[i], e.id, e.name, settings()); break;
        // The two tcibd001 rows (ids 27 and 29) get identical file paths and differ only in name
        // and id.
        case Row::File:
            expectProps(conns[i], flatFileConnection("DTSFlatFile", e.name, e.id, file), e.name);
            expectOleDbProperties(conns[i], flatFileOleDb(file, true, false), e.name);
            break;
        }
    }
    // The Tavelin login nowhere.
    const auto values = allUnsealedValues(*g_);
    // Each login string must occur zero times among the unsealed values. The string is streamed so
    // a failure shows which one was found.
    for (const char* unused : {"tav_user", "tav-pass"})
        EXPECT_EQ(std::count(values.begin(), values.end(), unused), 0) << unused;
}

// Steps are listed in stored order, which is not run order. Start from CreateLogFile, whose last
// field is empty, and follow each step whose last field names the one before it. The links give
// one chain: CreateLogFile, Import_Units, Import_Manufacturers, Import_Product_Units,
// Set_Product_Supplier, Import_Products, CloseLogFile.
TEST_F(ProductPackage, StepsCreatedInTheirOrderRunAsOneChain) {
    expectSteps(pkg(), {
                           {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_2", false, ""},
                           {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_3", false, "Import_Products"},
                           {"Import_Manufacturers", "Import Manufacturers", "DTSTask_DTSDataDrivenQueryTask_1", false,
                            "Import_Units"},
                           {"Import_Products", "Import Product details", "DTSTask_DTSDataDrivenQueryTask_2", false,
                            "Set_Product_Supplier"},
                           {"Import_Units", "Import Units", "DTSTask_DTSDataDrivenQueryTask_3", false,
                            "CreateLogFile"},
                           {"Import_Product_Units", "Import Sales products", "DTSTask_DTSDataDrivenQueryTask_4", false,
                            "Import_Manufacturers"},
                           {"Set_Product_Supplier", "Import Purchase products", "DTSTask_DTSDataDrivenQueryTask_5",
                            false, "Import_Product_Units"},
                       });
}

// Tasks are checked by position. The two ActiveX script tasks come first with suffixes 2 and 3,
// then the data-driven query tasks 1 to 5.
TEST_F(ProductPackage, TasksInBuilderOrderWithTheLogTasksNumberedTwoAndThree) {
    const std::vector<std::pair<std::string, std::string>> order = {
        {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_2"},
        {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_3"},
        {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_1"},
        {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_2"},
        {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_3"},
        {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_4"},
        {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_5"},
    };
    const Json& tasks = items(pkg(), "Tasks");
    // The size assertion keeps tasks[i] in range for the loop.
    ASSERT_EQ(tasks.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Json& custom = testing::child(tasks[i], "CustomTask");
        EXPECT_EQ(custom.at("class"), order[i].first);
        // Only the custom task is named.
        EXPECT_EQ(testing::prop(custom, "Name"), order[i].second);
        // The outer task must carry no Name property at all; only its CustomTask child is named.
        EXPECT_TRUE(testing::prop(tasks[i], "Name").is_null()) << order[i].second;
    }
    // The CreateLogFile script must hold, on its fourth line, the log folder from settings().log
    // joined with the package name.
    const std::string logFolder = settings().log + "\\" + g_->packageName;
    // Both tuples need the same type for the initializer list. The concatenation yields a
    // std::string, so the second third element is wrapped in std::string explicitly.
    for (const auto& [name, description, line4] :
         {std::tuple{"DTSTask_DTSActiveScriptTask_2", "CreateLogFile", "Const PATH = \"" + logFolder + "\""},
          std::tuple{"DTSTask_DTSActiveScriptTask_3", "CloseLogFile", std::string("Function Main()")}}) {
        const Json& custom = testing::customTask(pkg(), name);
        expectProps(custom,
                    {Text("Name", name), Text("Description", description), AnyText("ActiveXScript"),
                     Text("FunctionName", "Main"), Text("ScriptLanguage", "VBScript"),
                     Bool("AddGlobalVariables", true)},
                    name);
        const auto lines = testing::crlfLines(testing::prop(custom, "ActiveXScript"));
        // Requiring more than four lines keeps the three-line header slice and lines[3] in range.
        ASSERT_GT(lines.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), activeXHeader()) << name;
        EXPECT_EQ(lines[3], line4) << name;
        EXPECT_EQ(lines.back(), "End Function") << name;
    }
}

// ---- the data tasks ----

struct ExpectedTask {
    // The name of the CustomTask, which customTask looks up and the parameterised tests match on.
    std::string name, description;
    // A connection id from the connection table. For example, 27 is "tcibd001 (Products -
    // General)".
    int sourceId;
    // Joined to settings().exchange with a backslash to form SourceObjectName.
    std::string erpTable;
    // A Tavelin connection id from the connection table. For example, 14 is "Tavelin
    // (Manufacturers)".
    int destinationId;
    // table goes into "[TavelinDb].[dbo].[table]". exceptionFile sits under the log folder of the
    // package.
    std::string table, exceptionFile;
    // Each entry is one statement line. ddqTask joins the lines with CRLF.
    std::vector<std::string> insertQuery, updateQuery;  // no insert query: empty
    std::string progId;
    std::vector<std::string> source;  // in declared order, ordinals from 1
    // Full column metadata, compared as given. Unlike source, these are not built by the test.
    std::vector<Column> destination;
    std::vector<std::string> insertColumns, updateColumns;
    // Each lookup holds a name, a connection id (12 is Tavelin Lookup, 26 is HYCommon Lookup) and
    // its statement lines.
    std::vector<Lookup> lookups;
    std::string step;                   // DTS_STEP
    std::vector<std::string> messages;  // the statements that write the exception records
};

// Joins with CRLF between lines and none after the last, so {"a", "b"} gives "a\r\nb" and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
    return out;
}

// The columns of PRODUCT with the metadata that every transformation declares.
Column productColumn(const std::string& name, int ordinal) {
    // Every entry holds ordinal 0 here. The caller's ordinal is written into a copy, so this
    // shared table never changes.
    static const std::vector<Column> all = {
        {"PRODUCTID", 0, 16, 0, 131, 18, 0, false},
        {"PARTNUMBER", 0, 8, 50, 130, 0, 0, false},
        {"PRODUCTDESCRIPTION", 0, 8, 50, 130, 0, 0, false},
        {"UNITCODE", 0, 24, 5, 130, 0, 0, false},
        {"COMPANYNR", 0, 120, 3, 130, 0, 0, true},
        {"TAXCODE", 0, 104, 9, 130, 0, 0, true},
        {"CONFIGURABLE", 0, 24, 0, 11, 0, 0, false},
        {"SERVICEITEM", 0, 24, 0, 11, 0, 0, false},
        {"DISABLED", 0, 24, 0, 11, 0, 0, false},
        {"COMMODITYCODE", 0, 104, 50, 130, 0, 0, true},
        {"MANUFACTURERID", 0, 120, 10, 130, 0, 0, true},
        {"BUSINESSPARTNERID", 0, 120, 0, 131, 18, 0, true},
        {"DELIVERYLEADTIME", 0, 120, 0, 3, 0, 0, true},
    };
    // The loop takes each column by value, so setting the ordinal leaves the static table intact.
    for (Column c : all)
        if (c.name == name) {
            c.ordinal = ordinal;
            return c;
        }
    // An unknown name records a non-fatal failure and returns a default Column, so the test goes
    // on and reports the mismatch later.
    ADD_FAILURE() << "no PRODUCT column " << name;
    return {};
}

// Ordinals follow list position from 1. For example, {"PRODUCTID", "COMMODITYCODE"} gives ordinals
// 1 and 2.
std::vector<Column> productColumns(const std::vector<std::string>& names) {
    std::vector<Column> out;
    for (std::size_t i = 0; i < names.size(); ++i) out.push_back(productColumn(names[i], static_cast<int>(i) + 1));
    return out;
}

// Built once on first call by the lambda, then handed to ValuesIn. Each of the five entries
// becomes one instance of both parameterised tests.
const std::vector<ExpectedTask>& dataTasks() {
    // Used by the FindKey lookups of tasks 2 and 4. It matches a part number whose COMPANYNR
    // equals the parameter, is NULL, or is empty.
    static const std::vector<std::string> findKeyAnyCompany = {
        "SELECT PRODUCTID ", "FROM dbo.PRODUCT ", "WHERE PARTNUMBER = ? AND (COMPANYNR = ? OR COMPANYNR IS NULL ",
        "OR COMPANYNR = '')"};
    static const std::vector<ExpectedTask> all = [] {
        std::vector<ExpectedTask> t;
        // Manufacturers are read from the tcibd001 file (27) into Tavelin (Manufacturers) (14).
        // The update's column order, name then id, differs from the insert's, id then name.
        t.push_back({"DTSTask_DTSDataDrivenQueryTask_1", "Import Manufacturers", 27, "tcibd001", 14, "MANUFACTURER",
                     "ImportManufacturers.txt",
                     {"INSERT ", "INTO MANUFACTURER (MANUFACTURERID, MANUFACTURERNAME) ", "VALUES (?,?)"},
                     {"UPDATE MANUFACTURER SET MANUFACTURERNAME = ? ", "WHERE (MANUFACTURERID = ?)"},
                     "DTS.DataPumpTransformScript.1",
                     {"Col003"},
                     {{"MANUFACTURERID", 1, 24, 10, 129, 0, 0, false}, {"MANUFACTURERNAME", 2, 8, 30, 129, 0, 0, false}},
                     {"MANUFACTURERID", "MANUFACTURERNAME"},
                     {"MANUFACTURERNAME", "MANUFACTURERID"},
                     {{"FindKey", 12, {"SELECT MANUFACTURERID ", "FROM MANUFACTURER ", "WHERE MANUFACTURERID=?"}},
                      {"FindManuBP", 26,
                       {"SELECT     NAME", "FROM         tempBUSINESSPARTNER", "WHERE    ", " BUSINESSPARTNERCODE = ?"}}},
                     "Import Manufacturers",
                     {"LogException DTS_STEP, \"Corresponding supplier not found\", 0, \"Manufacturer name set equal to ID\""}});
        // This task has no insert query and no insert columns, so it only updates. Its six source
        // columns run Col006 down to Col001, and it declares seven destination columns.
        t.push_back({"DTSTask_DTSDataDrivenQueryTask_2", "Import Product details", 29, "tcibd001", 33, "PRODUCT",
                     "ImportProductDetails.txt",
                     {},
                     {"UPDATE dbo.PRODUCT SET MANUFACTURERID = ?, PRODUCTDESCRIPTION ",
                      "= ?, CONFIGURABLE = ?, COMPANYNR = ?, COMMODITYCODE = ?, SERVICEITEM = ? ",
                      "WHERE (PRODUCTID = ?)"},
                     "DTS.DataPumpTransformScript.1",
                     {"Col006", "Col005", "Col004", "Col003", "Col002", "Col001"},
                     productColumns({"PRODUCTID", "COMMODITYCODE", "MANUFACTURERID", "PRODUCTDESCRIPTION",
                                     "CONFIGURABLE", "COMPANYNR", "SERVICEITEM"}),
                     {},
                     {"MANUFACTURERID", "PRODUCTDESCRIPTION", "CONFIGURABLE", "COMPANYNR", "COMMODITYCODE",
                      "SERVICEITEM", "PRODUCTID"},
                     {{"FindKey", 12, findKeyAnyCompany},
                      {"FindCommodity", 12,
                       {"SELECT COMMODITYCODE ", "FROM dbo.COMMODITY ", "WHERE COMMODITYCODE = ?"}}},
                     "Import Products",
                     {"LogException DTS_STEP, \"Description is empty\", 0, \"Partnr used for description\"",
                      "LogException DTS_STEP, \"ERROR - Product not found from previous DTS step - skipping this "
                      "product because it doesn't exist\", 1, \"\"",
                      "LogException DTS_STEP, \"Commodity code \" & lCommodityCode & \" does not exist\", 0, "
                      "\"CommodityCode set to null\""}});
        // Units go from tcmcs001 (9) into Tavelin (Units) (13), with one lookup, FindKey.
        t.push_back({"DTSTask_DTSDataDrivenQueryTask_3", "Import Units", 9, "tcmcs001", 13, "UNIT", "ImportUnits.txt",
                     {"INSERT ", "INTO dbo.UNIT (UNITCODE, UNITDESCRIPTION) ", "VALUES (?,?)"},
                     {"UPDATE dbo.UNIT SET UNITDESCRIPTION = ? ", "WHERE UNITCODE = ?"},
                     "DTS.DataPumpTransformScript.1",
                     {"Col001", "Col002"},
                     {{"UNITCODE", 1, 24, 5, 129, 0, 0, false}, {"UNITDESCRIPTION", 2, 8, 30, 129, 0, 0, false}},
                     {"UNITCODE", "UNITDESCRIPTION"},
                     {"UNITDESCRIPTION", "UNITCODE"},
                     {{"FindKey", 12, {"SELECT UNITCODE ", "FROM dbo.UNIT ", "WHERE UNITCODE = ?"}}},
                     "Import Units",
                     {"if not CheckRequiredFields( Array(lUnitCode, \"Code\", lUnitDesc, \"Description\") ) then"}});
        // The insert names seven columns but binds six parameters, because DISABLED is given as
        // the literal 0. That matches the six insert columns listed below.
        t.push_back({"DTSTask_DTSDataDrivenQueryTask_4", "Import Sales products", 31, "tdisa001", 18, "PRODUCT",
                     "ImportSalesProducts.txt",
                     {"INSERT ", "INTO dbo.PRODUCT (PARTNUMBER, PRODUCTDESCRIPTION, UNITCODE, ",
                      "CONFIGURABLE, COMPANYNR, TAXCODE, DISABLED) ", "VALUES (?, ?, ?, ?, ?, ?, 0)"},
                     {"UPDATE dbo.PRODUCT SET UNITCODE = ?, COMPANYNR = ?,", "TAXCODE = ? ", "WHERE (PRODUCTID = ?)"},
                     "DTS.DataPumpTransformScript.1",
                     {"Col005", "Col004", "Col003", "Col002", "Col001"},
                     productColumns({"COMPANYNR", "TAXCODE", "CONFIGURABLE", "PARTNUMBER", "PRODUCTDESCRIPTION",
                                     "UNITCODE", "PRODUCTID"}),
                     {"PARTNUMBER", "PRODUCTDESCRIPTION", "UNITCODE", "CONFIGURABLE", "COMPANYNR", "TAXCODE"},
                     {"UNITCODE", "COMPANYNR", "TAXCODE", "PRODUCTID"},
                     {{"FindKey", 12, findKeyAnyCompany},
                      {"FindUnit", 12, {"SELECT UNITCODE ", "FROM dbo.UNIT ", "WHERE UNITCODE = ?"}},
                      {"FindTaxcode", 12,
                       {"SELECT     TAXCODE", "FROM         dbo.TAXCODES", "WHERE     (TAXCODE ", "= ?)"}}},
                     "Import Sales products",
                     {"if not CheckRequiredFields( Array(lUnitCode, \"Unit Code\") ) then",
                      "LogException DTS_STEP, \"ERROR - Unit code (\" & lUnitCode & \") not found\", 1, \"\"",
                      "LogException DTS_STEP, \"Warning: Tax code (\" & lTaxCode & \") not found - tax code set to "
                      "NULL\", 0, \"\""}});
        // Index 2 is PRODUCTDESCRIPTION. Only this task overrides its size from the shared PRODUCT
        // table.
        std::vector<Column> purchase = productColumns({"PRODUCTID", "BUSINESSPARTNERID", "PRODUCTDESCRIPTION",
                                                       "PARTNUMBER", "DISABLED", "CONFIGURABLE", "COMPANYNR",
                                                       "DELIVERYLEADTIME", "UNITCODE"});
        purchase[2].size = 255;  // the one transformation that declares the description longer
        // This task uses a different progId from the other four. Its FindKey compares COMPANYNR
        // through ISNULL on both sides, so NULL and empty count as equal. Its source skips from
        // Col004 to Col007, Col006, Col005.
        t.push_back({"DTSTask_DTSDataDrivenQueryTask_5", "Import Purchase products", 36, "tdipu001", 38, "PRODUCT",
                     "ImportPurchaseProducts.txt",
                     {"INSERT ", "INTO dbo.PRODUCT (PARTNUMBER, PRODUCTDESCRIPTION, UNITCODE, ",
                      "BUSINESSPARTNERID, CONFIGURABLE, COMPANYNR, DISABLED,DELIVERYLEADTIME) ",
                      "VALUES (?, ?, ?, ?, ?, ?, 0,?)"},
                     {"UPDATE dbo.PRODUCT SET UNITCODE = ?, BUSINESSPARTNERID = ?, ",
                      "COMPANYNR = ?, DELIVERYLEADTIME = ?", "WHERE (PRODUCTID = ?)"},
                     "DTSPump.DataPumpTransformScript",
                     {"Col001", "Col002", "Col003", "Col004", "Col007", "Col006", "Col005"},
                     purchase,
                     {"PARTNUMBER", "PRODUCTDESCRIPTION", "UNITCODE", "BUSINESSPARTNERID", "CONFIGURABLE", "COMPANYNR",
                      "DELIVERYLEADTIME"},
                     {"UNITCODE", "BUSINESSPARTNERID", "COMPANYNR", "DELIVERYLEADTIME", "PRODUCTID"},
                     {{"FindKey", 12,
                       {"SELECT PRODUCTID ", "FROM dbo.PRODUCT ",
                        "WHERE PARTNUMBER = ? AND ISNULL(COMPANYNR, '') = ISNULL(?, '')"}},
                      {"FindSupplierBP", 26,
                       {"SELECT BUSINESSPARTNERID ", "FROM dbo.BUSINESSPARTNER ", "WHERE (KVQSUPPLIERCODE = ?)"}},
                      {"FindUnit", 12,
                       {"SELECT     UNITCODE", "FROM         dbo.UNIT", "WHERE     (UNITCODE ", "= ?)"}}},
                     "Import Purchase products",
                     {"if not CheckRequiredFields( Array(lUnitCode, \"Unit Code\") ) then",
                      "LogException DTS_STEP, \"ERROR - Unit code (\" & lUnitCode & \") not found\", 1, \"\""}});
        return t;
    }();
    return all;
}

// Builds the expected task properties in stored order: ten fixed entries, then InsertQuery only
// when one is expected, then six more. For task 1 this gives SourceObjectName exchange\tcibd001,
// DestinationObjectName [TavelinDb].[dbo].[MANUFACTURER] and ExceptionFileName
// log\package\ImportManufacturers.txt.
Props ddqTask(const ExpectedTask& t, const Settings& s, const std::string& packageName) {
    Props p = {Text("Name", t.name),
               Text("Description", t.description),
               I4("SourceConnectionID", t.sourceId),
               Text("SourceObjectName", s.exchange + "\\" + t.erpTable),
               I4("DestinationConnectionID", t.destinationId),
               Text("DestinationObjectName", "[" + kTavelin + "].[dbo].[" + t.table + "]"),
               I4("ProgressRowCount", 1000),
               I4("MaximumErrorCount", 9999),
               Text("ExceptionFileName", s.log + "\\" + packageName + "\\" + t.exceptionFile),
               I4("FetchBufferSize", 1)};
    // An empty insertQuery, as in task 2, leaves the InsertQuery entry out entirely instead of
    // expecting an empty string.
    if (!t.insertQuery.empty()) p.push_back(Text("InsertQuery", joined(t.insertQuery)));
    for (P q : {Text("UpdateQuery", joined(t.updateQuery)), Text("ExceptionFileColumnDelimiter", "|"),
                Text("ExceptionFileRowDelimiter", "\r\n"), VarText("FirstRow", "0"), VarText("LastRow", "0"),
                I4("ExceptionFileOptions", 1)})
        p.push_back(q);
    return p;
}

// Query parameter columns carry only a name and an ordinal from 1. Every other field is zero and
// the last flag is true.
std::vector<Column> queryColumns(const std::vector<std::string>& names) {
    std::vector<Column> out;
    for (std::size_t i = 0; i < names.size(); ++i) out.push_back({names[i], static_cast<int>(i) + 1, 0, 0, 0, 0, 0, true});
    return out;
}

// Combines the package fixture with the ExpectedTask parameter, so each data task is checked
// against the same stored package.
class ProductDataTask : public ProductPackage, public ::testing::WithParamInterface<ExpectedTask> {};

TEST_P(ProductDataTask, PropertiesStatementsColumnsAndLookups) {
    const ExpectedTask& t = GetParam();
    const Json& custom = testing::customTask(pkg(), t.name);
    EXPECT_EQ(custom.at("class"), "DTSDataDrivenQueryTask");
    expectProps(custom, ddqTask(t, settings(), g_->packageName), t.name);

    const Json& transformations = items(custom, "Transformations");
    // Exactly one transformation is expected, so index 0 is the only one checked.
    ASSERT_EQ(transformations.size(), 1u);
    const Json& trans = transformations[0];
    expectProps(trans, transformation(t.progId), "transformation");
    std::vector<Column> source;
    // All source columns share one set of metadata and differ only in name and in an ordinal taken
    // from position plus one.
    for (std::size_t i = 0; i < t.source.size(); ++i)
        source.push_back({t.source[i], static_cast<int>(i) + 1, 32, 255, 129, 0, 0, true});
    expectColumns(items(trans, "SourceColumns"), source, "source");
    expectColumns(items(trans, "DestinationColumns"), t.destination, "destination");
    // For task 2 the insert list is empty, so the stored InsertQueryColumns must be empty too.
    expectColumns(items(custom, "InsertQueryColumns"), queryColumns(t.insertColumns), "insert columns");
    expectColumns(items(custom, "UpdateQueryColumns"), queryColumns(t.updateColumns), "update columns");
    expectLookups(custom, t.lookups, t.name);
}

TEST_P(ProductDataTask, ScriptLayoutAndMessages) {
    const ExpectedTask& t = GetParam();
    const auto lines = taskScript(pkg(), t.name);
    // More than ten lines keeps the fixed indexes 0 to 6 and the searches below within the script.
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), transformHeader(false));
    EXPECT_EQ(lines[5], "Const DTS_STEP = \"" + t.step + "\"");
    EXPECT_EQ(lines[6], "Function Main()");
    EXPECT_EQ(lines.back(), "End Function");
    // A blank line would otherwise pass the indentation check, because find_first_not_of returns
    // npos for it.
    for (const auto& l : lines) EXPECT_FALSE(l.empty()) << "an empty script line";
    // Main's statements stand three blanks in, those inside an if seven (or deeper).
    const auto mainEnd = std::find(lines.begin() + 6, lines.end(), "End Function");
    for (auto it = lines.begin() + 7; it != mainEnd; ++it) {
        const auto indent = it->find_first_not_of(' ');
        // Indents of 3, 7, 11 and so on pass. An indent of 4, for example, leaves remainder 0 and
        // fails.
        EXPECT_EQ(indent % 4, 3u) << *it;
    }
    // The two library functions, each behind its three comment lines.
    for (const std::string fn : {"CheckRequiredFields", "LogException"}) {
        const auto at = std::find(lines.begin(), lines.end(), "' Function " + fn);
        ASSERT_NE(at, lines.end()) << fn;
        EXPECT_EQ(*(at - 1), "' " + std::string(78, '-'));
        EXPECT_EQ(*(at + 1), "'");
        EXPECT_TRUE((at + 2)->starts_with("Function " + fn + "(")) << *(at + 2);
    }
    // Each expected message statement must appear somewhere in the script, as hasStatement
    // decides.
    for (const auto& m : t.messages) EXPECT_TRUE(hasStatement(lines, m)) << m;
}

// Each instance is named by its description with the spaces removed, so "Import Sales products"
// becomes ImportSalesproducts. The five descriptions differ, so the names do too.
INSTANTIATE_TEST_SUITE_P(Tasks, ProductDataTask, ::testing::ValuesIn(dataTasks()),
                         [](const auto& param) {
                             std::string name = param.param.description;
                             std::erase(name, ' ');
                             return name;
                         });

}  // namespace
}  // namespace quarn::reference_test
