#include "model/printable.h"

#include <cstdio>

#include "text/utf8.h"

namespace dts {

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char code[16];
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = quarn::text::nextCodePoint(text, i);
        if (c >= quarn::text::kRawByte) {
            std::snprintf(code, sizeof code, "<0x%02X>", static_cast<unsigned>(c - quarn::text::kRawByte));
            out += code;
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
            out += code;
        } else {
            out.append(text, at, i - at);
        }
    }
    return out;
}

}  // namespace dts
