#pragma once
// The three steps of compiling a script (Script::compile, compiler.cpp): the lexer turns its
// text into tokens (lexer.cpp), the parser turns the tokens into the tree of internal.h and
// the declarations it met on the way (parser.cpp), and the resolver binds every name of the
// tree to its variable, constant, procedure or built-in (resolver.cpp).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal.h"

namespace vbs::compiling {

enum class T { End, Newline, Colon, Ident, Number, String, Date, LParen, RParen, Comma, Dot, Op };

struct Token {
    T type = T::End;
    std::string text;   // as written
    std::string low;    // lower-case (identifiers and operators)
    Value value;        // literals
    int line = 1, col = 1;
};

// A compile error: the language's error number at a line and column of the named script.
[[noreturn]] inline void syntax(int number, int line, int col, const std::string& name) {
    throw SyntaxError(number, errorText(number), line, col, name);
}

// The tokens of a script's text, the last of them T::End.
std::vector<Token> lex(std::string_view text, const std::string& name);

// What the parser leaves to the resolver beside the tree: the names that the script and each
// procedure declare, in the order written.
struct Declarations {
    struct ProcDecl {
        std::vector<std::string> params;  // lower-case
    };
    struct LocalDecls {
        std::vector<std::pair<std::string, ExprP>> consts;
        std::vector<std::pair<std::string, std::vector<ExprP>>> dims;
    };
    std::vector<ProcDecl> procDecls;    // one per procedure of Script::Impl::procs
    std::vector<LocalDecls> procLocals;  // the same
    std::vector<std::pair<std::string, ExprP>> globalConsts;
    std::vector<std::pair<std::string, std::vector<ExprP>>> globalDims;
};

// Parses the tokens into the script's tree (its global code and procedures).
Declarations parse(std::vector<Token> tokens, Script::Impl& script);

// Binds the names of the tree: declares what the script and its procedures declare, gives
// every variable its slot and resolves every name, as the language's scoping rules say.
void resolve(Script::Impl& script, Declarations& declared);

}  // namespace vbs::compiling
