// Lexer, parser and name resolution: turns script text into the tree of internal.h.
#include <algorithm>
#include <cmath>
#include <set>

#include "internal.h"

namespace vbs {
namespace {

enum class T { End, Newline, Colon, Ident, Number, String, Date, LParen, RParen, Comma, Dot, Op };

struct Token {
    T type = T::End;
    std::string text;   // as written
    std::string low;    // lower-case (identifiers and operators)
    Value value;        // literals
    int line = 1, col = 1;
};

const std::set<std::string, std::less<>>& reserved() {
    static const std::set<std::string, std::less<>> words = {
            "and", "byref", "byval", "call", "case", "class", "const", "dim", "do", "each", "else", "elseif",
            "empty", "end", "eqv", "erase", "exit", "false", "for", "function", "get", "goto", "if", "imp",
            "in", "is", "let", "loop", "me", "mod", "new", "next", "not", "nothing", "null", "on", "option",
            "or", "preserve", "private", "public", "redim", "rem", "resume", "select", "set", "step", "sub",
            "then", "to", "true", "until", "wend", "while", "with", "xor"};
    return words;
}

[[noreturn]] void syntax(int number, int line, int col, const std::string& name) {
    throw SyntaxError(number, errorText(number), line, col, name);
}

class Lexer {
public:
    Lexer(std::string_view src, const std::string& name) : s_(src), name_(name) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        while (true) {
            Token t = next(out);
            bool end = t.type == T::End;
            out.push_back(std::move(t));
            if (end) break;
        }
        return out;
    }

private:
    std::string_view s_;
    const std::string& name_;
    std::size_t p_ = 0;
    int line_ = 1;
    std::size_t lineStart_ = 0;

    int col() const { return static_cast<int>(p_ - lineStart_) + 1; }
    char peek(std::size_t k = 0) const { return p_ + k < s_.size() ? s_[p_ + k] : '\0'; }
    void newline() {
        if (peek() == '\r' && peek(1) == '\n') ++p_;
        ++p_;
        ++line_;
        lineStart_ = p_;
    }
    static bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
    static bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
    void skipToEol() {
        while (p_ < s_.size() && peek() != '\n' && peek() != '\r') ++p_;
    }

    Token next(const std::vector<Token>& prev) {
        for (;;) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\f' || c == '\v') { ++p_; continue; }
            if (c == '_' && !identChar(peek(1))) {
                // Line continuation: '_' followed by blanks and the line end.
                std::size_t q = p_ + 1;
                while (q < s_.size() && (s_[q] == ' ' || s_[q] == '\t')) ++q;
                if (q >= s_.size() || s_[q] == '\n' || s_[q] == '\r') {
                    p_ = q;
                    if (p_ < s_.size()) newline();
                    continue;
                }
                syntax(1032, line_, col(), name_);
            }
            if (c == '\'') { skipToEol(); continue; }
            break;
        }
        Token t;
        t.line = line_;
        t.col = col();
        char c = peek();
        if (p_ >= s_.size()) { t.type = T::End; return t; }
        if (c == '\n' || c == '\r') { newline(); t.type = T::Newline; return t; }
        if (c == ':') { ++p_; t.type = T::Colon; return t; }
        if (c == '(') { ++p_; t.type = T::LParen; return t; }
        if (c == ')') { ++p_; t.type = T::RParen; return t; }
        if (c == ',') { ++p_; t.type = T::Comma; return t; }
        if (c == '"') return stringLit(t);
        if (c == '#') return dateLit(t);
        bool afterValue = !prev.empty() && (prev.back().type == T::Ident || prev.back().type == T::RParen);
        if (c == '.' && !(std::isdigit(static_cast<unsigned char>(peek(1))) && !afterValue)) {
            ++p_;
            t.type = T::Dot;
            return t;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return number(t);
        if (c == '&' && (peek(1) == 'h' || peek(1) == 'H' || peek(1) == 'o' || peek(1) == 'O' ||
                         (peek(1) >= '0' && peek(1) <= '7'))) return radix(t);
        if (identStart(c)) {
            std::size_t b = p_;
            while (identChar(peek())) ++p_;
            t.type = T::Ident;
            t.text = std::string(s_.substr(b, p_ - b));
            t.low = lower(t.text);
            if (t.text.size() > 255) syntax(1030, t.line, t.col, name_);
            if (t.low == "rem") {
                bool stmtStart = prev.empty() || prev.back().type == T::Newline || prev.back().type == T::Colon ||
                                 (prev.back().type == T::Ident && (prev.back().low == "then" || prev.back().low == "else"));
                if (stmtStart) { skipToEol(); return next(prev); }
            }
            return t;
        }
        t.type = T::Op;
        auto two = [&](const char* op) { return peek() == op[0] && peek(1) == op[1]; };
        for (const char* op : {"<>", "<=", ">=", "=<", "=>", "><"}) {
            if (two(op)) {
                p_ += 2;
                std::string o = op;
                if (o == "=<") o = "<=";
                if (o == "=>") o = ">=";
                if (o == "><") o = "<>";
                t.text = t.low = o;
                return t;
            }
        }
        if (std::string_view("=<>+-*/\\^&").find(c) != std::string_view::npos) {
            ++p_;
            t.text = t.low = std::string(1, c);
            return t;
        }
        syntax(1032, line_, col(), name_);
    }

    Token stringLit(Token t) {
        ++p_;
        std::string v;
        for (;;) {
            if (p_ >= s_.size() || peek() == '\n' || peek() == '\r') syntax(1033, t.line, t.col, name_);
            char c = peek();
            if (c == '"') {
                if (peek(1) == '"') { v += '"'; p_ += 2; continue; }
                ++p_;
                break;
            }
            v += c;
            ++p_;
        }
        t.type = T::String;
        t.value = Value(std::move(v));
        return t;
    }

    Token dateLit(Token t) {
        ++p_;
        std::size_t b = p_;
        while (p_ < s_.size() && peek() != '#' && peek() != '\n' && peek() != '\r') ++p_;
        if (peek() != '#') syntax(1032, t.line, t.col, name_);
        auto d = parseDate(s_.substr(b, p_ - b), 1033);  // date literals are always read as en-US
        ++p_;
        if (!d) syntax(1031, t.line, t.col, name_);
        t.type = T::Date;
        t.value = Value::date(*d);
        return t;
    }

    Token number(Token t) {
        std::size_t b = p_;
        bool isFloat = false;
        while (std::isdigit(static_cast<unsigned char>(peek()))) ++p_;
        if (peek() == '.') {
            isFloat = true;
            ++p_;
            while (std::isdigit(static_cast<unsigned char>(peek()))) ++p_;
        }
        if ((peek() == 'e' || peek() == 'E') &&
            (std::isdigit(static_cast<unsigned char>(peek(1))) ||
             ((peek(1) == '+' || peek(1) == '-') && std::isdigit(static_cast<unsigned char>(peek(2)))))) {
            isFloat = true;
            p_ += 2;
            while (std::isdigit(static_cast<unsigned char>(peek()))) ++p_;
        }
        std::string txt(s_.substr(b, p_ - b));
        double d = std::strtod(txt.c_str(), nullptr);
        t.type = T::Number;
        if (!isFloat && d <= 32767) t.value = Value(static_cast<std::int16_t>(d));
        else if (!isFloat && d <= 2147483647.0) t.value = Value(static_cast<std::int32_t>(d));
        else t.value = Value(d);
        return t;
    }

    Token radix(Token t) {
        ++p_;
        int base = 8;
        if (peek() == 'h' || peek() == 'H') { base = 16; ++p_; }
        else if (peek() == 'o' || peek() == 'O') ++p_;
        std::uint64_t v = 0;
        int digits = 0;
        for (;;) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(peek())));
            int dv = (c >= '0' && c <= '9') ? c - '0' : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (dv < 0 || dv >= base) break;
            v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(dv);
            ++digits;
            ++p_;
            if (v > 0xFFFFFFFFull) syntax(1031, t.line, t.col, name_);
        }
        if (digits == 0) syntax(1031, t.line, t.col, name_);
        // A trailing '&' makes the literal a Long: &HFFFF is the Integer -1, &HFFFF& the Long 65535.
        bool asLong = peek() == '&';
        if (asLong) ++p_;
        t.type = T::Number;
        if (v <= 0xFFFF && !asLong) t.value = Value(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
        else t.value = Value(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
        return t;
    }
};

// ---------------------------------------------------------------------------

struct ProcDecl {
    Proc* proc;
    std::vector<std::string> params;  // lower-case
};

class Parser {
public:
    Parser(std::vector<Token> toks, Script::Impl& out) : t_(std::move(toks)), out_(out) {}

    void run() {
        skipSeparators();
        while (!at(T::End)) {
            if (isKw("option")) {
                advance();
                expectKw("explicit", 1002);
                out_.optionExplicit = true;
            } else if (isKw("function") || isKw("sub") ||
                       ((isKw("public") || isKw("private")) && (isKwAt(1, "function") || isKwAt(1, "sub")))) {
                parseProc();
            } else if ((isKw("public") || isKw("private")) && !isKwAt(1, "const")) {
                advance();
                parseDimList(out_.global.body, globalDims_);
            } else {
                auto st = parseStatement(true);
                if (st) out_.global.body.push_back(std::move(st));
            }
            endOfStatement();
        }
    }

    std::vector<ProcDecl> procDecls;
    std::vector<std::pair<std::string, ExprP>> globalConsts;  // in order
    std::vector<std::pair<std::string, std::vector<ExprP>>> globalDims_;

private:
    std::vector<Token> t_;
    Script::Impl& out_;
    std::size_t i_ = 0;
    std::vector<std::pair<std::string, ExprP>>* consts_ = &globalConsts;
    std::vector<std::pair<std::string, std::vector<ExprP>>>* dims_ = &globalDims_;
    bool inProc_ = false;
    bool inFunction_ = false;
    int forDepth_ = 0, doDepth_ = 0;

    const Token& cur() const { return t_[i_]; }
    const Token& ahead(std::size_t k) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
    bool at(T type) const { return cur().type == type; }
    bool isKw(std::string_view kw) const { return cur().type == T::Ident && cur().low == kw; }
    bool isKwAt(std::size_t k, std::string_view kw) const { return ahead(k).type == T::Ident && ahead(k).low == kw; }
    bool isOp(std::string_view op) const { return cur().type == T::Op && cur().low == op; }
    void advance() { if (i_ + 1 < t_.size()) ++i_; }
    [[noreturn]] void fail(int number) const { syntax(number, cur().line, cur().col, out_.name); }

    // Nesting: blocks in blocks, operands in operands, members of members. The tree that the
    // parser builds is walked recursively by the resolver, the interpreter and its own
    // destructor, so its height is bounded, and so is the parser's own recursion by the
    // stack left: deeper text is a compile error "Out of stack space" at the token that
    // went too deep.
    static constexpr int kMaxNesting = 512;
    int nesting_ = 0;
    void nest(int levels = 1) {
        nesting_ += levels;
        if (nesting_ > kMaxNesting || stackExhausted()) fail(28);
    }
    void unnest(int levels = 1) { nesting_ -= levels; }
    void expectKw(std::string_view kw, int err) { if (!isKw(kw)) fail(err); advance(); }
    void expect(T type, int err) { if (!at(type)) fail(err); advance(); }
    bool atStatementEnd() const { return at(T::Newline) || at(T::Colon) || at(T::End) || isKw("else"); }
    void skipSeparators() { while (at(T::Newline) || at(T::Colon)) advance(); }
    void endOfStatement() {
        if (!(at(T::Newline) || at(T::Colon) || at(T::End))) fail(1025);
        skipSeparators();
    }

    std::string identifier() {
        if (!at(T::Ident) || reserved().count(cur().low)) fail(1010);
        std::string s = cur().text;
        advance();
        return s;
    }

    ExprP node(Ek k) {
        auto e = std::make_unique<Expr>();
        e->kind = k;
        e->line = cur().line;
        return e;
    }

    // --- procedures -----------------------------------------------------------
    void parseProc() {
        if (isKw("public") || isKw("private")) advance();
        bool isFunc = isKw("function");
        advance();
        out_.procs.emplace_back();
        Proc& p = out_.procs.back();
        p.line = cur().line;
        p.name = identifier();
        p.isFunction = isFunc;
        ProcDecl decl{nullptr, {}};
        if (at(T::LParen)) {
            advance();
            while (!at(T::RParen)) {
                bool byRef = true;
                if (isKw("byval")) { byRef = false; advance(); }
                else if (isKw("byref")) advance();
                std::string pn = identifier();
                if (at(T::LParen)) { advance(); expect(T::RParen, 1006); }
                decl.params.push_back(lower(pn));
                p.byRef.push_back(byRef);
                if (at(T::Comma)) { advance(); continue; }
                if (!at(T::RParen)) fail(1006);
            }
            advance();
        }
        p.paramCount = static_cast<int>(decl.params.size());
        std::string key = lower(p.name);
        if (out_.procIndex.count(key)) syntax(1041, p.line, 1, out_.name);
        out_.procIndex[key] = static_cast<int>(out_.procs.size() - 1);
        endOfStatement();
        std::vector<std::pair<std::string, ExprP>> consts;
        std::vector<std::pair<std::string, std::vector<ExprP>>> dims;
        consts_ = &consts;
        dims_ = &dims;
        inProc_ = true;
        inFunction_ = isFunc;
        Block body = parseBlock({"end"});
        expectKw("end", 1014);
        expectKw(isFunc ? "function" : "sub", isFunc ? 1015 : 1016);
        Proc& q = out_.procs.back();  // the vector did not grow meanwhile (no nested procedures)
        q.body = std::move(body);
        decl.proc = nullptr;
        procDecls.push_back(std::move(decl));
        procLocals.push_back({std::move(consts), std::move(dims)});
        consts_ = &globalConsts;
        dims_ = &globalDims_;
        inProc_ = false;
    }

public:
    struct LocalDecls {
        std::vector<std::pair<std::string, ExprP>> consts;
        std::vector<std::pair<std::string, std::vector<ExprP>>> dims;
    };
    std::vector<LocalDecls> procLocals;

private:
    // --- statements -------------------------------------------------------------
    Block parseBlock(std::initializer_list<std::string_view> terminators) {
        Block b;
        skipSeparators();
        for (;;) {
            if (at(T::End)) return b;
            if (cur().type == T::Ident) {
                for (auto term : terminators)
                    if (cur().low == term) return b;
            }
            auto st = parseStatement(false);
            if (st) b.push_back(std::move(st));
            endOfStatement();
        }
    }

    std::unique_ptr<Stmt> stmt(Sk k) {
        auto s = std::make_unique<Stmt>();
        s->kind = k;
        s->line = cur().line;
        return s;
    }

    void parseDimList(Block& /*body*/, std::vector<std::pair<std::string, std::vector<ExprP>>>& dims) {
        for (;;) {
            std::string n = identifier();
            std::vector<ExprP> bounds;
            if (at(T::LParen)) {
                advance();
                if (!at(T::RParen)) {
                    for (;;) {
                        bounds.push_back(parseExpr(0));
                        if (at(T::Comma)) { advance(); continue; }
                        break;
                    }
                }
                expect(T::RParen, 1006);
                if (bounds.empty()) bounds.push_back(nullptr);  // "Dim a()": a dynamic array without elements until ReDim
            }
            dims.emplace_back(n, std::move(bounds));
            if (at(T::Comma)) { advance(); continue; }
            break;
        }
    }

    std::unique_ptr<Stmt> parseStatement(bool topLevel) {
        nest();
        auto st = parseStatementAt(topLevel);
        unnest();
        return st;
    }

    std::unique_ptr<Stmt> parseStatementAt(bool topLevel) {
        if (cur().type != T::Ident) {
            if (at(T::Dot)) fail(1024);
            fail(1024);
        }
        const std::string& kw = cur().low;
        if (kw == "dim" || ((kw == "private" || kw == "public") && topLevel)) {
            advance();
            parseDimList(out_.global.body, *dims_);
            return nullptr;
        }
        if (kw == "const" || ((kw == "private" || kw == "public") && isKwAt(1, "const"))) {
            if (kw != "const") advance();
            advance();
            for (;;) {
                std::string n = identifier();
                if (!isOp("=")) fail(1011);
                advance();
                consts_->emplace_back(n, parseExpr(0));
                if (at(T::Comma)) { advance(); continue; }
                break;
            }
            return nullptr;
        }
        if (kw == "redim") return parseReDim();
        if (kw == "erase") {
            auto s = stmt(Sk::Erase);
            advance();
            auto e = node(Ek::Name);
            e->name = identifier();
            s->redims.emplace_back(std::move(e), std::vector<ExprP>{});
            return s;
        }
        if (kw == "if") return parseIf();
        if (kw == "for") return parseFor();
        if (kw == "do") return parseDo();
        if (kw == "while") {
            auto s = stmt(Sk::While);
            advance();
            s->expr = parseExpr(0);
            ++doDepth_;
            s->body = parseBlock({"wend"});
            --doDepth_;
            expectKw("wend", 1018);
            return s;
        }
        if (kw == "select") return parseSelect();
        if (kw == "exit") {
            auto s = stmt(Sk::Exit);
            advance();
            if (isKw("for")) { if (!forDepth_) fail(1039); s->exit = ExitKind::For; }
            else if (isKw("do")) { if (!doDepth_) fail(1039); s->exit = ExitKind::Do; }
            else if (isKw("function")) { if (!inProc_ || !inFunction_) fail(1039); s->exit = ExitKind::Proc; }
            else if (isKw("sub")) { if (!inProc_ || inFunction_) fail(1039); s->exit = ExitKind::Proc; }
            else fail(1039);
            advance();
            return s;
        }
        if (kw == "on") {
            advance();
            expectKw("error", 1002);
            if (isKw("resume")) {
                advance();
                expectKw("next", 1002);
                return stmt(Sk::OnErrorResume);
            }
            expectKw("goto", 1002);
            if (!(at(T::Number) && cur().value.rawInt() == 0 && cur().value.type() == Type::Integer)) fail(1002);
            advance();
            return stmt(Sk::OnErrorGoto0);
        }
        if (kw == "set") {
            auto s = stmt(Sk::Set);
            advance();
            s->target = parseTarget();
            if (!isOp("=")) fail(1011);
            advance();
            s->expr = parseExpr(0);
            return s;
        }
        if (kw == "call") {
            auto s = stmt(Sk::Call);
            advance();
            s->target = parseTarget();
            return s;
        }
        if (kw == "function" || kw == "sub") fail(1024);  // nested procedures
        if (kw == "class" || kw == "with" || kw == "property") fail(1024);
        if (kw == "end" || kw == "next" || kw == "loop" || kw == "wend" || kw == "else" || kw == "elseif" ||
            kw == "case") fail(1024);
        if (kw == "option") fail(1042);
        return parseSimple();
    }

    std::unique_ptr<Stmt> parseReDim() {
        auto s = stmt(Sk::ReDim);
        advance();
        if (isKw("preserve")) { s->preserve = true; advance(); }
        for (;;) {
            auto e = node(Ek::Name);
            e->name = identifier();
            expect(T::LParen, 1005);
            std::vector<ExprP> bounds;
            for (;;) {
                bounds.push_back(parseExpr(0));
                if (at(T::Comma)) { advance(); continue; }
                break;
            }
            expect(T::RParen, 1006);
            dims_->emplace_back(e->name, std::vector<ExprP>{});  // ReDim declares the name, Empty until it runs
            s->redims.emplace_back(std::move(e), std::move(bounds));
            if (at(T::Comma)) { advance(); continue; }
            break;
        }
        return s;
    }

    // Single statements of a one-line If, separated by ':'.
    Block parseLineStatements() {
        Block b;
        for (;;) {
            if (at(T::Newline) || at(T::End) || isKw("else")) break;
            if (at(T::Colon)) { advance(); continue; }
            auto st = parseStatement(false);
            if (st) b.push_back(std::move(st));
            if (!(at(T::Colon) || at(T::Newline) || at(T::End) || isKw("else"))) fail(1025);
        }
        return b;
    }

    std::unique_ptr<Stmt> parseIf() {
        auto s = stmt(Sk::If);
        advance();
        auto cond = parseExpr(0);
        expectKw("then", 1017);
        if (!at(T::Newline) && !at(T::End)) {
            // One-line form: If c Then a : b Else c : d
            Block thenB = parseLineStatements();
            s->branches.emplace_back(std::move(cond), std::move(thenB));
            if (isKw("else")) {
                advance();
                s->hasElse = true;
                s->elseBody = parseLineStatements();
            }
            if (isKw("end") && isKwAt(1, "if")) { advance(); advance(); }
            return s;
        }
        Block thenB = parseBlock({"elseif", "else", "end"});
        s->branches.emplace_back(std::move(cond), std::move(thenB));
        for (;;) {
            if (isKw("elseif")) {
                advance();
                auto c = parseExpr(0);
                expectKw("then", 1017);
                Block b = parseBlock({"elseif", "else", "end"});
                s->branches.emplace_back(std::move(c), std::move(b));
                continue;
            }
            if (isKw("else")) {
                advance();
                s->hasElse = true;
                s->elseBody = parseBlock({"end"});
            }
            break;
        }
        if (!isKw("end")) fail(1014);
        advance();
        expectKw("if", 1012);
        return s;
    }

    std::unique_ptr<Stmt> parseFor() {
        advance();
        if (isKw("each")) {
            auto s = stmt(Sk::ForEach);
            advance();
            auto v = node(Ek::Name);
            v->name = identifier();
            s->target = std::move(v);
            expectKw("in", 1046);
            s->expr = parseExpr(0);
            parseForBody(*s);
            return s;
        }
        auto s = stmt(Sk::For);
        auto v = node(Ek::Name);
        v->name = identifier();
        s->target = std::move(v);
        if (!isOp("=")) fail(1011);
        advance();
        s->expr = parseExpr(0);
        expectKw("to", 1013);
        s->to = parseExpr(0);
        if (isKw("step")) {
            advance();
            s->step = parseExpr(0);
        }
        parseForBody(*s);
        return s;
    }

    // The body of a For or For Each loop up to its Next (which may name the variable).
    void parseForBody(Stmt& s) {
        ++forDepth_;
        s.body = parseBlock({"next"});
        --forDepth_;
        expectKw("next", 1020);
        if (at(T::Ident) && !reserved().count(cur().low)) advance();
    }

    std::unique_ptr<Stmt> parseDo() {
        auto s = stmt(Sk::Do);
        advance();
        if (isKw("while") || isKw("until")) {
            s->loop = isKw("while") ? LoopKind::WhileTop : LoopKind::UntilTop;
            advance();
            s->expr = parseExpr(0);
        }
        ++doDepth_;
        s->body = parseBlock({"loop"});
        --doDepth_;
        expectKw("loop", 1019);
        if (isKw("while") || isKw("until")) {
            if (s->loop != LoopKind::None) fail(1025);
            s->loop = isKw("while") ? LoopKind::WhileBottom : LoopKind::UntilBottom;
            advance();
            s->expr = parseExpr(0);
        }
        return s;
    }

    std::unique_ptr<Stmt> parseSelect() {
        auto s = stmt(Sk::Select);
        advance();
        expectKw("case", 1021);
        s->expr = parseExpr(0);
        endOfStatement();
        while (isKw("case")) {
            advance();
            if (isKw("else")) {
                advance();
                s->hasElse = true;
                s->elseBody = parseBlock({"end"});
                break;
            }
            std::vector<ExprP> values;
            for (;;) {
                values.push_back(parseExpr(0));
                if (at(T::Comma)) { advance(); continue; }
                break;
            }
            // A Case takes a list of values only: "Case 1 To 5" and "Case Is > 3" are not the language's.
            if (!(at(T::Newline) || at(T::Colon))) fail(1025);
            Block b = parseBlock({"case", "end"});
            s->cases.emplace_back(std::move(values), std::move(b));
        }
        if (!isKw("end")) fail(1014);
        advance();
        expectKw("select", 1022);
        return s;
    }

    // A call or assignment that starts with a name.
    std::unique_ptr<Stmt> parseSimple() {
        int line = cur().line;
        ExprP target = parseTarget();
        if (isOp("=")) {
            auto s = std::make_unique<Stmt>();
            s->kind = Sk::Let;
            s->line = line;
            advance();
            s->target = std::move(target);
            s->expr = parseExpr(0);
            return s;
        }
        auto s = std::make_unique<Stmt>();
        s->kind = Sk::Call;
        s->line = line;
        if (atStatementEnd()) {
            if (target->hasArgs && target->args.size() > 1) fail(1044);
            if (target->hasArgs && target->args.size() == 1) {
                // "Foo (x)": the parentheses belong to the argument, which is passed by value.
                auto p = std::make_unique<Expr>();
                p->kind = Ek::Paren;
                p->line = line;
                p->lhs = std::move(target->args[0]);
                target->args[0] = std::move(p);
            }
            s->target = std::move(target);
            return s;
        }
        std::vector<ExprP> args;
        if (target->hasArgs) {
            // "Foo (a) + 1, b": the parenthesised part starts the first argument.
            if (target->args.size() != 1) fail(1044);
            auto p = std::make_unique<Expr>();
            p->kind = Ek::Paren;
            p->line = line;
            p->lhs = std::move(target->args[0]);
            target->args.clear();
            target->hasArgs = false;
            args.push_back(parseBinaryRest(std::move(p), 0));
            if (at(T::Comma)) {
                advance();
                parseArgList(args, false);
            }
        } else {
            parseArgList(args, false);
        }
        if (!atStatementEnd()) fail(1025);
        target->hasArgs = true;
        target->args = std::move(args);
        s->target = std::move(target);
        return s;
    }

    void parseArgList(std::vector<ExprP>& args, bool inParens) {
        for (;;) {
            if (at(T::Comma)) {
                args.push_back(node(Ek::Missing));
                advance();
                continue;
            }
            if (inParens ? at(T::RParen) : atStatementEnd()) {
                if (!args.empty()) args.push_back(node(Ek::Missing));
                break;
            }
            args.push_back(parseExpr(0));
            if (at(T::Comma)) { advance(); continue; }
            break;
        }
    }

    // name, name(args), name.member(args)...
    ExprP parseTarget() {
        auto e = node(Ek::Name);
        e->name = identifier();
        return parsePostfix(std::move(e));
    }

    ExprP parsePostfix(ExprP e) {
        int levels = 0;  // each member puts the expression before it one level deeper
        for (;;) {
            if (at(T::LParen)) {
                if (e->hasArgs || (e->kind != Ek::Name && e->kind != Ek::Member)) {
                    // The value of a call or an element, indexed in turn: one level deeper.
                    nest();
                    ++levels;
                    auto x = node(Ek::Element);
                    advance();
                    parseArgList(x->args, true);
                    expect(T::RParen, 1006);
                    x->hasArgs = true;
                    x->base = std::move(e);
                    e = std::move(x);
                    continue;
                }
                advance();
                std::vector<ExprP> args;
                parseArgList(args, true);
                expect(T::RParen, 1006);
                e->hasArgs = true;
                e->args = std::move(args);
                continue;
            }
            if (at(T::Dot)) {
                advance();
                if (!at(T::Ident)) fail(1010);
                nest();
                ++levels;
                auto m = node(Ek::Member);
                m->name = cur().text;
                advance();
                m->base = std::move(e);
                e = std::move(m);
                continue;
            }
            unnest(levels);
            return e;
        }
    }

    // --- expressions ----------------------------------------------------------
    static int precedence(const Token& t, Op& op) {
        if (t.type == T::Op) {
            const std::string& o = t.low;
            if (o == "^") { op = Op::Pow; return 14; }
            if (o == "*") { op = Op::Mul; return 12; }
            if (o == "/") { op = Op::Div; return 12; }
            if (o == "\\") { op = Op::IntDiv; return 11; }
            if (o == "+") { op = Op::Add; return 9; }
            if (o == "-") { op = Op::Sub; return 9; }
            if (o == "&") { op = Op::Concat; return 8; }
            if (o == "=") { op = Op::Eq; return 7; }
            if (o == "<>") { op = Op::Ne; return 7; }
            if (o == "<") { op = Op::Lt; return 7; }
            if (o == ">") { op = Op::Gt; return 7; }
            if (o == "<=") { op = Op::Le; return 7; }
            if (o == ">=") { op = Op::Ge; return 7; }
            return -1;
        }
        if (t.type == T::Ident) {
            const std::string& o = t.low;
            if (o == "mod") { op = Op::Mod; return 10; }
            if (o == "is") { op = Op::Is; return 7; }
            if (o == "and") { op = Op::And; return 5; }
            if (o == "or") { op = Op::Or; return 4; }
            if (o == "xor") { op = Op::Xor; return 3; }
            if (o == "eqv") { op = Op::Eqv; return 2; }
            if (o == "imp") { op = Op::Imp; return 1; }
        }
        return -1;
    }

    ExprP parseExpr(int minPrec) { return parseBinaryRest(parseUnary(), minPrec); }

    ExprP parseBinaryRest(ExprP lhs, int minPrec) {
        int levels = 0;  // each operator puts the operands before it one level deeper
        for (;;) {
            Op op{};
            int prec = precedence(cur(), op);
            if (prec < 0 || prec < minPrec) {
                unnest(levels);
                return lhs;
            }
            nest();
            ++levels;
            auto b = node(Ek::Binary);
            advance();
            b->op = op;
            b->lhs = std::move(lhs);
            b->rhs = parseExpr(prec + 1);
            lhs = std::move(b);
        }
    }

    ExprP parseUnary() {
        nest();
        auto e = parseUnaryAt();
        unnest();
        return e;
    }

    ExprP parseUnaryAt() {
        if (isKw("not")) {
            auto u = node(Ek::Unary);
            advance();
            u->op = Op::Not;
            u->lhs = parseExpr(7);
            return u;
        }
        if (isOp("-") || isOp("+")) {
            // The sign binds tighter than every binary operator, '^' included: -3 ^ 2 is 9, as the
            // language's own table of operator precedence orders negation before exponentiation.
            bool neg = isOp("-");
            auto u = node(Ek::Unary);
            advance();
            auto operand = parseUnary();
            if (!neg) return operand;
            u->op = Op::Neg;
            u->lhs = std::move(operand);
            return u;
        }
        return parsePrimary();
    }

    ExprP parsePrimary() {
        const Token& t = cur();
        if (t.type == T::Number || t.type == T::String || t.type == T::Date) {
            auto e = node(Ek::Literal);
            e->value = t.value;
            e->hard = true;
            advance();
            return e;
        }
        if (t.type == T::LParen) {
            auto e = node(Ek::Paren);
            advance();
            e->lhs = parseExpr(0);
            expect(T::RParen, 1006);
            return e;
        }
        if (t.type == T::Ident) {
            const std::string& w = t.low;
            auto lit = [&](Value v) {
                auto e = node(Ek::Literal);
                e->value = std::move(v);
                e->hard = true;
                advance();
                return e;
            };
            if (w == "true") return lit(Value(true));
            if (w == "false") return lit(Value(false));
            if (w == "null") return lit(Value::null());
            if (w == "empty") return lit(Value());
            if (w == "nothing") {
                auto e = node(Ek::Nothing);
                advance();
                return e;
            }
            if (w == "new" || w == "me") fail(1002);
            if (reserved().count(w)) fail(1023);
            auto e = node(Ek::Name);
            e->name = t.text;
            advance();
            return parsePostfix(std::move(e));
        }
        fail(1023);
    }
};

// ---------------------------------------------------------------------------
// Name resolution.

class Resolver {
public:
    Resolver(Script::Impl& s, Parser& p) : s_(s), p_(p) {}

    void run() {
        // Script-level declarations: constants, variables, procedures.
        for (auto& [n, e] : p_.globalConsts) declareConst(globalConsts_, n, e, true);
        for (auto& [n, bounds] : p_.globalDims_) declareVar(globalVars_, s_.global, n, bounds, true);
        // Script-level code first, so that procedures see its implicit variables.
        resolveBlock(s_.global.body);
        for (std::size_t k = 0; k < s_.procs.size(); ++k) {
            Proc& proc = s_.procs[k];
            auto& decl = p_.procDecls[k];
            auto& locals = p_.procLocals[k];
            locals_.clear();
            localConsts_.clear();
            implicitLocals_.clear();
            proc_ = &proc;
            int slot = 0;
            if (proc.isFunction) locals_[lower(proc.name)] = slot++;
            proc.firstParam = slot;
            for (auto& pn : decl.params) {
                if (locals_.count(pn)) syntax(1041, proc.line, 1, s_.name);
                locals_[pn] = slot++;
            }
            proc.slotCount = slot;
            for (auto& [n, e] : locals.consts) declareConst(localConsts_, n, e, false);
            for (auto& [n, bounds] : locals.dims) declareVar(locals_, proc, n, bounds, false);
            resolveBlock(proc.body);
        }
        proc_ = nullptr;
    }

private:
    Script::Impl& s_;
    Parser& p_;
    std::unordered_map<std::string, int> globalVars_, locals_;
    std::unordered_map<std::string, Value> globalConsts_, localConsts_;
    std::unordered_map<std::string, int> externals_;
    Proc* proc_ = nullptr;

    void declareConst(std::unordered_map<std::string, Value>& into, const std::string& name, ExprP& e, bool global) {
        resolve(e);
        if (e->kind != Ek::Literal) syntax(1045, e->line, 1, s_.name);
        std::string key = lower(name);
        if (into.count(key) || (global ? globalVars_.count(key) : locals_.count(key))) syntax(1041, e->line, 1, s_.name);
        into[key] = e->value;
    }

    void declareVar(std::unordered_map<std::string, int>& into, Proc& owner, const std::string& name,
                    std::vector<ExprP>& bounds, bool global) {
        std::string key = lower(name);
        auto& consts = global ? globalConsts_ : localConsts_;
        if (consts.count(key)) syntax(1041, owner.line, 1, s_.name);
        int slot;
        auto it = into.find(key);
        if (it != into.end()) {
            slot = it->second;
        } else {
            slot = owner.slotCount++;
            into[key] = slot;
        }
        if (!bounds.empty() && !bounds[0]) {
            owner.fixedArrays.push_back(FixedArray{slot, {}});  // no sizes: a dynamic array
        } else if (!bounds.empty()) {
            FixedArray fa{slot, {}};
            for (auto& b : bounds) {
                resolve(b);
                if (b->kind != Ek::Literal || !b->value.isNumeric()) syntax(1026, b->line, 1, s_.name);
                fa.uppers.push_back(static_cast<std::int32_t>(b->value.toLong()));
            }
            owner.fixedArrays.push_back(std::move(fa));
        }
    }

    void resolveBlock(Block& b) {
        for (auto& st : b) resolveStmt(*st);
    }

    void resolveStmt(Stmt& st) {
        if (stackExhausted()) syntax(28, st.line, 1, s_.name);
        if (st.target) resolve(st.target);
        if (st.expr) resolve(st.expr);
        if (st.to) resolve(st.to);
        if (st.step) resolve(st.step);
        for (auto& [c, b] : st.branches) {
            resolve(c);
            resolveBlock(b);
        }
        for (auto& [vals, b] : st.cases) {
            for (auto& v : vals) resolve(v);
            resolveBlock(b);
        }
        resolveBlock(st.body);
        resolveBlock(st.elseBody);
        for (auto& [t, bounds] : st.redims) {
            resolve(t);
            for (auto& b : bounds) resolve(b);
        }
        if ((st.kind == Sk::For || st.kind == Sk::ForEach) &&
            !st.target->isVariable())
            syntax(1040, st.line, 1, s_.name);
    }

    void resolve(ExprP& e) {
        if (!e) return;
        if (stackExhausted()) syntax(28, e->line, 1, s_.name);
        if (e->base) resolve(e->base);
        if (e->lhs) resolve(e->lhs);
        if (e->rhs) resolve(e->rhs);
        for (auto& a : e->args) resolve(a);
        if (e->kind == Ek::Member) e->cache = s_.cacheCount++;
        if (e->kind == Ek::Binary || e->kind == Ek::Unary) fold(e);
        if (e->kind != Ek::Name) return;
        std::string key = lower(e->name);
        auto asVar = [&](Ek k, int slot) {
            e->kind = e->hasArgs ? Ek::Index : k;
            if (e->hasArgs) {
                // Index keeps the variable in base.
                auto v = std::make_unique<Expr>();
                v->kind = k;
                v->slot = slot;
                v->line = e->line;
                v->name = e->name;
                e->base = std::move(v);
                e->cache = s_.cacheCount++;
            } else {
                e->slot = slot;
            }
        };
        auto asLiteral = [&](const Value& v) {
            e->kind = Ek::Literal;
            e->value = v;
            e->hard = true;
        };
        if (proc_) {
            if (auto c = localConsts_.find(key); c != localConsts_.end()) return asLiteral(c->second);
            if (auto l = locals_.find(key); l != locals_.end()) {
                bool isSelf = proc_->isFunction && l->second == 0;
                if (!(isSelf && e->hasArgs)) return asVar(Ek::Local, l->second);
            }
        }
        if (auto c = globalConsts_.find(key); c != globalConsts_.end()) return asLiteral(c->second);
        if (auto g = globalVars_.find(key); g != globalVars_.end()) return asVar(Ek::Global, g->second);
        if (auto pr = s_.procIndex.find(key); pr != s_.procIndex.end()) {
            e->kind = Ek::Proc;
            e->slot = pr->second;
            return;
        }
        if (const Value* v = findBuiltinConstant(key)) return asLiteral(*v);
        if (int b = findBuiltin(key); b >= 0) {
            e->kind = Ek::Builtin;
            e->slot = b;
            return;
        }
        // Bound when the context starts: a host object, or an implicit variable.
        int ext;
        if (auto x = externals_.find(key); x != externals_.end()) {
            ext = x->second;
        } else {
            ext = static_cast<int>(s_.externals.size());
            externals_[key] = ext;
            s_.externals.push_back(key);
            s_.externalNames.push_back(e->name);
        }
        int fallback = -1;
        bool fallbackGlobal = false;
        if (!s_.optionExplicit) {
            if (auto g = implicitGlobals_.find(key); g != implicitGlobals_.end()) {
                fallback = g->second;
                fallbackGlobal = true;
            } else if (!proc_) {
                fallback = s_.global.slotCount++;
                fallbackGlobal = true;
                implicitGlobals_[key] = fallback;
            } else if (auto l = implicitLocals_.find(key); l != implicitLocals_.end()) {
                fallback = l->second;
            } else {
                fallback = proc_->slotCount++;
                implicitLocals_[key] = fallback;
            }
        }
        auto makeExt = [&](Expr& x) {
            x.kind = Ek::External;
            x.slot = ext;
            x.fallback = fallback;
            x.fallbackGlobal = fallbackGlobal;
        };
        if (e->hasArgs) {
            auto v = std::make_unique<Expr>();
            v->line = e->line;
            v->name = e->name;
            makeExt(*v);
            e->kind = Ek::Index;
            e->base = std::move(v);
            e->cache = s_.cacheCount++;
        } else {
            makeExt(*e);
        }
    }

    std::unordered_map<std::string, int> implicitGlobals_, implicitLocals_;

    // Folds operations on literals (so "-1" and "1 + 2" in Const stay literals).
    void fold(ExprP& e) {
        if (e->kind == Ek::Unary && e->lhs->kind == Ek::Literal && e->op == Op::Neg) {
            try {
                Value v = negate(e->lhs->value);
                e->kind = Ek::Literal;
                e->value = std::move(v);
                e->hard = true;
                e->lhs.reset();
            } catch (const RuntimeError&) {
            }
        }
    }
};

}  // namespace

Script::Script(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Script::~Script() = default;
const std::string& Script::name() const { return impl_->name; }
bool Script::hasProcedure(std::string_view name) const { return impl_->procIndex.count(lower(name)) != 0; }

std::shared_ptr<const Script> Script::compile(std::string_view text, std::string name) {
    auto impl = std::make_unique<Impl>();
    impl->name = std::move(name);
    impl->global.name = "<global>";
    // Skip a UTF-8 byte order mark.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Lexer lex(text, impl->name);
    Parser parser(lex.run(), *impl);
    parser.run();
    Resolver resolver(*impl, parser);
    resolver.run();
    return std::shared_ptr<const Script>(new Script(std::move(impl)));
}

}  // namespace vbs
