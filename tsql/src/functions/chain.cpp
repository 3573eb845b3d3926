#include "functions/chain.h"

#include "values/coerce.h"
#include "numbers/exact_arithmetic.h"
#include "functions/exact_functions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace tsql::detail {

WholeOperand wholeOperand(sqlite3_value* v) {
    WholeOperand o;
    o.whole = sqlite3_value_type(v) == SQLITE_INTEGER;
    if (o.whole) o.i = sqlite3_value_int64(v);
    else o.f = sqlite3_value_double(v);
    return o;
}

namespace {

// l op r as a float (a whole-number operation whose operand is no whole number, a step of
// float arithmetic).
double floatArithmetic(ExactOp op, double a, double b) {
    switch (op) {
    case ExactOp::Add: return a + b;
    case ExactOp::Subtract: return a - b;
    case ExactOp::Multiply: return a * b;
    case ExactOp::Divide: return a / b;
    case ExactOp::Remainder: return std::fmod(a, b);
    case ExactOp::Negate: return -a;
    case ExactOp::Absolute: return std::fabs(a);
    case ExactOp::CompareDigits:
    case ExactOp::CompareFloats:
    case ExactOp::CompareDateTimes: break;
    }
    throw notComputed(op, "numbers");
}

}  // namespace

std::int64_t wholeArithmetic(ExactOp op, SqlType::Base base, const WholeOperand& l, const WholeOperand& r) {
    SqlType type;
    type.base = base;
    const auto [lo, hi] = wholeRange(base);
    if ((op == ExactOp::Divide || op == ExactOp::Remainder) && (r.whole ? r.i == 0 : r.f == 0))
        throw Error("Divide by zero error encountered.");
    bool overflow = false;
    std::int64_t result = 0;
    if (l.whole && r.whole) {
        constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
        switch (op) {
        case ExactOp::Add: overflow = __builtin_add_overflow(l.i, r.i, &result); break;
        case ExactOp::Subtract: overflow = __builtin_sub_overflow(l.i, r.i, &result); break;
        case ExactOp::Multiply: overflow = __builtin_mul_overflow(l.i, r.i, &result); break;
        case ExactOp::Divide:
            overflow = l.i == lowest && r.i == -1;
            if (!overflow) result = l.i / r.i;
            break;
        case ExactOp::Remainder: result = r.i == -1 ? 0 : l.i % r.i; break;
        case ExactOp::Negate:
            overflow = l.i == lowest;
            if (!overflow) result = -l.i;
            break;
        case ExactOp::Absolute:
            overflow = l.i == lowest;
            if (!overflow) result = l.i < 0 ? -l.i : l.i;
            break;
        case ExactOp::CompareDigits:
        case ExactOp::CompareFloats:
        case ExactOp::CompareDateTimes: throw notComputed(op, "whole numbers");
        }
    } else {
        // A value that is no whole number (text or a float in an untyped expression): computed
        // as a float, then held to the type like a whole number.
        const double a = l.whole ? static_cast<double>(l.i) : l.f, b = r.whole ? static_cast<double>(r.i) : r.f;
        const double f = std::trunc(floatArithmetic(op, a, b));
        overflow = !(f >= -9223372036854775808.0 && f < 9223372036854775808.0);
        if (!overflow) result = static_cast<std::int64_t>(f);
    }
    if (overflow || result < lo || result > hi)
        throw Error(base == SqlType::Base::TinyInt || base == SqlType::Base::SmallInt
                        ? "Arithmetic overflow error for data type " + type.name() +
                              (overflow ? "." : ", value = " + std::to_string(result) + ".")
                        : "Arithmetic overflow error converting expression to data type " + type.name() + ".");
    return result;
}

namespace {

// ---- the calls -------------------------------------------------------------------

std::string encodeStep(ChainKind kind, const ExactOperation& o) {
    switch (kind) {
    case ChainKind::Whole: return std::string(1, codeOf(o.op)) + std::to_string(static_cast<int>(o.result.base));
    case ChainKind::Float: return std::string(1, codeOf(o.op));
    case ChainKind::Exact: return encodeOperation(o);
    }
    return {};
}

}  // namespace

std::string chainCall(Chain chain) {
    const std::size_t steps = chain.steps.size();
    std::string call = std::move(chain.operands.at(0));
    for (std::size_t step = 0; step < steps;) {
        const std::size_t count = std::min(steps - step, kChainOperands - 1);
        // The steps, in a text of digits, operators and separators alone.
        std::string encoded(1, static_cast<char>(chain.kind)), operands;
        for (std::size_t i = step; i < step + count; ++i) {
            ExactOperation o = chain.steps[i];
            if (i == step && step > 0) o.leftScaled = true;                       // the call before hands it on
            if (i + 1 == step + count && i + 1 < steps) o.resultScaled = true;    // to the call after
            encoded += ";" + encodeStep(chain.kind, o);
            operands += ", " + chain.operands.at(i + 1);
        }
        call = "tsql_chain('" + encoded + "', " + call + operands + ")";
        step += count;
    }
    return call;
}

namespace {

struct ChainSpec {
    ChainKind kind = ChainKind::Whole;
    std::vector<ExactOperation> steps;
};

ChainSpec decodeChain(const char* text) {
    ChainSpec c;
    c.kind = static_cast<ChainKind>(*text);
    for (const char* p = std::strchr(text, ';'); p; p = std::strchr(p + 1, ';')) {
        const char* step = p + 1;
        switch (c.kind) {
        case ChainKind::Whole: {
            ExactOperation o;
            o.op = exactOpOf(*step).value_or(ExactOp::Add);
            o.result.base = static_cast<SqlType::Base>(std::atoi(step + 1));
            c.steps.push_back(o);
            break;
        }
        case ChainKind::Float: {
            ExactOperation o;
            o.op = exactOpOf(*step).value_or(ExactOp::Add);
            c.steps.push_back(o);
            break;
        }
        case ChainKind::Exact: c.steps.push_back(decodeOperation(step)); break;
        }
    }
    return c;
}

void deleteChain(void* p) { delete static_cast<ChainSpec*>(p); }

// The steps of argument 0, decoded once a statement.
const ChainSpec* chainOf(sqlite3_context* ctx, sqlite3_value** argv) {
    if (auto* c = static_cast<ChainSpec*>(sqlite3_get_auxdata(ctx, 0))) return c;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    sqlite3_set_auxdata(ctx, 0, new ChainSpec(decodeChain(text && *text ? text : "W")), deleteChain);
    auto* c = static_cast<ChainSpec*>(sqlite3_get_auxdata(ctx, 0));
    if (!c) sqlite3_result_error_nomem(ctx);
    return c;
}

// Whole numbers: each step as tsql_arith, a Null operand giving Null from there on.
void wholeChain(sqlite3_context* ctx, const ChainSpec& c, sqlite3_value** operands) {
    if (sqlite3_value_type(operands[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    WholeOperand v = wholeOperand(operands[0]);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        if (sqlite3_value_type(operands[i + 1]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        v.i = wholeArithmetic(c.steps[i].op, c.steps[i].result.base, v, wholeOperand(operands[i + 1]));
        v.whole = true;
    }
    sqlite3_result_int64(ctx, v.i);
}

// Exact numbers: each step as tsql_exact, the value between them kept as its digits. An
// operand is read only when the value so far is not Null, as tsql_exact reads its operands.
void exactChain(sqlite3_context* ctx, const ChainSpec& c, sqlite3_value** operands) {
    std::optional<Int128> v;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const ExactOperation& o = c.steps[i];
        if ((i == 0 && sqlite3_value_type(operands[0]) == SQLITE_NULL) ||
            sqlite3_value_type(operands[i + 1]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        const Int128 l = i == 0 ? exactOperand(operands[0], o.left, o.leftScaled) : *v;
        v = exactStep(o, l, exactOperand(operands[i + 1], o.right, o.rightScaled));
    }
    resultExact(ctx, *v, c.steps.back().result, c.steps.back().resultScaled);
}

// A number as SQLite's arithmetic takes it: an integer or a float (text read as a number).
struct SqliteNumber {
    bool integer = true;
    std::int64_t i = 0;
    double f = 0;
    double real() const { return integer ? static_cast<double>(i) : f; }
};

SqliteNumber sqliteNumber(sqlite3_value* v, int type) {
    SqliteNumber n;
    if (type == SQLITE_INTEGER) {
        n.i = sqlite3_value_int64(v);
    } else if (type == SQLITE_FLOAT) {
        n.integer = false;
        n.f = sqlite3_value_double(v);
    } else {
        // Text that is no number: its leading digits, as SQLite's operators read it.
        const double f = sqlite3_value_double(v);
        n.integer = f == std::trunc(f) && f >= -9223372036854775808.0 && f < 9223372036854775808.0;
        if (n.integer) n.i = static_cast<std::int64_t>(f);
        else n.f = f;
    }
    return n;
}

// Whether a step of float arithmetic computes the operation: the four operators, the only
// ones the translator writes there.
constexpr bool isFloatStep(ExactOp op) {
    return op == ExactOp::Add || op == ExactOp::Subtract || op == ExactOp::Multiply || op == ExactOp::Divide;
}

// Float arithmetic: each step as tsql_finite(l op r), a divisor through tsql_divisor, with
// SQLite's own operators: two integers as integers (a product or sum beyond 64 bits, and
// the quotient of the lowest integer by -1, as a float), a division by 0 and a result that is
// no number (NaN) as Null.
void floatChain(sqlite3_context* ctx, const ChainSpec& c, sqlite3_value** operands) {
    int type = sqlite3_value_numeric_type(operands[0]);
    if (type == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    SqliteNumber v = sqliteNumber(operands[0], type);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const ExactOp op = c.steps[i].op;
        type = sqlite3_value_numeric_type(operands[i + 1]);
        if (type == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        const SqliteNumber r = sqliteNumber(operands[i + 1], type);
        const bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
        if (op == ExactOp::Divide && number && r.real() == 0) throw Error("Divide by zero error encountered.");
        if (!isFloatStep(op)) throw notComputed(op, "floats");
        bool real = !v.integer || !r.integer;
        if (!real) {
            std::int64_t x = 0;
            switch (op) {
            case ExactOp::Add: real = __builtin_add_overflow(v.i, r.i, &x); break;
            case ExactOp::Subtract: real = __builtin_sub_overflow(v.i, r.i, &x); break;
            case ExactOp::Multiply: real = __builtin_mul_overflow(v.i, r.i, &x); break;
            case ExactOp::Divide:
                if (r.i == 0) {
                    sqlite3_result_null(ctx);
                    return;
                }
                real = v.i == std::numeric_limits<std::int64_t>::min() && r.i == -1;
                if (!real) x = v.i / r.i;
                break;
            default: break;  // no other operation passes isFloatStep
            }
            if (!real) v.i = x;
        }
        if (real) {
            const double a = v.real(), b = r.real();
            if (op == ExactOp::Divide && b == 0) {
                sqlite3_result_null(ctx);
                return;
            }
            const double f = floatArithmetic(op, a, b);
            if (std::isnan(f)) {
                sqlite3_result_null(ctx);
                return;
            }
            if (!std::isfinite(f)) throw Error("Arithmetic overflow error converting expression to data type float.");
            v.integer = false;
            v.f = f;
        }
    }
    if (v.integer) sqlite3_result_int64(ctx, v.i);
    else sqlite3_result_double(ctx, v.f);
}

// tsql_chain(steps, operand, operand…): the operands combined step by step, left to right
// (see Chain).
void fnChain(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const ChainSpec* c = chainOf(ctx, argv);
    if (!c) return;
    if (c->steps.empty() || static_cast<std::size_t>(argc) != c->steps.size() + 2) {
        sqlite3_result_error(ctx, "tsql_chain takes one operand more than its steps", -1);
        return;
    }
    try {
        switch (c->kind) {
        case ChainKind::Whole: wholeChain(ctx, *c, argv + 1); break;
        case ChainKind::Exact: exactChain(ctx, *c, argv + 1); break;
        case ChainKind::Float: floatChain(ctx, *c, argv + 1); break;
        }
    } catch (const Error& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

constexpr SqliteFunction kChainFunctions[] = {{.name = "tsql_chain", .args = -1, .call = fnChain}};

}  // namespace

std::span<const SqliteFunction> chainFunctions() { return kChainFunctions; }

}  // namespace tsql::detail
