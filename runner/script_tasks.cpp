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

// The task's batches run in one transaction, so that every other connection sees the
// database as it stood before the task or as the task left it, never between two batches: a
// table that one batch drops and the next creates again is never missing for a package of
// the other chain that looks rows up in it. A batch that fails rolls back the batches before
// it too (TaskDatabases rolls back what it did not commit), leaving the tables as they were.
// Each batch stays a scope of its own (SCOPE_IDENTITY). The transaction takes the database's
// writer turn and its write lock as it begins (BEGIN IMMEDIATE, waiting for the other
// connections' writers as long as they write): it never has to turn a read into a write
// halfway, which SQLite refuses at once when another connection wrote in between.
void runExecuteSqlTask(RunState& run, const dts::Object& task, TaskStats& stats) {
    TaskDatabases dbs(run);
    tsql::Database& db = dbs.forConnection(static_cast<std::int32_t>(task.get("ConnectionID").asNumber()));
    dbs.beginAll();
    stats.rowsWritten = static_cast<long>(db.executeScript(task.get("SQLStatement").asText()));
    dbs.commitAll();
}

}  // namespace quarn::runner
