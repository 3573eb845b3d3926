// The destination of a data task (see destination.h): its columns and the statements that
// write its rows.
#include "runner/data_task/destination.h"

#include <stdexcept>

#include "model/sql_name.h"

namespace quarn::runner::data {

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

std::vector<tsql::ColumnInfo> destinationTableColumns(tsql::Database& dest, const std::string& table, bool pump) {
    try {
        return dest.tableColumns(dts::lastNamePart(table));
    } catch (const std::exception& e) {
        if (pump) throw std::runtime_error("destination " + table + ": " + e.what());
    }
    return {};
}

namespace {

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

}  // namespace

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

}  // namespace quarn::runner::data
