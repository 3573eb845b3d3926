// Text matched as SQL Server's default collation matches it: LIKE and REPLACE without regard
// to case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsql::detail {

// The code point at byte i of UTF-8 text, folded to lower case as compareText() folds it;
// i moves past it.
char32_t foldedCodePoint(std::string_view s, std::size_t& i);

// A LIKE pattern read once: %, _, [set], [^set] and [a-f], an escape character's next
// character taken as itself.
class LikePattern {
public:
    // Nullopt escape: none. Throws tsql::Error for an escape of other than one character.
    LikePattern(std::string_view pattern, std::optional<std::string_view> escape);
    // Whether the text matches; with `ignoreTrailingBlanks`, blanks that end the text may be
    // left unmatched ('abc ' LIKE 'abc'), as SQL Server has it for text that is not Unicode.
    // With `expansions` (Unicode text), ß, æ and œ match ss, ae and oe written out, either way
    // round (N'Straße' LIKE N'%ss%'); `_` still takes ß as one character.
    bool matches(std::string_view text, bool ignoreTrailingBlanks, bool expansions = false) const;

private:
    struct Token {
        enum class Kind { Many, One, Set, Char } kind = Kind::Char;
        char32_t c = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };
    std::vector<Token> tokens_;
    static bool accepts(const Token& t, char32_t c);
    // How many tokens from `j` and characters from `i` match as a letter and its expansion
    // (a pattern's "ss" and the text's ß, or the pattern's ß and the text's "ss"); {0, 0} if none.
    std::pair<std::size_t, std::size_t> expanded(std::size_t j, const std::u32string& v, std::size_t i) const;
};

// How long REPLACE's result may be: the characters its type holds (UTF-16 code units for
// Unicode text, where a character beyond U+FFFF takes two), and whether a longer result is
// cut there, as the server cuts it, or refused.
struct TextLimit {
    std::size_t units = 0;  // 0: no limit
    bool unicode = false;
    bool truncate = true;
};

// Every occurrence of `find` in `text`, found without regard to case, replaced by `with`;
// the rest of the text kept as it is, byte for byte. An empty `find` leaves the text
// unchanged. The result stops at the limit, or past it throws tsql::Error, before it is
// built any longer.
std::string replaceText(std::string_view text, std::string_view find, std::string_view with, const TextLimit& limit = {});

}  // namespace tsql::detail
