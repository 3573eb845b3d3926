// The parser of the T-SQL subset: a recursive descent over the lexer's tokens into the tree
// of ast.h. Its members are defined by purpose in the files named below: the statements by
// kind and the token helpers they share (parse.cpp), expressions (parse_expressions.cpp),
// queries and the statements that write rows (parse_queries.cpp), the statements that
// define tables and indexes (parse_ddl.cpp), and IF, BEGIN … END and SET (parse_control.cpp).
#pragma once

#include "parsing/ast.h"
#include "parsing/lexer.h"
#include "stack/native_stack.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsql::detail {

class Parser {
public:
    Parser(std::string_view text, Tokens tokens) : text_(text), t_(std::move(tokens)) {}

    std::vector<std::shared_ptr<const Stmt>> batch();

private:
    // How deep a statement may nest: parentheses, subqueries, operators and blocks are parsed
    // and translated by recursion, so a deeper text is refused before it exhausts the stack,
    // at these many levels or where the stack of the thread runs short, whichever comes first.
    static constexpr int kMaxNesting = 128;  // levels of parsing recursion
    static constexpr int kMaxDepth = 1000;   // levels of an expression tree (operators in a row count too)
    static constexpr std::size_t kWalkFrame = 128;  // bytes of stack a level of the tree's walks takes at most

    // The collation whose rules the text of every database here compares by.
    static constexpr std::string_view kDatabaseCollation = "SQL_Latin1_General_CP1_CI_AS";

    std::string_view text_;
    Tokens t_;
    std::size_t p_ = 0;
    int nesting_ = 0;
    int caseNesting_ = 0;  // CASE expressions open around the part being parsed (a subquery's own count)

    // One level of nesting while a nested part is parsed.
    class Nested {
    public:
        explicit Nested(Parser& parser) : parser_(parser) {
            if (parser_.nesting_ >= kMaxNesting)
                parser_.error("the statement is nested more than " + std::to_string(kMaxNesting) + " levels deep");
            // A thread of a small stack (`ulimit -s`) takes fewer levels.
            if (quarn::stack::exhausted()) parser_.error(std::string(kTooDeepForStack));
            ++parser_.nesting_;
        }
        ~Nested() { --parser_.nesting_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        Parser& parser_;
    };

    // The tokens, read one at a time: defined here, beside the class, as every part of the
    // grammar calls them for each token it reads.
    const Token& peek(std::size_t ahead = 0) const { return t_[std::min(p_ + ahead, t_.size() - 1)]; }
    bool atEnd() const { return peek().type == Token::Type::End; }
    const Token& next() {
        const Token& t = t_[p_];
        if (p_ + 1 < t_.size()) ++p_;
        return t;
    }
    bool isKw(std::string_view kw, std::size_t ahead = 0) const {
        const Token& t = peek(ahead);
        return t.type == Token::Type::Ident && !t.quoted && iequals(t.text, kw);
    }
    bool kw(std::string_view k) {
        if (!isKw(k)) return false;
        next();
        return true;
    }
    bool isOp(std::string_view o, std::size_t ahead = 0) const {
        const Token& t = peek(ahead);
        return t.type == Token::Type::Op && t.text == o;
    }
    bool op(std::string_view o) {
        if (!isOp(o)) return false;
        next();
        return true;
    }
    std::size_t startPos() const { return peek().pos; }

    // ---- the statements by kind and the token helpers they share (parse.cpp)
    std::shared_ptr<Stmt> statement();
    long long wholeNumber(const std::string& what, const std::string& of, long long lo, long long hi);
    [[noreturn]] void error(const std::string& what) const;
    void expectKw(std::string_view k);
    void expectOp(std::string_view o);
    std::string name();
    bool reserved(std::size_t ahead = 0) const;
    TableName tableName();

    // ---- expressions (parse_expressions.cpp)
    ExprP finish(ExprP e) const;
    ExprP expr();
    static ExprP make(Expr::K k, std::string text = {});
    ExprP binary(std::string o, ExprP l, ExprP r) const;
    ExprP orExpr();
    ExprP andExpr();
    ExprP notExpr();
    ExprP comparison();
    ExprP additive();
    ExprP multiplicative();
    ExprP uncollated(ExprP e);
    ExprP unary();
    ExprP primary();
    ExprP caseExpr();

    // ---- queries and the statements that write rows (parse_queries.cpp)
    std::unique_ptr<SelectStmt> select();
    std::unique_ptr<SelectStmt> selectBody();
    TableRef tableRef();
    void insert(Stmt& s);
    void update(Stmt& s);
    void remove(Stmt& s);

    // ---- data types and the statements that define tables and indexes (parse_ddl.cpp)
    SqlType dataType(int textLength = 1);
    KeyDef keyConstraint(std::string constraintName);
    std::vector<std::string> keyColumns();
    void storageOptions();
    void columnCollation(const SqlType& type);
    ColumnDef columnDef();
    void create(Stmt& s);
    void alter(Stmt& s);
    void drop(Stmt& s);
    void truncate(Stmt& s);

    // ---- IF, BEGIN … END and SET options (parse_control.cpp)
    void ifElse(Stmt& s);
    void block(Stmt& s);
    void sessionOptions(Stmt& s);
};

}  // namespace tsql::detail
