#pragma once
// What a step did with its rows, and how a run tells it.
#include <span>
#include <string>

namespace quarn::runner {

// Every row read is written, failed or skipped by the transformation script; a row
// written in a batch that a failed step undoes is read only. Beside the rows, the records
// that the transformation script wrote to the package's exception log. A new kind of count
// is a field here and its row in the table of row_counts.cpp.
struct RowCounts {
    long rowsRead = 0, rowsWritten = 0, rowsFailed = 0, rowsSkipped = 0;
    // Records that the transformation script wrote to the exception log while it
    // transformed the rows: each entry (a warning, or why a row is skipped) ended by an
    // empty line, as the scripts' library writes them.
    long exceptionsLogged = 0;
    // The exception file that holds the failed rows, as this system opens it (empty when
    // no failed row was written to one).
    std::string exceptionFile;
    // The scripts' exception log (the file that the global variable LogObj holds open),
    // where they record why they skip rows and what they warn of; empty when the task
    // found none open.
    std::string exceptionLogFile;
};

// What a count says of the rows read: the rows read; an outcome, one of which each row
// read ends as (read = the sum of the outcomes); or a count beside the rows.
enum class RowRole { Read, Outcome, Beside };

// What becomes of a count when a data task's batch is undone: a count of the writes that the
// batch made goes back to its value at the batch's start (the rows it wrote are read only,
// not written); any other stays. It has no default, so that a new kind of count says which
// it is.
class OnUndo {
public:
    enum Kind { Kept, Undone };
    constexpr OnUndo(Kind kind) : kind_(kind) {}  // implicit: a row of the table writes OnUndo::Kept
    constexpr bool undone() const { return kind_ == Undone; }

private:
    Kind kind_;
};

// A kind of count as the run tells it: its count, its word (and where it is a noun, its
// word after a count of one), the words that follow its count in the progress lines and
// the summary, whether a count of none is told, what it says of the rows read, the file
// that holds the rows or why they are as they are (with the words that name it), and what
// becomes of it when a batch is undone.
struct RowKind {
    long RowCounts::*count;
    const char* word;
    const char* wordForOne;
    const char* after;
    bool toldWhenNone;
    RowRole role;
    std::string RowCounts::*file;
    const char* fileWords;
    OnUndo onUndo;
};

// Every kind, in the order in which a line tells them.
std::span<const RowKind> rowKinds();

// The counts of a data task as its batches leave them: committed() with each commit of a
// batch, and undone() when a batch is undone, which puts each kind of count that is undone
// with its batch (OnUndo::Undone in rowKinds()) back to its value at the last commit.
class BatchCounts {
public:
    explicit BatchCounts(RowCounts& rows) : rows_(rows), atCommit_(rows) {}
    void committed();
    void undone();

private:
    RowCounts& rows_;
    RowCounts atCommit_;
};

// "12000 read, 11990 written, 10 failed", and ", 5 skipped by the script" when rows were
// skipped, ", 7 exceptions logged" (", 1 exception logged") when the script logged any: the progress lines and the
// run's summary.
std::string rowCounts(const RowCounts& rows);
// "rows read 12000, written 11990, failed 10", and ", skipped 5" when rows were skipped,
// ", exceptions logged 7" when the script logged any: the package log.
std::string rowCountsForLog(const RowCounts& rows);
// ", failed rows in FILE" and ", reasons for skipped rows in FILE" (or ", exceptions
// logged in FILE" where no row was skipped), for the counts whose file is known; each file
// is named once, for the first count that it holds; empty otherwise.
std::string rowFiles(const RowCounts& rows);

}  // namespace quarn::runner
