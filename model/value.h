#pragma once
// A property value of the package object model, kept with the type in which it was put.
#include <cstdint>
#include <string>

namespace dts {

enum class ValueType { Empty, Text, Bool, Int16, Int32 };

struct Value {
    ValueType type = ValueType::Empty;
    // True when the value was handed over as a variant (for example `FirstRow` "0",
    // a precedence `Value`, a global variable's `Value`); an unset variant is Empty.
    bool variant = false;
    std::string text;
    std::int32_t number = 0;
    bool flag = false;

    static Value Text(std::string s) { Value v; v.type = ValueType::Text; v.text = std::move(s); return v; }
    static Value Bool(bool b) { Value v; v.type = ValueType::Bool; v.flag = b; return v; }
    static Value I2(std::int16_t n) { Value v; v.type = ValueType::Int16; v.number = n; return v; }
    static Value I4(std::int32_t n) { Value v; v.type = ValueType::Int32; v.number = n; return v; }
    static Value VarText(std::string s) { Value v = Text(std::move(s)); v.variant = true; return v; }
    static Value VarI2(std::int16_t n) { Value v = I2(n); v.variant = true; return v; }
    static Value VarBool(bool b) { Value v = Bool(b); v.variant = true; return v; }
    static Value VarEmpty() { Value v; v.variant = true; return v; }

    bool operator==(const Value&) const = default;

    // The value as text, as a late-bound caller reading it would see it ("" for Empty,
    // "True"/"False" for booleans, decimal digits for numbers).
    std::string asText() const;
    // The value as a whole number (booleans as -1/0, text parsed); 0 for Empty.
    std::int64_t asNumber() const;
};

// Names used in the stored form: "empty", "text", "bool", "i2", "i4".
const char* typeName(ValueType t);
bool typeFromName(const std::string& name, ValueType& out);

}  // namespace dts
