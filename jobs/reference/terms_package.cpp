// The terms package: its connections (the short SQL property list, flat files with a
// double quote as text qualifier), steps named after their tasks, constraints and task
// builders. Connection 1 is used by no task; it belongs to the package as stored.
#include "jobs/reference/reference_packages.h"

#include "shell/log_tasks.h"

namespace quarn::jobs::reference {

using namespace shell;
using CT = ConnectionTemplate;

namespace {
constexpr FlatFileVariant kQuotedFlatFile{.textQualifier = true};
}  // namespace

const PackageDefinition& termsPackage() {
    static const PackageDefinition def = {
        .jobLiteral = "Quarn_2.6_2_ImportTermsData",
        .logServerName = "(local)",
        .logServerFlags = 256,
        .globalVariables = importGlobalVariables(),
        .connections =
            {
                // ID, name, template, ERP table, "General Timeout", flat variant
                {1, "Microsoft OLE DB Provider for SQL Server", CT::ShortSql},  // no task
                {4, "tcmcs041", CT::FlatFile, "tcmcs041", false, kQuotedFlatFile},
                {3, "HYCommon", CT::ShortSql},  // both destinations and both lookups
                {2, "Text File (Source)", CT::FlatFile, "tcmcs013", false, kQuotedFlatFile},
            },
        .steps =
            {
                // name, description, task, CloseConnection
                {"DTSStep_DTSActiveScriptTask_1", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1", false},
                {"DTSStep_DTSDataPumpTask_1", "Import Payment Terms", "DTSTask_DTSDataPumpTask_1", true},
                {"DTSStep_DTSActiveScriptTask_2", "Close Log File", "DTSTask_DTSActiveScriptTask_2", false},
                {"DTSStep_DTSDataPumpTask_2", "Import Delivery Terms", "DTSTask_DTSDataPumpTask_2", true},
            },
        .constraints =
            {
                // waiting step, the step that completes first
                {"DTSStep_DTSDataPumpTask_1", "DTSStep_DTSActiveScriptTask_1"},
                {"DTSStep_DTSActiveScriptTask_2", "DTSStep_DTSDataPumpTask_2"},
                {"DTSStep_DTSDataPumpTask_2", "DTSStep_DTSDataPumpTask_1"},
            },
        .tasks =
            {
                createLogFileTask(1),                   // Task_Sub1
                dataPumpTask(paymentTermTask()),        // Task_Sub2
                closeLogFileTask(2, "Close Log File"),  // Task_Sub3
                dataPumpTask(deliveryTermTask()),       // Task_Sub4
            },
    };
    return def;
}

}  // namespace quarn::jobs::reference
