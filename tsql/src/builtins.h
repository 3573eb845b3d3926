// The SQLite functions that the built-in functions of T-SQL call: each one the callback of
// its function's row in builtIns() (translate.h), which the connection registers.
#pragma once

#include "tsql/value.h"

#include <cstdint>
#include <optional>
#include <string_view>

struct sqlite3_context;
struct sqlite3_value;

namespace tsql::detail {

// What a connection keeps between its statements.
struct Session {
    std::optional<std::int64_t> identity;  // the last identity value inserted
    std::int64_t rowsCounted = 0;          // rows evaluated by the running INSERT (tsql_row)
};

// The text of an argument (empty for Null).
std::string_view textArg(sqlite3_value* v);

void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void fnLen(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void fnSubstring(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void fnLeft(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void fnRight(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void fnReplace(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void fnUpper(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void fnLower(sqlite3_context* ctx, int argc, sqlite3_value** argv);
// Takes the connection's Session as its user data.
void fnIdentity(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void fnGetDate(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void fnObjectId(sqlite3_context* ctx, int argc, sqlite3_value** argv);
void fnObjectProperty(sqlite3_context* ctx, int argc, sqlite3_value** argv);

}  // namespace tsql::detail
