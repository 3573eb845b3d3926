#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quarn::text {

namespace {

// The number of bytes before the first one beyond ASCII, eight at a time.
std::size_t asciiPrefix(std::string_view s) {
    std::size_t i = 0;
    for (std::uint64_t w; i + sizeof w <= s.size(); i += sizeof w) {
        std::memcpy(&w, s.data() + i, sizeof w);
        if (w & 0x8080808080808080ULL) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

}  // namespace

char32_t nextCodePointBeyond(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead bytes of two, three and four bytes; C0, C1 and F5 to FF begin no character.
    std::size_t n = 0;
    char32_t cp = 0, least = 0;
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F, least = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F, least = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07, least = 0x10000;
    if (n == 0 || s.size() - i < n) {
        ++i;
        return kRawByte + c;
    }
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kRawByte + c;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kRawByte + c;
    }
    i += n;
    return cp;
}

void appendCharacter(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c >= kRawByte) {
        out += static_cast<char>(c - kRawByte);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::size_t charCount(std::string_view s) {
    std::size_t i = asciiPrefix(s), n = i;
    while (i < s.size()) {
        nextCodePoint(s, i);
        ++n;
    }
    return n;
}

std::size_t byteOfChar(std::string_view s, std::size_t n) {
    // Up to character n, each byte of an ASCII beginning is a character.
    const std::size_t ascii = asciiPrefix(s.substr(0, std::min(n, s.size())));
    if (ascii == n) return n;
    std::size_t i = ascii;
    for (std::size_t chars = ascii; chars < n && i < s.size(); ++chars) nextCodePoint(s, i);
    return i;
}

namespace {

// Whether UTF-8 text may hold a character beyond U+FFFF: a byte that leads a four-byte form.
bool mayHoldFourByteCharacters(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xF0; });
}

}  // namespace

std::size_t unitCount(std::string_view s, bool unicode) {
    if (!unicode || !mayHoldFourByteCharacters(s)) return charCount(s);
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = nextCodePoint(s, i);
        n += c >= 0x10000 && c < kRawByte ? 2 : 1;
    }
    return n;
}

std::size_t byteOfUnit(std::string_view s, std::size_t n, bool unicode, bool past) {
    if (!unicode || !mayHoldFourByteCharacters(s)) return byteOfChar(s, n);
    std::size_t i = 0;
    for (std::size_t units = 0; units < n && i < s.size();) {
        std::size_t next = i;
        const char32_t c = nextCodePoint(s, next);
        units += c >= 0x10000 && c < kRawByte ? 2 : 1;
        if (units > n) return past ? next : i;  // unit n is the second half of this character
        i = next;
    }
    return i;
}

bool isUtf8(std::string_view s) {
    for (std::size_t i = asciiPrefix(s); i < s.size();)
        if (nextCodePoint(s, i) >= kRawByte) return false;
    return true;
}

}  // namespace quarn::text
