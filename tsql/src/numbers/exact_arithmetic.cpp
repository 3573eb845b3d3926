// Exact arithmetic on the digits of numeric and money values (exact_arithmetic.h): sums,
// differences, products, quotients and remainders at the result's scale, checked against
// the result's type, with a wide form of up to 256 bits for the rare intermediate result
// that leaves 128.
#include "numbers/exact_arithmetic.h"

#include "types/decimal_facts.h"
#include "numbers/exact_storage.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace tsql::detail {

using Base = SqlType::Base;

void exactOverflow(const SqlType& t) {
    throw Error("Arithmetic overflow error converting expression to data type " +
                std::string(t.base == Base::Money ? "money" : t.isInteger() ? t.name() : "numeric") + ".");
}

// The result checked against its type.
void checkExact(Int128 v, const SqlType& t) {
    if (t.base == Base::Money || t.isInteger()) {
        if (const WholeRange range = wholeRange(t.base); v < range.lo || v > range.hi) exactOverflow(t);
    } else if (const Int128 limit = pow10i(std::clamp(t.precision, 0, kMaxPrecision)); v >= limit || v <= -limit) {
        exactOverflow(t);
    }
}

namespace {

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
    if (!m.within38(u)) exactOverflow(t);
    Int128 v = negative ? -static_cast<Int128>(u) : static_cast<Int128>(u);
    if (to > from && !scaledUp(v, to - from, v)) exactOverflow(t);
    return v;
}

// l and r at the scale `common` (one of them scaled up, so beyond 38 digits) added or
// subtracted, then brought to the result's scale s.
[[gnu::noinline, gnu::cold]] Int128 wideSum(ExactOp op, Int128 l, int ls, Int128 r, int rs, int common, int s,
                                            const SqlType& t) {
    Wide a = Wide::of(magnitude(l)), b = Wide::of(magnitude(r));
    a.scaleUp(common - ls);
    b.scaleUp(common - rs);
    const bool an = l < 0, bn = (r < 0) != (op == ExactOp::Subtract);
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

// l * 10^shift % b, the dividend beyond 38 digits; the sign is the dividend's.
[[gnu::noinline, gnu::cold]] Int128 wideRemainder(Int128 l, int shift, Int128 b) {
    Wide m = Wide::of(magnitude(l));
    m.scaleUp(shift);
    const auto rest = static_cast<Int128>(m.divide(magnitude(b)));
    return l < 0 ? -rest : rest;
}

}  // namespace

// l * 10^shift ÷ r, the digits beyond cut, for a dividend beyond 38 digits: a quotient of 38
// digits at most needs it below 10^38 * |r| < 10^76; one of 10^77 or more overflows, one
// below it 256 bits hold.
[[gnu::noinline, gnu::cold]] Int128 wideQuotient(Int128 l, int shift, Int128 r, const SqlType& t) {
    if (shift >= 77 || (shift > 38 && magnitude(l) >= static_cast<UInt128>(pow10i(77 - shift)))) exactOverflow(t);
    Wide m = Wide::of(magnitude(l));
    m.scaleUp(shift);
    m.divide(magnitude(r));
    UInt128 q = 0;
    if (!m.within38(q)) exactOverflow(t);
    return (l < 0) != (r < 0) ? -static_cast<Int128>(q) : static_cast<Int128>(q);
}

Int128 exactCompute(const ExactOperation& o, Int128 l, Int128 r) {
    const int ls = exactScale(o.left), rs = exactScale(o.right), s = exactScale(o.result);
    Int128 v = 0;
    switch (o.op) {
    case ExactOp::Negate: return -l;
    case ExactOp::Absolute: return l < 0 ? -l : l;
    case ExactOp::Add:
    case ExactOp::Subtract: {
        const int common = std::max(ls, rs);
        Int128 a = 0, b = 0;
        if (!scaledUp(l, common - ls, a) || !scaledUp(r, common - rs, b) ||
            (o.op == ExactOp::Add ? __builtin_add_overflow(a, b, &v) : __builtin_sub_overflow(a, b, &v)))
            return wideSum(o.op, l, ls, r, rs, common, s, o.result);  // the result may keep fewer decimals
        v = common > s ? rescale(v, common, s) : v;
        if (common < s && !scaledUp(v, s - common, v)) exactOverflow(o.result);
        break;
    }
    case ExactOp::Remainder: {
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
        if (common < s && !scaledUp(v, s - common, v)) exactOverflow(o.result);
        break;
    }
    case ExactOp::Multiply: {
        std::int64_t small = 0;
        const int at = ls + rs;
        if (fitsInt64(l) && fitsInt64(r) &&
            !__builtin_mul_overflow(static_cast<std::int64_t>(l), static_cast<std::int64_t>(r), &small))
            v = small;  // most products, without a 128-bit multiplication
        else if (__builtin_mul_overflow(l, r, &v))
            return wideProduct(l, r, at, s, o.result);
        if (at > s) v = rescale(v, at, s);
        else if (!scaledUp(v, s - at, v)) exactOverflow(o.result);
        break;
    }
    case ExactOp::Divide: {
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
    case ExactOp::CompareDigits:
    case ExactOp::CompareFloats:
    case ExactOp::CompareDateTimes:
        // An order, which tsql_exact_compare and its kin give: no number to compute.
        throw notComputed(o.op, "exact numbers");
    }
    return v;
}

Int128 exactStep(const ExactOperation& o, Int128 l, Int128 r) {
    const Int128 v = exactCompute(o, l, r);
    checkExact(v, o.result);
    return v;
}

// A whole number converted to money, as a bigint met by money is: the server's overflow
// beyond money's range.
void checkWithinMoney(Int128 v) {
    const Int128 most = std::numeric_limits<std::int64_t>::max() / 10000;
    if (v > most || v < -most) throw Error("Arithmetic overflow error converting expression to data type money.");
}

}  // namespace tsql::detail
