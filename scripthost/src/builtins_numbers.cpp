// The built-in conversions and numbers (declared in builtins.h, each one row of builtins()
// in builtins.cpp): the conversions to each type (CStr … CDate), the whole part, sign,
// absolute value and rounding of a number that keep its type where the language keeps it,
// the logarithm, exponential and square root, a number in hexadecimal, and random numbers.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "builtins.h"

namespace vbs::builtin {

namespace {

// The number r in the type of v where the language keeps it (Int, Fix, Abs, Round): a
// Boolean or Empty gives an Integer, a text or anything else a Double.
Value numericKeep(const Value& v, double r) {
    switch (v.type()) {
        case Type::Integer: case Type::Boolean: return Value(static_cast<std::int16_t>(r));
        case Type::Byte: return Value::byte(static_cast<std::uint8_t>(r));
        case Type::Long: return Value(static_cast<std::int32_t>(r));
        case Type::Single: return Value::single(static_cast<float>(r));
        case Type::Decimal: return Value::decimal(static_cast<std::int64_t>(r), 0);
        case Type::Date: return Value::date(r);
        case Type::Empty: return Value(static_cast<std::int16_t>(0));
        default: return Value(r);
    }
}

// Int, Fix and Round of a Currency on its ten-thousandths: rounded to a multiple of `unit`
// (down, toward zero or half to even), error 6 where that lies past the range.
enum class Rounding { Down, TowardZero, HalfEven };
Value currencyRounded(const Value& v, Int128 unit, Rounding how) {
    const Int128 c = v.rawInt();
    Int128 q = how == Rounding::HalfEven ? divideHalfEven(c, unit) : c / unit;
    if (how == Rounding::Down && c % unit < 0) --q;
    return Value::currencyScaled(checkedCurrency(q * unit));
}

}  // namespace

// Conversions.
Value fCStr(Context&, Args a) { return str(a[0].toString()); }
Value fCInt(Context&, Args a) { return Value(objectDefault(a[0]).toInteger()); }
Value fCLng(Context&, Args a) { return Value(objectDefault(a[0]).toLong()); }
Value fCDbl(Context&, Args a) { return Value(objectDefault(a[0]).toDouble()); }
Value fCSng(Context&, Args a) {
    double d = objectDefault(a[0]).toDouble();
    if (std::fabs(d) > 3.402823466e38) raise(6);
    return Value::single(static_cast<float>(d));
}
Value fCBool(Context&, Args a) { return Value(objectDefault(a[0]).toBool()); }
Value fCByte(Context&, Args a) {
    double d = std::nearbyint(objectDefault(a[0]).toDouble());
    if (d < 0 || d > 255) raise(6);
    return Value::byte(static_cast<std::uint8_t>(d));
}
Value fCCur(Context&, Args a) { return Value::currencyScaled(currencyOf(a[0])); }
Value fCDate(Context&, Args a) { return Value::date(objectDefault(a[0]).toDate()); }

// Numbers.
Value fInt(Context&, Args a) {
    Value v = objectDefault(a[0]);
    if (v.isNull()) return v;
    if (v.type() == Type::Integer || v.type() == Type::Long || v.type() == Type::Byte) return v;
    if (v.type() == Type::Currency) return currencyRounded(v, 10000, Rounding::Down);
    return numericKeep(v, std::floor(v.toDouble()));
}
Value fFix(Context&, Args a) {
    Value v = objectDefault(a[0]);
    if (v.isNull()) return v;
    if (v.type() == Type::Integer || v.type() == Type::Long || v.type() == Type::Byte) return v;
    if (v.type() == Type::Currency) return currencyRounded(v, 10000, Rounding::TowardZero);
    return numericKeep(v, std::trunc(v.toDouble()));
}
Value fAbs(Context&, Args a) {
    Value v = objectDefault(a[0]);
    if (v.isNull()) return v;
    if (v.type() == Type::Integer && v.rawInt() == -32768) return Value(static_cast<std::int32_t>(32768));
    if (v.type() == Type::Long && v.rawInt() == INT32_MIN) return Value(2147483648.0);
    if (v.type() == Type::Integer || v.type() == Type::Long) return numericKeep(v, static_cast<double>(std::llabs(v.rawInt())));
    if (v.type() == Type::Currency) return v.rawInt() < 0 ? negate(v) : v;
    return numericKeep(v, std::fabs(v.toDouble()));
}
Value fSgn(Context&, Args a) {
    Value v = objectDefault(a[0]);
    if (v.isNull()) raise(94);
    double d = v.toDouble();
    return Value(static_cast<std::int16_t>(d > 0 ? 1 : d < 0 ? -1 : 0));
}
Value fRound(Context&, Args a) {
    Value v = objectDefault(a[0]);
    if (v.isNull()) return v;
    std::int32_t digits = missing(a, 1) ? 0 : a[1].toLong();
    if (digits < 0) raise(5);
    if (v.type() == Type::Integer || v.type() == Type::Long || v.type() == Type::Byte) return v;
    if (v.type() == Type::Currency) {
        Int128 unit = 1;
        for (int d = digits; d < 4; ++d) unit *= 10;
        return currencyRounded(v, unit, Rounding::HalfEven);
    }
    double d = v.toDouble();
    double scale = std::pow(10.0, digits);
    double scaled = d * scale;
    // Round half to even on the decimal value (text round trip avoids binary noise).
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", scaled);
    double exact = std::strtod(buf, nullptr);
    double r = std::nearbyint(exact) / scale;
    if (v.type() == Type::String || v.type() == Type::Boolean || v.type() == Type::Empty) return Value(r);
    return numericKeep(v, r);
}
Value fLog(Context&, Args a) {
    double d = a[0].toDouble();
    if (d <= 0) raise(5);
    return Value(std::log(d));
}
Value fExp(Context&, Args a) {
    double r = std::exp(a[0].toDouble());
    if (std::isinf(r)) raise(6);
    return Value(r);
}
Value fSqr(Context&, Args a) {
    double d = a[0].toDouble();
    if (d < 0) raise(5);
    return Value(std::sqrt(d));
}
Value fHex(Context&, Args a) {
    std::int32_t n = a[0].toLong();
    char buf[16];
    if (a[0].type() == Type::Integer || a[0].type() == Type::Byte || (n >= -32768 && n < 0 && a[0].type() != Type::Long))
        std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<std::uint16_t>(n)));
    else
        std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(n));
    return str(buf);
}
Value fRandomize(Context&, Args) { return Value(); }
Value fRnd(Context&, Args) { return Value::single(static_cast<float>(std::rand()) / (static_cast<float>(RAND_MAX) + 1.0f)); }

}  // namespace vbs::builtin
