// The built-in array functions (declared in builtins.h, each one row of builtins() in
// builtins.cpp): an array of the arguments and the bounds of an array's dimensions. Split
// and Join, which go between a text and an array, are text functions (builtins_text.cpp).
#include <vector>

#include "builtins.h"

namespace vbs::builtin {

namespace {

// The upper (or lower) bound of the array's dimension that the second argument names, the
// first when it is left out.
Value bound(Args a, bool upper) {
    const Array& arr = arrayOf(a[0]);
    std::int32_t dim = missing(a, 1) ? 1 : a[1].toLong();
    if (dim < 1 || static_cast<std::size_t>(dim) > arr.bounds.size()) raise(9);
    const auto& b = arr.bounds[static_cast<std::size_t>(dim - 1)];
    return Value(upper ? b.upper : b.lower);
}

}  // namespace

Value fArray(Context&, Args a) { return Value::array(std::vector<Value>(a.begin(), a.end())); }
Value fUBound(Context&, Args a) { return bound(a, true); }
Value fLBound(Context&, Args a) { return bound(a, false); }

}  // namespace vbs::builtin
