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

// Whether `word` (a declaration's text, " REAL") stands at sql[at] as a whole: followed by the
// text's end or by a character that no name goes on with.
bool wholeWordAt(std::string_view sql, std::size_t at, std::string_view word);

// A CREATE TABLE text copied token by token, with `atName(name, at, out)` called after each
// double-quoted name has been copied (`at` just past its closing quote), so that it may write a
// column's declaration anew into `out` and move `at` past what it replaced. A name counts only
// as a quoted name of its own, never as a part of another name or of a text.
template <typename AtName>
std::string rewriteDeclarations(const std::string& sql, AtName atName) {
    std::string out;
    std::size_t at = 0;
    while (at < sql.size()) {
        const char quote = sql[at];
        if (quote != '"' && quote != '\'') {
            out += sql[at++];
            continue;
        }
        // A quoted name or a text, to its closing quote.
        const QuotedToken token = readQuoted(sql, at);
        const std::size_t end = token.close + 1 < sql.size() ? token.close + 1 : sql.size();
        out.append(sql, at, end - at);
        at = end;
        if (quote == '"') atName(token.inside, at, out);
    }
    return out;
}

// Writes the CREATE TABLE text of `table` anew as `edit` gives it from the present text (no
// write when it gives the same text), as SQLite provides for a change that leaves the table's
// rows as they are: the schema made writable, its row updated, its version moved on so that
// every connection (this one too) reads it again, and made read-only again, also when `edit`
// or a step fails. A failing step of SQLite calls `failed` with SQLite's message; it throws.
void rewriteTableSql(Database::Impl& db, const std::string& table,
                     const std::function<std::string(const std::string& sql)>& edit,
                     const std::function<void(const std::string& why)>& failed);

}  // namespace tsql::detail
