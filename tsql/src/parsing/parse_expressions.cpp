// The parser: expressions, loosest first, from OR down to the operands (constants, names,
// calls, CAST and CONVERT, CASE and subqueries), each node's depth bounded as it is finished.
#include "parsing/parser.h"

#include "functions/builtins.h"
#include "types/decimal_facts.h"
#include "types/server_limits.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tsql::detail {

// A node whose children are complete: its depth, refused beyond kMaxDepth.
ExprP Parser::finish(ExprP e) const {
    int below = 0;
    for (const auto& a : e->args) below = std::max(below, a->depth);
    if (e->sub) below = std::max(below, e->sub->depth);
    e->depth = below + 1;
    if (e->depth > kMaxDepth)
        error("the expression is nested more than " + std::to_string(kMaxDepth) + " levels deep");
    // The translator and the tree's own release walk it by recursion, a small frame a
    // level: the stack of the thread must hold that many.
    if (static_cast<std::size_t>(e->depth) * kWalkFrame > quarn::stack::left()) error(std::string(kTooDeepForStack));
    return e;
}

// Expressions, loosest first: OR, AND, NOT, comparison, + -, * / %, unary, primary.
ExprP Parser::expr() {
    const Nested nested(*this);
    return orExpr();
}

ExprP Parser::make(Expr::K k, std::string text) {
    auto e = std::make_unique<Expr>();
    e->k = k;
    e->text = std::move(text);
    return e;
}

ExprP Parser::binary(std::string o, ExprP l, ExprP r) const {
    auto e = make(Expr::K::Binary, std::move(o));
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    return finish(std::move(e));
}

ExprP Parser::orExpr() {
    ExprP l = andExpr();
    while (kw("OR")) l = binary("OR", std::move(l), andExpr());
    return l;
}

ExprP Parser::andExpr() {
    ExprP l = notExpr();
    while (kw("AND")) l = binary("AND", std::move(l), notExpr());
    return l;
}

ExprP Parser::notExpr() {
    if (kw("NOT")) {
        const Nested nested(*this);
        auto e = make(Expr::K::Unary, "NOT");
        e->args.push_back(notExpr());
        return finish(std::move(e));
    }
    return comparison();
}

ExprP Parser::comparison() {
    if (isKw("EXISTS")) {
        next();
        expectOp("(");
        auto e = make(Expr::K::Exists);
        e->sub = select();
        expectOp(")");
        return finish(std::move(e));
    }
    ExprP l = additive();
    for (;;) {
        static constexpr std::string_view kCmp[] = {"=", "<>", "!=", "<", ">", "<=", ">=", "!<", "!>"};
        bool matched = false;
        for (auto c : kCmp)
            if (isOp(c)) {
                next();
                std::string o(c);
                if (o == "!=") o = "<>";
                if (o == "!<") o = ">=";
                if (o == "!>") o = "<=";
                for (const char* quantifier : {"ANY", "ALL", "SOME"})
                    if (isKw(quantifier) && isOp("(", 1)) error(std::string(quantifier) + " with a subquery is not supported");
                l = binary(o, std::move(l), additive());
                matched = true;
                break;
            }
        if (matched) continue;
        if (isKw("IS")) {
            next();
            auto e = make(Expr::K::IsNull);
            e->negated = kw("NOT");
            expectKw("NULL");
            e->args.push_back(std::move(l));
            l = finish(std::move(e));
            continue;
        }
        const bool negated = isKw("NOT") && (isKw("IN", 1) || isKw("LIKE", 1) || isKw("BETWEEN", 1));
        if (negated) next();
        if (kw("IN")) {
            auto e = make(Expr::K::In);
            e->negated = negated;
            e->args.push_back(std::move(l));
            expectOp("(");
            if (isKw("SELECT")) e->sub = select();
            else
                do e->args.push_back(expr());
                while (op(","));
            expectOp(")");
            l = finish(std::move(e));
        } else if (kw("LIKE")) {
            auto e = make(Expr::K::Like);
            e->negated = negated;
            e->args.push_back(std::move(l));
            e->args.push_back(additive());
            if (kw("ESCAPE")) e->args.push_back(additive());
            l = finish(std::move(e));
        } else if (kw("BETWEEN")) {
            auto e = make(Expr::K::Between);
            e->negated = negated;
            e->args.push_back(std::move(l));
            e->args.push_back(additive());
            expectKw("AND");
            e->args.push_back(additive());
            l = finish(std::move(e));
        } else {
            return l;
        }
    }
}

ExprP Parser::additive() {
    ExprP l = multiplicative();
    for (;;) {
        if (isOp("+") || isOp("-") || isOp("&") || isOp("|") || isOp("^")) {
            std::string o = next().text;
            l = binary(o, std::move(l), multiplicative());
        } else {
            return l;
        }
    }
}

ExprP Parser::multiplicative() {
    ExprP l = unary();
    while (isOp("*") || isOp("/") || isOp("%")) {
        std::string o = next().text;
        l = binary(o, std::move(l), unary());
    }
    return l;
}

// An expression's COLLATE clause: the comparisons of an expression are those of the
// database's collation, and no expression carries another.
ExprP Parser::uncollated(ExprP e) {
    if (isKw("COLLATE"))
        error("COLLATE is not supported in an expression: text compares by the database's collation " +
              std::string(kDatabaseCollation));
    return e;
}

ExprP Parser::unary() {
    if (isOp("-") || isOp("+") || isOp("~")) {
        const Nested nested(*this);
        std::string o = next().text;
        ExprP operand = unary();
        if (o == "+") return operand;
        if (o == "-" && operand->k == Expr::K::Number && operand->text.front() != '-') {
            operand->text.insert(0, "-");
            return operand;
        }
        auto e = make(Expr::K::Unary, o);
        e->args.push_back(std::move(operand));
        return finish(std::move(e));
    }
    return uncollated(primary());
}

ExprP Parser::primary() {
    const Token& t = peek();
    switch (t.type) {
    case Token::Type::Number: {
        next();
        if (!t.money) return make(Expr::K::Number, t.text);
        // A money constant is its number as money (rounded to money's four decimals).
        auto e = make(Expr::K::Cast);
        e->args.push_back(make(Expr::K::Number, t.text));
        e->castType = SqlType{SqlType::Base::Money, 0, kMoneyPrecision, kMoneyScale};
        return finish(std::move(e));
    }
    case Token::Type::String: {
        next();
        auto e = make(Expr::K::String, t.text);
        e->nstring = t.nstring;
        return e;
    }
    case Token::Type::Param: {
        next();
        auto e = make(Expr::K::Param);
        e->param = t.param;
        return e;
    }
    case Token::Type::Variable: {
        next();
        return make(Expr::K::Variable, t.text);
    }
    case Token::Type::Op:
        if (isOp("(")) {
            next();
            if (isKw("SELECT")) {
                auto e = make(Expr::K::Subquery);
                e->sub = select();
                expectOp(")");
                return finish(std::move(e));
            }
            ExprP inner = expr();
            expectOp(")");
            auto e = make(Expr::K::Paren);
            e->args.push_back(std::move(inner));
            return finish(std::move(e));
        }
        error("expected an expression");
    case Token::Type::Ident:
        break;
    case Token::Type::End:
        error("expected an expression");
    }
    if (!t.quoted) {
        if (kw("NULL")) return make(Expr::K::Null);
        if (kw("CASE")) return caseExpr();
        if (isKw("CAST") && isOp("(", 1)) {
            next();
            next();
            auto e = make(Expr::K::Cast);
            e->args.push_back(expr());
            expectKw("AS");
            e->castType = dataType(30);
            expectOp(")");
            return finish(std::move(e));
        }
        if (isKw("CONVERT") && isOp("(", 1)) {
            next();
            next();
            auto e = make(Expr::K::Cast);
            e->castType = dataType(30);
            expectOp(",");
            e->args.push_back(expr());
            if (op(",")) error("CONVERT with a style is not supported");
            expectOp(")");
            return finish(std::move(e));
        }
    }
    std::string first = name();
    if (isOp("(")) {
        next();
        auto e = make(Expr::K::Func, upper(first));
        e->qual = first;
        if (op(")")) return e;
        if (kw("DISTINCT")) e->distinct = true;
        // An aggregate's ALL is what it does without it: every value that is not Null.
        else if (const BuiltIn* f = builtIn(e->text); isKw("ALL") && f && f->aggregate)
            next();
        if (isOp("*")) {
            next();
            e->args.push_back(make(Expr::K::Star));
        } else {
            do e->args.push_back(expr());
            while (op(","));
        }
        expectOp(")");
        return finish(std::move(e));
    }
    std::vector<std::string> parts{first};
    while (isOp(".") && peek(1).type == Token::Type::Ident) {
        next();
        parts.push_back(name());
    }
    auto e = make(Expr::K::Column, parts.back());
    if (parts.size() >= 2) e->qual = parts[parts.size() - 2];
    return e;
}

// CASE nested in CASE (in any of its parts) is refused beyond the server's level, as
// the server refuses it (message 125), before the rest of the statement is read.
ExprP Parser::caseExpr() {
    if (caseNesting_ >= kMaxCaseNesting)
        throw TranslateError("Case expressions may only be nested to level " + std::to_string(kMaxCaseNesting) + ".");
    ++caseNesting_;
    auto e = make(Expr::K::Case);
    if (!isKw("WHEN")) {
        e->caseOperand = true;
        e->args.push_back(expr());
    }
    while (kw("WHEN")) {
        e->args.push_back(expr());
        expectKw("THEN");
        e->args.push_back(expr());
    }
    if (kw("ELSE")) {
        e->hasElse = true;
        e->args.push_back(expr());
    }
    expectKw("END");
    --caseNesting_;
    return finish(std::move(e));
}

}  // namespace tsql::detail
