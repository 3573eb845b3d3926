// A T-SQL statement compiled for SQLite (Compiled: the SQLite statements, their parameters
// and result columns, and what running them needs besides), and the calls that make it: a
// batch's text parsed into statements (parser.h), one statement translated (translator.h),
// a script split into batches.
#pragma once

#include "catalog/catalog.h"
#include "values/coerce.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsql::detail {

// Why a text cannot be translated (the caller names the statement).
class TranslateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a statement that nests deeper than the stack of the thread allows is told, by the
// parser, the translator and the preparing of its translation alike.
inline constexpr std::string_view kTooDeepForStack =
    "the statement nests too deeply for the stack of this program (ulimit -s)";

struct Stmt;

struct ParamSpec {
    bool typed = false;  // false: bound by the value's own kind
    Target target;
};

struct ResultColumn {
    std::string name;
    SqlType type;
};

struct Compiled {
    enum class Kind { Query, Dml, Ddl, Control, Nothing };
    Kind kind = Kind::Nothing;
    std::string sql;               // Query, Dml; Control: the condition as a SELECT (empty for a block)
    std::vector<std::string> ddl;  // Ddl: run in order, as one unit
    std::vector<ParamSpec> params; // by parameter number - 1
    std::vector<ResultColumn> columns;
    // Control: IF runs thenBranch or elseBranch by the condition; a block runs branches in order.
    std::vector<std::shared_ptr<const Stmt>> branches;
    bool negate = false;
    bool isIf = false;
    std::optional<bool> noCount;  // Nothing: SET NOCOUNT ON or OFF
    // Dml: the table written and how (for SQL Server's messages)
    std::string table;
    bool update = false;
    bool identityInsert = false;  // an INSERT into a table with an identity column
    // An identity INSERT of more than one row counts the rows it evaluates (tsql_row around
    // each row's first value), so that a failure consumes as many identity values; another
    // INSERT is one row.
    bool countsRows = false;
    // Ddl: for each unique index built over a table's rows, the SQLite query of the key
    // values that rows already hold more than once (their types to show them by), and the
    // head of SQL Server's message when the index cannot be built for them.
    struct DuplicateKeys {
        std::size_t ddl = 0;  // the position of the CREATE UNIQUE INDEX in `ddl`
        std::string query;
        std::vector<SqlType> types;
        std::string message;
        bool nullable = false;  // a column of the key takes Nulls, which SQLite's index does not compare
    };
    std::vector<DuplicateKeys> duplicateKeys;
    // Ddl: defaults given to or taken from a column of a table already made, applied after
    // `ddl` to the table's declaration in the schema (`literal` the value's SQLite text,
    // empty for none).
    struct DefaultChange {
        std::string table;
        std::string column;
        std::string literal;
    };
    std::vector<DefaultChange> defaultChanges;
    // Ddl: the tables that the statement makes, changes or drops (the connection's checks of
    // their keys are made again for these alone).
    std::vector<std::string> ddlTables;
};

// Parses the statements of one batch (without GO lines).
std::vector<std::shared_ptr<const Stmt>> parseBatch(std::string_view sql, int& parameterCount);

// Translates one statement against the current tables of the catalogue.
Compiled translate(const Stmt& stmt, Catalog& catalog, int parameterCount);

// What a statement nests most deeply, for a refusal that names it: "REPLACE nested 40 levels deep".
std::string deepestNesting(const Stmt& stmt);

// The source text of a parsed statement (for messages).
const std::string& sourceText(const Stmt& stmt);

// Splits a script into batches at lines that hold GO alone.
std::vector<std::string> splitBatches(std::string_view script);

}  // namespace tsql::detail
