// Pieces of the SQLite text that the translation writes (see sqlite_text.h).
#include "translation/sqlite_text.h"

#include "values/coerce.h"

namespace tsql::detail {

using Base = SqlType::Base;

namespace {

std::string balanced(const std::vector<std::string>& terms, std::string_view op, std::size_t from, std::size_t to) {
    if (to - from == 1) return terms[from];
    const std::size_t middle = from + (to - from) / 2;
    return "(" + balanced(terms, op, from, middle) + " " + std::string(op) + " " + balanced(terms, op, middle, to) + ")";
}

}  // namespace

std::string quoteId(std::string_view name) {
    std::string r = "\"";
    for (const char c : name) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

std::string quoteText(std::string_view s) {
    Stored st;
    st.kind = Stored::Kind::Text;
    st.s = std::string(s);
    return sqlLiteral(st);
}

std::string integerArithmetic(ExactOp o, const std::string& l, const std::string& r, const SqlType& result) {
    return "tsql_arith(" + l + ", " + r + ", '" + codeOf(o) + "', " + std::to_string(static_cast<int>(result.base)) +
           ")";
}

std::string cutJoined(const std::string& joined, const Joined& j) {
    return "tsql_left(" + joined + ", " + std::to_string(j.type.length) + ", " +
           (j.type.isUnicodeText() ? "1" : "0") + ")";
}

std::string balanced(const std::vector<std::string>& terms, std::string_view op) {
    return balanced(terms, op, 0, terms.size());
}

std::string collated(const std::string& sql, bool unicodeText) {
    return "(" + sql + ") COLLATE " + (unicodeText ? "TSQL_N" : "TSQL");
}

}  // namespace tsql::detail
