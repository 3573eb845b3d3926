#include "runner/values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "model/classes.h"
#include "model/column_metadata.h"
#include "text/utf8.h"

namespace quarn::runner {

namespace {

using Base = tsql::SqlType::Base;

namespace dbType = dts::dbType;

// The locale in which values are converted for a destination column: the exports' and the
// destination connections' (English, 1033), not the run's.
constexpr int kColumnLocale = 1033;

// UTF-8 text cut to at most `size` characters, counted as the database counts the column's
// length (UTF-16 code units for Unicode text). A character beyond U+FFFF whose second half
// lies past the size is left out whole: UTF-8 holds no half of one.
std::string_view cutToCharacters(std::string_view s, std::int32_t size, bool unicode) {
    if (size <= 0 || s.size() <= static_cast<std::size_t>(size)) return s;  // no more characters than bytes
    return s.substr(0, text::byteOfUnit(s, static_cast<std::size_t>(size), unicode, false));
}

bool isTextColumn(const ColumnMeta& c) {
    return c.dataType == dbType::kStr || c.dataType == dbType::kWStr || c.dataType == dbType::kBstr;
}

// TransformFlags 63 allows string truncation: text longer than the destination column's
// declared size is cut to it without an error. Scripts rely on it (the supplier addresses'
// SHORTDESCRIPTION takes the first 16 characters of the name this way); only the database
// refuses text longer than its own column.
// A column that rows are found by is the exception: "TOOLONG" cut to "TOOLON" would be
// stored as another code, which the next run's lookup of "TOOLONG" never finds. That is a
// column of the table's key, or any column given the very text that the row's lookups
// were run with (compared as the database compares text: without trailing blanks, in
// either case), such as a product's part number and company. Blanks beyond the size
// change no key and are dropped as anywhere else.
bool sameKeyText(std::string_view a, std::string_view b) {
    const auto end = [](std::string_view s) { return s.substr(0, s.find_last_not_of(' ') + 1); };
    return dts::equalNoCase(end(a), end(b));
}

std::string_view textForColumn(std::string_view s, const ColumnMeta& c, std::span<const std::string> lookupKeys) {
    const std::string_view cut = cutToCharacters(s, c.size, c.unicode);
    if (cut.size() == s.size() || s.find_first_not_of(' ', cut.size()) == std::string_view::npos) return cut;
    if (c.key)
        throw std::runtime_error("value longer than column " + c.name + ": '" + std::string(s) + "' has more than the " +
                                 std::to_string(c.size) + " characters of this key column");
    for (const std::string& key : lookupKeys)
        if (sameKeyText(key, s))
            throw std::runtime_error("value longer than column " + c.name + ": '" + std::string(s) +
                                     "' has more than the " + std::to_string(c.size) +
                                     " characters of this column, by which the row is looked up");
    return cut;
}

[[noreturn]] void refuse(const ColumnMeta& c, const vbs::Value& v, const std::string& why) {
    std::string shown;
    try {
        shown = v.isNull() ? "Null" : v.toString(kColumnLocale);
    } catch (...) {
        shown = v.typeName();
    }
    throw std::runtime_error("cannot convert '" + shown + "' for the destination column " + c.name + ": " + why);
}

double numberOf(const vbs::Value& v, const ColumnMeta& c) {
    try {
        return v.toDouble(kColumnLocale);
    } catch (const vbs::Error&) {
        refuse(c, v, "it is not a number");
    }
}

// A script value as a number for a numeric column, rounded to the column's scale half
// away from zero, as the database rounds. Decimals and currency keep their digits; text
// keeps every digit of the number written in it (with "." for its decimal point, thousands
// separators and a "$" read as CDbl and CCur read them in English, so that
// "1,234,567,890.0123456789" arrives whole and "2.00005" is exactly half at four decimals);
// any other value goes through the script's own conversion to a double, which counts by the
// 15 digits a double holds.
tsql::Value roundedNumber(const vbs::Value& v, const ColumnMeta& c, int scale) {
    std::optional<tsql::Value> rounded;
    switch (v.type()) {
    case vbs::Type::Decimal: rounded = tsql::roundDecimal(tsql::Value::decimal(v.rawInt(), v.decimalScale()), scale); break;
    case vbs::Type::Currency: rounded = tsql::roundDecimal(tsql::Value::decimal(v.rawInt(), 4), scale); break;
    case vbs::Type::String: {
        const std::optional<std::string> digits = vbs::numberText(v.str(), kColumnLocale);
        if (!digits) refuse(c, v, "it is not a number");
        rounded = tsql::roundDecimal(tsql::Value::text(*digits), scale);
        break;
    }
    default: rounded = tsql::roundDecimal(tsql::Value::real(numberOf(v, c)), scale);
    }
    if (!rounded) refuse(c, v, "the number is out of the column's range");
    return *rounded;
}

}  // namespace

vbs::Value toScript(const tsql::Value& v) {
    using K = tsql::Value::Kind;
    switch (v.kind()) {
    case K::Null: return vbs::Value::null();
    case K::Bit: return vbs::Value(v.asBit());
    case K::Integer:
        switch (v.type().base) {
        case Base::Bit: return vbs::Value(v.asInteger() != 0);
        case Base::TinyInt: return vbs::Value::byte(static_cast<std::uint8_t>(v.asInteger()));
        case Base::SmallInt: return vbs::Value(static_cast<std::int16_t>(v.asInteger()));
        case Base::BigInt: return vbs::Value::decimal(v.asInteger(), 0);
        case Base::Numeric: return vbs::Value::decimal(v.asInteger(), 0);
        default:
            if (v.asInteger() >= INT32_MIN && v.asInteger() <= INT32_MAX)
                return vbs::Value(static_cast<std::int32_t>(v.asInteger()));
            return vbs::Value::decimal(v.asInteger(), 0);
        }
    case K::Decimal:
        // A numeric of up to 38 digits: a script's number holds those that fit 64 bits.
        if (v.unscaled() != v.asInteger())
            throw tsql::Error("the number " + v.toString() + " has more digits than a script's number holds");
        if (v.type().base == Base::Money) {
            std::int64_t scaled = v.asInteger();
            for (int s = v.decimalScale(); s < 4; ++s) scaled *= 10;
            for (int s = v.decimalScale(); s > 4; --s) scaled /= 10;
            return vbs::Value::currencyScaled(scaled);
        }
        return vbs::Value::decimal(v.asInteger(), static_cast<std::uint8_t>(v.decimalScale()));
    case K::Float:
        if (v.type().base == Base::Real) return vbs::Value::single(static_cast<float>(v.asDouble()));
        return vbs::Value(v.asDouble());
    case K::Text: return vbs::Value(v.asText());
    case K::DateTime: return vbs::Value::date(v.asDateTime().toOleDate());
    }
    return vbs::Value::null();
}

std::optional<std::string_view> destinationText(const vbs::Value& v, const ColumnMeta& c,
                                                std::span<const std::string> lookupKeys) {
    if (!v.isString() || !isTextColumn(c)) return std::nullopt;
    return textForColumn(v.str(), c, lookupKeys);
}

tsql::Value toParameter(const vbs::Value& v) {
    using T = vbs::Type;
    switch (v.type()) {
    case T::Empty:
    case T::Null: return tsql::Value::null();
    case T::Boolean: return tsql::Value::bit(v.rawInt() != 0);
    case T::Byte:
    case T::Integer:
    case T::Long: return tsql::Value::integer(v.rawInt());
    case T::Single:
    case T::Double: return tsql::Value::real(v.rawDouble());
    case T::Currency: return tsql::Value::decimal(v.rawInt(), 4);
    case T::Decimal: return tsql::Value::decimal(v.rawInt(), v.decimalScale());
    case T::Date: return tsql::Value::dateTime(tsql::DateTime::fromOleDate(v.rawDouble()));
    case T::String: return tsql::Value::text(v.str());
    default: return tsql::Value::text(v.toString());
    }
}

tsql::Value toDestination(const vbs::Value& v, const ColumnMeta& c, std::span<const std::string> lookupKeys) {
    if (v.isEmpty() || v.isNull()) {
        if (!c.nullable) refuse(c, v, "the column does not allow nulls");
        return tsql::Value::null();
    }
    if (v.isObject() || v.isArray()) refuse(c, v, "an object or array is no column value");
    switch (c.dataType) {
    case dbType::kStr:
    case dbType::kWStr:
    case dbType::kBstr: {
        std::string s;
        try {
            s = v.toString(kColumnLocale);
        } catch (const vbs::Error& e) {
            refuse(c, v, e.description());
        }
        return tsql::Value::text(std::string(textForColumn(s, c, lookupKeys)));
    }
    case dbType::kI8: {
        // A bigint reaches a script as a whole Decimal and goes back exactly; a double is
        // in range from -2^63 up to below 2^63.
        if (v.type() == vbs::Type::Decimal) {
            std::int64_t whole = v.rawInt();
            for (int s = v.decimalScale(); s > 0; --s) whole /= 10;
            return tsql::Value::integer(whole);
        }
        const double d = std::trunc(numberOf(v, c));
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            refuse(c, v, "the number is out of the column's range");
        return tsql::Value::integer(static_cast<std::int64_t>(d));
    }
    case dbType::kI1:
    case dbType::kUi1:
    case dbType::kI2:
    case dbType::kI4: {
        double d = std::trunc(numberOf(v, c));
        const double limit = c.dataType == dbType::kI2   ? 32767.0
                             : c.dataType == dbType::kI4 ? 2147483647.0
                             : c.dataType == dbType::kI1 ? 127.0
                                                       : 255.0;
        const double low = c.dataType == dbType::kUi1 ? 0.0 : -limit - 1;
        if (d > limit || d < low) refuse(c, v, "the number is out of the column's range");
        return tsql::Value::integer(static_cast<std::int64_t>(d));
    }
    case dbType::kNumeric:
    case dbType::kDecimal:
    case dbType::kCy: return roundedNumber(v, c, c.dataType == dbType::kCy ? 4 : c.numericScale);
    case dbType::kR4:
    case dbType::kR8: return tsql::Value::real(numberOf(v, c));
    case dbType::kBool:
        try {
            return tsql::Value::bit(v.toBool(kColumnLocale));
        } catch (const vbs::Error& e) {
            refuse(c, v, e.description());
        }
    case dbType::kDate:
    case dbType::kDbDate:
    case dbType::kDbTimestamp:
        try {
            return tsql::Value::dateTime(tsql::DateTime::fromOleDate(v.toDate(kColumnLocale)));
        } catch (const vbs::Error& e) {
            refuse(c, v, e.description());
        }
    default: return toParameter(v);
    }
}

}  // namespace quarn::runner
