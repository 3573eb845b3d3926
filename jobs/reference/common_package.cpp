// The common reference data package: its global variables, connections, steps,
// constraints and task builders. Besides what its tasks use, it carries four
// connections and three global variables that nothing uses; they belong to the package
// as it has always been stored, so they are kept.
#include "jobs/reference/reference_packages.h"

#include "shell/log_tasks.h"

namespace quarn::jobs::reference {

using namespace shell;
using CT = ConnectionTemplate;
using dts::Value;

namespace {
// The copied currency-rate file connection: an older provider, and no "Row Delimiter".
constexpr FlatFileVariant kCopiedFlatFile{.provider = "DTSFlatFile.1", .rowDelimiter = false};
}  // namespace

const PackageDefinition& commonDataPackage() {
    static const PackageDefinition def = {
        .jobLiteral = "Quarn_2.6_2_ImportCommonData",
        .globalVariables =
            {
                {"LogObj", Value::VarText("<not displayable>")},
                {"HomeCurrency", Value::VarText("<none>")},
                {"EuroCurrency", Value::VarText("<none>")},
                {"SalesRateType", Value::VarText("<none>")},
                {"Version", Value::VarText("2.6.0")},
            },
        .connections =
            {
                // ID, name (spelled as stored), template, ERP table, "General Timeout", flat variant
                {18, "HYCommon (Trabsport Carriers)", CT::FullSql},                         // no task
                {19, "tcmcs008 (Currency Rates) Copy", CT::FlatFile, "tcmcs008", false, kCopiedFlatFile},  // no task
                {22, "HYCommon (Currencies) Copy", CT::FullSql},                            // no task
                {2, "HYCommon Lookup", CT::FullSql},                                        // lookups
                {16, "HYCommon (Countries)", CT::FullSql},                                  // no task
                {21, "HYCommon (Transport Carriers)", CT::FullSql},                         // both destinations
                {12, "tcmcs010 (Countries)", CT::FlatFile, "tcmcs010"},
                {14, "tcmcs080 (Forwarding Agents)", CT::FlatFile, "tcmcs080"},
            },
        .steps =
            {
                // name, description, task, CloseConnection
                {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1", false},
                {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2", false},
                {"Import_Countries", "Import Countries", "DTSTask_DTSDataPumpTask_2", true},
                {"Import_Transport_Carriers", "Import Transport Carriers", "DTSTask_DTSDataPumpTask_3", true},
            },
        .constraints =
            {
                // waiting step, the step that completes first
                {"CloseLogFile", "Import_Transport_Carriers"},
                {"Import_Countries", "CreateLogFile"},
                {"Import_Transport_Carriers", "Import_Countries"},
            },
        .tasks =
            {
                createLogFileTask(1),                  // Task_Sub1
                closeLogFileTask(2, "CloseLogFile"),   // Task_Sub2
                dataPumpTask(countryTask()),           // Task_Sub3
                dataPumpTask(transportCarrierTask()),  // Task_Sub4
            },
    };
    return def;
}

}  // namespace quarn::jobs::reference
