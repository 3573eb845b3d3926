// The built-in text functions (declared in builtins.h, each one row of builtins() in
// builtins.cpp): trimming, the parts of a text and its length, searching and replacing,
// splitting and joining, case, repeated characters, character codes in the ANSI code page,
// reversing and comparing. They count characters, not bytes (text/utf8.h); the comparisons
// that take vbTextCompare fold case as UCase and LCase do.
#include <string>
#include <string_view>
#include <vector>

#include "builtins.h"
#include "text/windows1252.h"

namespace vbs::builtin {

namespace {

// A count of characters: error 5 when it is negative.
std::int32_t nonNegative(const Value& v) {
    std::int32_t n = v.toLong();
    if (n < 0) raise(5);
    return n;
}

std::string_view trimLeft(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return s.substr(b);
}
std::string_view trimRight(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ') --e;
    return s.substr(0, e);
}

// Whether argument i asks for vbTextCompare (1) rather than vbBinaryCompare (0, or left
// out); any other value is error 5.
bool textCompare(Args a, std::size_t i) {
    if (i >= a.size() || a[i].isEmpty()) return false;
    std::int32_t m = a[i].toLong();
    if (m != 0 && m != 1) raise(5);
    return m == 1;
}

// Character position (1-based) of needle in hay from character start, 0 if absent.
std::int32_t findFrom(const std::string& hay0, const std::string& needle0, std::size_t startChar, bool text) {
    std::string hay = text ? foldCase(hay0, false) : hay0;
    std::string needle = text ? foldCase(needle0, false) : needle0;
    std::size_t b = byteOfChar(hay, startChar);
    if (startChar > charCount(hay)) return 0;
    std::size_t pos = hay.find(needle, b);
    if (pos == std::string::npos) return 0;
    return static_cast<std::int32_t>(charCount(std::string_view(hay).substr(0, pos)) + 1);
}

std::string utf8(std::uint32_t cp) {
    std::string o;
    quarn::text::appendCharacter(o, cp);
    return o;
}
std::uint32_t firstCodePoint(const std::string& s) {
    std::size_t next = 0;
    if (const char32_t c = quarn::text::nextCodePoint(s, next); c < quarn::text::kRawByte) return c;
    // Not a well-formed character: the half of a surrogate pair that ChrW makes alone (three
    // bytes), or a byte of its own, read from a file as ANSI: the character of the code page.
    auto c = static_cast<unsigned char>(s[0]);
    if ((c & 0xF0) == 0xE0 && s.size() >= 3 && (static_cast<unsigned char>(s[1]) & 0xC0) == 0x80 &&
        (static_cast<unsigned char>(s[2]) & 0xC0) == 0x80)
        return ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[1]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[2]) & 0x3Fu);
    return quarn::text::fromWindows1252(c);
}

// Chr, Asc and String of a character code work in the ANSI code page of the English and
// German locales, Windows-1252 (text/windows1252.h).
std::uint32_t fromAnsi(std::uint32_t code) { return quarn::text::fromWindows1252(static_cast<unsigned char>(code)); }

// The ANSI code of a character; '?' (63) for one the code page does not hold.
std::uint32_t toAnsi(std::uint32_t cp) { return quarn::text::toWindows1252(cp).value_or('?'); }

}  // namespace

Value fLTrim(Context&, Args a) { return str(std::string(trimLeft(a[0].toString()))); }
Value fRTrim(Context&, Args a) { return str(std::string(trimRight(a[0].toString()))); }
Value fTrim(Context&, Args a) { std::string s = a[0].toString(); return str(std::string(trimRight(trimLeft(s)))); }

Value fLeft(Context&, Args a) {
    std::int32_t n = nonNegative(a[1]);
    std::string s = a[0].toString();
    return str(s.substr(0, byteOfChar(s, static_cast<std::size_t>(n))));
}
Value fRight(Context&, Args a) {
    std::int32_t n = nonNegative(a[1]);
    std::string s = a[0].toString();
    std::size_t len = charCount(s);
    std::size_t skip = len > static_cast<std::size_t>(n) ? len - static_cast<std::size_t>(n) : 0;
    return str(s.substr(byteOfChar(s, skip)));
}
Value fMid(Context&, Args a) {
    std::int32_t start = a[1].toLong();
    if (start < 1) raise(5);
    std::int32_t n = -1;
    if (a.size() > 2) n = nonNegative(a[2]);
    std::string s = a[0].toString();
    std::size_t b = byteOfChar(s, static_cast<std::size_t>(start - 1));
    if (n < 0) return str(s.substr(b));
    std::size_t e = b + byteOfChar(std::string_view(s).substr(b), static_cast<std::size_t>(n));
    return str(s.substr(b, e - b));
}
Value fLen(Context&, Args a) {
    return Value(static_cast<std::int32_t>(charCount(a[0].toString())));
}

Value fInStr(Context&, Args a) {
    // The start is the first argument when there are three or more.
    if (nullArguments(a.size() >= 3 ? "enne" : "nne", a)) return Value::null();
    std::size_t start = 0;
    Args rest = a;
    if (a.size() >= 3) {
        std::int32_t s = a[0].toLong();
        if (s < 1) raise(5);
        start = static_cast<std::size_t>(s - 1);
        rest = a.subspan(1);
    }
    std::string hay = rest[0].toString(), needle = rest[1].toString();
    if (needle.empty()) return Value(static_cast<std::int32_t>(start + 1 > charCount(hay) && !hay.empty() ? 0 : start + 1));
    return Value(findFrom(hay, needle, start, textCompare(rest, 2)));
}

Value fInStrRev(Context& ctx, Args a) {
    std::string hay = a[0].toString(), needle = a[1].toString();
    bool text = textCompare(a, 3);
    std::int32_t len = static_cast<std::int32_t>(charCount(hay));
    std::int32_t start = missing(a, 2) ? -1 : a[2].toLong();
    if (start == 0 || start < -1) raise(5);
    if (start == -1) start = len;
    if (needle.empty()) return Value(start);
    if (start > len) return Value(static_cast<std::int32_t>(0));  // a start past the end finds nothing
    if (text) {
        hay = foldCase(hay, false);
        needle = foldCase(needle, false);
    }
    std::int32_t nlen = static_cast<std::int32_t>(charCount(needle));
    LongPass pass(ctx, 1);  // each step counts the text's characters up to p
    for (std::int32_t p = start - nlen; p >= 0; --p) {
        pass.step();
        std::size_t b = byteOfChar(hay, static_cast<std::size_t>(p));
        if (hay.compare(b, needle.size(), needle) == 0) return Value(p + 1);
    }
    return Value(static_cast<std::int32_t>(0));
}

Value fReplace(Context& ctx, Args a) {
    std::string s = a[0].toString(), find = a[1].toString(), with = a[2].toString();
    std::int32_t start = missing(a, 3) ? 1 : a[3].toLong();
    std::int32_t count = missing(a, 4) ? -1 : a[4].toLong();
    if (start < 1 || count < -1) raise(5);
    bool text = textCompare(a, 5);
    // The result starts at `start` (characters before it are dropped).
    s = s.substr(byteOfChar(s, static_cast<std::size_t>(start - 1)));
    if (find.empty() || count == 0) return str(s);
    std::string hay = text ? foldCase(s, false) : s;
    std::string needle = text ? foldCase(find, false) : find;
    // The matches first: the result's size is known before it is built.
    std::vector<std::size_t> found;
    LongPass pass(ctx);
    for (std::size_t pos = 0; count < 0 || found.size() < static_cast<std::size_t>(count);) {
        pass.step();
        std::size_t f = hay.find(needle, pos);
        if (f == std::string::npos) break;
        found.push_back(f);
        pos = f + needle.size();
    }
    const std::size_t kept = s.size() - found.size() * needle.size();
    if (kept + found.size() * with.size() > stringCharLimit())
        checkStringChars(charCount(s) - found.size() * charCount(needle) + found.size() * charCount(with));
    std::string out;
    out.reserve(kept + found.size() * with.size());
    std::size_t pos = 0;
    for (std::size_t f : found) {
        pass.step();
        out.append(s, pos, f - pos);
        out += with;
        pos = f + needle.size();
    }
    out.append(s, pos, std::string::npos);
    return str(std::move(out));
}

Value fSplit(Context& ctx, Args a) {
    std::string s = a[0].toString();
    std::string delim = missing(a, 1) ? std::string(" ") : a[1].toString();
    std::int32_t count = missing(a, 2) ? -1 : a[2].toLong();
    bool text = textCompare(a, 3);
    std::vector<Value> items;
    if (s.empty()) return Value::array(std::move(items));
    if (delim.empty()) {
        items.emplace_back(s);
        return Value::array(std::move(items));
    }
    std::string hay = text ? foldCase(s, false) : s;
    std::string needle = text ? foldCase(delim, false) : delim;
    std::size_t pos = 0;
    LongPass pass(ctx);
    while (count < 0 || static_cast<std::int32_t>(items.size()) < count - 1) {
        pass.step();
        std::size_t f = hay.find(needle, pos);
        if (f == std::string::npos) break;
        items.emplace_back(s.substr(pos, f - pos));
        pos = f + needle.size();
    }
    items.emplace_back(s.substr(pos));
    return Value::array(std::move(items));
}

Value fJoin(Context& ctx, Args a) {
    const Array& arr = arrayOf(a[0]);
    std::string delim = missing(a, 1) ? std::string(" ") : a[1].toString();
    std::string out;
    LongPass pass(ctx);
    for (std::size_t i = 0; i < arr.data.size(); ++i) {
        pass.step();
        const std::string item = arr.data[i].isNull() ? std::string() : arr.data[i].toString();
        checkJoinedString(out, i ? std::string_view(delim) : std::string_view(), item);
        if (i) out += delim;
        out += item;
    }
    return str(std::move(out));
}

Value fUCase(Context&, Args a) { return str(foldCase(a[0].toString(), true)); }
Value fLCase(Context&, Args a) { return str(foldCase(a[0].toString(), false)); }
Value fSpace(Context&, Args a) {
    const auto n = static_cast<std::size_t>(nonNegative(a[0]));
    checkStringChars(n);
    return str(std::string(n, ' '));
}

Value fString(Context& ctx, Args a) {
    std::int32_t n = nonNegative(a[0]);
    std::string ch;
    if (a[1].isString()) {
        if (a[1].str().empty()) raise(5);
        ch = a[1].str().substr(0, byteOfChar(a[1].str(), 1));
    } else {
        ch = utf8(fromAnsi(static_cast<std::uint32_t>(a[1].toLong() & 0xFF)));  // the code modulo 256
    }
    checkStringChars(static_cast<std::size_t>(n));
    std::string out;
    out.reserve(static_cast<std::size_t>(n) * ch.size());
    LongPass pass(ctx);
    for (std::int32_t i = 0; i < n; ++i) {
        pass.step();
        out += ch;
    }
    return str(std::move(out));
}

Value fChr(Context&, Args a) {
    std::int32_t n = a[0].toLong();
    if (n < 0 || n > 255) raise(5);
    return str(utf8(fromAnsi(static_cast<std::uint32_t>(n))));
}
Value fChrW(Context&, Args a) {
    std::int32_t n = a[0].toLong();
    if (n < -32768 || n > 65535) raise(5);
    return str(utf8(static_cast<std::uint32_t>(n < 0 ? n + 65536 : n)));
}
Value fAsc(Context&, Args a) {
    std::string s = a[0].toString();
    if (s.empty()) raise(5);
    std::uint32_t cp = firstCodePoint(s);
    return Value(static_cast<std::int16_t>(toAnsi(cp)));
}
Value fAscW(Context&, Args a) {
    std::string s = a[0].toString();
    if (s.empty()) raise(5);
    std::uint32_t cp = firstCodePoint(s);
    return cp > 32767 ? Value(static_cast<std::int32_t>(cp)) : Value(static_cast<std::int16_t>(cp));
}
Value fStrReverse(Context& ctx, Args a) {
    std::string s = a[0].toString(), out;
    std::size_t n = charCount(s);
    LongPass pass(ctx, 1);  // each step counts the text's characters up to i
    for (std::size_t i = n; i > 0; --i) {
        pass.step();
        std::size_t b = byteOfChar(s, i - 1), e = byteOfChar(s, i);
        out += s.substr(b, e - b);
    }
    return str(std::move(out));
}
Value fStrComp(Context&, Args a) {
    bool text = textCompare(a, 2);
    std::string x = a[0].toString(), y = a[1].toString();
    if (text) { x = foldCase(x, false); y = foldCase(y, false); }
    int c = x.compare(y);
    return Value(static_cast<std::int16_t>(c < 0 ? -1 : c > 0 ? 1 : 0));
}

}  // namespace vbs::builtin
