#include "text/object_name.h"

namespace quarn::text {

namespace {

constexpr std::size_t kMostParts = 4;  // server.database.schema.object

}  // namespace

std::optional<std::vector<std::string>> objectNameParts(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    for (;;) {
        std::string part;
        if (i < name.size() && (name[i] == '[' || name[i] == '"')) {
            const char close = name[i] == '[' ? ']' : '"';
            for (++i;; ++i) {
                if (i >= name.size()) return std::nullopt;  // not closed
                if (name[i] != close) {
                    part += name[i];
                } else if (i + 1 < name.size() && name[i + 1] == close) {
                    part += close;  // doubled: one of the name
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            if (i < name.size() && name[i] != '.') return std::nullopt;
        } else {
            while (i < name.size() && name[i] != '.') part += name[i++];
        }
        parts.push_back(std::move(part));
        if (parts.size() > kMostParts) return std::nullopt;
        if (i >= name.size()) break;
        ++i;  // the '.'
    }
    if (parts.back().empty()) return std::nullopt;
    return parts;
}

}  // namespace quarn::text
