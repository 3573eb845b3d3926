// The package frame and the data task that the work-centre, warehouse and employee
// packages share. Each reads one ERP export file and adds or updates the rows of one
// HYCommon code table through the connection "HCommon ", whose name ends with a blank.
#include "jobs/codes/code_tables.h"

#include <string>

#include "shell/log_tasks.h"

namespace quarn::jobs::codes {

using namespace shell;
using dts::Value;

namespace {
constexpr std::int32_t kHCommon = 2;  // the destination and lookup connection
constexpr std::string_view kDataTask = "DTSTask_DTSDataDrivenQueryTask_1";
// The export files are read with a double quote as text qualifier, by the older provider.
constexpr FlatFileVariant kQuotedFlatFile{.provider = "DTSFlatFile.1", .textQualifier = true};
}  // namespace

DataTaskDef codeTableTask(const CodeTableJob& job) {
    const auto& columns = job.columns;
    const std::string table(job.table);
    const std::string_view found = importColumns::setColumns(columns).front();
    const std::string_view key = importColumns::keyColumns(columns).back();
    return {
        .name = kDataTask,
        .description = job.description,
        .sourceConnectionId = job.connectionId,
        .erpTable = job.erpTable,
        .destinationConnectionId = kHCommon,
        .destinationTable = job.table,
        .exceptionFile = job.exceptionFile,
        .insertQuery = job.insertQuery.empty() ? importColumns::insertQuery(job.table, columns) : job.insertQuery,
        .updateQuery = job.updateQuery.empty() ? importColumns::updateQuery(job.table, columns) : job.updateQuery,
        .transformation =
            {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = erpFields(importColumns::sourceFields(columns)),
                .destination = importColumns::destination(columns),
                .insertQueryColumns = importColumns::insertColumns(columns),
                .updateQueryColumns = importColumns::updateColumns(columns),
                .script = {.step = job.description, .main = job.main, .functionBanners = true},
            },
        .lookups = {{"FindKey",
                     kHCommon,
                     {"SELECT " + std::string(found) + " ", "FROM " + table + " ",
                      "WHERE " + std::string(key) + " = ?"}}},
    };
}

PackageDefinition codeTablePackage(const CodeTableJob& job) {
    return {
        .jobLiteral = job.jobLiteral,
        .globalVariables =
            {
                {"LogObj", Value::VarText(std::string(job.logObjInitial))},
                {"Version", Value::VarText("2.6.0")},
            },
        .connections =
            {
                {.id = job.connectionId,
                 .name = job.connectionName,
                 .kind = ConnectionTemplate::FlatFile,
                 .erpTable = job.erpTable,
                 .flat = kQuotedFlatFile},
                {.id = kHCommon, .name = "HCommon ", .kind = ConnectionTemplate::ShortSql, .connectTimeout = 60},
            },
        .steps =
            {
                {job.stepName, job.description, kDataTask},
                {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_2"},
                {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_3"},
            },
        .constraints =
            {
                // waiting step, the step that completes first
                {job.stepName, "CreateLogFile"},
                {"CloseLogFile", job.stepName},
            },
        .tasks =
            {
                dataDrivenQueryTask(codeTableTask(job)),  // Task_Sub1
                createLogFileTask(2),                     // Task_Sub2
                closeLogFileTask(3),                      // Task_Sub3
            },
    };
}

}  // namespace quarn::jobs::codes
