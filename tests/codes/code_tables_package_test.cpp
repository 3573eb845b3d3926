// The work-centre, warehouse and employee generators run as programs into a test
// server; each stored package is held against the expected tables of its job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/package_expect.h"

namespace quarn::reference_test {
namespace {

using dts::Json;
using Lines = std::vector<std::string>;

// What differs between the three packages.
struct Job {
    const char* program;
    std::string literal, erpTable, connection;
    int connectionId;
    std::string step, description, logObj, table, exceptionFile;
    Lines insertQuery, updateQuery, findKey;
    int sourceColumns;
    std::vector<Column> destination;
    Lines insertParams, updateParams;
    Lines main;  // "Function Main()" .. "End Function"
};

const std::string kKvqComment = "   ''DTSDestination(\"KVQID\") = DTSSource(\"Col003\")";

Lines lookupAndChoice(const std::string& searched, const std::string& key, const Lines& middle) {
    Lines out = {"   ' Search for the " + searched,
                 "   Dim lResult, lFound",
                 "   lResult = DTSLookups(\"FindKey\").Execute(" + key + ")",
                 "   if IsEmpty(lResult) then",
                 "      lFound = false",
                 "   else",
                 "      lFound = true",
                 "   end if"};
    out.insert(out.end(), middle.begin(), middle.end());
    for (const char* l : {"   if lFound then", "      Main = DTSTransformstat_UpdateQuery", "   else",
                          "      Main = DTSTransformstat_InsertQuery", "   end if", "End Function"})
        out.push_back(l);
    return out;
}

Lines requiredMain(const std::string& stem, const std::string& searched, const Lines& destinationLines) {
    Lines out = {"Function Main()",
                 "   Dim l" + stem + "Code, l" + stem + "Description",
                 "   l" + stem + "Code = DTSSource(\"Col001\")",
                 "   l" + stem + "Description = DTSSource(\"Col002\")",
                 "   if not CheckRequiredFields( Array( l" + stem + "Code, \"" + stem + " Code\", l" + stem +
                     "Description, \"" + stem + " Description\" ) ) then",
                 "      Main = DTSTransformStat_SkipRow",
                 "      exit function",
                 "   end if"};
    const Lines rest = lookupAndChoice(searched, "l" + stem + "Code", destinationLines);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

const std::vector<Job>& jobs() {
    static const std::vector<Job> all = {
        {QUARN_WORKCENTER_BIN,
         "Quarn_2.6_2_ImportWorkCenterData",
         "tcmcs065",
         "Workcenter",
         4,
         "Import_Workcenter_codes",
         "Import Workcenter codes",
         "<not displayable",
         "WORKCENTER",
         "ImportWorkcenterCodes.txt",
         {"INSERT ", "INTO WORKCENTER (WORKCENTERCODE, WORKCENTERDESCRIPTION, ", "COSTCENTER) ", "VALUES (?, ?, ?)"},
         {"UPDATE WORKCENTER SET WORKCENTERDESCRIPTION = ?, ", "COSTCENTER = ? ", "WHERE WORKCENTERCODE = ?"},
         {"SELECT WORKCENTERDESCRIPTION ", "FROM WORKCENTER ", "WHERE WORKCENTERCODE = ?"},
         3,
         {{"WORKCENTERCODE", 1, 8, 6, 130, 0, 0, false},
          {"KVQID", 2, 120, 0, 131, 18, 0, true},
          {"WORKCENTERDESCRIPTION", 3, 104, 30, 130, 0, 0, true},
          {"COSTCENTER", 4, 24, 0, 11, 0, 0, false}},
         {"WORKCENTERCODE", "WORKCENTERDESCRIPTION", "COSTCENTER"},
         {"WORKCENTERDESCRIPTION", "COSTCENTER", "WORKCENTERCODE"},
         requiredMain("Workcenter", "work center",
                      {"   DTSDestination(\"WORKCENTERCODE\") = lWorkcenterCode",
                       "   DTSDestination(\"WORKCENTERDESCRIPTION\") = lWorkcenterDescription",
                       "   DTSDestination(\"COSTCENTER\") = 0", kKvqComment})},
        {QUARN_WAREHOUSE_BIN,
         "Quarn_2.6_2_ImportWarehouseData",
         "tcmcs003",
         "Warehouse",
         3,
         "Import_Warehouse_codes",
         "Import Warehouse codes",
         "<not displayable>",
         "WAREHOUSE",
         "ImportWarehouseCodes.txt",
         {"INSERT ", "INTO WAREHOUSE (WAREHOUSECODE, WAREHOUSEDESCRIPTION) ", "VALUES (?, ?)"},
         {"UPDATE WAREHOUSE SET WAREHOUSEDESCRIPTION = ? ", "WHERE WAREHOUSECODE = ?"},
         {"SELECT WAREHOUSEDESCRIPTION ", "FROM WAREHOUSE ", "WHERE WAREHOUSECODE = ?"},
         3,
         {{"WAREHOUSECODE", 1, 8, 6, 130, 0, 0, false},
          {"KVQID", 2, 120, 0, 131, 18, 0, true},
          {"WAREHOUSEDESCRIPTION", 3, 104, 30, 130, 0, 0, true}},
         {"WAREHOUSECODE", "WAREHOUSEDESCRIPTION"},
         {"WAREHOUSEDESCRIPTION", "WAREHOUSECODE"},
         requiredMain("Warehouse", "warehouse",
                      {"   DTSDestination(\"WAREHOUSECODE\") = lWarehouseCode", kKvqComment,
                       "   DTSDestination(\"WAREHOUSEDESCRIPTION\") = lWarehouseDescription"})},
        {QUARN_EMPLOYEE_BIN,
         "Quarn_2.6_2_ImportEmployeeData",
         "tccom001",
         "Employee",
         1,
         "Import_Employees",
         "Import Employees",
         "<not displayable",
         "EMPLOYEE",
         "ImportEmployees.txt",
         {"INSERT ", "INTO Employee (EmployeeID, EmployeeName, Department, HoursbyDay, ", "DaysbyWeek) ",
          "VALUES (?,?,?,?,?)"},
         {"UPDATE EMPLOYEE SET EMPLOYEENAME = ?, DEPARTMENT = ?, HOURSBYDAY ", "= ?, DAYSBYWEEK = ? ",
          "WHERE EMPLOYEEID = ?"},
         {"SELECT EMPLOYEENAME ", "FROM EMPLOYEE ", "WHERE EMPLOYEEID = ?"},
         5,
         {{"EMPLOYEEID", 1, 8, 6, 130, 0, 0, false},
          {"EMPLOYEENAME", 2, 104, 32, 130, 0, 0, true},
          {"DEPARTMENT", 3, 104, 32, 130, 0, 0, true},
          {"HOURSBYDAY", 4, 120, 0, 5, 0, 0, true},
          {"DAYSBYWEEK", 5, 120, 0, 5, 0, 0, true}},
         {"EMPLOYEEID", "EMPLOYEENAME", "DEPARTMENT", "HOURSBYDAY", "DAYSBYWEEK"},
         {"EMPLOYEENAME", "DEPARTMENT", "HOURSBYDAY", "DAYSBYWEEK", "EMPLOYEEID"},
         [] {
             Lines main = {"Function Main()", "   Dim lEmployeeID, lEmployeeName",
                           "   lEmployeeID = DTSSource(\"Col001\")"};
             const Lines rest = lookupAndChoice("employee", "lEmployeeID",
                                                {"   lEmployeeName = DTSSource(\"Col002\")",
                                                 "   if IsNull(lEmployeeName) or IsEmpty(lEmployeeName) then",
                                                 "      lEmployeeName = lEmployeeID",
                                                 "   end if",
                                                 "   DTSDestination(\"EMPLOYEEID\") = lEmployeeID",
                                                 "   DTSDestination(\"EMPLOYEENAME\") = lEmployeeName",
                                                 "   DTSDestination(\"DEPARTMENT\") = DTSSource(\"Col003\")",
                                                 "   DTSDestination(\"HOURSBYDAY\") = DTSSource(\"Col004\")",
                                                 "   DTSDestination(\"DAYSBYWEEK\") = DTSSource(\"Col005\")"});
             main.insert(main.end(), rest.begin(), rest.end());
             return main;
         }()},
    };
    return all;
}

// The three packages generated once, with the same settings, into one server.
class CodeTablePackages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const auto& job : jobs()) {
            auto* g = new Generated;
            generate(*g, job.program, job.literal);
            generated_.push_back(g);
        }
    }
    static void TearDownTestSuite() {
        for (auto* g : generated_) delete g;
        generated_.clear();
    }
    static inline std::vector<Generated*> generated_;
};

TEST_F(CodeTablePackages, LogObjKeepsEachJobsInitialText) {
    for (std::size_t i = 0; i < jobs().size(); ++i) {
        const Json& globals = items(generated_[i]->package, "GlobalVariables");
        ASSERT_EQ(globals.size(), 2u);
        expectProps(globals[0], {Text("Name", "LogObj"), VarText("Value", jobs()[i].logObj)}, jobs()[i].literal);
        expectProps(globals[1], {Text("Name", "Version"), VarText("Value", "2.6.0")}, jobs()[i].literal);
    }
}

TEST_F(CodeTablePackages, QuotedFlatFileThenTheShortHCommonConnection) {
    for (std::size_t i = 0; i < jobs().size(); ++i) {
        const Job& job = jobs()[i];
        const Generated& g = *generated_[i];
        SCOPED_TRACE(job.literal);
        const Json& conns = items(g.package, "Connections");
        ASSERT_EQ(conns.size(), 2u);
        const std::string file = g.settings.exchange + "\\" + job.erpTable;
        expectProps(conns[0], flatFileConnection("DTSFlatFile.1", job.connection, job.connectionId, file), "flat");
        expectOleDbProperties(conns[0], flatFileOleDb(file, true, true), "flat");

        // Eight characters, the last a blank; "Connect Timeout" 60 and nothing more.
        expectProps(conns[1], sqlConnection("SQLOLEDB", "HCommon ", 2, 60, g.settings), "HCommon");
        expectOleDbProperties(conns[1],
                              {Bool("Persist Security Info", true), Text("User ID", g.settings.hyUser),
                               Text("Initial Catalog", g.settings.hyDb), Text("Data Source", "(local)"),
                               I2("Connect Timeout", 60), Text("Application Name", "DTS Designer")},
                              "HCommon");
    }
}

TEST_F(CodeTablePackages, ThreeStepsInOneOnCompletionChain) {
    for (std::size_t i = 0; i < jobs().size(); ++i) {
        const Job& job = jobs()[i];
        SCOPED_TRACE(job.literal);
        expectSteps(generated_[i]->package,
                    {
                        {job.step, job.description, "DTSTask_DTSDataDrivenQueryTask_1", false, "CreateLogFile"},
                        {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_2", false, ""},
                        {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_3", false, job.step},
                    });
    }
}

TEST_F(CodeTablePackages, TheDataTaskFirstThenTheTwoLogTasks) {
    for (std::size_t i = 0; i < jobs().size(); ++i) {
        const Generated& g = *generated_[i];
        SCOPED_TRACE(jobs()[i].literal);
        const Json& tasks = items(g.package, "Tasks");
        ASSERT_EQ(tasks.size(), 3u);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"DTSDataDrivenQueryTask", "DTSTask_DTSDataDrivenQueryTask_1"},
            {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_2"},
            {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_3"}};
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const Json& custom = testing::child(tasks[k], "CustomTask");
            EXPECT_EQ(custom.at("class"), expected[k].first);
            EXPECT_EQ(prop(custom, "Name"), expected[k].second);
        }
        const Json& open = customTask(g.package, "DTSTask_DTSActiveScriptTask_2");
        EXPECT_EQ(prop(open, "Description"), "CreateLogFile");
        EXPECT_EQ(testing::crlfLines(prop(open, "ActiveXScript").get<std::string>())[3],
                  "Const PATH = \"" + g.settings.log + "\\" + g.packageName + "\"");
        const Json& close = customTask(g.package, "DTSTask_DTSActiveScriptTask_3");
        expectProps(close,
                    {Text("Name", "DTSTask_DTSActiveScriptTask_3"), Text("Description", "CloseLogFile"),
                     AnyText("ActiveXScript"), Text("FunctionName", "Main"), Text("ScriptLanguage", "VBScript"),
                     Bool("AddGlobalVariables", true)},
                    "CloseLogFile");
        const Lines closeScript = testing::crlfLines(prop(close, "ActiveXScript").get<std::string>());
        EXPECT_TRUE(hasStatement(closeScript, "Set lLogFile = DTSGlobalVariables(\"LogObj\").Value"));
    }
}

std::string joined(const Lines& lines) {
    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) out += (k ? "\r\n" : "") + lines[k];
    return out;
}

std::vector<Column> parameterColumns(const Lines& names) {
    std::vector<Column> out;
    for (std::size_t k = 0; k < names.size(); ++k) out.push_back({names[k], static_cast<int>(k) + 1, 0, 0, 0, 0, 0, true});
    return out;
}

TEST_F(CodeTablePackages, DataDrivenQueryTaskWithItsQueriesAndFindKeyOnHCommon) {
    for (std::size_t i = 0; i < jobs().size(); ++i) {
        const Job& job = jobs()[i];
        const Generated& g = *generated_[i];
        SCOPED_TRACE(job.literal);
        const Json& custom = customTask(g.package, "DTSTask_DTSDataDrivenQueryTask_1");
        expectProps(custom,
                    {Text("Name", "DTSTask_DTSDataDrivenQueryTask_1"), Text("Description", job.description),
                     I4("SourceConnectionID", job.connectionId),
                     Text("SourceObjectName", g.settings.exchange + "\\" + job.erpTable),
                     I4("DestinationConnectionID", 2),
                     Text("DestinationObjectName", "[" + g.settings.hyDb + "].[dbo].[" + job.table + "]"),
                     I4("ProgressRowCount", 1000), I4("MaximumErrorCount", 9999),
                     Text("ExceptionFileName", g.settings.log + "\\" + g.packageName + "\\" + job.exceptionFile),
                     I4("FetchBufferSize", 1), Text("InsertQuery", joined(job.insertQuery)),
                     Text("UpdateQuery", joined(job.updateQuery)), Text("ExceptionFileColumnDelimiter", "|"),
                     Text("ExceptionFileRowDelimiter", "\r\n"), VarText("FirstRow", "0"), VarText("LastRow", "0"),
                     I4("ExceptionFileOptions", 1)},
                    "task");
        expectLookups(custom, {{"FindKey", 2, job.findKey}}, "task");

        const Json& transformations = items(custom, "Transformations");
        ASSERT_EQ(transformations.size(), 1u);
        const Json& t = transformations[0];
        expectProps(t, transformation("DTS.DataPumpTransformScript.1"), "transformation");
        expectColumns(items(t, "SourceColumns"), erpColumns(job.sourceColumns), "source");
        expectColumns(items(t, "DestinationColumns"), job.destination, "destination");
        expectColumns(items(custom, "InsertQueryColumns"), parameterColumns(job.insertParams), "insert query");
        expectColumns(items(custom, "UpdateQueryColumns"), parameterColumns(job.updateParams), "update query");
    }
}

TEST_F(CodeTablePackages, ScriptHeaderStepMainAndTheBanneredLibrary) {
    for (std::size_t i = 0; i < jobs().size(); ++i) {
        const Job& job = jobs()[i];
        SCOPED_TRACE(job.literal);
        const Lines lines = taskScript(generated_[i]->package, "DTSTask_DTSDataDrivenQueryTask_1");
        ASSERT_GT(lines.size(), 6 + job.main.size());
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5), transformHeader(false));
        EXPECT_EQ(lines[5], "Const DTS_STEP = \"" + job.description + "\"");
        EXPECT_EQ(Lines(lines.begin() + 6, lines.begin() + 6 + static_cast<long>(job.main.size())), job.main);
        // Then CheckRequiredFields and LogException, each under its three comment lines.
        const Lines rest(lines.begin() + 6 + static_cast<long>(job.main.size()), lines.end());
        ASSERT_GE(rest.size(), 4u);
        EXPECT_EQ(Lines(rest.begin(), rest.begin() + 4),
                  (Lines{"' " + std::string(78, '-'), "' Function CheckRequiredFields", "'",
                         "Function CheckRequiredFields(iFields)"}));
        const auto banner = std::find(rest.begin(), rest.end(), "' Function LogException");
        ASSERT_NE(banner, rest.end());
        EXPECT_EQ(*(banner - 1), "' " + std::string(78, '-'));
        EXPECT_EQ(*(banner + 1), "'");
        EXPECT_TRUE((banner + 2)->starts_with("Function LogException(iTaskName, iErrorDesc, iErrorLevel, iNotes)"));
        EXPECT_EQ(lines.back(), "End Function");
        for (const auto& l : lines) EXPECT_FALSE(l.empty());
    }
}

}  // namespace
}  // namespace quarn::reference_test
