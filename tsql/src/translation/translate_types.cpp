// The translator: the type of each expression, computed once a node, and of each call of a
// built-in function by its row.
#include "translation/translator.h"

#include "translation/literals.h"
#include "translation/sqlite_text.h"

#include <algorithm>

namespace tsql::detail {

using Base = SqlType::Base;

// The type of an expression, computed once for each node: a node's type depends on the
// types below it, and the rules of a function or an operator ask for their operands'
// types more than once, which would make the work grow with the power of the nesting.
// A node is typed in one place of the statement, so its scope is always the same, but
// for ORDER BY, where a name may be an alias; and a parameter has a type only once the
// statement has given it one, which then drops what was computed before.
SqlType Translator::typeOf(const Expr& e, const Scope& scope) {
    if (literalLeaf(e)) return typeOfNode(e, scope);  // as quick as a look-up, and kept by none
    const std::pair<const Expr*, bool> key{&e, scope.aliases != nullptr};
    if (const auto known = types_.find(key); known != types_.end()) return known->second;
    const SqlType t = typeOfNode(e, scope);
    types_.emplace(key, t);
    return t;
}

// A literal or Null: its type and its SQL are read from it at once, so that neither is kept
// for each value of a long list.
bool Translator::literalLeaf(const Expr& e) {
    return e.k == Expr::K::Null || e.k == Expr::K::Number || e.k == Expr::K::String;
}

void Translator::paramTyped(ParamSpec& binding) {
    binding.typed = true;
    ++paramsTyped_;
    types_.clear();
    sql_.clear();
}

SqlType Translator::typeOfNode(const Expr& e, const Scope& scope) {
    const Deeper deeper(*this);
    switch (e.k) {
    case Expr::K::Null: case Expr::K::Star: return {};
    case Expr::K::Number: {
        const auto v = literalValue(e);
        if (v->kind() == Value::Kind::Float) return simple(Base::Float);
        if (v->kind() == Value::Kind::Decimal) {
            const Int128 u = v->unscaled() < 0 ? -v->unscaled() : v->unscaled();
            int digits = 1;
            for (Int128 x = u; x >= 10; x /= 10) ++digits;
            return numericType(std::max(digits, v->decimalScale()), v->decimalScale());
        }
        // A whole number beyond int is a decimal of its digits, as the server reads it. The
        // minus sign is an operator of its own there, so -2147483648 is the decimal
        // 2147483648 negated.
        if (v->asInteger() > 2147483647LL || v->asInteger() < -2147483647LL) {
            const std::string digits = std::to_string(v->asInteger());
            return numericType(static_cast<int>(digits.size()) - (digits[0] == '-' ? 1 : 0), 0);
        }
        return simple(Base::Int);
    }
    case Expr::K::String: {
        SqlType t;
        t.base = e.nstring ? Base::NVarChar : Base::VarChar;
        t.length = static_cast<int>(std::max<std::size_t>(unitCount(e.text, e.nstring), 1));
        return t;
    }
    case Expr::K::Param: {
        const auto& binding = out_.params[static_cast<std::size_t>(e.param - 1)];
        return binding.typed ? binding.target.type : SqlType{};
    }
    // @@IDENTITY, the one variable the layer knows, is numeric(38,0) as SCOPE_IDENTITY() is.
    case Expr::K::Variable: return numericType(kMaxPrecision, 0);
    case Expr::K::Column: {
        if (orderAlias(e, scope)) return {};
        return resolve(e, scope).column->type;
    }
    case Expr::K::Unary: return e.text == "NOT" ? SqlType{} : typeOf(*e.args[0], scope);
    case Expr::K::Paren: return typeOf(*e.args[0], scope);
    case Expr::K::Binary: {
        if (!typedOperator(e.text)) return {};
        // A chain of operators (a + b - c …) from its lowest operator up, without recursion.
        std::vector<const Expr*> chain{&e};
        for (const Expr* l = &unparen(*e.args[0]); l->k == Expr::K::Binary && typedOperator(l->text);
             l = &unparen(*l->args[0]))
            chain.push_back(l);
        SqlType t = typeOf(*chain.back()->args[0], scope);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            t = binaryType((*it)->text, t, typeOf(*(*it)->args[1], scope));
        return t;
    }
    case Expr::K::IsNull: case Expr::K::In: case Expr::K::Between: case Expr::K::Like: case Expr::K::Exists:
        return {};
    case Expr::K::Subquery: return firstItemType(*e.sub, scope);
    case Expr::K::Case: {
        SqlType t;
        const std::size_t first = e.caseOperand ? 1 : 0;
        for (std::size_t i = first; i < e.args.size(); ++i) {
            const bool isResult = (e.hasElse && i + 1 == e.args.size()) || ((i - first) % 2 == 1);
            if (isResult) t = commonType(t, typeOf(*e.args[i], scope));
        }
        return t;
    }
    case Expr::K::Func: return functionType(e, scope);
    case Expr::K::Cast: return e.castType;
    case Expr::K::Default: return {};
    case Expr::K::Held: return e.castType;
    }
    return {};
}

// The type of a subquery's first item (its value, or what IN compares with).
SqlType Translator::firstItemType(const SelectStmt& s, const Scope& scope) {
    const Scope inner = scopeFor(s, &scope);
    if (s.items.empty()) return {};
    const Expr& first = *s.items[0].e;
    if (first.k != Expr::K::Star) return typeOf(first, inner);
    for (const auto& src : inner.sources)
        if (first.qual.empty() || iequals(src.exposed, first.qual))
            return src.info->columns.empty() ? SqlType{} : src.info->columns[0].type;
    return {};
}

// Whether ORDER BY's name is a select-list alias, which the server takes before a column
// of the same name.
bool Translator::orderAlias(const Expr& e, const Scope& scope) {
    return e.k == Expr::K::Column && e.qual.empty() && scope.aliases &&
           std::any_of(scope.aliases->begin(), scope.aliases->end(), [&](const std::string& a) { return iequals(a, e.text); });
}

SqlType Translator::functionType(const Expr& e, const Scope& scope) {
    const BuiltIn& f = carried(e);
    Site site(f, *this, e, scope, {});
    return f.type(site);
}

// A function call the layer carries, with as many arguments as SQL Server takes: any
// other name is SQL Server's message 195, a wrong count its messages 174 and 189 (the
// function named in lower case, as the server names it); then what its row refuses
// besides (DATEADD's date part, checked before anything reads it as a column).
const BuiltIn& Translator::carried(const Expr& e) {
    const BuiltIn* known = builtIn(e.text);
    if (!known) fail("'" + (e.qual.empty() ? e.text : e.qual) + "' is not a recognized built-in function name.");
    const std::size_t n = e.args.size();
    if (n < known->least || n > known->most) {
        const std::string name = lowerName(e.text);
        if (known->most == kAnyNumber)
            fail("The " + name + " function requires at least " + std::to_string(known->least) + " arguments.");
        if (known->least == known->most)
            fail("The " + name + " function requires " + std::to_string(known->least) + " argument(s).");
        fail("The " + name + " function requires " + std::to_string(known->least) + " to " +
             std::to_string(known->most) + " arguments.");
    }
    if (known->check) known->check(e);
    return *known;
}

}  // namespace tsql::detail
