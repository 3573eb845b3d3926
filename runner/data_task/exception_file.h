#pragma once
// The rows of a data task whose transformation failed: written to the task's exception file,
// and counted against the number of failing rows that the task allows.
#include <stdexcept>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "model/object.h"
#include "runner/flat_file.h"
#include "runner/run_state.h"

namespace quarn::runner::data {

// The exception file: for each failed row a line "Row N: error", then the source row's
// fields as read from the file (not recoded) joined by the column delimiter, each line
// ended by the row delimiter.
class ExceptionFile {
public:
    ExceptionFile(std::string path, std::string colDelim, std::string rowDelim)
        : path_(hostPath(path)), col_(colDelim.empty() ? "|" : std::move(colDelim)),
          row_(rowDelim.empty() ? "\r\n" : std::move(rowDelim)) {}
    // Returns false when the file cannot be written; failure() then tells why. Only a
    // regular file is written: a link in its place is not followed.
    bool write(long rowNumber, const std::string& error, const std::vector<Field>& fields) {
        if (path_.empty()) return false;
        if (!out_.isOpen() && !out_.open(path_, files::OpenMode::Append)) return fail();
        record_.clear();
        record_.append("Row ").append(std::to_string(rowNumber)).append(": ").append(error).append(row_);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i) record_.append(col_);
            record_.append(fields[i].asRead());
        }
        record_.append(row_);
        return out_.write(record_) || fail();
    }
    // As this system opens it.
    const std::string& path() const { return path_; }
    // Why the first record that could not be written was not.
    const std::string& failure() const { return failure_; }

private:
    bool fail() {
        if (failure_.empty()) failure_ = out_.error();
        return false;
    }
    std::string path_, col_, row_;
    std::string record_;
    std::string failure_;
    files::OutputFile out_;
};

// A source row whose transformation failed: it goes to the exception file, and the task
// fails once more rows failed than it allows.
class FailedRows {
public:
    FailedRows(const dts::Object& task, TaskStats& stats)
        : stats_(stats), maxErrors_(static_cast<long>(task.get("MaximumErrorCount").asNumber())),
          exceptions_(task.get("ExceptionFileName").asText(), task.get("ExceptionFileColumnDelimiter").asText(),
                      task.get("ExceptionFileRowDelimiter").asText()) {}
    void add(long rowNumber, const std::string& error, const std::vector<Field>& fields) {
        ++stats_.rowsFailed;
        if (!exceptions_.write(rowNumber, error, fields)) exceptionFileBroken_ = true;
        else if (stats_.exceptionFile.empty()) stats_.exceptionFile = exceptions_.path();
        if (stats_.rowsFailed > maxErrors_)
            throw std::runtime_error("row " + std::to_string(rowNumber) + " failed (" + error + "), and the task allows " +
                                     std::to_string(maxErrors_) + " failing rows");
    }
    // At the task's end: failed rows that the exception file does not hold fail the task.
    void checkWritten() const {
        if (exceptionFileBroken_)
            throw std::runtime_error(std::to_string(stats_.rowsFailed) + " rows failed and the exception file '" +
                                     exceptions_.path() + "' could not be written" +
                                     (exceptions_.failure().empty() ? "" : ": " + exceptions_.failure()));
    }

private:
    TaskStats& stats_;
    const long maxErrors_;
    ExceptionFile exceptions_;
    bool exceptionFileBroken_ = false;
};

}  // namespace quarn::runner::data
