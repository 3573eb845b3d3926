// Lexer and parser of the T-SQL subset: queries, data changes, table DDL, IF and blocks.
#include "ast.h"
#include "builtins.h"
#include "coerce.h"
#include "decimal_facts.h"
#include "server_limits.h"
#include "stack/native_stack.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <utility>

namespace tsql::detail {

namespace {

// The collation whose rules the text of every database here compares by.
constexpr std::string_view kDatabaseCollation = "SQL_Latin1_General_CP1_CI_AS";

bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#' || (c & 0x80); }
bool identChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '@' || c == '$' || (c & 0x80);
}

// The tokens of a text, in blocks that never move: a long statement's tokens take more than the
// text, and a vector's growth would hold them twice while it copies them.
using Tokens = std::deque<Token>;

Tokens lex(std::string_view s, int& params) {
    Tokens out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const auto end = s.find("*/", i + 2);
            if (end == std::string_view::npos) throw TranslateError("comment without its closing */");
            i = end + 2;
            continue;
        }
        Token t;
        t.pos = i;
        // A money constant: a currency sign before a number (`$12`, `$542023.14`, `$.10`),
        // written as a number that remembers its sign; no commas, no exponent.
        std::size_t afterSign = i;
        if ((c == '$' || (c & 0x80)) && currencySign(quarn::text::nextCodePoint(s, afterSign)) && afterSign < s.size() &&
            (std::isdigit(static_cast<unsigned char>(s[afterSign])) ||
             (s[afterSign] == '.' && afterSign + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[afterSign + 1]))))) {
            t.type = Token::Type::Number;
            t.money = true;
            i = afterSign;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) t.text += s[i++];
            if (i < s.size() && s[i] == '.') {
                t.text += s[i++];
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) t.text += s[i++];
            }
        } else if (c == '[' || c == '"') {
            const char close = c == '[' ? ']' : '"';
            t.type = Token::Type::Ident;
            t.quoted = true;
            ++i;
            for (;;) {
                if (i >= s.size()) throw TranslateError("name without its closing " + std::string(1, close));
                if (s[i] == close) {
                    if (i + 1 < s.size() && s[i + 1] == close) {
                        t.text += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s[i++];
            }
        } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'')) {
            t.type = Token::Type::String;
            if (c != '\'') {
                t.nstring = true;
                ++i;
            }
            ++i;
            for (;;) {
                if (i >= s.size()) throw TranslateError("unclosed quotation mark in a string");
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        t.text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s[i++];
            }
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            t.type = Token::Type::Number;
            auto digits = [&] {
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) t.text += s[i++];
            };
            digits();
            if (i < s.size() && s[i] == '.') {  // one point: "1.2.3" is two numbers
                t.text += s[i++];
                digits();
            }
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                t.text += s[i++];
                if (i < s.size() && (s[i] == '+' || s[i] == '-')) t.text += s[i++];
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) t.text += s[i++];
            }
        } else if (c == '?') {
            t.type = Token::Type::Param;
            t.param = ++params;
            ++i;
        } else if (c == '@') {
            t.type = Token::Type::Variable;
            while (i < s.size() && (s[i] == '@' || identChar(s[i]))) t.text += s[i++];
        } else if (identStart(c)) {
            t.type = Token::Type::Ident;
            while (i < s.size() && identChar(s[i])) t.text += s[i++];
        } else {
            t.type = Token::Type::Op;
            static constexpr std::string_view kTwo[] = {"<>", "!=", "<=", ">=", "!<", "!>"};
            bool two = false;
            for (auto op : kTwo)
                if (s.substr(i, 2) == op) {
                    t.text = std::string(op);
                    i += 2;
                    two = true;
                    break;
                }
            if (!two) {
                if (std::string_view("=<>+-*/%(),.;&|^~").find(c) == std::string_view::npos)
                    throw TranslateError("unexpected character '" + std::string(1, c) + "'");
                t.text = std::string(1, c);
                ++i;
            }
        }
        // A name holds at most 128 characters (UTF-16 units), as the server's sysname does.
        if (t.type == Token::Type::Ident && unitCount(t.text, true) > kMaxNameLength)
            throw TranslateError("The identifier that starts with '" +
                                 t.text.substr(0, byteOfUnit(t.text, kMaxNameLength, true, false)) +
                                 "' is too long. Maximum length is " + std::to_string(kMaxNameLength) + ".");
        out.push_back(std::move(t));
    }
    Token end;
    end.type = Token::Type::End;
    end.pos = s.size();
    out.push_back(end);
    return out;
}

class Parser {
public:
    Parser(std::string_view text, Tokens tokens) : text_(text), t_(std::move(tokens)) {}

    std::vector<std::shared_ptr<const Stmt>> batch() {
        std::vector<std::shared_ptr<const Stmt>> out;
        while (!atEnd()) {
            if (op(";")) continue;
            out.push_back(statement());
        }
        return out;
    }

private:
    // How deep a statement may nest: parentheses, subqueries, operators and blocks are parsed
    // and translated by recursion, so a deeper text is refused before it exhausts the stack,
    // at these many levels or where the stack of the thread runs short, whichever comes first.
    static constexpr int kMaxNesting = 128;  // levels of parsing recursion
    static constexpr int kMaxDepth = 1000;   // levels of an expression tree (operators in a row count too)
    static constexpr std::size_t kWalkFrame = 128;  // bytes of stack a level of the tree's walks takes at most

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

    // A node whose children are complete: its depth, refused beyond kMaxDepth.
    ExprP finish(ExprP e) const {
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

    // A whole number from `lo` to `hi`: the `what` ("length", "seed") of `of` ("varchar", "IDENTITY").
    long long wholeNumber(const std::string& what, const std::string& of, long long lo, long long hi) {
        const Token& n = peek();
        if (n.type != Token::Type::Number || n.money) error("expected the " + what + " of " + of);
        const auto v = tsql::wholeNumber(n.text, lo, hi);
        if (!v)
            error("the " + what + " " + n.text + " of " + of + " is not a whole number from " + std::to_string(lo) + " to " +
                  std::to_string(hi));
        next();
        return *v;
    }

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
    [[noreturn]] void error(const std::string& what) const {
        const Token& t = peek();
        std::string near = t.type == Token::Type::End ? "the end of the text" : "'" + std::string(text_.substr(t.pos, 20)) + "'";
        throw TranslateError(what + " near " + near);
    }
    void expectKw(std::string_view k) {
        if (!kw(k)) error("expected " + std::string(k));
    }
    void expectOp(std::string_view o) {
        if (!op(o)) error("expected '" + std::string(o) + "'");
    }
    std::string name() {
        const Token& t = peek();
        if (t.type != Token::Type::Ident) error("expected a name");
        next();
        return t.text;
    }
    bool reserved(std::size_t ahead = 0) const {
        static constexpr std::string_view kReserved[] = {
            "FROM", "WHERE", "GROUP", "ORDER", "HAVING", "UNION", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS",
            "ON", "AND", "OR", "SET", "VALUES", "SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "ALTER", "DROP",
            "IF", "ELSE", "BEGIN", "END", "GO", "TRUNCATE", "OUTER", "WITH", "AS", "NOT", "IS", "IN", "LIKE",
            "BETWEEN", "THEN", "WHEN", "CASE", "EXEC", "EXECUTE", "DECLARE", "PRINT", "USE", "COLLATE", "DEFAULT"};
        for (auto r : kReserved)
            if (isKw(r, ahead)) return true;
        return false;
    }

    TableName tableName() {
        std::vector<std::string> parts{name()};
        while (isOp(".")) {
            next();
            if (isOp(".")) {  // db..table
                parts.emplace_back();
                continue;
            }
            parts.push_back(name());
        }
        if (parts.size() > 3) error("a table name has at most three parts");
        TableName n;
        n.name = parts.back();
        if (parts.size() >= 2) n.schema = parts[parts.size() - 2];
        if (parts.size() == 3) n.db = parts[0];
        return n;
    }

    std::size_t startPos() const { return peek().pos; }

    std::shared_ptr<Stmt> statement() {
        const Nested nested(*this);
        const std::size_t start = startPos();
        auto s = std::make_shared<Stmt>();
        if (isKw("SELECT")) {
            s->k = Stmt::K::Select;
            s->select = select();
        } else if (kw("INSERT")) {
            insert(*s);
        } else if (kw("UPDATE")) {
            update(*s);
        } else if (kw("DELETE")) {
            s->k = Stmt::K::Delete;
            kw("FROM");
            s->table = tableName();
            if (isKw("FROM")) error("DELETE with a FROM clause of its own is not supported");
            if (kw("WHERE")) s->where = expr();
        } else if (kw("CREATE")) {
            create(*s);
        } else if (kw("ALTER")) {
            alter(*s);
        } else if (kw("DROP")) {
            if (kw("TABLE")) {
                s->k = Stmt::K::DropTable;
                do s->tables.push_back(tableName());
                while (op(","));
            } else if (kw("INDEX")) {
                s->k = Stmt::K::DropIndex;
                do s->tables.push_back(tableName());
                while (op(","));
            } else {
                error("only DROP TABLE and DROP INDEX are supported");
            }
        } else if (kw("TRUNCATE")) {
            expectKw("TABLE");
            s->k = Stmt::K::Truncate;
            s->table = tableName();
        } else if (kw("IF")) {
            s->k = Stmt::K::If;
            s->cond = expr();
            s->branches.push_back(statement());
            while (op(";")) {}
            if (kw("ELSE")) s->branches.push_back(statement());
        } else if (kw("BEGIN")) {
            if (isKw("TRAN") || isKw("TRANSACTION")) error("transactions inside the statement text are not supported");
            s->k = Stmt::K::Block;
            while (!isKw("END")) {
                if (atEnd()) error("BEGIN without END");
                if (op(";")) continue;
                s->branches.push_back(statement());
            }
            next();
        } else if (kw("SET")) {
            s->k = Stmt::K::Nothing;
            sessionOptions(*s);
        } else {
            error("unsupported statement");
        }
        s->text = std::string(text_.substr(start, peek().pos - start));
        while (!s->text.empty() && std::isspace(static_cast<unsigned char>(s->text.back()))) s->text.pop_back();
        return s;
    }

    // SET options: the statements here always run as the server runs them with the values
    // below, so SET of that value changes nothing and is taken; any other value, or an option
    // not listed, would change answers that this layer does not change, and is refused.
    void sessionOptions(Stmt& s) {
        struct Option {
            std::string_view name;
            bool on;  // the value the statements run by
            std::string_view why;
        };
        static constexpr Option kOptions[] = {
            {"ANSI_NULLS", true, "a comparison with Null is unknown"},
            {"ANSI_WARNINGS", true, "an overflow, a division by zero and text too long for its column fail"},
            {"ARITHABORT", true, "an overflow or a division by zero ends the statement"},
            {"CONCAT_NULL_YIELDS_NULL", true, "text joined with Null is Null"},
            {"QUOTED_IDENTIFIER", true, "text in double quotes is a name"},
            {"NUMERIC_ROUNDABORT", false, "a number with more decimals than its type is rounded"},
            {"NOCOUNT", false, "every statement counts the rows it changes"},
            {"IMPLICIT_TRANSACTIONS", false, "each statement outside a transaction commits on its own"},
        };
        std::vector<const Option*> named;
        do {
            if (peek().type == Token::Type::Variable) error("variables are not supported");
            const std::string n = name();
            const auto known = std::find_if(std::begin(kOptions), std::end(kOptions),
                                            [&](const Option& o) { return iequals(o.name, n); });
            if (known == std::end(kOptions)) throw TranslateError("SET " + upper(n) + " is not supported");
            named.push_back(known);
        } while (op(","));
        bool on = false;
        if (kw("ON")) on = true;
        else if (!kw("OFF")) error("expected ON or OFF");
        for (const Option* o : named) {
            // NOCOUNT changes no answer, only whether a caller shows the rows counted.
            if (o->name == "NOCOUNT") {
                s.noCount = on;
                continue;
            }
            if (o->on != on)
                throw TranslateError("SET " + std::string(o->name) + (on ? " ON" : " OFF") +
                                     " is not supported: the statements run with " + std::string(o->name) +
                                     (o->on ? " ON" : " OFF") + " (" + std::string(o->why) + ")");
        }
    }

    void insert(Stmt& s) {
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

    void update(Stmt& s) {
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

    // `textLength`: the length of a text type written without one (1 in a declaration, 30 in
    // CAST and CONVERT, as SQL Server has it).
    SqlType dataType(int textLength = 1) {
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

    KeyDef keyConstraint(std::string constraintName) {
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
    std::vector<std::string> keyColumns() {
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
    void storageOptions() {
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
    void columnCollation(const SqlType& type) {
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

    ColumnDef columnDef() {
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

    void create(Stmt& s) {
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

    void alter(Stmt& s) {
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

    std::unique_ptr<SelectStmt> select() {
        const Nested nested(*this);
        // A subquery's expressions nest their CASE expressions of their own.
        const int outerCases = std::exchange(caseNesting_, 0);
        auto s = selectBody();
        caseNesting_ = outerCases;
        return s;
    }

    std::unique_ptr<SelectStmt> selectBody() {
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

    TableRef tableRef() {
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

    // Expressions, loosest first: OR, AND, NOT, comparison, + -, * / %, unary, primary.
    ExprP expr() {
        const Nested nested(*this);
        return orExpr();
    }

    static ExprP make(Expr::K k, std::string text = {}) {
        auto e = std::make_unique<Expr>();
        e->k = k;
        e->text = std::move(text);
        return e;
    }
    ExprP binary(std::string o, ExprP l, ExprP r) const {
        auto e = make(Expr::K::Binary, std::move(o));
        e->args.push_back(std::move(l));
        e->args.push_back(std::move(r));
        return finish(std::move(e));
    }

    ExprP orExpr() {
        ExprP l = andExpr();
        while (kw("OR")) l = binary("OR", std::move(l), andExpr());
        return l;
    }
    ExprP andExpr() {
        ExprP l = notExpr();
        while (kw("AND")) l = binary("AND", std::move(l), notExpr());
        return l;
    }
    ExprP notExpr() {
        if (kw("NOT")) {
            const Nested nested(*this);
            auto e = make(Expr::K::Unary, "NOT");
            e->args.push_back(notExpr());
            return finish(std::move(e));
        }
        return comparison();
    }
    ExprP comparison() {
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
    ExprP additive() {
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
    ExprP multiplicative() {
        ExprP l = unary();
        while (isOp("*") || isOp("/") || isOp("%")) {
            std::string o = next().text;
            l = binary(o, std::move(l), unary());
        }
        return l;
    }
    // An expression's COLLATE clause: the comparisons of an expression are those of the
    // database's collation, and no expression carries another.
    ExprP uncollated(ExprP e) {
        if (isKw("COLLATE"))
            error("COLLATE is not supported in an expression: text compares by the database's collation " +
                  std::string(kDatabaseCollation));
        return e;
    }

    ExprP unary() {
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
    ExprP primary() {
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
    ExprP caseExpr() {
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
};

}  // namespace

std::vector<std::shared_ptr<const Stmt>> parseBatch(std::string_view sql, int& parameterCount) {
    parameterCount = 0;
    Parser p(sql, lex(sql, parameterCount));
    return p.batch();
}

const std::string& sourceText(const Stmt& stmt) { return stmt.text; }

std::vector<std::string> splitBatches(std::string_view script) {
    std::vector<std::string> out;
    std::string current;
    std::size_t pos = 0;
    while (pos <= script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) end = script.size();
        const std::string_view line = script.substr(pos, end - pos);
        std::size_t a = 0, b = line.size();
        while (a < b && std::isspace(static_cast<unsigned char>(line[a]))) ++a;
        while (b > a && std::isspace(static_cast<unsigned char>(line[b - 1]))) --b;
        if (iequals(line.substr(a, b - a), "GO")) {
            out.push_back(std::move(current));
            current.clear();
        } else {
            current.append(line);
            current.push_back('\n');
        }
        if (end == script.size()) break;
        pos = end + 1;
    }
    out.push_back(std::move(current));
    std::vector<std::string> batches;
    for (auto& b : out)
        if (b.find_first_not_of(" \t\r\n") != std::string::npos) batches.push_back(std::move(b));
    return batches;
}

}  // namespace tsql::detail
