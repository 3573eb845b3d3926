#include "model/value.h"

#include <charconv>

namespace dts {

std::string Value::asText() const {
    switch (type) {
    case ValueType::Empty: return {};
    case ValueType::Text: return text;
    case ValueType::Bool: return flag ? "True" : "False";
    case ValueType::Int16:
    case ValueType::Int32: return std::to_string(number);
    }
    return {};
}

std::int64_t Value::asNumber() const {
    switch (type) {
    case ValueType::Empty: return 0;
    case ValueType::Bool: return flag ? -1 : 0;
    case ValueType::Int16:
    case ValueType::Int32: return number;
    case ValueType::Text: {
        std::int64_t n = 0;
        auto first = text.data();
        auto last = text.data() + text.size();
        while (first != last && *first == ' ') ++first;
        std::from_chars(first, last, n);
        return n;
    }
    }
    return 0;
}

const char* typeName(ValueType t) {
    switch (t) {
    case ValueType::Empty: return "empty";
    case ValueType::Text: return "text";
    case ValueType::Bool: return "bool";
    case ValueType::Int16: return "i2";
    case ValueType::Int32: return "i4";
    }
    return "empty";
}

bool typeFromName(const std::string& name, ValueType& out) {
    for (ValueType t : {ValueType::Empty, ValueType::Text, ValueType::Bool, ValueType::Int16, ValueType::Int32}) {
        if (name == typeName(t)) { out = t; return true; }
    }
    return false;
}

}  // namespace dts
