// The server's collation of text: case ignored, accents significant but weighed after the
// letters (a dictionary order: "eclair" < "éclair" < "egg"), trailing blanks ignored; for
// Unicode text also the hyphen and the apostrophe weighed after the accents, and ß, æ and œ
// taken as ss, ae and oe. And the case map that UPPER, LOWER, LIKE and REPLACE share with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tsql::detail {

// A byte that is no part of a well-formed UTF-8 character (a stray continuation byte, a lead
// byte without its continuation, an overlong form, a surrogate, beyond U+10FFFF) reads as
// kRawByte plus its value: beyond every code point, so it equals only the same byte, sorts
// after every character, and no case map or decomposition touches it.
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

// The code point folded to its lower case, as the collation takes case (ASCII and beyond).
char32_t foldCase(char32_t c);

// The text with each letter mapped to its upper (or lower) case, one character for one:
// UPPER('ß') stays 'ß' as on the server.
std::string mapCase(std::string_view text, bool upper);

// -1, 0 or 1 as a comes before, with or after b in the collation (one character each):
// the letter first, case ignored, then its accent.
int compareCharacters(char32_t a, char32_t b);

// The two letters that a letter counts as in Unicode text, given its base letter folded
// (ß as ss, æ as ae, œ as oe); {0, 0} for a letter that counts as one.
std::pair<char32_t, char32_t> expansionOf(char32_t primary);

}  // namespace tsql::detail
