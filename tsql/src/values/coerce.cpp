#include "values/coerce.h"

#include "values/collation.h"
#include "numbers/exact_storage.h"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace tsql::detail {

namespace {

using Base = SqlType::Base;

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

}  // namespace

bool currencySign(char32_t c) {
    switch (c) {
    case U'$': case U'\u00A2': case U'\u00A3': case U'\u00A4': case U'\u00A5': case U'\u09F2': case U'\u09F3':
    case U'\u0E3F': case U'\u17DB': case U'\uFDFC': case U'\uFE69': case U'\uFF04': case U'\uFFE0':
    case U'\uFFE1': case U'\uFFE5': case U'\uFFE6':
        return true;
    default:
        return c >= U'\u20A0' && c <= U'\u20B1';
    }
}

namespace {

// Text for money without the currency sign that may stand before its number, after its sign
// or before it ('$12', '-$12', '$-12'); other text as it is.
std::string withoutCurrencySign(std::string_view text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos) return std::string(text);
    const std::size_t sign = at < text.size() && (text[at] == '-' || text[at] == '+') ? at++ : std::string_view::npos;
    std::size_t after = at;
    if (!currencySign(nextCodePoint(text, after))) return std::string(text);
    return (sign == std::string_view::npos ? std::string() : std::string(1, text[sign])) + std::string(text.substr(after));
}

// Text for money as the server reads it: without its currency sign, and without the commas
// that separate the thousands of its whole part ('1,234.56' is 1234.56). A comma stands only
// after a digit and before the point.
std::string moneyText(std::string_view text) {
    std::string s = withoutCurrencySign(text);
    const std::size_t point = s.find('.');
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ',' && i < point && !out.empty() && out.back() >= '0' && out.back() <= '9' && i + 1 < s.size() &&
            s[i + 1] >= '0' && s[i + 1] <= '9')
            continue;
        out += s[i];
    }
    return out;
}

}  // namespace

namespace {

// The word SQL Server names text by in its conversion messages: nvarchar for Unicode text
// (nchar, nvarchar, ntext, N'' literals), varchar for the rest and for text of no known type.
std::string textWord(const Value& v) { return v.type().isUnicodeText() ? "nvarchar" : "varchar"; }

std::string typeWord(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Float: return "float";
    case Value::Kind::Text: return textWord(v);
    case Value::Kind::Integer: case Value::Kind::Bit: return "int";
    default: return "numeric";
    }
}

[[noreturn]] void fail(const std::string& message) { throw Error(message); }

[[noreturn]] void syntaxError(const Value& v, const SqlType& t) {
    std::string base = t.name();
    const auto paren = base.find('(');
    if (paren != std::string::npos) base.resize(paren);
    fail("Syntax error converting the " + textWord(v) + " value '" + v.asText() + "' to a column of data type " + base + ".");
}

[[noreturn]] void implicitConversion(const Value& v, const SqlType& t) {
    fail("Implicit conversion from data type " + (v.kind() == Value::Kind::DateTime ? std::string("datetime") : textWord(v)) +
         " to " + t.name() + " is not allowed. Use the CONVERT function to run this query.");
}

}  // namespace

namespace {

// A datetime as the number the server converts it to: days since 1900-01-01, the time of
// day as a fraction (before 1900 a negative number, still counted forward within the day).
double daysSince1900(const DateTime& d) {
    DateTime day = d;
    day.hour = day.minute = day.second = day.millisecond = 0;
    const double days = std::round(day.toOleDate()) - 2;
    return days + ((d.hour * 60.0 + d.minute) * 60.0 + d.second + d.millisecond / 1000.0) / 86400.0;
}

// Exact decimal of a value (for numeric and integer targets).
Decimal exactOf(const Value& v, const Target& t) {
    Decimal d;
    switch (v.kind()) {
    case Value::Kind::Integer: case Value::Kind::Bit:
        d.unscaled = v.unscaled();
        return d;
    case Value::Kind::Decimal:
        d.unscaled = v.unscaled();
        d.scale = v.decimalScale();
        return d;
    case Value::Kind::Float: {
        const double f = v.asDouble();
        // Below 10^38 the 15 digits may fit the type (the type decides); beyond, no type holds it.
        if (!std::isfinite(f) || std::fabs(f) >= 1e38)
            fail(t.type.isInteger() ? "Arithmetic overflow error converting expression to data type " + t.type.name() + "."
                                    : "Arithmetic overflow error converting float to data type " +
                                          std::string(t.type.base == Base::Money ? "money" : "numeric") + ".");
        return heldDecimal(f);
    }
    case Value::Kind::Text:
        if (!parseDecimal(t.type.base == Base::Money ? moneyText(v.asText()) : v.asText(), d)) {
            if (t.type.base == Base::Money)
                fail("Cannot convert a char value to money. The char value has incorrect syntax.");
            if (t.type.isExact()) fail("Error converting data type " + textWord(v) + " to numeric.");
            syntaxError(v, t.type);
        }
        return d;
    default:
        implicitConversion(v, t.type);
    }
}

Stored toInteger(const Value& v, const Target& t) {
    if (v.kind() == Value::Kind::Float && t.purpose == Purpose::Compare) return realStored(v.asDouble());
    if (v.kind() == Value::Kind::Decimal && v.decimalScale() > 0 && t.purpose == Purpose::Compare)
        return realStored(v.asDouble());
    // Any number other than zero is bit 1, a fraction too (0.5, -0.1).
    if (t.type.base == Base::Bit) {
        if (v.kind() == Value::Kind::Float && !std::isnan(v.asDouble())) return integerStored(v.asDouble() != 0 ? 1 : 0);
        if (v.kind() == Value::Kind::Decimal) return integerStored(v.unscaled() != 0 ? 1 : 0);
    }
    Decimal d;
    // A float that SQL converts to a whole number loses its fraction, whatever digits it
    // shows (a float of no declared type, a caller's parameter, is rounded below).
    if (v.kind() == Value::Kind::DateTime && t.purpose == Purpose::Convert && t.type.base != Base::Bit) {
        // The days since 1900-01-01 to the nearest whole day: from noon on, the next day.
        d.unscaled = static_cast<Int128>(std::llround(daysSince1900(v.asDateTime())));
    } else if (v.kind() == Value::Kind::Float && v.type().isApprox()) {
        const double f = std::trunc(v.asDouble());
        if (!(std::fabs(f) < 1e30)) {
            // Any number but 0 is bit 1; no other whole type holds it.
            if (t.type.base == Base::Bit && !std::isnan(f)) return integerStored(1);
            fail("Arithmetic overflow error converting expression to data type " + t.type.name() + ".");
        }
        d.unscaled = static_cast<Int128>(f);
    } else if (v.kind() == Value::Kind::Text) {
        const std::string s = trimmed(v.asText());
        // Empty text (or blanks) is the number 0, as SQL Server converts it.
        if (s.empty()) return integerStored(0);
        if (t.type.base == Base::Bit) {
            if (s == "true" || s == "TRUE" || s == "True") return integerStored(1);
            if (s == "false" || s == "FALSE" || s == "False") return integerStored(0);
        }
        // Text becomes an integer only when it is written as one.
        if (!parseDecimal(s, d) || s.find('.') != std::string::npos) syntaxError(v, t.type);
    } else {
        d = exactOf(v, t);
    }
    // A fraction is rounded when a caller's value is written (as the provider converts it),
    // cut where the statement converts a value of its own (CAST, CONVERT, a column or an
    // expression written into a column), except that SQL Server rounds money to a whole
    // number (2.5 is 3).
    const bool cut = (t.purpose == Purpose::Convert || t.from.known()) && v.type().base != Base::Money;
    Int128 whole = d.scale > kMaxPrecision ? 0 : cut ? d.unscaled / pow10i(d.scale) : rescale(d.unscaled, d.scale, 0);
    if (t.type.base == Base::Bit) return integerStored(whole != 0 ? 1 : 0);
    if (const auto [lo, hi] = wholeRange(t.type.base); whole < lo || whole > hi) {
        // Text of the statement's written as a whole number beyond the type: the server names the
        // text (248, 244). A caller's text is converted by the provider, which names the type.
        if (v.kind() == Value::Kind::Text && v.type().known()) {
            const std::string value = "The conversion of the " + textWord(v) + " value '" + v.asText() + "' overflowed ";
            switch (t.type.base) {
            case Base::Int: fail(value + "an int column.");
            case Base::SmallInt: fail(value + "an INT2 column. Use a larger integer column.");
            case Base::TinyInt: fail(value + "an INT1 column. Use a larger integer column.");
            default: fail("Error converting data type " + textWord(v) + " to " + t.type.name() + ".");
            }
        }
        if (t.type.base == Base::TinyInt || t.type.base == Base::SmallInt)
            fail("Arithmetic overflow error for data type " + t.type.name() + ", value = " + exactText(whole, 0) + ".");
        fail("Arithmetic overflow error converting expression to data type " + t.type.name() + ".");
    }
    return integerStored(static_cast<std::int64_t>(whole));
}

Stored toExact(const Value& v, const Target& t) {
    if (v.kind() == Value::Kind::Float && t.purpose == Purpose::Compare && t.type.base != Base::Money)
        return realStored(v.asDouble());
    const Decimal d = exactOf(v, t);
    const int scale = exactScale(t.type);
    const int precision = exactPrecision(t.type);
    const Int128 limit = pow10i(precision);
    // More digits than the precision holds are refused before rescaling could leave 128 bits
    // (only decimals added can take it there).
    const auto tooLongFor = [&](int added) {
        const Int128 most = pow10i(std::max(0, kMaxPrecision - added));
        return d.unscaled >= most || d.unscaled <= -most;
    };
    const bool tooLong = scale > d.scale && tooLongFor(scale - d.scale);
    const Int128 unscaled = tooLong ? limit : rescale(d.unscaled, d.scale, scale);
    if (unscaled >= limit || unscaled <= -limit || (t.type.base == Base::Money && (unscaled > std::numeric_limits<std::int64_t>::max() || unscaled < std::numeric_limits<std::int64_t>::min())))
        fail("Arithmetic overflow error converting " +
             (t.type.base == Base::Money && v.type().isInteger()          ? std::string("expression")
              : v.type().base == Base::Numeric && v.kind() == Value::Kind::Integer ? std::string("numeric")  // 922337203685478
              : v.type().base == Base::Money                                    ? std::string("money")
                                                                                : typeWord(v)) +
             " to data type " + (t.type.base == Base::Money ? std::string("money") : std::string("numeric")) + ".");
    // A numeric of more than 18 digits travels as exact numbers do, and so does the result of
    // a conversion (CAST, CONVERT): as the double that reads back as its digits, else as their
    // text. A narrower value written to a column or compared with one keeps the column's form;
    // money, in a column or not, is its ten-thousandths in an integer.
    if (travelsWide(t.type) || t.purpose == Purpose::Convert || t.type.base == Base::Money)
        return exactStored(unscaled, t.type);
    if (scale == 0) return integerStored(static_cast<std::int64_t>(unscaled));
    // A column of a precision up to 18 keeps its values as doubles: a value of more digits
    // than a double carries is refused rather than stored with other digits.
    const Stored stored = exactStored(unscaled, t.type);
    if (stored.kind == Stored::Kind::Text && t.purpose == Purpose::Assign)
        fail("The value " + exactText(unscaled, scale) + " has more digits than column '" + t.column + "' of table '" +
             t.table + "' (" + t.type.name() + ") stores exactly; a numeric column of a precision above " + std::to_string(kNarrowPrecision) + " keeps them.");
    if (stored.kind == Stored::Kind::Real) return stored;
    return realStored(std::strtod(exactText(unscaled, scale).c_str(), nullptr));
}

Stored toDouble(const Value& v, const Target& t) {
    if (v.kind() == Value::Kind::DateTime && t.purpose == Purpose::Convert)
        return realStored(daysSince1900(v.asDateTime()));  // the time of day as the fraction
    switch (v.kind()) {
    case Value::Kind::Integer: case Value::Kind::Bit: case Value::Kind::Decimal:
        return realStored(v.asDouble());
    case Value::Kind::Float:
        // Infinity and NaN are no float of SQL Server's: a result that overflowed.
        if (!std::isfinite(v.asDouble())) fail("Arithmetic overflow error converting expression to data type float.");
        return realStored(v.asDouble());
    case Value::Kind::Text: {
        const std::string s = trimmed(v.asText());
        char* end = nullptr;
        errno = 0;
        const double f = std::strtod(s.c_str(), &end);
        if (s.empty() || end != s.c_str() + s.size()) fail("Error converting data type " + textWord(v) + " to float.");
        if (errno == ERANGE) fail("Arithmetic overflow error converting " + textWord(v) + " to data type float.");
        return realStored(f);
    }
    default:
        implicitConversion(v, t.type);
    }
}

// A float, or a real: float(24), single precision, so a value becomes the nearest float
// (16777217 is 16777216, 0.1 is 0.100000001490116) and one beyond its range overflows.
Stored toApprox(const Value& v, const Target& t) {
    Stored s = toDouble(v, t);
    if (t.type.base == Base::Real && s.kind == Stored::Kind::Real) {
        const std::optional<float> real = nearestReal(s.f);
        if (!real) fail(kRealOverflow);
        s.f = *real;
    }
    return s;
}

// Text made to fit a text target, in place: cut to its length (refused when written and
// more than blanks would be cut) and padded to the length of a fixed-length type.
void fitText(std::string& s, const Target& t) {
    if (t.purpose == Purpose::Compare || t.type.base == Base::Text || t.type.base == Base::NText || t.type.length <= 0)
        return;
    const auto max = static_cast<std::size_t>(t.type.length);
    const bool unicode = t.type.isUnicodeText();
    if (s.size() > max && unitCount(s, unicode) > max) {  // UTF-8 text has no more units than bytes
        const std::size_t cut = byteOfUnit(s, max, unicode, false);
        // Blanks beyond the length are dropped silently, as SQL Server does.
        if (t.purpose == Purpose::Assign && s.find_first_not_of(' ', cut) != std::string::npos)
            fail("String or binary data would be truncated.");
        s.resize(cut);
    }
    if (t.type.isFixedText()) {
        const std::size_t n = unitCount(s, unicode);
        if (n < max) s.append(max - n, ' ');
    }
}

// The word SQL Server names a number's type by in its conversion messages.
std::string numberWord(const Value& v) {
    switch (v.type().base) {
    case Base::Money: return "money";
    case Base::Float: case Base::Real: return "float";
    case Base::Numeric: return "numeric";
    default: break;
    }
    if (v.type().isInteger()) return "expression";
    return v.kind() == Value::Kind::Float ? "float" : v.kind() == Value::Kind::Decimal ? "numeric" : "expression";
}

// A number converted (CAST, CONVERT) to a text type too short for it: SQL Server gives '*'
// for int, smallint and tinyint to char and varchar, and refuses every other number.
void numberTooLong(const Value& v, const Target& t, std::string& s) {
    const Base from = v.type().base;
    const bool smallWhole = from == Base::Int || from == Base::SmallInt || from == Base::TinyInt;
    if (smallWhole && (t.type.base == Base::Char || t.type.base == Base::VarChar)) {
        s = "*";
        return;
    }
    std::string to = t.type.name();
    to.resize(std::min(to.size(), to.find('(')));
    fail("Arithmetic overflow error converting " + numberWord(v) + " to data type " + to + ".");
}

// A float as CONVERT's style 0 shows it: six significant digits, an exponent of at least
// three digits where one is needed (1234567 is "1.23457e+006", 0.1 is "0.1").
std::string floatStyleZero(double f) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", f);
    std::string s = buf;
    const std::size_t e = s.find('e');
    if (e != std::string::npos && s.size() - e - 2 < 3) s.insert(e + 2, 3 - (s.size() - e - 2), '0');
    return s;
}

}  // namespace

std::string numberText(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Float:
        if (v.type().isApprox()) return floatStyleZero(v.asDouble());
        {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.*g", kDoubleDigits, v.asDouble());
            return buf;
        }
    case Value::Kind::Decimal:
        // money shows two decimals as text, rounded: 2.5 is "2.50", 1.2345 is "1.23".
        if (v.type().base == Base::Money) return exactText(rescale(v.unscaled(), v.decimalScale(), 2), 2);
        return v.toString();
    default: return v.toString();
    }
}

bool toSmallDateTime(DateTime& dt) {
    const bool up = dt.second > 29 || (dt.second == 29 && dt.millisecond > 998);
    dt.second = 0;
    dt.millisecond = 0;
    if (up && ++dt.minute == 60) {
        dt.minute = 0;
        if (++dt.hour == 24) {
            dt.hour = 0;
            dt = dt.addDays(1);
        }
    }
    // The minutes from 1900-01-01 00:00 to 2079-06-06 23:59.
    const auto key = std::tuple(dt.year, dt.month, dt.day);
    return key >= std::tuple(1900, 1, 1) && key <= std::tuple(2079, 6, 6);
}

namespace {

// A datetime as SQL Server writes it converted to text without a style: "Jan  2 2003 12:00AM".
std::string dateTimeStyleZero(const DateTime& d) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int hour = d.hour % 12 == 0 ? 12 : d.hour % 12;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s %2d %04d %2d:%02d%s", kMonths[(d.month + 11) % 12], d.day, d.year, hour,
                  d.minute, d.hour < 12 ? "AM" : "PM");
    return buf;
}

Stored toText(const Value& v, const Target& t) {
    // A datetime that SQL converts (CAST, CONVERT, or written into a text column) takes the
    // server's form; one bound by a caller keeps the form the database stores.
    if (v.kind() == Value::Kind::DateTime && (t.purpose == Purpose::Convert || t.from.isDateTime())) {
        std::string s = dateTimeStyleZero(v.asDateTime());
        fitText(s, t);
        return textStored(std::move(s));
    }
    const bool number = v.kind() == Value::Kind::Integer || v.kind() == Value::Kind::Decimal ||
                        v.kind() == Value::Kind::Float;
    std::string s = v.kind() == Value::Kind::Text ? v.asText() : number ? numberText(v) : v.toString();
    if (number && t.purpose == Purpose::Convert && t.type.length > 0 && t.type.base != Base::Text &&
        t.type.base != Base::NText && s.size() > static_cast<std::size_t>(t.type.length))
        numberTooLong(v, t, s);
    fitText(s, t);
    return textStored(std::move(s));
}


// The server's refusal of a value beyond smalldatetime's range, in the words it uses for
// the value's kind.
[[noreturn]] void smallDateTimeOverflow(const Value& v) {
    if (v.kind() == Value::Kind::Text)
        fail("The conversion of char data type to smalldatetime data type resulted in an out-of-range smalldatetime value.");
    if (v.kind() == Value::Kind::DateTime)
        fail("The conversion from datetime data type to smalldatetime data type resulted in a smalldatetime overflow error.");
    fail("Arithmetic overflow error converting expression to data type smalldatetime.");
}

Stored toDateTime(const Value& v, const Target& t) {
    const bool small = t.type.base == Base::SmallDateTime;
    DateTime dt;
    switch (v.kind()) {
    case Value::Kind::DateTime:
        dt = v.asDateTime();
        break;
    case Value::Kind::Text:
        // A date the calendar or datetime does not hold is beyond smalldatetime's range too.
        if (small && DateTime::read(v.asText(), dt) == DateTime::Reading::OutOfRange) smallDateTimeOverflow(v);
        dt = readDateTime(v.asText());
        break;
    case Value::Kind::Integer: case Value::Kind::Float: case Value::Kind::Decimal: case Value::Kind::Bit:
        // SQL Server counts days from 1900-01-01.
        dt = DateTime::fromOleDate(v.asDouble() + 2);
        break;
    default:
        implicitConversion(v, t.type);
    }
    if (!dt.valid()) {
        if (small) smallDateTimeOverflow(v);
        // (Text beyond the range was refused as it was read.) A number of more days than
        // datetime holds overflows as numbers do.
        fail("Arithmetic overflow error converting expression to data type datetime.");
    }
    if (small && !toSmallDateTime(dt)) smallDateTimeOverflow(v);
    return textStored(dt.text());
}

Stored raw(const Value& v) {
    switch (v.kind()) {
    case Value::Kind::Null: return {};
    case Value::Kind::Integer: case Value::Kind::Bit: return integerStored(v.asInteger());
    case Value::Kind::Decimal:
        return v.decimalScale() == 0 && v.unscaled() == v.asInteger() ? integerStored(v.asInteger())
                                                                       : realStored(std::strtod(v.toString().c_str(), nullptr));
    case Value::Kind::Float: return realStored(v.asDouble());
    case Value::Kind::Text: return textStored(v.asText());
    case Value::Kind::DateTime: return textStored(v.asDateTime().text());
    }
    return {};
}

}  // namespace

void storeNull(const Target& target) {
    if (target.purpose == Purpose::Assign && !target.nullable)
        fail("Cannot insert the value NULL into column '" + target.column + "', table '" + target.table +
             "'; column does not allow nulls. " + (target.update ? "UPDATE" : "INSERT") + " fails.");
}

Stored store(const Value& value, const Target& target) {
    if (value.isNull()) {
        storeNull(target);
        return {};
    }
    const SqlType& t = target.type;
    if (t.isInteger()) return toInteger(value, target);
    if (t.isExact()) return toExact(value, target);
    if (t.isApprox()) return toApprox(value, target);
    if (t.isText()) return toText(value, target);
    if (t.isDateTime()) return toDateTime(value, target);
    return raw(value);
}

bool storeText(std::string_view text, const Target& target, std::string& out) {
    if (target.type.known() && !target.type.isText()) return false;
    out.assign(text);
    if (target.type.known()) fitText(out, target);
    return true;
}

void resultStored(sqlite3_context* ctx, const Stored& s) {
    switch (s.kind) {
    case Stored::Kind::Null: sqlite3_result_null(ctx); break;
    case Stored::Kind::Integer: sqlite3_result_int64(ctx, s.i); break;
    case Stored::Kind::Real: sqlite3_result_double(ctx, s.f); break;
    case Stored::Kind::Text:
        sqlite3_result_text(ctx, s.s.data(), static_cast<int>(s.s.size()), SQLITE_TRANSIENT);
        break;
    }
}

Value fromSqlite(sqlite3_value* v, const SqlType& type) {
    const int storage = sqlite3_value_type(v);
    if (storage == SQLITE_NULL) return Value::null();
    Value r;
    // A number that the column's type cannot hold (a float beyond the whole numbers, say) is
    // refused as SQL Server refuses it, not cut to a wrong value.
    const auto overflow = [&] { fail("Arithmetic overflow error converting expression to data type " + type.name() + "."); };
    if (type.isInteger()) {
        std::int64_t i = 0;
        if (storage == SQLITE_INTEGER) {
            i = sqlite3_value_int64(v);
        } else {
            const double f = std::trunc(sqlite3_value_double(v));
            if (!(f >= -9223372036854775808.0 && f < 9223372036854775808.0)) overflow();
            i = static_cast<std::int64_t>(f);
        }
        r = type.base == Base::Bit ? Value::bit(i != 0) : Value::integer(i);
    } else if (type.isExact()) {
        Int128 unscaled = 0;
        if (!exactFromSqlite(v, type, unscaled)) overflow();
        r = Value::wideDecimal(unscaled, exactScale(type));
    } else if (type.isApprox()) {
        r = Value::real(sqlite3_value_double(v));
    } else if (type.isDateTime() && storage == SQLITE_TEXT) {
        const auto dt = DateTime::parse(reinterpret_cast<const char*>(sqlite3_value_text(v)));
        r = dt ? Value::dateTime(*dt) : Value::text(reinterpret_cast<const char*>(sqlite3_value_text(v)));
    } else {
        switch (storage) {
        case SQLITE_INTEGER: r = Value::integer(sqlite3_value_int64(v)); break;
        case SQLITE_FLOAT: r = Value::real(sqlite3_value_double(v)); break;
        default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            r = Value::text(std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v))));
        }
        }
    }
    r.setType(type);
    return r;
}

namespace {

// v, an unscaled number, rounded half away from zero at `length` decimals, still unscaled by
// `scale`: 123456 at scale 3 and length -1 is 120000 (123.456 is 120.000).
Int128 roundUnscaled(Int128 v, int scale, std::int64_t length, bool truncate) {
    if (length >= scale) return v;
    const std::int64_t drop = scale - length;  // digits cleared from the right
    if (drop > kMaxPrecision) return 0;        // beyond any digit a value here holds
    const Int128 unit = pow10i(static_cast<int>(drop));
    if (truncate) return v / unit * unit;  // towards zero: the digits cut
    // |v| < 10^38 here, so q * unit, a multiple of unit next to v, stays within 128 bits.
    return rescale(v, static_cast<int>(drop), 0) * unit;
}

}  // namespace

Stored roundNumber(sqlite3_value* value, std::int64_t length, const SqlType& type, bool truncate) {
    const int storage = sqlite3_value_type(value);
    if (storage == SQLITE_NULL) return {};
    const auto overflow = [&](const std::string& name) {
        fail("Arithmetic overflow error converting expression to data type " + name + ".");
    };
    if (type.isInteger() || (!type.known() && storage == SQLITE_INTEGER)) {
        const Value v = fromSqlite(value, type.known() ? type : SqlType{});
        const Int128 r = roundUnscaled(v.asInteger(), 0, length, truncate);
        const WholeRange range = type.base == Base::Bit ? WholeRange{0, 1} : wholeRange(type.base);
        if (r < range.lo || r > range.hi) overflow(type.known() ? type.name() : "bigint");
        return integerStored(static_cast<std::int64_t>(r));
    }
    if (type.isExact()) {
        const Value v = fromSqlite(value, type);
        const int scale = v.decimalScale();
        const Int128 r = roundUnscaled(v.unscaled(), scale, length, truncate);
        const int precision = exactPrecision(type);
        const Int128 limit = pow10i(precision);
        if (r >= limit || r <= -limit ||
            (type.base == Base::Money && (r > std::numeric_limits<std::int64_t>::max() ||
                                          r < std::numeric_limits<std::int64_t>::min())))
            overflow(type.base == Base::Money ? "money" : "numeric");
        return exactStored(r, type);
    }
    // float, real, and values of no known type: the digits the double holds, rounded.
    const double f = sqlite3_value_double(value);
    if (!std::isfinite(f)) overflow("float");
    if (std::fabs(f) >= 1e30) {
        if (length >= 0) return realStored(f);  // no fraction left at kDoubleDigits significant digits
        const double unit = std::pow(10.0, static_cast<double>(std::min<std::int64_t>(-length, 400)));
        const double r = (truncate ? std::trunc(f / unit) : std::round(f / unit)) * unit;
        if (!std::isfinite(r)) overflow("float");
        return realStored(r);
    }
    Decimal d = heldDecimal(f);
    d.unscaled = roundUnscaled(d.unscaled, d.scale, length, truncate);
    return realStored(decimalDouble(d));
}

DateTime readDateTime(std::string_view text) {
    DateTime dt;
    switch (DateTime::read(text, dt)) {
    case DateTime::Reading::Ok: return dt;
    case DateTime::Reading::OutOfRange:
        fail("The conversion of a char data type to a datetime data type resulted in an out-of-range datetime value.");
    case DateTime::Reading::Syntax: break;
    }
    fail("Syntax error converting datetime from character string.");
}

std::string objectPropertyRefused(std::string_view property) {
    return "OBJECTPROPERTY with the property '" + std::string(property) + "' is not supported (IsUserTable only)";
}

std::string encodeTarget(const Target& t) {
    // purpose|base|length|precision|scale|nullable|update|from base|from precision|from scale|scaled|column|table
    return std::to_string(static_cast<int>(t.purpose)) + "|" + std::to_string(static_cast<int>(t.type.base)) + "|" +
           std::to_string(t.type.length) + "|" + std::to_string(t.type.precision) + "|" + std::to_string(t.type.scale) +
           "|" + (t.nullable ? "1" : "0") + "|" + (t.update ? "1" : "0") + "|" +
           std::to_string(static_cast<int>(t.from.base)) + "|" + std::to_string(t.from.precision) + "|" +
           std::to_string(t.from.scale) + "|" + (t.scaled ? "1" : "0") + "|" + t.column + "|" + t.table;
}

Target decodeTarget(const std::string& s) {
    Target t;
    std::size_t pos = 0;
    auto next = [&]() {
        const std::size_t bar = s.find('|', pos);
        std::string part = s.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        pos = bar == std::string::npos ? s.size() : bar + 1;
        return part;
    };
    auto number = [&]() { return std::atoi(next().c_str()); };
    t.purpose = static_cast<Purpose>(number());
    t.type.base = static_cast<Base>(number());
    t.type.length = number();
    t.type.precision = number();
    t.type.scale = number();
    t.nullable = next() == "1";
    t.update = next() == "1";
    t.from.base = static_cast<Base>(number());
    t.from.precision = number();
    t.from.scale = number();
    t.scaled = next() == "1";
    t.column = next();
    t.table = s.substr(pos);
    return t;
}

std::string sqlLiteral(const Stored& s) {
    switch (s.kind) {
    case Stored::Kind::Null: return "NULL";
    case Stored::Kind::Integer: return std::to_string(s.i);
    case Stored::Kind::Real: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", s.f);
        std::string r = buf;
        if (r.find_first_of(".eEn") == std::string::npos) r += ".0";
        return r;
    }
    case Stored::Kind::Text: {
        std::string r = "'";
        for (const char c : s.s) {
            if (c == '\'') r += '\'';
            r += c;
        }
        return r + "'";
    }
    }
    return "NULL";
}

}  // namespace tsql::detail

namespace tsql {

// A number rounded to a scale as a value written to a numeric column rounds (see value.h),
// with the digits that the conversion of a value to a column's type reads.
std::optional<Value> roundDecimal(const Value& v, int scale) {
    using detail::Decimal;
    Decimal d;
    switch (v.kind()) {
    case Value::Kind::Integer: case Value::Kind::Bit:
        d.unscaled = v.unscaled();
        break;
    case Value::Kind::Decimal:
        d.unscaled = v.unscaled();
        d.scale = v.decimalScale();
        break;
    case Value::Kind::Float:
        if (!std::isfinite(v.asDouble()) || std::fabs(v.asDouble()) >= 1e30) return std::nullopt;
        d = detail::heldDecimal(v.asDouble());
        break;
    case Value::Kind::Text: {
        Int128 r = 0;
        if (!detail::parseDecimalAt(v.asText(), scale, r)) return std::nullopt;
        return Value::wideDecimal(r, scale);
    }
    default: return std::nullopt;
    }
    // The layer's own exact value: up to 38 digits, added decimals checked before they could
    // leave them.
    Int128 r = 0;
    if (scale < 0 || scale > detail::kMaxPrecision || !detail::atScale(d, scale, r)) return std::nullopt;
    if (r >= detail::kBeyond38 || r <= -detail::kBeyond38) return std::nullopt;
    return Value::wideDecimal(r, scale);
}

}  // namespace tsql
