// The data tasks: a data pump inserts each row its transformation accepts; a
// data-driven query runs the insert or update query that the transformation chooses. The
// task's loop: each source row read (data_task/source.h), transformed by the script into the
// destination (data_task/destination.h) with the lookups (data_task/lookups.h), written or
// skipped (data_task/row_actions.h) in batches (data_task/batches.h), or, where it fails, kept
// in the exception file (data_task/exception_file.h).
#include <optional>
#include <stdexcept>

#include "runner/data_task/batches.h"
#include "runner/data_task/destination.h"
#include "runner/data_task/exception_file.h"
#include "runner/data_task/lookups.h"
#include "runner/data_task/row_actions.h"
#include "runner/data_task/source.h"
#include "runner/run_state.h"

namespace quarn::runner {

namespace {

using namespace data;

// The task's one transformation.
const dts::Object& onlyTransformation(const dts::Object& task) {
    const auto& transformations = task.collection("Transformations").items();
    if (transformations.size() != 1) throw std::runtime_error("the task has " + std::to_string(transformations.size()) + " transformations; one is supported");
    return *transformations.front();
}

// The transformation's script text and the function that it runs for each row.
struct ScriptText {
    std::string text, entry = "Main";
};

ScriptText scriptOf(const dts::Object& trans) {
    ScriptText s;
    for (const auto& p : trans.collection("TransformServerProperties").items()) {
        if (dts::equalNoCase(p->get("Name").asText(), "Text")) s.text = p->get("Value").asText();
        if (dts::equalNoCase(p->get("Name").asText(), "FunctionEntry") && !p->get("Value").asText().empty())
            s.entry = p->get("Value").asText();
    }
    return s;
}

// The transformation script: one run context for the whole task, its DTS objects bound
// to the task's rows and lookups.
class TransformScript {
public:
    TransformScript(RunState& run, const ScriptText& script, const std::string& taskName, const vbs::DtsBinding& binding)
        : ctx_(vbs::Script::compile(script.text, taskName), run.runtime()) {
        vbs::defineDtsObjects(ctx_, binding);
        ctx_.start();
        main_ = ctx_.procedureIndex(script.entry);
        if (main_ < 0) throw std::runtime_error("the transformation script has no function " + script.entry);
    }
    // Runs the script's function for the current row: the status that it returns.
    std::int32_t transform() { return ctx_.call(main_).toLong(); }

private:
    vbs::Context ctx_;
    int main_ = -1;
};

}  // namespace

void runDataTask(RunState& run, const dts::Object& task, TaskStats& stats) {
    const bool pump = task.className() == "DTSDataPumpTask";
    const std::string taskName = task.get("Name").asText();
    const dts::Object& trans = onlyTransformation(task);

    // Destination and lookups share one database connection per database.
    TaskDatabases dbs(run);
    dbs.readPagesByCalls();
    tsql::Database& dest = dbs.forConnection(static_cast<std::int32_t>(task.get("DestinationConnectionID").asNumber()));
    const std::string table = task.get("DestinationObjectName").asText();
    const std::vector<tsql::ColumnInfo> tableCols = destinationTableColumns(dest, table, pump);

    const std::vector<std::string> sourceNames = sourceColumnNames(trans);
    Source source(sourceNames);
    Destination destination(columnsOf(trans.collection("DestinationColumns"), tableCols));
    Lookups lookups(task.collection("Lookups"), dbs);
    // The source: an ERP export file, or a table (read through a connection of its own).
    std::unique_ptr<RowReader> reader = openSource(run, dbs, task, sourceNames);
    const RowWriters writers = rowWriters(pump, task, dest, table, destination, tableCols);
    vbs::DtsBinding binding;
    binding.globals = run.globals();
    binding.source = &source;
    binding.destination = &destination;
    binding.lookups = &lookups;
    TransformScript script(run, scriptOf(trans), taskName, binding);

    Batches batches(dbs, stats, commitInterval(run, task, pump));
    FailedRows failed(task, stats);
    // The task reports its rows every this many source rows (0: never).
    const long progressEvery = task.find("ProgressRowCount") ? static_cast<long>(task.get("ProgressRowCount").asNumber()) : 0;
    RowActions rows(pump, writers, destination, lookups, stats);
    // The scripts' library keeps its exception log, where it records why it skips a row and
    // what it warns of, open in the global variable LogObj: the records that the
    // transformation writes there are counted.
    stats.exceptionLogFile = vbs::textStreamFile(run.globals()->get("LogObj"));
    std::optional<vbs::RecordCount> logged;
    if (!stats.exceptionLogFile.empty()) logged.emplace(stats.exceptionLogFile, stats.exceptionsLogged);

    std::vector<Field> fields;
    std::string problem;
    try {
        while (reader->next(fields, source.values(), problem)) {
            batches.begin();
            ++stats.rowsRead;
            destination.clear();
            lookups.newRow();
            try {
                if (!problem.empty()) throw std::runtime_error(problem);
                const std::int32_t status = script.transform();
                lookups.throwDatabaseFault();
                rows.apply(status);
            } catch (const tsql::DatabaseFault&) {
                // Not the row's fault: it does not count against the error limit.
                batches.databaseFailed();
                throw;
            } catch (const std::exception& e) {
                if (lookups.metDatabaseFault()) {
                    batches.databaseFailed();
                    lookups.throwDatabaseFault();
                }
                failed.add(reader->rowNumber(), e.what(), fields);
            }
            batches.rowDone();
            if (progressEvery > 0 && stats.rowsRead % progressEvery == 0 && stats.onRows) {
                stats.sourcePercent = reader->percentRead();
                stats.onRows(stats);
            }
        }
    } catch (...) {
        batches.endFailed(pump);
        throw;
    }
    batches.commit();
    failed.checkWritten();
}

}  // namespace quarn::runner
