#pragma once
// Text from outside (ERP values, package, step, file and folder names) made safe to show on
// one line of a terminal: a control character could end the line, move the cursor or set the
// terminal's title.
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace dts {

// The text with each control character (U+0000 to U+001F, U+007F, U+0080 to U+009F) written
// as <U+00XX>, and each byte that is not part of a UTF-8 character as <0xXX>; everything else
// as it stands. The result holds printable characters only and reads the same escaped again.
std::string printable(std::string_view text);

// Whether the text is UTF-8 throughout.
using quarn::text::isUtf8;

}  // namespace dts
