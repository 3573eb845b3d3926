#include "functions/text_match.h"

#include "values/coerce.h"
#include "values/collation.h"
#include "tsql/value.h"

namespace tsql::detail {

namespace {

std::u32string folded(std::string_view s) {
    std::u32string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) r += foldedCodePoint(s, i);
    return r;
}

}  // namespace

char32_t foldedCodePoint(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {  // ASCII, the common case, without a call
        ++i;
        return (c >= 'A' && c <= 'Z') ? static_cast<char32_t>(c + 32) : c;
    }
    return foldCase(nextCodePoint(s, i));
}

LikePattern::LikePattern(std::string_view pattern, std::optional<std::string_view> escape) {
    std::optional<char32_t> esc;
    if (escape) {
        const std::u32string e = folded(*escape);
        if (e.size() != 1)
            throw Error("Invalid escape character \"" + std::string(*escape) + "\" was specified in a LIKE predicate.");
        esc = e[0];
    }
    const std::u32string p = folded(pattern);
    for (std::size_t i = 0; i < p.size(); ++i) {
        Token t;
        const char32_t c = p[i];
        if (esc && c == *esc && i + 1 < p.size()) {
            t.c = p[++i];
        } else if (c == '%') {
            if (!tokens_.empty() && tokens_.back().kind == Token::Kind::Many) continue;
            t.kind = Token::Kind::Many;
        } else if (c == '_') {
            t.kind = Token::Kind::One;
        } else if (c == '[' && p.find(']', i + 1) != std::u32string::npos) {
            const std::size_t close = p.find(']', i + 1);
            std::size_t k = i + 1;
            t.kind = Token::Kind::Set;
            if (k < close && p[k] == '^') {
                t.negated = true;
                ++k;
            }
            for (; k < close; ++k) {
                if (k + 2 < close && p[k + 1] == '-') {
                    t.ranges.emplace_back(p[k], p[k + 2]);
                    k += 2;
                } else {
                    t.ranges.emplace_back(p[k], p[k]);
                }
            }
            i = close;
        } else {
            t.c = c;  // a '[' without its ']' stands for itself
        }
        tokens_.push_back(std::move(t));
    }
}

bool LikePattern::accepts(const Token& t, char32_t c) {
    switch (t.kind) {
    case Token::Kind::One: return true;
    case Token::Kind::Char: return t.c == c;
    case Token::Kind::Set: {
        bool in = false;
        // A range holds what the collation places between its ends ('é' is in [a-f]).
        for (const auto& [lo, hi] : t.ranges) {
            if ((c | lo | hi) < 0x80)  // ASCII: folded already, in the collation's order
                in = in || (c >= lo && c <= hi);
            else
                in = in || (compareCharacters(c, lo) >= 0 && compareCharacters(c, hi) <= 0);
        }
        return in != t.negated;
    }
    case Token::Kind::Many: return false;
    }
    return false;
}

std::pair<std::size_t, std::size_t> LikePattern::expanded(std::size_t j, const std::u32string& v,
                                                          std::size_t i) const {
    auto isChar = [&](std::size_t k, char32_t c) {
        return k < tokens_.size() && tokens_[k].kind == Token::Kind::Char && tokens_[k].c == c;
    };
    if (v[i] >= 0x80) {
        const auto [first, second] = expansionOf(v[i]);
        if (first && isChar(j, first) && isChar(j + 1, second)) return {2, 1};
    }
    if (j < tokens_.size() && tokens_[j].kind == Token::Kind::Char && tokens_[j].c >= 0x80 && i + 1 < v.size()) {
        const auto [first, second] = expansionOf(tokens_[j].c);
        if (first && v[i] == first && v[i + 1] == second) return {1, 2};
    }
    return {0, 0};
}

bool LikePattern::matches(std::string_view text, bool ignoreTrailingBlanks, bool expansions) const {
    const std::u32string v = folded(text);
    // The pattern may end anywhere from `enough` on: the text's trailing blanks need no match.
    std::size_t enough = v.size();
    if (ignoreTrailingBlanks)
        while (enough > 0 && v[enough - 1] == U' ') --enough;
    // Two pointers with the last % to go back to: each other token matches one character,
    // so a later % makes the choices of an earlier one irrelevant.
    std::size_t i = 0, j = 0, star = std::string::npos, mark = 0;
    while (i < v.size()) {
        if (j == tokens_.size() && i >= enough) return true;
        if (j < tokens_.size() && tokens_[j].kind == Token::Kind::Many) {
            star = j++;
            mark = i;
        } else if (j < tokens_.size() && accepts(tokens_[j], v[i])) {
            ++i;
            ++j;
        } else if (const auto [tokens, chars] = expansions ? expanded(j, v, i) : std::pair<std::size_t, std::size_t>{};
                   tokens != 0) {
            j += tokens;
            i += chars;
        } else if (star != std::string::npos) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < tokens_.size() && tokens_[j].kind == Token::Kind::Many) ++j;
    return j == tokens_.size();
}

namespace {

std::size_t unitsOf(char32_t c, bool unicode) { return unicode && c >= 0x10000 && c < kRawByte ? 2 : 1; }

}  // namespace

std::string replaceText(std::string_view text, std::string_view find, std::string_view with, const TextLimit& limit) {
    const std::u32string f = folded(find);
    const std::size_t most = limit.units ? limit.units : static_cast<std::size_t>(-1);
    const std::size_t withUnits = unitCount(with, limit.unicode);
    std::string r;
    std::size_t units = 0;  // the result's so far, the text not yet copied included
    // The text is walked character by character; what no match replaces is copied in one
    // piece from `kept` on, when a match or the end comes.
    auto beyond = [&]() {
        if (!limit.truncate)
            throw Error("The result of the replace function is longer than " + std::to_string(limit.units) +
                        " characters: text written longer than that is " + (limit.unicode ? "nvarchar(max)" : "varchar(max)") +
                        ", which is not supported");
    };
    std::size_t i = 0, kept = 0;
    while (i < text.size()) {
        std::size_t j = i, k = 0;
        while (k < f.size() && j < text.size() && foldedCodePoint(text, j) == f[k]) ++k;
        if (!f.empty() && k == f.size()) {
            r.append(text, kept, i - kept);
            if (units + withUnits > most) {
                beyond();
                for (std::size_t w = 0; w < with.size();) {  // what of `with` still fits
                    const std::size_t from = w;
                    const std::size_t u = unitsOf(nextCodePoint(with, w), limit.unicode);
                    if (units + u > most) break;
                    r.append(with, from, w - from);
                    units += u;
                }
                return r;
            }
            r.append(with);
            units += withUnits;
            i = kept = j;
            continue;
        }
        const std::size_t from = i;
        const std::size_t u = unitsOf(nextCodePoint(text, i), limit.unicode);
        if (units + u > most) {
            beyond();
            r.append(text, kept, from - kept);
            return r;
        }
        units += u;
    }
    r.append(text, kept, text.size() - kept);
    return r;
}

}  // namespace tsql::detail
