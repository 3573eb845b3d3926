// The checked way the product runs a statement of its own on SQLite: a failure of preparing
// throws in the words given with the statement, a failure of its run in the words given for
// the run, and a statement prepared to be kept runs as any other.
#include "tsql/sqlite_query.h"
#include "tsql/value.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Connection memoryDatabase() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) throw std::runtime_error("cannot open an in-memory database");
    return Connection(db, &sqlite3_close);
}

// Throws the failure's words before SQLite's reason, as a caller's Fail does.
tsql::SqliteQuery::Fail saying(const std::string& words) {
    return [words](sqlite3* d) { throw tsql::Error(words + sqlite3_errmsg(d)); };
}

std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const tsql::Error& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(SqliteQuery, APreparingAndARunFailInTheirOwnWords) {
    const Connection db = memoryDatabase();
    EXPECT_EQ(failureOf([&] { tsql::SqliteQuery(db.get(), "SELECT FROM", saying("cannot prepare: ")); }),
              "cannot prepare: near \"FROM\": syntax error");
    // abs() of the smallest integer fails while the statement runs, not while it is prepared.
    EXPECT_EQ(failureOf([&] {
                  tsql::SqliteQuery q(db.get(), "SELECT abs(?1)", saying("cannot prepare: "));
                  q.failWith(saying("cannot run: ")).bind(1, std::int64_t{-9223372036854775807LL - 1}).step();
              }),
              "cannot run: integer overflow");
    // Without failWith, the run fails in the words of the preparing.
    EXPECT_EQ(failureOf([&] { tsql::SqliteQuery(db.get(), "SELECT abs(-9223372036854775807 - 1)", "reading: ").step(); }),
              "reading: integer overflow");
}

TEST(SqliteQuery, AStatementPreparedToBeKeptRunsAgainAfterItsReset) {
    const Connection db = memoryDatabase();
    tsql::SqliteQuery q(db.get(), "SELECT ?1 * 2", saying("cannot prepare: "), SQLITE_PREPARE_PERSISTENT);
    for (const std::int64_t n : {1, 21}) {
        q.bind(1, n);
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.integer(0), n * 2);
        EXPECT_FALSE(q.step());
        sqlite3_reset(q.get());
    }
}

}  // namespace
