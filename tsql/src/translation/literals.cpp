// The values of the literals that T-SQL statements write (see literals.h).
#include "translation/literals.h"

#include "values/coerce.h"
#include "types/server_limits.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tsql::detail {

namespace {

// A number literal read as float: "1E5", "2.5e-3", or more digits than bigint holds.
double floatLiteral(const std::string& text) {
    std::string s = text;
    if (s.back() == 'e' || s.back() == 'E' || s.back() == '+' || s.back() == '-') s += '0';  // "1e" is 1e0
    errno = 0;
    const double v = std::strtod(s.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(v))
        throw TranslateError("the number " + text + " is out of the range of data type float");
    return v;  // an underflow reads as the nearest float, 0 at most
}

}  // namespace

std::optional<Value> literalValue(const Expr& expr) {
    const Expr& e = unparen(expr);
    switch (e.k) {
    case Expr::K::Null: return Value::null();
    case Expr::K::String: return Value::text(e.text);
    case Expr::K::Number: {
        const std::string& s = e.text;
        if (s.find_first_of("eE") != std::string::npos) return Value::real(floatLiteral(s));
        const auto dot = s.find('.');
        std::string digits = s;
        int scale = 0;
        if (dot != std::string::npos) {
            digits.erase(dot, 1);
            scale = static_cast<int>(s.size() - dot - 1);
        }
        // Up to 38 digits, as numeric carries them; a whole number within bigint is a whole number.
        const std::size_t firstDigit = digits.find_first_not_of("-0");
        const std::size_t significant = firstDigit == std::string::npos ? 0 : digits.size() - firstDigit;
        if (significant > kMaxPrecision || scale > kMaxPrecision)
            throw TranslateError("The number '" + s + "' is out of the range for numeric representation (maximum precision " +
                                 std::to_string(kMaxPrecision) + ").");
        Int128 v = 0;
        for (const char c : digits)
            if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
        if (digits[0] == '-') v = -v;
        const bool whole = dot == std::string::npos && v >= std::numeric_limits<std::int64_t>::min() &&
                           v <= std::numeric_limits<std::int64_t>::max();
        return whole ? Value::integer(static_cast<std::int64_t>(v)) : Value::wideDecimal(v, scale);
    }
    default: return std::nullopt;
    }
}

}  // namespace tsql::detail
