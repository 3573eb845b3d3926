// The commodity code package: pumps the codes of tcmcs028 into the Tavelin table
// COMMODITY, adding only the codes that the table lacks, then closes the exception log
// with a script that succeeds even when the log was never opened. It also carries the
// item-group file connection (ID 3) of the package as it has always been stored; no task
// uses it.
#include "jobs/codes/code_tables.h"

#include "shell/log_tasks.h"

namespace quarn::jobs::codes {

using namespace shell;
using CT = ConnectionTemplate;

namespace {
constexpr std::int32_t kTavelin = 4;
constexpr std::int32_t kCommodityFile = 5;
}  // namespace

DataTaskDef commodityTask() {
    return {
        .name = "DTSTask_DTSDataPumpTask_1",
        .description = "Import Commodity Codes",
        .sourceConnectionId = kCommodityFile,
        .erpTable = "tcmcs028",
        .destinationConnectionId = kTavelin,
        .destinationTable = "COMMODITY",
        .exceptionFile = "ImportCommodityCodes.txt",
        .destinationDatabase = Database::Tavelin,
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpFields(2),  // code, description
                .destination =
                    {
                        // name, flags, size, data type, precision, scale, nullable
                        {"COMMODITYCODE", dbColumnFlags::kVariable, 30, dbType::kStr, 0, 0, false},
                        {"DESCRIPTION", dbColumnFlags::kVariableNullable, 50, dbType::kStr, 0, 0, true},
                    },
                .script =
                    {
                        .main =
                            {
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
                            },
                        .checkRequiredFields = false,
                        .logException = false,
                        .stepConstant = false,  // no DTS_STEP: the script carries no library
                    },
            },
        .lookups = {{"FindCommodityCode", kTavelin,
                     {"SELECT DESCRIPTION ", "FROM dbo.COMMODITY ", "WHERE COMMODITYCODE = ?"}}},
    };
}

// Closes the exception log like the shared CloseLogFile script, but ignores every error:
// when LogObj holds no stream (CreateLogFile failed), nothing is closed and the task
// still succeeds.
Lines guardedCloseLogFileScript() {
    return {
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
}

const PackageDefinition& commodityPackage() {
    static const FlatFileVariant itemGroups{.provider = "DTSFlatFile.1", .columnLengths = "10"};
    static const FlatFileVariant commodities{.columnLengths = "10"};
    static const PackageDefinition def = {
        .jobLiteral = "Quarn_2.6_2_ImportCommodityData",
        .globalVariables = importGlobalVariables(),
        .connections =
            {
                {.id = 3, .name = "tcmcs023 (Item Groups)", .kind = CT::FlatFile, .erpTable = "tcmcs023",
                 .flat = itemGroups},  // no task
                {.id = kTavelin, .name = "Tavelin (Commodity Codes)", .kind = CT::FullSql, .generalTimeout = true,
                 .database = Database::Tavelin},
                {.id = kCommodityFile, .name = "tcmcs028 (Commodity Codes)", .kind = CT::FlatFile,
                 .erpTable = "tcmcs028", .flat = commodities},
            },
        .steps =
            {
                // name, description, task, CloseConnection
                {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1", false},
                {"Import_Commodity_Codes", "Import Commodity Codes", "DTSTask_DTSDataPumpTask_1", true},
                {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2", false},
            },
        .constraints =
            {
                // waiting step, the step that completes first
                {"Import_Commodity_Codes", "CreateLogFile"},
                {"CloseLogFile", "Import_Commodity_Codes"},
            },
        .tasks =
            {
                createLogFileTask(1),            // Task_Sub1
                dataPumpTask(commodityTask()),   // Task_Sub2
                [](dts::Object& pkg, const GeneratorSettings&) {  // Task_Sub3
                    addActiveScriptTask(pkg, 2, "CloseLogFile", guardedCloseLogFileScript());
                },
            },
    };
    return def;
}

}  // namespace quarn::jobs::codes
