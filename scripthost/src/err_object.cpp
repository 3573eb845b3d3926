// The Err object of a context (see interpreter.h): the number, description and source of the
// last run-time error that On Error Resume Next let pass, and its Raise and Clear.
#include "interpreter.h"

namespace vbs {

namespace {

using Args = std::span<Value>;

// Err.Raise number[, source[, description[, helpfile[, helpcontext]]]]: a run-time error of
// that number, with the source and description given (the number's own text when none is).
[[noreturn]] void raiseError(Args args) {
    if (args[0].isEmpty()) raise(450, "Raise");
    std::int32_t n = args[0].toLong();
    RuntimeError e(n, args.size() > 2 && !args[2].isEmpty() ? args[2].toString() : errorText(n));
    if (args.size() > 1 && !args[1].isEmpty()) e.source = args[1].toString();
    throw e;
}

}  // namespace

const HostMembers<ErrObject>& ErrObject::members() {
    using E = ErrObject;
    static const HostMembers<ErrObject> table{
        {"Number", 0, 0, [](E& e, Context&, Args, bool) { return Value(e.number); },
         [](E& e, const Value& v) { e.number = v.toLong(); }},
        {"Description", 0, 0, [](E& e, Context&, Args, bool) { return Value(e.description); },
         [](E& e, const Value& v) { e.description = v.toString(); }},
        {"Source", 0, 0, [](E& e, Context&, Args, bool) { return Value(e.source); },
         [](E& e, const Value& v) { e.source = v.toString(); }},
        {"Clear", 0, 0, [](E& e, Context&, Args, bool) { e.clear(); return Value(); }},
        {"Raise", 1, 5, [](E&, Context&, Args args, bool) -> Value { raiseError(args); }},
        {"HelpFile", 0, 0, [](E&, Context&, Args, bool) { return Value(""); }},
        {"HelpContext", 0, 0, [](E&, Context&, Args, bool) { return Value(static_cast<std::int32_t>(0)); }},
    };
    return table;
}

void ErrObject::assign(Context&, int id, std::span<Value> args, const Value& v, bool) {
    if (!members().assignable(id)) raise(438);
    members().assign(*this, id, args, v);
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

std::vector<HostObjectMembers> errMembers() { return {{"Err", "ErrObject", ErrObject::members().shapes()}}; }

}  // namespace vbs
