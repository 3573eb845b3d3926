// The parser: SELECT with its tables, joins, grouping and ordering, and the statements that
// write rows: INSERT, UPDATE and DELETE.
#include "parsing/parser.h"

#include "types/server_limits.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tsql::detail {

std::unique_ptr<SelectStmt> Parser::select() {
    const Nested nested(*this);
    // A subquery's expressions nest their CASE expressions of their own.
    const int outerCases = std::exchange(caseNesting_, 0);
    auto s = selectBody();
    caseNesting_ = outerCases;
    return s;
}

std::unique_ptr<SelectStmt> Parser::selectBody() {
    expectKw("SELECT");
    auto s = std::make_unique<SelectStmt>();
    if (kw("DISTINCT")) s->distinct = true;
    else kw("ALL");
    if (kw("TOP")) {
        const bool paren = op("(");
        s->top = primary();
        if (paren) expectOp(")");
        if (isKw("PERCENT")) error("TOP ... PERCENT is not supported");
        if (isKw("WITH") && isKw("TIES", 1)) error("TOP ... WITH TIES is not supported");
    }
    do {
        SelItem item;
        if (isOp("*")) {
            next();
            item.e = std::make_unique<Expr>();
            item.e->k = Expr::K::Star;
        } else if (peek().type == Token::Type::Ident && isOp(".", 1) && isOp("*", 2)) {
            item.e = std::make_unique<Expr>();
            item.e->k = Expr::K::Star;
            item.e->qual = name();
            next();
            next();
        } else if (peek().type == Token::Type::Ident && !peek().quoted && isOp("=", 1) && !reserved()) {
            item.alias = name();  // alias = expression
            next();
            item.e = expr();
        } else {
            item.e = expr();
            if (kw("AS")) item.alias = peek().type == Token::Type::String ? next().text : name();
            else if (peek().type == Token::Type::Ident && !reserved()) item.alias = name();
            else if (peek().type == Token::Type::String) item.alias = next().text;
        }
        s->items.push_back(std::move(item));
    } while (op(","));
    if (kw("INTO")) error("SELECT ... INTO is not supported");
    if (kw("FROM")) {
        TableRef first = tableRef();
        s->from.push_back(std::move(first));
        for (;;) {
            if (op(",")) {
                s->from.push_back(tableRef());
                continue;
            }
            int join = 0;
            if (kw("INNER")) join = 1;
            else if (kw("LEFT")) join = 2;
            else if (kw("CROSS")) join = 3;
            else if (isKw("JOIN")) join = 1;
            else if (isKw("RIGHT") || isKw("FULL")) error("RIGHT and FULL joins are not supported");
            if (join == 0) break;
            kw("OUTER");
            expectKw("JOIN");
            TableRef r = tableRef();
            r.join = join;
            if (join != 3) {
                expectKw("ON");
                r.on = expr();
            }
            s->from.push_back(std::move(r));
        }
    }
    if (kw("WHERE")) s->where = expr();
    if (kw("GROUP")) {
        expectKw("BY");
        do s->groupBy.push_back(expr());
        while (op(","));
    }
    if (kw("HAVING")) s->having = expr();
    if (kw("UNION")) error("UNION is not supported");
    if (kw("ORDER")) {
        expectKw("BY");
        do {
            OrderItem o;
            o.e = expr();
            if (kw("DESC")) o.desc = true;
            else kw("ASC");
            s->orderBy.push_back(std::move(o));
        } while (op(","));
    }
    int deepest = 0;
    auto seen = [&](const ExprP& e) {
        if (e) deepest = std::max(deepest, e->depth);
    };
    seen(s->top);
    for (const auto& item : s->items) seen(item.e);
    for (const auto& ref : s->from) seen(ref.on);
    seen(s->where);
    for (const auto& g : s->groupBy) seen(g);
    seen(s->having);
    for (const auto& o : s->orderBy) seen(o.e);
    s->depth = deepest + 1;
    return s;
}

TableRef Parser::tableRef() {
    TableRef r;
    if (isOp("(")) error("derived tables are not supported");
    r.name = tableName();
    if (kw("AS")) r.alias = name();
    else if (peek().type == Token::Type::Ident && !reserved()) r.alias = name();
    if (isKw("WITH") && isOp("(", 1)) {  // table hints such as WITH (NOLOCK)
        next();
        next();
        while (!op(")")) {
            if (atEnd()) error("expected ')' after the table hints");
            next();
        }
    }
    return r;
}

void Parser::insert(Stmt& s) {
    s.k = Stmt::K::Insert;
    kw("INTO");
    s.table = tableName();
    if (isOp("(") && !isKw("SELECT", 1)) {
        next();
        do s.columns.push_back(name());
        while (op(","));
        expectOp(")");
    }
    if (kw("VALUES")) {
        do {
            expectOp("(");
            std::vector<ExprP> row;
            do row.push_back(kw("DEFAULT") ? make(Expr::K::Default) : expr());
            while (op(","));
            expectOp(")");
            s.rows.push_back(std::move(row));
            if (s.rows.size() > kMaxInsertRows)
                throw TranslateError("The number of row value expressions in the INSERT statement exceeds the maximum "
                                     "allowed number of " + std::to_string(kMaxInsertRows) + " row values.");
        } while (op(","));
    } else if (kw("DEFAULT")) {
        expectKw("VALUES");
        s.defaultValues = true;
    } else if (isKw("SELECT") || (isOp("(") && isKw("SELECT", 1))) {
        const bool paren = op("(");
        s.select = select();
        if (paren) expectOp(")");
    } else {
        error("expected VALUES or SELECT");
    }
}

void Parser::update(Stmt& s) {
    s.k = Stmt::K::Update;
    s.table = tableName();
    expectKw("SET");
    do {
        std::string col = name();
        while (op(".")) col = name();  // a qualified column names the updated table
        expectOp("=");
        s.sets.emplace_back(col, kw("DEFAULT") ? make(Expr::K::Default) : expr());
    } while (op(","));
    if (isKw("FROM")) error("UPDATE with a FROM clause is not supported");
    if (kw("WHERE")) s.where = expr();
}

void Parser::remove(Stmt& s) {
    s.k = Stmt::K::Delete;
    kw("FROM");
    s.table = tableName();
    if (isKw("FROM")) error("DELETE with a FROM clause of its own is not supported");
    if (kw("WHERE")) s.where = expr();
}

}  // namespace tsql::detail
