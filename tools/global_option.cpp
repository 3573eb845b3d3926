#include "tools/global_option.h"

#include <cstdint>
#include <limits>

#include "terminal/terminal_output.h"
#include "tsql/value.h"

namespace quarn::tools {

using terminal::UsageError;

long wholeNumberOption(const std::string& option, const std::string& text, long lo, long hi) {
    const auto v = tsql::wholeNumber(text, lo, hi);
    if (!v)
        throw UsageError("option " + option + ": '" + text + "' is not a whole number from " + std::to_string(lo) +
                         " to " + std::to_string(hi));
    return static_cast<long>(*v);
}

std::pair<std::string, vbs::Value> globalOption(const std::string& option, const std::string& nameValue) {
    const auto eq = nameValue.find('=');
    if (eq == std::string::npos) throw UsageError("option " + option + " takes NAME=VALUE, not '" + nameValue + "'");
    std::string name = nameValue.substr(0, eq), value = nameValue.substr(eq + 1);
    if (option == "--global") return {std::move(name), vbs::Value(std::move(value))};
    const long number = wholeNumberOption(option + " " + name, value, std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max());
    return {std::move(name), vbs::Value(static_cast<std::int32_t>(number))};
}

}  // namespace quarn::tools
