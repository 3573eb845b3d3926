#include "values/collation.h"

#include "tsql/value.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tsql::detail {

namespace {

// A character's place in the collation. `primary` is its letter, case folded, with the
// accents taken off ('É' and 'é' and 'e' share 'e'); `secondary` tells the accents apart:
// 0 for none, else the accented letter's own (folded) code point, so that the accented
// forms of a letter follow it in the order of the character set (a, à, á, â, ã, ä, å).
// Text is ordered by its letters first, and only where they all agree by the accents, as
// a dictionary orders it.
// `place` is the letter's place in Unicode text (see placeInUnicodeText).
struct Weight {
    char32_t folded = 0;
    char32_t primary = 0;
    std::uint32_t secondary = 0;
    std::uint32_t place = 0;
};

// Every place of a character that is no punctuation mark or symbol lies beyond every code point.
constexpr std::uint32_t kAfterPunctuation = 0x110000;

// Whether a character (its folded base letter) is a blank or another separator, a punctuation
// mark, a symbol or a control character. Letters, digits and other numbers, marks, format
// characters and bytes of no character are not.
bool isPunctuationOrSymbol(char32_t c) {
    if (c >= kRawByte) return false;
    if (c < 0x80) return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_SPACE_SEPARATOR: case U_LINE_SEPARATOR: case U_PARAGRAPH_SEPARATOR: case U_CONTROL_CHAR:
    case U_DASH_PUNCTUATION: case U_START_PUNCTUATION: case U_END_PUNCTUATION: case U_CONNECTOR_PUNCTUATION:
    case U_OTHER_PUNCTUATION: case U_INITIAL_PUNCTUATION: case U_FINAL_PUNCTUATION: case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL: case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
        return true;
    default:
        return false;
    }
}

// In Unicode text, as the Windows rules order it, the blank, the punctuation marks and the
// symbols (the hyphen and the apostrophe aside, which weigh last) come before every digit and
// letter, among themselves by their code points; the digits and letters follow by their base
// letter as in text that is not Unicode. A character's place there, from its base letter: two
// characters share a place exactly where they share a base letter, so that only the order
// changes, never what compares equal.
std::uint32_t placeInUnicodeText(char32_t primary) {
    return isPunctuationOrSymbol(primary) ? primary : kAfterPunctuation + primary;
}

Weight computeLetterWeight(char32_t c) {
    if (c >= kRawByte) return Weight{c, c, 0};  // a raw byte: itself, after every character
    Weight w;
    w.folded = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    w.primary = w.folded;
    if (c < 0x80) return w;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status)) return w;
    UChar buffer[32];
    const int32_t n = unorm2_getDecomposition(nfd, static_cast<UChar32>(w.folded), buffer, 32, &status);
    if (U_FAILURE(status) || n <= 0) return w;
    // The decomposition's first character is the letter, the rest its accents; a letter that
    // decomposes otherwise (a Hangul syllable into its jamo) stands for itself.
    std::int32_t k = 0;
    UChar32 base;
    U16_NEXT(buffer, k, n, base);
    for (std::int32_t m = k; m < n;) {
        UChar32 mark;
        U16_NEXT(buffer, m, n, mark);
        if (u_charType(mark) != U_NON_SPACING_MARK) return w;
    }
    w.primary = static_cast<char32_t>(u_foldCase(base, U_FOLD_CASE_DEFAULT));
    if (k < n) w.secondary = w.folded;
    return w;
}

Weight computeWeight(char32_t c) {
    Weight w = computeLetterWeight(c);
    w.place = placeInUnicodeText(w.primary);
    return w;
}

// The weights of the first code points (Latin, Greek, Cyrillic, …) are looked up in a table
// made once; the rest are computed as they come.
constexpr char32_t kTabled = 0x800;

const std::array<Weight, kTabled>& weightTable() {
    static const std::array<Weight, kTabled> table = [] {
        std::array<Weight, kTabled> t{};
        for (char32_t c = 0; c < kTabled; ++c) t[c] = computeWeight(c);
        return t;
    }();
    return table;
}

Weight weightOf(char32_t c) { return c < kTabled ? weightTable()[c] : computeWeight(c); }

std::string_view trimTrailingBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

char32_t foldCase(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return weightOf(c).folded;
}

std::string mapCase(std::string_view text, bool upper) {
    std::string r(text);
    bool ascii = true;
    for (char& ch : r) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            ascii = false;
            break;
        }
        if (upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) ch = static_cast<char>(upper ? c - 32 : c + 32);
    }
    if (ascii) return r;
    r.clear();
    r.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if (c >= kRawByte) {  // a byte of no character stays as it is
            appendCharacter(r, c);
            continue;
        }
        const auto u = static_cast<UChar32>(c);
        appendCharacter(r, static_cast<char32_t>(upper ? u_toupper(u) : u_tolower(u)));
    }
    return r;
}

int compareCharacters(char32_t a, char32_t b) {
    const Weight x = weightOf(a), y = weightOf(b);
    if (x.primary != y.primary) return x.primary < y.primary ? -1 : 1;
    if (x.secondary != y.secondary) return x.secondary < y.secondary ? -1 : 1;
    return 0;
}

// The two letters a letter counts as in Unicode text (ß as ss, æ as ae, œ as oe), given its
// folded base letter; 0 when it counts as one.
std::pair<char32_t, char32_t> expansionOf(char32_t primary) {
    switch (primary) {
    case 0x00DF: return {U's', U's'};
    case 0x00E6: return {U'a', U'e'};
    case 0x0153: return {U'o', U'e'};
    default: return {0, 0};
    }
}

namespace {

bool weighsLast(char32_t c) { return c == U'-' || c == U'\''; }

// Reads Unicode text as the collation weighs it: its letters one by one (an expanded letter
// as two), the hyphens and apostrophes passed over and, in a second reading, those alone,
// each with the number of letters before it.
class UnicodeReader {
public:
    explicit UnicodeReader(std::string_view s) : s_(s) {}

    // The next letter's weight, false at the end.
    bool nextLetter(Weight& w) {
        if (pending_) {
            w = weightOf(pending_);
            pending_ = 0;
            ++letters_;
            return true;
        }
        while (i_ < s_.size()) {
            const char32_t c = nextCodePoint(s_, i_);
            if (weighsLast(c)) continue;
            w = weightOf(c);
            if (c >= 0x80) {
                const auto [first, second] = expansionOf(w.primary);
                if (first) {
                    w.primary = first;
                    w.place = weightOf(first).place;
                    pending_ = second;
                }
            }
            ++letters_;
            return true;
        }
        return false;
    }

    // The next hyphen or apostrophe and the number of letters before it, false at the end.
    bool nextLast(char32_t& c, std::size_t& at) {
        while (i_ < s_.size()) {
            const char32_t x = nextCodePoint(s_, i_);
            if (weighsLast(x)) {
                c = x;
                at = letters_;
                return true;
            }
            letters_ += (x >= 0x80 && expansionOf(weightOf(x).primary).first) ? 2 : 1;
        }
        return false;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    std::size_t letters_ = 0;
    char32_t pending_ = 0;
};

// The comparison of Unicode text past its ASCII start: the letters (by their places, the
// punctuation marks and symbols before the digits and letters), then their accents, then
// the hyphens and apostrophes, each by its place among the letters (an earlier one first)
// and then by itself (the apostrophe before the hyphen); text without them comes first.
int compareUnicodeLevels(std::string_view a, std::string_view b) {
    int accents = 0;
    {
        UnicodeReader x(a), y(b);
        Weight wx, wy;
        for (;;) {
            const bool hx = x.nextLetter(wx), hy = y.nextLetter(wy);
            if (!hx || !hy) {
                if (hx) return 1;
                if (hy) return -1;
                break;
            }
            if (wx.place != wy.place) return wx.place < wy.place ? -1 : 1;
            if (accents == 0 && wx.secondary != wy.secondary) accents = wx.secondary < wy.secondary ? -1 : 1;
        }
    }
    if (accents != 0) return accents;
    UnicodeReader x(a), y(b);
    char32_t cx = 0, cy = 0;
    std::size_t px = 0, py = 0;
    for (;;) {
        const bool hx = x.nextLast(cx, px), hy = y.nextLast(cy, py);
        if (!hx || !hy) return hx ? 1 : hy ? -1 : 0;
        if (px != py) return px < py ? -1 : 1;
        if (cx != cy) return cx < cy ? -1 : 1;
    }
}

}  // namespace

}  // namespace tsql::detail

namespace tsql {

int compareUnicodeText(std::string_view a, std::string_view b) {
    a = detail::trimTrailingBlanks(a);
    b = detail::trimTrailingBlanks(b);
    // Plain ASCII byte by byte, up to the first byte that differs: a hyphen or an apostrophe
    // there, or a letter beyond ASCII, leaves it to the full comparison (the ones met at the
    // same place in both texts weigh alike and are passed).
    std::size_t i = 0;
    const std::size_t n = std::min(a.size(), b.size());
    for (; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if ((x | y) >= 0x80) return detail::compareUnicodeLevels(a, b);
        if (x == y) continue;
        if (detail::weighsLast(x) || detail::weighsLast(y)) return detail::compareUnicodeLevels(a, b);
        // By their places: case folded, the punctuation marks and symbols before the digits
        // and letters.
        const std::uint32_t px = detail::weightOf(x).place, py = detail::weightOf(y).place;
        if (px != py) return px < py ? -1 : 1;
    }
    // One ends where the other goes on: whatever follows (letters, or hyphens that weigh
    // last) makes the longer text the greater.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

int compareText(std::string_view a, std::string_view b) {
    a = detail::trimTrailingBlanks(a);
    b = detail::trimTrailingBlanks(b);
    std::size_t i = 0, j = 0;
    // Plain ASCII, the common case of codes and names, byte by byte: its letters carry no
    // accents, so the first letter that differs decides.
    while (i < a.size() && j < b.size()) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        if ((x | y) >= 0x80) break;
        if (x == y) {  // equal bytes need no folding (codes share long prefixes)
            ++i;
            ++j;
            continue;
        }
        const int fx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
        const int fy = (y >= 'A' && y <= 'Z') ? y + 32 : y;
        if (fx != fy) return fx < fy ? -1 : 1;
        ++i;
        ++j;
    }
    // Beyond: the letters decide first; the first accent that differs only where they agree
    // to the end.
    int accents = 0;
    while (i < a.size() && j < b.size()) {
        const detail::Weight x = detail::weightOf(detail::nextCodePoint(a, i));
        const detail::Weight y = detail::weightOf(detail::nextCodePoint(b, j));
        if (x.primary != y.primary) return x.primary < y.primary ? -1 : 1;
        if (accents == 0 && x.secondary != y.secondary) accents = x.secondary < y.secondary ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return accents;
}

}  // namespace tsql
