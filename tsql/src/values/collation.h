// The server's collation of text: case ignored, accents significant but weighed after the
// letters (a dictionary order: "eclair" < "éclair" < "egg"), trailing blanks ignored; for
// Unicode text also the hyphen and the apostrophe weighed after the accents, the other
// punctuation marks and the symbols placed before the digits and letters, and ß, æ and œ
// taken as ss, ae and oe. And the case map that UPPER, LOWER, LIKE and REPLACE share with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "text/utf8.h"

namespace tsql::detail {

// UTF-8 read as the product reads it everywhere (text/utf8.h): a byte that is no part of a
// well-formed UTF-8 character reads as kRawByte plus its value, beyond every code point, so
// it equals only the same byte, sorts after every character, and no case map or
// decomposition touches it.
using quarn::text::appendCharacter;
using quarn::text::kRawByte;
using quarn::text::nextCodePoint;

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
