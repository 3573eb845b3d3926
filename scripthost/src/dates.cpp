// Dates: an OLE date from its parts and back, read from text and written as text in the
// locale's form.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "calendar/civil_days.h"
#include "internal.h"

namespace vbs {

namespace {

using quarn::calendar::civilFromDays;
using quarn::calendar::daysFromCivil;
const std::int64_t kEpoch = daysFromCivil(1899, 12, 30);

std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

}  // namespace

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
    LocaleInfo li = localeInfo(locale);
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
            std::string w = lowerAscii(s.substr(b, i - b));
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

std::string dateText(double ole, int locale) {
    LocaleInfo li = localeInfo(locale);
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

}  // namespace vbs
