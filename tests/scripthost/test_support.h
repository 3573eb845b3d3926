// Helpers shared by the script-host tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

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

// The name of a parameterised test's case, from the text it checks, so that the test list and
// ctest name the case by what it checks and --gtest_filter runs it alone: letters and digits
// kept, an operator or a quote spelt as a word (1 + 2 is not 1 - 2), blanks, commas and
// parentheses one underscore, any other byte its code. A long text is cut, with a hash of the
// whole that keeps two long texts apart.
inline std::string caseName(std::string_view what) {
    auto word = [](char c) -> const char* {
        switch (c) {
            case '+': return "plus";
            case '-': return "minus";
            case '*': return "times";
            case '/': return "slash";
            case '\\': return "backslash";
            case '^': return "pow";
            case '&': return "amp";
            case '=': return "eq";
            case '<': return "lt";
            case '>': return "gt";
            case '"': return "q";
            case '\'': return "apos";
            case '#': return "hash";
            case '.': return "dot";
            case ':': return "colon";
            case ';': return "semicolon";
            case '!': return "bang";
            case '?': return "question";
            case '%': return "percent";
            case '$': return "dollar";
            case '@': return "at";
            case '[': return "lbracket";
            case ']': return "rbracket";
            case '{': return "lbrace";
            case '}': return "rbrace";
            case '~': return "tilde";
            case '|': return "bar";
            default: return nullptr;
        }
    };
    std::string name;
    auto separate = [&] {
        if (!name.empty() && name.back() != '_') name += '_';
    };
    auto isNameChar = [](unsigned char u) {
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
    };
    char before = ' ';
    for (const char c : what) {
        const auto u = static_cast<unsigned char>(c);
        const bool grouping = c == '(' && !isNameChar(static_cast<unsigned char>(before)) && before != ')';
        before = c == ' ' ? before : c;
        if (isNameChar(u)) {
            name += c;
        } else if (grouping) {  // (-3) ^ 2 is not -3 ^ 2; the parentheses of a call are a blank
            separate();
            name += "lp_";
        } else if (const char* w = word(c)) {
            separate();
            name += w;
            name += '_';
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '(' || c == ')' || c == ',' || c == '_') {
            separate();
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "x%02X", u);
            separate();
            name += code;
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    if (name.empty()) name = "blank";
    constexpr std::size_t kLongest = 72;
    if (name.size() > kLongest) {
        std::uint32_t hash = 2166136261u;
        for (const char c : what) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        char tail[16];
        std::snprintf(tail, sizeof tail, "_%08X", hash);
        name = name.substr(0, kLongest - 9) + tail;
    }
    return name;
}

// The name of the case at `index` of an instantiation: two texts of one instantiation that
// still read alike (their blanks apart) are told apart by their order. GoogleTest names the
// cases of an instantiation one after the other, from index 0.
inline std::string uniqueCaseName(std::string name, std::size_t index) {
    static std::set<std::string> given;
    if (index == 0) given.clear();
    for (int n = 2; !given.insert(name).second; ++n)
        if (given.count(name + "_" + std::to_string(n)) == 0) name += "_" + std::to_string(n);
    return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for cases of an expression (member `expr`)
// evaluated in a locale (member `locale`): the expression, and the locale where it is not English.
struct ExprInLocaleName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        const std::string locale = info.param.locale == 1033 ? "" : " locale " + std::to_string(info.param.locale);
        return uniqueCaseName(caseName(info.param.expr + locale), info.index);
    }
};

// The name generator of INSTANTIATE_TEST_SUITE_P that names each case by the text of its
// member `text` (caseName), or a case that is a text by itself.
template <auto text = nullptr>
struct CaseNamedBy {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        if constexpr (std::is_same_v<decltype(text), std::nullptr_t>) return uniqueCaseName(caseName(info.param), info.index);
        else return uniqueCaseName(caseName(info.param.*text), info.index);
    }
};

}  // namespace vbs::testing
