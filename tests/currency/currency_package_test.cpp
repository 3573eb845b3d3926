// Quarn_ImportCurrencyData: the stored currency package, held against the tables of
// its definition: properties, global variables, connections, steps and their chain,
// the tasks with their columns, queries, lookups and scripts.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/package_expect.h"
#include "tests/support/script_library.h"

namespace quarn::reference_test {
namespace {

using dts::Json;

// Names the currency program and the package literal that GeneratedPackage expects it to produce.
struct CurrencyJob {
    static constexpr const char* program = QUARN_CURRENCY_BIN;
    static constexpr const char* literal = "Quarn_2.6_2_ImportCurrencyData";
};
using CurrencyPackage = GeneratedPackage<CurrencyJob>;

// Joins lines with CR LF between them and none after the last, e.g. {"a", "b"} gives "a\r\nb"; an
// empty list gives an empty string. The result matches SQL statements stored as a single text.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
    return out;
}

TEST_F(CurrencyPackage, FiveGlobalVariablesAndNoTimeBias) {
    const Json& globals = items(pkg(), "GlobalVariables");
    const std::vector<std::pair<std::string, std::string>> expected = {{"LogObj", "<not displayable>"},
                                                                       {"HomeCurrency", "<none>"},
                                                                       {"EuroCurrency", "<none>"},
                                                                       {"SalesRateType", "<none>"},
                                                                       {"Version", "2.6.0"}};
    ASSERT_EQ(globals.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        expectProps(globals[i], {Text("Name", expected[i].first), VarText("Value", expected[i].second)},
                    expected[i].first);
}

// Each entry gives ID, name and kind; flat-file connections also name their ERP table. The order
// is the stored order, not ID order.
TEST_F(CurrencyPackage, SevenConnectionsFourFullSqlThreeFlatFiles) {
    expectConnections(*g_, {
                               {2, "HYCommon Lookup", Kind::FullSql},
                               {23, "HYCommon (Currencies - Dummy connection)", Kind::FullSql},
                               {6, "HYCommon (Currencies)", Kind::FullSql},
                               {9, "HYCommon (Currency Rates)", Kind::FullSql},
                               {20, "tcemm170 (Companies)", Kind::Flat, "tcemm170"},
                               {4, "tcmcs002 (Currencies)", Kind::Flat, "tcmcs002"},
                               {10, "tcmcs008 (Currency Rates)", Kind::Flat, "tcmcs008"},
                           });
}

// Steps are listed as they were created, but the last field chains them in run order:
// CreateLogFile, Clear Home/Euro flags, Import Company data, Import Currencies, Import Currency
// Rates, Set expiry dates, CloseLogFile. Only the company import has the true flag.
TEST_F(CurrencyPackage, StepsInCreationOrderChainedInRunOrder) {
    expectSteps(pkg(), {
                           {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1", false, ""},
                           {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2", false,
                            "DTSStep_DTSExecuteSQLTask_1"},
                           {"Import_Currency_Rates", "Import Currency Rates", "DTSTask_DTSDataDrivenQueryTask_1",
                            false, "Import_Currencies"},
                           {"Import_Company_data", "Import Company data", "DTSTask_DTSDataPumpTask_4", true,
                            "DTSStep_DTSExecuteSQLTask_2"},
                           {"Import_Currencies", "Import Currencies", "DTSTask_DTSDataDrivenQueryTask_2", false,
                            "Import_Company_data"},
                           {"DTSStep_DTSExecuteSQLTask_1", "Set expiry dates", "DTSTask_DTSExecuteSQLTask_1", false,
                            "Import_Currency_Rates"},
                           {"DTSStep_DTSExecuteSQLTask_2", "Clear Home/Euro flags", "DTSTask_DTSExecuteSQLTask_2",
                            false, "CreateLogFile"},
                       });
}

// Tasks follow the same creation order as the steps; the last argument is passed as
// "CloseLogFile".
TEST_F(CurrencyPackage, TasksInBuilderOrder) {
    expectTasks(*g_,
                {
                    {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_1"},
                    {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_2"},
                    {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_1"},
                    {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_4"},
                    {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_2"},
                    {"DTSExecuteSQLTask", "DTSTask_DTSExecuteSQLTask_1"},
                    {"DTSExecuteSQLTask", "DTSTask_DTSExecuteSQLTask_2"},
                },
                "CloseLogFile");
}

TEST_F(CurrencyPackage, ExecuteSqlTasksClearTheFlagsAndSetExpiryDates) {
    // For each rate whose expiry is empty or 20991231, the expiry becomes the day before the next
    // effective date of the same currency, or 20991231 if no later rate exists. Example: USD rates
    // effective 2003-01-01 and 2003-02-01 get expiries 2003-01-31 and 20991231. Other expiries are
    // left as they are.
    const std::vector<std::string> expiry = {
        "UPDATE CURRENCYRATE SET EXPIRYDATE =",
        "CASE",
        "WHEN (EXPIRYDATE IS NULL) OR (EXPIRYDATE = '20991231') THEN",
        "   CASE WHEN EXISTS",
        "       (SELECT EXPIRYDATE FROM CURRENCYRATE cr",
        "        WHERE cr.CURRENCYCODE = CURRENCYRATE.CURRENCYCODE AND",
        "                  cr.EFFECTIVEDATE > CURRENCYRATE.EFFECTIVEDATE)",
        "   THEN",
        "       (SELECT MIN(EFFECTIVEDATE)-1 FROM CURRENCYRATE cr2",
        "        WHERE cr2.CURRENCYCODE = CURRENCYRATE.CURRENCYCODE AND",
        "                  cr2.EFFECTIVEDATE > CURRENCYRATE.EFFECTIVEDATE)",
        "   ELSE",
        "       '20991231'",
        "   END ",
        "ELSE",
        "   EXPIRYDATE",
        "END",
    };
    struct Expected {
        std::string name, description, statement;
    };
    // Both SQL tasks run on connection 2 (HYCommon Lookup) with no timeout and no recordset
    // output. The expiry statement is compared as its lines joined by CR LF.
    for (const auto& e : std::vector<Expected>{
             {"DTSTask_DTSExecuteSQLTask_1", "Set expiry dates", joined(expiry)},
             {"DTSTask_DTSExecuteSQLTask_2", "Clear Home/Euro flags", "UPDATE CURRENCY SET HOMECURRENCY=0, EURO=0"}}) {
        expectProps(testing::customTask(pkg(), e.name),
                    {Text("Name", e.name), Text("Description", e.description), Text("SQLStatement", e.statement),
                     I4("ConnectionID", 2), I4("CommandTimeout", 0), Bool("OutputAsRecordset", false)},
                    e.name);
    }
}

// Reads tcemm170 through connection 20 and aims at CURRENCY through connection 23, the dummy
// connection. Its script ends rows with SkipRow (see scripts()), so nothing is written; the
// company values reach the package only through its globals.
TEST_F(CurrencyPackage, CompanyDataPumpWritesNothingThroughItsDummyConnection) {
    expectDataPump(*g_, {{"DTSTask_DTSDataPumpTask_4", "Import Company data", 20, "tcemm170", 23, "CURRENCY",
                          "ImportCompanyData.txt"},
                         "DTS.DataPumpTransformScript.1",
                         10,
                         {{"CURRENCYCODE", 1, 24, 3, 129, 0, 0, false}},
                         {}});
}

// A data-driven query task with the template's fixed values, its queries and its
// transformation's columns.
struct ExpectedQueryTask {
    std::string name, description;
    int sourceId;
    std::string erpTable;
    int destinationId;
    std::string table, exceptionFile;
    // Each query is kept as lines and joined with CR LF before it is compared with the stored
    // text.
    std::vector<std::string> insertQuery, updateQuery;
    // Count passed to erpColumns to build the source column list.
    int sourceColumns;
    std::vector<Column> destination;
    // Column names in the order of the query's ? placeholders; the update list ends with the key
    // columns of the WHERE clause.
    std::vector<std::string> insertColumns, updateColumns;
    std::vector<Lookup> lookups;
};

// Checks the class, then the seventeen task properties in order. Paths come from the settings: the
// source is exchange\table, the destination is [hyDb].[dbo].[table], and the exception file is
// log\package\file. It then checks the first transformation with its source and destination
// columns, the insert and update query columns, and the lookups.
void expectQueryTask(const Generated& g, const ExpectedQueryTask& e) {
    SCOPED_TRACE(e.description);
    const auto& s = g.settings;
    const Json& custom = testing::customTask(g.package, e.name);
    EXPECT_EQ(custom.at("class"), "DTSDataDrivenQueryTask");
    expectProps(custom,
                {Text("Name", e.name), Text("Description", e.description), I4("SourceConnectionID", e.sourceId),
                 Text("SourceObjectName", s.exchange + "\\" + e.erpTable), I4("DestinationConnectionID", e.destinationId),
                 Text("DestinationObjectName", "[" + s.hyDb + "].[dbo].[" + e.table + "]"),
                 I4("ProgressRowCount", 1000), I4("MaximumErrorCount", 9999),
                 Text("ExceptionFileName", s.log + "\\" + g.packageName + "\\" + e.exceptionFile),
                 I4("FetchBufferSize", 1), Text("InsertQuery", joined(e.insertQuery)),
                 Text("UpdateQuery", joined(e.updateQuery)), Text("ExceptionFileColumnDelimiter", "|"),
                 Text("ExceptionFileRowDelimiter", "\r\n"), VarText("FirstRow", "0"), VarText("LastRow", "0"),
                 I4("ExceptionFileOptions", 1)},
                e.name);
    // Only the first transformation is checked; at(0) throws if the task has none.
    const Json& t = items(custom, "Transformations").at(0);
    expectProps(t, transformation("DTS.DataPumpTransformScript.1"), "transformation");
    expectColumns(items(t, "SourceColumns"), erpColumns(e.sourceColumns), "source");
    expectColumns(items(t, "DestinationColumns"), e.destination, "destination");
    // Builds query parameter columns from names alone: ordinal is position plus one, every other
    // number is zero, and each is nullable. {"A", "B"} gives ordinals 1 and 2.
    auto queryColumns = [](const std::vector<std::string>& names) {
        std::vector<Column> out;
        for (std::size_t i = 0; i < names.size(); ++i) out.push_back({names[i], static_cast<int>(i) + 1, 0, 0, 0, 0, 0, true});
        return out;
    };
    expectColumns(items(custom, "InsertQueryColumns"), queryColumns(e.insertColumns), "insert query");
    expectColumns(items(custom, "UpdateQueryColumns"), queryColumns(e.updateColumns), "update query");
    expectLookups(custom, e.lookups, e.name);
}

// Reads tcmcs002 through connection 4 and writes CURRENCY through connection 6. LOCALEID is a
// destination column that neither query binds, and CURRENCYCODE moves to the end of the update
// columns to fill its WHERE placeholder.
TEST_F(CurrencyPackage, CurrencyTaskQueriesColumnsAndLookup) {
    expectQueryTask(*g_,
                    {"DTSTask_DTSDataDrivenQueryTask_2",
                     "Import Currencies",
                     4,
                     "tcmcs002",
                     6,
                     "CURRENCY",
                     "ImportCurrencies.txt",
                     {"INSERT ", "INTO dbo.CURRENCY (CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, ", "EURO, EPC, DECIMALS) ",
                      "VALUES (?,?,?,?,?,?)"},
                     {"UPDATE dbo.CURRENCY SET CURRENCYNAME = ?, HOMECURRENCY = ?, ", "EURO = ?, EPC = ?, DECIMALS = ? ",
                      "WHERE CURRENCYCODE=?"},
                     5,
                     {{"CURRENCYCODE", 1, 24, 3, 129, 0, 0, false},
                      {"CURRENCYNAME", 2, 8, 30, 129, 0, 0, false},
                      {"HOMECURRENCY", 3, 24, 0, 11, 0, 0, false},
                      {"EURO", 4, 24, 0, 11, 0, 0, false},
                      {"EPC", 5, 24, 0, 11, 0, 0, false},
                      {"DECIMALS", 6, 24, 0, 2, 0, 0, false},
                      {"LOCALEID", 7, 120, 0, 3, 0, 0, true}},
                     {"CURRENCYCODE", "CURRENCYNAME", "HOMECURRENCY", "EURO", "EPC", "DECIMALS"},
                     {"CURRENCYNAME", "HOMECURRENCY", "EURO", "EPC", "DECIMALS", "CURRENCYCODE"},
                     {{"FindKey", 2, {"SELECT CURRENCYCODE ", "FROM dbo.CURRENCY ", "WHERE CURRENCYCODE = ?"}}}});
}

// Reads tcmcs008 through connection 10 and writes CURRENCYRATE through connection 9. FindKey looks
// for an existing currency and effective date pair; FindCurrency fetches EPC and HOMECURRENCY for
// the rate's currency. Both run on connection 2.
TEST_F(CurrencyPackage, RateTaskQueriesColumnsAndLookups) {
    expectQueryTask(*g_,
                    {"DTSTask_DTSDataDrivenQueryTask_1",
                     "Import Currency Rates",
                     10,
                     "tcmcs008",
                     9,
                     "CURRENCYRATE",
                     "ImportCurrencyRates.txt",
                     {"INSERT ", "INTO dbo.CURRENCYRATE (CURRENCYCODE, EFFECTIVEDATE, HOMESALESRATE, ",
                      "EUROSALESRATE, RATEFACTOR) ", "VALUES (?,?,?,?,?)"},
                     {"UPDATE dbo.CURRENCYRATE SET HOMESALESRATE = ?, EUROSALESRATE ", "= ?, RATEFACTOR = ? ",
                      "WHERE CURRENCYCODE = ? AND EFFECTIVEDATE = ?"},
                     7,
                     {{"CURRENCYCODE", 1, 24, 3, 129, 0, 0, false},
                      {"EFFECTIVEDATE", 2, 24, 0, 135, 0, 0, false},
                      {"EXPIRYDATE", 3, 120, 0, 135, 0, 0, true},
                      {"HOMESALESRATE", 4, 120, 0, 131, 18, 4, true},
                      {"EUROSALESRATE", 5, 120, 0, 131, 12, 6, true},
                      {"RATEFACTOR", 6, 24, 0, 3, 0, 0, false}},
                     {"CURRENCYCODE", "EFFECTIVEDATE", "HOMESALESRATE", "EUROSALESRATE", "RATEFACTOR"},
                     {"HOMESALESRATE", "EUROSALESRATE", "RATEFACTOR", "CURRENCYCODE", "EFFECTIVEDATE"},
                     {{"FindKey", 2,
                       {"SELECT CURRENCYCODE, EFFECTIVEDATE ", "FROM dbo.CURRENCYRATE ",
                        "WHERE CURRENCYCODE = ? AND EFFECTIVEDATE = ?"}},
                      {"FindCurrency", 2, {"SELECT EPC, HOMECURRENCY ", "FROM dbo.CURRENCY ", "WHERE (CURRENCYCODE = ?)"}}}});
}

// ---- scripts ----

// The comment lines before a function that follows Main.
std::vector<std::string> banner(const std::string& name) {
    // Three lines: an apostrophe with 78 dashes, the function's name line, and a lone apostrophe.
    return {"' " + std::string(78, '-'), "' Function " + name, "'"};
}

struct ExpectedScript {
    // step is the text that the script's DTS_STEP constant must hold.
    std::string task, step;
    std::vector<std::string> constants;  // after DTS_STEP
    std::vector<std::string> functions;  // after Main, in script order
    std::vector<std::string> statements;  // the messages, each as the statement that writes it
};

// Built once on first call as a function-local static and then shared by every test that reads it.
const std::vector<ExpectedScript>& scripts() {
    static const std::vector<ExpectedScript> all = {
        {"DTSTask_DTSDataPumpTask_4",
         "Import Company Data",
         {"Const CURRCODE_EURO = \"XEU\""},
         {"CheckRequiredFields", "LogException", "LogMessage"},
         {"LogMessage DTS_STEP, \"NOTE: \", \"Skipped company: comp.nr. different from exported company\", 0, \"\"",
          "LogMessage DTS_STEP, \"NOTE: \", \"Importing company data (home currency, euro currency, sales rate type)\", "
          "0, \"\"",
          "LogMessage DTS_STEP, \"NOTE: \", \"Home currency set to \" & lHomeCurrency, 0, \"\"",
          "LogMessage DTS_STEP, \"NOTE: \", \"Sales rate type set to \" & lSalesRateType, 0, \"\"",
          "LogMessage DTS_STEP, \"NOTE: \", \"Euro currency set to default value - \" & lEuroCurrency, 0, \"\"",
          "LogMessage DTS_STEP, \"NOTE: \", \"Euro currency set to \" & lEuroCurrency, 0, \"\"",
          "Main = DTSTransformStat_SkipRow"}},
        {"DTSTask_DTSDataDrivenQueryTask_2",
         "Import Currencies",
         {},
         {"Log10", "StrToNum", "CheckRequiredFields", "LogException"},
         {"LogException DTS_STEP, \"Invalid 'decimals' setting (\" & lDecimals & \"): decimals must be between 0 and "
          "2\", 1, \"\"",
          "If Not CheckRequiredFields(Array(lCurrencyName, \"Currency Name\")) Then",
          "Main = DTSTransformstat_UpdateQuery", "Main = DTSTransformstat_InsertQuery"}},
        {"DTSTask_DTSDataDrivenQueryTask_1",
         "Import Currency Rates",
         {},
         {"StrToDate", "GetLocalTimeBias", "StrToNum", "CheckRequiredFields", "LogException", "LogMessage"},
         {"LogException DTS_STEP, \"Invalid effective date\", 1, \"\"",
          "LogException DTS_STEP, \"Currency was not found\", 1, \"\"",
          "LogMessage DTS_STEP, \"Warning: \", \"Home currency -- Home Sales Rate set to 1 and Euro Sales Rate set to "
          "0\", 0, \"\"",
          "Main = DTSTransformstat_UpdateQuery", "Main = DTSTransformstat_InsertQuery"}},
    };
    return all;
}

// Each script must open with the five header lines, then the DTS_STEP constant, then its own
// constants, then Function Main(), and must end with End Function.
TEST_F(CurrencyPackage, ScriptsCarryTheirFunctionsAfterMainEachUnderItsBanner) {
    for (const auto& e : scripts()) {
        SCOPED_TRACE(e.task);
        const auto lines = taskScript(pkg(), e.task);
        // More than eight lines, so the fixed indices read below exist.
        ASSERT_GT(lines.size(), 8u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), transformHeader(false));
        EXPECT_EQ(lines[5], "Const DTS_STEP = \"" + e.step + "\"");
        // at moves past the constants; the company script has one, so Main() sits at index 7.
        std::size_t at = 6;
        for (const auto& c : e.constants) EXPECT_EQ(lines[at++], c);
        EXPECT_EQ(lines[at], "Function Main()");
        EXPECT_EQ(lines.back(), "End Function");

        // Every function after Main stands right behind its banner.
        std::vector<std::string> functions;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].starts_with("Function ") || lines[i] == "Function Main()") continue;
            // 9 is the length of "Function "; "Function Log10(x)" yields "Log10", and trailing
            // spaces before "(" are trimmed.
            std::string name = lines[i].substr(9, lines[i].find('(') - 9);
            while (name.ends_with(' ')) name.pop_back();
            functions.push_back(name);
            const auto b = banner(name);
            // StrToNum has one extra line between its name line and the closing apostrophe of the
            // banner, so its banner starts one line higher. The last apostrophe is still checked
            // directly above the Function line.
            std::size_t start = i - b.size() - (name == "StrToNum" ? 1 : 0);
            EXPECT_EQ(lines[start], b[0]) << name;
            EXPECT_EQ(lines[start + 1], b[1]) << name;
            EXPECT_EQ(lines[i - 1], "'") << name;
        }
        // Functions other than Main must appear exactly in this order; one extra, missing or
        // reordered function fails.
        EXPECT_EQ(functions, e.functions);
        // The shell's CheckRequiredFields and LogException, word for word and in that order.
        EXPECT_TRUE(testing::library::contains(lines, testing::library::carried()));
        // Each message must appear as a statement, whatever its position in the script.
        for (const auto& s : e.statements) EXPECT_TRUE(hasStatement(lines, s)) << s;
    }
}

// StrToNum stands word for word in every script that carries it, behind its four
// comment lines; the rate script's other functions read the bias once per run.
TEST_F(CurrencyPackage, StrToNumWithItsFourCommentLines) {
    // The StrToNum lines must appear as one unbroken run in both query-task scripts; std::search
    // returns end when they do not.
    const auto function = testing::library::strToNum();
    for (const char* task : {"DTSTask_DTSDataDrivenQueryTask_1", "DTSTask_DTSDataDrivenQueryTask_2"}) {
        const auto lines = taskScript(pkg(), task);
        EXPECT_NE(std::search(lines.begin(), lines.end(), function.begin(), function.end()), lines.end()) << task;
    }
    // The rate script reads the registry bias only while the LocalTimeBias global is still empty,
    // i.e. once per run. It negates the value and, on error, logs a warning that the bias was set
    // to 0.
    const auto rates = taskScript(pkg(), "DTSTask_DTSDataDrivenQueryTask_1");
    for (const char* s : {"If CDbl(\"1.1\") = 11 Then", "lSalesRate = StrToNum(lSalesRate)",
                          "If VarType(DTSGlobalVariables(\"LocalTimeBias\").Value) = vbEmpty Then",
                          "lBias = -CLng(lShell.RegRead(\"HKLM\\SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation\\Bias\"))",
                          "LogMessage DTS_STEP, \"Warning: \", \"Time zone bias set to 0\", 0, \"Err. = \" & Err.Number & "
                          "\", Description = \" & Err.Description"})
        EXPECT_TRUE(hasStatement(rates, s)) << s;
}


}  // namespace
}  // namespace quarn::reference_test
