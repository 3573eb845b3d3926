// Parsed T-SQL: tokens, expressions and statements.
#pragma once

#include "parsing/compiled.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tsql::detail {

struct Token {
    enum class Type { Ident, Number, String, Param, Variable, Op, End };
    Type type = Type::End;
    std::string text;   // a name without its quotes, a string's content, an operator
    bool quoted = false;
    bool nstring = false;
    bool money = false;  // a number written after a currency sign: a money constant
    int param = 0;
    std::size_t pos = 0;
};

struct SelectStmt;
struct Expr;
using ExprP = std::unique_ptr<Expr>;

struct Expr {
    enum class K {
        Null, Number, String, Param, Variable, Column, Star,
        Unary, Binary, Paren, IsNull, In, Between, Like, Exists, Subquery, Case, Func, Cast,
        Default,  // DEFAULT as a value of INSERT … VALUES: the column's default
        Held,     // an operand the translation writes once and reads again: `text` its SQL, `castType` its type
    };
    K k = K::Null;
    std::string text;  // number, string content, column or function name, operator
    std::string qual;  // qualifier of a column or star; a function's name as written
    bool nstring = false;
    bool negated = false;
    bool distinct = false;
    bool caseOperand = false;
    bool hasElse = false;
    int param = 0;
    int depth = 1;  // levels of the tree below and including this node
    std::vector<ExprP> args;
    std::unique_ptr<SelectStmt> sub;
    SqlType castType;
};

struct TableName {
    std::string db, schema, name;
};

struct TableRef {
    TableName name;
    std::string alias;
    int join = 0;  // 0 first or comma, 1 inner, 2 left, 3 cross
    ExprP on;
};

struct SelItem {
    ExprP e;
    std::string alias;
};

struct OrderItem {
    ExprP e;
    bool desc = false;
};

struct SelectStmt {
    int depth = 1;  // levels of its deepest expression, plus one
    bool distinct = false;
    ExprP top;
    std::vector<SelItem> items;
    std::vector<TableRef> from;
    ExprP where;
    std::vector<ExprP> groupBy;
    ExprP having;
    std::vector<OrderItem> orderBy;
};

struct KeyDef {
    std::string name;
    bool primary = false;
    std::vector<std::string> columns;
};

struct ColumnDef {
    std::string name;
    SqlType type;
    bool nullable = true;
    bool explicitNull = false;
    bool identity = false;
    long long seed = 1, increment = 1;
    ExprP defaultValue;
    std::string defaultName;     // CONSTRAINT name DEFAULT …: the default is an object of its own
    std::string constraintName;
    std::vector<KeyDef> keys;  // PRIMARY KEY / UNIQUE written on the column
};

struct Stmt {
    enum class K {
        Select, Insert, Update, Delete, CreateTable, CreateIndex, AlterAddKey, AlterAddColumn,
        AlterAddDefault, AlterDropConstraint, DropTable, DropIndex, Truncate, If, Block, Nothing,
    };
    K k = K::Nothing;
    std::string text;
    std::unique_ptr<SelectStmt> select;
    TableName table;
    std::vector<std::string> columns;
    std::vector<std::vector<ExprP>> rows;
    bool defaultValues = false;
    std::vector<std::pair<std::string, ExprP>> sets;
    ExprP where;
    std::vector<ColumnDef> columnDefs;
    std::vector<KeyDef> keys;
    std::string indexName;
    bool unique = false;
    std::vector<TableName> tables;
    ExprP cond;
    std::vector<std::shared_ptr<const Stmt>> branches;
    std::optional<bool> noCount;  // SET NOCOUNT ON or OFF
};

// The expression within any parentheses around it.
inline const Expr& unparen(const Expr& e) {
    const Expr* x = &e;
    while (x->k == Expr::K::Paren) x = x->args[0].get();
    return *x;
}

}  // namespace tsql::detail
