#pragma once
// The data task templates (data-driven query and data pump), their lookups and their
// script transformation, filled from a task's tables.
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/column_metadata.h"
#include "model/object.h"
#include "shell/definition.h"
#include "shell/script_text.h"
#include "shell/settings.h"

namespace quarn::shell {

// The names of a column's OLE DB type indicator and flags.
namespace dbType = dts::dbType;
namespace dbColumnFlags = dts::dbColumnFlags;

// A source, destination or query column with its OLE DB metadata.
struct ColumnDef {
    std::string_view name;
    std::int32_t flags;
    std::int32_t size;
    std::int32_t dataType;
    std::int32_t precision;
    std::int32_t numericScale;
    bool nullable;
};

// The column kinds in use, by their metadata.
namespace column {
constexpr ColumnDef erpField(std::string_view name) {
    return {name, dbColumnFlags::kIsNullable, 255, dbType::kStr, 0, 0, true};
}
constexpr ColumnDef numericKey(std::string_view name) {
    return {name, dbColumnFlags::kIsFixedLength, 0, dbType::kNumeric, 18, 0, false};
}
constexpr ColumnDef fixedWText(std::string_view name, std::int32_t size) {
    return {name, dbColumnFlags::kFixed, size, dbType::kWStr, 0, 0, false};
}
constexpr ColumnDef varWText(std::string_view name, std::int32_t size) {
    return {name, dbColumnFlags::kVariable, size, dbType::kWStr, 0, 0, false};
}
constexpr ColumnDef varWTextNull(std::string_view name, std::int32_t size) {
    return {name, dbColumnFlags::kVariableNullable, size, dbType::kWStr, 0, 0, true};
}
constexpr ColumnDef fixedWTextNull(std::string_view name, std::int32_t size) {
    return {name, dbColumnFlags::kFixedNullable, size, dbType::kWStr, 0, 0, true};
}
constexpr ColumnDef query(std::string_view name) { return {name, dbColumnFlags::kNone, 0, dbType::kEmpty, 0, 0, true}; }
}  // namespace column

// "Col001" .. the count of fields of an ERP export file that a task declares.
std::vector<ColumnDef> erpFields(int count);
// The name of field `field` (from 1 to 999) of an ERP export file: "Col001".
std::string_view erpFieldName(int field);

// A transformation script: the header, `Const DTS_STEP`, `Main` and the task's own
// functions, then the library functions it carries.
struct ScriptDef {
    bool shortHeader = false;  // three header lines instead of five
    std::string_view step;     // the value of DTS_STEP
    // Declares DTS_STEP as the first line inside `Main` (visible there only) instead of
    // ahead of it; `main` then begins with "Function Main()".
    bool stepInMain = false;
    Lines main;                // "Function Main()" .. "End Function" and the task's own functions
    bool checkRequiredFields = true;
    bool logException = true;
    // Each carried library function after the comment lines "' " and 78 hyphens,
    // "' Function <name>" and "'".
    bool functionBanners = false;
    // Blanks before the lines of the carried library functions, by nesting level (1, 2,
    // 3, ...); empty: the library's own tab indentation.
    std::vector<std::size_t> libraryIndent;
    Lines after;  // functions carried after LogException, each with its own comment lines
    // False: no DTS_STEP line at all (for a script that carries no library).
    bool stepConstant = true;
};

Lines transformScript(const ScriptDef& def);

struct TransformationDef {
    std::string_view progId;  // "DTS.DataPumpTransformScript.1" or "DTSPump.DataPumpTransformScript"
    std::vector<ColumnDef> source;
    std::vector<ColumnDef> destination;
    std::vector<std::string_view> insertQueryColumns;  // ordinals from 1, in this order
    std::vector<std::string_view> updateQueryColumns;
    ScriptDef script;
};

struct LookupDef {
    std::string_view name;
    std::int32_t connectionId;
    Lines query;
};

struct DataTaskDef {
    std::string_view name;
    std::string_view description;
    std::int32_t sourceConnectionId;
    std::string_view erpTable;
    // A table of the HYCommon database as the source instead of an ERP export file:
    // SourceObjectName "[<HYCommonDb>].[dbo].[<table>]".
    std::string_view sourceTable = {};
    std::int32_t destinationConnectionId;
    std::string_view destinationTable;
    std::string_view exceptionFile;
    Database destinationDatabase = Database::HYCommon;
    std::int32_t maximumErrorCount = 9999;
    std::int32_t insertCommitSize = 1;  // data pump only
    Lines insertQuery;                  // data-driven query only; empty: no insert query
    Lines updateQuery;
    TransformationDef transformation;
    std::vector<LookupDef> lookups;
    bool nameTaskObject = false;  // the task object itself takes the Name too
};

void addDataDrivenQueryTask(dts::Object& package, const DataTaskDef& def, const GeneratorSettings& settings);
void addDataPumpTask(dts::Object& package, const DataTaskDef& def, const GeneratorSettings& settings);

TaskBuilder dataDrivenQueryTask(const DataTaskDef& def);
TaskBuilder dataPumpTask(const DataTaskDef& def);

// The script library that the transformation scripts carry.
Lines checkRequiredFieldsFunction();
Lines logExceptionFunction();
// The record of an exception that LogException writes into the exception log (and the
// currency package's LogMessage, under its caller's title): the task, the `title` (a VBScript
// expression) followed by the error, the source row (each column as Name="value", a Null one as
// Name="null"), the severity and the notes, then an empty line. The lines of a function that
// declares lLogFile, lSourceRow and lIndex and takes iTaskName, iErrorDesc, iErrorLevel and
// iNotes, after its "on error resume next".
Lines exceptionRecord(const std::string& title);

}  // namespace quarn::shell
