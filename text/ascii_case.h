#pragma once
// Names as the package model, the script host, the SQL layer and the runner compare them:
// the letters A to Z without regard to case, every other byte as it stands.
#include <string>
#include <string_view>

namespace quarn::text {

bool equalNoCase(std::string_view a, std::string_view b);
// The text with the letters A to Z in lower (or upper) case.
std::string lowerAscii(std::string_view s);
std::string upperAscii(std::string_view s);

}  // namespace quarn::text
