// Values: their conversions to numbers, text, dates and truth, their type names, arrays,
// and numbers read from text as the locale writes them (with its currency symbol).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "internal.h"

namespace vbs {

namespace {

// Digits of a double rounded to `sig` significant digits, as text.
std::string formatFloat(double d, int sig, char decimal) {
    if (d == 0) return "0";
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "1.#INF" : "-1.#INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", sig - 1, d);
    // buf: [-]d.ddddde[+-]xx
    std::string s(buf);
    bool neg = s[0] == '-';
    if (neg) s.erase(0, 1);
    auto epos = s.find('e');
    int exp = std::atoi(s.c_str() + epos + 1);
    std::string digits = s.substr(0, 1) + (epos > 2 ? s.substr(2, epos - 2) : "");
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = neg ? "-" : "";
    if (exp >= sig || exp < -15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += decimal;
            out += digits.substr(1);
        }
        out += exp < 0 ? "E-" : "E+";
        if (std::abs(exp) < 10) out += '0';  // the exponent has two digits at least: 1.234568E+08
        out += std::to_string(std::abs(exp));
        return out;
    }
    if (exp >= 0) {
        if (static_cast<int>(digits.size()) <= exp + 1) {
            out += digits + std::string(static_cast<std::size_t>(exp + 1) - digits.size(), '0');
        } else {
            out += digits.substr(0, static_cast<std::size_t>(exp + 1));
            out += decimal;
            out += digits.substr(static_cast<std::size_t>(exp + 1));
        }
    } else {
        out += '0';
        out += decimal;
        out += std::string(static_cast<std::size_t>(-exp - 1), '0');
        out += digits;
    }
    return out;
}

std::string scaledText(std::int64_t mant, int scale, char decimal) {
    bool neg = mant < 0;
    std::uint64_t u = neg ? 0 - static_cast<std::uint64_t>(mant) : static_cast<std::uint64_t>(mant);
    std::string s = std::to_string(u);
    if (scale > 0) {
        if (static_cast<int>(s.size()) <= scale) s = std::string(static_cast<std::size_t>(scale) + 1 - s.size(), '0') + s;
        std::string frac = s.substr(s.size() - static_cast<std::size_t>(scale));
        s.erase(s.size() - static_cast<std::size_t>(scale));
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
        if (!frac.empty()) s += decimal + frac;
    }
    return neg && s != "0" ? "-" + s : s;
}

}  // namespace

// The text of a number as the locale writes it: a sign, the currency symbol of the locale
// before the number (on either side of the sign) or after it, blanks beside the symbol, the
// digits with the locale's thousands separators among those before its decimal sign, and
// an exponent (E or D); or &H and &O with hexadecimal or octal digits. A negative number may
// instead stand in parentheses or end with a minus, as an amount is written: "(1,000)",
// "($1,000.50)", "1,000-"; it then carries no other sign and no exponent, and no blank just
// inside the parentheses or before the minus. Written plainly: a sign, the digits, '.' and an
// exponent "e" as the C locale reads them; &H and &O as the Integer or Long that they stand for.
std::optional<std::string> plainNumber(std::string_view text, int locale) {
    const LocaleInfo li = localeInfo(locale);
    const std::string trimmed = trimSpaces(text);
    std::string_view s = trimmed;
    if (s.empty()) return std::nullopt;
    if (s.size() > 2 && s[0] == '&' && (s[1] == 'h' || s[1] == 'H' || s[1] == 'o' || s[1] == 'O')) {
        int base = (s[1] == 'h' || s[1] == 'H') ? 16 : 8;
        std::uint64_t v = 0;
        for (std::size_t i = 2; i < s.size(); ++i) {
            int c = std::tolower(static_cast<unsigned char>(s[i]));
            int dv = std::isdigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 99;
            if (dv >= base) return std::nullopt;
            v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(dv);
            if (v > 0xFFFFFFFFull) return std::nullopt;
        }
        if (v <= 0xFFFF) return std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
        return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    }
    // Parentheses around the number or a minus after it: its one sign.
    const bool negative = (s.size() > 2 && s.front() == '(' && s.back() == ')') || (s.size() > 1 && s.back() == '-');
    if (negative) {
        s = s.back() == '-' ? s.substr(0, s.size() - 1) : s.substr(1, s.size() - 2);
        if (std::isspace(static_cast<unsigned char>(s.front())) || std::isspace(static_cast<unsigned char>(s.back())))
            return std::nullopt;
    }
    std::string clean = negative ? "-" : "";
    const auto takeSign = [&] {
        if (!clean.empty() || s.empty() || (s[0] != '+' && s[0] != '-')) return;
        clean += s[0];
        s.remove_prefix(1);
    };
    const auto dropBlanks = [&s](bool front) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(front ? s.front() : s.back()))) {
            if (front) s.remove_prefix(1);
            else s.remove_suffix(1);
        }
    };
    takeSign();
    if (s.starts_with(li.currency)) {
        s.remove_prefix(li.currency.size());
        dropBlanks(true);
        takeSign();
    } else if (s.ends_with(li.currency)) {
        s.remove_suffix(li.currency.size());
        dropBlanks(false);
    }
    bool digits = false, dec = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) { clean += c; digits = true; continue; }
        if (c == li.decimal && !dec) { clean += '.'; dec = true; continue; }
        if (c == li.group && !dec && digits) continue;
        if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && digits) {
            if (negative) return std::nullopt;
            clean += 'e';
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
            bool ed = false;
            for (; i < s.size(); ++i) {
                if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
                clean += s[i];
                ed = true;
            }
            if (!ed) return std::nullopt;
            break;
        }
        return std::nullopt;
    }
    if (!digits) return std::nullopt;
    return clean;
}

std::optional<double> parseNumber(std::string_view text, int locale) {
    const std::optional<std::string> clean = plainNumber(text, locale);
    if (!clean) return std::nullopt;
    double v = std::strtod(clean->c_str(), nullptr);
    if (std::isinf(v)) return std::nullopt;
    return v;
}

std::optional<std::string> numberText(std::string_view text, int locale) {
    if (!parseNumber(text, locale)) return std::nullopt;
    return plainNumber(text, locale);
}

Int128 divideHalfEven(Int128 n, Int128 d) {
    Int128 q = n / d, r = n % d;  // r takes n's sign
    const Int128 twice = (r < 0 ? -r : r) * 2;
    if (twice > d || (twice == d && q % 2 != 0)) q += n < 0 ? -1 : 1;
    return q;
}

std::int64_t checkedCurrency(Int128 tenThousandths) {
    if (tenThousandths < std::numeric_limits<std::int64_t>::min() || tenThousandths > std::numeric_limits<std::int64_t>::max())
        raise(6);
    return static_cast<std::int64_t>(tenThousandths);
}

namespace {

// A number written plainly (as plainNumber writes it: "-1234.5678", "+1.5e-7") in
// ten-thousandths, rounded half to even by all of its digits.
std::int64_t currencyOfDigits(std::string_view s) {
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) ++i;
    std::string digits;
    long whole = -1;  // the digits before the decimal point
    for (; i < s.size() && s[i] != 'e'; ++i) {
        if (s[i] == '.') whole = static_cast<long>(digits.size());
        else digits += s[i];
    }
    if (whole < 0) whole = static_cast<long>(digits.size());
    if (i < s.size()) {
        // The exponent moves the decimal point; beyond a million places a number is far past the
        // range or far below a ten-thousandth all the same.
        ++i;
        const bool down = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        long exponent = 0;
        for (; i < s.size() && exponent < 1000000; ++i) exponent = exponent * 10 + (s[i] - '0');
        whole += down ? -exponent : exponent;
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    digits.erase(0, first);
    whole -= static_cast<long>(first);
    const long kept = whole + 4;  // the digits of the whole ten-thousandths
    if (kept > 19) raise(6);      // 10^19 ten-thousandths or more
    Int128 n = 0;
    for (long k = 0; k < kept; ++k)
        n = n * 10 + (static_cast<std::size_t>(k) < digits.size() ? digits[static_cast<std::size_t>(k)] - '0' : 0);
    if (kept >= 0 && static_cast<std::size_t>(kept) < digits.size()) {
        const char next = digits[static_cast<std::size_t>(kept)];
        const bool beyond = digits.find_first_not_of('0', static_cast<std::size_t>(kept) + 1) != std::string::npos;
        if (next > '5' || (next == '5' && (beyond || n % 2 != 0))) ++n;
    }
    return checkedCurrency(negative ? -n : n);
}

// A double by the shortest digits that give it back: CCur(0.1) is 0.1, CCur(123456789012345)
// 123456789012345 exactly.
std::int64_t currencyOfDouble(double d) {
    if (!std::isfinite(d) || std::fabs(d) >= 1e16) raise(6);
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, d);
    return currencyOfDigits(std::string_view(buf, static_cast<std::size_t>(written.ptr - buf)));
}

// Currency as the nearest double: its ten-thousandths divided once where they are exact in a
// double, else its digits read.
double currencyDouble(std::int64_t c) {
    constexpr std::int64_t exact = std::int64_t{1} << 53;
    if (c >= -exact && c <= exact) return static_cast<double>(c) / 10000.0;
    return std::strtod(scaledText(c, 4, '.').c_str(), nullptr);
}

// Currency as a whole number, rounded half to even; error 6 outside [low, high].
std::int64_t currencyWhole(std::int64_t c, std::int64_t low, std::int64_t high) {
    const Int128 whole = divideHalfEven(c, 10000);
    if (whole < low || whole > high) raise(6);
    return static_cast<std::int64_t>(whole);
}

}  // namespace

std::int64_t currencyOf(const Value& v) {
    switch (v.type()) {
        case Type::Empty: return 0;
        case Type::Null: raise(94);
        case Type::Boolean: case Type::Byte: case Type::Integer: case Type::Long:
            return checkedCurrency(static_cast<Int128>(v.rawInt()) * 10000);
        case Type::Currency: return v.rawInt();
        case Type::Decimal: {
            Int128 m = v.rawInt();
            int scale = v.decimalScale();
            if (scale <= 4) {
                for (; scale < 4; ++scale) m *= 10;
                return checkedCurrency(m);
            }
            if (scale - 4 >= 20) return 0;  // a 64-bit count of units below a tenth of a ten-thousandth
            Int128 d = 1;
            for (; scale > 4; --scale) d *= 10;
            return checkedCurrency(divideHalfEven(m, d));
        }
        case Type::Single: case Type::Double: case Type::Date: return currencyOfDouble(v.rawDouble());
        case Type::String: {
            const std::optional<std::string> plain = plainNumber(v.str(), currentLocale());
            if (!plain) raise(13);
            return currencyOfDigits(*plain);
        }
        case Type::Object: return currencyOf(objectDefault(v));
        default: raise(13);
    }
}

Value Value::array(std::vector<Value> items) {
    auto a = std::make_shared<Array>();
    a->bounds.push_back({0, static_cast<std::int32_t>(items.size()) - 1});
    a->data = std::move(items);
    return array(std::move(a));
}

Array::~Array() {
    // Each array held only here is taken out before it is released, and the arrays it holds
    // only itself are taken out of it in turn, so no destructor finds a nested array to release.
    std::vector<std::shared_ptr<Array>> pending;
    auto takeNested = [&pending](std::vector<Value>& values) {
        for (Value& v : values)
            if (v.t_ == Type::Array && v.a_.use_count() == 1) pending.push_back(std::move(v.a_));
    };
    takeNested(data);
    while (!pending.empty()) {
        std::shared_ptr<Array> a = std::move(pending.back());
        pending.pop_back();
        takeNested(a->data);
    }
}

Array& Value::mutableArray() {
    if (a_.use_count() > 1) {
        checkArrayMemory(a_->data.size());  // the copy takes as much again
        a_ = std::make_shared<Array>(*a_);
    }
    return *a_;
}

bool Value::isNumeric() const noexcept {
    switch (t_) {
        case Type::Boolean: case Type::Byte: case Type::Integer: case Type::Long: case Type::Single:
        case Type::Double: case Type::Currency: case Type::Decimal:
            return true;
        default:
            return false;
    }
}

Value objectDefault(const Value& v) {
    if (v.type() != Type::Object) return v;
    if (!v.object()) raise(91);
    Context* ctx = currentContext();
    if (!ctx) raise(438);
    return v.object()->getDefault(*ctx, {}, false);
}

double Value::toDouble() const { return toDouble(currentLocale()); }

double Value::toDouble(int locale) const {
    switch (t_) {
        case Type::Empty: return 0;
        case Type::Null: raise(94);
        case Type::Boolean: case Type::Byte: case Type::Integer: case Type::Long: return static_cast<double>(n_.i);
        case Type::Single: case Type::Double: case Type::Date: return n_.d;
        case Type::Currency: return currencyDouble(n_.i);
        case Type::Decimal: return static_cast<double>(n_.i) / std::pow(10.0, scale_);
        case Type::String: {
            if (auto d = parseNumber(s_, locale)) return *d;
            raise(13);
        }
        case Type::Object: return objectDefault(*this).toDouble(locale);
        default: raise(13);
    }
}

std::int32_t Value::toLong() const {
    if (t_ == Type::Long || t_ == Type::Integer || t_ == Type::Byte || t_ == Type::Boolean)
        return static_cast<std::int32_t>(n_.i);
    if (t_ == Type::Currency)
        return static_cast<std::int32_t>(currencyWhole(n_.i, std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max()));
    double d = std::nearbyint(toDouble());
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) raise(6);
    return static_cast<std::int32_t>(d);
}

std::int16_t Value::toInteger() const {
    if (t_ == Type::Currency) return static_cast<std::int16_t>(currencyWhole(n_.i, -32768, 32767));
    double d = std::nearbyint(toDouble());
    if (!(d >= -32768.0 && d <= 32767.0)) raise(6);
    return static_cast<std::int16_t>(d);
}

bool Value::toBool() const { return toBool(currentLocale()); }

bool Value::toBool(int locale) const {
    switch (t_) {
        case Type::Empty: return false;
        case Type::Null: raise(94);
        case Type::String: {
            if (equalNoCase(s_, "true")) return true;
            if (equalNoCase(s_, "false")) return false;
            if (auto d = parseNumber(s_, locale)) return *d != 0;
            raise(13);
        }
        case Type::Object: return objectDefault(*this).toBool(locale);
        case Type::Array: raise(13);
        default: return toDouble(locale) != 0;
    }
}

std::string toText(const Value& v, int locale) {
    char dec = localeInfo(locale).decimal;
    switch (v.type()) {
        case Type::Empty: return "";
        case Type::Null: raise(94);
        case Type::Boolean: return v.rawInt() ? "True" : "False";
        case Type::Byte: case Type::Integer: case Type::Long: return std::to_string(v.rawInt());
        case Type::Single: return formatFloat(v.rawDouble(), 7, dec);
        case Type::Double: return formatFloat(v.rawDouble(), 15, dec);
        case Type::Currency: return scaledText(v.rawInt(), 4, dec);
        case Type::Decimal: return scaledText(v.rawInt(), v.decimalScale(), dec);
        case Type::Date: return dateText(v.rawDouble(), locale);
        case Type::String: return v.str();
        case Type::Object: return toText(objectDefault(v), locale);
        default: raise(13);
    }
}

std::string Value::toString() const { return toString(currentLocale()); }

std::string Value::toString(int locale) const { return t_ == Type::String ? s_ : toText(*this, locale); }

double Value::toDate() const { return toDate(currentLocale()); }

double Value::toDate(int locale) const {
    switch (t_) {
        case Type::Date: return n_.d;
        case Type::String: {
            if (auto d = parseDate(s_, locale)) return *d;
            if (auto n = parseNumber(s_, locale)) return *n;
            raise(13);
        }
        case Type::Null: raise(94);
        default: {
            double d = toDouble(locale);
            if (d < -657434.0 || d > 2958465.999999) raise(6);
            return d;
        }
    }
}

std::string Value::typeName() const {
    switch (t_) {
        case Type::Empty: return "Empty";
        case Type::Null: return "Null";
        case Type::Boolean: return "Boolean";
        case Type::Byte: return "Byte";
        case Type::Integer: return "Integer";
        case Type::Long: return "Long";
        case Type::Single: return "Single";
        case Type::Double: return "Double";
        case Type::Currency: return "Currency";
        case Type::Decimal: return "Decimal";
        case Type::Date: return "Date";
        case Type::String: return "String";
        case Type::Object: return o_ ? o_->typeName() : "Nothing";
        case Type::Array: return "Variant()";
        default: return "Unknown";
    }
}

bool truth(const Value& v) {
    switch (v.type()) {
        case Type::Null: return false;
        case Type::Boolean: case Type::Integer: case Type::Long: case Type::Byte: return v.rawInt() != 0;
        default: return v.toBool();
    }
}

}  // namespace vbs
