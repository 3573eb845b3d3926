#include "calendar/civil_days.h"
#include "values/coerce.h"
#include "numbers/exact_storage.h"
#include "text/ascii_case.h"
#include "tsql/value.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <ctime>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tsql {

namespace {

struct TypeName {
    std::string_view name;
    SqlType::Base base;
};

constexpr std::array<TypeName, 20> kTypeNames{{
    {"bit", SqlType::Base::Bit},          {"tinyint", SqlType::Base::TinyInt},
    {"smallint", SqlType::Base::SmallInt}, {"int", SqlType::Base::Int},
    {"integer", SqlType::Base::Int},      {"bigint", SqlType::Base::BigInt},
    {"numeric", SqlType::Base::Numeric},  {"decimal", SqlType::Base::Numeric},
    {"money", SqlType::Base::Money},      {"float", SqlType::Base::Float},
    {"real", SqlType::Base::Real},        {"char", SqlType::Base::Char},
    {"nchar", SqlType::Base::NChar},      {"varchar", SqlType::Base::VarChar},
    {"nvarchar", SqlType::Base::NVarChar}, {"text", SqlType::Base::Text},
    {"ntext", SqlType::Base::NText},      {"datetime", SqlType::Base::DateTime},
    {"smalldatetime", SqlType::Base::SmallDateTime}, {"character", SqlType::Base::Char},
}};

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

using quarn::calendar::civilFromDays;
using quarn::calendar::daysFromCivil;

constexpr std::int64_t kMsPerDay = 86400000;
// Days between 1899-12-30 (OLE date zero) and 1970-01-01.
constexpr std::int64_t kOleEpochOffset = 25569;

std::int64_t toMs(const DateTime& t) {
    return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * kMsPerDay +
           ((t.hour * 60 + t.minute) * 60 + t.second) * 1000LL + t.millisecond;
}

DateTime fromMs(std::int64_t ms) {
    std::int64_t days = ms / kMsPerDay;
    std::int64_t rest = ms % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    DateTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600000);
    t.minute = static_cast<int>(rest / 60000 % 60);
    t.second = static_cast<int>(rest / 1000 % 60);
    t.millisecond = static_cast<int>(rest % 1000);
    return t;
}

// SQL Server keeps datetime in ticks of 1/300 second.
DateTime roundToTicks(const DateTime& t) {
    const std::int64_t ms = toMs(t);
    const std::int64_t whole = ms - ((ms % 1000) + 1000) % 1000;
    const int part = static_cast<int>(ms - whole);
    const auto ticks = std::llround(part * 0.3);
    const auto rounded = std::llround(static_cast<double>(ticks) / 0.3);
    return fromMs(whole + rounded);
}

int digitsValue(std::string_view s, std::size_t pos, std::size_t n, bool& ok) {
    if (pos + n > s.size()) {
        ok = false;
        return 0;
    }
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
            ok = false;
            return 0;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Text read piece by piece, as SQL Server's reading of datetime text goes.
class DateText {
public:
    explicit DateText(std::string_view s) : s_(s) {}
    bool atEnd() const { return p_ >= s_.size(); }
    char peek() const { return atEnd() ? '\0' : s_[p_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++p_;
        return true;
    }
    bool blanks() {
        const std::size_t from = p_;
        while (peek() == ' ' || peek() == '\t') ++p_;
        return p_ > from;
    }
    // A run of digits (at most `most`), its value in `v`; the digits' count, 0 for none.
    int digits(int& v, int most = 9) {
        int n = 0;
        v = 0;
        while (n < most && std::isdigit(static_cast<unsigned char>(peek()))) {
            v = v * 10 + (s_[p_++] - '0');
            ++n;
        }
        return n;
    }
    std::string_view letters() {
        const std::size_t from = p_;
        while (std::isalpha(static_cast<unsigned char>(peek()))) ++p_;
        return s_.substr(from, p_ - from);
    }
    std::size_t pos() const { return p_; }
    void seek(std::size_t p) { p_ = p; }

private:
    std::string_view s_;
    std::size_t p_ = 0;
};

// January is 1; 0 for a word that names no month (the English names and their first three letters).
int monthOfName(std::string_view w) {
    static constexpr std::string_view kNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                                  "july",    "august",   "september", "october", "november", "december"};
    if (w.size() < 3) return 0;
    for (int m = 0; m < 12; ++m) {
        const std::string_view n = kNames[m];
        if ((w.size() == 3 || w.size() == n.size()) && w.size() <= n.size() && quarn::text::equalNoCase(w, n.substr(0, w.size())))
            return m + 1;
    }
    return 0;
}

// A year of two digits is 1950 to 2049 (the server's default two-digit year cutoff, 2049).
int fullYear(int year, int digits) { return digits == 2 ? (year < 50 ? 2000 + year : 1900 + year) : year; }

// How a date with the month's name reads: not at all (no month's name among its first words),
// or as a date, or refused.
enum class Alphabetic { None, Ok, Syntax };

// The date of text that names its month (in English, in full or by its first three letters),
// in the forms the server's documentation gives, brackets marking what may be left out:
//   Apr[il] [15][,] 1996    Apr[il] 15[,] [19]96    Apr[il] 1996 [15]
//   [15] Apr[il][,] 1996    15 Apr[il][,][19]96     15 [19]96 apr[il]    [15] 1996 apr[il]
//   1996 APR[IL] [15]       1996 [15] APR[IL]
// A day left out is the 1st; a comma stands only before a year that ends the date. The date
// ends before a number that a time's ':' or '.' or AM/PM follows; `in` stays after its last
// word, or where it was when no month is named.
Alphabetic readAlphabeticDate(DateText& in, DateTime& t) {
    struct Word {
        int value = 0, digits = 0;  // digits 0: the month's name
        bool commaBefore = false;
    };
    const std::size_t start = in.pos();
    std::array<Word, 3> words{};  // the date's words, `count` of them
    std::size_t count = 0;
    int months = 0;
    std::size_t end = start;
    bool comma = false;
    while (count < words.size()) {
        Word w;
        w.commaBefore = comma;
        if (std::isalpha(static_cast<unsigned char>(in.peek()))) {
            w.value = monthOfName(in.letters());
            if (w.value == 0) break;  // AM, PM or no date
            ++months;
        } else {
            const std::size_t from = in.pos();
            w.digits = in.digits(w.value);
            const std::size_t after = in.pos();
            in.blanks();
            const std::string_view half = in.letters();
            const bool time = half.empty() ? in.peek() == ':' || in.peek() == '.' : quarn::text::equalNoCase(half, "AM") || quarn::text::equalNoCase(half, "PM");
            in.seek(after);
            if (w.digits == 0 || w.digits > 4 || time) {
                in.seek(from);
                break;
            }
        }
        words[count++] = w;
        end = in.pos();
        in.blanks();
        comma = in.take(',');
        if (comma) in.blanks();
    }
    if (months == 0) {
        in.seek(start);
        return Alphabetic::None;
    }
    in.seek(end);
    if (months > 1) return Alphabetic::Syntax;
    // The words as a pattern: M the month, D a day (one or two digits), Y a year of four
    // digits, y one of two (a day or a year by its place).
    std::string shape;
    for (std::size_t i = 0; i < count; ++i)
        shape += words[i].digits == 0 ? 'M' : words[i].digits == 4 ? 'Y' : words[i].digits <= 2 ? 'y' : '?';
    struct Form {
        std::string_view shape;
        int day, year;  // their places (-1: no day)
    };
    static constexpr Form kForms[] = {
        {"MY", -1, 1}, {"MyY", 1, 2}, {"Myy", 1, 2}, {"MYy", 2, 1}, {"yMY", 0, 2}, {"yMy", 0, 2},
        {"yyM", 0, 1}, {"yYM", 0, 1}, {"YM", -1, 0}, {"YMy", 2, 0}, {"YyM", 1, 0},
    };
    for (const Form& f : kForms) {
        if (f.shape != shape) continue;
        for (std::size_t i = 0; i < count; ++i)
            if (words[i].commaBefore && !(static_cast<int>(i) == f.year && i + 1 == count && i > 0))
                return Alphabetic::Syntax;
        const Word& year = words[static_cast<std::size_t>(f.year)];
        if (year.digits == 1) return Alphabetic::Syntax;
        t.year = fullYear(year.value, year.digits);
        t.day = f.day < 0 ? 1 : words[static_cast<std::size_t>(f.day)].value;
        t.month = words[shape.find('M')].value;
        return Alphabetic::Ok;
    }
    return Alphabetic::Syntax;
}

// A time of day: h[:mm[:ss[.fff]]] and AM or PM, or h:mm[:ss[.fff]] alone; the thousandths
// may follow a colon instead of the point (h:mm:ss:fff).
DateTime::Reading readTime(DateText& in, DateTime& t, bool& outOfRange) {
    using R = DateTime::Reading;
    int v = 0;
    if (in.digits(v, 2) == 0) return R::Syntax;
    t.hour = v;
    bool colon = false;
    if (in.take(':')) {
        colon = true;
        if (in.digits(v, 2) == 0) return R::Syntax;
        t.minute = v;
        if (in.take(':')) {
            if (in.digits(v, 2) == 0) return R::Syntax;
            t.second = v;
            if (in.take('.')) {
                int ms = 0, n = 0;
                while (std::isdigit(static_cast<unsigned char>(in.peek()))) {
                    int d = 0;
                    in.digits(d, 1);
                    if (n++ < 3) ms = ms * 10 + d;
                }
                if (n == 0) return R::Syntax;
                for (int i = n; i < 3; ++i) ms *= 10;
                t.millisecond = ms;
            } else if (in.take(':')) {  // after a colon, thousandths however many digits: ':5' is 5 ms
                if (in.digits(v, 3) == 0 || std::isdigit(static_cast<unsigned char>(in.peek()))) return R::Syntax;
                t.millisecond = v;
            }
        }
    }
    in.blanks();
    const std::string_view half = in.letters();
    if (!half.empty()) {
        const bool pm = quarn::text::equalNoCase(half, "PM");
        if (!pm && !quarn::text::equalNoCase(half, "AM")) return R::Syntax;
        if (t.hour > 12) return R::Syntax;
        t.hour = t.hour % 12 + (pm ? 12 : 0);
    } else if (!colon) {
        return R::Syntax;
    }
    outOfRange = outOfRange || t.hour > 23 || t.minute > 59 || t.second > 59;
    return R::Ok;
}

// The stored form 'YYYY-MM-DD hh:mm:ss.fff', the one read most often, read straight.
bool readStored(std::string_view s, DateTime& t) {
    if (s.size() != 23 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':' || s[19] != '.')
        return false;
    bool ok = true;
    t.year = digitsValue(s, 0, 4, ok);
    t.month = digitsValue(s, 5, 2, ok);
    t.day = digitsValue(s, 8, 2, ok);
    t.hour = digitsValue(s, 11, 2, ok);
    t.minute = digitsValue(s, 14, 2, ok);
    t.second = digitsValue(s, 17, 2, ok);
    t.millisecond = digitsValue(s, 20, 3, ok);
    return ok;
}

}  // namespace

bool SqlType::isText() const {
    switch (base) {
    case Base::Char: case Base::NChar: case Base::VarChar: case Base::NVarChar: case Base::Text: case Base::NText:
        return true;
    default:
        return false;
    }
}

bool SqlType::isInteger() const {
    switch (base) {
    case Base::Bit: case Base::TinyInt: case Base::SmallInt: case Base::Int: case Base::BigInt:
        return true;
    default:
        return false;
    }
}

std::string SqlType::name() const {
    if (base == Base::Unknown) return "unknown";
    std::string n;
    for (const auto& t : kTypeNames)
        if (t.base == base) {
            n = std::string(t.name);
            break;
        }
    if (base == Base::Numeric) return n + "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
    if (isText() && base != Base::Text && base != Base::NText) return n + "(" + std::to_string(length) + ")";
    return n;
}

std::optional<SqlType::Base> SqlType::baseFromName(std::string_view name) {
    for (const auto& t : kTypeNames)
        if (quarn::text::equalNoCase(t.name, name)) return t.base;
    return std::nullopt;
}

std::string DateTime::text() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour, minute, second,
                  millisecond);
    return buf;
}

bool DateTime::valid() const {
    return year >= 1753 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) &&
           hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && millisecond >= 0 &&
           millisecond < 1000;
}

DateTime::Reading DateTime::read(std::string_view s, DateTime& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    DateTime t;
    if (s.empty()) {  // midnight of 1900-01-01
        out = t;
        return Reading::Ok;
    }
    if (readStored(s, t)) {
        if (!t.valid()) return Reading::OutOfRange;
        out = roundToTicks(t);
        return Reading::Ok;
    }
    DateText in(s);
    bool outOfRange = false;
    bool date = true, yearFirst = false;
    int a = 0, b = 0, c = 0;
    const Alphabetic alphabetic = readAlphabeticDate(in, t);  // 'Jan 2 2003', '2 January, 2003', 'April 2003'
    if (alphabetic == Alphabetic::Syntax || (alphabetic == Alphabetic::None && std::isalpha(static_cast<unsigned char>(in.peek()))))
        return Reading::Syntax;
    if (alphabetic == Alphabetic::None) {
        const std::size_t start = in.pos();
        const int n = in.digits(a, 8);
        const char sep = in.peek();
        if (n == 0) return Reading::Syntax;
        if (sep == ':' || (n <= 2 && std::isalpha(static_cast<unsigned char>(sep))) ||
            (n <= 2 && sep == ' ' && !std::isdigit(static_cast<unsigned char>(s.size() > in.pos() + 1 ? s[in.pos() + 1] : 'x')))) {
            date = false;  // a time alone
            in.seek(start);
        } else if (n == 8) {  // YYYYMMDD
            t.year = a / 10000;
            t.month = a / 100 % 100;
            t.day = a % 100;
            yearFirst = true;
        } else if (sep == '/' || sep == '-' || sep == '.') {
            in.take(sep);
            const int n2 = in.digits(b, 2);
            if (n2 == 0 || !in.take(sep)) return Reading::Syntax;
            const int n3 = in.digits(c, 4);
            if (n == 4) {  // year first: YYYY-MM-DD
                if (n3 == 0 || n3 > 2) return Reading::Syntax;
                t.year = a;
                t.month = b;
                t.day = c;
                yearFirst = true;
            } else {  // month first: M/D/YYYY, M/D/YY
                if (n > 2 || (n3 != 2 && n3 != 4)) return Reading::Syntax;
                t.month = a;
                t.day = b;
                t.year = fullYear(c, n3);
            }
        } else {
            return Reading::Syntax;
        }
    }
    if (date && !in.atEnd()) {
        const bool iso = yearFirst && in.peek() == 'T';
        if (!(iso ? in.take('T') : in.blanks())) return Reading::Syntax;
        if (!iso) in.blanks();
    }
    if (!in.atEnd()) {
        const Reading r = readTime(in, t, outOfRange);
        if (r != Reading::Ok) return r;
        in.blanks();
        if (!in.atEnd()) return Reading::Syntax;
    }
    if (outOfRange || !t.valid()) return Reading::OutOfRange;
    out = roundToTicks(t);
    return Reading::Ok;
}

std::optional<DateTime> DateTime::parse(std::string_view s) {
    DateTime t;
    if (read(s, t) != Reading::Ok) return std::nullopt;
    return t;
}

double DateTime::toOleDate() const {
    const std::int64_t ms = toMs(*this);
    const std::int64_t days = (ms >= 0 ? ms / kMsPerDay : (ms - kMsPerDay + 1) / kMsPerDay);
    const double frac = static_cast<double>(ms - days * kMsPerDay) / kMsPerDay;
    const double ole = static_cast<double>(days + kOleEpochOffset);
    // OLE dates before 1899-12-30 keep the time as a positive fraction after a negative day number.
    return ole >= 0 ? ole + frac : ole - frac;
}

namespace {

// Ten million days, some 27,000 years: beyond it every moment lies outside datetime's range,
// and the arithmetic in milliseconds would leave 64 bits.
constexpr double kDaysBeyondAnyMoment = 1e7;

// A moment outside datetime's range, which valid() refuses.
DateTime outOfRange() {
    DateTime t;
    t.year = 0;
    return t;
}

}  // namespace

DateTime DateTime::fromOleDate(double oleDate) {
    if (!(std::fabs(oleDate) < kDaysBeyondAnyMoment)) return outOfRange();  // NaN too
    const double whole = std::trunc(oleDate);
    const double frac = std::fabs(oleDate - whole);
    const std::int64_t days = static_cast<std::int64_t>(whole) - kOleEpochOffset;
    const auto msOfDay = std::llround(frac * kMsPerDay);
    return roundToTicks(fromMs(days * kMsPerDay + msOfDay));
}

DateTime DateTime::addDays(std::int64_t days) const {
    if (std::fabs(static_cast<double>(days)) >= kDaysBeyondAnyMoment) return outOfRange();
    return fromMs(toMs(*this) + days * kMsPerDay);
}

DateTime DateTime::addMilliseconds(std::int64_t ms) const {
    if (std::fabs(static_cast<double>(ms)) >= kDaysBeyondAnyMoment * kMsPerDay) return outOfRange();
    return roundToTicks(fromMs(toMs(*this) + ms));
}

DateTime DateTime::now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    DateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return roundToTicks(t);
}

Value Value::integer(std::int64_t v) {
    Value r;
    r.kind_ = Kind::Integer;
    r.n_ = v;
    return r;
}

Value Value::real(double v) {
    Value r;
    r.kind_ = Kind::Float;
    r.f_ = v;
    return r;
}

Value Value::decimal(std::int64_t unscaled, int scale) {
    Value r = integer(unscaled);
    r.kind_ = Kind::Decimal;
    r.scale_ = scale;
    return r;
}

Value Value::wideDecimal(Int128 unscaled, int scale) {
    Value r;
    r.kind_ = Kind::Decimal;
    r.n_ = unscaled;
    r.scale_ = scale;
    return r;
}

Value Value::text(std::string v) {
    Value r;
    r.kind_ = Kind::Text;
    r.s_ = std::move(v);
    return r;
}

Value Value::dateTime(const tsql::DateTime& v) {
    Value r;
    r.kind_ = Kind::DateTime;
    r.dt_ = v;
    return r;
}

Value Value::bit(bool v) {
    Value r = integer(v ? 1 : 0);
    r.kind_ = Kind::Bit;
    return r;
}

double Value::asDouble() const {
    switch (kind_) {
    case Kind::Integer: case Kind::Bit: return static_cast<double>(asInteger());
    case Kind::Float: return f_;
    case Kind::Decimal: {
        char buf[detail::kExactTextSize + 1];
        buf[detail::writeExactText(n_, scale_, buf)] = '\0';
        return std::strtod(buf, nullptr);
    }
    default: return 0;
    }
}

std::string Value::toString() const {
    switch (kind_) {
    case Kind::Null: return "NULL";
    case Kind::Integer: case Kind::Bit: return std::to_string(asInteger());
    case Kind::Float: {
        // A real holds the 7 significant digits of a float, a float the 15 of a double.
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.*g", type_.base == SqlType::Base::Real ? 7 : detail::kDoubleDigits, f_);
        return buf;
    }
    case Kind::Decimal: return detail::exactText(n_, scale_);
    case Kind::Text: return s_;
    case Kind::DateTime: return dt_.text();
    }
    return {};
}

bool operator==(const Value& a, const Value& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
    case Value::Kind::Null: return true;
    case Value::Kind::Integer: case Value::Kind::Bit: return a.n_ == b.n_;
    case Value::Kind::Float: return a.f_ == b.f_;
    case Value::Kind::Decimal: return a.n_ == b.n_ && a.scale_ == b.scale_;
    case Value::Kind::Text: return a.s_ == b.s_;
    case Value::Kind::DateTime: return a.dt_ == b.dt_;
    }
    return false;
}

std::optional<long long> wholeNumber(std::string_view text, long long lo, long long hi) {
    long long v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || v < lo || v > hi) return std::nullopt;
    return v;
}

}  // namespace tsql
