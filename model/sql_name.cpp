#include "model/sql_name.h"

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
    std::string part;
    bool bracket = false;
    for (std::size_t i = 0; i < objectName.size(); ++i) {
        const char c = objectName[i];
        if (!bracket && c == '[') {
            bracket = true;
        } else if (bracket && c == ']') {
            if (i + 1 < objectName.size() && objectName[i + 1] == ']') {
                part += ']';
                ++i;
            } else {
                bracket = false;
            }
        } else if (!bracket && c == '.') {
            part.clear();
        } else {
            part += c;
        }
    }
    return part;
}

}  // namespace dts
