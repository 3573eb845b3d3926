// Helpers shared by the script-host tests.
#pragma once

#include <gtest/gtest.h>

#include "vbs/vbs.h"

namespace vbs::testing {

// Result of evaluating an expression: its TypeName and its text (CStr, "Null" for Null),
// or the number of the run-time error it raised.
struct Outcome {
    std::string type;
    std::string text;
    int error = 0;
};

inline Outcome evalExpr(const std::string& expr, int locale = 1033, std::string prelude = {}) {
    auto rt = std::make_shared<Runtime>();
    rt->locale = locale;
    auto script = Script::compile(prelude + "\nFunction F()\n  F = " + expr + "\nEnd Function\n", "expr");
    Context ctx(script, rt);
    try {
        Value v = ctx.call("F");
        Outcome o{v.typeName(), v.isNull() ? "Null" : v.isArray() || v.isObject() ? "" : toText(v, locale)};
        return o;
    } catch (const RuntimeError& e) {
        return {"", "", e.number()};
    }
}

// The number of the run-time error that f raises; 0 when it raises none.
template <class F>
int errorNumberOf(F&& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

// Runs a script whose Main returns a value; returns its text.
inline std::string runMain(const std::string& text, std::shared_ptr<Runtime> rt = nullptr) {
    Context ctx(Script::compile(text, "test"), std::move(rt));
    Value v = ctx.call("Main");
    return v.isNull() ? "Null" : toText(v, ctx.runtime().locale);
}

}  // namespace vbs::testing
