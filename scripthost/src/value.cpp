// Values: conversions, text of numbers and dates per locale, operators, errors.
#include "calendar/civil_days.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "internal.h"

namespace vbs {

namespace {
thread_local int t_locale = 1033;

struct LocaleInfo {
    char decimal;
    char group;
    bool dayFirst;
    char dateSep;
    bool h24;
};
LocaleInfo info(int locale) {
    if (locale == 1031) return {',', '.', true, '.', true};
    return {'.', ',', false, '/', false};
}

using quarn::calendar::civilFromDays;
using quarn::calendar::daysFromCivil;
const std::int64_t kEpoch = daysFromCivil(1899, 12, 30);

std::string trimSpaces(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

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

std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string dateText(double ole, int locale) {
    LocaleInfo li = info(locale);
    DateParts p = splitDate(ole);
    double whole = std::trunc(ole);
    bool hasTime = p.hour || p.minute || p.second;
    bool hasDate = whole != 0 || !hasTime;
    std::string out;
    if (hasDate && !(whole == 0 && !hasTime && false)) {
        if (whole == 0 && !hasTime) {
            // Date 0 shows as the time of midnight.
            hasDate = false;
            hasTime = true;
        } else if (li.dayFirst) {
            out = two(p.day) + li.dateSep + two(p.month) + li.dateSep + std::to_string(p.year);
        } else {
            out = std::to_string(p.month) + li.dateSep + std::to_string(p.day) + li.dateSep + std::to_string(p.year);
        }
    }
    if (hasTime) {
        if (!out.empty()) out += ' ';
        if (li.h24) {
            out += two(p.hour) + ":" + two(p.minute) + ":" + two(p.second);
        } else {
            int h = p.hour % 12;
            if (h == 0) h = 12;
            out += std::to_string(h) + ":" + two(p.minute) + ":" + two(p.second) + (p.hour < 12 ? " AM" : " PM");
        }
    }
    return out;
}

}  // namespace

int currentLocale() { return t_locale; }
void setThreadLocale(int locale) { t_locale = (locale == 1031) ? 1031 : 1033; }

std::string lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Errors

std::string errorText(std::int32_t n) {
    switch (n) {
        case 5: return "Invalid procedure call or argument";
        case 6: return "Overflow";
        case 7: return "Out of memory";
        case 9: return "Subscript out of range";
        case 10: return "This array is fixed or temporarily locked";
        case 11: return "Division by zero";
        case 13: return "Type mismatch";
        case 14: return "Out of string space";
        case 17: return "Can't perform requested operation";
        case 28: return "Out of stack space";
        case 35: return "Sub or Function not defined";
        case 51: return "Internal error";
        case 52: return "Bad file name or number";
        case 53: return "File not found";
        case 54: return "Bad file mode";
        case 55: return "File already open";
        case 57: return "Device I/O error";
        case 58: return "File already exists";
        case 61: return "Disk full";
        case 62: return "Input past end of file";
        case 67: return "Too many files";
        case 68: return "Device unavailable";
        case 70: return "Permission denied";
        case 71: return "Disk not ready";
        case 74: return "Can't rename with different drive";
        case 75: return "Path/File access error";
        case 76: return "Path not found";
        case 91: return "Object variable not set";
        case 92: return "For loop not initialized";
        case 94: return "Invalid use of Null";
        case 424: return "Object required";
        case 429: return "ActiveX component can't create object";
        case 430: return "Class doesn't support Automation";
        case 438: return "Object doesn't support this property or method";
        case 440: return "Automation error";
        case 445: return "Object doesn't support this action";
        case 448: return "Named argument not found";
        case 449: return "Argument not optional";
        case 450: return "Wrong number of arguments or invalid property assignment";
        case 451: return "Object not a collection";
        case 458: return "Variable uses an Automation type not supported in VBScript";
        case 500: return "Variable is undefined";
        case 501: return "Illegal assignment";
        case 1001: return "Out of memory";
        case 1002: return "Syntax error";
        case 1003: return "Expected ':'";
        case 1005: return "Expected '('";
        case 1006: return "Expected ')'";
        case 1007: return "Expected ']'";
        case 1010: return "Expected identifier";
        case 1011: return "Expected '='";
        case 1012: return "Expected 'If'";
        case 1013: return "Expected 'To'";
        case 1014: return "Expected 'End'";
        case 1015: return "Expected 'Function'";
        case 1016: return "Expected 'Sub'";
        case 1017: return "Expected 'Then'";
        case 1018: return "Expected 'Wend'";
        case 1019: return "Expected 'Loop'";
        case 1020: return "Expected 'Next'";
        case 1021: return "Expected 'Case'";
        case 1022: return "Expected 'Select'";
        case 1023: return "Expected expression";
        case 1024: return "Expected statement";
        case 1025: return "Expected end of statement";
        case 1026: return "Expected integer constant";
        case 1027: return "Expected 'While' or 'Until'";
        case 1028: return "Expected 'While', 'Until' or end of statement";
        case 1030: return "Identifier too long";
        case 1031: return "Invalid number";
        case 1032: return "Invalid character";
        case 1033: return "Unterminated string constant";
        case 1038: return "'loop' without 'do'";
        case 1039: return "Invalid 'exit' statement";
        case 1040: return "Invalid 'for' loop control variable";
        case 1041: return "Name redefined";
        case 1042: return "Must be first statement on the line";
        case 1044: return "Cannot use parentheses when calling a Sub";
        case 1045: return "Expected literal constant";
        case 1046: return "Expected 'In'";
        case 1055: return "Unexpected 'Next'";
        default: return "Unknown runtime error";
    }
}

Error::Error(std::int32_t number, std::string description, int line, int column, std::string what)
    : std::runtime_error(std::move(what)), number_(number), description_(std::move(description)), line_(line),
      column_(column) {}

SyntaxError::SyntaxError(std::int32_t number, std::string description, int line, int column,
                         const std::string& scriptName)
    : Error(number, description, line, column,
            scriptName + "(" + std::to_string(line) + "," + std::to_string(column) + "): compilation error " +
                std::to_string(number) + ": " + description) {}

namespace {
std::string runtimeWhat(std::int32_t number, const std::string& desc, int line, const std::string& scriptName,
                        const std::string& detail) {
    std::string w;
    if (line > 0) w = (scriptName.empty() ? std::string("script") : scriptName) + "(" + std::to_string(line) + "): ";
    w += "run-time error " + std::to_string(number) + ": " + desc;
    if (!detail.empty()) w += ": '" + detail + "'";
    for (auto& c : w)
        if (c == '\n' || c == '\r') c = ' ';
    return w;
}
}  // namespace

RuntimeError::RuntimeError(std::int32_t number, std::string description, int line, std::string scriptName,
                           std::string detail_)
    : Error(number, description, line, 0, runtimeWhat(number, description, line, scriptName, detail_)),
      detail(std::move(detail_)) {}

RuntimeError RuntimeError::withLine(int line, const std::string& scriptName) const {
    RuntimeError e(number(), description(), line, scriptName, detail);
    e.source = source;
    return e;
}

void raise(std::int32_t number, std::string_view detail) {
    throw RuntimeError(number, errorText(number), 0, {}, std::string(detail));
}

// ---------------------------------------------------------------------------
// Dates

double makeDate(int year, int month, int day, int hour, int minute, double second) {
    // Month and day may lie outside their ranges (DateSerial rules): normalise.
    std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
    std::int64_t y = year + (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
    int m = static_cast<int>(((m0 % 12) + 12) % 12) + 1;
    std::int64_t days = daysFromCivil(y, static_cast<unsigned>(m), 1) - kEpoch + (day - 1);
    double t = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    double whole = static_cast<double>(days) + std::floor(t);
    double frac = t - std::floor(t);
    if (whole < 0 && frac != 0) return whole - frac + 0.0;
    return whole + frac;
}

DateParts splitDate(double ole) {
    double whole = std::trunc(ole);
    double frac = std::fabs(ole - whole);
    long long secs = std::llround(frac * 86400.0);
    auto days = static_cast<std::int64_t>(whole);
    if (secs >= 86400) {
        secs -= 86400;
        days += ole < 0 ? -1 : 1;
    }
    DateParts p{};
    civilFromDays(days + kEpoch, p.year, p.month, p.day);
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>((secs / 60) % 60);
    p.second = static_cast<int>(secs % 60);
    std::int64_t wd = ((days + kEpoch) % 7 + 7 + 4) % 7;  // 1970-01-01 (day 0) was a Thursday
    p.weekday = static_cast<int>(wd) + 1;
    return p;
}

std::optional<double> parseDate(std::string_view text, int locale) {
    std::string s = trimSpaces(text);
    if (s.empty()) return std::nullopt;
    LocaleInfo li = info(locale);
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // Tokenise into numbers, words and separators.
    std::vector<int> nums;
    std::vector<int> numLen;
    std::vector<char> seps;
    int monthName = 0;
    int hour = -1, minute = 0, second = 0;
    bool pm = false, am = false;
    std::size_t i = 0;
    bool hasDate = false;
    std::vector<int> dateNums;
    std::vector<int> dateLens;
    while (i < s.size()) {
        char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t b = i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            if (i - b > 9) return std::nullopt;
            int v = std::atoi(s.substr(b, i - b).c_str());
            if (i < s.size() && s[i] == ':') {
                // A time: h:m[:s]
                hour = v;
                ++i;
                std::size_t b2 = i;
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
                if (b2 == i) return std::nullopt;
                minute = std::atoi(s.substr(b2, i - b2).c_str());
                if (i < s.size() && s[i] == ':') {
                    ++i;
                    std::size_t b3 = i;
                    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
                    if (b3 == i) return std::nullopt;
                    second = std::atoi(s.substr(b3, i - b3).c_str());
                }
                continue;
            }
            dateNums.push_back(v);
            dateLens.push_back(static_cast<int>(i - b));
            hasDate = true;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c))) {
            std::size_t b = i;
            while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
            std::string w = lower(s.substr(b, i - b));
            if (w == "am" || w == "a") { am = true; continue; }
            if (w == "pm" || w == "p") { pm = true; continue; }
            bool found = false;
            for (int k = 0; k < 12; ++k) {
                if (w.size() >= 3 && w.compare(0, 3, months[k]) == 0) {
                    monthName = k + 1;
                    found = true;
                    hasDate = true;
                }
            }
            if (!found) return std::nullopt;
            continue;
        }
        if (c == '/' || c == '-' || c == '.' || c == ',' || c == ' ') { ++i; continue; }
        return std::nullopt;
    }
    (void)nums; (void)numLen; (void)seps;
    int y = 1899, m = 12, d = 30;
    if (hasDate) {
        auto fixYear = [](int yy, int len) { return len <= 2 ? (yy < 30 ? 2000 + yy : 1900 + yy) : yy; };
        if (monthName) {
            if (dateNums.size() == 2) {
                // "January 5, 2003" or "5 January 2003"
                d = dateNums[0];
                y = fixYear(dateNums[1], dateLens[1]);
            } else {
                return std::nullopt;
            }
            m = monthName;
        } else if (dateNums.size() == 3) {
            if (dateLens[0] >= 3) {
                y = dateNums[0];
                m = dateNums[1];
                d = dateNums[2];
            } else {
                int a = dateNums[0], b = dateNums[1];
                y = fixYear(dateNums[2], dateLens[2]);
                if (li.dayFirst) { d = a; m = b; } else { m = a; d = b; }
                if (m > 12 && d <= 12) std::swap(m, d);
            }
        } else if (dateNums.size() == 2) {
            int a = dateNums[0], b = dateNums[1];
            if (li.dayFirst) { d = a; m = b; } else { m = a; d = b; }
            if (m > 12 && d <= 12) std::swap(m, d);
            y = 2000;  // no year: taken as a fixed year (the current year in the original)
        } else {
            return std::nullopt;
        }
        if (m < 1 || m > 12 || d < 1 || y < 100 || y > 9999) return std::nullopt;
        int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (d > dim[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
    } else if (hour < 0) {
        return std::nullopt;
    }
    if (hour < 0) hour = 0;
    if (am || pm) {
        if (hour < 1 || hour > 12) return std::nullopt;
        if (am && hour == 12) hour = 0;
        if (pm && hour < 12) hour += 12;
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return makeDate(y, m, d, hour, minute, second);
}

// ---------------------------------------------------------------------------
// Numbers

std::optional<double> parseNumber(std::string_view text, int locale) {
    LocaleInfo li = info(locale);
    std::string s = trimSpaces(text);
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
        if (v <= 0xFFFF) return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
        return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    }
    std::string clean;
    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-') clean += s[i++];
    bool digits = false, dec = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) { clean += c; digits = true; continue; }
        if (c == li.decimal && !dec) { clean += '.'; dec = true; continue; }
        if (c == li.group && !dec && digits) continue;
        if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && digits) {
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
    double v = std::strtod(clean.c_str(), nullptr);
    if (std::isinf(v)) return std::nullopt;
    return v;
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
    if (a_.use_count() > 1) a_ = std::make_shared<Array>(*a_);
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
    extern Context* currentContext();
    Context* ctx = currentContext();
    if (!ctx) raise(438);
    return v.object()->getDefault(*ctx, {}, false);
}

double Value::toDouble() const {
    switch (t_) {
        case Type::Empty: return 0;
        case Type::Null: raise(94);
        case Type::Boolean: case Type::Byte: case Type::Integer: case Type::Long: return static_cast<double>(n_.i);
        case Type::Single: case Type::Double: case Type::Date: return n_.d;
        case Type::Currency: return static_cast<double>(n_.i) / 10000.0;
        case Type::Decimal: return static_cast<double>(n_.i) / std::pow(10.0, scale_);
        case Type::String: {
            if (auto d = parseNumber(s_, currentLocale())) return *d;
            raise(13);
        }
        case Type::Object: return objectDefault(*this).toDouble();
        default: raise(13);
    }
}

std::int32_t Value::toLong() const {
    if (t_ == Type::Long || t_ == Type::Integer || t_ == Type::Byte || t_ == Type::Boolean)
        return static_cast<std::int32_t>(n_.i);
    double d = std::nearbyint(toDouble());
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) raise(6);
    return static_cast<std::int32_t>(d);
}

std::int16_t Value::toInteger() const {
    double d = std::nearbyint(toDouble());
    if (!(d >= -32768.0 && d <= 32767.0)) raise(6);
    return static_cast<std::int16_t>(d);
}

bool Value::toBool() const {
    switch (t_) {
        case Type::Empty: return false;
        case Type::Null: raise(94);
        case Type::String: {
            if (iequals(s_, "true")) return true;
            if (iequals(s_, "false")) return false;
            if (auto d = parseNumber(s_, currentLocale())) return *d != 0;
            raise(13);
        }
        case Type::Object: return objectDefault(*this).toBool();
        case Type::Array: raise(13);
        default: return toDouble() != 0;
    }
}

std::string toText(const Value& v, int locale) {
    char dec = info(locale).decimal;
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

std::string Value::toString() const { return t_ == Type::String ? s_ : toText(*this, currentLocale()); }

double Value::toDate() const {
    switch (t_) {
        case Type::Date: return n_.d;
        case Type::String: {
            if (auto d = parseDate(s_, currentLocale())) return *d;
            if (auto n = parseNumber(s_, currentLocale())) return *n;
            raise(13);
        }
        case Type::Null: raise(94);
        default: {
            double d = toDouble();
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

// ---------------------------------------------------------------------------
// Operators

namespace {

// Rank of a numeric operand for arithmetic: 0 Byte, 1 Integer, 2 Long, 3 Single,
// 4 Double, 5 Currency, 6 Decimal, 7 Date.
int rank(const Value& v) {
    switch (v.type()) {
        case Type::Byte: return 0;
        case Type::Empty: case Type::Boolean: case Type::Integer: return 1;
        case Type::Long: return 2;
        case Type::Single: return 3;
        case Type::Currency: return 5;
        case Type::Decimal: return 6;
        case Type::Date: return 7;
        default: return 4;  // Double, and strings converted to Double
    }
}

Value intResult(std::int64_t r, int rk) {
    if (rk == 0 && r >= 0 && r <= 255) return Value::byte(static_cast<std::uint8_t>(r));
    if (rk <= 1 && r >= -32768 && r <= 32767) return Value(static_cast<std::int16_t>(r));
    if (r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max())
        return Value(static_cast<std::int32_t>(r));
    return Value(static_cast<double>(r));
}

Value prepare(const Value& v) {
    if (v.type() == Type::Object) return objectDefault(v);
    if (v.type() == Type::Array) raise(13);
    return v;
}

std::int64_t currencyOf(const Value& v) {
    if (v.type() == Type::Currency) return v.rawInt();
    double d = v.toDouble() * 10000.0;
    if (std::fabs(d) > 9.2e18) raise(6);
    return static_cast<std::int64_t>(std::nearbyint(d));
}

}  // namespace

Value arith(Op op, const Value& a0, const Value& b0) {
    Value a = prepare(a0), b = prepare(b0);
    if (op == Op::Concat) {
        if (a.isNull() && b.isNull()) return Value::null();
        std::string r = a.isNull() ? std::string() : a.toString();
        const std::string right = b.isNull() ? std::string() : b.toString();
        checkJoinedString(r, right);
        r += right;
        return Value(std::move(r));
    }
    if (a.isNull() || b.isNull()) return Value::null();
    if (op == Op::Add && a.isString() && b.isString()) {
        checkJoinedString(a.str(), b.str());
        return Value(a.str() + b.str());
    }
    if (op == Op::Add && ((a.isString() && b.isEmpty()) || (a.isEmpty() && b.isString())))
        return Value(a.isString() ? a.str() : b.str());
    int ra = rank(a), rb = rank(b);
    switch (op) {
        case Op::Pow: {
            double x = a.toDouble(), y = b.toDouble();
            if (x == 0 && y < 0) raise(5);
            double r = std::pow(x, y);
            if (std::isnan(r)) raise(5);
            if (std::isinf(r)) raise(6);
            return Value(r);
        }
        case Op::Div: {
            double x = a.toDouble(), y = b.toDouble();
            if (y == 0) raise(x == 0 ? 6 : 11);
            double r = x / y;
            if (std::isinf(r)) raise(6);
            if (ra == 3 && rb <= 3 && rb != 2) return Value::single(static_cast<float>(r));
            return Value(r);
        }
        case Op::IntDiv: case Op::Mod: {
            std::int32_t x = a.toLong(), y = b.toLong();
            if (y == 0) raise(11);
            std::int64_t r = op == Op::IntDiv ? static_cast<std::int64_t>(x) / y : static_cast<std::int64_t>(x) % y;
            int rk = std::max(ra, rb);
            if (rk > 2) rk = 2;
            if (r > std::numeric_limits<std::int32_t>::max()) raise(6);
            return intResult(r, rk);
        }
        default: break;
    }
    int rk = std::max(ra, rb);
    bool isDate = ra == 7 || rb == 7;
    if (isDate) {
        double x = a.type() == Type::Date ? a.rawDouble() : a.toDouble();
        double y = b.type() == Type::Date ? b.rawDouble() : b.toDouble();
        double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
        if (op == Op::Sub && ra == 7 && rb == 7) return Value(r);
        if (op == Op::Mul) return Value(r);
        if (r < -657434.0 || r > 2958466.0) raise(6);
        return Value::date(r);
    }
    if (rk <= 2) {
        std::int64_t x = a.type() == Type::Empty ? 0 : a.rawInt();
        std::int64_t y = b.type() == Type::Empty ? 0 : b.rawInt();
        std::int64_t r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
        return intResult(r, rk);
    }
    if (rk == 5 && ra != 3 && ra != 4 && rb != 3 && rb != 4) {
        std::int64_t x = currencyOf(a), y = currencyOf(b);
        if (op == Op::Mul) {
            long double r = static_cast<long double>(x) * static_cast<long double>(y) / 10000.0L;
            if (std::fabs(static_cast<double>(r)) > 9.2e18) raise(6);
            return Value::currencyScaled(static_cast<std::int64_t>(std::nearbyint(static_cast<double>(r))));
        }
        std::int64_t r = op == Op::Add ? x + y : x - y;
        return Value::currencyScaled(r);
    }
    if (rk == 6 && ra != 3 && ra != 4 && rb != 3 && rb != 4 && ra != 5 && rb != 5) {
        // Decimal with whole numbers: exact while it fits, else Double.
        auto mant = [](const Value& v, int scale) -> std::optional<std::int64_t> {
            std::int64_t m = v.type() == Type::Decimal ? v.rawInt() : (v.isEmpty() ? 0 : v.rawInt());
            int s = v.type() == Type::Decimal ? v.decimalScale() : 0;
            for (; s < scale; ++s) {
                if (std::llabs(m) > 922337203685477580LL) return std::nullopt;
                m *= 10;
            }
            return m;
        };
        int scale = std::max(a.type() == Type::Decimal ? a.decimalScale() : 0, b.type() == Type::Decimal ? b.decimalScale() : 0);
        auto x = mant(a, scale), y = mant(b, scale);
        if (x && y && op != Op::Mul) {
            std::int64_t r;
            if (!__builtin_add_overflow(*x, op == Op::Sub ? -*y : *y, &r)) return Value::decimal(r, static_cast<std::uint8_t>(scale));
        }
        if (x && y && op == Op::Mul && scale == 0) {
            std::int64_t r;
            if (!__builtin_mul_overflow(*x, *y, &r)) return Value::decimal(r, 0);
        }
    }
    double x = a.toDouble(), y = b.toDouble();
    double r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
    if (std::isinf(r)) raise(6);
    if (rk == 3 && ra != 2 && rb != 2 && ra != 4 && rb != 4) return Value::single(static_cast<float>(r));
    return Value(r);
}

Value negate(const Value& a0) {
    Value a = prepare(a0);
    switch (a.type()) {
        case Type::Null: return a;
        case Type::Empty: return Value(static_cast<std::int16_t>(0));
        case Type::Boolean: case Type::Byte: case Type::Integer: return intResult(-a.rawInt(), 1);
        case Type::Long: return intResult(-a.rawInt(), 2);
        case Type::Single: return Value::single(static_cast<float>(-a.rawDouble()));
        case Type::Currency: return Value::currencyScaled(-a.rawInt());
        case Type::Decimal: return Value::decimal(-a.rawInt(), a.decimalScale());
        case Type::Date: return Value::date(-a.rawDouble());
        default: return Value(-a.toDouble());
    }
}

namespace {
int bitRank(const Value& v) {
    switch (v.type()) {
        case Type::Boolean: return -1;
        case Type::Byte: return 0;
        case Type::Empty: case Type::Integer: return 1;
        default: return 2;
    }
}
Value bitResult(std::int64_t r, int rk) {
    if (rk == -1) return Value(r != 0);
    if (rk == 0) return Value::byte(static_cast<std::uint8_t>(r & 0xFF));
    if (rk == 1) return Value(static_cast<std::int16_t>(r));
    return Value(static_cast<std::int32_t>(r));
}
}  // namespace

Value notOp(const Value& a0) {
    Value a = prepare(a0);
    if (a.isNull()) return a;
    if (a.type() == Type::String) {
        if (iequals(a.str(), "true") || iequals(a.str(), "false")) return Value(!a.toBool());
    }
    int rk = bitRank(a);
    return bitResult(~static_cast<std::int64_t>(a.toLong()), rk);
}

Value logical(Op op, const Value& a0, const Value& b0) {
    Value a = prepare(a0), b = prepare(b0);
    int rk = std::max(bitRank(a), bitRank(b));
    if (bitRank(a) == -1 && bitRank(b) == -1) rk = -1;
    else if (rk == -1) rk = 1;
    if (a.isNull() || b.isNull()) {
        const Value& other = a.isNull() ? b : a;
        bool otherNull = other.isNull();
        std::int64_t o = otherNull ? 0 : other.toLong();
        int ork = otherNull ? 1 : (bitRank(other) == -1 ? -1 : rk);
        switch (op) {
            case Op::And:
                if (!otherNull && o == 0) return bitResult(0, ork);
                return Value::null();
            case Op::Or:
                if (!otherNull && o == -1) return bitResult(-1, ork);
                return Value::null();
            case Op::Imp:
                if (a.isNull() && !otherNull && o == -1) return bitResult(-1, ork);
                if (b.isNull() && !otherNull && o == 0) return bitResult(-1, ork);
                return Value::null();
            default:
                return Value::null();
        }
    }
    std::int64_t x = a.toLong(), y = b.toLong();
    std::int64_t r = 0;
    switch (op) {
        case Op::And: r = x & y; break;
        case Op::Or: r = x | y; break;
        case Op::Xor: r = x ^ y; break;
        case Op::Eqv: r = ~(x ^ y); break;
        case Op::Imp: r = (~x) | y; break;
        default: break;
    }
    return bitResult(r, rk);
}

Value compare(Op op, const Value& a0, const Value& b0, bool hardA, bool hardB) {
    if (op == Op::Is) {
        if (a0.type() != Type::Object || b0.type() != Type::Object) raise(424);
        return Value(a0.object() == b0.object());
    }
    Value a = prepare(a0), b = prepare(b0);
    if (a.isNull() || b.isNull()) return Value::null();
    int c = 0;
    auto cmpNum = [](double x, double y) { return x < y ? -1 : x > y ? 1 : 0; };
    bool sa = a.isString(), sb = b.isString();
    if (sa && sb) {
        int r = a.str().compare(b.str());
        c = r < 0 ? -1 : r > 0 ? 1 : 0;
    } else if (sa || sb) {
        const Value& other = sa ? b : a;
        if (other.isEmpty()) {
            const std::string& s = sa ? a.str() : b.str();
            c = s.empty() ? 0 : (sa ? 1 : -1);
        } else {
            bool strHard = sa ? hardA : hardB;
            bool numHard = sa ? hardB : hardA;
            if (numHard) {
                // The string is converted to the number's type.
                double x = sa ? a.toDouble() : a.toDouble();
                double y = sb ? b.toDouble() : b.toDouble();
                c = cmpNum(x, y);
            } else if (strHard) {
                std::string x = a.toString(), y = b.toString();
                int r = x.compare(y);
                c = r < 0 ? -1 : r > 0 ? 1 : 0;
            } else {
                c = sa ? 1 : -1;  // a number is less than a string
            }
        }
    } else {
        if (a.type() == Type::Decimal && b.type() == Type::Decimal && a.decimalScale() == b.decimalScale())
            c = a.rawInt() < b.rawInt() ? -1 : a.rawInt() > b.rawInt() ? 1 : 0;
        else if ((a.type() == Type::Long || a.type() == Type::Integer) && (b.type() == Type::Long || b.type() == Type::Integer))
            c = a.rawInt() < b.rawInt() ? -1 : a.rawInt() > b.rawInt() ? 1 : 0;
        else
            c = cmpNum(a.toDouble(), b.toDouble());
    }
    switch (op) {
        case Op::Eq: return Value(c == 0);
        case Op::Ne: return Value(c != 0);
        case Op::Lt: return Value(c < 0);
        case Op::Gt: return Value(c > 0);
        case Op::Le: return Value(c <= 0);
        case Op::Ge: return Value(c >= 0);
        default: return Value(false);
    }
}

// ---------------------------------------------------------------------------
// Sizes of strings and arrays

namespace {
thread_local std::size_t t_sizeBound = 0;
}  // namespace

void boundSizesForFuzzing(std::size_t bytes) { t_sizeBound = bytes; }

std::size_t stringCharLimit() {
    // A character takes up to four bytes.
    return t_sizeBound == 0 ? kMaxStringChars : std::min(kMaxStringChars, t_sizeBound / 4);
}

void checkStringChars(std::size_t chars) {
    if (chars > stringCharLimit()) raise(7);
}

void checkJoinedString(std::string_view a, std::string_view b, std::string_view c) {
    if (a.size() + b.size() + c.size() <= stringCharLimit()) return;
    checkStringChars(charCount(a) + charCount(b) + charCount(c));
}

std::size_t arrayElements(std::size_t count, std::size_t extent) {
    if (extent != 0 && count > kMaxArrayElements / extent) raise(7);
    return count * extent;
}

void checkArrayMemory(std::size_t elements) {
    // The machine's physical memory, read once.
    static const std::size_t machineBytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0) return std::numeric_limits<std::size_t>::max();
        return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
    }();
    if (elements > (t_sizeBound == 0 ? machineBytes : t_sizeBound) / sizeof(Value)) raise(7);
}

// ---------------------------------------------------------------------------
// UTF-8

std::string foldCase(std::string_view s, bool upper) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            r += static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
        } else if (c == 0xC3 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            // Latin-1 letters U+00C0..U+00FE (except the multiplication and division signs).
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            unsigned cp = 0xC0u + (d & 0x3Fu);
            if (upper && cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) cp -= 0x20;
            else if (!upper && cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) cp += 0x20;
            r += static_cast<char>(0xC3);
            r += static_cast<char>(0x80 | (cp & 0x3F));
            ++i;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r;
}

}  // namespace vbs
