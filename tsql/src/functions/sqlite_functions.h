// The functions of SQLite that this layer adds to every connection: the ones its translations
// call for operators, conversions and checks, the exact arithmetic, the chains of operators,
// and the callback of each built-in function of T-SQL (its row in builtIns()), each room's
// listed in one table of its own and registered in one place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace tsql::detail {

// SQLite's Bloom filters (a join's pre-check before an index seek) hash text by its length in
// bytes, so two texts that the TSQL collation takes as equal but that differ in length ('EU '
// and 'EU', trailing blanks ignored) would never meet: a join on text columns would find
// nothing. registerFunctions turns them off on every connection with
// sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, mask); the seeks they save stay
// correct. SQLite's public header does not name the mask's bits: these are its internal
// SQLITE_BloomFilter (no Bloom filter is made) and SQLITE_BloomPulldown (a Bloom filter is
// checked in an outer loop), both added with the Bloom filters in SQLite 3.38.0 and unchanged
// from there through at least 3.46; an older SQLite makes no Bloom filter and ignores them. tests/tsql/sqlite_optimization_tests.cpp fails when the linked SQLite gives
// them another meaning.
inline constexpr int kSqliteBloomFilter = 0x00080000;
inline constexpr int kSqliteBloomPulldown = 0x00100000;
inline constexpr int kSqliteOptimizationsOff = kSqliteBloomFilter | kSqliteBloomPulldown;

// A value the connection keeps for a moment (see tsql_hold), freed by sqlite3_value_free.
struct HeldValueFree {
    void operator()(sqlite3_value* v) const;
};
using HeldValue = std::unique_ptr<sqlite3_value, HeldValueFree>;

// What a connection keeps between its statements.
struct Session {
    std::string catalog;  // the name of the connection's database (OBJECT_ID's database part)
    std::optional<std::int64_t> identity;  // the last identity value inserted (@@IDENTITY)
    // The last identity value inserted in the running batch (SCOPE_IDENTITY): a batch is a
    // scope, so a new one starts without it.
    std::optional<std::int64_t> scopeIdentity;
    bool noCount = false;  // SET NOCOUNT ON: callers show no counts of rows changed
    std::int64_t rowsCounted = 0;          // rows evaluated by the running INSERT (tsql_row)
    std::vector<HeldValue> held;           // the values of tsql_hold, by their keys
};

// One function of SQLite: a scalar function (`call`) or an aggregate (`step` for each row,
// `final` for its result), registered for `args` arguments (-1: any number) and, when
// `argsUpTo` is greater, for each count up to it too.
struct SqliteFunction {
    const char* name = nullptr;
    int args = 0;
    int argsUpTo = 0;
    bool deterministic = true;
    void (*call)(sqlite3_context*, int, sqlite3_value**) = nullptr;
    void (*step)(sqlite3_context*, int, sqlite3_value**) = nullptr;
    void (*final)(sqlite3_context*) = nullptr;
    bool session = false;  // its user data is the connection's Session
};

// The text of an argument (empty for Null).
std::string_view textArg(sqlite3_value* v);

// Registers the TSQL collations and every function of the layer on a connection.
void registerFunctions(sqlite3* db, Session* session);

}  // namespace tsql::detail
