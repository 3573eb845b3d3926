#pragma once
// The destination of a data task: its columns as the transformation script fills them, each
// bound to the parameters of the statements that write the task's rows (a data pump's insert,
// a data-driven query's insert and update queries).
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/object.h"
#include "runner/values.h"
#include "tsql/database.h"
#include "vbs/dts.h"

namespace quarn::runner::data {

// The transformation's destination columns; those that belong to a unique key of the
// destination table (by name) are marked as key columns.
std::vector<ColumnMeta> columnsOf(const dts::Collection& cols, const std::vector<tsql::ColumnInfo>& tableCols);

class Destination final : public vbs::DestinationRow {
public:
    explicit Destination(std::vector<ColumnMeta> columns) : columns_(std::move(columns)), values_(columns_.size()) {}
    int columnCount() const override { return static_cast<int>(columns_.size()); }
    const std::string& columnName(int i) const override { return columns_[static_cast<std::size_t>(i)].name; }
    vbs::Value value(int i) const override { return values_[static_cast<std::size_t>(i)]; }
    void setValue(int i, vbs::Value v) override { values_[static_cast<std::size_t>(i)] = std::move(v); }
    // A copy into the value held, whose text buffer serves row after row.
    void assignValue(int i, const vbs::Value& v) override { values_[static_cast<std::size_t>(i)] = v; }
    // The platform clears the destination row after each row.
    void clear() {
        for (auto& v : values_) v.setEmpty();
    }
    int find(const std::string& name) const {
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (dts::equalNoCase(columns_[i].name, name)) return static_cast<int>(i);
        return -1;
    }
    // Binds the column's value to a statement's parameter: text straight from the script
    // value into the statement's buffer, other values converted by toDestination. Text
    // that the row's lookups were run with is refused rather than cut (see toDestination).
    void bind(tsql::Statement& st, int parameter, int i, std::span<const std::string> lookupKeys) const {
        const vbs::Value& v = values_[static_cast<std::size_t>(i)];
        const ColumnMeta& c = columns_[static_cast<std::size_t>(i)];
        if (const auto text = destinationText(v, c, lookupKeys)) st.bindText(parameter, *text);
        else if ((v.isEmpty() || v.isNull()) && c.nullable) st.bindNull(parameter);  // as toDestination gives it
        else st.bind(parameter, toDestination(v, c, lookupKeys));
    }

private:
    std::vector<ColumnMeta> columns_;
    std::vector<vbs::Value> values_;
};

// A statement that writes rows (a data pump's insert, a data-driven query's insert or
// update query) and the destination column that feeds each "?" marker, by ordinal.
struct Query {
    std::unique_ptr<tsql::Statement> statement;
    std::vector<int> columns;
};

// The destination table's columns: a data pump names them in its insert; both kinds of
// task refuse text that its key columns cannot hold. A data-driven query whose
// destination names no table of the database writes through its queries alone.
std::vector<tsql::ColumnInfo> destinationTableColumns(tsql::Database& dest, const std::string& table, bool pump);

// The statements that write the task's rows: a data pump's insert, or a data-driven
// query's insert and update queries.
struct RowWriters {
    Query insert, update;
};

RowWriters rowWriters(bool pump, const dts::Object& task, tsql::Database& dest, const std::string& table,
                      const Destination& destination, const std::vector<tsql::ColumnInfo>& tableCols);

}  // namespace quarn::runner::data
