// The CREATE TABLE text that SQLite keeps of a table (sqlite_master.sql): read token by token
// and written anew in place.
#pragma once

#include "connection/database_impl.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tsql::detail {

// A quoted name or text of the schema's text: its characters (a doubled quote is one of them)
// and where its closing quote stands (the text's end when it has none).
struct QuotedToken {
    std::string inside;
    std::size_t close = 0;
};

// Reads the quoted name or text that begins with the quote at sql[open].
QuotedToken readQuoted(std::string_view sql, std::size_t open);

// Writes the CREATE TABLE text of `table` anew as `edit` gives it from the present text (no
// write when it gives the same text), as SQLite provides for a change that leaves the table's
// rows as they are: the schema made writable, its row updated, its version moved on so that
// every connection (this one too) reads it again, and made read-only again, also when `edit`
// or a step fails. A failing step of SQLite calls `failed` with SQLite's message; it throws.
void rewriteTableSql(Database::Impl& db, const std::string& table,
                     const std::function<std::string(const std::string& sql)>& edit,
                     const std::function<void(const std::string& why)>& failed);

}  // namespace tsql::detail
