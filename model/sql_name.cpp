#include "model/sql_name.h"

#include "text/object_name.h"

namespace dts {

std::string bracketed(std::string_view name) {
    std::string out = "[";
    for (char c : name) {
        out += c;
        if (c == ']') out += ']';
    }
    out += ']';
    return out;
}

std::string lastNamePart(std::string_view objectName) {
    const auto parts = quarn::text::objectNameParts(objectName);
    return parts ? parts->back() : std::string(objectName);
}

}  // namespace dts
