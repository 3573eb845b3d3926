#pragma once
// UTF-8 text read character by character, and the one rule by which the product counts its
// characters: the SQL layer (LEN, SUBSTRING, a column's length), the script host (Len, Left,
// Mid, InStr …) and the runner (a value cut to its column's size, a file's field checked
// against its maximum). A byte that does not begin a well-formed UTF-8 character in its
// shortest form (a continuation byte without its lead, a lead byte without its continuation,
// an overlong form, a surrogate, a code beyond U+10FFFF) is a character of its own. So text
// that is not UTF-8 throughout is never cut inside a character nor loses a byte, and text
// that one part cuts to n characters is n characters long to every other part.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarn::text {

// A byte that is no part of a well-formed UTF-8 character reads as kRawByte plus its value:
// beyond every code point, so it equals only the same byte.
inline constexpr char32_t kRawByte = 0x110000;

// nextCodePoint() of a byte beyond ASCII that begins no well-formed two-byte character.
char32_t nextCodePointBeyond(std::string_view s, std::size_t& i);

// The code point at byte i of UTF-8 text; i moves past it (one byte for a raw byte).
inline char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // Two bytes (Latin, Greek, Cyrillic …), the common case: never overlong from C2 on.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size()) {
        const auto b = static_cast<unsigned char>(s[i + 1]);
        if ((b & 0xC0) == 0x80) {
            i += 2;
            return (static_cast<char32_t>(c & 0x1F) << 6) | (b & 0x3F);
        }
    }
    return nextCodePointBeyond(s, i);
}

// Appends the character as UTF-8 (a raw byte as the byte itself).
void appendCharacter(std::string& out, char32_t c);

// The number of characters of the text, and the byte offset of character n (from 0; the
// size for a character beyond it). ASCII text is counted eight bytes at a time.
std::size_t charCount(std::string_view s);
std::size_t byteOfChar(std::string_view s, std::size_t n);

// The same as a text type counts: for Unicode text (`unicode`: nchar, nvarchar) in UTF-16
// code units, where a character beyond U+FFFF takes two, as the server's default collation
// counts them; else as above. byteOfUnit gives the offset of unit n; where n is the second half
// of such a character, UTF-8 holding no half of one, the offset before it, or with `past` the
// one after it.
std::size_t unitCount(std::string_view s, bool unicode);
std::size_t byteOfUnit(std::string_view s, std::size_t n, bool unicode, bool past);

// Whether the text is UTF-8 throughout: no byte of it is a character of its own.
bool isUtf8(std::string_view s);

}  // namespace quarn::text
