#pragma once
// The Windows-1252 code page, the ANSI code page of the English and German locales: Latin-1
// but for the bytes 0x80 to 0x9F, which hold other characters (the five bytes it leaves
// undefined, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, stand for the control characters of their
// number, as Windows maps them). The script host's Chr and Asc and the runner's reading of
// export files take it so.
#include <optional>
#include <string>
#include <string_view>

namespace quarn::text {

// The character of a byte of the code page.
char32_t fromWindows1252(unsigned char byte);
// The byte of a character in the code page; none for a character it does not hold.
std::optional<unsigned char> toWindows1252(char32_t c);
// Text in the code page appended to `out` as UTF-8.
void appendWindows1252(std::string_view bytes, std::string& out);

}  // namespace quarn::text
