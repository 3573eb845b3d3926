// The translator: exact arithmetic by its digits, chains of operators as one call, and the
// conversions of a value to the type of the whole it is one of.
#include "translation/translator.h"

#include "functions/chain.h"
#include "numbers/exact_storage.h"
#include "translation/literals.h"
#include "translation/sqlite_text.h"

#include <algorithm>
#include <limits>

namespace tsql::detail {

namespace {

using Base = SqlType::Base;

// A run of at least this many operators of one kind (Step) is translated as one chain.
constexpr std::size_t kChainSteps = 3;

}  // namespace

// Whether an expression is computed rather than read: its exact value may be one SQLite
// carries as text, which only the exact functions compare.
bool Translator::computed(const Expr& expr) {
    const Expr& e = unparen(expr);
    return e.k == Expr::K::Binary || e.k == Expr::K::Unary || e.k == Expr::K::Func || e.k == Expr::K::Case ||
           e.k == Expr::K::Subquery || e.k == Expr::K::Cast || e.k == Expr::K::Held;
}

// Whether an exact value may travel through SQLite as text: computed, or of a wide type.
// (Money never does: it is its ten-thousandths in an integer wherever it is.)
bool Translator::travelsAsText(const Expr& e, const SqlType& t) {
    if (t.base == SqlType::Base::Money) return false;
    return computed(e) || travelsWide(t) || beyondDouble(e, t);
}

// A decimal literal of more digits than a double carries (92233720368547.5807).
bool Translator::beyondDouble(const Expr& expr, const SqlType& t) {
    if (!exactLiteral(expr) || !t.isExact()) return false;
    const auto v = literalValue(expr);
    return v && exactStored(v->unscaled(), t).kind == Stored::Kind::Text;
}

bool Translator::exactLiteral(const Expr& expr) {
    const Expr& e = unparen(expr);
    return e.k == Expr::K::Number && e.text.find('.') != std::string::npos &&
           e.text.find_first_of("eE") == std::string::npos;
}

// An operand of an exact function, read as type `as`. A decimal literal and exact
// arithmetic come scaled (`scaled` says so): the digits at the type's scale as an integer
// (a literal beyond 64 bits as the text of its digits, which the exact functions read
// digit for digit), so that no number passes through text or a double between them.
std::string Translator::exactOperand(const Expr& e, const Scope& scope, const SqlType& hint, const SqlType& as, bool& scaled) {
    scaled = false;
    if (exactLiteral(e)) {
        const auto v = literalValue(e);
        if (v && v->kind() == Value::Kind::Decimal && v->decimalScale() == exactScale(as) &&
            v->unscaled() >= std::numeric_limits<std::int64_t>::min() &&
            v->unscaled() <= std::numeric_limits<std::int64_t>::max()) {
            scaled = true;
            return "(" + std::to_string(static_cast<std::int64_t>(v->unscaled())) + ")";
        }
        return quoteText(unparen(e).text);
    }
    if (typeOf(e, scope) == as) {
        if (auto call = exactCall(e, scope, hint, true)) {
            scaled = true;
            return *call;
        }
    }
    return emit(e, scope, hint);
}

// Exact arithmetic as a call of tsql_exact: `l o r` of two numbers of which one at least
// is exact (text with a number taken as a number of the number's type), or the minus sign
// of an exact number; nullopt for any other expression. With `scaled` the result goes to
// another exact function, scaled.
std::optional<std::string> Translator::exactCall(const Expr& expr, const Scope& scope, const SqlType& hint, bool scaled) {
    if (auto chain = chained(expr, scope, hint, Step::Exact, scaled)) return chain;
    auto parts = exactParts(expr, scope, hint);
    if (!parts) return std::nullopt;
    parts->op.resultScaled = scaled;
    return "tsql_exact(" + parts->left + ", " + parts->right + ", " + quoteText(encodeOperation(parts->op)) + ")";
}

// A run of at least kChainSteps operators of the kind `step` at the top of a chain of
// arithmetic (`a + b - c …`, `x * y / z …`, `'a' + b + c …`), translated without nesting
// SQLite once per operator: text joined by SQLite's || grouped in halves, any other kind
// as one call of tsql_chain (chain.h) whose steps keep each operator's rules, its operands
// written as binary() and exactParts() write those of one operator. With `scaled` an
// exact result goes to another exact function, scaled. Nullopt for a shorter run or
// another kind at the top.
std::optional<std::string> Translator::chained(const Expr& e, const Scope& scope, const SqlType& hint, Step step, bool scaled) {
    std::vector<const Expr*> nodes;  // the operators, from the top down
    for (const Expr* x = &unparen(e); x->k == Expr::K::Binary && arithmeticOperator(x->text); x = &unparen(*x->args[0]))
        nodes.push_back(x);
    if (nodes.size() < kChainSteps) return std::nullopt;
    std::reverse(nodes.begin(), nodes.end());
    const std::size_t n = nodes.size();
    // The types of each operator's operands, and how each is translated.
    std::vector<SqlType> left(n), right(n);
    std::vector<Step> steps(n);
    SqlType t = typeOf(*nodes[0]->args[0], scope);
    for (std::size_t i = 0; i < n; ++i) {
        left[i] = t;
        right[i] = typeOf(*nodes[i]->args[1], scope);
        steps[i] = stepOf(nodes[i]->text, t, right[i]);
        t = binaryType(nodes[i]->text, t, right[i]);
    }
    std::size_t first = n;
    while (first > 0 && steps[first - 1] == step) --first;
    if (first == n || n - first < kChainSteps) return std::nullopt;
    if (step == Step::Join) {
        // The server cuts each step at its type's length: the text up to the last step that
        // is cut, cut once there (a cut of its beginning cuts no less), then the rest.
        std::vector<std::string> terms{emit(*nodes[first]->args[0], scope, {})};
        for (std::size_t i = first; i < n; ++i) {
            terms.push_back(emit(*nodes[i]->args[1], scope, {}));
            if (const Joined j = joinedText(left[i], right[i]); j.cut)
                terms = {cutJoined(balanced(terms, "||"), j)};
        }
        return balanced(terms, "||");
    }
    // The number type that an operand of no type of its own takes (see binary()): each
    // operator hands it to its left operand, its right operand's type where that is known.
    std::vector<SqlType> hints(n);
    SqlType below = hint;
    for (std::size_t i = n; i-- > first;) {
        hints[i] = below.isNumber() ? below : SqlType{};
        below = right[i].known() ? right[i] : hints[i];
    }
    Chain chain;
    chain.kind = step == Step::Exact ? ChainKind::Exact : step == Step::Whole ? ChainKind::Whole : ChainKind::Float;
    for (std::size_t i = first; i < n; ++i) {
        const std::string& o = nodes[i]->text;
        const Expr& l = *nodes[i]->args[0];
        const Expr& r = *nodes[i]->args[1];
        const SqlType tl = left[i], tr = right[i];
        const bool lText = tl.isText() && tr.isNumber(), rText = tr.isText() && tl.isNumber();
        const SqlType nl = lText ? tr : tl, nr = rText ? tl : tr;
        ExactOperation op{arithmeticOp(o), nl, nr, step == Step::Exact ? arithmeticType(o, nl, nr) : higher(nl, nr)};
        if (i == first)
            chain.operands.push_back(lText ? asNumber(l, scope, tr)
                                     : step == Step::Exact ? exactOperand(l, scope, tr, nl, op.leftScaled)
                                     : step == Step::Float ? floatOperand(l, scope, tr.known() ? tr : hints[i])
                                                           : emit(l, scope, tr.known() ? tr : hints[i]));
        chain.operands.push_back(rText ? asNumber(r, scope, tl)
                                 : step == Step::Exact ? exactOperand(r, scope, tl, nr, op.rightScaled)
                                 : step == Step::Float ? floatOperand(r, scope, tl.known() ? tl : hints[i])
                                                       : emit(r, scope, tl.known() ? tl : hints[i]));
        op.resultScaled = scaled && i + 1 == n;
        chain.steps.push_back(op);
    }
    return chainCall(std::move(chain));
}

std::optional<Translator::ExactParts> Translator::exactParts(const Expr& expr, const Scope& scope, const SqlType& hint) {
    const Expr& e = unparen(expr);
    if (e.k == Expr::K::Unary && e.text == "-") {
        const SqlType t = typeOf(*e.args[0], scope);
        if (!t.isExact()) return std::nullopt;
        ExactParts parts{{}, "NULL", ExactOperation{ExactOp::Negate, t, t, t}};
        parts.left = exactOperand(*e.args[0], scope, hint, t, parts.op.leftScaled);
        return parts;
    }
    const std::string& o = e.text;
    if (e.k != Expr::K::Binary || !arithmeticOperator(o)) return std::nullopt;
    const Expr& l = *e.args[0];
    const Expr& r = *e.args[1];
    const SqlType tl = typeOf(l, scope), tr = typeOf(r, scope);
    const bool lText = tl.isText() && tr.isNumber(), rText = tr.isText() && tl.isNumber();
    const SqlType nl = lText ? tr : tl, nr = rText ? tl : tr;
    if (!exactArithmetic(nl, nr)) return std::nullopt;
    ExactParts parts{{}, {}, ExactOperation{arithmeticOp(o), nl, nr, arithmeticType(o, nl, nr)}};
    parts.left = lText ? asNumber(l, scope, tr) : exactOperand(l, scope, tr, nl, parts.op.leftScaled);
    parts.right = rText ? asNumber(r, scope, tl) : exactOperand(r, scope, tl, nr, parts.op.rightScaled);
    return parts;
}

// A text expression compared with a number of type `number`: converted to that type as
// SQL Server converts it, failing for text that is no such number. A literal is converted
// once, here.
std::string Translator::asNumber(const Expr& e, const Scope& scope, const SqlType& number) {
    if (literalValue(e)) return emit(e, scope, number);
    Target t;
    t.type = number;
    t.purpose = Purpose::Compare;
    if (const SqlType from = typeOf(e, scope); from.isText()) t.from = from;  // named by a failure
    return "tsql_assign(" + emit(e, scope, {}) + ", " + quoteText(encodeTarget(t)) + ")";
}

// An operand of SQLite's own arithmetic of floats (or of days added to a datetime), of the
// float type `hint` or none: money, held as its ten-thousandths, as that float.
std::string Translator::floatOperand(const Expr& e, const Scope& scope, const SqlType& hint) {
    if (typeOf(e, scope).base != Base::Money) return emit(e, scope, hint);
    return convertedTo(e, scope, hint.isApprox() ? hint : simple(Base::Float), true);
}

// A value of one of several (CASE, COALESCE, ISNULL) as the type of the whole: text taken
// for a number or a moment is converted, and ISNULL's second value takes the first's type.
std::string Translator::convertedTo(const Expr& e, const Scope& scope, const SqlType& to, bool always) {
    const SqlType from = typeOf(e, scope);
    const bool needed = to.known() && from.known() && from != to &&
                        (always || (from.isText() && (to.isNumber() || to.isDateTime())) ||
                         (from.isNumber() && to.isDateTime()) || !sameForm(from, to));
    if (!needed) return emit(e, scope, to);
    Target t;
    t.type = to;
    t.purpose = Purpose::Convert;
    t.from = from;
    if (const auto v = literalValue(e)) {
        // A literal that cannot become the type fails where its branch is taken, as the
        // server evaluates it, not where the statement is read: text by the conversion that
        // fails it, which names it, in about its own length (a message of its own at each
        // level of a nesting would grow the translation by its length at each).
        try {
            return sqlLiteral(storeLiteral(*v, t));
        } catch (const TranslateError& error) {
            if (unparen(e).k != Expr::K::String) return "tsql_fail(" + quoteText(error.what()) + ")";
        }
    }
    // Exact arithmetic hands its result on scaled, never through a double or text.
    if (from.isExact())
        if (auto exact = exactCall(e, scope, {}, true)) {
            t.scaled = true;
            return "tsql_assign(" + *exact + ", " + quoteText(encodeTarget(t)) + ")";
        }
    return "tsql_assign(" + emit(e, scope, {}) + ", " + quoteText(encodeTarget(t)) + ")";
}

// Whether SQLite holds every number of type `from` as it holds the same number of type
// `to`, so that the values of one expression (CASE, COALESCE, ISNULL) group, compare and
// read back alike: an exact number's form follows its scale and whether it travels wide
// (exactStored), a whole number's is an integer, a float's a double.
bool Translator::sameForm(const SqlType& from, const SqlType& to) {
    if (!from.isNumber() || !to.isNumber()) return true;
    // Money is its ten-thousandths, a form no other type shares.
    if ((from.base == Base::Money) != (to.base == Base::Money)) return false;
    if (to.isExact()) {
        if (from.isInteger()) return exactScale(to) == 0;
        return from.isExact() && exactScale(from) == exactScale(to) && travelsWide(from) == travelsWide(to);
    }
    // A whole number or a float as a float or a whole number; a bigint's digits beyond a
    // double's are not its float's.
    return !from.isExact() && !(from.base == Base::BigInt && to.isApprox());
}

}  // namespace tsql::detail
