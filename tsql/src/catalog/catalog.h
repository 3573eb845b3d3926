// The T-SQL declarations of a database's tables, kept in its own table __columns
// (and its keys and indexes in __indexes), cached per connection.
#pragma once

#include "tsql/database.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii_case.h"

namespace tsql {

struct TableInfo {
    std::string name;  // as declared
    std::vector<ColumnInfo> columns;
    const ColumnInfo* find(std::string_view column) const;
    int identityColumn() const;  // index, or -1
};

struct IndexInfo {
    std::string name;      // T-SQL name
    std::string table;
    std::string kind;      // "PK", "UQ" (constraints), "UX" (unique index), "IX"
    std::string sqliteName;  // empty when the key needs no index of its own (identity primary key)
    std::vector<std::string> columns;
};

class Catalog {
public:
    Catalog(sqlite3* db, std::string catalogName);

    const std::string& name() const { return name_; }
    // nullptr when no table of that name exists.
    const TableInfo* table(std::string_view name);
    std::vector<IndexInfo> indexes(std::string_view table);
    std::optional<IndexInfo> index(std::string_view name);
    // A column's DEFAULT as the table's SQLite declaration holds it (the SQL text of the value
    // it stores), "NULL" when it has none.
    std::string columnDefault(std::string_view table, std::string_view column);
    // Drops the cache after DDL.
    void invalidate() { tables_.clear(); }
    // "HYCommon.dbo.ADDRESS": a table as SQL Server names it in messages.
    std::string qualified(std::string_view table) const;

    static void ensureSchema(sqlite3* db);

private:
    sqlite3* db_;
    std::string name_;
    std::map<std::string, std::optional<TableInfo>> tables_;  // by upper-case name
};

// Names compare without regard to case (text/ascii_case.h).
inline std::string upper(std::string_view s) { return quarn::text::upperAscii(s); }
inline bool iequals(std::string_view a, std::string_view b) { return quarn::text::equalNoCase(a, b); }

}  // namespace tsql
