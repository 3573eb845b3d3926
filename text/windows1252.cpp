#include "text/windows1252.h"

#include <cstdint>

#include "text/utf8.h"

namespace quarn::text {

namespace {

// The characters of the bytes 0x80 to 0x9F.
constexpr std::uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char32_t fromWindows1252(unsigned char byte) { return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte; }

std::optional<unsigned char> toWindows1252(char32_t c) {
    for (unsigned i = 0; i < 32; ++i)
        if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    return std::nullopt;
}

void appendWindows1252(std::string_view bytes, std::string& out) {
    for (const char c : bytes) appendCharacter(out, fromWindows1252(static_cast<unsigned char>(c)));
}

}  // namespace quarn::text
