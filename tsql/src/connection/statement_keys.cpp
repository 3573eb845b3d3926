// What SQLite does otherwise than SQL Server once it refused a write: the unique keys of an
// UPDATE checked at its end, not row by row, and the identity values that a refused INSERT
// used up.
#include "connection/statement_impl.h"

#include "connection/null_keys.h"
#include "translation/sqlite_text.h"

#include <string>
#include <utility>
#include <vector>

namespace tsql {

// SQLite checks a unique index row by row as an UPDATE writes, the server once the statement
// is done: `SET K = K + 1` over keys 1, 2, 3 meets 2 on its way. When a row by row check
// refused an update, it runs again without the table's unique indexes, which are then built
// anew; a key that the statement's result holds twice fails there, naming its constraint.
// An index is dropped by its name through quoteId and built again from the CREATE statement
// that the schema holds for it (one statement, as this layer wrote it).
void Statement::Impl::updateWithKeysCheckedAtEnd() {
    std::vector<std::pair<std::string, std::string>> indexes;  // name, CREATE statement
    {
        SqliteQuery list(db->db,
                         "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL",
                         [this](sqlite3*) { db->throwIfFault("read"); });
        list.bind(1, c.table);
        while (list.step())
            if (std::string sql = list.text(1); sql.rfind("CREATE UNIQUE", 0) == 0)
                indexes.emplace_back(list.text(0), std::move(sql));
    }
    db->exec("SAVEPOINT tsql_keys");
    try {
        for (const auto& ix : indexes) db->exec("DROP INDEX main." + detail::quoteId(ix.first));
        detail::dropNullKeyChecks(db->db, c.table);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            const auto failure = db->refusal(sqlite3_extended_errcode(db->db), "write to", &c);
            sqlite3_reset(stmt);
            std::rethrow_exception(failure);
        }
        changes = sqlite3_changes64(db->db);
        sqlite3_reset(stmt);
        for (const auto& ix : indexes)
            if (sqlite3_exec(db->db, ix.second.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                std::rethrow_exception(db->refusal(sqlite3_extended_errcode(db->db), "write to", &c));
        detail::checkNullKeys(db->db, *db->cat, c.table);
        detail::keepNullKeysUnique(db->db, *db->cat, {c.table});
        db->exec("RELEASE tsql_keys");
    } catch (...) {
        sqlite3_exec(db->db, "ROLLBACK TO tsql_keys; RELEASE tsql_keys", nullptr, nullptr, nullptr);
        detail::keepNullKeysUnique(db->db, *db->cat, {c.table});
        throw;
    }
}

// An INSERT that a key or a Null refused has consumed the identity values of the rows it
// tried, as the server's does: SQLite rolled the statement back, sequence and all, so the
// table's sequence moves on by as many (from the highest of its sequence and its rows, as
// SQLite takes the next value from there).
void Statement::Impl::consumeIdentities(std::int64_t tried) {
    if (tried <= 0) return;
    const auto failed = [this](sqlite3*) { db->throwIfFault("write to"); };
    const std::string query = "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0),"
                              " coalesce((SELECT max(rowid) FROM main." + detail::quoteId(c.table) + "), 0))";
    SqliteQuery highest(db->db, query, failed);
    highest.bind(1, c.table);
    const std::int64_t next = highest.step() ? highest.integer(0) + tried : tried;
    // sqlite_sequence has no key of its own: its row is changed, or made when there is none.
    for (const char* write : {"UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1",
                              "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE NOT EXISTS"
                              " (SELECT 1 FROM sqlite_sequence WHERE name = ?1)"})
        SqliteQuery(db->db, write, failed).bind(1, c.table).bind(2, next).run();
}

}  // namespace tsql
