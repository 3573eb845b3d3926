// The Err object of a context (see interpreter.h): the number, description and source of the
// last run-time error that On Error Resume Next let pass, and its Raise and Clear.
#include "interpreter.h"

namespace vbs {

int ErrObject::memberId(std::string_view n) const {
    static const char* names[] = {"number", "description", "source", "clear", "raise", "helpfile", "helpcontext"};
    for (int i = 0; i < 7; ++i)
        if (equalNoCase(n, names[i])) return i;
    return -1;
}

Value ErrObject::invoke(Context&, int id, std::span<Value> args, bool) {
    switch (id) {
        case 0: return Value(number);
        case 1: return Value(description);
        case 2: return Value(source);
        case 3: clear(); return Value();
        case 4: {
            if (args.empty() || args[0].isEmpty()) raise(450, "Raise");
            std::int32_t n = args[0].toLong();
            RuntimeError e(n, args.size() > 2 && !args[2].isEmpty() ? args[2].toString() : errorText(n));
            if (args.size() > 1 && !args[1].isEmpty()) e.source = args[1].toString();
            throw e;
        }
        case 5: return Value("");
        default: return Value(static_cast<std::int32_t>(0));
    }
}

void ErrObject::assign(Context&, int id, std::span<Value>, const Value& v, bool) {
    if (id == 0) number = v.toLong();
    else if (id == 1) description = v.toString();
    else if (id == 2) source = v.toString();
    else raise(438);
}

Value ErrObject::getDefault(Context&, std::span<Value> args, bool) {
    if (!args.empty()) raise(450);
    return Value(number);
}

void ErrObject::clear() {
    number = 0;
    description.clear();
    source.clear();
}

// The Err object for the built-in name "Err".
std::shared_ptr<Object> errObject(Context& ctx) { return ctx.impl().err; }

}  // namespace vbs
