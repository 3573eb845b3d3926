// The one way the product asks SQLite a statement of its own: prepared, bound, stepped and its
// columns read, every failure of which throws. The SQL layer's catalogue and built-ins and the
// package store run their statements through it, each naming its failures with its own words
// (what it was reading, the database and its file) followed by SQLite's reason.
// The statements of the packages' T-SQL are prepared through it too; their row by row run
// (bind, step, reset on a data task's every row) calls SQLite directly on get(), translating its
// refusals into SQL Server's messages (statement_run.cpp, statement.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace tsql {

class SqliteQuery {
public:
    // Throws the caller's exception for what the connection has just refused (it must not
    // return): the caller's words and SQLite's reason, sqlite3_errmsg, or more.
    using Fail = std::function<void(sqlite3* db)>;

    // Prepares `sql` on `db`; a failure throws as `fail` does. `prepareFlags`: SQLite's
    // SQLITE_PREPARE_* bits (SQLITE_PREPARE_PERSISTENT for a statement kept and run many times).
    SqliteQuery(sqlite3* db, std::string_view sql, Fail fail, unsigned prepareFlags = 0);
    // Prepares `sql` on `db`; a failure throws tsql::Error: `prefix` followed by SQLite's message.
    SqliteQuery(sqlite3* db, std::string_view sql, std::string prefix);
    ~SqliteQuery();
    SqliteQuery(const SqliteQuery&) = delete;
    SqliteQuery& operator=(const SqliteQuery&) = delete;

    // Binds parameter `i` (from 1); a failure (no such parameter, a value too big) throws.
    SqliteQuery& bind(int i, std::string_view text);
    SqliteQuery& bind(int i, std::int64_t number);
    SqliteQuery& bind(int i, int number) { return bind(i, static_cast<std::int64_t>(number)); }
    // Binds the value as SQLite holds it (a column of another statement's row, say).
    SqliteQuery& bindValue(int i, const sqlite3_value* value);

    // The failures from here on (binding, stepping) throw as `fail` does: a statement whose
    // run fails in other words than its preparing.
    SqliteQuery& failWith(Fail fail);

    // The next row: true when there is one, false at the end; a failure throws.
    bool step();
    // Steps to the end, for a statement that returns no rows.
    void run();

    // The columns of the current row. A Null reads as empty text and 0; a value that SQLite
    // cannot hand out (no memory for its text) throws.
    int columns() const;
    bool isNull(int col) const;
    std::string text(int col) const;
    std::int64_t integer(int col) const;
    sqlite3_value* value(int col) const;

    sqlite3_stmt* get() const { return stmt_; }

private:
    [[noreturn]] void fail() const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    Fail fail_;
};

}  // namespace tsql
