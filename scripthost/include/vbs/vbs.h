// VBScript engine: values, compiled scripts, run contexts and host objects.
//
// A script is compiled once (vbs::Script::compile) and is immutable afterwards, so
// one compiled script can be shared between threads. Running it needs a
// vbs::Context, which holds the script-level variables of one run; the host defines
// its named objects on the context, starts it (which runs the script-level code once)
// and then calls procedures such as Main as often as it likes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vbs {

class Object;
class Context;
struct Array;

// Variant subtypes, numbered as VarType reports them.
enum class Type : std::uint16_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    String = 8,
    Object = 9,
    Error = 10,
    Boolean = 11,
    Variant = 12,
    Decimal = 14,
    Byte = 17,
    Array = 8204,  // vbArray + vbVariant: every script array holds variants
};

// A script value (a Variant). Strings are UTF-8. Arrays have value semantics
// (copy on write). Dates are days since 1899-12-30 with the time as a fraction.
class Value {
public:
    Value() noexcept : n_{} {}
    Value(bool b) noexcept : t_(Type::Boolean), n_{.i = b ? -1 : 0} {}
    Value(std::int16_t v) noexcept : t_(Type::Integer), n_{.i = v} {}
    Value(std::int32_t v) noexcept : t_(Type::Long), n_{.i = v} {}
    Value(double v) noexcept : t_(Type::Double), n_{.d = v} {}
    Value(std::string s) noexcept : t_(Type::String), n_{}, s_(std::move(s)) {}
    Value(std::string_view s) : t_(Type::String), n_{}, s_(s) {}
    Value(const char* s) : t_(Type::String), n_{}, s_(s) {}
    Value(std::shared_ptr<Object> o) noexcept : t_(Type::Object), n_{}, o_(std::move(o)) {}

    static Value null() { Value v; v.t_ = Type::Null; return v; }
    static Value nothing() { Value v; v.t_ = Type::Object; return v; }
    static Value byte(std::uint8_t b) { Value v; v.t_ = Type::Byte; v.n_.i = b; return v; }
    static Value single(float f) { Value v; v.t_ = Type::Single; v.n_.d = f; return v; }
    // Currency from its value scaled by 10000.
    static Value currencyScaled(std::int64_t scaled) { Value v; v.t_ = Type::Currency; v.n_.i = scaled; return v; }
    // Decimal as mantissa / 10^scale (the mantissa covers 18 digits).
    static Value decimal(std::int64_t mantissa, std::uint8_t scale = 0) {
        Value v; v.t_ = Type::Decimal; v.n_.i = mantissa; v.scale_ = scale; return v;
    }
    static Value date(double oleDate) { Value v; v.t_ = Type::Date; v.n_.d = oleDate; return v; }
    static Value array(std::shared_ptr<Array> a) { Value v; v.t_ = Type::Array; v.a_ = std::move(a); return v; }
    // A 0-based one-dimensional array of the given values.
    static Value array(std::vector<Value> items);

    Type type() const noexcept { return t_; }
    bool isEmpty() const noexcept { return t_ == Type::Empty; }
    bool isNull() const noexcept { return t_ == Type::Null; }
    bool isObject() const noexcept { return t_ == Type::Object; }
    bool isArray() const noexcept { return t_ == Type::Array; }
    bool isString() const noexcept { return t_ == Type::String; }
    bool isNumeric() const noexcept;  // Boolean, Byte, Integer, Long, Single, Double, Currency, Decimal

    // Raw accessors: valid only for the matching subtype.
    const std::string& str() const noexcept { return s_; }
    std::string& str() noexcept { return s_; }
    std::int64_t rawInt() const noexcept { return n_.i; }
    double rawDouble() const noexcept { return n_.d; }
    std::uint8_t decimalScale() const noexcept { return scale_; }
    const std::shared_ptr<Object>& object() const noexcept { return o_; }
    const std::shared_ptr<Array>& arrayRef() const noexcept { return a_; }
    // The array for writing: copied first when another value shares it.
    Array& mutableArray();
    // Text, written into the value's own buffer (a value refilled per row keeps its buffer).
    void setText(std::string_view text) {
        t_ = Type::String;
        s_.assign(text);
        o_.reset();
        a_.reset();
    }
    // Null, keeping the text buffer for the next text assigned (rows refilled per row).
    void setNull() noexcept {
        setEmpty();
        t_ = Type::Null;
    }
    // Empty again, keeping the text buffer for the next text assigned (rows refilled per row).
    void setEmpty() noexcept {
        t_ = Type::Empty;
        s_.clear();
        o_.reset();
        a_.reset();
    }

    // Conversions with the rules of the language (errors as vbs::RuntimeError).
    // They follow the locale of the current thread's running context, or en-US; those given
    // a locale (as vbs::Runtime::locale names it) follow that one, whatever thread runs them.
    double toDouble() const;
    double toDouble(int locale) const;
    std::int32_t toLong() const;     // banker's rounding, Overflow outside Long
    std::int16_t toInteger() const;  // banker's rounding, Overflow outside Integer
    bool toBool() const;
    bool toBool(int locale) const;
    std::string toString() const;    // CStr
    std::string toString(int locale) const;
    double toDate() const;           // CDate as an OLE date
    double toDate(int locale) const;

    // TypeName text ("String", "Long", "Nothing", "Variant()", ...).
    std::string typeName() const;

private:
    friend struct Array;  // takes nested arrays out when it is destroyed
    Type t_ = Type::Empty;
    std::uint8_t scale_ = 0;
    union Num {
        std::int64_t i;
        double d;
    } n_;
    std::string s_;
    std::shared_ptr<Object> o_;
    std::shared_ptr<Array> a_;
};

// A script array: its elements in row-major order and its bounds per dimension.
struct Array {
    struct Bound {
        std::int32_t lower = 0;
        std::int32_t upper = -1;
    };
    std::vector<Bound> bounds;
    std::vector<Value> data;
    bool fixed = false;  // declared with sizes in Dim: ReDim is refused

    Array() = default;
    Array(const Array&) = default;
    Array(Array&&) noexcept = default;
    Array& operator=(const Array&) = default;
    Array& operator=(Array&&) noexcept = default;
    // Releases the arrays nested in this one one after the other, not recursively: a
    // script can nest arrays deeper than the stack would go (a = Array(a) in a loop).
    ~Array();
};

// Errors: one-line what(); number and description as the language reports them.
class Error : public std::runtime_error {
public:
    Error(std::int32_t number, std::string description, int line, int column, std::string what);
    std::int32_t number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }
    int line() const noexcept { return line_; }
    int column() const noexcept { return column_; }

private:
    std::int32_t number_;
    std::string description_;
    int line_;
    int column_;
};

// A script ended from outside by its runtime's stop or deadline (vbs::Runtime::stop): no
// script catches it, and it passes through the engine to the host that called the script.
class Interrupted : public std::runtime_error {
public:
    explicit Interrupted(bool pastDeadline);
    // Whether the deadline ended it (otherwise the stop).
    bool pastDeadline() const noexcept { return pastDeadline_; }

private:
    bool pastDeadline_;
};

// A compile error, raised by Script::compile before anything runs.
class SyntaxError : public Error {
public:
    SyntaxError(std::int32_t number, std::string description, int line, int column, const std::string& scriptName);
};

// A run-time error. Host code may throw it (line 0) from a callback to raise a
// script error with its own number and description; the engine adds the line.
class RuntimeError : public Error {
public:
    RuntimeError(std::int32_t number, std::string description, int line = 0, std::string scriptName = {},
                 std::string detail = {});
    RuntimeError withLine(int line, const std::string& scriptName) const;
    std::string source;  // Err.Source
    std::string detail;  // the name the error concerns, shown in what() only
};

// The file that a TextStream of Scripting.FileSystemObject writes, as this system opened it
// ("/" where the script wrote "\\"); empty for any other value, a stream that reads included.
std::string textStreamFile(const Value& value);

// Raise the run-time error with the language's number and standard text;
// a detail (a name) is appended as ": 'detail'".
[[noreturn]] void raise(std::int32_t number, std::string_view detail = {});
std::string errorText(std::int32_t number);

// Interface of host objects.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object();
    virtual std::string typeName() const = 0;
    // Member lookup: an id >= 0, or -1 when the object has no such member.
    // The engine caches the id per call site and object class.
    virtual int memberId(std::string_view name) const;
    // Property get or method call. wantObject is set when the result is used as an
    // object (followed by '.' or the right side of Set).
    virtual Value invoke(Context& ctx, int id, std::span<Value> args, bool wantObject);
    // Property assignment: obj.Member(args) = value (isSet for Set).
    virtual void assign(Context& ctx, int id, std::span<Value> args, const Value& value, bool isSet);
    // The default member: obj(args), and obj where a non-object value is needed.
    virtual Value getDefault(Context& ctx, std::span<Value> args, bool wantObject);
    virtual void putDefault(Context& ctx, std::span<Value> args, const Value& value, bool isSet);
    // Keyed items: obj("Key") where "Key" is a constant. itemIndex resolves the key
    // once per call site (-1: not supported, use getDefault); item/putItem use it.
    virtual int itemIndex(std::string_view key);
    virtual Value item(Context& ctx, int index, bool wantObject);
    virtual void putItem(Context& ctx, int index, const Value& value, bool isSet);
    // True when item(index, wantObject = true) gives the same object every time for as long
    // as this object lives (the engine then takes it once per call site).
    virtual bool keepsItems() const;
    // Where the object keeps the value that item(index, wantObject = false) gives, so that it
    // is read without a copy; valid until the object's items change. Null where it keeps none.
    virtual const Value* itemInPlace(int index) const;
    // For Each support: the items to walk, or raise 451.
    virtual std::vector<Value> enumerate(Context& ctx);
    // True for a property that takes no arguments (kDefaultMember: the default member).
    // Arguments that a script gives such a property index its value, as an automation
    // client does: obj.Value(0) is element 0 of the array that Value holds, and the default
    // member of an object it holds takes them otherwise.
    static constexpr int kDefaultMember = -2;
    virtual bool isArgumentlessProperty(int id) const;
};

// ---------------------------------------------------------------------------
// Run-time settings shared by the contexts of a run.

// Loads and runs a stored package for the "DTS.Package" object.
class PackageLauncher {
public:
    virtual ~PackageLauncher();
    struct LoadRequest {
        std::string server, login, password;
        std::int32_t flags = 0;
        std::string packagePassword, packageGuid, packageVersionGuid, packageName;
    };
    virtual void load(const LoadRequest& request) = 0;
    virtual void execute() = 0;
};

struct Runtime {
    // Locale id: 1033 (English, United States) or 1031 (German, Germany); others
    // fall back to 1033. Governs number and date text in conversions.
    int locale = 1033;
    // The clock behind Date, Now and Time (UTC). Empty: the system clock.
    std::function<std::chrono::system_clock::time_point()> clock;
    // Standard bias of the machine's time zone in minutes (UTC = local + bias,
    // no daylight saving). Empty: that of the process's local time zone, and local
    // time then follows its rules including daylight saving (quarn_run makes that zone
    // the machine's, /etc/localtime, whatever TZ its caller has).
    std::optional<std::int32_t> timeZoneBias;
    // Factory behind CreateObject("DTS.Package"). Empty: the object raises an error.
    std::function<std::unique_ptr<PackageLauncher>()> packageLauncher;
    // Whether CreateObject makes a "Scripting.FileSystemObject" (otherwise the run-time error
    // 429): off where a script runs only to tell what it would load, and may change no file.
    bool fileSystemObject = true;
    // Called as a script asks for an object that this runtime leaves out (a FileSystemObject
    // while fileSystemObject is off), before the error 429 is raised: from there on the script
    // no longer does what its run would do, whether or not it goes past the error.
    std::function<void()> leftOut;
    // Ends the scripts of this runtime from outside them: once `*stop` is true (set by another
    // thread, or by a signal handler: a lock-free atomic store is async-signal-safe), or once
    // the steady clock has passed `deadline`, a script ends as it next enters a block (each
    // turn of a loop, each call of a procedure, each branch taken), or within a built-in that
    // runs long on a large text or array, with vbs::Interrupted, which On Error Resume Next does
    // not catch. Neither set: a script ends only by itself.
    const std::atomic<bool>* stop = nullptr;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Sink of WScript.Echo (only the standalone command defines WScript).
    std::function<void(const std::string&)> echo;
};

// Watches the writes to text files (FileSystemObject's TextStream) that the scripts of this
// thread make while it lives: the first that failed is kept, also one that a script went
// past with On Error Resume Next, so that the step that wrote it can fail naming the file.
class FileWriteWatch {
public:
    FileWriteWatch();
    ~FileWriteWatch();
    FileWriteWatch(const FileWriteWatch&) = delete;
    FileWriteWatch& operator=(const FileWriteWatch&) = delete;
    // "the file 'PATH' could not be written: writing to it failed: File too large"; empty
    // while every write succeeded.
    const std::string& failure() const { return failure_; }
    // Tells the watch of this thread (if any) that a write to the file failed, and why.
    static void writeFailed(const std::string& path, const std::string& why);

private:
    FileWriteWatch* outer_;
    std::string failure_;
};

// Counts the records that the scripts of this thread write to one text file (a TextStream
// of FileSystemObject) while it lives. A record is one or more lines of text ended by an
// empty line, as the scripts' library writes each entry of its exception log; `count` grows
// by one as each record ends. Records that a script ends on another thread are not counted.
class RecordCount {
public:
    // `path` as textStreamFile gives it.
    RecordCount(std::string path, long& count);
    ~RecordCount();
    RecordCount(const RecordCount&) = delete;
    RecordCount& operator=(const RecordCount&) = delete;
    // Tells the counts of this thread that a record of the file has ended.
    static void recordEnded(const std::string& path);

private:
    RecordCount* outer_;
    std::string path_;
    long& count_;
};

// ---------------------------------------------------------------------------
// Compiled scripts and their runs.

class Script {
public:
    struct Impl;
    // Compiles a script text. Throws SyntaxError with line, column and message.
    static std::shared_ptr<const Script> compile(std::string_view text, std::string name = "script");
    ~Script();
    const std::string& name() const;
    bool hasProcedure(std::string_view name) const;
    const Impl& impl() const { return *impl_; }

private:
    explicit Script(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class Context {
public:
    struct Impl;
    Context(std::shared_ptr<const Script> script, std::shared_ptr<const Runtime> runtime = nullptr);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Defines a named global of the host (an object or a value), before start().
    void define(std::string_view name, Value value);
    // Binds the names and runs the script-level code once. Called by call() if needed.
    void start();
    // Calls a procedure by name (case-insensitive). Arguments are passed by value.
    Value call(std::string_view procedure, std::span<const Value> args = {});
    // Pre-resolved procedure for repeated calls (-1 when there is none).
    int procedureIndex(std::string_view procedure) const;
    Value call(int procedureIndex, std::span<const Value> args = {});

    const Runtime& runtime() const;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Helpers on dates (OLE dates: days since 1899-12-30).
double makeDate(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
struct DateParts {
    int year, month, day, hour, minute, second, weekday;  // weekday 1 = Sunday
};
DateParts splitDate(double oleDate);

// Text of a value as the given locale writes it (what CStr gives there).
std::string toText(const Value& v, int locale);

// The number that a text stands for as the conversions read it in `locale` (CDbl, CCur: the
// locale's decimal sign, thousands separators and currency symbol, parentheses or a trailing
// minus for a negative number), with every digit of the text, written as the C locale writes
// numbers: "-1234567890.0123456789", "1.5e300". Nullopt for text that is no number to a script
// there (beyond a double's range too, as CDbl refuses it).
std::optional<std::string> numberText(std::string_view text, int locale);

}  // namespace vbs
