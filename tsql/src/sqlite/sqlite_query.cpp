// The checked statements of the product's own SQLite reads and writes (tsql/sqlite_query.h):
// every call of SQLite's whose result code tells a failure is checked, and the failure thrown
// in the caller's words.
#include "tsql/sqlite_query.h"
#include "tsql/value.h"

#include <sqlite3.h>

#include <stdexcept>

namespace tsql {

SqliteQuery::SqliteQuery(sqlite3* db, std::string_view sql, Fail onFailure, unsigned prepareFlags)
    : db_(db), fail_(std::move(onFailure)) {
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), prepareFlags, &stmt_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        fail();
    }
}

SqliteQuery::SqliteQuery(sqlite3* db, std::string_view sql, std::string prefix)
    : SqliteQuery(db, sql, [prefix = std::move(prefix)](sqlite3* d) { throw Error(prefix + sqlite3_errmsg(d)); }) {}

SqliteQuery::~SqliteQuery() { sqlite3_finalize(stmt_); }

void SqliteQuery::fail() const {
    fail_(db_);
    // A Fail that returned: SQLite's message alone.
    throw Error(sqlite3_errmsg(db_));
}

SqliteQuery& SqliteQuery::bind(int i, std::string_view text) {
    if (sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) fail();
    return *this;
}

SqliteQuery& SqliteQuery::bind(int i, std::int64_t number) {
    if (sqlite3_bind_int64(stmt_, i, number) != SQLITE_OK) fail();
    return *this;
}

SqliteQuery& SqliteQuery::bindValue(int i, const sqlite3_value* value) {
    if (sqlite3_bind_value(stmt_, i, value) != SQLITE_OK) fail();
    return *this;
}

SqliteQuery& SqliteQuery::failWith(Fail fail) {
    fail_ = std::move(fail);
    return *this;
}

bool SqliteQuery::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail();
}

void SqliteQuery::run() {
    while (step()) {
    }
}

int SqliteQuery::columns() const { return sqlite3_column_count(stmt_); }

bool SqliteQuery::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::string SqliteQuery::text(int col) const {
    if (isNull(col)) return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    if (!p) {
        if (sqlite3_errcode(db_) == SQLITE_NOMEM) fail();  // no memory for the value's text
        return {};
    }
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::int64_t SqliteQuery::integer(int col) const { return sqlite3_column_int64(stmt_, col); }

sqlite3_value* SqliteQuery::value(int col) const { return sqlite3_column_value(stmt_, col); }

}  // namespace tsql
