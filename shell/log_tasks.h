#pragma once
// The ActiveX-script task template and the two log-file tasks of every import package.
#include <string_view>

#include "model/object.h"
#include "shell/definition.h"
#include "shell/script_text.h"
#include "shell/settings.h"

namespace quarn::shell {

// Adds an ActiveX-script task "DTSTask_DTSActiveScriptTask_<number>" with the script's
// lines (the three header lines first), entered at "Main". With `nameTaskObject` the
// task object itself takes the same Name before its custom task is set.
void addActiveScriptTask(dts::Object& package, int number, std::string_view description, const Lines& scriptBody,
                         bool nameTaskObject = false);

// Adds an ExecuteSQL task "DTSTask_DTSExecuteSQLTask_<number>": Name, Description,
// SQLStatement (grown line by line), ConnectionID, CommandTimeout 0, OutputAsRecordset False.
void addExecuteSqlTask(dts::Object& package, int number, std::string_view description, std::int32_t connectionId,
                       const Lines& statement);

// The same as a task builder for a package definition's table.
TaskBuilder executeSqlTask(int number, std::string_view description, std::int32_t connectionId, Lines statement);

// CreateLogFile: empties (or creates, level by level) the package's log folder and opens
// ExceptionLog.txt into the global variable LogObj.
void AddCreateLogFileTask(dts::Object& package, int number, const GeneratorSettings& settings);
// CloseLogFile: closes the stream that LogObj holds. `indent`: blanks before the body
// lines instead of a tab (empty: the tab); `variable`: the script's local name for the
// stream.
void AddCloseLogFileTask(dts::Object& package, int number, std::string_view description,
                         const std::vector<std::size_t>& indent = {}, std::string_view variable = "lLogFile");

// The same two as task builders for a package definition's table.
TaskBuilder createLogFileTask(int number);
TaskBuilder closeLogFileTask(int number, std::string_view description = "CloseLogFile",
                             std::vector<std::size_t> indent = {}, std::string_view variable = "lLogFile");

// The script lines that follow the header (for tests and the script host's checks).
Lines createLogFileScript(const GeneratorSettings& settings);
Lines closeLogFileScript(std::string_view variable = "lLogFile");

}  // namespace quarn::shell
