// Built-in functions and constants.
#include <cmath>
#include <ctime>
#include <unordered_map>

#include "internal.h"
#include "text/windows1252.h"
#include "vbs/dts.h"

namespace vbs {

namespace {

using Args = std::span<Value>;

bool missing(Args a, std::size_t i) { return i >= a.size() || a[i].isEmpty(); }

Value str(std::string s) { return Value(std::move(s)); }

std::int32_t nonNegative(const Value& v) {
    std::int32_t n = v.toLong();
    if (n < 0) raise(5);
    return n;
}

std::string_view trimLeft(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return s.substr(b);
}
std::string_view trimRight(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ') --e;
    return s.substr(0, e);
}

Value fLTrim(Context&, Args a) { return str(std::string(trimLeft(a[0].toString()))); }
Value fRTrim(Context&, Args a) { return str(std::string(trimRight(a[0].toString()))); }
Value fTrim(Context&, Args a) { std::string s = a[0].toString(); return str(std::string(trimRight(trimLeft(s)))); }

Value fLeft(Context&, Args a) {
    std::int32_t n = nonNegative(a[1]);
    std::string s = a[0].toString();
    return str(s.substr(0, byteOfChar(s, static_cast<std::size_t>(n))));
}
Value fRight(Context&, Args a) {
    std::int32_t n = nonNegative(a[1]);
    std::string s = a[0].toString();
    std::size_t len = charCount(s);
    std::size_t skip = len > static_cast<std::size_t>(n) ? len - static_cast<std::size_t>(n) : 0;
    return str(s.substr(byteOfChar(s, skip)));
}
Value fMid(Context&, Args a) {
    std::int32_t start = a[1].toLong();
    if (start < 1) raise(5);
    std::int32_t n = -1;
    if (a.size() > 2) n = nonNegative(a[2]);
    std::string s = a[0].toString();
    std::size_t b = byteOfChar(s, static_cast<std::size_t>(start - 1));
    if (n < 0) return str(s.substr(b));
    std::size_t e = b + byteOfChar(std::string_view(s).substr(b), static_cast<std::size_t>(n));
    return str(s.substr(b, e - b));
}
Value fLen(Context&, Args a) {
    return Value(static_cast<std::int32_t>(charCount(a[0].toString())));
}

bool textCompare(Args a, std::size_t i) {
    if (i >= a.size() || a[i].isEmpty()) return false;
    std::int32_t m = a[i].toLong();
    if (m != 0 && m != 1) raise(5);
    return m == 1;
}

// Character position (1-based) of needle in hay from character start, 0 if absent.
std::int32_t findFrom(const std::string& hay0, const std::string& needle0, std::size_t startChar, bool text) {
    std::string hay = text ? foldCase(hay0, false) : hay0;
    std::string needle = text ? foldCase(needle0, false) : needle0;
    std::size_t b = byteOfChar(hay, startChar);
    if (startChar > charCount(hay)) return 0;
    std::size_t pos = hay.find(needle, b);
    if (pos == std::string::npos) return 0;
    return static_cast<std::int32_t>(charCount(std::string_view(hay).substr(0, pos)) + 1);
}

Value fInStr(Context&, Args a) {
    // The start is the first argument when there are three or more.
    if (nullArguments(a.size() >= 3 ? "enne" : "nne", a)) return Value::null();
    std::size_t start = 0;
    Args rest = a;
    if (a.size() >= 3) {
        std::int32_t s = a[0].toLong();
        if (s < 1) raise(5);
        start = static_cast<std::size_t>(s - 1);
        rest = a.subspan(1);
    }
    std::string hay = rest[0].toString(), needle = rest[1].toString();
    if (needle.empty()) return Value(static_cast<std::int32_t>(start + 1 > charCount(hay) && !hay.empty() ? 0 : start + 1));
    return Value(findFrom(hay, needle, start, textCompare(rest, 2)));
}

Value fInStrRev(Context&, Args a) {
    std::string hay = a[0].toString(), needle = a[1].toString();
    bool text = textCompare(a, 3);
    std::int32_t len = static_cast<std::int32_t>(charCount(hay));
    std::int32_t start = missing(a, 2) ? -1 : a[2].toLong();
    if (start == 0 || start < -1) raise(5);
    if (start == -1) start = len;
    if (needle.empty()) return Value(start);
    if (start > len) return Value(static_cast<std::int32_t>(0));  // a start past the end finds nothing
    if (text) {
        hay = foldCase(hay, false);
        needle = foldCase(needle, false);
    }
    std::int32_t nlen = static_cast<std::int32_t>(charCount(needle));
    for (std::int32_t p = start - nlen; p >= 0; --p) {
        std::size_t b = byteOfChar(hay, static_cast<std::size_t>(p));
        if (hay.compare(b, needle.size(), needle) == 0) return Value(p + 1);
    }
    return Value(static_cast<std::int32_t>(0));
}

Value fReplace(Context&, Args a) {
    std::string s = a[0].toString(), find = a[1].toString(), with = a[2].toString();
    std::int32_t start = missing(a, 3) ? 1 : a[3].toLong();
    std::int32_t count = missing(a, 4) ? -1 : a[4].toLong();
    if (start < 1 || count < -1) raise(5);
    bool text = textCompare(a, 5);
    // The result starts at `start` (characters before it are dropped).
    s = s.substr(byteOfChar(s, static_cast<std::size_t>(start - 1)));
    if (find.empty() || count == 0) return str(s);
    std::string hay = text ? foldCase(s, false) : s;
    std::string needle = text ? foldCase(find, false) : find;
    // The matches first: the result's size is known before it is built.
    std::vector<std::size_t> found;
    for (std::size_t pos = 0; count < 0 || found.size() < static_cast<std::size_t>(count);) {
        std::size_t f = hay.find(needle, pos);
        if (f == std::string::npos) break;
        found.push_back(f);
        pos = f + needle.size();
    }
    const std::size_t kept = s.size() - found.size() * needle.size();
    if (kept + found.size() * with.size() > stringCharLimit())
        checkStringChars(charCount(s) - found.size() * charCount(needle) + found.size() * charCount(with));
    std::string out;
    out.reserve(kept + found.size() * with.size());
    std::size_t pos = 0;
    for (std::size_t f : found) {
        out.append(s, pos, f - pos);
        out += with;
        pos = f + needle.size();
    }
    out.append(s, pos, std::string::npos);
    return str(std::move(out));
}

Value fSplit(Context&, Args a) {
    std::string s = a[0].toString();
    std::string delim = missing(a, 1) ? std::string(" ") : a[1].toString();
    std::int32_t count = missing(a, 2) ? -1 : a[2].toLong();
    bool text = textCompare(a, 3);
    std::vector<Value> items;
    if (s.empty()) return Value::array(std::move(items));
    if (delim.empty()) {
        items.emplace_back(s);
        return Value::array(std::move(items));
    }
    std::string hay = text ? foldCase(s, false) : s;
    std::string needle = text ? foldCase(delim, false) : delim;
    std::size_t pos = 0;
    while (count < 0 || static_cast<std::int32_t>(items.size()) < count - 1) {
        std::size_t f = hay.find(needle, pos);
        if (f == std::string::npos) break;
        items.emplace_back(s.substr(pos, f - pos));
        pos = f + needle.size();
    }
    items.emplace_back(s.substr(pos));
    return Value::array(std::move(items));
}

Value fJoin(Context&, Args a) {
    const Array& arr = arrayOf(a[0]);
    std::string delim = missing(a, 1) ? std::string(" ") : a[1].toString();
    std::string out;
    for (std::size_t i = 0; i < arr.data.size(); ++i) {
        const std::string item = arr.data[i].isNull() ? std::string() : arr.data[i].toString();
        checkJoinedString(out, i ? std::string_view(delim) : std::string_view(), item);
        if (i) out += delim;
        out += item;
    }
    return str(std::move(out));
}

Value fUCase(Context&, Args a) { return str(foldCase(a[0].toString(), true)); }
Value fLCase(Context&, Args a) { return str(foldCase(a[0].toString(), false)); }
Value fSpace(Context&, Args a) {
    const auto n = static_cast<std::size_t>(nonNegative(a[0]));
    checkStringChars(n);
    return str(std::string(n, ' '));
}

std::string utf8(std::uint32_t cp) {
    std::string o;
    quarn::text::appendCharacter(o, cp);
    return o;
}
std::uint32_t firstCodePoint(const std::string& s) {
    std::size_t next = 0;
    if (const char32_t c = quarn::text::nextCodePoint(s, next); c < quarn::text::kRawByte) return c;
    // Not a well-formed character: the half of a surrogate pair that ChrW makes alone (three
    // bytes), or a byte of its own, read from a file as ANSI: the character of the code page.
    auto c = static_cast<unsigned char>(s[0]);
    if ((c & 0xF0) == 0xE0 && s.size() >= 3 && (static_cast<unsigned char>(s[1]) & 0xC0) == 0x80 &&
        (static_cast<unsigned char>(s[2]) & 0xC0) == 0x80)
        return ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[1]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[2]) & 0x3Fu);
    return quarn::text::fromWindows1252(c);
}

// Chr, Asc and String of a character code work in the ANSI code page of the English and
// German locales, Windows-1252 (text/windows1252.h).
std::uint32_t fromAnsi(std::uint32_t code) { return quarn::text::fromWindows1252(static_cast<unsigned char>(code)); }

Value fString(Context&, Args a) {
    std::int32_t n = nonNegative(a[0]);
    std::string ch;
    if (a[1].isString()) {
        if (a[1].str().empty()) raise(5);
        ch = a[1].str().substr(0, byteOfChar(a[1].str(), 1));
    } else {
        ch = utf8(fromAnsi(static_cast<std::uint32_t>(a[1].toLong() & 0xFF)));  // the code modulo 256
    }
    checkStringChars(static_cast<std::size_t>(n));
    std::string out;
    out.reserve(static_cast<std::size_t>(n) * ch.size());
    for (std::int32_t i = 0; i < n; ++i) out += ch;
    return str(std::move(out));
}

// The ANSI code of a character; '?' (63) for one the code page does not hold.
std::uint32_t toAnsi(std::uint32_t cp) { return quarn::text::toWindows1252(cp).value_or('?'); }

Value fChr(Context&, Args a) {
    std::int32_t n = a[0].toLong();
    if (n < 0 || n > 255) raise(5);
    return str(utf8(fromAnsi(static_cast<std::uint32_t>(n))));
}
Value fChrW(Context&, Args a) {
    std::int32_t n = a[0].toLong();
    if (n < -32768 || n > 65535) raise(5);
    return str(utf8(static_cast<std::uint32_t>(n < 0 ? n + 65536 : n)));
}
Value fAsc(Context&, Args a) {
    std::string s = a[0].toString();
    if (s.empty()) raise(5);
    std::uint32_t cp = firstCodePoint(s);
    return Value(static_cast<std::int16_t>(toAnsi(cp)));
}
Value fAscW(Context&, Args a) {
    std::string s = a[0].toString();
    if (s.empty()) raise(5);
    std::uint32_t cp = firstCodePoint(s);
    return cp > 32767 ? Value(static_cast<std::int32_t>(cp)) : Value(static_cast<std::int16_t>(cp));
}
Value fStrReverse(Context&, Args a) {
    std::string s = a[0].toString(), out;
    std::size_t n = charCount(s);
    for (std::size_t i = n; i > 0; --i) {
        std::size_t b = byteOfChar(s, i - 1), e = byteOfChar(s, i);
        out += s.substr(b, e - b);
    }
    return str(std::move(out));
}
Value fStrComp(Context&, Args a) {
    bool text = textCompare(a, 2);
    std::string x = a[0].toString(), y = a[1].toString();
    if (text) { x = foldCase(x, false); y = foldCase(y, false); }
    int c = x.compare(y);
    return Value(static_cast<std::int16_t>(c < 0 ? -1 : c > 0 ? 1 : 0));
}

// --- conversions --------------------------------------------------------------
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
Value fCCur(Context&, Args a) {
    Value v = objectDefault(a[0]);
    if (v.type() == Type::Currency) return v;
    double d = v.toDouble() * 10000.0;
    if (std::fabs(d) > 9.22337203685477e18) raise(6);
    return Value::currencyScaled(static_cast<std::int64_t>(std::nearbyint(d)));
}
Value fCDate(Context&, Args a) { return Value::date(objectDefault(a[0]).toDate()); }

Value numericKeep(const Value& v, double r) {
    switch (v.type()) {
        case Type::Integer: case Type::Boolean: return Value(static_cast<std::int16_t>(r));
        case Type::Byte: return Value::byte(static_cast<std::uint8_t>(r));
        case Type::Long: return Value(static_cast<std::int32_t>(r));
        case Type::Single: return Value::single(static_cast<float>(r));
        case Type::Currency: return Value::currencyScaled(static_cast<std::int64_t>(r * 10000.0));
        case Type::Decimal: return Value::decimal(static_cast<std::int64_t>(r), 0);
        case Type::Date: return Value::date(r);
        case Type::Empty: return Value(static_cast<std::int16_t>(0));
        default: return Value(r);
    }
}
Value fInt(Context&, Args a) {
    Value v = objectDefault(a[0]);
    if (v.isNull()) return v;
    if (v.type() == Type::Integer || v.type() == Type::Long || v.type() == Type::Byte) return v;
    return numericKeep(v, std::floor(v.toDouble()));
}
Value fFix(Context&, Args a) {
    Value v = objectDefault(a[0]);
    if (v.isNull()) return v;
    if (v.type() == Type::Integer || v.type() == Type::Long || v.type() == Type::Byte) return v;
    return numericKeep(v, std::trunc(v.toDouble()));
}
Value fAbs(Context&, Args a) {
    Value v = objectDefault(a[0]);
    if (v.isNull()) return v;
    if (v.type() == Type::Integer && v.rawInt() == -32768) return Value(static_cast<std::int32_t>(32768));
    if (v.type() == Type::Long && v.rawInt() == INT32_MIN) return Value(2147483648.0);
    if (v.type() == Type::Integer || v.type() == Type::Long) return numericKeep(v, static_cast<double>(std::llabs(v.rawInt())));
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

// --- tests and types ------------------------------------------------------------
Value fIsNull(Context&, Args a) { return Value(a[0].isNull()); }
Value fIsEmpty(Context&, Args a) { return Value(a[0].isEmpty()); }
Value fIsArray(Context&, Args a) { return Value(a[0].isArray()); }
Value fIsObject(Context&, Args a) { return Value(a[0].isObject()); }
Value fIsNumeric(Context&, Args a) {
    const Value& v = a[0];
    if (v.isNumeric() || v.isEmpty()) return Value(true);
    if (v.isString()) return Value(parseNumber(v.str(), currentLocale()).has_value());
    return Value(false);
}
Value fIsDate(Context&, Args a) {
    const Value& v = a[0];
    if (v.type() == Type::Date) return Value(true);
    if (v.isString()) return Value(parseDate(v.str(), currentLocale()).has_value());
    return Value(false);
}
Value fVarType(Context&, Args a) { return Value(static_cast<std::int16_t>(a[0].type())); }
Value fTypeName(Context&, Args a) { return str(a[0].typeName()); }

// --- arrays -------------------------------------------------------------------
Value fArray(Context&, Args a) { return Value::array(std::vector<Value>(a.begin(), a.end())); }
Value bound(Args a, bool upper) {
    const Array& arr = arrayOf(a[0]);
    std::int32_t dim = missing(a, 1) ? 1 : a[1].toLong();
    if (dim < 1 || static_cast<std::size_t>(dim) > arr.bounds.size()) raise(9);
    const auto& b = arr.bounds[static_cast<std::size_t>(dim - 1)];
    return Value(upper ? b.upper : b.lower);
}
Value fUBound(Context&, Args a) { return bound(a, true); }
Value fLBound(Context&, Args a) { return bound(a, false); }

// --- dates ------------------------------------------------------------------------
double dateArg(const Value& v) {
    if (v.isNull()) raise(94);
    return objectDefault(v).toDate();
}
Value fNow(Context& c, Args) { return Value::date(std::floor(localNow(c) * 86400.0 + 1e-7) / 86400.0); }
Value fDate(Context& c, Args) { return Value::date(std::floor(localNow(c))); }
Value fTime(Context& c, Args) {
    double n = localNow(c);
    return Value::date(std::floor((n - std::floor(n)) * 86400.0 + 1e-7) / 86400.0);
}
Value partOf(Args a, int which) {
    DateParts p = splitDate(dateArg(a[0]));
    int v = which == 0 ? p.year : which == 1 ? p.month : which == 2 ? p.day : which == 3 ? p.hour : which == 4 ? p.minute : p.second;
    return Value(static_cast<std::int16_t>(v));
}
Value fYear(Context&, Args a) { return partOf(a, 0); }
Value fMonth(Context&, Args a) { return partOf(a, 1); }
Value fDay(Context&, Args a) { return partOf(a, 2); }
Value fHour(Context&, Args a) { return partOf(a, 3); }
Value fMinute(Context&, Args a) { return partOf(a, 4); }
Value fSecond(Context&, Args a) { return partOf(a, 5); }
Value fWeekday(Context&, Args a) {
    DateParts p = splitDate(dateArg(a[0]));
    std::int32_t first = missing(a, 1) ? 1 : a[1].toLong();
    if (first < 0 || first > 7) raise(5);
    if (first == 0) first = 1;
    return Value(static_cast<std::int16_t>((p.weekday - first + 7) % 7 + 1));
}
Value fDateSerial(Context&, Args a) {
    int year = a[0].toInteger();
    if (year >= 0 && year <= 99) year += 1900;  // two-digit years are 1900 to 1999
    double d = makeDate(year, a[1].toInteger(), a[2].toInteger());
    if (d < -657434.0 || d > 2958465.0) raise(5);
    return Value::date(d);
}
// OLE date of a count of seconds from 1899-12-30 00:00:00 (negative dates keep
// their time of day as a positive fraction).
double fromSeconds(double total) {
    double days = std::floor(total / 86400.0);
    double frac = (total - days * 86400.0) / 86400.0;
    return days >= 0 ? days + frac : days - frac;
}
double toSeconds(double ole) {
    DateParts p = splitDate(ole);
    return std::round(makeDate(p.year, p.month, p.day) * 86400.0) + p.hour * 3600.0 + p.minute * 60.0 + p.second;
}
Value fTimeSerial(Context&, Args a) {
    double secs = a[0].toInteger() * 3600.0 + a[1].toInteger() * 60.0 + a[2].toInteger();
    return Value::date(fromSeconds(secs));
}
Value fDateValue(Context&, Args a) {
    double d = dateArg(a[0]);
    return Value::date(std::trunc(d));
}
Value fTimeValue(Context&, Args a) {
    double d = dateArg(a[0]);
    return Value::date(std::fabs(d - std::trunc(d)));
}

// Seconds per interval for the fixed-length intervals; 0 for months and years.
double intervalSeconds(const std::string& i, int& months) {
    months = 0;
    if (i == "yyyy") { months = 12; return 0; }
    if (i == "q") { months = 3; return 0; }
    if (i == "m") { months = 1; return 0; }
    if (i == "y" || i == "d" || i == "w") return 86400;
    if (i == "ww") return 7 * 86400;
    if (i == "h") return 3600;
    if (i == "n") return 60;
    if (i == "s") return 1;
    raise(5);
}

Value fDateAdd(Context&, Args a) {
    std::string interval = lowerAscii(a[0].toString());
    // A number of intervals with a fraction is rounded to a whole one, half to even.
    double n = std::nearbyint(a[1].toDouble());
    double d = dateArg(a[2]);
    int months;
    double secs = intervalSeconds(interval, months);
    if (months) {
        DateParts p = splitDate(d);
        double total = p.month - 1 + n * months;
        int y = p.year + static_cast<int>(std::floor(total / 12));
        int m = static_cast<int>(total - std::floor(total / 12) * 12) + 1;
        int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        int maxd = dim[m - 1] + (m == 2 && leap ? 1 : 0);
        double r = makeDate(y, m, std::min(p.day, maxd), p.hour, p.minute, p.second);
        if (y < 100 || y > 9999) raise(5);
        return Value::date(r);
    }
    // Work on whole seconds from the epoch so that the time of day stays exact.
    double r = fromSeconds(toSeconds(d) + n * secs);
    if (r < -657434.0 || r > 2958466.0) raise(5);
    return Value::date(r);
}

Value fDateDiff(Context&, Args a) {
    std::string interval = lowerAscii(a[0].toString());
    DateParts p1 = splitDate(dateArg(a[1])), p2 = splitDate(dateArg(a[2]));
    auto secsOf = [](const DateParts& p) {
        return std::round(makeDate(p.year, p.month, p.day) * 86400.0) + p.hour * 3600.0 + p.minute * 60.0 + p.second;
    };
    double d1 = makeDate(p1.year, p1.month, p1.day), d2 = makeDate(p2.year, p2.month, p2.day);
    std::int32_t first = missing(a, 3) ? 1 : a[3].toLong();  // vbSunday .. vbSaturday; 0 is Sunday too
    if (first < 0 || first > 7) raise(5);
    if (first == 0) first = 1;
    double r;
    if (interval == "yyyy") r = p2.year - p1.year;
    else if (interval == "q") r = (p2.year * 4 + (p2.month - 1) / 3) - (p1.year * 4 + (p1.month - 1) / 3);
    else if (interval == "m") r = (p2.year * 12 + p2.month) - (p1.year * 12 + p1.month);
    else if (interval == "d" || interval == "y") r = d2 - d1;
    // "w": the days of date1's weekday after date1 up to date2; "ww": the first days of the
    // week (Sunday unless given) after date1 up to date2. Both negative when date2 comes first.
    else if (interval == "w") r = std::trunc((d2 - d1) / 7);
    else if (interval == "ww") {
        // Day `first` of the OLE calendar falls on that weekday (day 1, 1899-12-31, is a Sunday):
        // each date's week counts from it.
        double w1 = std::floor((d1 - first) / 7), w2 = std::floor((d2 - first) / 7);
        r = w2 - w1;
    } else if (interval == "h") r = std::floor(secsOf(p2) / 3600) - std::floor(secsOf(p1) / 3600);
    else if (interval == "n") r = std::floor(secsOf(p2) / 60) - std::floor(secsOf(p1) / 60);
    else if (interval == "s") r = secsOf(p2) - secsOf(p1);
    else raise(5);
    if (r > 2147483647.0 || r < -2147483648.0) raise(6);
    return Value(static_cast<std::int32_t>(r));
}

// --- formatting -------------------------------------------------------------------
Value fFormatNumber(Context&, Args a) {
    double d = a[0].toDouble();
    std::int32_t digits = missing(a, 1) || a[1].toLong() == -1 ? 2 : a[1].toLong();
    if (digits < 0) raise(5);
    bool leadingZero = missing(a, 2) || a[2].toLong() != 0;
    bool parens = !missing(a, 3) && a[3].toLong() == -1;
    bool group = missing(a, 4) || a[4].toLong() != 0;
    int locale = currentLocale();
    char decimal = locale == 1031 ? ',' : '.', sep = locale == 1031 ? '.' : ',';
    // Round half away from zero, as the formatting functions do.
    double scale = std::pow(10.0, digits);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", std::fabs(d) * scale);
    double r = std::round(std::strtod(buf, nullptr)) / scale;
    std::snprintf(buf, sizeof buf, "%.*f", digits, r);
    std::string s = buf;
    std::string ip = s.substr(0, s.find('.')), fp = digits ? s.substr(s.find('.') + 1) : "";
    if (!leadingZero && ip == "0" && digits) ip.clear();
    if (group && ip.size() > 3) {
        std::string g;
        int cnt = 0;
        for (std::size_t i = ip.size(); i > 0; --i) {
            g.insert(g.begin(), ip[i - 1]);
            if (++cnt % 3 == 0 && i > 1) g.insert(g.begin(), sep);
        }
        ip = g;
    }
    std::string out = ip + (digits ? std::string(1, decimal) + fp : "");
    bool neg = d < 0 && r != 0;
    if (neg) out = parens ? "(" + out + ")" : "-" + out;
    return str(out);
}

Value fErr(Context& c, Args) { return Value(errObject(c)); }
Value fCreateObject(Context& c, Args a) { return Value(createObject(c, a[0].toString())); }
Value fRandomize(Context&, Args) { return Value(); }
Value fRnd(Context&, Args) { return Value::single(static_cast<float>(std::rand()) / (static_cast<float>(RAND_MAX) + 1.0f)); }
Value fScriptEngine(Context&, Args) { return str("VBScript"); }

}  // namespace

bool nullArguments(std::string_view rule, std::span<const Value> args) {
    const std::size_t n = std::min(rule.size(), args.size());
    for (std::size_t i = 0; i < n; ++i)
        if (rule[i] == 'e' && args[i].isNull()) raise(94);
    for (std::size_t i = 0; i < n; ++i)
        if (rule[i] == 'n' && args[i].isNull()) return true;
    return false;
}

const std::vector<BuiltinInfo>& builtins() {
    static const std::vector<BuiltinInfo> table = {
            // What a Null argument does, by position, as the language documents it: 'n' gives a
            // Null result (a Null text, date or number where the function passes Null through),
            // 'e' is error 94 (a Null count, position, comparison, interval, first day of the week,
            // or a text that the function refuses, as Replace, Split, StrReverse and Asc do);
            // '-' leaves the argument to the function (an array: a Null one is error 13).
            {"LTrim", 1, 1, fLTrim, "n"}, {"RTrim", 1, 1, fRTrim, "n"}, {"Trim", 1, 1, fTrim, "n"},
            {"Left", 2, 2, fLeft, "ne"}, {"Right", 2, 2, fRight, "ne"}, {"Mid", 2, 3, fMid, "nee"},
            {"Len", 1, 1, fLen, "n"}, {"InStr", 2, 4, fInStr}, {"InStrRev", 2, 4, fInStrRev, "nnee"},
            {"Replace", 3, 6, fReplace, "eeeeee"}, {"Split", 1, 4, fSplit, "eeee"}, {"Join", 1, 2, fJoin, "-e"},
            {"UCase", 1, 1, fUCase, "n"}, {"LCase", 1, 1, fLCase, "n"}, {"Space", 1, 1, fSpace, "e"},
            {"String", 2, 2, fString, "nn"}, {"Chr", 1, 1, fChr, "e"}, {"ChrW", 1, 1, fChrW, "e"},
            {"Asc", 1, 1, fAsc, "e"}, {"AscW", 1, 1, fAscW, "e"}, {"StrReverse", 1, 1, fStrReverse, "e"},
            {"StrComp", 2, 3, fStrComp, "nne"},
            // The conversions refuse Null.
            {"CStr", 1, 1, fCStr, "e"}, {"CInt", 1, 1, fCInt, "e"}, {"CLng", 1, 1, fCLng, "e"},
            {"CDbl", 1, 1, fCDbl, "e"}, {"CSng", 1, 1, fCSng, "e"}, {"CBool", 1, 1, fCBool, "e"},
            {"CByte", 1, 1, fCByte, "e"}, {"CCur", 1, 1, fCCur, "e"}, {"CDate", 1, 1, fCDate, "e"},
            // Int, Fix, Abs, Round and Hex pass a Null number through; the others refuse it.
            {"Int", 1, 1, fInt, "n"}, {"Fix", 1, 1, fFix, "n"}, {"Abs", 1, 1, fAbs, "n"},
            {"Sgn", 1, 1, fSgn, "e"}, {"Round", 1, 2, fRound, "ne"}, {"Log", 1, 1, fLog, "e"},
            {"Exp", 1, 1, fExp, "e"}, {"Sqr", 1, 1, fSqr, "e"}, {"Hex", 1, 1, fHex, "n"},
            {"IsNull", 1, 1, fIsNull}, {"IsEmpty", 1, 1, fIsEmpty},
            {"IsArray", 1, 1, fIsArray}, {"IsObject", 1, 1, fIsObject}, {"IsNumeric", 1, 1, fIsNumeric},
            {"IsDate", 1, 1, fIsDate}, {"VarType", 1, 1, fVarType}, {"TypeName", 1, 1, fTypeName},
            {"Array", 0, 1000, fArray}, {"UBound", 1, 2, fUBound, "-e"}, {"LBound", 1, 2, fLBound, "-e"},
            // A Null date gives Null; DateSerial, TimeSerial and DateValue refuse Null.
            {"Now", 0, 0, fNow}, {"Date", 0, 0, fDate}, {"Time", 0, 0, fTime}, {"Year", 1, 1, fYear, "n"},
            {"Month", 1, 1, fMonth, "n"}, {"Day", 1, 1, fDay, "n"}, {"Hour", 1, 1, fHour, "n"},
            {"Minute", 1, 1, fMinute, "n"}, {"Second", 1, 1, fSecond, "n"}, {"Weekday", 1, 2, fWeekday, "ne"},
            {"DateSerial", 3, 3, fDateSerial, "eee"}, {"TimeSerial", 3, 3, fTimeSerial, "eee"},
            {"DateValue", 1, 1, fDateValue, "e"}, {"TimeValue", 1, 1, fTimeValue, "n"},
            {"DateAdd", 3, 3, fDateAdd, "een"}, {"DateDiff", 3, 5, fDateDiff, "ennee"},
            {"FormatNumber", 1, 5, fFormatNumber, "eeeee"},
            {"Err", 0, 0, fErr}, {"CreateObject", 1, 2, fCreateObject, "ee"}, {"Randomize", 0, 1, fRandomize},
            {"Rnd", 0, 1, fRnd}, {"ScriptEngine", 0, 0, fScriptEngine},
    };
    return table;
}

int findBuiltin(std::string_view lowerName) {
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> m;
        const auto& t = builtins();
        for (std::size_t i = 0; i < t.size(); ++i) m[lowerAscii(t[i].name)] = static_cast<int>(i);
        return m;
    }();
    auto it = index.find(std::string(lowerName));
    return it == index.end() ? -1 : it->second;
}

const Value* findBuiltinConstant(std::string_view lowerName) {
    static const std::unordered_map<std::string, Value> consts = [] {
        std::unordered_map<std::string, Value> m;
        auto i16 = [](int v) { return Value(static_cast<std::int16_t>(v)); };
        auto i32 = [](std::int32_t v) { return Value(v); };
        m["vbcrlf"] = Value("\r\n");
        m["vbnewline"] = Value("\r\n");
        m["vblf"] = Value("\n");
        m["vbcr"] = Value("\r");
        m["vbtab"] = Value("\t");
        m["vbnullchar"] = Value(std::string(1, '\0'));
        m["vbnullstring"] = Value("");
        m["vbformfeed"] = Value("\f");
        m["vbverticaltab"] = Value("\v");
        m["vbempty"] = i16(0); m["vbnull"] = i16(1); m["vbinteger"] = i16(2); m["vblong"] = i16(3);
        m["vbsingle"] = i16(4); m["vbdouble"] = i16(5); m["vbcurrency"] = i16(6); m["vbdate"] = i16(7);
        m["vbstring"] = i16(8); m["vbobject"] = i16(9); m["vberror"] = i16(10); m["vbboolean"] = i16(11);
        m["vbvariant"] = i16(12); m["vbdataobject"] = i16(13); m["vbdecimal"] = i16(14); m["vbbyte"] = i16(17);
        m["vbarray"] = i16(8192);
        m["vbtrue"] = i16(-1); m["vbfalse"] = i16(0); m["vbusedefault"] = i16(-2);
        m["vbbinarycompare"] = i16(0); m["vbtextcompare"] = i16(1);
        m["vbsunday"] = i16(1); m["vbmonday"] = i16(2); m["vbtuesday"] = i16(3); m["vbwednesday"] = i16(4);
        m["vbthursday"] = i16(5); m["vbfriday"] = i16(6); m["vbsaturday"] = i16(7);
        m["vbusesystemdayofweek"] = i16(0); m["vbfirstjan1"] = i16(1); m["vbfirstfourdays"] = i16(2);
        m["vbfirstfullweek"] = i16(3);
        m["vbgeneraldate"] = i16(0); m["vblongdate"] = i16(1); m["vbshortdate"] = i16(2);
        m["vblongtime"] = i16(3); m["vbshorttime"] = i16(4);
        m["vbobjecterror"] = i32(-2147221504);
        m["dtstransformstat_ok"] = i32(DTSTransformStat_OK);
        m["dtstransformstat_skiprow"] = i32(DTSTransformStat_SkipRow);
        m["dtstransformstat_skipfetch"] = i32(DTSTransformStat_SkipFetch);
        m["dtstransformstat_skipinsert"] = i32(DTSTransformStat_SkipInsert);
        m["dtstransformstat_insertquery"] = i32(DTSTransformStat_InsertQuery);
        m["dtstransformstat_updatequery"] = i32(DTSTransformStat_UpdateQuery);
        m["dtstransformstat_deletequery"] = i32(DTSTransformStat_DeleteQuery);
        m["dtstransformstat_userquery"] = i32(DTSTransformStat_UserQuery);
        m["dtstransformstat_info"] = i32(DTSTransformStat_Info);
        m["dtstransformstat_okinfo"] = i32(DTSTransformStat_OKInfo);
        m["dtstransformstat_skiprowinfo"] = i32(DTSTransformStat_SkipRowInfo);
        m["dtstransformstat_error"] = i32(DTSTransformStat_Error);
        m["dtstransformstat_errorskiprow"] = i32(DTSTransformStat_ErrorSkipRow);
        m["dtstransformstat_exceptionrow"] = i32(DTSTransformStat_ExceptionRow);
        m["dtstransformstat_abortpump"] = i32(DTSTransformStat_AbortPump);
        m["dtstransformstat_nomorerows"] = i32(DTSTransformStat_NoMoreRows);
        m["dtstaskexecresult_success"] = i32(DTSTaskExecResult_Success);
        m["dtstaskexecresult_failure"] = i32(DTSTaskExecResult_Failure);
        m["dtstaskexecresult_retrystep"] = i32(DTSTaskExecResult_RetryStep);
        return m;
    }();
    auto it = consts.find(std::string(lowerName));
    return it == consts.end() ? nullptr : &it->second;
}

}  // namespace vbs
