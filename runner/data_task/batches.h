#pragma once
// The batches of a data task's writes: begun, committed and undone together with the counts
// of the rows that they wrote.
#include <stdexcept>
#include <string>

#include "model/object.h"
#include "runner/row_counts.h"
#include "runner/run_state.h"

namespace quarn::runner::data {

// A data task commits its writes every this many source rows (0: the whole task is one
// batch): the run's commit interval, or a data pump's InsertCommitSize where it gives one.
long commitInterval(RunState& run, const dts::Object& task, bool pump);

// The task's writes, in batches: a batch begins with its first row, once that row is
// read (between two batches the task holds no lock, and the writers of other connections
// have their turn), and is committed every `commitEvery` source rows and at the task's
// end. The counts of a batch go with it: committed with it, and those of its writes undone
// with it (the rows of a batch that is undone are not counted as written; see BatchCounts).
class Batches {
public:
    Batches(TaskDatabases& dbs, RowCounts& rows, long commitEvery)
        : dbs_(dbs), rows_(rows), counts_(rows), commitEvery_(commitEvery) {}

    // Begins a batch, unless one is open.
    void begin() {
        try {
            dbs_.beginAll();
        } catch (const tsql::DatabaseFault&) {
            databaseFailed();
            throw;
        }
    }
    // After each source row: the batch is committed once it holds its rows.
    void rowDone() {
        if (commitEvery_ > 0 && ++sinceCommit_ >= commitEvery_) {
            commit();
            sinceCommit_ = 0;
        }
    }
    // A batch whose commit fails is undone, and fails the task.
    void commit() {
        try {
            dbs_.commitAll();
        } catch (const std::exception& e) {
            commitFailed_ = true;
            undo();
            throw std::runtime_error("the commit after row " + std::to_string(rows_.rowsRead) + " failed: " + e.what());
        }
        counts_.committed();
    }
    // A database that cannot be used (read-only, I/O error, full disk, damaged): the task
    // fails at once and its open batch is undone, whatever kind of task it is.
    void databaseFailed() { databaseFailed_ = true; }
    // The task failed. A data-driven query keeps what its statements wrote; a data pump
    // loses the batch it was writing, and so does every task whose database failed. The
    // log counts only the rows that stay.
    void endFailed(bool pump) {
        if (pump || commitFailed_ || databaseFailed_) {
            undo();
            return;
        }
        try {
            commit();
        } catch (const std::exception&) {
            // The task's own failure is the one to report.
        }
    }

private:
    void undo() {
        try {
            dbs_.rollbackAll();
        } catch (const std::exception&) {
            // Closing the connections undoes what is left.
        }
        counts_.undone();
    }
    TaskDatabases& dbs_;
    RowCounts& rows_;
    BatchCounts counts_;
    const long commitEvery_;
    long sinceCommit_ = 0;
    bool commitFailed_ = false;
    bool databaseFailed_ = false;
};

}  // namespace quarn::runner::data
