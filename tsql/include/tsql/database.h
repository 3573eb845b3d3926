// One database of the embedded server: a SQLite file that behaves, for the T-SQL
// that the packages carry, as a SQL Server database does.
#pragma once

#include "tsql/value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tsql {

// The file of the database `catalog` on the server kept in `serverFolder`: an existing
// file whose name matches without regard to case, else the file to create, named as given.
std::filesystem::path databaseFile(const std::filesystem::path& serverFolder, std::string_view catalog);
// True when `catalog` names an existing database of the server.
bool databaseExists(const std::filesystem::path& serverFolder, std::string_view catalog);

// A column of a table as it was declared in T-SQL.
struct ColumnInfo {
    std::string name;
    SqlType type;
    bool nullable = true;
    bool identity = false;
    bool key = false;  // part of the primary key, a unique constraint or a unique index
};

class Catalog;
class Statement;

class Database {
public:
    enum class Mode { OpenExisting, CreateIfMissing };

    // Opens the database `catalog` of the server folder (see databaseFile).
    Database(const std::filesystem::path& serverFolder, std::string_view catalog,
             Mode mode = Mode::OpenExisting);
    // Opens a database file directly; `catalog` is the name the statements' three-part names must use.
    static Database openFile(const std::filesystem::path& file, std::string_view catalog,
                             Mode mode = Mode::OpenExisting);
    ~Database();
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& catalog() const;
    const std::filesystem::path& file() const;
    // What the operator should know about the file, one line each, found when it was opened: a
    // unique index whose keys compare equal under the rules of a newer build, kept under its
    // former rule until they are mended (the line names the table, the index and the keys).
    const std::vector<std::string>& notices() const;

    // A connection reads its file through a memory map, which spares scans, joins and sorts a
    // system call a page. Each read that begins after another connection's commit maps the
    // file anew, though, which costs a connection that reads a few rows between the commits
    // of others (a data task's lookups while another step commits every row) far more than
    // it spares: such a connection reads its pages by calls from then on.
    void readPagesByCalls();

    // Explicit transactions: statements between begin() and commit() are committed together.
    // begin() takes the write lock at once; a connection that finds the database locked by
    // another connection's writer waits until that one is done, without a time limit.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Runs a T-SQL script: batches separated by lines holding GO alone, each batch
    // one or more statements. Returns the rows affected by the last statement.
    std::int64_t executeScript(std::string_view script);
    // Runs one T-SQL statement without parameters.
    std::int64_t execute(std::string_view sql);

    // True after SET NOCOUNT ON on this connection, until SET NOCOUNT OFF: a caller shows no
    // counts of the rows that statements change.
    bool noCount() const;

    bool tableExists(std::string_view table) const;
    // The columns of a table in declaration order, each marked when it belongs to one of
    // the table's unique keys; throws Error for an unknown table.
    std::vector<ColumnInfo> tableColumns(std::string_view table) const;

    sqlite3* handle() const;
    Catalog& catalogInfo() const;

    struct Impl;  // internal

private:
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend class Statement;
};

// A T-SQL statement translated once, when prepared, and run any number of times.
class Statement {
public:
    // Translates and prepares; throws Error naming the statement and the reason.
    Statement(Database& db, std::string_view sql);
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int parameterCount() const;
    // Binds parameter `index` (from 1). A value that the target column refuses is
    // reported by the next step() with SQL Server's message.
    void bind(int index, const Value& value);
    // As bind(index, Value::text(text)), converted straight into the text the statement
    // keeps for the parameter (cut and padded in place, its buffer reused row after row).
    void bindText(int index, std::string_view text);
    // As bind(index, Value::null()), without a value made for it.
    void bindNull(int index);
    void clearBindings();

    // Makes a query (a SELECT without parameters) read its rows ahead: its first step() runs
    // it to its end into a temporary table of the connection, which SQLite keeps in a few pages
    // of memory and beyond them in a temporary file of its own (deleted with the connection),
    // and each step() hands out the next row from there. The rows are the database's as it
    // stood at that first step, yet no read of the database stays open while they are handed
    // out: a read held open from row to row keeps the commits of every other connection from
    // being folded back out of the write-ahead log into the database, so that the log grows
    // with each of them and each page read searches it. reset() and the statement's end let
    // the rows go (a statement that reads ahead ends before its database); after reset() the
    // next step() reads them anew. Throws Error for a statement that is no such query.
    void readAhead();

    // Runs to the next row: true when a row is there, false when the statement is done.
    // Throws Error with SQL Server's message when the database refuses the statement.
    bool step();
    // Ready to run again; bindings are kept.
    void reset();

    int columnCount() const;
    const std::string& columnName(int column) const;  // from 0
    const SqlType& columnType(int column) const;
    Value column(int column) const;                   // from 0, of the current row
    // The column of the current row when it holds text that column() would give as text
    // (a text column, or an expression of no declared type), without a copy: valid until
    // the next step() or reset(). Nullopt for Null and for values of other kinds.
    std::optional<std::string_view> columnText(int column) const;
    // True when the column of the current row is Null (column() would give Null).
    bool columnIsNull(int column) const;
    std::int64_t rowsAffected() const;

    // The SQLite text the statement was translated into (for diagnostics and tests).
    const std::string& translated() const;
    // The SQLite text that one statement translates into, without preparing it: for the tests
    // of what the translation writes for statements nested deeper than SQLite's parser takes.
    // Throws Error as the constructor does for a statement that cannot be translated.
    static std::string translation(Database& db, std::string_view sql);

    struct Impl;  // internal

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tsql
