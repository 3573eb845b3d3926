// The bits of SQLite's optimization mask that every connection sets (kSqliteBloomFilter and
// kSqliteBloomPulldown in tsql/src/sqlite_functions.h) held against the SQLite the build
// links: on a join whose plan makes Bloom filters, the one bit leaves no Bloom filter in the
// program and the other keeps them but no longer checks them in the outer loop. SQLite's
// public header does not name these bits, so a release that moved them would otherwise
// bring back joins on text that miss rows equal but for trailing blanks.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "sqlite_functions.h"

namespace {

using tsql::detail::kSqliteBloomFilter;
using tsql::detail::kSqliteBloomPulldown;
using tsql::detail::kSqliteOptimizationsOff;

// A fact table of 10000 rows and two tables of 100 keys each, analyzed, so that SQLite's
// planner makes a Bloom filter for each of the two searches of the star join below.
const char* const kStarSchema =
    "CREATE TABLE fact(k TEXT, j TEXT);"
    "CREATE TABLE dim1(k TEXT PRIMARY KEY, w INT);"
    "CREATE TABLE dim2(j TEXT PRIMARY KEY, w INT);"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 10000)"
    " INSERT INTO fact SELECT 'K' || i, 'J' || i FROM c;"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100)"
    " INSERT INTO dim1 SELECT 'K' || (i * 7), i % 10 FROM c;"
    "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100)"
    " INSERT INTO dim2 SELECT 'J' || (i * 7), i % 10 FROM c;"
    "ANALYZE;";
const char* const kStarJoin =
    "EXPLAIN SELECT count(*) FROM fact JOIN dim1 ON fact.k = dim1.k JOIN dim2 ON fact.j = dim2.j"
    " WHERE dim1.w = 5 AND dim2.w = 3";

// The opcodes of the star join's program on a connection with the given optimizations off.
std::vector<std::string> starJoinOpcodes(int optimizationsOff) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, kStarSchema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, optimizationsOff);
    std::vector<std::string> opcodes;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, kStarJoin, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        opcodes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return opcodes;
}

int count(const std::vector<std::string>& opcodes, const std::string& opcode) {
    int n = 0;
    for (const auto& o : opcodes) n += o == opcode;
    return n;
}

// How many Bloom filter checks come ahead of the program's first index seek: checked in the
// outer loop, before either search.
int filtersBeforeFirstSeek(const std::vector<std::string>& opcodes) {
    int n = 0;
    for (const auto& o : opcodes) {
        if (o == "SeekGE") break;
        n += o == "Filter";
    }
    return n;
}

TEST(SqliteOptimizations, TheBloomFilterBitsMeanWhatTheLayerSetsThemFor) {
    if (sqlite3_libversion_number() < 3038000)
        GTEST_SKIP() << "SQLite " << sqlite3_libversion() << " makes no Bloom filters";
    // With every optimization on, each search has its Bloom filter, both checked early.
    const auto all = starJoinOpcodes(0);
    ASSERT_EQ(count(all, "FilterAdd"), 2) << "the star join no longer makes two Bloom filters in SQLite "
                                          << sqlite3_libversion() << ": the test needs another join";
    EXPECT_EQ(filtersBeforeFirstSeek(all), 2);
    // kSqliteBloomFilter: no Bloom filter at all.
    const auto noFilter = starJoinOpcodes(kSqliteBloomFilter);
    EXPECT_EQ(count(noFilter, "FilterAdd") + count(noFilter, "Filter"), 0)
        << "kSqliteBloomFilter no longer turns off SQLite " << sqlite3_libversion() << "'s Bloom filters";
    // kSqliteBloomPulldown: the filters are made, but the second is checked inside the first search.
    const auto noPulldown = starJoinOpcodes(kSqliteBloomPulldown);
    EXPECT_EQ(count(noPulldown, "FilterAdd"), 2)
        << "kSqliteBloomPulldown turns off more than SQLite " << sqlite3_libversion() << "'s Bloom pulldown";
    EXPECT_EQ(filtersBeforeFirstSeek(noPulldown), 1)
        << "kSqliteBloomPulldown no longer keeps SQLite " << sqlite3_libversion()
        << " from checking a Bloom filter in an outer loop";
    // What every connection sets.
    const auto layer = starJoinOpcodes(kSqliteOptimizationsOff);
    EXPECT_EQ(count(layer, "FilterAdd") + count(layer, "Filter"), 0);
}

}  // namespace
