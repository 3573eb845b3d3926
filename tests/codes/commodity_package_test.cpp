// Quarn_ImportCommodityData: the stored commodity package held against the tables of
// its definition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/package_expect.h"

namespace quarn::reference_test {
namespace {

using dts::Json;
using Lines = std::vector<std::string>;

// The package name that CommodityJob hands to the GeneratedPackage fixture, together with the
// program built as QUARN_COMMODITY_BIN.
constexpr const char* kJob = "Quarn_2.6_2_ImportCommodityData";

// Describes one generation job to the fixture through two static members only: which program to
// run and which package literal to expect.
struct CommodityJob {
    static constexpr const char* program = QUARN_COMMODITY_BIN;
    static constexpr const char* literal = kJob;
};
using CommodityPackage = GeneratedPackage<CommodityJob>;

// Exactly two global variables, in this order; the LogObj value is held as the marker text "<not
// displayable>" rather than as a value.
TEST_F(CommodityPackage, GlobalVariablesLogObjAndVersionOnly) {
    const Json& globals = items(pkg(), "GlobalVariables");
    ASSERT_EQ(globals.size(), 2u);
    expectProps(globals[0], {Text("Name", "LogObj"), VarText("Value", "<not displayable>")}, "LogObj");
    expectProps(globals[1], {Text("Name", "Version"), VarText("Value", "2.6.0")}, "Version");
}

// Builds the eleven OLE DB properties that both flat-file connections share, so only the Data
// Source differs between them: ten-character column lengths, tab-delimited columns, CR LF rows, no
// header row and 255 characters per column.
Props flatWithColumnLengths(const std::string& file) {
    return {Text("Data Source", file),       I2("Mode", 1),
            Text("Row Delimiter", "\r\n"),   I2("File Format", 1),
            Text("Column Lengths", "10"),    Text("Column Delimiter", "\t"),
            I2("File Type", 1),              I2("Skip Rows", 0),
            Bool("First Row Column Name", false), I2("Number of Column", 0),
            I2("Max characters per delimited column", 255)};
}

// The connections are stored by position: the item-group file first (ID 3), Tavelin second (ID 4)
// and the commodity-code file third (ID 5). Each file path is the exchange setting, a backslash
// and the table, e.g. exchange + "\tcmcs028". The provider strings differ, "DTSFlatFile.1" against
// "DTSFlatFile".
TEST_F(CommodityPackage, TwoFlatFilesAroundTheTavelinConnection) {
    const Json& conns = items(pkg(), "Connections");
    ASSERT_EQ(conns.size(), 3u);
    const std::string groups = settings().exchange + "\\tcmcs023";
    const std::string codes = settings().exchange + "\\tcmcs028";
    expectProps(conns[0], flatFileConnection("DTSFlatFile.1", "tcmcs023 (Item Groups)", 3, groups), "item groups");
    expectOleDbProperties(conns[0], flatWithColumnLengths(groups), "item groups");
    expectProps(conns[2], flatFileConnection("DTSFlatFile", "tcmcs028 (Commodity Codes)", 5, codes), "codes");
    expectOleDbProperties(conns[2], flatWithColumnLengths(codes), "codes");

    // The Tavelin database with the HYCommon login; /TAVELINUSER and /TAVELINPWD unused.
    Props tavelin = sqlConnection("SQLOLEDB.1", "Tavelin (Commodity Codes)", 4, 0, settings());
    // The template is addressed by index, so this replaces the tenth entry of the sqlConnection
    // list; if that list changes order, the wrong property is overwritten.
    tavelin[9] = Text("Catalog", "TavelinDb");
    expectProps(conns[1], tavelin, "Tavelin");
    Props oleDb = fullSqlOleDb(settings());
    oleDb[2] = VarText("Initial Catalog", "TavelinDb");  // the setting as it is held
    // General Timeout 0 goes in as the eighth entry, after the first seven entries of the full SQL
    // OLE DB list, and pushes the entries after it back by one.
    oleDb.insert(oleDb.begin() + 7, I2("General Timeout", 0));
    expectOleDbProperties(conns[1], oleDb, "Tavelin");
    // Scans every unsealed value of the generated output, so that neither the Tavelin user string
    // nor its password string turns up anywhere in it.
    for (const auto& v : allUnsealedValues(*g_)) {
        EXPECT_NE(v, "tav_user");
        EXPECT_NE(v, "tav-pass");
    }
}

// Three steps; only the import carries the true flag. The last field names the step each one
// follows, empty for the first, which gives the chain CreateLogFile, import, CloseLogFile.
TEST_F(CommodityPackage, StepsInRunOrderAndOnlyTheImportClosesItsConnections) {
    expectSteps(pkg(), {
                           {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1", false, ""},
                           {"Import_Commodity_Codes", "Import Commodity Codes", "DTSTask_DTSDataPumpTask_1", true,
                            "CreateLogFile"},
                           {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2", false,
                            "Import_Commodity_Codes"},
                       });
}

TEST_F(CommodityPackage, PumpTaskWithTransformationAndLookupOnTavelin) {
    expectTasks(*g_,
                {{"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_1"},
                 {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_1"},
                 {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_2"}},
                "CloseLogFile");
    const Json& custom = customTask(pkg(), "DTSTask_DTSDataPumpTask_1");
    // Source is connection 5 (the tcmcs028 file) and destination is connection 4 (Tavelin); rows
    // that fail go to ImportCommodityCodes.txt.
    Props task = dataPumpTask({"DTSTask_DTSDataPumpTask_1", "Import Commodity Codes", 5, "tcmcs028", 4, "COMMODITY",
                               "ImportCommodityCodes.txt"},
                              settings(), g_->packageName);
    // The template builds the destination name from the settings, so the sixth entry is replaced
    // to point at the TavelinDb catalog.
    task[5] = Text("DestinationObjectName", "[TavelinDb].[dbo].[COMMODITY]");
    expectProps(custom, task, "task");
    const Json& t = items(custom, "Transformations").at(0);
    expectProps(t, transformation("DTS.DataPumpTransformScript.1"), "transformation");
    // Two source columns, Col001 and Col002, the only ones the transformation script reads.
    expectColumns(items(t, "SourceColumns"), erpColumns(2), "source");
    expectColumns(items(t, "DestinationColumns"),
                  {{"COMMODITYCODE", 1, 8, 30, 129, 0, 0, false}, {"DESCRIPTION", 2, 104, 50, 129, 0, 0, true}},
                  "destination");
    // The lookup runs on connection 4 and returns a description when the code already exists in
    // COMMODITY.
    expectLookups(custom, {{"FindCommodityCode", 4, {"SELECT DESCRIPTION ", "FROM dbo.COMMODITY ",
                                                      "WHERE COMMODITYCODE = ?"}}},
                  "task");
    // No task or lookup names the item-group connection.
    for (const auto& each : items(pkg(), "Tasks")) {
        // Only data pump tasks have source and destination connection IDs to check; script tasks
        // are skipped.
        const Json& c = testing::child(each, "CustomTask");
        if (c.at("class") != "DTSDataPumpTask") continue;
        EXPECT_NE(prop(c, "SourceConnectionID"), 3);
        EXPECT_NE(prop(c, "DestinationConnectionID"), 3);
    }
}

// The script trims Col001 and looks it up: a code that is already present skips the row, and a new
// one copies code and description. There is no Const DTS_STEP line and no shared library function
// after Main.
TEST_F(CommodityPackage, TransformationScriptHasNoStepConstantAndNoLibrary) {
    const Lines expected = {
        "'" + std::string(70, '*'),
        "'  Visual Basic Transformation Script",
        "'  Copy each source column to the",
        "'  destination column",
        "'" + std::string(72, '*'),
        "Function Main()",
        "   ' Look for Commodity Code to determine whether Commodity Code can be inserted.",
        "   Dim lCommodityCode, lFound, lResult",
        "   lCommodityCode = Trim(DTSSource(\"Col001\"))",
        "   lResult = DTSLookups(\"FindCommodityCode\").Execute(lCommodityCode)",
        "   if IsEmpty(lResult) then",
        "      lFound = false",
        "   else",
        "      lFound = true",
        "   end if",
        "   if lFound then",
        "      Main = DTSTransformStat_SkipRow",
        "   else",
        "      DTSDestination(\"COMMODITYCODE\") = lCommodityCode",
        "      DTSDestination(\"DESCRIPTION\") = DTSSource(\"Col002\")",
        "      Main = DTSTransformStat_OK",
        "   end if",
        "End Function",
    };
    // taskScript yields the script as lines, so the comparison covers every line, including the
    // two rule lines of 70 and 72 asterisks.
    EXPECT_EQ(taskScript(pkg(), "DTSTask_DTSDataPumpTask_1"), expected);
}

TEST_F(CommodityPackage, TheLogClosingScriptIgnoresEveryError) {
    const Json& close = customTask(pkg(), "DTSTask_DTSActiveScriptTask_2");
    const std::string script = prop(close, "ActiveXScript");
    // The stored script has no line end after its last line, "End Function".
    EXPECT_FALSE(script.ends_with("\r\n"));
    const Lines expected = {
        "'" + std::string(70, '*'),
        "'  Visual Basic ActiveX Script",
        "'" + std::string(72, '*'),
        "Function Main()",
        " Dim LogObj",
        " On Error Resume Next",
        "     Set LogObj = DTSGlobalVariables(\"LogObj\").Value",
        " if Err.Number <> 0 then",
        "     LogObj = DTSGlobalVariables(\"LogObj\")",
        " end if",
        " LogObj.Close",
        " Main = DTSTaskExecResult_Success",
        "End Function",
    };
    // With On Error Resume Next, a LogObj global whose .Value cannot be read is taken as the
    // variable itself; the close is then attempted and the task reports success whatever happens.
    EXPECT_EQ(testing::crlfLines(script), expected);
}

}  // namespace
}  // namespace quarn::reference_test
