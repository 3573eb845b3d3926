#include "exact.h"

#include "coerce.h"
#include "exact_storage.h"
#include "server_limits.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tsql::detail {

namespace {

using Base = SqlType::Base;

[[noreturn]] void overflow(const SqlType& t) {
    throw Error("Arithmetic overflow error converting expression to data type " +
                std::string(t.base == Base::Money ? "money" : t.isInteger() ? t.name() : "numeric") + ".");
}

// An operand read exactly by its type: its digits, unscaled at the type's scale. A scaled
// operand, the result of another exact function or a literal, is an integer or a 16-byte
// blob of those digits already (or the text of a literal too long for 64 bits).
Int128 operand(sqlite3_value* v, const SqlType& t, bool scaled, int storage) {
    if (storage == SQLITE_FLOAT && t.isExact() && !travelsWide(t)) {
        // A money or numeric(<=18) column's double: its digits at the scale, in 64 bits.
        std::int64_t u = 0;
        if (!scaledFromDouble(sqlite3_value_double(v), exactScale(t), u)) overflow(t);
        return u;
    }
    if (storage == SQLITE_INTEGER && (scaled || (t.isInteger() && t.base != Base::Bit))) return sqlite3_value_int64(v);
    if (scaled && storage == SQLITE_BLOB && sqlite3_value_bytes(v) == sizeof(Int128)) {
        Int128 u;
        std::memcpy(&u, sqlite3_value_blob(v), sizeof u);
        return u;
    }
    if (t.isInteger()) return fromSqlite(v, t).unscaled();
    Int128 u = 0;
    if (!exactFromSqlite(v, t, u)) overflow(t);
    return u;
}

Int128 operand(sqlite3_value* v, const SqlType& t, bool scaled) { return operand(v, t, scaled, sqlite3_value_type(v)); }

// The result checked against its type.
void check(Int128 v, const SqlType& t) {
    if (t.base == Base::Money || t.isInteger()) {
        if (const WholeRange range = wholeRange(t.base); v < range.lo || v > range.hi) overflow(t);
    } else if (const Int128 limit = pow10i(std::clamp(t.precision, 0, kMaxPrecision)); v >= limit || v <= -limit) {
        overflow(t);
    }
}

// The result handed to SQLite: to another exact function scaled (an integer, or a 16-byte
// blob beyond 64 bits), to anything else in the form exact numbers travel in.
void resultExact(sqlite3_context* ctx, Int128 v, const SqlType& t, bool scaled) {
    check(v, t);
    if (!scaled) {
        resultStored(ctx, exactStored(v, t));
    } else if (fitsInt64(v)) {
        sqlite3_result_int64(ctx, static_cast<std::int64_t>(v));
    } else {
        sqlite3_result_blob(ctx, &v, sizeof v, SQLITE_TRANSIENT);
    }
}

// The magnitude of an intermediate result that may leave 128 bits: a product of two numbers
// of 38 digits, or one of them scaled by up to 38 more, takes up to 77 digits. Four 64-bit
// words, the lowest first. Only the operations that leave 38 digits on the way come here.
struct Wide {
    std::uint64_t w[4] = {0, 0, 0, 0};

    static Wide of(UInt128 v) {
        Wide x;
        x.w[0] = static_cast<std::uint64_t>(v);
        x.w[1] = static_cast<std::uint64_t>(v >> 64);
        return x;
    }
    // a * b, each below 2^128.
    static Wide product(UInt128 a, UInt128 b) {
        const std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
        const std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
        Wide x = of(static_cast<UInt128>(a0) * b0);
        x.add(static_cast<UInt128>(a0) * b1, 1);
        x.add(static_cast<UInt128>(a1) * b0, 1);
        x.add(static_cast<UInt128>(a1) * b1, 2);
        return x;
    }
    // Adds v * 2^(64 * at).
    void add(UInt128 v, int at) {
        UInt128 carry = v;
        for (int i = at; i < 4 && carry != 0; ++i) {
            const UInt128 sum = static_cast<UInt128>(w[i]) + static_cast<std::uint64_t>(carry);
            w[i] = static_cast<std::uint64_t>(sum);
            carry = (carry >> 64) + (sum >> 64);
        }
    }
    void add(const Wide& o) {
        std::uint64_t carry = 0;
        for (int i = 0; i < 4; ++i) {
            const UInt128 sum = static_cast<UInt128>(w[i]) + o.w[i] + carry;
            w[i] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
    }
    // this - o, o not above this.
    void subtract(const Wide& o) {
        std::uint64_t borrow = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t before = w[i];
            w[i] = before - o.w[i] - borrow;
            borrow = (before < o.w[i] || (before == o.w[i] && borrow)) ? 1 : 0;
        }
    }
    bool less(const Wide& o) const {
        for (int i = 3; i >= 0; --i)
            if (w[i] != o.w[i]) return w[i] < o.w[i];
        return false;
    }
    void multiply(std::uint64_t m) {
        UInt128 carry = 0;
        for (auto& word : w) {
            const UInt128 p = static_cast<UInt128>(word) * m + carry;
            word = static_cast<std::uint64_t>(p);
            carry = p >> 64;
        }
    }
    // Divides by d, giving the remainder.
    std::uint64_t divide(std::uint64_t d) {
        UInt128 rest = 0;
        for (int i = 3; i >= 0; --i) {
            const UInt128 x = (rest << 64) | w[i];
            w[i] = static_cast<std::uint64_t>(x / d);
            rest = x % d;
        }
        return static_cast<std::uint64_t>(rest);
    }
    // Times 10^n; the callers stay below 10^77.
    void scaleUp(int n) {
        for (; n > 0; n -= 19) multiply(static_cast<std::uint64_t>(pow10i(std::min(n, 19))));
    }
    // Divided by 10^n, the digits cut.
    void scaleDown(int n) {
        for (; n > 0; n -= 19) divide(static_cast<std::uint64_t>(pow10i(std::min(n, 19))));
    }
    // Divided by 10^n, rounded half away from zero (this is a magnitude).
    void roundDown(int n) {
        if (n <= 0) return;
        Wide half = of(5);
        half.scaleUp(n - 1);
        add(half);
        scaleDown(n);
    }
    // this / d and this % d for d below 2^127 (the digits of a number of 38 digits at most).
    UInt128 divide(UInt128 d) {
        if (d >> 64 == 0) return divide(static_cast<std::uint64_t>(d));
        Wide q;
        UInt128 rest = 0;
        for (int bit = 255; bit >= 0; --bit) {
            rest = (rest << 1) | ((w[bit / 64] >> (bit % 64)) & 1);
            if (rest >= d) {
                rest -= d;
                q.w[bit / 64] |= std::uint64_t{1} << (bit % 64);
            }
        }
        *this = q;
        return rest;
    }
    // The value when below 10^38, the most digits a result keeps.
    bool within38(UInt128& out) const {
        if (w[2] != 0 || w[3] != 0) return false;
        out = (static_cast<UInt128>(w[1]) << 64) | w[0];
        return out < static_cast<UInt128>(kBeyond38);
    }
};

UInt128 magnitude(Int128 v) { return v < 0 ? -static_cast<UInt128>(v) : static_cast<UInt128>(v); }

// A signed result of `negative` and the wide magnitude at `from` decimals, brought to `to`
// decimals (rounded half away from zero), checked to keep 38 digits.
[[gnu::noinline, gnu::cold]] Int128 narrowed(bool negative, Wide m, int from, int to, const SqlType& t) {
    if (from > to) m.roundDown(from - to);
    UInt128 u = 0;
    if (!m.within38(u)) overflow(t);
    Int128 v = negative ? -static_cast<Int128>(u) : static_cast<Int128>(u);
    if (to > from && !scaledUp(v, to - from, v)) overflow(t);
    return v;
}

// l and r at the scale `common` (one of them scaled up, so beyond 38 digits) added or
// subtracted, then brought to the result's scale s.
[[gnu::noinline, gnu::cold]] Int128 wideSum(char op, Int128 l, int ls, Int128 r, int rs, int common, int s,
                                           const SqlType& t) {
    Wide a = Wide::of(magnitude(l)), b = Wide::of(magnitude(r));
    a.scaleUp(common - ls);
    b.scaleUp(common - rs);
    const bool an = l < 0, bn = (r < 0) != (op == '-');
    if (an == bn) {
        a.add(b);
        return narrowed(an, a, common, s, t);
    }
    if (a.less(b)) {
        b.subtract(a);
        return narrowed(bn, b, common, s, t);
    }
    a.subtract(b);
    return narrowed(an, a, common, s, t);
}

// l * r, a product beyond 128 bits, at `at` decimals brought to s.
[[gnu::noinline, gnu::cold]] Int128 wideProduct(Int128 l, Int128 r, int at, int s, const SqlType& t) {
    return narrowed((l < 0) != (r < 0), Wide::product(magnitude(l), magnitude(r)), at, s, t);
}

// l * 10^shift ÷ r, the digits beyond cut, for a dividend beyond 38 digits: a quotient of 38
// digits at most needs it below 10^38 * |r| < 10^76; one of 10^77 or more overflows, one
// below it 256 bits hold.
[[gnu::noinline, gnu::cold]] Int128 wideQuotient(Int128 l, int shift, Int128 r, const SqlType& t) {
    if (shift >= 77 || (shift > 38 && magnitude(l) >= static_cast<UInt128>(pow10i(77 - shift)))) overflow(t);
    Wide m = Wide::of(magnitude(l));
    m.scaleUp(shift);
    m.divide(magnitude(r));
    UInt128 q = 0;
    if (!m.within38(q)) overflow(t);
    return (l < 0) != (r < 0) ? -static_cast<Int128>(q) : static_cast<Int128>(q);
}

// l * 10^shift % b, the dividend beyond 38 digits; the sign is the dividend's.
[[gnu::noinline, gnu::cold]] Int128 wideRemainder(Int128 l, int shift, Int128 b) {
    Wide m = Wide::of(magnitude(l));
    m.scaleUp(shift);
    const auto rest = static_cast<Int128>(m.divide(magnitude(b)));
    return l < 0 ? -rest : rest;
}

Int128 compute(const ExactOperation& o, Int128 l, Int128 r) {
    const int ls = exactScale(o.left), rs = exactScale(o.right), s = exactScale(o.result);
    if (o.op == 'n') return -l;
    if (o.op == 'a') return l < 0 ? -l : l;
    Int128 v = 0;
    switch (o.op) {
    case '+': case '-': {
        const int common = std::max(ls, rs);
        Int128 a = 0, b = 0;
        if (!scaledUp(l, common - ls, a) || !scaledUp(r, common - rs, b) ||
            (o.op == '+' ? __builtin_add_overflow(a, b, &v) : __builtin_sub_overflow(a, b, &v)))
            return wideSum(o.op, l, ls, r, rs, common, s, o.result);  // the result may keep fewer decimals
        v = common > s ? rescale(v, common, s) : v;
        if (common < s && !scaledUp(v, s - common, v)) overflow(o.result);
        break;
    }
    case '%': {
        if (r == 0) throw Error("Divide by zero error encountered.");
        const int common = std::max(ls, rs);
        Int128 a = 0, b = 0;
        if (!scaledUp(r, common - rs, b)) {
            v = l;  // the divisor at the dividend's scale is beyond every digit of the dividend
        } else if (scaledUp(l, common - ls, a)) {
            v = a % b;
        } else {
            v = wideRemainder(l, common - ls, b);
        }
        v = common > s ? rescale(v, common, s) : v;
        if (common < s && !scaledUp(v, s - common, v)) overflow(o.result);
        break;
    }
    case '*': {
        std::int64_t small = 0;
        const int at = ls + rs;
        if (fitsInt64(l) && fitsInt64(r) &&
            !__builtin_mul_overflow(static_cast<std::int64_t>(l), static_cast<std::int64_t>(r), &small))
            v = small;  // most products, without a 128-bit multiplication
        else if (__builtin_mul_overflow(l, r, &v))
            return wideProduct(l, r, at, s, o.result);
        if (at > s) v = rescale(v, at, s);
        else if (!scaledUp(v, s - at, v)) overflow(o.result);
        break;
    }
    case '/': {
        if (r == 0) throw Error("Divide by zero error encountered.");
        // l / 10^ls ÷ r / 10^rs at s decimals: l * 10^(s - ls + rs) ÷ r, the digits beyond cut.
        const int shift = s - ls + rs;
        Int128 a = l, b = r;
        if (shift >= 0) {
            if (!scaledUp(l, shift, a)) return wideQuotient(l, shift, r, o.result);
        } else if (!scaledUp(r, -shift, b)) {
            v = 0;  // the divisor alone is beyond every digit the result keeps
            break;
        }
        v = a / b;
        break;
    }
    default: break;
    }
    return v;
}

SqlType typeFrom(const char*& p) {
    SqlType t;
    char* end = nullptr;
    t.base = static_cast<Base>(std::strtol(p, &end, 10));
    t.precision = static_cast<int>(std::strtol(end + 1, &end, 10));
    t.scale = static_cast<int>(std::strtol(end + 1, &end, 10));
    p = end;
    return t;
}

ExactOperation decodeOperation(const char* p) {
    ExactOperation o;
    o.op = *p;
    p += 2;
    o.left = typeFrom(p);
    o.right = typeFrom(++p);
    o.result = typeFrom(++p);
    if (*p == '|' && p[1] && p[2] && p[3]) {
        o.leftScaled = p[1] == 's';
        o.rightScaled = p[2] == 's';
        o.resultScaled = p[3] == 's';
    }
    return o;
}

// Argument `at` (a text, `absent` for a Null) as `decode` reads it, decoded once a statement:
// SQLite keeps it with the statement while the argument stays the same. Null, with the error
// given, when there is no memory for it.
template <typename Decode>
auto decodedOnce(sqlite3_context* ctx, sqlite3_value** argv, int at, const char* absent, Decode decode) {
    using T = decltype(decode(absent));
    if (auto* kept = static_cast<const T*>(sqlite3_get_auxdata(ctx, at))) return kept;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[at]));
    sqlite3_set_auxdata(ctx, at, new T(decode(text ? text : absent)), [](void* p) { delete static_cast<T*>(p); });
    auto* kept = static_cast<const T*>(sqlite3_get_auxdata(ctx, at));
    if (!kept) sqlite3_result_error_nomem(ctx);
    return kept;
}

// The operation of argument `at` (2 unless given), decoded once a statement.
const ExactOperation* operationOf(sqlite3_context* ctx, sqlite3_value** argv, int at = 2) {
    return decodedOnce(ctx, argv, at, "+", decodeOperation);
}

// x BETWEEN low AND high from the orders of x with each bound: false where either comparison
// is false, else Null where either is unknown.
void resultBetween(sqlite3_context* ctx, const std::optional<int>& low, const std::optional<int>& high) {
    if ((low && *low < 0) || (high && *high > 0)) sqlite3_result_int(ctx, 0);
    else if (!low || !high) sqlite3_result_null(ctx);
    else sqlite3_result_int(ctx, 1);
}

void fnExact(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const ExactOperation* o = operationOf(ctx, argv);
    if (!o) return;
    const bool unary = o->op == 'n' || o->op == 'a';
    const int ls = sqlite3_value_type(argv[0]), rs = unary ? SQLITE_NULL : sqlite3_value_type(argv[1]);
    if (ls == SQLITE_NULL || (!unary && rs == SQLITE_NULL)) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        const Int128 l = operand(argv[0], o->left, o->leftScaled, ls);
        const Int128 r = unary ? 0 : operand(argv[1], o->right, o->rightScaled, rs);
        resultExact(ctx, compute(*o, l, r), o->result, o->resultScaled);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// A whole number converted to money, as a bigint met by money is: the server's overflow
// beyond money's range.
void checkWithinMoney(Int128 v) {
    const Int128 most = std::numeric_limits<std::int64_t>::max() / 10000;
    if (v > most || v < -most) throw Error("Arithmetic overflow error converting expression to data type money.");
}

// The order of two exact values compared by the operation `o`: -1, 0 or 1, nullopt when either
// is Null. Throws Error for a value that is no number.
std::optional<int> exactOrder(sqlite3_value* left, sqlite3_value* right, const ExactOperation& o) {
    if (sqlite3_value_type(left) == SQLITE_NULL || sqlite3_value_type(right) == SQLITE_NULL) return std::nullopt;
    const int ls = exactScale(o.left), rs = exactScale(o.right), common = std::max(ls, rs);
    Int128 a = operand(left, o.left, o.leftScaled), b = operand(right, o.right, o.rightScaled);
    // A bigint met by money becomes money (money's precedence is the higher), and fails beyond
    // its range as the server's conversion does.
    const auto toMoney = [](const SqlType& own, const SqlType& other, Int128 v) {
        if (own.base == SqlType::Base::BigInt && other.base == SqlType::Base::Money) checkWithinMoney(v);
    };
    toMoney(o.left, o.right, a);
    toMoney(o.right, o.left, b);
    // A side that leaves 38 digits on the way to the common scale is the larger by far.
    const bool aWide = !scaledUp(a, common - ls, a), bWide = !scaledUp(b, common - rs, b);
    if (aWide) return a < 0 ? -1 : 1;
    if (bWide) return b < 0 ? 1 : -1;
    return a < b ? -1 : a > b ? 1 : 0;
}

void fnExactCompare(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const ExactOperation* o = operationOf(ctx, argv);
    if (!o) return;
    try {
        if (const auto order = exactOrder(argv[0], argv[1], *o)) sqlite3_result_int(ctx, *order);
        else sqlite3_result_null(ctx);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// tsql_exact_between(x, low, high, 'x with low', 'x with high'): x BETWEEN low AND high, x
// read once. False where either comparison is false, else Null where either is unknown.
void fnExactBetween(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const ExactOperation* withLow = operationOf(ctx, argv, 3);
    const ExactOperation* withHigh = withLow ? operationOf(ctx, argv, 4) : nullptr;
    if (!withHigh) return;
    try {
        resultBetween(ctx, exactOrder(argv[0], argv[1], *withLow), exactOrder(argv[0], argv[2], *withHigh));
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// A number of type `t` as the float or real (`approx`) that the server makes of it where it
// meets one, converted as tsql_assign converts it.
std::optional<double> asFloat(sqlite3_value* v, const SqlType& t, bool scaled, const SqlType& approx) {
    const int storage = sqlite3_value_type(v);
    if (storage == SQLITE_NULL) return std::nullopt;
    if (t.isApprox()) return sqlite3_value_double(v);
    const Int128 u = operand(v, t, scaled, storage);
    Value number = t.isExact() ? Value::wideDecimal(u, exactScale(t)) : Value::integer(static_cast<std::int64_t>(u));
    number.setType(t);
    Target target;
    target.type = approx;
    target.purpose = Purpose::Convert;
    target.from = t;
    const Stored f = store(number, target);
    return f.kind == Stored::Kind::Integer ? static_cast<double>(f.i) : f.f;
}

// A number or text of type `t` as the datetime that the server makes of it where it meets
// one (`to`), in the text form that datetimes travel in, converted as tsql_assign converts
// it; a datetime as it is.
std::optional<std::string> asDateTime(sqlite3_value* v, const SqlType& t, bool scaled, const SqlType& to) {
    const int storage = sqlite3_value_type(v);
    if (storage == SQLITE_NULL) return std::nullopt;
    const auto text = [&] {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
    };
    if (t.isDateTime()) return text();
    Value value;
    if (t.isApprox()) value = Value::real(sqlite3_value_double(v));
    else if (t.isText()) value = Value::text(text());
    else if (t.isExact()) value = Value::wideDecimal(operand(v, t, scaled, storage), exactScale(t));
    else value = Value::integer(static_cast<std::int64_t>(operand(v, t, scaled, storage)));
    value.setType(t);
    Target target;
    target.type = to;
    target.purpose = t.isText() ? Purpose::Compare : Purpose::Convert;
    target.from = t;
    return store(value, target).s;
}

// The order of the operand and a value by the operation of their pair, nullopt for a Null.
std::optional<int> pairOrder(sqlite3_value* x, sqlite3_value* v, const ExactOperation& o) {
    if (o.op == 'c') return exactOrder(x, v, o);
    if (o.op == 'd') {
        const auto a = asDateTime(x, o.left, o.leftScaled, o.result), b = asDateTime(v, o.right, o.rightScaled, o.result);
        if (!a || !b) return std::nullopt;
        return *a < *b ? -1 : *a > *b ? 1 : 0;
    }
    const auto a = asFloat(x, o.left, o.leftScaled, o.result), b = asFloat(v, o.right, o.rightScaled, o.result);
    if (!a || !b) return std::nullopt;
    return *a < *b ? -1 : *a > *b ? 1 : 0;
}

// The values of tsql_values(v1, …): a list longer than one call of a function takes, handed
// to tsql_compare_each as a pointer (SQLite's pointer passing), each value a copy.
constexpr const char* kValuesPointer = "tsql_values";

struct Values {
    std::vector<HeldValue> values;
};

void deleteValues(void* p) { delete static_cast<Values*>(p); }

// The values of arguments [from, argc): each value, and the values of each tsql_values among them.
template <typename Add>
void eachValue(int argc, sqlite3_value** argv, int from, Add add) {
    for (int i = from; i < argc; ++i) {
        if (const auto* list = static_cast<const Values*>(sqlite3_value_pointer(argv[i], kValuesPointer)))
            for (const auto& v : list->values) add(v.get());
        else
            add(argv[i]);
    }
}

// tsql_values(v1, …): the values as one argument of tsql_compare_each (tsql_values among them
// give their values in their place).
void fnValues(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto list = std::make_unique<Values>();
    bool fine = true;
    eachValue(argc, argv, 0, [&](sqlite3_value* v) {
        list->values.emplace_back(sqlite3_value_dup(v));
        fine = fine && list->values.back();
    });
    if (!fine) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    sqlite3_result_pointer(ctx, list.release(), kValuesPointer, deleteValues);
}

// A 128-bit number in words of 8 bytes, so that a key and its position take 24 bytes.
struct ExactKey {
    std::int64_t high = 0;
    std::uint64_t low = 0;

    static ExactKey of(Int128 v) {
        return {static_cast<std::int64_t>(v >> 64), static_cast<std::uint64_t>(static_cast<UInt128>(v))};
    }
    bool operator<(const ExactKey& o) const { return high != o.high ? high < o.high : low < o.low; }
};

// A value's key for one operation, with its position in the list.
template <typename Key>
struct Keyed {
    Key key;
    std::uint32_t at;
};

constexpr std::uint32_t kNoPosition = std::numeric_limits<std::uint32_t>::max();

// The constant values of a list that meet the operand by one operation, each converted once to
// what the operation compares (its digits at the pair's common scale, its float, its datetime),
// sorted, so that a row's operand, converted once too, is looked up among them.
struct ValueGroup {
    std::uint32_t operation = 0;
    // The first position at which a comparison of this operation reads the operand (by its
    // digits a Null value's comparison reads none): a failure of the operand's conversion
    // is met there.
    std::uint32_t first = kNoPosition;
    std::vector<Keyed<ExactKey>> exact;
    std::vector<Keyed<double>> floats;
    std::vector<Keyed<std::string>> dates;

    template <typename Key>
    static void sort(std::vector<Keyed<Key>>& keys) {
        std::sort(keys.begin(), keys.end(), [](const Keyed<Key>& a, const Keyed<Key>& b) {
            return a.key < b.key || (!(b.key < a.key) && a.at < b.at);
        });
        keys.shrink_to_fit();
    }
    // The first position of a value equal to `key`.
    template <typename Key>
    static std::uint32_t find(const std::vector<Keyed<Key>>& keys, const Key& key) {
        const auto it = std::lower_bound(keys.begin(), keys.end(), key,
                                         [](const Keyed<Key>& a, const Key& k) { return a.key < k; });
        return it != keys.end() && !(key < it->key) ? it->at : kNoPosition;
    }
};

// The constant values of tsql_compare_each's list, as the comparisons in turn would meet them:
// each group's keys, whether one is Null, the first value whose conversion fails, and the
// runs of values read anew on every row.
struct ListIndex {
    std::vector<ValueGroup> groups;
    bool anyNull = false;
    struct Failure {
        std::uint32_t at = kNoPosition;
        std::string message;
        bool evenForNull = false;  // met where the operand is Null too (a float's or datetime's conversion)
    } failure;
    bool perRow = false;                 // values that are read anew on every row
    std::vector<sqlite3_value*> values;  // the values of a row, kept for the next
};

// The order of the operand with each operation: common scale of the pair for 'c'.
int commonScale(const ExactOperation& o) { return std::max(exactScale(o.left), exactScale(o.right)); }

// A value read by the right side of its operation, as exactOrder and pairOrder read it.
void addToIndex(ListIndex& index, ValueGroup& g, const ExactOperation& o, sqlite3_value* v, std::uint32_t at) {
    const bool null = sqlite3_value_type(v) == SQLITE_NULL;
    index.anyNull = index.anyNull || null;
    // By their digits a comparison with Null reads neither side; as floats or datetimes it
    // reads both, the operand first.
    if (o.op == 'c' && null) return;
    g.first = std::min(g.first, at);
    try {
        if (o.op == 'c') {
            Int128 b = operand(v, o.right, o.rightScaled);
            if (o.right.base == Base::BigInt && o.left.base == Base::Money) checkWithinMoney(b);
            // A value beyond 38 digits at the common scale is larger by far than any operand.
            if (scaledUp(b, commonScale(o) - exactScale(o.right), b)) g.exact.push_back({ExactKey::of(b), at});
        } else if (o.op == 'd') {
            if (auto b = asDateTime(v, o.right, o.rightScaled, o.result)) g.dates.push_back({std::move(*b), at});
        } else if (const auto b = asFloat(v, o.right, o.rightScaled, o.result)) {
            g.floats.push_back({*b, at});
        }
    } catch (const Error& e) {
        if (at < index.failure.at) index.failure = {at, e.what(), o.op != 'c'};
    }
}

// The pairs of tsql_compare_each, decoded once a statement (see PairsText): what it answers
// ('i' IN, 'b' BETWEEN, 'w' the WHEN of a simple CASE), the operations that compare the
// operand with a value ('c' by their digits, 'f' as floats, 'd' as datetimes), and the
// values in runs of one operation, each run constant for the statement or read anew on
// every row.
struct Pairs {
    struct Run {
        std::uint32_t operation = 0;
        bool constant = false;
        std::uint32_t count = 0;
    };
    char kind = 'i';
    std::vector<ExactOperation> operations;
    std::vector<Run> runs;
    // The constant values, each converted once for the comparisons (see ListIndex); made on
    // the first row, and kept while the pairs are, which SQLite keeps for one run of the
    // statement, as it keeps the values.
    mutable std::unique_ptr<ListIndex> index;

    // The operation of the value at `position`.
    const ExactOperation& operationAt(std::size_t position) const {
        for (const Run& r : runs) {
            if (position < r.count) return operations.at(r.operation);
            position -= r.count;
        }
        return operations.at(0);
    }
};

Pairs decodePairs(const std::string& encoded) {
    Pairs decoded;
    decoded.kind = encoded.empty() ? 'i' : encoded[0];
    const std::size_t runsAt = encoded.find(':');
    const std::string operations = encoded.substr(0, runsAt);
    for (std::size_t at = operations.find(';'); at != std::string::npos; at = operations.find(';', at + 1))
        decoded.operations.push_back(decodeOperation(operations.c_str() + at + 1));
    if (runsAt == std::string::npos || decoded.operations.empty()) return decoded;
    for (const char* p = encoded.c_str() + runsAt + 1; *p;) {
        char* end = nullptr;
        Pairs::Run run;
        run.operation = static_cast<std::uint32_t>(std::strtoul(p, &end, 10));
        run.constant = *end == 'k';
        run.count = static_cast<std::uint32_t>(std::strtoul(end + 1, &end, 10));
        if (run.operation < decoded.operations.size()) decoded.runs.push_back(run);
        p = *end == ',' ? end + 1 : end;
        if (*end != ',') break;
    }
    return decoded;
}

std::unique_ptr<ListIndex> indexOf(const Pairs& pairs, const std::vector<sqlite3_value*>& values) {
    auto index = std::make_unique<ListIndex>();
    std::vector<std::size_t> groupOf(pairs.operations.size(), kNoPosition);
    std::uint32_t at = 0;
    for (const Pairs::Run& run : pairs.runs) {
        index->perRow = index->perRow || !run.constant;
        if (!run.constant) {
            at += run.count;
            continue;
        }
        if (groupOf[run.operation] == kNoPosition) {
            groupOf[run.operation] = index->groups.size();
            index->groups.emplace_back().operation = run.operation;
        }
        ValueGroup& g = index->groups[groupOf[run.operation]];
        const ExactOperation& o = pairs.operations[run.operation];
        for (std::uint32_t i = 0; i < run.count && at < values.size(); ++i, ++at) addToIndex(*index, g, o, values[at], at);
    }
    for (ValueGroup& g : index->groups) {
        ValueGroup::sort(g.exact);
        ValueGroup::sort(g.floats);
        ValueGroup::sort(g.dates);
    }
    return index;
}

// The first position in the group of a value equal to the operand x (not Null), kNoPosition
// for none. Throws Error where x cannot be read as the operation's left side.
std::uint32_t findOperand(sqlite3_value* x, const ValueGroup& g, const ExactOperation& o) {
    if (o.op == 'c') {
        Int128 a = operand(x, o.left, o.leftScaled);
        if (o.left.base == Base::BigInt && o.right.base == Base::Money) checkWithinMoney(a);
        if (!scaledUp(a, commonScale(o) - exactScale(o.left), a)) return kNoPosition;
        return ValueGroup::find(g.exact, ExactKey::of(a));
    }
    if (o.op == 'd') {
        const auto a = asDateTime(x, o.left, o.leftScaled, o.result);
        return a ? ValueGroup::find(g.dates, *a) : kNoPosition;
    }
    const auto a = asFloat(x, o.left, o.leftScaled, o.result);
    return a ? ValueGroup::find(g.floats, *a) : kNoPosition;
}

// tsql_compare_each(x, 'pairs', v1, …): the operand, written once, compared with each value
// by the rules of its own pair of types (see Pairs); a tsql_values among the arguments gives
// its values in its place. IN: 1 when one equals it, else Null when one is unknown, else 0.
// BETWEEN: 0 when a bound is passed, else Null when one is unknown, else 1. WHEN: the
// position of the first value equal to it, 0 for none. The answer, and the failure of a
// conversion, are those of comparing the values one after the other up to the first equal
// one; the constant values are converted once a run of the statement and looked up, so that a
// row costs about the same whatever the length of the list.
void fnCompareEach(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const Pairs* pairs = decodedOnce(ctx, argv, 1, "i", decodePairs);
    if (!pairs) return;
    try {
        if (pairs->kind == 'b') {
            std::vector<sqlite3_value*> values;
            eachValue(argc, argv, 2, [&](sqlite3_value* v) { values.push_back(v); });
            if (values.size() == 2)
                resultBetween(ctx, pairOrder(argv[0], values[0], pairs->operationAt(0)),
                              pairOrder(argv[0], values[1], pairs->operationAt(1)));
            else
                sqlite3_result_null(ctx);
            return;
        }
        if (!pairs->index) {
            std::vector<sqlite3_value*> values;
            eachValue(argc, argv, 2, [&](sqlite3_value* v) { values.push_back(v); });
            pairs->index = indexOf(*pairs, values);
        }
        ListIndex& index = *pairs->index;
        const bool xNull = sqlite3_value_type(argv[0]) == SQLITE_NULL;
        // The first position where the comparisons in turn would stop: an equal value, or a
        // failure (`failed`).
        std::uint32_t stop = kNoPosition;
        std::optional<std::string> failed;
        if (index.failure.at != kNoPosition && (!xNull || index.failure.evenForNull)) {
            stop = index.failure.at;
            failed = index.failure.message;
        }
        if (!xNull) {
            for (const ValueGroup& g : index.groups) {
                // The operand is read before the value at the same position.
                if (g.first > stop || (g.first == stop && !failed)) continue;
                try {
                    if (const std::uint32_t at = findOperand(argv[0], g, pairs->operations[g.operation]); at < stop) {
                        stop = at;
                        failed.reset();
                    }
                } catch (const Error& e) {
                    stop = g.first;
                    failed = e.what();
                }
            }
        }
        bool unknown = xNull ? !pairs->runs.empty() : index.anyNull;
        if (index.perRow) {
            index.values.clear();
            eachValue(argc, argv, 2, [&](sqlite3_value* v) { index.values.push_back(v); });
            std::uint32_t at = 0;
            for (const Pairs::Run& run : pairs->runs) {
                if (at >= stop || at >= index.values.size()) break;
                if (run.constant) {
                    at += run.count;
                    continue;
                }
                const ExactOperation& o = pairs->operations[run.operation];
                for (std::uint32_t i = 0; i < run.count && at < stop && at < index.values.size(); ++i, ++at) {
                    const auto order = pairOrder(argv[0], index.values[at], o);
                    if (order && *order == 0) {
                        stop = at;
                        failed.reset();
                        break;
                    }
                    unknown = unknown || !order;
                }
            }
        }
        if (failed) {
            sqlite3_result_error(ctx, failed->c_str(), -1);
        } else if (stop != kNoPosition) {
            sqlite3_result_int64(ctx, pairs->kind == 'w' ? static_cast<std::int64_t>(stop) + 1 : 1);
        } else if (pairs->kind != 'w' && unknown) {
            sqlite3_result_null(ctx);
        } else {
            sqlite3_result_int(ctx, 0);
        }
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// An aggregate's argument type: "<base>,<precision>,<scale>", and ",s" when its values come
// scaled.
SqlType argumentFrom(const char* p, bool& scaled) {
    const SqlType t = typeFrom(p);
    scaled = p[0] == ',' && p[1] == 's';
    return t;
}

// The type of argument 1 as an aggregate's argument names it (with whether its values come
// scaled), decoded once a statement.
const std::pair<SqlType, bool>* argumentTypeOf(sqlite3_context* ctx, sqlite3_value** argv) {
    return decodedOnce(ctx, argv, 1, "0,0,0", [](const char* text) {
        std::pair<SqlType, bool> decoded;
        decoded.first = argumentFrom(text, decoded.second);
        return decoded;
    });
}

// tsql_money_range(x): 1 for a bigint within money's range (and for Null), else the server's
// overflow of its conversion to money, which the bigint meets (see Translator::comparison).
void fnMoneyRange(sqlite3_context* ctx, int, sqlite3_value** argv) {
    try {
        if (sqlite3_value_type(argv[0]) != SQLITE_NULL) {
            SqlType bigint;
            bigint.base = SqlType::Base::BigInt;
            checkWithinMoney(operand(argv[0], bigint, false));
        }
        sqlite3_result_int(ctx, 1);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// tsql_exact_whole(x, '<argument>'): x, read by its type (as an aggregate's argument names
// it), as a whole number where it is one within bigint's range, else an empty blob, which
// equals no number (and is no Null: `NOT (b = x)` stays true); so that a money value meets a
// bigint column by the column's index (see Translator::comparison).
void fnExactWhole(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* type = argumentTypeOf(ctx, argv);
    if (!type) return;
    try {
        Int128 v = operand(argv[0], type->first, type->second);
        bool whole = true;
        for (int i = 0; i < exactScale(type->first) && whole; ++i) {
            whole = v % 10 == 0;
            v /= 10;
        }
        if (whole && v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max())
            sqlite3_result_int64(ctx, static_cast<std::int64_t>(v));
        else
            sqlite3_result_zeroblob(ctx, 0);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// A value with its type in 19 bytes: the base, precision and scale, then the digits unscaled.
// Equal numbers of one type give equal bytes, as DISTINCT needs.
constexpr int kArgumentBytes = 3 + static_cast<int>(sizeof(Int128));

// tsql_exact_arg(x, type): the value exactly with its type, the one argument of an aggregate
// that takes DISTINCT.
void fnExactArg(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* type = argumentTypeOf(ctx, argv);
    if (!type) return;
    try {
        const Int128 v = operand(argv[0], type->first, type->second);
        unsigned char bytes[kArgumentBytes];
        bytes[0] = static_cast<unsigned char>(type->first.base);
        bytes[1] = static_cast<unsigned char>(type->first.precision);
        bytes[2] = static_cast<unsigned char>(type->first.scale);
        std::memcpy(bytes + 3, &v, sizeof v);
        sqlite3_result_blob(ctx, bytes, kArgumentBytes, SQLITE_TRANSIENT);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// The state of an aggregate, in memory that SQLite zeroes and aligns to 8 bytes only: a
// 128-bit number is kept as bytes and copied in and out.
struct Aggregate {
    unsigned char number[sizeof(Int128)];
    std::int64_t count;
    SqlType type;
    SqlType total;             // the type a sum is kept within (see totalStep), from the first value
    ExactOperation operation;  // of tsql_sum(l, r, operation) and the others of three arguments
    bool ready;                // type and operation read
    bool scaled;
    bool failed;

    Int128 value() const {
        Int128 v;
        std::memcpy(&v, number, sizeof v);
        return v;
    }
    void setValue(Int128 v) { std::memcpy(number, &v, sizeof v); }
};

// The aggregate's state and the row's value, false (with the error given) when there is none:
// tsql_sum(x, type) and the others read x by the type of their second argument,
// tsql_sum(l, r, operation) computes the operation of exact arithmetic of l and r (as
// tsql_exact does), and tsql_sum(DISTINCT tsql_exact_arg(x, type)) reads tsql_exact_arg's bytes.
bool stepValue(sqlite3_context* ctx, int argc, sqlite3_value** argv, Aggregate*& state, Int128& v) {
    const int storage = sqlite3_value_type(argv[0]);
    if (storage == SQLITE_NULL) return false;
    state = static_cast<Aggregate*>(sqlite3_aggregate_context(ctx, sizeof(Aggregate)));
    if (!state) {
        sqlite3_result_error_nomem(ctx);
        return false;
    }
    if (state->failed) return false;
    if (argc >= 2) {
        if (!state->ready) {  // the first row: the type or the operation, from its text
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[argc - 1]));
            if (argc == 2) {
                state->type = argumentFrom(text ? text : "0,0,0", state->scaled);
            } else {
                state->operation = decodeOperation(text ? text : "+");
                state->type = state->operation.result;
            }
            state->ready = true;
        }
        try {
            if (argc == 2) {
                v = operand(argv[0], state->type, state->scaled, storage);
                return true;
            }
            const ExactOperation& o = state->operation;
            const bool unary = o.op == 'n' || o.op == 'a';
            const int right = unary ? SQLITE_NULL : sqlite3_value_type(argv[1]);
            if (!unary && right == SQLITE_NULL) return false;
            v = exactStep(o, operand(argv[0], o.left, o.leftScaled, storage),
                          unary ? 0 : operand(argv[1], o.right, o.rightScaled, right));
        } catch (const Error& e) {
            state->failed = true;
            sqlite3_result_error(ctx, e.what(), -1);
            return false;
        }
        return true;
    }
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
    if (!bytes || sqlite3_value_bytes(argv[0]) != kArgumentBytes) {
        state->failed = true;
        sqlite3_result_error(ctx, "an exact aggregate was given a value of no exact type", -1);
        return false;
    }
    if (state->count == 0) {
        state->type.base = static_cast<Base>(bytes[0]);
        state->type.precision = bytes[1];
        state->type.scale = bytes[2];
    }
    std::memcpy(&v, bytes + 3, sizeof v);
    return true;
}

// SUM and AVG add their values exactly: whole numbers in the type of the sum (int for tinyint
// to int, bigint for bigint), as the server sums them, so that a sum that leaves it on the way
// is the server's overflow; money and numeric values within 38 digits, the result checked
// against its type at the end.
void totalStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    Aggregate* t = nullptr;
    Int128 v = 0;
    if (!stepValue(ctx, argc, argv, t, v)) return;
    if (t->count == 0) t->total = t->type.isInteger() ? sumType(t->type) : SqlType{Base::Numeric, 0, kMaxPrecision, 0};
    // Each value and the sum so far are below 10^38; two of them may leave 128 bits.
    Int128 total = 0;
    const bool beyond = __builtin_add_overflow(t->value(), v, &total);
    t->setValue(total);
    ++t->count;
    try {
        if (beyond) overflow(t->total);
        check(total, t->total);
    } catch (const Error& e) {
        t->failed = true;
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void totalFinal(sqlite3_context* ctx, bool average) {
    auto* t = static_cast<Aggregate*>(sqlite3_aggregate_context(ctx, 0));
    if (!t || t->count == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    if (t->failed) return;
    try {
        const SqlType type = average ? avgType(t->type) : sumType(t->type);
        const int from = exactScale(t->type), to = exactScale(type);
        Int128 v = t->value();
        if (!scaledUp(v, to - from, v)) {
            // The sum at the average's scale leaves 38 digits; the average, the sum divided,
            // may keep them.
            if (!average) overflow(type);
            v = wideQuotient(v, to - from, t->count, type);
        } else if (average) {
            v /= t->count;  // the digits beyond the result's scale cut, as division cuts them
        }
        resultExact(ctx, v, type, false);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void sumFinal(sqlite3_context* ctx) { totalFinal(ctx, false); }
void avgFinal(sqlite3_context* ctx) { totalFinal(ctx, true); }

// MIN and MAX of exact values: the extreme by their digits.
void extremeStep(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool most) {
    Aggregate* x = nullptr;
    Int128 v = 0;
    if (!stepValue(ctx, argc, argv, x, v)) return;
    if (x->count == 0 || (most ? v > x->value() : v < x->value())) x->setValue(v);
    ++x->count;
}

void minStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) { extremeStep(ctx, argc, argv, false); }
void maxStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) { extremeStep(ctx, argc, argv, true); }

void extremeFinal(sqlite3_context* ctx) {
    auto* x = static_cast<Aggregate*>(sqlite3_aggregate_context(ctx, 0));
    if (!x || x->count == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    if (x->failed) return;
    resultStored(ctx, exactStored(x->value(), x->type));
}

// The text that `text` makes of argv[0], read exactly by the type that argv[1] names, as the
// SQL result: Null for Null, the error for a value the type cannot read.
template <typename Text>
void exactTextResult(sqlite3_context* ctx, sqlite3_value** argv, Text text) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* encoded = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const char* p = encoded ? encoded : "0,0,0";
    const SqlType type = typeFrom(p);
    try {
        const std::string result = text(operand(argv[0], type, false), type);
        sqlite3_result_text(ctx, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// tsql_exact_key(x, type): a text that sorts, byte by byte, as the exact values do: '1' and
// the 38 digits of a value not below zero, '0' and the complement to 10^38 of a negative one.
void fnExactKey(sqlite3_context* ctx, int, sqlite3_value** argv) {
    exactTextResult(ctx, argv, [](Int128 v, const SqlType&) {
        std::string digits = exactText(v < 0 ? kBeyond38 + v : v, 0);
        digits.insert(0, kMaxPrecision - digits.size(), '0');
        digits.insert(0, 1, v < 0 ? '0' : '1');
        return digits;
    });
}

// tsql_exact_value(x, type): the text of the value without trailing zeros after its point,
// so that equal values of any exact or whole types give one text ('0.1' for 0.10 of a
// numeric(18,2) and 0.1000000000000000000000000000000000000 of a numeric(38,37)).
void fnExactValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
    exactTextResult(ctx, argv, [](Int128 v, const SqlType& type) {
        std::string digits = exactText(v, exactScale(type));
        if (digits.find('.') != std::string::npos) {
            digits.erase(digits.find_last_not_of('0') + 1);
            if (digits.back() == '.') digits.pop_back();
        }
        return digits;
    });
}

}  // namespace

std::string encodeType(const SqlType& t) {
    return std::to_string(static_cast<int>(t.base)) + "," + std::to_string(t.precision) + "," + std::to_string(t.scale);
}

std::string encodeOperation(const ExactOperation& o) {
    const auto form = [](bool scaled) { return scaled ? 's' : 'v'; };
    return std::string(1, o.op) + "|" + encodeType(o.left) + "|" + encodeType(o.right) + "|" + encodeType(o.result) +
           "|" + form(o.leftScaled) + form(o.rightScaled) + form(o.resultScaled);
}

void PairsText::add(const ExactOperation& o, bool constant) {
    const std::string encoded = encodeOperation(o);
    const auto found = std::find(operations_.begin(), operations_.end(), encoded);
    const auto index = static_cast<std::size_t>(found - operations_.begin());
    if (found == operations_.end()) operations_.push_back(encoded);
    if (count_ > 0 && index == last_ && constant == lastConstant_) {
        ++count_;
        return;
    }
    if (count_ > 0) runs_ += std::to_string(last_) + (lastConstant_ ? "k" : "r") + std::to_string(count_) + ",";
    last_ = index;
    lastConstant_ = constant;
    count_ = 1;
}

std::string PairsText::text() const {
    std::string r(1, kind_);
    for (const std::string& o : operations_) r += ";" + o;
    r += ":" + runs_;
    if (count_ > 0) r += std::to_string(last_) + (lastConstant_ ? "k" : "r") + std::to_string(count_);
    return r;
}

ExactOperation decodeExactOperation(const char* text) { return decodeOperation(text); }

Int128 exactOperandOf(sqlite3_value* v, const SqlType& t, bool scaled) { return operand(v, t, scaled); }

Int128 exactStep(const ExactOperation& o, Int128 l, Int128 r) {
    const Int128 v = compute(o, l, r);
    check(v, o.result);
    return v;
}

void resultExactOf(sqlite3_context* ctx, Int128 v, const SqlType& t, bool scaled) { resultExact(ctx, v, t, scaled); }

std::string encodeArgument(const SqlType& t, bool scaled) { return encodeType(t) + (scaled ? ",s" : ""); }

SqlType sumType(const SqlType& t) {
    SqlType r;
    if (t.isInteger()) r.base = t.base == Base::BigInt ? Base::BigInt : Base::Int;
    else if (t.base == Base::Numeric) r = {Base::Numeric, 0, kMaxPrecision, t.scale};
    else if (t.base == Base::Money) r.base = Base::Money;
    else if (t.isApprox()) r.base = Base::Float;
    else r = t;
    return r;
}

SqlType avgType(const SqlType& t) {
    if (t.base == Base::Numeric) return {Base::Numeric, 0, kMaxPrecision, std::max(t.scale, 6)};
    return sumType(t);
}

namespace {

constexpr SqliteFunction kExactFunctions[] = {
    {.name = "tsql_exact", .args = 3, .call = fnExact},
    {.name = "tsql_exact_compare", .args = 3, .call = fnExactCompare},
    {.name = "tsql_exact_between", .args = 5, .call = fnExactBetween},
    {.name = "tsql_compare_each", .args = 3, .argsUpTo = 2 + kMostCompared, .call = fnCompareEach},
    {.name = "tsql_values", .args = 1, .argsUpTo = kMostCompared, .call = fnValues},
    {.name = "tsql_exact_arg", .args = 2, .call = fnExactArg},
    {.name = "tsql_sum", .args = 1, .argsUpTo = 3, .step = totalStep, .final = sumFinal},
    {.name = "tsql_avg", .args = 1, .argsUpTo = 3, .step = totalStep, .final = avgFinal},
    {.name = "tsql_min", .args = 1, .argsUpTo = 3, .step = minStep, .final = extremeFinal},
    {.name = "tsql_max", .args = 1, .argsUpTo = 3, .step = maxStep, .final = extremeFinal},
    {.name = "tsql_exact_key", .args = 2, .call = fnExactKey},
    {.name = "tsql_exact_value", .args = 2, .call = fnExactValue},
    {.name = "tsql_exact_whole", .args = 2, .call = fnExactWhole},
    {.name = "tsql_money_range", .args = 1, .call = fnMoneyRange},
};

}  // namespace

std::span<const SqliteFunction> exactFunctions() { return kExactFunctions; }

}  // namespace tsql::detail
