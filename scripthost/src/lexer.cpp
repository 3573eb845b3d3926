// The lexer: a script's text as tokens (identifiers, literals, operators, line ends), with
// its comments and line continuations taken out.
#include <cctype>
#include <cstdlib>

#include "compiler.h"

namespace vbs::compiling {
namespace {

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
            t.low = lowerAscii(t.text);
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

}  // namespace

std::vector<Token> lex(std::string_view text, const std::string& name) { return Lexer(text, name).run(); }

}  // namespace vbs::compiling
