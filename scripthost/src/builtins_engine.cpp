// The built-ins that hand a script what the engine running it holds (declared in builtins.h,
// each one row of builtins() in builtins.cpp): the context's Err object, a new object of the
// host by its ProgID, and the engine's name.
#include "builtins.h"

namespace vbs::builtin {

Value fErr(Context& c, Args) { return Value(errObject(c)); }
Value fCreateObject(Context& c, Args a) { return Value(createObject(c, a[0].toString())); }
Value fScriptEngine(Context&, Args) { return str("VBScript"); }

}  // namespace vbs::builtin
