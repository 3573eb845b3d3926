// The CREATE TABLE text that SQLite keeps of a table, read and written anew (see schema_text.h).
#include "connection/schema_text.h"

#include "tsql/sqlite_query.h"

namespace tsql::detail {

bool wholeWordAt(std::string_view sql, std::size_t at, std::string_view word) {
    const std::size_t after = at + word.size();
    return sql.compare(at, word.size(), word) == 0 &&
           (after == sql.size() || !(std::isalnum(static_cast<unsigned char>(sql[after])) || sql[after] == '_'));
}

QuotedToken readQuoted(std::string_view sql, std::size_t open) {
    const char quote = sql[open];
    QuotedToken token;
    std::size_t at = open + 1;
    for (; at < sql.size(); ++at) {
        if (sql[at] != quote) {
            token.inside += sql[at];
        } else if (at + 1 < sql.size() && sql[at + 1] == quote) {
            token.inside += quote;
            ++at;
        } else {
            break;
        }
    }
    token.close = at;
    return token;
}

void rewriteTableSql(Database::Impl& db, const std::string& table,
                     const std::function<std::string(const std::string& sql)>& edit,
                     const std::function<void(const std::string& why)>& failed) {
    // Runs one statement with up to two texts bound; gives the text of its first row's first column.
    const auto one = [&](const char* sql, const std::string& a, const std::string& b) {
        SqliteQuery st(db.db, sql, [&](sqlite3* d) { failed(sqlite3_errmsg(d)); });
        if (!a.empty()) st.bind(1, a);
        if (!b.empty()) st.bind(2, b);
        return st.step() ? st.text(0) : std::string();
    };
    long long version = std::stoll("0" + one("PRAGMA schema_version", "", ""));
    db.exec("PRAGMA writable_schema = ON");
    try {
        const std::string sql = one("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", table, "");
        const std::string changed = edit(sql);
        if (changed != sql) {
            one("UPDATE sqlite_master SET sql = ?2 WHERE type = 'table' AND name = ?1", table, changed);
            db.exec("PRAGMA schema_version = " + std::to_string(++version));
        }
    } catch (...) {
        sqlite3_exec(db.db, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
        throw;
    }
    db.exec("PRAGMA writable_schema = OFF");
}

}  // namespace tsql::detail
