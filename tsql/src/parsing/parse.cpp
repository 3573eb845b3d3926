// T-SQL text parsed: the entry points (the statements of a batch, the batches of a script at
// its GO lines), the parser's statements by kind, each read by the member of its purpose, and
// the helpers over the tokens that every part of the grammar shares.
#include "parsing/parser.h"

#include <cctype>
#include <string>
#include <vector>

namespace tsql::detail {

std::vector<std::shared_ptr<const Stmt>> Parser::batch() {
    std::vector<std::shared_ptr<const Stmt>> out;
    while (!atEnd()) {
        if (op(";")) continue;
        out.push_back(statement());
    }
    return out;
}

std::shared_ptr<Stmt> Parser::statement() {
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
        remove(*s);
    } else if (kw("CREATE")) {
        create(*s);
    } else if (kw("ALTER")) {
        alter(*s);
    } else if (kw("DROP")) {
        drop(*s);
    } else if (kw("TRUNCATE")) {
        truncate(*s);
    } else if (kw("IF")) {
        ifElse(*s);
    } else if (kw("BEGIN")) {
        block(*s);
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

// A whole number from `lo` to `hi`: the `what` ("length", "seed") of `of` ("varchar", "IDENTITY").
long long Parser::wholeNumber(const std::string& what, const std::string& of, long long lo, long long hi) {
    const Token& n = peek();
    if (n.type != Token::Type::Number || n.money) error("expected the " + what + " of " + of);
    const auto v = tsql::wholeNumber(n.text, lo, hi);
    if (!v)
        error("the " + what + " " + n.text + " of " + of + " is not a whole number from " + std::to_string(lo) + " to " +
              std::to_string(hi));
    next();
    return *v;
}

void Parser::error(const std::string& what) const {
    const Token& t = peek();
    std::string near = t.type == Token::Type::End ? "the end of the text" : "'" + std::string(text_.substr(t.pos, 20)) + "'";
    throw TranslateError(what + " near " + near);
}

void Parser::expectKw(std::string_view k) {
    if (!kw(k)) error("expected " + std::string(k));
}

void Parser::expectOp(std::string_view o) {
    if (!op(o)) error("expected '" + std::string(o) + "'");
}

std::string Parser::name() {
    const Token& t = peek();
    if (t.type != Token::Type::Ident) error("expected a name");
    next();
    return t.text;
}

// Words that end what comes before them, so that a name written without AS is never read as
// one of them: an alias (`SELECT a b`, `FROM t x`) or a name assigned (`SELECT x = 1`). Each
// is a reserved keyword of T-SQL. Some begin a statement, which may follow another without a
// ';': EXEC, EXECUTE, DECLARE, PRINT and USE begin statements that this layer does not carry,
// and they stay here so that `SELECT a FROM t PRINT 'x'` is refused at PRINT as the statement
// it is, and `SELECT 1 PRINT` is refused as the server refuses it, not read as an alias.
bool Parser::reserved(std::size_t ahead) const {
    static constexpr std::string_view kReserved[] = {
        "FROM", "WHERE", "GROUP", "ORDER", "HAVING", "UNION", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS",
        "ON", "AND", "OR", "SET", "VALUES", "SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "ALTER", "DROP",
        "IF", "ELSE", "BEGIN", "END", "GO", "TRUNCATE", "OUTER", "WITH", "AS", "NOT", "IS", "IN", "LIKE",
        "BETWEEN", "THEN", "WHEN", "CASE", "EXEC", "EXECUTE", "DECLARE", "PRINT", "USE", "COLLATE", "DEFAULT"};
    for (auto r : kReserved)
        if (isKw(r, ahead)) return true;
    return false;
}

TableName Parser::tableName() {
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
