// The parser: data types as declarations, CAST and CONVERT write them, and the statements that
// define tables and indexes: CREATE TABLE and INDEX, ALTER TABLE, DROP and TRUNCATE.
#include "parsing/parser.h"

#include "types/decimal_facts.h"
#include "types/server_limits.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tsql::detail {

// `textLength`: the length of a text type written without one (1 in a declaration, 30 in
// CAST and CONVERT, as SQL Server has it).
SqlType Parser::dataType(int textLength) {
    const std::string tn = name();
    const auto base = SqlType::baseFromName(tn);
    if (!base) error("unknown data type '" + tn + "'");
    SqlType t;
    t.base = *base;
    if (t.base == SqlType::Base::Numeric) {
        t.precision = 18;
        t.scale = 0;
    } else if (t.base == SqlType::Base::Money) {
        t.precision = kMoneyPrecision;
        t.scale = kMoneyScale;
    } else if (t.isText() && t.base != SqlType::Base::Text && t.base != SqlType::Base::NText) {
        t.length = textLength;
    }
    if (isKw("VARYING")) {
        next();
        if (t.base == SqlType::Base::Char) t.base = SqlType::Base::VarChar;
        if (t.base == SqlType::Base::NChar) t.base = SqlType::Base::NVarChar;
    }
    if (op("(")) {
        if (isKw("MAX")) error("(max) lengths are not supported");
        // SQL Server's bounds: 8000 bytes a value, 38 digits, a float's 53 bits of mantissa.
        if (t.base == SqlType::Base::Numeric) {
            t.precision = static_cast<int>(wholeNumber("precision", tn, 1, kMaxPrecision));
            if (op(",")) t.scale = static_cast<int>(wholeNumber("scale", tn, 0, t.precision));
        } else if (t.isText()) {
            t.length = static_cast<int>(wholeNumber("length", tn, 1, textMost(t)));
        } else if (t.base == SqlType::Base::Float) {
            if (wholeNumber("mantissa bits", tn, 1, 53) <= 24) t.base = SqlType::Base::Real;
        } else {
            error("data type " + tn + " takes no length");
        }
        expectOp(")");
    }
    return t;
}

KeyDef Parser::keyConstraint(std::string constraintName) {
    KeyDef k;
    k.name = std::move(constraintName);
    if (kw("PRIMARY")) {
        expectKw("KEY");
        k.primary = true;
    } else if (!kw("UNIQUE")) {
        error("only PRIMARY KEY and UNIQUE constraints are supported");
    }
    if (!kw("CLUSTERED")) kw("NONCLUSTERED");
    k.columns = keyColumns();
    return k;
}

// "(A [ASC|DESC], B ...)" and the placement options after it.
std::vector<std::string> Parser::keyColumns() {
    std::vector<std::string> columns;
    expectOp("(");
    do {
        columns.push_back(name());
        if (!kw("ASC")) kw("DESC");
    } while (op(","));
    expectOp(")");
    storageOptions();
    return columns;
}

// WITH FILLFACTOR = n, ON [PRIMARY], TEXTIMAGE_ON: placement that SQLite has no use for.
void Parser::storageOptions() {
    for (;;) {
        if (isKw("WITH") && !isKw("CHECK", 1) && !isKw("NOCHECK", 1)) {
            next();
            const bool paren = op("(");
            do {
                name();
                if (op("=")) next();
            } while (op(","));
            if (paren) expectOp(")");
        } else if (isKw("ON") || isKw("TEXTIMAGE_ON")) {
            next();
            name();
        } else {
            return;
        }
    }
}

// A column's COLLATE: text columns compare by the database's collation, which a column
// may name; any other collation would compare otherwise, and is refused.
void Parser::columnCollation(const SqlType& type) {
    const Token& collation = peek(1);
    const bool databases = collation.type == Token::Type::Ident &&
                           (iequals(collation.text, kDatabaseCollation) || iequals(collation.text, "database_default"));
    if (!type.isText()) error("COLLATE is valid only for a column of text");
    if (!databases)
        error("COLLATE " + collation.text + " is not supported: text compares by the database's collation " +
              std::string(kDatabaseCollation));
    next();
    next();
}

ColumnDef Parser::columnDef() {
    ColumnDef c;
    c.name = name();
    c.type = dataType();
    for (;;) {
        if (kw("IDENTITY")) {
            c.identity = true;
            if (op("(")) {
                auto signedNumber = [&](const std::string& what) {
                    const bool neg = op("-");
                    const long long v = wholeNumber(what, "IDENTITY", 0, std::numeric_limits<std::int32_t>::max());
                    return neg ? -v : v;
                };
                c.seed = signedNumber("seed");
                expectOp(",");
                c.increment = signedNumber("increment");
                expectOp(")");
            }
        } else if (kw("NOT")) {
            if (kw("FOR")) {
                expectKw("REPLICATION");
            } else {
                expectKw("NULL");
                c.nullable = false;
                c.explicitNull = true;
            }
        } else if (kw("NULL")) {
            c.nullable = true;
            c.explicitNull = true;
        } else if (isKw("COLLATE")) {
            columnCollation(c.type);
        } else if (kw("DEFAULT")) {
            // A name written before it is the default's own, not a key's.
            c.defaultName = std::move(c.constraintName);
            c.constraintName.clear();
            c.defaultValue = primary();
        } else if (kw("CONSTRAINT")) {
            c.constraintName = name();
        } else if (isKw("PRIMARY") || isKw("UNIQUE")) {
            const bool primaryKey = isKw("PRIMARY");
            next();
            if (primaryKey) expectKw("KEY");
            if (!kw("CLUSTERED")) kw("NONCLUSTERED");
            storageOptions();
            KeyDef k;
            k.primary = primaryKey;
            k.name = c.constraintName;
            k.columns.push_back(c.name);
            c.keys.push_back(k);
        } else if (isKw("REFERENCES") || isKw("CHECK") || isKw("FOREIGN")) {
            error("FOREIGN KEY and CHECK constraints are not supported");
        } else {
            return c;
        }
    }
}

void Parser::create(Stmt& s) {
    bool unique = false;
    if (kw("UNIQUE")) unique = true;
    if (!kw("CLUSTERED")) kw("NONCLUSTERED");
    if (kw("INDEX")) {
        s.k = Stmt::K::CreateIndex;
        s.unique = unique;
        s.indexName = name();
        expectKw("ON");
        s.table = tableName();
        s.columns = keyColumns();
        return;
    }
    if (unique) error("expected INDEX");
    expectKw("TABLE");
    s.k = Stmt::K::CreateTable;
    s.table = tableName();
    expectOp("(");
    do {
        if (isOp(")")) break;  // a trailing comma before the closing parenthesis
        if (isKw("CONSTRAINT") || isKw("PRIMARY") || isKw("UNIQUE")) {
            std::string cn;
            if (kw("CONSTRAINT")) cn = name();
            s.keys.push_back(keyConstraint(cn));
        } else if (isKw("FOREIGN") || isKw("CHECK")) {
            error("FOREIGN KEY and CHECK constraints are not supported");
        } else {
            s.columnDefs.push_back(columnDef());
        }
    } while (op(","));
    expectOp(")");
    storageOptions();
}

void Parser::alter(Stmt& s) {
    expectKw("TABLE");
    s.table = tableName();
    if (kw("WITH")) {
        if (!kw("NOCHECK")) expectKw("CHECK");
    }
    if (kw("ADD")) {
        if (isKw("CONSTRAINT") || isKw("PRIMARY") || isKw("UNIQUE") || isKw("DEFAULT")) {
            std::string cn;
            if (kw("CONSTRAINT")) cn = name();
            if (kw("DEFAULT")) {
                // ADD [CONSTRAINT name] DEFAULT value FOR column
                s.k = Stmt::K::AlterAddDefault;
                s.indexName = std::move(cn);
                ColumnDef c;
                c.defaultValue = primary();
                expectKw("FOR");
                c.name = name();
                s.columnDefs.push_back(std::move(c));
                return;
            }
            s.k = Stmt::K::AlterAddKey;
            do {
                s.keys.push_back(keyConstraint(cn));
                cn.clear();
            } while (op(",") && (kw("CONSTRAINT") ? (cn = name(), true) : true));
            return;
        }
        s.k = Stmt::K::AlterAddColumn;
        do s.columnDefs.push_back(columnDef());
        while (op(","));
        return;
    }
    if (kw("DROP")) {
        expectKw("CONSTRAINT");
        s.k = Stmt::K::AlterDropConstraint;
        s.indexName = name();
        return;
    }
    error("only ALTER TABLE ... ADD and ALTER TABLE ... DROP CONSTRAINT are supported");
}

void Parser::drop(Stmt& s) {
    if (kw("TABLE")) {
        s.k = Stmt::K::DropTable;
        do s.tables.push_back(tableName());
        while (op(","));
    } else if (kw("INDEX")) {
        s.k = Stmt::K::DropIndex;
        do s.tables.push_back(tableName());
        while (op(","));
    } else {
        error("only DROP TABLE and DROP INDEX are supported");
    }
}

void Parser::truncate(Stmt& s) {
    expectKw("TABLE");
    s.k = Stmt::K::Truncate;
    s.table = tableName();
}

}  // namespace tsql::detail
