// The data tasks: a data pump inserts each row its transformation accepts; a
// data-driven query runs the insert or update query that the transformation chooses.
#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

#include "files/output_file.h"
#include "model/sql_name.h"
#include "runner/flat_file.h"
#include "runner/run_state.h"
#include "runner/values.h"

namespace quarn::runner {

namespace {

// The transformation's destination columns; those that belong to a unique key of the
// destination table (by name) are marked as key columns.
std::vector<ColumnMeta> columnsOf(const dts::Collection& cols, const std::vector<tsql::ColumnInfo>& tableCols) {
    std::vector<ColumnMeta> out;
    for (const auto& c : cols.items()) {
        out.push_back({c->get("Name").asText(), static_cast<std::int32_t>(c->get("DataType").asNumber()),
                       static_cast<std::int32_t>(c->get("Size").asNumber()),
                       static_cast<std::int32_t>(c->get("Precision").asNumber()),
                       static_cast<std::int32_t>(c->get("NumericScale").asNumber()),
                       c->get("Nullable").type == dts::ValueType::Empty || c->get("Nullable").flag});
        for (const auto& tc : tableCols)
            if (dts::equalNoCase(tc.name, out.back().name)) {
                out.back().key = tc.key;
                out.back().unicode = tc.type.isUnicodeText();
            }
    }
    return out;
}

class Source final : public vbs::SourceRow {
public:
    explicit Source(std::vector<std::string> names) : names_(std::move(names)), values_(names_.size()) {}
    int columnCount() const override { return static_cast<int>(names_.size()); }
    const std::string& columnName(int i) const override { return names_[static_cast<std::size_t>(i)]; }
    vbs::Value value(int i) const override { return values_[static_cast<std::size_t>(i)]; }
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
            values[i] = f < fields.size() ? fieldValue(fields[f].null, fields[f].text) : vbs::Value::null();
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

// The reader of the task's source connection: a flat file, or a database table.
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
        else st.bind(parameter, toDestination(v, c, lookupKeys));
    }

private:
    std::vector<ColumnMeta> columns_;
    std::vector<vbs::Value> values_;
};

class Lookups final : public vbs::LookupProvider {
public:
    Lookups(const dts::Collection& lookups, TaskDatabases& dbs) {
        for (const auto& l : lookups.items()) {
            const std::string name = l->get("Name").asText();
            tsql::Database& db = dbs.forConnection(static_cast<std::int32_t>(l->get("ConnectionID").asNumber()));
            try {
                entries_.push_back({name, std::make_unique<tsql::Statement>(db, l->get("Query").asText())});
            } catch (const std::exception& e) {
                throw std::runtime_error("lookup " + name + ": " + e.what());
            }
        }
    }
    int find(std::string_view name) const override {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (dts::equalNoCase(entries_[i].name, name)) return static_cast<int>(i);
        return -1;
    }
    const std::string& lookupName(int i) const override { return entries_[static_cast<std::size_t>(i)].name; }
    // The texts that the lookups were run with since the row began: the values the row is
    // found by.
    void newRow() { keyCount_ = 0; }
    std::span<const std::string> rowKeys() const { return {keys_.data(), keyCount_}; }
    bool execute(int i, std::span<const vbs::Value> keys, std::vector<vbs::Value>& row) override {
        auto& e = entries_[static_cast<std::size_t>(i)];
        tsql::Statement& st = *e.statement;
        st.reset();
        const int n = std::min<int>(st.parameterCount(), static_cast<int>(keys.size()));
        for (int k = 0; k < n; ++k) {
            const vbs::Value& key = keys[static_cast<std::size_t>(k)];
            if (key.isString()) {
                st.bindText(k + 1, key.str());
                remember(key.str());
            } else {
                const tsql::Value value = toParameter(key);
                if (!value.isNull()) remember(value.toString());
                st.bind(k + 1, value);
            }
        }
        for (int k = n; k < st.parameterCount(); ++k) st.bind(k + 1, tsql::Value::null());
        bool found;
        try {
            found = st.step();
        } catch (const tsql::DatabaseFault& ex) {
            // Kept beside the script's error: a script that goes on past it (On Error Resume
            // Next) does not keep the task from failing.
            fault_ = "lookup " + e.name + " failed: " + ex.what();
            throw vbs::RuntimeError(-2147467259, fault_);
        } catch (const std::exception& ex) {
            throw vbs::RuntimeError(-2147467259, "lookup " + e.name + " failed: " + ex.what());
        }
        if (found) {
            // Text goes straight from SQLite into the script values of the last row found.
            row.resize(static_cast<std::size_t>(st.columnCount()));
            for (int c = 0; c < st.columnCount(); ++c) {
                auto& value = row[static_cast<std::size_t>(c)];
                if (const auto text = st.columnText(c)) value.setText(*text);
                else if (st.columnIsNull(c)) value.setNull();
                else value = toScript(st.column(c));
            }
        }
        st.reset();
        return found;
    }

    // Whether a lookup met a database that cannot be used, and that failure thrown.
    bool metDatabaseFault() const { return !fault_.empty(); }
    void throwDatabaseFault() const {
        if (!fault_.empty()) throw tsql::DatabaseFault(fault_);
    }

private:
    struct Entry {
        std::string name;
        std::unique_ptr<tsql::Statement> statement;
    };
    std::string fault_;
    void remember(std::string_view key) {
        if (keyCount_ == keys_.size()) keys_.emplace_back();
        keys_[keyCount_++].assign(key);  // the strings' buffers serve row after row
    }
    std::vector<Entry> entries_;
    std::vector<std::string> keys_;
    std::size_t keyCount_ = 0;
};

// A statement that writes rows (a data pump's insert, a data-driven query's insert or
// update query) and the destination column that feeds each "?" marker, by ordinal.
struct Query {
    std::unique_ptr<tsql::Statement> statement;
    std::vector<int> columns;
};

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

// The task's one transformation.
const dts::Object& onlyTransformation(const dts::Object& task) {
    const auto& transformations = task.collection("Transformations").items();
    if (transformations.size() != 1) throw std::runtime_error("the task has " + std::to_string(transformations.size()) + " transformations; one is supported");
    return *transformations.front();
}

// The destination table's columns: a data pump names them in its insert; both kinds of
// task refuse text that its key columns cannot hold. A data-driven query whose
// destination names no table of the database writes through its queries alone.
std::vector<tsql::ColumnInfo> destinationTableColumns(tsql::Database& dest, const std::string& table, bool pump) {
    try {
        return dest.tableColumns(dts::lastNamePart(table));
    } catch (const std::exception& e) {
        if (pump) throw std::runtime_error("destination " + table + ": " + e.what());
    }
    return {};
}

std::vector<std::string> sourceColumnNames(const dts::Object& trans) {
    std::vector<std::string> names;
    for (const auto& c : trans.collection("SourceColumns").items()) names.push_back(c->get("Name").asText());
    return names;
}

// A statement on the destination's database, translated once for the task; a statement
// that does not translate fails the task, naming `what`.
std::unique_ptr<tsql::Statement> prepareStatement(tsql::Database& dest, const std::string& sql, const std::string& what) {
    try {
        return std::make_unique<tsql::Statement>(dest, sql);
    } catch (const std::exception& e) {
        throw std::runtime_error(what + ": " + e.what());
    }
}

// A data pump's insert into the destination: every destination column, an identity
// column only where the task allows identity inserts.
Query pumpInsert(const dts::Object& task, tsql::Database& dest, const std::string& table,
                 const Destination& destination, const std::vector<tsql::ColumnInfo>& tableCols) {
    Query q;
    const bool identityInserts = task.get("AllowIdentityInserts").flag;
    std::string cols, marks;
    for (int i = 0; i < destination.columnCount(); ++i) {
        bool identity = false;
        for (const auto& tc : tableCols)
            if (dts::equalNoCase(tc.name, destination.columnName(i))) identity = tc.identity;
        if (identity && !identityInserts) continue;
        cols += (cols.empty() ? "" : ", ") + dts::bracketed(destination.columnName(i));
        marks += marks.empty() ? "?" : ", ?";
        q.columns.push_back(i);
    }
    q.statement = prepareStatement(dest, "INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")",
                                   "the insert into the destination");
    return q;
}

// A data-driven query's query in the property `queryProp`, each of its markers bound to
// the destination column that `columnsProp` lists at its place; no statement when the task
// has no such query.
Query boundQuery(const dts::Object& task, tsql::Database& dest, const Destination& destination, const char* queryProp,
                 const char* columnsProp) {
    Query q;
    const std::string sql = task.get(queryProp).asText();
    if (sql.empty()) return q;
    q.statement = prepareStatement(dest, sql, queryProp);
    for (const auto& c : task.collection(columnsProp).items()) {
        int index = destination.find(c->get("Name").asText());
        if (index < 0)
            throw std::runtime_error(std::string(columnsProp) + " names " + c->get("Name").asText() +
                                     ", which is no destination column");
        q.columns.push_back(index);
    }
    // Each "?" takes the column at its place in the list: a list longer or shorter
    // than the query's markers would leave a value unbound (Null) or unused.
    const auto markers = static_cast<std::size_t>(q.statement->parameterCount());
    if (markers != q.columns.size())
        throw std::runtime_error(std::string(queryProp) + " has " + std::to_string(markers) +
                                 " parameter markers (?) and " + columnsProp + " names " +
                                 std::to_string(q.columns.size()) +
                                 " columns: each marker takes the column at its place, so the two must agree");
    return q;
}

// The statements that write the task's rows: a data pump's insert, or a data-driven
// query's insert and update queries.
struct RowWriters {
    Query insert, update;
};

RowWriters rowWriters(bool pump, const dts::Object& task, tsql::Database& dest, const std::string& table,
                      const Destination& destination, const std::vector<tsql::ColumnInfo>& tableCols) {
    RowWriters w;
    if (pump) {
        w.insert = pumpInsert(task, dest, table, destination, tableCols);
    } else {
        w.insert = boundQuery(task, dest, destination, "InsertQuery", "InsertQueryColumns");
        w.update = boundQuery(task, dest, destination, "UpdateQuery", "UpdateQueryColumns");
    }
    return w;
}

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
        st.reset();
        for (std::size_t k = 0; k < q.columns.size() && static_cast<int>(k) < st.parameterCount(); ++k)
            destination_.bind(st, static_cast<int>(k) + 1, q.columns[k], lookups_.rowKeys());
        while (st.step()) {
        }
        st.reset();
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

// A data task commits its writes every this many source rows (0: the whole task is one
// batch): the run's commit interval, or a data pump's InsertCommitSize where it gives one.
long commitInterval(RunState& run, const dts::Object& task, bool pump) {
    long commitEvery = run.options().commitEvery > 0 ? run.options().commitEvery : 1000;
    if (pump && task.find("InsertCommitSize")) {
        const long size = static_cast<long>(task.get("InsertCommitSize").asNumber());
        commitEvery = size > 0 ? size : 0;
    }
    return commitEvery;
}

// The task's writes, in batches: a batch begins with its first row, once that row is
// read (between two batches the task holds no lock, and the writers of other connections
// have their turn), and is committed every `commitEvery` source rows and at the task's
// end. The rows of a batch that is undone are not counted as written.
class Batches {
public:
    Batches(TaskDatabases& dbs, RowCounts& rows, long commitEvery) : dbs_(dbs), rows_(rows), commitEvery_(commitEvery) {}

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
        committedWrites_ = rows_.rowsWritten;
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
        rows_.rowsWritten = committedWrites_;
    }
    TaskDatabases& dbs_;
    RowCounts& rows_;
    const long commitEvery_;
    long sinceCommit_ = 0;
    long committedWrites_ = 0;  // rows written by the batches committed so far
    bool commitFailed_ = false;
    bool databaseFailed_ = false;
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

}  // namespace

void runDataTask(RunState& run, const dts::Object& task, TaskStats& stats) {
    const bool pump = task.className() == "DTSDataPumpTask";
    const std::string taskName = task.get("Name").asText();
    const dts::Object& trans = onlyTransformation(task);

    // Destination and lookups share one database connection per database.
    TaskDatabases dbs(run);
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
