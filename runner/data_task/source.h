#pragma once
// The source rows of a data task: an ERP export file or a table of a database, read row by
// row, each row's fields as text (for the exception file) and its columns as the
// transformation script sees them.
#include <memory>
#include <string>
#include <vector>

#include "runner/flat_file.h"
#include "runner/run_state.h"
#include "vbs/dts.h"

namespace quarn::runner::data {

class Source final : public vbs::SourceRow {
public:
    explicit Source(std::vector<std::string> names) : names_(std::move(names)), values_(names_.size()) {}
    int columnCount() const override { return static_cast<int>(names_.size()); }
    const std::string& columnName(int i) const override { return names_[static_cast<std::size_t>(i)]; }
    vbs::Value value(int i) const override { return values_[static_cast<std::size_t>(i)]; }
    const vbs::Value* valueInPlace(int i) const override { return &values_[static_cast<std::size_t>(i)]; }
    std::vector<vbs::Value>& values() { return values_; }

private:
    std::vector<std::string> names_;
    std::vector<vbs::Value> values_;
};

// The rows of a task's source: each row's fields as text (for the exception file) and
// its columns as the script sees them.
class RowReader {
public:
    virtual ~RowReader() = default;
    virtual bool next(std::vector<Field>& fields, std::vector<vbs::Value>& values, std::string& problem) = 0;
    virtual long rowNumber() const = 0;
    // How far through its source the rows read reach, in percent, where the source is a
    // file; -1 otherwise.
    virtual int percentRead() const { return -1; }
};

// The reader of the task's source connection: a flat file, or a database table.
std::unique_ptr<RowReader> openSource(RunState& run, TaskDatabases& dbs, const dts::Object& task,
                                      const std::vector<std::string>& columns);

// The names of the transformation's source columns.
std::vector<std::string> sourceColumnNames(const dts::Object& trans);

}  // namespace quarn::runner::data
