#pragma once
// What a step did with its rows, and how a run tells it.
#include <string>

namespace quarn::runner {

// Every row read is written, failed or skipped by the transformation script; a row
// written in a batch that a failed step undoes is read only. A new kind of row is a
// field here and its words in the table of row_counts.cpp.
struct RowCounts {
    long rowsRead = 0, rowsWritten = 0, rowsFailed = 0, rowsSkipped = 0;
    // The exception file that holds the failed rows, as this system opens it (empty when
    // no failed row was written to one).
    std::string exceptionFile;
    // The file in which the scripts record why they skip rows (their exception log), once
    // a row is skipped and the scripts hold one open; empty otherwise.
    std::string skipReasonsFile;
};

// "12000 read, 11990 written, 10 failed", and ", 5 skipped by the script" when rows were
// skipped: the progress lines and the run's summary.
std::string rowCounts(const RowCounts& rows);
// "rows read 12000, written 11990, failed 10", and ", skipped 5" when rows were skipped:
// the package log.
std::string rowCountsForLog(const RowCounts& rows);
// ", failed rows in FILE" and ", reasons for skipped rows in FILE", for the rows counted
// whose file is known; empty otherwise.
std::string rowFiles(const RowCounts& rows);

}  // namespace quarn::runner
