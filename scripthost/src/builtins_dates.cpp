// The built-in date functions (declared in builtins.h, each one row of builtins() in
// builtins.cpp): the clock's date and time, the parts of a date, a date or time made of
// parts or read from a value, and dates added to and counted between by intervals. The
// dates are OLE dates (days from 1899-12-30), made and split by dates.cpp.
#include <algorithm>
#include <cmath>
#include <string>

#include "builtins.h"

namespace vbs::builtin {

namespace {

double dateArg(const Value& v) {
    if (v.isNull()) raise(94);
    return objectDefault(v).toDate();
}

Value partOf(Args a, int which) {
    DateParts p = splitDate(dateArg(a[0]));
    int v = which == 0 ? p.year : which == 1 ? p.month : which == 2 ? p.day : which == 3 ? p.hour : which == 4 ? p.minute : p.second;
    return Value(static_cast<std::int16_t>(v));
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

}  // namespace

Value fNow(Context& c, Args) { return Value::date(std::floor(localNow(c) * 86400.0 + 1e-7) / 86400.0); }
Value fDate(Context& c, Args) { return Value::date(std::floor(localNow(c))); }
Value fTime(Context& c, Args) {
    double n = localNow(c);
    return Value::date(std::floor((n - std::floor(n)) * 86400.0 + 1e-7) / 86400.0);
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

}  // namespace vbs::builtin
