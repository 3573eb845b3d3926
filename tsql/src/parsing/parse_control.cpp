// The parser: the statements that steer the others rather than read or write rows: IF … ELSE
// and BEGIN … END, which hold statements, and SET, whose options the statements run by.
#include "parsing/parser.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace tsql::detail {

void Parser::ifElse(Stmt& s) {
    s.k = Stmt::K::If;
    s.cond = expr();
    s.branches.push_back(statement());
    while (op(";")) {}
    if (kw("ELSE")) s.branches.push_back(statement());
}

void Parser::block(Stmt& s) {
    if (isKw("TRAN") || isKw("TRANSACTION")) error("transactions inside the statement text are not supported");
    s.k = Stmt::K::Block;
    while (!isKw("END")) {
        if (atEnd()) error("BEGIN without END");
        if (op(";")) continue;
        s.branches.push_back(statement());
    }
    next();
}

// SET options: the statements here always run as the server runs them with the values
// below, so SET of that value changes nothing and is taken; any other value, or an option
// not listed, would change answers that this layer does not change, and is refused.
void Parser::sessionOptions(Stmt& s) {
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

}  // namespace tsql::detail
