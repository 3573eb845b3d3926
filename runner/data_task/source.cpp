// The source rows of a data task (see source.h): the readers of an export file and of a table.
#include "runner/data_task/source.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "model/sql_name.h"
#include "runner/values.h"

namespace quarn::runner::data {

namespace {

// An ERP export file; a declared column that the row lacks is Null. A column named
// "Col" and a number is the file's field of that number, whatever the order in which
// the transformation declares it; a column of another name takes its declared position.
class FileRows final : public RowReader {
public:
    FileRows(const std::string& path, FlatFileFormat format, const std::vector<std::string>& columns)
        : fieldOf_(fieldsOf(columns)), reader_(path, withColumnsRead(std::move(format), fieldOf_)) {}
    bool next(std::vector<Field>& fields, std::vector<vbs::Value>& values, std::string& problem) override {
        if (!reader_.next(fields, problem)) return false;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::size_t f = fieldOf_[i];
            if (f < fields.size()) setFieldValue(values[i], fields[f].null, fields[f].text);
            else values[i].setNull();
        }
        return true;
    }
    long rowNumber() const override { return reader_.rowNumber(); }
    int percentRead() const override { return reader_.percentRead(); }

private:
    static std::vector<std::size_t> fieldsOf(const std::vector<std::string>& columns) {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < columns.size(); ++i) out.push_back(fieldIndex(columns[i], i));
        return out;
    }
    // The reader keeps a row up to the last field that the columns read.
    static FlatFileFormat withColumnsRead(FlatFileFormat format, const std::vector<std::size_t>& fieldOf) {
        std::size_t last = 0;
        for (const std::size_t f : fieldOf) last = std::max(last, f + 1);
        format.columnsRead = std::max<std::size_t>(last, 1);
        return format;
    }
    static std::size_t fieldIndex(const std::string& name, std::size_t position) {
        if (name.size() < 4 || !dts::equalNoCase(name.substr(0, 3), "Col")) return position;
        std::size_t number = 0;
        for (std::size_t k = 3; k < name.size(); ++k) {
            if (name[k] < '0' || name[k] > '9' || number > 100000) return position;
            number = number * 10 + static_cast<std::size_t>(name[k] - '0');
        }
        return number > 0 ? number - 1 : position;
    }

    std::vector<std::size_t> fieldOf_;
    FlatFileReader reader_;
};

// A table of a database, read whole: the source columns by name, row by row as the table
// stood when its first row was read. The rows are read ahead into a temporary file at that
// first row, so that no read of the database stays open while the task writes it: the
// commits of the task (and of every other connection) are then folded back out of the
// write-ahead log as they come, and the log stays small however many rows the task writes.
class TableRows final : public RowReader {
public:
    TableRows(tsql::Database& db, const std::string& table, const std::vector<std::string>& columns) {
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + dts::bracketed(columns[i]);
        sql += " FROM " + table;
        try {
            statement_ = std::make_unique<tsql::Statement>(db, sql);
            statement_->readAhead();
        } catch (const std::exception& e) {
            throw std::runtime_error("source " + table + ": " + e.what());
        }
    }
    bool next(std::vector<Field>& fields, std::vector<vbs::Value>& values, std::string&) override {
        if (!statement_->step()) return false;
        ++row_;
        fields.resize(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            tsql::Value v = statement_->column(static_cast<int>(i));
            values[i] = toScript(v);
            fields[i].null = v.isNull();
            fields[i].text = v.isNull() ? std::string() : v.toString();
        }
        return true;
    }
    long rowNumber() const override { return row_; }

private:
    std::unique_ptr<tsql::Statement> statement_;
    long row_ = 0;
};

// A whole-number property of a flat-file connection, from 0 to `hi`; otherwise one line naming
// the connection, the property and its value.
long wholeProperty(const dts::Object& conn, const std::string& name, const std::string& text, long hi) {
    const auto v = tsql::wholeNumber(text, 0, hi);
    if (!v)
        throw std::runtime_error("source " + describeConnection(conn) + ": its property " + name + " is '" + text +
                                 "', not a whole number from 0 to " + std::to_string(hi));
    return static_cast<long>(*v);
}

}  // namespace

std::unique_ptr<RowReader> openSource(RunState& run, TaskDatabases& dbs, const dts::Object& task,
                                      const std::vector<std::string>& columns) {
    const auto id = static_cast<std::int32_t>(task.get("SourceConnectionID").asNumber());
    const dts::Object& conn = run.connection(id);
    const std::string provider = conn.get("ProviderID").asText();
    if (provider.rfind("SQLOLEDB", 0) == 0)
        return std::make_unique<TableRows>(dbs.forSource(id), task.get("SourceObjectName").asText(), columns);
    if (!isFlatFile(conn))
        throw std::runtime_error("source " + describeConnection(conn) + " has provider " + provider +
                                 ", which is neither a flat file nor a database");
    FlatFileFormat format;
    if (auto v = connectionText(conn, "", "Row Delimiter"); !v.empty()) format.rowDelimiter = v;
    if (auto v = connectionText(conn, "", "Column Delimiter"); !v.empty()) format.columnDelimiter = v;
    if (auto v = connectionText(conn, "", "Text Qualifier"); !v.empty()) format.textQualifier = v.front();
    constexpr long kMost = std::numeric_limits<std::int32_t>::max();
    if (auto v = connectionText(conn, "", "Max characters per delimited column"); !v.empty())
        format.maxColumnLength = static_cast<std::size_t>(wholeProperty(conn, "Max characters per delimited column", v, kMost));
    // "File Type" 1: text in the Windows code page, stored as UTF-8.
    if (auto v = connectionText(conn, "", "File Type"); !v.empty()) format.ansi = tsql::wholeNumber(v, 0, kMost) == 1;
    if (auto v = connectionText(conn, "", "Skip Rows"); !v.empty())
        format.skipRows = static_cast<int>(wholeProperty(conn, "Skip Rows", v, kMost));
    return std::make_unique<FileRows>(flatFileName(conn, task), format, columns);
}

std::vector<std::string> sourceColumnNames(const dts::Object& trans) {
    std::vector<std::string> names;
    for (const auto& c : trans.collection("SourceColumns").items()) names.push_back(c->get("Name").asText());
    return names;
}

}  // namespace quarn::runner::data
