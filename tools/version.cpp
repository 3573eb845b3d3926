#include "tools/version.h"

namespace quarn::tools {

std::string versionText(std::string_view program) { return std::string(program) + " (Quarn) " QUARN_VERSION "\n"; }

}  // namespace quarn::tools
