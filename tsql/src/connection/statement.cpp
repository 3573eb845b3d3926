// Statements of a connection, as their callers use them (tsql/database.h): a T-SQL statement
// parsed and checked for what a statement may hold, its parameters bound, its steps, its rows'
// columns and its translation. How a statement is run is in the files of its purpose, which
// statement_impl.h names.
#include "connection/statement_impl.h"

#include "values/coerce.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace tsql {

using detail::shortText;

namespace {

// The most result sets a statement returns on any of its ways: one a SELECT, IF the most of
// its branches, a block the sum of its statements.
std::size_t resultSets(const detail::Stmt& s) {
    switch (s.k) {
    case detail::Stmt::K::Select: return 1;
    case detail::Stmt::K::If: {
        std::size_t most = 0;
        for (const auto& b : s.branches) most = std::max(most, resultSets(*b));
        return most;
    }
    case detail::Stmt::K::Block: {
        std::size_t sum = 0;
        for (const auto& b : s.branches) sum += resultSets(*b);
        return sum;
    }
    default: return 0;
    }
}

}  // namespace

Statement::Statement(Database& db, std::string_view sql) : impl_(std::make_unique<Impl>()) {
    impl_->db = db.impl_.get();
    impl_->text = std::string(sql);
    int parameterCount = 0;
    std::vector<std::shared_ptr<const detail::Stmt>> parsed;
    try {
        parsed = detail::parseBatch(sql, parameterCount);
    } catch (const detail::TranslateError& e) {
        impl_->cannotTranslate(e.what());
    }
    if (parsed.empty()) impl_->cannotTranslate("the text holds no statement");
    if (parsed.size() > 1) impl_->cannotTranslate("the text holds more than one statement (run it as a script)");
    if (parameterCount > 0 && (parsed[0]->k == detail::Stmt::K::If || parsed[0]->k == detail::Stmt::K::Block))
        impl_->cannotTranslate("parameters are not supported in IF and BEGIN ... END");
    if (resultSets(*parsed[0]) > 1)
        impl_->cannotTranslate("a statement that returns more than one result set is not supported (run its SELECTs "
                               "one at a time)");
    impl_->keepsRows = true;
    impl_->compile(std::move(parsed[0]), parameterCount);
}

Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

int Statement::parameterCount() const { return static_cast<int>(impl_->c.params.size()); }

namespace {

// The rules a parameter's value takes: its column's, or none. A reference, not a copy: a
// target holds the column's and the table's names, and binding happens once a value a row.
template <class Binding>
const detail::Target& targetOf(const Binding& binding) {
    static const detail::Target untyped;
    return binding.typed ? binding.target : untyped;
}

// A value that SQLite would not take (longer than the connection takes, or no memory for it):
// it holds Null in its place, so the statement's next step fails with SQLite's reason, as it
// fails for a value that the parameter's column refuses. (SQLite is called directly here, on
// each row: see Statement::Impl::stmt.)
void keepRefusal(int rc, sqlite3* db, const std::string& statement, int index, std::string& err) {
    if (rc != SQLITE_OK)
        err = "Cannot bind parameter " + std::to_string(index) + " of statement \"" + shortText(statement) +
              "\": " + sqlite3_errmsg(db);
}

}  // namespace

void Statement::bind(int index, const Value& value) {
    if (index < 1 || index > parameterCount())
        throw Error("Cannot bind parameter " + std::to_string(index) + " of statement \"" + shortText(impl_->text) +
                    "\": it has " + std::to_string(parameterCount()) + " parameters");
    auto& err = impl_->bindErrors[static_cast<std::size_t>(index - 1)];
    err.clear();
    const auto& binding = impl_->c.params[static_cast<std::size_t>(index - 1)];
    detail::Stored s;
    try {
        s = detail::store(value, targetOf(binding));
    } catch (const Error& e) {
        err = e.what();
    }
    if (!impl_->stmt) return;
    int rc = SQLITE_OK;
    switch (s.kind) {
    case detail::Stored::Kind::Null: rc = sqlite3_bind_null(impl_->stmt, index); break;
    case detail::Stored::Kind::Integer: rc = sqlite3_bind_int64(impl_->stmt, index, s.i); break;
    case detail::Stored::Kind::Real: rc = sqlite3_bind_double(impl_->stmt, index, s.f); break;
    case detail::Stored::Kind::Text: {
        std::string& kept = impl_->boundText[static_cast<std::size_t>(index - 1)];
        kept = std::move(s.s);
        rc = sqlite3_bind_text64(impl_->stmt, index, kept.data(), kept.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
    }
    }
    keepRefusal(rc, impl_->db->db, impl_->text, index, err);
}

void Statement::bindText(int index, std::string_view text) {
    if (index < 1 || index > parameterCount()) return bind(index, Value::text(std::string(text)));
    const auto i = static_cast<std::size_t>(index - 1);
    const auto& binding = impl_->c.params[i];
    std::string& kept = impl_->boundText[i];
    auto& err = impl_->bindErrors[i];
    err.clear();
    try {
        if (!detail::storeText(text, targetOf(binding), kept))
            return bind(index, Value::text(std::string(text)));
    } catch (const Error& e) {
        err = e.what();
        if (impl_->stmt) sqlite3_bind_null(impl_->stmt, index);
        return;
    }
    if (impl_->stmt)
        keepRefusal(sqlite3_bind_text64(impl_->stmt, index, kept.data(), kept.size(), SQLITE_STATIC, SQLITE_UTF8),
                    impl_->db->db, impl_->text, index, err);
}

void Statement::bindNull(int index) {
    if (index < 1 || index > parameterCount()) return bind(index, Value::null());
    const auto i = static_cast<std::size_t>(index - 1);
    auto& err = impl_->bindErrors[i];
    err.clear();
    try {
        detail::storeNull(targetOf(impl_->c.params[i]));
    } catch (const Error& e) {
        err = e.what();
    }
    if (impl_->stmt) sqlite3_bind_null(impl_->stmt, index);
}

void Statement::clearBindings() {
    if (impl_->stmt) sqlite3_clear_bindings(impl_->stmt);
    for (auto& e : impl_->bindErrors) e.clear();
}

// Each run of a statement is a batch of its own, as a caller's command is on the server: it
// starts without the SCOPE_IDENTITY of the one before (@@IDENTITY carries on).
bool Statement::step() {
    if (!impl_->running) {
        impl_->running = true;
        impl_->db->session.scopeIdentity.reset();
    }
    bool row = false;
    try {
        row = impl_->step();
    } catch (...) {
        impl_->running = false;  // a failed run has ended too
        throw;
    }
    if (!row) impl_->running = false;
    return row;
}

void Statement::reset() {
    impl_->running = false;
    if (impl_->readsAhead) impl_->dropRowsAhead();
    if (impl_->stmt) sqlite3_reset(impl_->stmt);
    impl_->finished = false;
    impl_->rows.reset();
    impl_->pending.clear();
}

// (The columns of IF and BEGIN ... END are those of the SELECT they ran, once it ran.)
int Statement::columnCount() const { return static_cast<int>(impl_->rowSource().c.columns.size()); }
const std::string& Statement::columnName(int column) const {
    return impl_->rowSource().c.columns.at(static_cast<std::size_t>(column)).name;
}
const SqlType& Statement::columnType(int column) const {
    return impl_->rowSource().c.columns.at(static_cast<std::size_t>(column)).type;
}

Value Statement::column(int column) const {
    const Impl& source = impl_->rowSource();
    const auto& rc = source.c.columns.at(static_cast<std::size_t>(column));
    try {
        return detail::fromSqlite(sqlite3_column_value(source.current(), column), rc.type);
    } catch (const DatabaseFault&) {
        throw;
    } catch (const Error& e) {
        throw Error(detail::placedNotMoney(source.db->db, e.what()));
    }
}

std::optional<std::string_view> Statement::columnText(int column) const {
    const Impl& source = impl_->rowSource();
    const SqlType& type = source.c.columns.at(static_cast<std::size_t>(column)).type;
    if (type.known() && !type.isText()) return std::nullopt;
    // One look-up of the column's value, then its text: each sqlite3_column_* call finds
    // the column again.
    sqlite3_value* v = sqlite3_column_value(source.current(), column);
    if (sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(v)));
}

bool Statement::columnIsNull(int column) const {
    const Impl& source = impl_->rowSource();
    (void)source.c.columns.at(static_cast<std::size_t>(column));
    return sqlite3_column_type(source.current(), column) == SQLITE_NULL;
}

std::int64_t Statement::rowsAffected() const { return impl_->changes; }
const std::string& Statement::translated() const { return impl_->c.sql; }

std::string Statement::translation(Database& db, std::string_view sql) {
    Impl impl;
    impl.db = db.impl_.get();
    impl.text = std::string(sql);
    try {
        int parameterCount = 0;
        const auto parsed = detail::parseBatch(sql, parameterCount);
        if (parsed.size() != 1) impl.cannotTranslate("the text holds no statement or more than one");
        return detail::translate(*parsed[0], *impl.db->cat, parameterCount).sql;
    } catch (const detail::TranslateError& e) {
        impl.cannotTranslate(e.what());
    }
}

}  // namespace tsql
