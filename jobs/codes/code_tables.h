#pragma once
// The code-table imports. Work centres, warehouses and employees share one package frame
// and one data-driven query task, filled from a job table; commodity codes have a
// package of their own with a data pump task and a log-closing task that never fails.
#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/data_tasks.h"
#include "shell/definition.h"
#include "shell/import_columns.h"

namespace quarn::jobs::codes {

// Every value in which the work-centre, warehouse and employee packages differ.
struct CodeTableJob {
    std::string_view jobLiteral;
    std::string_view erpTable;        // the export file in the exchange folder
    std::string_view connectionName;  // its flat-file connection
    std::int32_t connectionId;
    std::string_view stepName;
    std::string_view description;    // of the step and its task; the scripts' DTS_STEP
    std::string_view logObjInitial;  // the stored initial text of the global variable LogObj
    std::string_view table;
    std::string_view exceptionFile;
    // Each column once: its field, its definition, the queries that write it, the key.
    std::vector<shell::ImportColumn> columns;
    // The texts of the insert and update queries where they are not those the columns give
    // (shell::importColumns::insertQuery, updateQuery); empty: theirs.
    shell::Lines insertQuery = {};
    shell::Lines updateQuery = {};
    shell::Lines main;  // "Function Main()" .. "End Function"
};

const CodeTableJob& workCenterJob();
const CodeTableJob& warehouseJob();
const CodeTableJob& employeeJob();

// The package of a job: the frame's properties, two connections, three steps in one
// chain, the data task and the two log-file tasks.
shell::PackageDefinition codeTablePackage(const CodeTableJob& job);
// Its Task_Sub1: the data-driven query task with its transformation and the lookup FindKey,
// which reads the first column the update sets by the key.
shell::DataTaskDef codeTableTask(const CodeTableJob& job);

// Quarn_ImportCommodityData: adds the commodity codes that the Tavelin table lacks.
const shell::PackageDefinition& commodityPackage();
// Its Task_Sub2 (the data pump task) and the script of its Task_Sub3.
shell::DataTaskDef commodityTask();
shell::Lines guardedCloseLogFileScript();

}  // namespace quarn::jobs::codes
