#pragma once
// The product's version: one for every program, the project version of the build.
#include <string>
#include <string_view>

namespace quarn::terminal {

// What `--version` prints: "PROGRAM (Quarn) VERSION" and a line break.
std::string versionText(std::string_view program);

}  // namespace quarn::terminal
