// Statements of a connection: a T-SQL statement translated, prepared and run with SQL Server's
// rules (DDL as one unit, IF and blocks statement by statement, identity values consumed by a
// failed insert, unique keys checked at the end of an UPDATE), its parameters bound, its rows
// read; and scripts, batch by batch.
#include "database_impl.h"

#include "ast.h"
#include "coerce.h"
#include "null_keys.h"
#include "schema_text.h"
#include "sqlite_text.h"
#include "stack/native_stack.h"

#include "files/file_error.h"
#include "tsql/sqlite_files.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <optional>
#include <limits>

namespace tsql {

namespace {

std::string shortText(std::string_view sql) {
    std::string s;
    for (const char c : sql) {
        if (s.size() >= 80) break;
        s += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    }
    return s;
}

// Why SQLite would not take a statement's translation, in this layer's words: most are its
// limits, named by the construct of the statement that meets them (`nesting`: what the
// statement nests most deeply, for the depth of SQLite's parser). The translation itself is
// never shown: it is not what the user wrote.
std::string refusedTranslation(std::string_view sqlite, const std::string& nesting, bool boundByStack) {
    const auto says = [&](std::string_view part) { return sqlite.find(part) != std::string_view::npos; };
    if (boundByStack && says("Expression tree is too large")) return std::string(detail::kTooDeepForStack);
    if (says("parser stack overflow") || says("Expression tree is too large"))
        return "the statement nests too deeply for the database's parser: " + nesting +
               " (it takes about 30 levels of functions, fewer of CASE expressions, comparisons and subqueries)";
    if (says("tables in a join")) return "a query of more than 64 tables (its joins and subqueries together) is not supported";
    if (says("too many columns in result set"))
        return "a query of more than 2000 columns in its select list is not supported";
    if (says("too many columns on")) return "a table of more than 2000 columns is not supported";
    if (says("too many terms in ORDER BY")) return "an ORDER BY of more than 2000 items is not supported";
    if (says("too many terms in GROUP BY")) return "a GROUP BY of more than 2000 items is not supported";
    if (says("too many arguments on function")) return "a function call of more than 100 arguments is not supported";
    if (says("too many SQL variables")) return "a statement of more than 32766 parameters is not supported";
    if (says("string or blob too big")) return "the statement is longer than the database takes";
    if (says("ORDER BY term out of range") || says("GROUP BY term out of range"))
        return "an ORDER BY or GROUP BY position is out of range of the number of items in the select list";
    return "the database could not prepare its translation (" + std::string(sqlite) + ")";
}

// SQLite parses, checks and codes an expression tree by recursion, a level at a time, in
// frames of at most this many bytes together.
constexpr std::size_t kSqliteLevelFrame = 256;
constexpr int kSqliteExpressionDepth = 1000;  // SQLite's own bound (SQLITE_MAX_EXPR_DEPTH)

// Bounds the depth of the expression trees that the connection takes by the stack that the
// calling thread has left, so that a statement too deep for it is refused ("Expression tree
// is too large") before SQLite's recursion exhausts it. Returns whether the stack bounds it
// more than SQLite does.
bool boundExpressionDepth(sqlite3* db) {
    const std::size_t levels = quarn::stack::left() / kSqliteLevelFrame;
    const int depth = static_cast<int>(std::min<std::size_t>(levels, kSqliteExpressionDepth));
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, std::max(depth, 1));  // 0 would lift the bound
    return depth < kSqliteExpressionDepth;
}

}  // namespace

// ---- Statement ------------------------------------------------------------------------

struct Statement::Impl {
    Database::Impl* db = nullptr;
    std::string text;
    Compiled c;
    sqlite3_stmt* stmt = nullptr;
    std::vector<std::string> bindErrors;
    // The text bound to each parameter, kept here so that SQLite need not copy it.
    std::vector<std::string> boundText;
    bool finished = false;
    bool running = false;  // a run of the statement has begun and not ended (Statement::step)
    std::int64_t changes = 0;
    // IF and BEGIN ... END: the statements of the flow still to run, the next one last; and
    // when the statement hands out rows (`keepsRows`), the SELECT of the flow that gives them.
    bool keepsRows = false;
    std::vector<std::shared_ptr<const detail::Stmt>> pending;
    std::unique_ptr<Impl> rows;
    bool rowsDone = false;
    // What an IF statement's condition nests most deeply, for a refusal of its translation.
    std::string nesting;
    // A query that reads its rows ahead (Statement::readAhead): the temporary table that holds
    // them once its first step ran, and the statement that hands them out from there.
    bool readsAhead = false;
    std::string aheadTable;
    sqlite3_stmt* aheadRows = nullptr;

    ~Impl() {
        dropRowsAhead();
        sqlite3_finalize(stmt);
    }

    // The statement whose columns and rows the caller reads: a flow's SELECT, or this one.
    const Impl& rowSource() const { return rows ? *rows : *this; }
    // The SQLite statement that holds the current row.
    sqlite3_stmt* current() const { return aheadRows ? aheadRows : stmt; }

    [[noreturn]] void cannotTranslate(const std::string& why) const {
        throw Error("Cannot translate statement \"" + shortText(text) + "\": " + why);
    }

    // Translates the parsed statement and prepares its translation. The parsed tree is let go
    // once translated where this holds the last of it: a long statement's tree takes many
    // times its text, and SQLite's preparing takes as much again. A refusal of SQLite's
    // reads the text anew for what nests in it.
    void compile(std::shared_ptr<const detail::Stmt> parsed, int parameterCount) {
        try {
            c = detail::translate(*parsed, *db->cat, parameterCount);
        } catch (const detail::TranslateError& e) {
            cannotTranslate(e.what());
        }
        if (c.kind == Compiled::Kind::Control && c.isIf) nesting = detail::deepestNesting(*parsed);
        parsed.reset();
        if (c.kind == Compiled::Kind::Query || c.kind == Compiled::Kind::Dml) {
            const bool bound = boundExpressionDepth(db->db);
            if (sqlite3_prepare_v3(db->db, c.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
                // Preparing reads the schema: a database that cannot be read fails here.
                db->throwIfFault("read");
                const std::string refusal = sqlite3_errmsg(db->db);
                cannotTranslate(refusedTranslation(refusal, deepestNestingOf(text), bound));
            }
        }
        bindErrors.assign(c.params.size(), {});
        boundText.assign(c.params.size(), {});
    }

    // What nests most in the statement's text, read anew.
    static std::string deepestNestingOf(const std::string& statement) {
        try {
            int parameterCount = 0;
            const auto parsed = detail::parseBatch(statement, parameterCount);
            return parsed.size() == 1 ? detail::deepestNesting(*parsed[0]) : std::string();
        } catch (const detail::TranslateError&) {
            return {};
        }
    }

    bool step();
    bool stepAhead();
    void readRowsAhead();
    void dropRowsAhead() noexcept;
    std::exception_ptr readAheadRefusal(int code) const;
    void runDdl();
    bool stepControl();
    void consumeIdentities(std::int64_t tried);
    void takeBranches(const Compiled& control, const std::string& nesting);
    void updateWithKeysCheckedAtEnd();
};

namespace {

// Runs one parsed statement to its end (scripts, IF branches); returns the rows it changed.
std::int64_t runParsed(Database::Impl* db, std::shared_ptr<const detail::Stmt> parsed) {
    Statement::Impl st;
    st.db = db;
    st.text = detail::sourceText(*parsed);
    st.compile(std::move(parsed), 0);
    while (st.step()) {
    }
    return st.changes;
}

// The key values that rows hold more than once, for the message of a unique index that
// cannot be built over them: "(1, EUR, 2003-01-01 00:00:00.000)", at most ten and then
// "and more".
std::string duplicateKeyValues(sqlite3* db, const detail::Compiled::DuplicateKeys& check) {
    constexpr int kShown = 10;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, check.query.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return {};
    }
    std::vector<std::string> keys;
    bool more = false;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (static_cast<int>(keys.size()) == kShown) {
            more = true;
            break;
        }
        std::string key = "(";
        for (std::size_t i = 0; i < check.types.size(); ++i) {
            const Value v = detail::fromSqlite(sqlite3_column_value(st, static_cast<int>(i)), check.types[i]);
            key += (i ? ", " : "") + (v.isNull() ? std::string("NULL") : v.toString());
        }
        keys.push_back(key + ")");
    }
    sqlite3_finalize(st);
    if (keys.empty()) return {};
    std::string text = keys.size() == 1 ? " The duplicate key value is " : " The duplicate key values are ";
    for (std::size_t i = 0; i < keys.size(); ++i)
        text += (i == 0 ? "" : i + 1 == keys.size() && !more ? " and " : ", ") + keys[i];
    return text + (more ? " and more." : ".");
}

}  // namespace

namespace {

// The CREATE TABLE text of a table as this layer writes it, with the DEFAULT of one column
// replaced by `literal` (taken away when it is empty); nullopt when no column has that name.
// The text is read token by token: quoted names and texts pass whole, the columns are the
// parts between the commas within the outer parentheses, each beginning with its quoted
// name, and a column's DEFAULT stands last in it.
std::optional<std::string> withColumnDefault(const std::string& sql, const std::string& column,
                                             const std::string& literal) {
    int depth = 0;
    std::string name;
    bool named = false;
    std::size_t defaultAt = std::string::npos;
    const auto endOfColumn = [&](std::size_t at) -> std::optional<std::string> {
        if (!named || !iequals(name, column)) return std::nullopt;
        const std::size_t cut = defaultAt == std::string::npos ? at : defaultAt;
        return sql.substr(0, cut) + (literal.empty() ? "" : " DEFAULT " + literal) + sql.substr(at);
    };
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '"' || c == '\'') {
            detail::QuotedToken token = detail::readQuoted(sql, i);
            if (c == '"' && depth == 1 && !named) {
                name = std::move(token.inside);
                named = true;
            }
            i = token.close;
        } else if (c == '(') {
            if (++depth == 1) named = false, defaultAt = std::string::npos;
        } else if ((c == ',' || c == ')') && depth == 1) {
            if (auto changed = endOfColumn(i)) return changed;
            named = false;
            defaultAt = std::string::npos;
            if (c == ')') --depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 1 && c == ' ' && i + 9 <= sql.size() && iequals(std::string_view(sql).substr(i + 1, 7), "DEFAULT") &&
                   sql[i + 8] == ' ') {
            defaultAt = i;
        }
    }
    return std::nullopt;
}

// Gives the columns their new defaults in the tables' declarations, which SQLite reads its
// defaults from: the schema's text is written anew, as SQLite provides for a change that
// leaves the table's rows as they are, and its version moved on so that every connection
// reads it again.
void changeDefaults(Database::Impl* db, const std::vector<Compiled::DefaultChange>& changes) {
    for (const auto& change : changes)
        detail::rewriteTableSql(
            *db, change.table,
            [&](const std::string& sql) {
                auto changed = withColumnDefault(sql, change.column, change.literal);
                if (!changed)
                    throw Error("Cannot change the default of column '" + change.column + "' of table '" +
                                change.table + "': the table's declaration does not name it");
                return std::move(*changed);
            },
            [&](const std::string& why) {
                db->throwIfFault("write to");
                throw Error("Cannot change a column's default: " + why);
            });
}

}  // namespace

void Statement::Impl::runDdl() {
    db->exec("SAVEPOINT tsql_ddl");
    try {
        for (std::size_t i = 0; i < c.ddl.size(); ++i) {
            if (sqlite3_exec(db->db, c.ddl[i].c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
                // SQLite's unique index takes keys with a Null twice, the server's does not.
                for (const auto& check : c.duplicateKeys)
                    if (check.ddl == i && check.nullable)
                        if (const std::string values = duplicateKeyValues(db->db, check); !values.empty())
                            throw Error(check.message + values);
                continue;
            }
            db->throwIfFault("write to");
            const int code = sqlite3_extended_errcode(db->db);  // before message() asks the catalogue
            std::string msg = db->message(&c);
            if (code == SQLITE_CONSTRAINT_UNIQUE)
                for (const auto& check : c.duplicateKeys)
                    if (check.ddl == i) {
                        const std::string values = duplicateKeyValues(db->db, check);
                        if (!values.empty()) msg = check.message + values;
                    }
            throw Error(msg);
        }
        changeDefaults(db, c.defaultChanges);
        db->cat->invalidate();
        detail::keepNullKeysUnique(db->db, *db->cat);
        db->exec("RELEASE tsql_ddl");
    } catch (...) {
        sqlite3_exec(db->db, "ROLLBACK TO tsql_ddl; RELEASE tsql_ddl", nullptr, nullptr, nullptr);
        db->cat->invalidate();
        throw;
    }
    db->cat->invalidate();
}

// SQLite checks a unique index row by row as an UPDATE writes, the server once the statement
// is done: `SET K = K + 1` over keys 1, 2, 3 meets 2 on its way. When a row by row check
// refused an update, it runs again without the table's unique indexes, which are then built
// anew; a key that the statement's result holds twice fails there, naming its constraint.
// An index is dropped by its name through quoteId and built again from the CREATE statement
// that the schema holds for it (one statement, as this layer wrote it).
void Statement::Impl::updateWithKeysCheckedAtEnd() {
    std::vector<std::pair<std::string, std::string>> indexes;  // name, CREATE statement
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(db->db,
                           "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL",
                           -1, &list, nullptr) != SQLITE_OK)
        throw Error(sqlite3_errmsg(db->db));
    sqlite3_bind_text(list, 1, c.table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(list) == SQLITE_ROW) {
        const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(list, 1));
        if (sql.rfind("CREATE UNIQUE", 0) == 0)
            indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)), sql);
    }
    sqlite3_finalize(list);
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
        detail::keepNullKeysUnique(db->db, *db->cat);
        db->exec("RELEASE tsql_keys");
    } catch (...) {
        sqlite3_exec(db->db, "ROLLBACK TO tsql_keys; RELEASE tsql_keys", nullptr, nullptr, nullptr);
        detail::keepNullKeysUnique(db->db, *db->cat);
        throw;
    }
}

// An INSERT that a key or a Null refused has consumed the identity values of the rows it
// tried, as the server's does: SQLite rolled the statement back, sequence and all, so the
// table's sequence moves on by as many (from the highest of its sequence and its rows, as
// SQLite takes the next value from there).
void Statement::Impl::consumeIdentities(std::int64_t tried) {
    if (tried <= 0) return;
    sqlite3_stmt* st = nullptr;
    const std::string query = "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0),"
                              " coalesce((SELECT max(rowid) FROM main." + detail::quoteId(c.table) + "), 0))";
    if (sqlite3_prepare_v2(db->db, query.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return;
    }
    sqlite3_bind_text(st, 1, c.table.c_str(), -1, SQLITE_TRANSIENT);
    const std::int64_t next = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) + tried : tried;
    sqlite3_finalize(st);
    // sqlite_sequence has no key of its own: its row is changed, or made when there is none.
    for (const char* write : {"UPDATE sqlite_sequence SET seq = ?2 WHERE name = ?1",
                              "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE NOT EXISTS"
                              " (SELECT 1 FROM sqlite_sequence WHERE name = ?1)"}) {
        st = nullptr;
        if (sqlite3_prepare_v2(db->db, write, -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, c.table.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, next);
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
    }
}

// The branches that a control statement runs, put before the statements still pending: IF's
// by its condition, a block's every one, in order.
void Statement::Impl::takeBranches(const Compiled& control, const std::string& conditionNesting) {
    if (!control.isIf) {
        pending.insert(pending.end(), control.branches.rbegin(), control.branches.rend());
        return;
    }
    sqlite3_stmt* cond = nullptr;
    const bool bound = boundExpressionDepth(db->db);
    if (sqlite3_prepare_v2(db->db, control.sql.c_str(), -1, &cond, nullptr) != SQLITE_OK) {
        db->throwIfFault("read");
        cannotTranslate(refusedTranslation(sqlite3_errmsg(db->db), conditionNesting, bound));
    }
    const int rc = sqlite3_step(cond);
    const bool truth = rc == SQLITE_ROW && sqlite3_column_int(cond, 0) != 0;
    if (rc != SQLITE_ROW) {
        const auto failure = db->refusal(sqlite3_extended_errcode(db->db), "read", &control);
        sqlite3_finalize(cond);
        std::rethrow_exception(failure);
    }
    sqlite3_finalize(cond);
    const std::size_t branch = truth ? 0 : 1;
    if (branch < control.branches.size()) pending.push_back(control.branches[branch]);
}

// Runs the flow of IF and BEGIN ... END statement by statement, each translated when its
// turn comes (so that it sees the tables the ones before it made). A SELECT on the way
// hands out its rows when the statement keeps them, as the server returns its result set;
// otherwise (a script) it runs to its end like any other statement.
bool Statement::Impl::stepControl() {
    if (rows && !rowsDone) {
        if (rows->step()) return true;
        rowsDone = true;
    }
    while (!pending.empty()) {
        const std::shared_ptr<const detail::Stmt> next = pending.back();
        pending.pop_back();
        auto st = std::make_unique<Impl>();
        st->db = db;
        st->text = detail::sourceText(*next);
        st->compile(next, 0);
        if (st->c.kind == Compiled::Kind::Control) {
            takeBranches(st->c, st->nesting);
            continue;
        }
        if (keepsRows && st->c.kind == Compiled::Kind::Query) {
            rows = std::move(st);
            rowsDone = false;
            if (rows->step()) return true;
            rowsDone = true;
            continue;
        }
        while (st->step()) {
        }
        changes = st->changes;
    }
    return false;
}

// The query runs to its end at once into a temporary table whose columns declare no type, so
// that each value is kept as the query gave it; the rows then come from that table in the
// order the query gave them. Its read of the database ends with that statement.
void Statement::Impl::readRowsAhead() {
    static std::atomic<unsigned long> tables{0};
    const std::string name = "__read_ahead_" + std::to_string(++tables);
    std::string columns;
    for (std::size_t i = 0; i < c.columns.size(); ++i) columns += (i ? ", c" : "c") + std::to_string(i);
    db->exec("CREATE TEMP TABLE " + detail::quoteId(name) + " (" + columns + ")", "read");
    aheadTable = name;
    sqlite3_stmt* fill = nullptr;
    const std::string into = "INSERT INTO temp." + detail::quoteId(name) + " ";
    if (sqlite3_prepare_v2(db->db, (into + c.sql).c_str(), -1, &fill, nullptr) != SQLITE_OK) {
        const auto failure = db->refusal(sqlite3_extended_errcode(db->db), "read", &c);
        dropRowsAhead();
        std::rethrow_exception(failure);
    }
    if (sqlite3_step(fill) != SQLITE_DONE) {
        const auto failure = readAheadRefusal(sqlite3_extended_errcode(db->db));
        sqlite3_finalize(fill);
        dropRowsAhead();
        std::rethrow_exception(failure);
    }
    sqlite3_finalize(fill);
    const std::string read = "SELECT * FROM temp." + detail::quoteId(name) + " ORDER BY rowid";
    if (sqlite3_prepare_v2(db->db, read.c_str(), -1, &aheadRows, nullptr) != SQLITE_OK) {
        const auto failure = db->refusal(sqlite3_extended_errcode(db->db), "read", &c);
        dropRowsAhead();
        std::rethrow_exception(failure);
    }
}

// Why the rows could not be read ahead: a temporary folder without space (or that cannot be
// written) is named as such, anything else is the database's own refusal.
std::exception_ptr Statement::Impl::readAheadRefusal(int code) const {
    const int primary = code & 0xff;
    if (primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) {
        const std::string folder = temporaryFolderPath();
        const std::string head = "Cannot read database '" + db->catalog + "' (" + db->file.string() + "): ";
        if (folder.empty())
            return std::make_exception_ptr(DatabaseFault(
                head + "no folder for temporary files can be written (" + temporaryFolderCandidates() +
                "), where the rows that a task reads from a table are kept while it runs"));
        const std::string kept = head + "the rows read from it could not be kept in a temporary file in " + folder + ": ";
        if (const std::string why = quarn::files::fileSystemFull(folder, sqlite3_system_errno(db->db)); !why.empty())
            return std::make_exception_ptr(DatabaseFault(kept + why));
        // The temporary file grew past this process's file-size limit (`ulimit -f`): only it
        // is written here, the database file is only read, whatever its own size.
        rlimit limit{};
        const bool limited = getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
        if (limited && (sqlite3_system_errno(db->db) == EFBIG || code == SQLITE_IOERR_WRITE || primary == SQLITE_FULL))
            return std::make_exception_ptr(DatabaseFault(kept + "the temporary file reached this process's file-size limit of " +
                                                         std::to_string(limit.rlim_cur) + " bytes (" +
                                                         std::strerror(EFBIG) + ")"));
    }
    return db->refusal(code, "read", &c);
}

void Statement::Impl::dropRowsAhead() noexcept {
    sqlite3_finalize(aheadRows);
    aheadRows = nullptr;
    if (aheadTable.empty()) return;
    const std::string drop = "DROP TABLE IF EXISTS temp." + detail::quoteId(aheadTable);
    sqlite3_exec(db->db, drop.c_str(), nullptr, nullptr, nullptr);
    aheadTable.clear();
}

// The next row read ahead; once they are all handed out, the table is dropped, and the
// next step reads them anew, as the query itself would run again.
bool Statement::Impl::stepAhead() {
    if (!aheadRows) readRowsAhead();
    const int rc = sqlite3_step(aheadRows);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        dropRowsAhead();
        return false;
    }
    const auto failure = db->refusal(sqlite3_extended_errcode(db->db), "read", &c);
    sqlite3_reset(aheadRows);
    std::rethrow_exception(failure);
}

bool Statement::Impl::step() {
    for (const auto& e : bindErrors)
        if (!e.empty()) throw Error(e);
    if (readsAhead) return stepAhead();
    if (c.kind == Compiled::Kind::Query || c.kind == Compiled::Kind::Dml) {
        db->session.rowsCounted = 0;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) {
            changes = c.kind == Compiled::Kind::Dml ? sqlite3_changes64(db->db) : 0;
            if (c.identityInsert && changes > 0)
                db->session.identity = db->session.scopeIdentity = sqlite3_last_insert_rowid(db->db);
            return false;
        }
        const int ext = sqlite3_extended_errcode(db->db);
        const auto failure = db->refusal(ext, c.kind == Compiled::Kind::Query ? "read" : "write to", &c);
        sqlite3_reset(stmt);
        // (A second key with a Null is refused by a trigger of the key: see null_keys.h.)
        if (c.update &&
            (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY || ext == SQLITE_CONSTRAINT_TRIGGER)) {
            updateWithKeysCheckedAtEnd();
            return false;
        }
        if (c.identityInsert && (ext & 0xff) == SQLITE_CONSTRAINT)
            consumeIdentities(c.countsRows ? db->session.rowsCounted : 1);
        std::rethrow_exception(failure);
    }
    if (c.kind == Compiled::Kind::Control) {
        if (!finished) {
            finished = true;
            changes = 0;
            rows.reset();
            pending.clear();
            takeBranches(c, nesting);
        }
        return stepControl();
    }
    if (finished) return false;
    finished = true;
    changes = 0;
    if (c.kind == Compiled::Kind::Ddl) runDdl();
    if (c.noCount) db->session.noCount = *c.noCount;
    return false;
}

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
    switch (s.kind) {
    case detail::Stored::Kind::Null: sqlite3_bind_null(impl_->stmt, index); break;
    case detail::Stored::Kind::Integer: sqlite3_bind_int64(impl_->stmt, index, s.i); break;
    case detail::Stored::Kind::Real: sqlite3_bind_double(impl_->stmt, index, s.f); break;
    case detail::Stored::Kind::Text: {
        std::string& kept = impl_->boundText[static_cast<std::size_t>(index - 1)];
        kept = std::move(s.s);
        sqlite3_bind_text(impl_->stmt, index, kept.data(), static_cast<int>(kept.size()), SQLITE_STATIC);
        break;
    }
    }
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
    if (impl_->stmt) sqlite3_bind_text(impl_->stmt, index, kept.data(), static_cast<int>(kept.size()), SQLITE_STATIC);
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

void Statement::readAhead() {
    if (impl_->c.kind != Compiled::Kind::Query || !impl_->stmt || impl_->c.columns.empty() || parameterCount() > 0)
        throw Error("Cannot read the rows of statement \"" + shortText(impl_->text) +
                    "\" ahead: only a SELECT without parameters reads its rows ahead");
    impl_->readsAhead = true;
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

std::int64_t Database::executeScript(std::string_view script) {
    std::int64_t changes = 0;
    for (const auto& batch : detail::splitBatches(script)) {
        int parameterCount = 0;
        std::vector<std::shared_ptr<const detail::Stmt>> parsed;
        try {
            parsed = detail::parseBatch(batch, parameterCount);
        } catch (const detail::TranslateError& e) {
            throw Error("Cannot translate batch \"" + shortText(batch) + "\": " + e.what());
        }
        if (parameterCount > 0) throw Error("Cannot run batch \"" + shortText(batch) + "\": a script takes no parameters");
        impl_->session.scopeIdentity.reset();  // a batch is a scope
        for (auto& stmt : parsed) {
            const std::string text = detail::sourceText(*stmt);
            try {
                changes = runParsed(impl_.get(), std::move(stmt));  // let go once translated
            } catch (const DatabaseFault&) {
                throw;  // the database, not the statement, failed: its line says which
            } catch (const Error& e) {
                const std::string what = e.what();
                if (what.rfind("Cannot translate", 0) == 0) throw;
                throw Error(what + " (statement \"" + shortText(text) + "\")");
            }
        }
    }
    return changes;
}

}  // namespace tsql
