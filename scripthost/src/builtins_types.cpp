// The built-in tests and types (declared in builtins.h, each one row of builtins() in
// builtins.cpp): whether a value is Null, Empty, an array, an object, a number or a date
// (text as the thread's locale writes them), and a value's type as VarType's number and
// TypeName's name.
#include "builtins.h"

namespace vbs::builtin {

Value fIsNull(Context&, Args a) { return Value(a[0].isNull()); }
Value fIsEmpty(Context&, Args a) { return Value(a[0].isEmpty()); }
Value fIsArray(Context&, Args a) { return Value(a[0].isArray()); }
Value fIsObject(Context&, Args a) { return Value(a[0].isObject()); }
Value fIsNumeric(Context&, Args a) {
    const Value& v = a[0];
    if (v.isNumeric() || v.isEmpty()) return Value(true);
    if (v.isString()) return Value(parseNumber(v.str(), currentLocale()).has_value());
    return Value(false);
}
Value fIsDate(Context&, Args a) {
    const Value& v = a[0];
    if (v.type() == Type::Date) return Value(true);
    if (v.isString()) return Value(parseDate(v.str(), currentLocale()).has_value());
    return Value(false);
}
Value fVarType(Context&, Args a) { return Value(static_cast<std::int16_t>(a[0].type())); }
Value fTypeName(Context&, Args a) { return str(a[0].typeName()); }

}  // namespace vbs::builtin
