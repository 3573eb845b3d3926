// Engine internals: the syntax tree that the compiler builds and the interpreter runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include "stack/native_stack.h"
#include "text/ascii_case.h"
#include "text/utf8.h"
#include "vbs/host_members.h"
#include "vbs/vbs.h"

namespace vbs {

// Names compare without regard to case, as the package model compares them.
using quarn::text::equalNoCase;
using quarn::text::lowerAscii;

enum class Op : std::uint8_t {
    Add, Sub, Mul, Div, IntDiv, Mod, Pow, Concat,
    Eq, Ne, Lt, Gt, Le, Ge, Is,
    And, Or, Xor, Eqv, Imp,
    Neg, Not,
};

enum class Ek : std::uint8_t {
    Literal,     // value (a literal or a constant)
    Local,       // slot in the procedure frame
    Global,      // slot in the script-level variables
    External,    // a name bound when the context starts (host global or implicit variable)
    Proc,        // call of a script procedure
    Builtin,     // call of a built-in function
    Index,       // variable(args): array element or default member of an object
    Element,     // (args) after a call or an element, a(0)(1), Split(s)(1): indexes the value it gives
    Member,      // base.name or base.name(args)
    Unary,
    Binary,
    Paren,       // (expr): passed by value
    Nothing,
    Missing,     // an omitted argument
    Name,        // an identifier before name resolution
};

struct Expr {
    Ek kind = Ek::Literal;
    Op op = Op::Add;
    bool hard = false;      // literal or constant (comparison rules)
    bool hasArgs = false;   // written with an argument list
    int line = 0;
    int slot = -1;          // variable slot, procedure or built-in index
    int fallback = -1;      // External: implicit variable slot when the host defines nothing
    bool fallbackGlobal = false;
    int cache = -1;         // call-site cache index (member and item resolution)
    Value value;            // Literal
    std::string name;       // identifier as written (members, errors)
    std::unique_ptr<Expr> base, lhs, rhs;
    std::vector<std::unique_ptr<Expr>> args;

    // A variable of the procedure, the script or the host.
    bool isVariable() const { return kind == Ek::Local || kind == Ek::Global || kind == Ek::External; }
};
using ExprP = std::unique_ptr<Expr>;

enum class Sk : std::uint8_t {
    Call, Let, Set, If, For, ForEach, Do, While, Select, Exit, OnErrorResume, OnErrorGoto0, ReDim, Erase,
};
enum class ExitKind : std::uint8_t { For, Do, Proc };
enum class LoopKind : std::uint8_t { None, WhileTop, UntilTop, WhileBottom, UntilBottom };

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

struct Stmt {
    Sk kind = Sk::Call;
    int line = 0;
    ExitKind exit = ExitKind::Proc;
    LoopKind loop = LoopKind::None;
    bool preserve = false;
    ExprP target;  // Let/Set target, For variable, call expression
    ExprP expr;    // value, condition, For start, Select subject
    ExprP to, step;
    std::vector<std::pair<ExprP, Block>> branches;  // If/ElseIf conditions with blocks
    std::vector<std::pair<std::vector<ExprP>, Block>> cases;  // Select Case
    Block body, elseBody;
    bool hasElse = false;
    std::vector<std::pair<ExprP, std::vector<ExprP>>> redims;  // ReDim / Erase targets with bounds
};

struct FixedArray {
    int slot;
    std::vector<std::int32_t> uppers;
};

struct Proc {
    std::string name;
    bool isFunction = false;
    int paramCount = 0;
    std::vector<bool> byRef;  // per parameter
    int slotCount = 0;        // return value (slot 0 of a function), params, locals
    int firstParam = 0;
    Block body;
    std::vector<FixedArray> fixedArrays;
    int line = 0;
};

struct Script::Impl {
    std::string name;
    bool optionExplicit = false;
    std::vector<Proc> procs;
    std::unordered_map<std::string, int> procIndex;  // lower-case name
    Proc global;  // script-level code; its slots are the script-level variables
    std::vector<std::string> externals;  // lower-case names bound at start
    std::vector<std::string> externalNames;  // as written, for errors
    int cacheCount = 0;
};

// Built-in functions.
using BuiltinFn = Value (*)(Context& ctx, std::span<Value> args);
struct BuiltinInfo {
    const char* name;
    int minArgs, maxArgs;
    BuiltinFn fn;
    // What a Null argument does, by position: 'n' makes the result Null, 'e' is run-time
    // error 94 "Invalid use of Null"; a position beyond the text is the function's own affair.
    const char* nulls = "";
};
// The built-ins' one rule for Null arguments (see BuiltinInfo::nulls): raises error 94 for
// a Null where the rule refuses it (before anything else), else true when a Null argument
// makes the result Null.
bool nullArguments(std::string_view rule, std::span<const Value> args);
const std::vector<BuiltinInfo>& builtins();
int findBuiltin(std::string_view lowerName);
const Value* findBuiltinConstant(std::string_view lowerName);

// Value operations used by the interpreter and the built-ins.
Value arith(Op op, const Value& a, const Value& b);
Value compare(Op op, const Value& a, const Value& b, bool hardA, bool hardB);
Value logical(Op op, const Value& a, const Value& b);
Value negate(const Value& a);
Value notOp(const Value& a);
bool truth(const Value& v);  // If/While condition: Null is False
// Parses number text as the locale writes it; nullopt when it is no number.
std::optional<double> parseNumber(std::string_view s, int locale);
// The same text written plainly with all its digits, as numberText (vbs.h) gives it.
std::optional<std::string> plainNumber(std::string_view s, int locale);
std::optional<double> parseDate(std::string_view s, int locale);
// Currency: a count of ten-thousandths in 64 bits (value.cpp). The conversions to it are exact:
// whole numbers, Decimal and text by their digits, a Double or Single by the shortest digits
// that give its value back, rounded half to even at the fourth decimal; a value past the range
// raises error 6 (Overflow), as does every operation whose result lies past it.
__extension__ typedef __int128 Int128;
std::int64_t currencyOf(const Value& v);
// A count of ten-thousandths as Currency holds it; error 6 past the range.
std::int64_t checkedCurrency(Int128 tenThousandths);
// n / d rounded half to even (d > 0).
Int128 divideHalfEven(Int128 n, Int128 d);
int currentLocale();
// Sets the locale of the calling thread (1031 German, any other English) while a context runs.
void setThreadLocale(int locale);
// The context that runs on the calling thread (nullptr: none), for what a value needs of it
// (an object's default member).
Context* currentContext();
// The Err object of a context, which the built-in Err gives.
std::shared_ptr<Object> errObject(Context& ctx);
// How a locale writes numbers and dates: English (1033) or German (1031).
struct LocaleInfo {
    char decimal;
    char group;
    bool dayFirst;
    char dateSep;
    bool h24;
    std::string_view currency;  // the currency symbol, as UTF-8
};
LocaleInfo localeInfo(int locale);
// The text without the white space at either end.
std::string trimSpaces(std::string_view s);
// An OLE date as text in the locale's form (a date alone, a time alone, or both).
std::string dateText(double ole, int locale);
Value objectDefault(const Value& v);  // the default value of an object, else the value
// Time of the running context's clock as local OLE date, and its time-zone bias (clock.cpp).
double localNow(Context& ctx);
std::int32_t timeZoneBias(const Runtime& rt);
// The steady clock as the runtime's deadline is held against it, read cheaply (the system's
// coarse monotonic clock, a tick behind at most), so that it can be read at every block.
std::chrono::steady_clock::time_point interruptClock();
// Raises vbs::Interrupted where the runtime of the context has its stop set or its deadline
// passed, as the interpreter does as it enters a block: for a built-in whose pass over a
// large text or array takes long of itself (interp.cpp).
void checkRunInterrupt(Context& ctx);
// The host objects (host_objects.cpp): CreateObject makes an object by its program id, with the
// maker of each family's file (host_filesystem.cpp, host_shell.cpp, host_package.cpp).
std::shared_ptr<Object> createObject(Context& ctx, std::string_view progId);
std::shared_ptr<Object> makeFileSystemObject();
std::shared_ptr<Object> makeShell();
std::shared_ptr<Object> makePackage(std::unique_ptr<PackageLauncher> launcher);
// The members of each kind of host object, for the test that holds them against the
// documentation: `object` is the object as a script meets it ("Scripting.FileSystemObject",
// "DTSSource"), `type` the TypeName of the object of these members (the FileSystemObject's
// "TextStream", a source row's "Column").
struct HostObjectMembers {
    std::string_view object;
    std::string_view type;
    std::vector<MemberShape> members;
};
std::vector<HostObjectMembers> hostObjectMembers();
// Each file's part of it (host_filesystem.cpp, host_shell.cpp, host_package.cpp, host_dts_objects.cpp,
// err_object.cpp).
std::vector<HostObjectMembers> fileSystemObjectMembers();
std::vector<HostObjectMembers> shellMembers();
std::vector<HostObjectMembers> packageMembers();
std::vector<HostObjectMembers> dtsObjectMembers();
std::vector<HostObjectMembers> errMembers();
// The array of a value, or raise Type mismatch.
const Array& arrayOf(const Value& v);
std::size_t flatIndex(const Array& a, std::span<const Value> idx);

// The native stack of the calling thread. Deep nesting in a script's text (the parser) or
// in its run (the interpreter) stops with "Out of stack space" while enough stack is left
// for the host's own calls, whatever stack size the thread was started with.
inline bool stackExhausted() { return quarn::stack::exhausted(); }

// For the fuzz targets only: a bound on the runs of the calling thread, so that a script
// that loops for ever ends and none touches the file system. While `steps` is not 0, each
// block and statement run takes one of them; when none is left the run stops with
// StepLimitReached, which no script can catch, and CreateObject makes no FileSystemObject.
// 0 (the default of every thread) leaves runs unbounded.
struct StepLimitReached {};
void boundRunsForFuzzing(std::uint64_t steps);
bool runsBoundForFuzzing();

// The most characters a string holds, and the most elements an array holds (its element
// count is a Long). A script that asks for a longer string or a larger array gets run-time
// error 7 "Out of memory" before anything is allocated; so does one whose strings and arrays
// would take, with all that the process holds, more than the process may have (the
// machine's physical memory, or less under the process's limits or its cgroups' memory limit:
// the arrays of every frame of a deep recursion together, say); an allocation that fails all
// the same is error 7 too.
constexpr std::size_t kMaxStringChars = 0x3FFFFFFF;
constexpr std::size_t kMaxArrayElements = 0x7FFFFFFF;
// The smallest memory limit of the process's cgroups, each of them and their parents: v2's
// memory.max of the cgroup on its line 0:: of /proc/self/cgroup, v1's memory.limit_in_bytes of
// the memory controller's cgroup, found under the mounts that /proc/self/mountinfo names. The
// files are read under `root` ("/" for the running process's own). None where no cgroup sets
// a limit ("max", v1's "no limit"), or where the files are missing.
std::optional<std::size_t> cgroupMemoryLimit(const std::filesystem::path& root);
// A fuzzing run bounds the strings and arrays of its scripts to far fewer bytes than the
// machine has, all of them together (what the heap grows by from the call on), so that no
// script can take more memory than the fuzzer allows (0 lifts the bound).
void boundSizesForFuzzing(std::size_t bytes);
// The most characters a string may hold on this thread (kMaxStringChars, or less under a
// fuzzing bound).
std::size_t stringCharLimit();
// Raises error 7 unless a string of that many characters fits, beside all that is held.
void checkStringChars(std::size_t chars);
// Raises error 7 unless the parts, joined, make a string that fits (its bytes bound its
// characters: these are counted only when the bytes exceed the limit).
void checkJoinedString(std::string_view a, std::string_view b, std::string_view c = {});
// The element count of an array of `count` elements times `extent` more (a dimension's
// size); raises error 7 when it exceeds kMaxArrayElements.
std::size_t arrayElements(std::size_t count, std::size_t extent);
// Raises error 7 unless `elements` values fit beside all that is held.
void checkArrayMemory(std::size_t elements);

// Strings count characters, not bytes, by the rule the SQL layer and the runner count by
// (text/utf8.h): charCount(s), and byteOfChar(s, n) the byte offset of character n.
using quarn::text::byteOfChar;
using quarn::text::charCount;
// The text with its ASCII and Latin-1 letters in upper (or lower) case, every other byte as
// it stands: the same characters, each of the same length.
std::string foldCase(std::string_view s, bool upper);

}  // namespace vbs
