#include "terminal/version.h"

namespace quarn::terminal {

std::string versionText(std::string_view program) { return std::string(program) + " (Quarn) " QUARN_VERSION "\n"; }

}  // namespace quarn::terminal
