// The parser: tokens into the tree of internal.h (statements, expressions, procedures) and
// the declarations that the resolver takes up, with the language's compile errors at the
// token where the text goes wrong.
#include <algorithm>
#include <set>

#include "compiler.h"

namespace vbs::compiling {
namespace {

// Words the parser will not take as names: identifier() rejects them with 1010, a For loop's Next
// does not skip them as a loop variable, and parsePrimary rejects them with 1023 once it has
// handled True, False, Null, Empty and Nothing. The std::less<> comparator lets count() look up
// the lowered token text directly. Words not listed here, such as "error", "explicit" and
// "property", are still matched as keywords where the code checks for them, yet they remain legal
// names.
const std::set<std::string, std::less<>>& reserved() {
    // A function-local static, so the set is built once, on the first call, and then shared.
    static const std::set<std::string, std::less<>> words = {
            "and", "byref", "byval", "call", "case", "class", "const", "dim", "do", "each", "else", "elseif",
            "empty", "end", "eqv", "erase", "exit", "false", "for", "function", "get", "goto", "if", "imp",
            "in", "is", "let", "loop", "me", "mod", "new", "next", "not", "nothing", "null", "on", "option",
            "or", "preserve", "private", "public", "redim", "rem", "resume", "select", "set", "step", "sub",
            "then", "to", "true", "until", "wend", "while", "with", "xor"};
    return words;
}

// A recursive-descent parser over one token vector with a single cursor. Procedures and the global
// body go straight into the Script::Impl. Each Dim, ReDim and Const goes into `declared` for the
// resolver, into the global lists or into the current procedure's own lists.
class Parser {
public:
    // The Script::Impl is held by reference, so it must outlive the parser.
    Parser(std::vector<Token> toks, Script::Impl& out) : t_(std::move(toks)), out_(out) {}

    // Each pass parses one top-level item and then requires a line end or ':' after it. Option
    // Explicit is accepted anywhere at top level, while inside a block it is error 1042. Public or
    // Private before Function or Sub starts a procedure, before anything but Const it declares
    // global variables, and Public/Private Const goes on to parseStatement.
    void run() {
        skipSeparators();
        // The loop relies on the token vector ending in a T::End token: advance() stops on the
        // last token, so the cursor settles there.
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
                parseDimList(out_.global.body, declared.globalDims);
            } else {
                auto st = parseStatement(true);
                if (st) out_.global.body.push_back(std::move(st));
            }
            // After a procedure this also requires a line end right after "End Sub" or "End
            // Function".
            endOfStatement();
        }
    }

    // Filled during run() and moved out by parse() once parsing has finished.
    Declarations declared;

private:
    std::vector<Token> t_;
    Script::Impl& out_;
    // The index of the current token; advance() never moves it past the last token.
    std::size_t i_ = 0;
    // The Const list for the current scope: the global list at top level, swapped by parseProc to
    // a local vector while a procedure body is parsed.
    std::vector<std::pair<std::string, ExprP>>* consts_ = &declared.globalConsts;
    std::vector<std::pair<std::string, std::vector<ExprP>>>* dims_ = &declared.globalDims;
    // Checked only by Exit Sub and Exit Function. inFunction_ is not reset after a procedure,
    // because inProc_ being false already rejects both forms at top level.
    bool inProc_ = false;
    bool inFunction_ = false;
    // The number of enclosing For and Do/While loops, so that Exit For and Exit Do are only
    // accepted inside one.
    int forDepth_ = 0, doDepth_ = 0;

    const Token& cur() const { return t_[i_]; }
    // Clamped to the last token, so looking past the end yields the End token again. It needs a
    // non-empty token vector.
    const Token& ahead(std::size_t k) const { return t_[std::min(i_ + k, t_.size() - 1)]; }
    bool at(T type) const { return cur().type == type; }
    bool isKw(std::string_view kw) const { return cur().type == T::Ident && cur().low == kw; }
    bool isKwAt(std::size_t k, std::string_view kw) const { return ahead(k).type == T::Ident && ahead(k).low == kw; }
    bool isOp(std::string_view op) const { return cur().type == T::Op && cur().low == op; }
    void advance() { if (i_ + 1 < t_.size()) ++i_; }
    // Reports the error number at the current token's line and column, with the script's name.
    [[noreturn]] void fail(int number) const { syntax(number, cur().line, cur().col, out_.name); }

    // Nesting: blocks in blocks, operands in operands, members of members. The tree that the
    // parser builds is walked recursively by the resolver, the interpreter and its own
    // destructor, so its height is bounded, and so is the parser's own recursion by the
    // stack left: deeper text is a compile error "Out of stack space" at the token that
    // went too deep.
    static constexpr int kMaxNesting = 512;
    int nesting_ = 0;
    // Every nest(n) has a matching unnest(n) on the normal return path; the paired callers below
    // keep the count equal to the current depth.
    void nest(int levels = 1) {
        nesting_ += levels;
        if (nesting_ > kMaxNesting || stackExhausted()) fail(28);
    }
    void unnest(int levels = 1) { nesting_ -= levels; }
    void expectKw(std::string_view kw, int err) { if (!isKw(kw)) fail(err); advance(); }
    void expect(T type, int err) { if (!at(type)) fail(err); advance(); }
    // Else counts as an end here so that a one-line If's Then part, and a call's argument list
    // inside it, stop before the Else.
    bool atStatementEnd() const { return at(T::Newline) || at(T::Colon) || at(T::End) || isKw("else"); }
    void skipSeparators() { while (at(T::Newline) || at(T::Colon)) advance(); }
    // Anything left over on the line is error 1025. A run of newlines and colons is then skipped,
    // so blank lines and "a : : b" are accepted.
    void endOfStatement() {
        if (!(at(T::Newline) || at(T::Colon) || at(T::End))) fail(1025);
        skipSeparators();
    }

    // Returns the name in its source spelling; only the comparison uses the lowered form. "Dim
    // Next", for example, fails with 1010.
    std::string identifier() {
        if (!at(T::Ident) || reserved().count(cur().low)) fail(1010);
        std::string s = cur().text;
        advance();
        return s;
    }

    // The node takes the current token's line, so callers create it before advancing past the
    // construct's first token.
    ExprP node(Ek k) {
        auto e = std::make_unique<Expr>();
        e->kind = k;
        e->line = cur().line;
        return e;
    }

    // --- procedures -----------------------------------------------------------
    void parseProc() {
        // The visibility word is skipped without being stored.
        if (isKw("public") || isKw("private")) advance();
        bool isFunc = isKw("function");
        advance();
        // The Proc is appended before its body is parsed, which is how its index for procIndex is
        // known.
        out_.procs.emplace_back();
        Proc& p = out_.procs.back();
        // The line of the name token, used below as the position of a duplicate-name error.
        p.line = cur().line;
        p.name = identifier();
        p.isFunction = isFunc;
        Declarations::ProcDecl decl;
        if (at(T::LParen)) {
            advance();
            while (!at(T::RParen)) {
                // Parameters are ByRef unless ByVal is written.
                bool byRef = true;
                if (isKw("byval")) { byRef = false; advance(); }
                else if (isKw("byref")) advance();
                std::string pn = identifier();
                // "a()" marks an array parameter; the empty parentheses are only consumed and
                // leave no record.
                if (at(T::LParen)) { advance(); expect(T::RParen, 1006); }
                decl.params.push_back(lowerAscii(pn));
                p.byRef.push_back(byRef);
                // After a comma the loop test runs again, so a closing parenthesis ends the list
                // there.
                if (at(T::Comma)) { advance(); continue; }
                if (!at(T::RParen)) fail(1006);
            }
            advance();
        }
        p.paramCount = static_cast<int>(decl.params.size());
        std::string key = lowerAscii(p.name);
        // Names are compared in lower case, so "Sub Foo" followed by "Function FOO" gives 1041, at
        // column 1 of the second one's line.
        if (out_.procIndex.count(key)) syntax(1041, p.line, 1, out_.name);
        out_.procIndex[key] = static_cast<int>(out_.procs.size() - 1);
        endOfStatement();
        // Locals gather in these vectors while the body is parsed. They are then moved into
        // procLocals, whose entries line up by index with procDecls and procs, because each
        // procedure goes through here exactly once and in order.
        std::vector<std::pair<std::string, ExprP>> consts;
        std::vector<std::pair<std::string, std::vector<ExprP>>> dims;
        consts_ = &consts;
        dims_ = &dims;
        inProc_ = true;
        inFunction_ = isFunc;
        // This stops at the first "end" at this level. Nested blocks consume their own End If or
        // End Select, so a stray "End If" here fails below with 1015 or 1016.
        Block body = parseBlock({"end"});
        expectKw("end", 1014);
        expectKw(isFunc ? "function" : "sub", isFunc ? 1015 : 1016);
        Proc& q = out_.procs.back();  // the vector did not grow meanwhile (no nested procedures)
        q.body = std::move(body);
        declared.procDecls.push_back(std::move(decl));
        declared.procLocals.push_back({std::move(consts), std::move(dims)});
        // Restores the global scope, so later top-level Dim and Const go to the global lists
        // again.
        consts_ = &declared.globalConsts;
        dims_ = &declared.globalDims;
        inProc_ = false;
    }

    // --- statements -------------------------------------------------------------
    Block parseBlock(std::initializer_list<std::string_view> terminators) {
        Block b;
        skipSeparators();
        for (;;) {
            if (at(T::End)) return b;
            // The terminator words are all reserved, so a statement that starts with one can never
            // be an assignment to a variable of that name.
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

    // Appends one entry for each name. "Dim a" has no bounds, "Dim a(3, 4)" has two bound
    // expressions, and "Dim a()" has a single null bound. The Block argument is not used.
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

    // Counts each statement as one level, so deeply nested blocks reach the nesting limit as well.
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
        // Declarations produce no statement: the name goes into the current scope's list and
        // nullptr is returned, so a Dim inside a loop or an If is still declared for the whole
        // scope.
        if (kw == "dim" || ((kw == "private" || kw == "public") && topLevel)) {
            advance();
            parseDimList(out_.global.body, *dims_);
            return nullptr;
        }
        // "Const a = 1, b = a" gives two entries in the current scope, each with its name and an
        // unevaluated expression.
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
        // Erase takes exactly one plain name. It is stored as the single redims entry, with no
        // bounds.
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
        // While…Wend raises doDepth_, so Exit Do is accepted inside it.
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
        // The word after Exit must match a construct that encloses it. "Exit For" outside any For,
        // or "Exit Sub" inside a Function, fails with 1039.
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
        // Only "On Error Resume Next" and "On Error GoTo 0" are accepted. The zero must be an
        // Integer-typed literal, so a label, another number, or a zero of another numeric type
        // fails with 1002.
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
        // Set takes a name chain, then '=', then any expression; the expression is not checked to
        // be an object here.
        if (kw == "set") {
            auto s = stmt(Sk::Set);
            advance();
            s->target = parseTarget();
            if (!isOp("=")) fail(1011);
            advance();
            s->expr = parseExpr(0);
            return s;
        }
        // Call takes only the target with its parenthesised arguments. Anything after it is left
        // for endOfStatement, which gives 1025.
        if (kw == "call") {
            auto s = stmt(Sk::Call);
            advance();
            s->target = parseTarget();
            return s;
        }
        // These words are terminators only where a block stops at them. Elsewhere they reach this
        // point: "Next" inside an If block, or an ElseIf after Else, gives 1024.
        if (kw == "function" || kw == "sub") fail(1024);  // nested procedures
        if (kw == "class" || kw == "with" || kw == "property") fail(1024);
        if (kw == "end" || kw == "next" || kw == "loop" || kw == "wend" || kw == "else" || kw == "elseif" ||
            kw == "case") fail(1024);
        if (kw == "option") fail(1042);
        return parseSimple();
    }

    // Preserve applies to every name in the statement.
    std::unique_ptr<Stmt> parseReDim() {
        auto s = stmt(Sk::ReDim);
        advance();
        if (isKw("preserve")) { s->preserve = true; advance(); }
        for (;;) {
            auto e = node(Ek::Name);
            e->name = identifier();
            expect(T::LParen, 1005);
            std::vector<ExprP> bounds;
            // At least one bound is required: "ReDim a()" reaches parseExpr at ')' and fails with
            // 1023.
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

    // Any token after Then on the same line selects the one-line form. Otherwise the Then block,
    // each ElseIf and the Else are parsed as blocks, and branches keeps the If condition first and
    // the ElseIf conditions in order.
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
            // A trailing "End If" on the same line is accepted and consumed.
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
                // Else must be last: its block stops only at End, so a later ElseIf reaches
                // parseStatement and fails with 1024.
                s->elseBody = parseBlock({"end"});
            }
            break;
        }
        // Reached when a block ended at the end of the text or at an unexpected terminator; 1014
        // is reported at that token.
        if (!isKw("end")) fail(1014);
        advance();
        expectKw("if", 1012);
        return s;
    }

    std::unique_ptr<Stmt> parseFor() {
        advance();
        // The loop variable of either form is a plain name. A member or an element after it leaves
        // tokens that the following check rejects.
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
        // Without Step the step field is not set, and a step of one is left to later stages.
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
        // A name after Next is skipped without being compared to the loop variable, so "For i …
        // Next j" is accepted. A reserved word after Next is left for endOfStatement.
        if (at(T::Ident) && !reserved().count(cur().low)) advance();
    }

    std::unique_ptr<Stmt> parseDo() {
        auto s = stmt(Sk::Do);
        advance();
        // The condition goes either at the top or at the bottom, not both. The check below depends
        // on loop still being LoopKind::None when Do had no condition, and a Do with neither form
        // keeps that value.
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
            // "Do While a … Loop Until b" fails with 1025.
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
        // Only Case lines may follow: any other statement before the first Case fails with 1014
        // below.
        endOfStatement();
        while (isKw("case")) {
            advance();
            // Case Else ends the list: its block stops only at End, so a later Case reaches
            // parseStatement and fails with 1024.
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
            // Each Case block stops at the next Case or at End Select, and nested Selects consume
            // their own.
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
        // Nothing follows the target. "Foo" has no arguments, "Foo(a, b)" is error 1044, and "Foo
        // (x)" keeps x wrapped in a Paren node.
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
        // "Foo (a) + 1, b": the one parenthesised value becomes the left operand of the first
        // argument's expression, and the remaining arguments follow the comma.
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
        // After the arguments only a line end, ':' or Else may come: "Foo a b" fails with 1025.
        if (!atStatementEnd()) fail(1025);
        target->hasArgs = true;
        target->args = std::move(args);
        s->target = std::move(target);
        return s;
    }

    // Empty slots become Missing nodes. "f(a,,b)" gives a, Missing, b; "f(a,)" gives a, Missing;
    // "f(,)" gives two Missing nodes; "f()" gives none, since a closing token only adds a Missing
    // node after at least one argument.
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

    // The first parentheses on a plain name or member become that node's own arguments, and
    // whether they mean a call or an index is left to later stages. Parentheses on anything that
    // already has arguments wrap it in an Element node: "a(1)(2)" is Element{base = a(1), args =
    // 2}.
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
            // Releases every level taken by the members and elements of this chain in one step.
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

    // Precedence climbing: one unary operand, followed by every binary operator at least as strong
    // as minPrec.
    ExprP parseExpr(int minPrec) { return parseBinaryRest(parseUnary(), minPrec); }

    // Right operands are parsed at prec + 1, so operators of equal strength group to the left. "a
    // - b - c" becomes (a - b) - c, and "2 ^ 3 ^ 2" becomes (2 ^ 3) ^ 2. In "a + b * c", the right
    // side of '+' is parsed at 10, so '*' (12) is taken into it.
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

    // Not parses its operand at strength 7, so a comparison falls inside it but And/Or do not.
    // "Not a = b And c" becomes (Not (a = b)) And c.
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
            // A unary '+' adds no node: the operand is returned as it is, and the Unary node made
            // above is dropped.
            if (!neg) return operand;
            u->op = Op::Neg;
            u->lhs = std::move(operand);
            return u;
        }
        return parsePrimary();
    }

    // Literals are marked hard. A parenthesised expression keeps its Paren node, which is what
    // parseSimple relies on to tell "Foo (x)" apart from "Foo x".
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
            // Builds a constant literal from a keyword and advances past that keyword.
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
            // New and Me give 1002, while every other reserved word in operand position gives
            // 1023.
            if (w == "new" || w == "me") fail(1002);
            if (reserved().count(w)) fail(1023);
            auto e = node(Ek::Name);
            e->name = t.text;
            advance();
            return parsePostfix(std::move(e));
        }
        // Any other token where an operand is expected, such as ')' or a line end after an
        // operator, gives 1023.
        fail(1023);
    }
};

}  // namespace

// Fills the script's procedures, global body and Option Explicit flag, and returns the collected
// declarations. A syntax error leaves through fail() and the call never returns.
Declarations parse(std::vector<Token> tokens, Script::Impl& script) {
    Parser parser(std::move(tokens), script);
    parser.run();
    return std::move(parser.declared);
}

}  // namespace vbs::compiling
