#pragma once
// The options that set a run's global variables, as quarn_run and quarn_night read them.
#include <string>
#include <utility>

#include "vbs/vbs.h"

namespace quarn::tools {

// The whole number `text` that `option` gives, from `lo` to `hi`; otherwise a usage error
// naming both.
long wholeNumberOption(const std::string& option, const std::string& text, long lo, long hi);

// The global variable that `--global NAME=VALUE` (text) or `--global-int NAME=VALUE` (a whole
// number) sets, `option` being the option as written; a usage error where NAME=VALUE is not so.
std::pair<std::string, vbs::Value> globalOption(const std::string& option, const std::string& nameValue);

}  // namespace quarn::tools
