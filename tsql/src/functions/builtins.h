// The built-in functions of T-SQL that the layer carries, one row each in builtIns() as
// SQLite's own function table holds one: its name, the arguments it takes, the type of its
// result, how a call is written for SQLite, what it refuses, and the SQLite function of its
// own that a call goes to. The rows, their rules and their callbacks are in builtins.cpp; the
// parser, the translator and every connection's registration read them.
#pragma once

#include "functions/sqlite_functions.h"
#include "tsql/value.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tsql::detail {

struct Expr;
struct ExactOperation;
struct BuiltIn;

// One call of a built-in function as its row's rules see it while it is translated.
class Call {
public:
    explicit Call(const BuiltIn& row) : row_(row) {}
    virtual ~Call() = default;
    const BuiltIn& row() const { return row_; }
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

private:
    const BuiltIn& row_;
};

// The arguments that a row's writer gives the SQLite function of its own.
template <std::size_t N>
using Arguments = std::array<std::string, N>;

// A row's SQLite function of its own, and the call of it that a call of the row is written
// as: registered with as many arguments as its writer gives (see own() in builtins.cpp).
struct OwnFunction {
    SqliteFunction function;
    std::string (*write)(Call&) = nullptr;
};

struct BuiltIn {
    std::string_view name;  // upper case
    std::size_t least = 0, most = 0;
    bool aggregate = false;
    bool namesDatePart = false;  // its first argument names a date part, not a column
    SqlType (*type)(Call&) = nullptr;
    // How a call is written for SQLite where it is no call of a function of its own (the
    // aggregates call the exact arithmetic's or SQLite's own).
    std::string (*sqlite)(Call&) = nullptr;
    // What it refuses beyond its argument count, in the server's words (a date part, a property).
    void (*check)(const Expr&) = nullptr;
    OwnFunction own;

    // A call written for SQLite.
    std::string write(Call& c) const { return own.write ? own.write(c) : sqlite(c); }
};
inline constexpr std::size_t kAnyNumber = 1000000;  // `most` of COALESCE

// Every built-in function; the one of a name in upper case (nullptr: none).
std::span<const BuiltIn> builtIns();
const BuiltIn* builtIn(std::string_view name);

// A function's name in lower case, as SQL Server names it in messages and SQLite's own
// functions are called.
std::string lowerName(std::string name);

// Whether a function of that name (upper case) is an aggregate.
bool isAggregate(const std::string& f);

}  // namespace tsql::detail
