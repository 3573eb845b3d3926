// SQL Server's types of T-SQL expressions (see type_rules.h).
#include "types/type_rules.h"

#include "types/decimal_facts.h"
#include "types/server_limits.h"

#include <algorithm>

namespace tsql::detail {

namespace {

using Base = SqlType::Base;

int rank(const SqlType& t) {
    switch (t.base) {
    case Base::DateTime: return 30;
    case Base::SmallDateTime: return 29;
    case Base::Float: return 28;
    case Base::Real: return 27;
    case Base::Numeric: return 26;
    case Base::Money: return 25;
    case Base::BigInt: return 24;
    case Base::Int: return 23;
    case Base::SmallInt: return 22;
    case Base::TinyInt: return 21;
    case Base::Bit: return 20;
    case Base::NText: return 13;
    case Base::Text: return 12;
    case Base::NVarChar: return 11;
    case Base::NChar: return 10;
    case Base::VarChar: return 9;
    case Base::Char: return 8;
    case Base::Unknown: return 0;
    }
    return 0;
}

// A number of an exact or whole type as SQL Server takes it into decimal arithmetic:
// int is decimal(10,0), money decimal(19,4).
SqlType asDecimal(const SqlType& t) {
    switch (t.base) {
    case Base::Bit: return numericType(1, 0);
    case Base::TinyInt: return numericType(3, 0);
    case Base::SmallInt: return numericType(5, 0);
    case Base::Int: return numericType(10, 0);
    case Base::BigInt: return numericType(19, 0);
    case Base::Money: return numericType(kMoneyPrecision, kMoneyScale);
    default: return t;
    }
}

// A product or quotient of a precision beyond 38: 38 digits, its scale reduced so that the
// whole part keeps its digits, but not below six decimals (or its own scale when smaller).
SqlType limitedProduct(int precision, int scale) {
    if (precision <= kMaxPrecision) return numericType(precision, scale);
    return numericType(kMaxPrecision, std::max(scale - (precision - kMaxPrecision), std::min(scale, 6)));
}

// A sum, difference or either of two values (CASE, COALESCE) with `integral` whole digits:
// beyond 38 digits the scale gives way to the whole digits (a carry digit may overflow).
SqlType limitedSum(int precision, int scale, int integral) {
    if (precision <= kMaxPrecision) return numericType(precision, scale);
    return numericType(kMaxPrecision, std::max(0, std::min(scale, kMaxPrecision - integral)));
}

}  // namespace

SqlType higher(const SqlType& a, const SqlType& b) { return rank(a) >= rank(b) ? a : b; }

bool wholeNumberArithmetic(const SqlType& l, const SqlType& r) {
    return l.isInteger() && r.isInteger() && (l.base != Base::Bit || r.base != Base::Bit);
}

SqlType simple(Base b) {
    SqlType t;
    t.base = b;
    return t;
}

SqlType numericType(int precision, int scale) {
    SqlType t;
    t.base = Base::Numeric;
    t.precision = precision;
    t.scale = scale;
    return t;
}

bool exactOrWhole(const SqlType& t) { return t.isInteger() || t.isExact(); }

bool exactArithmetic(const SqlType& l, const SqlType& r) {
    return exactOrWhole(l) && exactOrWhole(r) && (l.isExact() || r.isExact());
}

SqlType arithmeticType(const std::string& o, const SqlType& left, const SqlType& right) {
    // Text with a number is taken as a number of the number's type.
    const SqlType l = left.isText() && right.isNumber() ? right : left;
    const SqlType r = right.isText() && left.isNumber() ? left : right;
    const SqlType h = higher(l, r);
    if (!exactArithmetic(l, r) || (o != "+" && o != "-" && o != "*" && o != "/" && o != "%")) return h;
    if (h.base == Base::Money) return h;  // money with money or a whole number stays money
    const SqlType a = asDecimal(l), b = asDecimal(r);
    const int p1 = a.precision, s1 = a.scale, p2 = b.precision, s2 = b.scale;
    if (o == "+" || o == "-") {
        const int scale = std::max(s1, s2), integral = std::max(p1 - s1, p2 - s2);
        return limitedSum(scale + integral + 1, scale, integral);
    }
    if (o == "*") return limitedProduct(p1 + p2 + 1, s1 + s2);
    if (o == "/") {
        const int scale = std::max(6, s1 + p2 + 1);
        return limitedProduct(p1 - s1 + s2 + scale, scale);
    }
    const int scale = std::max(s1, s2);  // %
    return limitedSum(std::min(p1 - s1, p2 - s2) + scale, scale, std::min(p1 - s1, p2 - s2));
}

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

SqlType commonType(const SqlType& a, const SqlType& b) {
    if (!a.known()) return b;
    if (!b.known()) return a;
    SqlType h = higher(a, b);
    if (h.base == Base::Numeric && exactOrWhole(a) && exactOrWhole(b)) {
        const SqlType x = asDecimal(a), y = asDecimal(b);
        const int scale = std::max(x.scale, y.scale), integral = std::max(x.precision - x.scale, y.precision - y.scale);
        return limitedSum(scale + integral, scale, integral);
    }
    if (h.isText() && a.isText() && b.isText()) h.length = std::max(a.length, b.length);
    return h;
}

bool typedOperator(const std::string& o) {
    return o == "+" || o == "-" || o == "*" || o == "/" || o == "%" || o == "&" || o == "|" || o == "^";
}

bool arithmeticOperator(const std::string& o) { return o == "+" || o == "-" || o == "*" || o == "/" || o == "%"; }

bool comparesText(const SqlType& a, const SqlType& b) {
    return (a.isText() || b.isText()) && !a.isNumber() && !b.isNumber() && !a.isDateTime() && !b.isDateTime();
}

Joined joinedText(const SqlType& l, const SqlType& r) {
    Joined j;
    const bool unicode = l.base == Base::NVarChar || r.base == Base::NVarChar || l.base == Base::NChar ||
                         r.base == Base::NChar;  // (ntext, which the server does not join by +, is not)
    j.type = higher(l, r);
    j.type.base = unicode ? Base::NVarChar : Base::VarChar;
    j.type.length = l.length + r.length;
    const int most = textMost(j.type);
    const auto bounded = [](const SqlType& t) {
        return t.isText() && t.base != Base::Text && t.base != Base::NText && t.length > 0 && t.length <= textMost(t);
    };
    if (bounded(l) && bounded(r) && j.type.length > most) {
        j.type.length = most;
        j.cut = true;
    }
    return j;
}

SqlType binaryType(const std::string& o, const SqlType& l, const SqlType& r) {
    if (o == "+" && comparesText(l, r)) return joinedText(l, r).type;
    return arithmeticType(o, l, r);
}

Step stepOf(const std::string& o, const SqlType& tl, const SqlType& tr) {
    if (!arithmeticOperator(o) || ((o == "+" || o == "-") && (tl.isDateTime() || tr.isDateTime()))) return Step::Other;
    if (o == "+" && (tl.isText() || tr.isText()) && !tl.isNumber() && !tr.isNumber()) return Step::Join;
    if (tl.isText() && tr.isText()) return Step::Other;  // refused
    const SqlType nl = tl.isText() && tr.isNumber() ? tr : tl, nr = tr.isText() && tl.isNumber() ? tl : tr;
    if (exactArithmetic(nl, nr)) return Step::Exact;
    if (wholeNumberArithmetic(nl, nr)) return Step::Whole;
    if (o != "%" && (nl.isApprox() || nr.isApprox())) return Step::Float;
    return Step::Other;
}

SqlType textOfDateTime() {
    SqlType t = simple(Base::VarChar);
    t.length = 30;
    return t;
}

SqlType textOfNumber(const SqlType& number) {
    SqlType t = simple(Base::VarChar);
    switch (number.base) {
    case Base::Bit: t.length = 1; break;
    case Base::TinyInt: t.length = 3; break;
    case Base::SmallInt: t.length = 6; break;
    case Base::Int: t.length = 11; break;
    case Base::BigInt: t.length = 20; break;
    case Base::Money: t.length = 19; break;  // -922337203685477.58
    case Base::Numeric: t.length = number.precision + (number.scale > 0 ? 2 : 1); break;
    default: t.length = 13; break;            // float and real: -1.79769e+308
    }
    return t;
}

std::optional<std::string> unsupportedType(const SqlType& t) {
    if (t.base == Base::Numeric && (t.precision < 1 || t.precision > kMaxPrecision || t.scale < 0 || t.scale > t.precision))
        return "numeric(" + std::to_string(t.precision) + "," + std::to_string(t.scale) +
               ") is not supported (precision 1 to " + std::to_string(kMaxPrecision) + ")";
    return std::nullopt;
}

}  // namespace tsql::detail
