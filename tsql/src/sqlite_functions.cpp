// The one registration of the layer's SQLite functions (see sqlite_functions.h).
#include "sqlite_functions.h"

#include "builtins.h"
#include "chain.h"
#include "exact.h"

#include <sqlite3.h>

namespace tsql::detail {

std::string_view textArg(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

namespace {

void registerFunction(sqlite3* db, const SqliteFunction& f, Session* session) {
    const int flags = f.deterministic ? SQLITE_UTF8 | SQLITE_DETERMINISTIC : SQLITE_UTF8;
    for (int args = f.args; args == f.args || args <= f.argsUpTo; ++args)
        sqlite3_create_function(db, f.name, args, flags, f.session ? session : nullptr, f.call, f.step, f.final);
}

}  // namespace

void registerFunctions(sqlite3* db, Session* session) {
    for (const auto& table : {helperFunctions(), exactFunctions(), chainFunctions()})
        for (const SqliteFunction& f : table) registerFunction(db, f, session);
    for (const BuiltIn& f : builtIns())
        if (f.own.function.name) registerFunction(db, f.own.function, session);
}

}  // namespace tsql::detail
