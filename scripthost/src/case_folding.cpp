// Case folding of UTF-8 text: ASCII and Latin-1 letters in upper or lower case.
#include <cctype>

#include "internal.h"

namespace vbs {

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
