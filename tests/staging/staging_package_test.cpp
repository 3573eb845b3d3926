// Quarn_ImportBPData: the stored staging package, held against the tables of its
// definition; the create-table texts are also held against the DDL files of sql/.
#include <gtest/gtest.h>

#include <algorithm>

#include "store/server.h"
#include "tests/support/package_expect.h"
#include "tests/support/script_library.h"
#include "tests/support/database_support.h"

namespace quarn::reference_test {
namespace {

using dts::Json;
using Lines = std::vector<std::string>;

struct StagingJob {
    static constexpr const char* program = QUARN_STAGING_BIN;
    static constexpr const char* literal = "Quarn_2.6_2_ImportBPData";
};
using StagingPackage = GeneratedPackage<StagingJob>;

TEST_F(StagingPackage, GlobalVariablesLogObjAndVersionOnly) {
    const Json& globals = items(pkg(), "GlobalVariables");
    ASSERT_EQ(globals.size(), 2u);
    expectProps(globals[0], {Text("Name", "LogObj"), VarText("Value", "<not displayable>")}, "LogObj");
    expectProps(globals[1], {Text("Name", "Version"), VarText("Value", "2.6.0")}, "Version");
}

TEST_F(StagingPackage, ThreeFullSqlConnectionsAndTwoFlatFiles) {
    expectConnections(*g_, {
                               {50, "HYCommon (Temp Tables)", Kind::FullSql},
                               {45, "HYCommon (tempBUSINESSPARTNER)", Kind::FullSql},
                               {55, "HYCommon (tempADDRESS)", Kind::FullSql},
                               {47, "tccom100 (Business Partners)", Kind::Flat, "tccom100"},
                               {52, "tccom130 (Addresses)", Kind::Flat, "tccom130"},
                           });
}

TEST_F(StagingPackage, StepsInCreationOrderChainedOnCompletion) {
    expectSteps(pkg(), {
                           {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1", false, ""},
                           {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2", false,
                            "Import_tempAddresses"},
                           {"Create_table_tempBUSINESSPARTNER", "Create table tempBUSINESSPARTNER",
                            "DTSTask_DTSExecuteSQLTask_1", false, "CreateLogFile"},
                           {"Import_tempBusinessPartners", "Import tempBusinessPartners", "DTSTask_DTSDataPumpTask_1",
                            true, "Create_table_tempADDRESS"},
                           {"Create_table_tempADDRESS", "Create table tempADDRESS", "DTSTask_DTSExecuteSQLTask_2",
                            false, "Create_table_tempBUSINESSPARTNER"},
                           {"Import_tempAddresses", "Import tempAddresses", "DTSTask_DTSDataPumpTask_2", true,
                            "Import_tempBusinessPartners"},
                       });
}

TEST_F(StagingPackage, TasksInBuilderOrder) {
    expectTasks(*g_,
                {
                    {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_1"},  // Task_Sub1
                    {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_2"},  // Task_Sub2
                    {"DTSExecuteSQLTask", "DTSTask_DTSExecuteSQLTask_1"},      // Task_Sub3
                    {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_1"},          // Task_Sub4
                    {"DTSExecuteSQLTask", "DTSTask_DTSExecuteSQLTask_2"},      // Task_Sub5
                    {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_2"},          // Task_Sub6
                },
                "CloseLogFile");
}

// ---- the create-table tasks ----

std::string blanks(int n, const std::string& text) { return std::string(static_cast<std::size_t>(n), ' ') + text; }

const Lines kBusinessPartnerSql = {
    "if exists (select * from sysobjects where id = object_id(N'[dbo].[tempBUSINESSPARTNER]') and "
    "OBJECTPROPERTY(id, N'IsUserTable') = 1)",
    "drop table [dbo].[tempBUSINESSPARTNER]",
    "GO",
    "CREATE TABLE [dbo].[tempBUSINESSPARTNER] (",
    blanks(3, "[BUSINESSPARTNERID] [numeric](18, 0) IDENTITY (1, 1) NOT NULL ,"),
    blanks(3, "[NAME] [nvarchar] (32) NOT NULL ,"),
    blanks(3, "[BUSINESSPARTNERCODE] [nvarchar] (20) NULL ,"),
    blanks(3, "[CURRENCYCODE][nchar](3)NULL"),
    ")",
    "GO",
    "ALTER TABLE [dbo].[tempBUSINESSPARTNER] WITH NOCHECK ADD ",
    blanks(3, "CONSTRAINT [PK_tempBUSINESSPARTNER] PRIMARY KEY  CLUSTERED "),
    blanks(3, "("),
    blanks(7, "[BUSINESSPARTNERID]"),
    blanks(3, ")  ON [PRIMARY] "),
    "GO",
    "CREATE  INDEX [IDX_tempBUSINESSPARTNERCODE] ON [dbo].[tempBUSINESSPARTNER]([BUSINESSPARTNERCODE]) ON [PRIMARY]",
    "GO",
};

const Lines kAddressSql = {
    "if exists (select * from sysobjects where id = object_id(N'[dbo].[tempADDRESS]') and "
    "OBJECTPROPERTY(id, N'IsUserTable') = 1)",
    "drop table [dbo].[tempADDRESS]",
    "GO",
    "CREATE TABLE [dbo].[tempADDRESS] (",
    blanks(3, "[ADDRESSID] [numeric](18, 0) IDENTITY (1, 1) NOT NULL ,"),
    blanks(3, "[COUNTRYCODE] [nchar] (3) NOT NULL ,"),
    blanks(3, "[NAME1] [nvarchar] (40) NULL ,"),
    blanks(3, "[NAME2] [nvarchar] (40) NULL ,"),
    blanks(3, "[STREET1] [nvarchar] (40) NULL ,"),
    blanks(3, "[STREET2] [nvarchar] (40) NULL ,"),
    blanks(3, "[CITY1] [nvarchar] (40) NULL ,"),
    blanks(3, "[CITY2] [nvarchar] (40) NULL ,"),
    blanks(3, "[STATEPROVINCE] [nvarchar] (40) NULL ,"),
    blanks(3, "[ZIPCODE] [nvarchar] (11) NOT NULL ,"),
    blanks(3, "[PHONE] [nchar] (20) NULL ,"),
    blanks(3, "[FAX] [nchar] (20) NULL ,"),
    blanks(3, "[ADDRESSCODE] [nvarchar] (9) NOT NULL "),
    ")",
    "GO",
    "ALTER TABLE [dbo].[tempADDRESS] WITH NOCHECK ADD ",
    blanks(3, "CONSTRAINT [PK_tempADDRESS] PRIMARY KEY  CLUSTERED "),
    blanks(3, "("),
    blanks(7, "[ADDRESSID]"),
    blanks(3, ")  ON [PRIMARY] "),
    "GO",
    "CREATE INDEX [IDX_tempADDRESSCODE] ON [dbo].[tempADDRESS]([ADDRESSCODE]) ON [PRIMARY]",
    "GO",
};

struct ExpectedCreateTable {
    std::string name, description;
    const Lines& sql;
    std::string ddlFile;
};

const std::vector<ExpectedCreateTable>& createTables() {
    static const std::vector<ExpectedCreateTable> all = {
        {"DTSTask_DTSExecuteSQLTask_1", "Create table tempBUSINESSPARTNER", kBusinessPartnerSql,
         "hycommon/tempBUSINESSPARTNER.sql"},
        {"DTSTask_DTSExecuteSQLTask_2", "Create table tempADDRESS", kAddressSql, "hycommon/tempADDRESS.sql"},
    };
    return all;
}

std::string crlfJoin(const Lines& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
    return out;
}

TEST_F(StagingPackage, CreateTableTasksSetExactlySixPropertiesOnConnection50) {
    for (const auto& e : createTables()) {
        SCOPED_TRACE(e.description);
        const Json& custom = testing::customTask(pkg(), e.name);
        EXPECT_EQ(custom.at("class"), "DTSExecuteSQLTask");
        expectProps(custom,
                    {Text("Name", e.name), Text("Description", e.description),
                     Text("SQLStatement", crlfJoin(e.sql)), I4("ConnectionID", 50), I4("CommandTimeout", 0),
                     Bool("OutputAsRecordset", false)},
                    e.name);
    }
}

// The DDL files of sql/ hold the same statements as the package runs (after their
// leading comment lines), so that a database made from them equals a staged one.
TEST_F(StagingPackage, DdlFilesHoldTheTextTheTasksRun) {
    for (const auto& e : createTables()) {
        SCOPED_TRACE(e.ddlFile);
        const std::string file = testing::readFile(testing::ddlFolder() / e.ddlFile);
        Lines lines;
        std::size_t start = 0;
        while (start < file.size()) {
            std::size_t end = file.find('\n', start);
            if (end == std::string::npos) end = file.size();
            std::string line = file.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            start = end + 1;
        }
        auto first = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return !l.starts_with("--"); });
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        const Lines body(first, lines.end());
        const std::string stored = testing::prop(testing::customTask(pkg(), e.name), "SQLStatement");
        EXPECT_EQ(body, testing::crlfLines(stored));
    }
}

// ---- the two loads ----

struct ExpectedLoad {
    PumpTask task;
    int sourceColumns;
    std::vector<Column> destination;
    std::string required;  // the label of the one required field
    std::vector<std::string> statements;  // what Main does with the row, in the script's words
};

Column str(const std::string& name, int ordinal, int flags, int size, bool nullable) {
    return {name, ordinal, flags, size, 129, 0, 0, nullable};
}

const std::vector<ExpectedLoad>& loads() {
    static const std::vector<ExpectedLoad> all = {
        {{"DTSTask_DTSDataPumpTask_1", "Import tempBusinessPartners", 47, "tccom100", 45, "tempBUSINESSPARTNER",
          "ImportTempBPs.txt"},
         3,
         {{"BUSINESSPARTNERID", 1, 16, 0, 131, 18, 0, false},
          str("NAME", 2, 8, 32, false),
          str("BUSINESSPARTNERCODE", 3, 104, 20, true),
          str("CURRENCYCODE", 4, 120, 3, true)},
         "Business Partner Name",
         {"lBPCode = Trim(DTSSource(\"Col001\"))", "lBPName = Trim(DTSSource(\"Col002\"))",
          "lCurrencyCode = Trim(DTSSource(\"Col003\"))",
          "If Not CheckRequiredFields(Array(lBPName, \"Business Partner Name\")) Then",
          "Main = DTSTransformStat_SkipRow", "DTSDestination(\"BUSINESSPARTNERID\") = 0",
          "DTSDestination(\"BUSINESSPARTNERCODE\") = lBPCode", "DTSDestination(\"NAME\") = lBPName",
          "DTSDestination(\"CURRENCYCODE\") = lCurrencyCode", "Main = DTSTransformStat_OK"}},
        {{"DTSTask_DTSDataPumpTask_2", "Import tempAddresses", 52, "tccom130", 55, "tempADDRESS",
          "ImportTempAddresses.txt"},
         13,
         {{"ADDRESSID", 1, 16, 0, 131, 18, 0, false},
          str("COUNTRYCODE", 2, 24, 3, false),
          str("NAME1", 3, 104, 40, true),
          str("NAME2", 4, 104, 40, true),
          str("STREET1", 5, 104, 40, true),
          str("STREET2", 6, 104, 40, true),
          str("CITY1", 7, 104, 40, true),
          str("CITY2", 8, 104, 40, true),
          str("STATEPROVINCE", 9, 104, 40, true),
          str("ZIPCODE", 10, 8, 11, false),
          str("PHONE", 11, 120, 20, true),
          str("FAX", 12, 120, 20, true),
          str("ADDRESSCODE", 13, 8, 9, false)},
         "Customer Name",
         {"lAddressCode = Trim(DTSSource(\"Col001\"))", "lName1 = DTSSource(\"Col002\")",
          "If Not CheckRequiredFields(Array(lName1, \"Customer Name\")) Then", "Main = DTSTransformStat_SkipRow",
          "DTSDestination(\"ADDRESSID\") = 0", "DTSDestination(\"ZIPCODE\") = \"\"",
          "DTSDestination(\"COUNTRYCODE\") = \"USA\"", "DTSDestination(\"COUNTRYCODE\") = LTrim(lCountryCode)",
          "DTSDestination(\"ADDRESSCODE\") = lAddressCode", "Main = DTSTransformStat_OK"}},
    };
    return all;
}

std::vector<Column> fields(int count) {
    std::vector<Column> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({std::string(i < 10 ? "Col00" : "Col0") + std::to_string(i), i, 32, 255, 129, 0, 0, true});
    return out;
}

TEST_F(StagingPackage, LoadsAreDataPumpsWithoutLookupsOrQueries) {
    for (const auto& e : loads()) {
        SCOPED_TRACE(e.task.description);
        const Json& custom = testing::customTask(pkg(), e.task.name);
        EXPECT_EQ(custom.at("class"), "DTSDataPumpTask");
        expectProps(custom, dataPumpTask(e.task, settings(), g_->packageName), e.task.name);
        const Json& transformations = items(custom, "Transformations");
        ASSERT_EQ(transformations.size(), 1u);
        expectProps(transformations[0], transformation("DTS.DataPumpTransformScript.1"), "transformation");
        expectColumns(items(transformations[0], "SourceColumns"), fields(e.sourceColumns), "source");
        expectColumns(items(transformations[0], "DestinationColumns"), e.destination, "destination");
        for (const auto& c : custom.at("collections"))
            if (c.at("name") != "Transformations") {
                EXPECT_TRUE(c.at("items").empty()) << c.at("name");
            }
    }
}

TEST_F(StagingPackage, ScriptsCarryTheLibraryUnderBannersAndTheirOwnMain) {
    const auto library = testing::library::carried();
    for (const auto& e : loads()) {
        SCOPED_TRACE(e.task.description);
        const auto lines = taskScript(pkg(), e.task.name);
        ASSERT_GT(lines.size(), 6u + library.size());
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5), transformHeader(false));
        EXPECT_EQ(lines[5], "Const DTS_STEP = \"" + e.task.description + "\"");
        EXPECT_EQ(Lines(lines.end() - static_cast<long>(library.size()), lines.end()), library);
        const auto functions =
            std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Function "); });
        EXPECT_EQ(functions, 3);
        EXPECT_TRUE(hasStatement(lines, "Function Main()"));
        for (const auto& s : e.statements) EXPECT_TRUE(hasStatement(lines, s)) << s;
    }
}


}  // namespace
}  // namespace quarn::reference_test
