// The ActiveX-script task and the ExecuteSQL task.
#include <stdexcept>

#include "runner/run_state.h"

namespace quarn::runner {

void runActiveScriptTask(RunState& run, const dts::Object& task, TaskStats&) {
    const std::string name = task.get("Name").asText();
    auto script = vbs::Script::compile(task.get("ActiveXScript").asText(), name);
    vbs::Context ctx(script, run.runtime());
    vbs::DtsBinding binding;
    binding.globals = run.globals();
    vbs::defineDtsObjects(ctx, binding);
    std::string entry = task.get("FunctionName").asText();
    if (entry.empty()) entry = "Main";
    if (!script->hasProcedure(entry)) throw std::runtime_error("the script has no function " + entry);
    vbs::Value result = ctx.call(entry);
    std::int32_t code = 0;
    try {
        code = result.toLong();
    } catch (const vbs::Error&) {
        throw std::runtime_error("the script's " + entry + " returned " + result.typeName() + ", not a task result");
    }
    if (code != vbs::DTSTaskExecResult_Success)
        throw std::runtime_error("the script's " + entry + " returned " +
                                 (code == vbs::DTSTaskExecResult_Failure ? std::string("DTSTaskExecResult_Failure")
                                                                         : std::to_string(code)));
}

void runExecuteSqlTask(RunState& run, const dts::Object& task, TaskStats& stats) {
    TaskDatabases dbs(run);
    tsql::Database& db = dbs.forConnection(static_cast<std::int32_t>(task.get("ConnectionID").asNumber()));
    stats.rowsWritten = static_cast<long>(db.executeScript(task.get("SQLStatement").asText()));
}

}  // namespace quarn::runner
