#pragma once
// The columns of an import, each declared once: the field of the export file it is read
// from, its column in the table with its definition, whether the insert and the update
// write it and whether it is the key. A data task's destination columns, its queries'
// column lists, the text of simple insert and update queries, the count of fields it
// declares and the script's assignments are derived from one list of them.
#include <span>
#include <string_view>
#include <vector>

#include "shell/data_tasks.h"

namespace quarn::shell {

struct ImportColumn {
    ColumnDef column;  // its name and definition, as in the table's sql/<db>/<TABLE>.sql
    int field = 0;     // the export file's field it is read from (1: Col001); 0: none
    bool inserted = true;
    bool updated = true;  // set by the update; a key is the update's WHERE instead
    bool key = false;
    // What the script assigns it (a local, a constant); empty: DTSSource of its field.
    std::string_view value = {};
    // False: the script's assignment stands commented out ('') and the queries leave it.
    bool assigned = true;
};

namespace importColumns {

// The destination columns, in the order declared.
std::vector<ColumnDef> destination(std::span<const ImportColumn> columns);
// The insert query's columns in the order declared; the update query's: the columns it
// sets, then the keys of its WHERE.
std::vector<std::string_view> insertColumns(std::span<const ImportColumn> columns);
std::vector<std::string_view> updateColumns(std::span<const ImportColumn> columns);
// The two parts of that list: the columns that an update sets, and the key columns.
std::vector<std::string_view> setColumns(std::span<const ImportColumn> columns);
std::vector<std::string_view> keyColumns(std::span<const ImportColumn> columns);
// The fields of the export file a task declares: up to the highest one read.
int sourceFields(std::span<const ImportColumn> columns);

// "INSERT ", "INTO <table> (<columns>) " and "VALUES (?, ...)"; and "UPDATE <table> SET
// <column> = ?, ... " and "WHERE <key> = ? AND ...". A list of columns runs on to the next line
// before a column that would carry its line past kQueryLineWidth characters.
inline constexpr std::size_t kQueryLineWidth = 60;
Lines insertQuery(std::string_view table, std::span<const ImportColumn> columns);
Lines updateQuery(std::string_view table, std::span<const ImportColumn> columns);

// The script's lines `   DTSDestination("<name>") = <value>`, in the order declared, or in
// `order` (column names) where the script assigns them in another.
Lines destinationLines(std::span<const ImportColumn> columns, std::span<const std::string_view> order = {});

}  // namespace importColumns

}  // namespace quarn::shell
