#pragma once
// What a data task does with a source row as its transformation script's status asks.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "runner/data_task/destination.h"
#include "runner/data_task/lookups.h"
#include "runner/run_state.h"
#include "vbs/dts.h"

namespace quarn::runner::data {

// What the task does with a source row as its script's status asks: writes it through the
// data pump's insert or one of the data-driven query's queries, or skips it; a status that
// asks for neither fails the row.
class RowActions {
public:
    RowActions(bool pump, const RowWriters& writers, const Destination& destination, const Lookups& lookups,
               TaskStats& stats)
        : pump_(pump), writers_(writers), destination_(destination), lookups_(lookups), stats_(stats) {}

    void apply(std::int32_t status) {
        if (status & vbs::DTSTransformStat_Error) throw std::runtime_error("the transformation reported an error (status " + std::to_string(status) + ")");
        if (status & vbs::DTSTransformStat_SkipRow) {
            skip();
        } else if (pump_) {
            if (!(status & vbs::DTSTransformStat_OK))
                throw std::runtime_error("the transformation returned status " + std::to_string(status) + ", which a data pump does not take");
            write(writers_.insert);
        } else if (status & vbs::DTSTransformStat_InsertQuery) {
            if (!writers_.insert.statement) throw std::runtime_error("the task has no insert query");
            write(writers_.insert);
        } else if (status & vbs::DTSTransformStat_UpdateQuery) {
            if (!writers_.update.statement) throw std::runtime_error("the task has no update query");
            write(writers_.update);
        } else if (status == vbs::DTSTransformStat_OK) {
            skip();  // a data-driven query runs no query for the row
        } else {
            throw std::runtime_error("the transformation returned status " + std::to_string(status) + ", which names no query of the task");
        }
    }

private:
    // Runs the statement with the destination columns that its markers take.
    void write(const Query& q) {
        tsql::Statement& st = *q.statement;
        const StatementRun run(st);
        const std::size_t bound = std::min(q.columns.size(), static_cast<std::size_t>(st.parameterCount()));
        for (std::size_t k = 0; k < bound; ++k)
            destination_.bind(st, static_cast<int>(k) + 1, q.columns[k], lookups_.rowKeys());
        while (st.step()) {
        }
        ++stats_.rowsWritten;
    }
    // Nothing is written for the row.
    void skip() { ++stats_.rowsSkipped; }

    const bool pump_;
    const RowWriters& writers_;
    const Destination& destination_;
    const Lookups& lookups_;
    TaskStats& stats_;
};

}  // namespace quarn::runner::data
