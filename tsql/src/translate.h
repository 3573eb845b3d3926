// T-SQL text to SQLite: the parser of the T-SQL the packages carry and the
// translator that turns one parsed statement into SQLite statements.
#pragma once

#include "catalog.h"
#include "coerce.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_context;
struct sqlite3_value;

namespace tsql::detail {

// Why a text cannot be translated (the caller names the statement).
class TranslateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
};

struct Expr;
struct ExactOperation;

// One call of a built-in function as its row's rules see it while it is translated.
class Call {
public:
    virtual ~Call() = default;
    virtual const Expr& expr() const = 0;  // the call: its name, arguments, DISTINCT
    virtual SqlType hint() const = 0;      // the type its place expects (Unknown: none)
    virtual SqlType type(std::size_t i) = 0;
    // Argument i as SQLite takes it: as it is (the hint types a parameter or a literal), as
    // text (a number or a datetime converted as the server converts it), converted to a type
    // (text taken for a number or a datetime; `always`: whatever its type), or as an operand
    // of the exact functions read as type `as` (`scaled`: it comes scaled, see exactOperand).
    virtual std::string arg(std::size_t i, const SqlType& hint = {}) = 0;
    virtual std::string text(std::size_t i) = 0;
    virtual std::string converted(std::size_t i, const SqlType& to, bool always = false) = 0;
    virtual std::string exact(std::size_t i, const SqlType& as, bool& scaled) = 0;
    // Argument i, when it is exact arithmetic (an operator or a minus sign), as the operands
    // and the operation of tsql_exact; false for any other argument.
    virtual bool exactParts(std::size_t i, std::string& left, std::string& right, ExactOperation& op) = 0;
    // Whether argument i, an exact number, may travel through SQLite as the text of its digits.
    virtual bool travelsAsText(std::size_t i) = 0;
};

// A function of SQLite that a built-in function's translation calls, registered on every
// connection.
struct SqliteFunction {
    const char* name = nullptr;
    int args = 0;
    bool deterministic = true;
    void (*call)(sqlite3_context*, int, sqlite3_value**) = nullptr;
    bool session = false;  // its user data is the connection's session
};

// A built-in function of T-SQL that the layer carries, as SQLite's own function table holds
// one: its name, the arguments it takes, the type of its result, how a call is written for
// SQLite, and the SQLite function of its own that it calls (the aggregates call the exact
// arithmetic's, registered with it, or SQLite's own).
struct BuiltIn {
    std::string_view name;  // upper case
    std::size_t least = 0, most = 0;
    bool aggregate = false;
    bool namesDatePart = false;  // its first argument names a date part, not a column
    SqlType (*type)(Call&) = nullptr;
    std::string (*sqlite)(Call&) = nullptr;
    // What it refuses beyond its argument count, in the server's words (a date part, a property).
    void (*check)(const Expr&) = nullptr;
    SqliteFunction callback;
};
inline constexpr std::size_t kAnyNumber = 1000000;  // `most` of COALESCE

// Every built-in function; the one of a name in upper case (nullptr: none).
std::span<const BuiltIn> builtIns();
const BuiltIn* builtIn(std::string_view name);

// A name as SQLite reads it: in double quotes, a double quote in it doubled.
std::string quoteId(std::string_view name);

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
