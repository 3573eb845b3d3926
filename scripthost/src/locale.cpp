// The locale of the running thread (English, 1033, or German, 1031) and what it writes
// numbers, dates and money with.
#include <cctype>

#include "internal.h"

namespace vbs {

namespace {
thread_local int t_locale = 1033;
}  // namespace

int currentLocale() { return t_locale; }
void setThreadLocale(int locale) { t_locale = (locale == 1031) ? 1031 : 1033; }

LocaleInfo localeInfo(int locale) {
    if (locale == 1031) return {',', '.', true, '.', true, "\xE2\x82\xAC"};
    return {'.', ',', false, '/', false, "$"};
}

std::string trimSpaces(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace vbs
