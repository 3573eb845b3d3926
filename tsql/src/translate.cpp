// Translation of parsed T-SQL into SQLite, with SQL Server's types and rules:
// parameters and literals are typed by the column they meet, text compares under
// the TSQL collation, datetime arithmetic counts days, writes go through coercion.
#include "ast.h"
#include "builtins.h"
#include "chain.h"
#include "exact.h"
#include "text_match.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <set>

namespace tsql::detail {

std::string quoteId(std::string_view name) {
    std::string r = "\"";
    for (const char c : name) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

namespace {

using Base = SqlType::Base;


std::string quoteText(std::string_view s) {
    Stored st;
    st.kind = Stored::Kind::Text;
    st.s = std::string(s);
    return sqlLiteral(st);
}

int rank(const SqlType& t) {
    switch (t.base) {
    case Base::DateTime: return 30;
    case Base::SmallDateTime: return 29;
    case Base::Float: return 28;
    case Base::Real: return 27;
    case Base::Numeric: return 26;
    case Base::Money: return 25;
    case Base::BigInt: return 24;
    case Base::Int: return 23;
    case Base::SmallInt: return 22;
    case Base::TinyInt: return 21;
    case Base::Bit: return 20;
    case Base::NText: return 13;
    case Base::Text: return 12;
    case Base::NVarChar: return 11;
    case Base::NChar: return 10;
    case Base::VarChar: return 9;
    case Base::Char: return 8;
    case Base::Unknown: return 0;
    }
    return 0;
}

SqlType higher(const SqlType& a, const SqlType& b) { return rank(a) >= rank(b) ? a : b; }

// Whole-number arithmetic of the type `result` (tinyint to bigint), checked for overflow
// and division by zero as SQL Server checks it; SQLite would widen or give Null instead.
std::string integerArithmetic(const std::string& o, const std::string& l, const std::string& r, const SqlType& result) {
    return "tsql_arith(" + l + ", " + r + ", '" + o + "', " + std::to_string(static_cast<int>(result.base)) + ")";
}

bool wholeNumberArithmetic(const SqlType& l, const SqlType& r) {
    return l.isInteger() && r.isInteger() && (l.base != Base::Bit || r.base != Base::Bit);
}

SqlType simple(Base b) {
    SqlType t;
    t.base = b;
    return t;
}

SqlType numericType(int precision, int scale) {
    SqlType t;
    t.base = Base::Numeric;
    t.precision = precision;
    t.scale = scale;
    return t;
}

// A number of an exact or whole type as SQL Server takes it into decimal arithmetic:
// int is decimal(10,0), money decimal(19,4).
SqlType asDecimal(const SqlType& t) {
    switch (t.base) {
    case Base::Bit: return numericType(1, 0);
    case Base::TinyInt: return numericType(3, 0);
    case Base::SmallInt: return numericType(5, 0);
    case Base::Int: return numericType(10, 0);
    case Base::BigInt: return numericType(19, 0);
    case Base::Money: return numericType(kMoneyPrecision, kMoneyScale);
    default: return t;
    }
}

bool exactOrWhole(const SqlType& t) { return t.isInteger() || t.isExact(); }

// Decimal arithmetic of two numbers of which one at least is exact (numeric, money), carried
// out exactly rather than in SQLite's doubles.
bool exactArithmetic(const SqlType& l, const SqlType& r) {
    return exactOrWhole(l) && exactOrWhole(r) && (l.isExact() || r.isExact());
}

// A product or quotient of a precision beyond 38: 38 digits, its scale reduced so that the
// whole part keeps its digits, but not below six decimals (or its own scale when smaller).
SqlType limitedProduct(int precision, int scale) {
    if (precision <= 38) return numericType(precision, scale);
    return numericType(38, std::max(scale - (precision - 38), std::min(scale, 6)));
}

// A sum, difference or either of two values (CASE, COALESCE) with `integral` whole digits:
// beyond 38 digits the scale gives way to the whole digits (a carry digit may overflow).
SqlType limitedSum(int precision, int scale, int integral) {
    if (precision <= 38) return numericType(precision, scale);
    return numericType(38, std::max(0, std::min(scale, 38 - integral)));
}

// The type of `l o r` for two numbers by SQL Server's rules: the operand of higher precedence
// decides; two decimals give the precision and scale that hold the exact result.
SqlType arithmeticType(const std::string& o, const SqlType& left, const SqlType& right) {
    // Text with a number is taken as a number of the number's type.
    const SqlType l = left.isText() && right.isNumber() ? right : left;
    const SqlType r = right.isText() && left.isNumber() ? left : right;
    const SqlType h = higher(l, r);
    if (!exactArithmetic(l, r) || (o != "+" && o != "-" && o != "*" && o != "/" && o != "%")) return h;
    if (h.base == Base::Money) return h;  // money with money or a whole number stays money
    const SqlType a = asDecimal(l), b = asDecimal(r);
    const int p1 = a.precision, s1 = a.scale, p2 = b.precision, s2 = b.scale;
    if (o == "+" || o == "-") {
        const int scale = std::max(s1, s2), integral = std::max(p1 - s1, p2 - s2);
        return limitedSum(scale + integral + 1, scale, integral);
    }
    if (o == "*") return limitedProduct(p1 + p2 + 1, s1 + s2);
    if (o == "/") {
        const int scale = std::max(6, s1 + p2 + 1);
        return limitedProduct(p1 - s1 + s2 + scale, scale);
    }
    const int scale = std::max(s1, s2);  // %
    return limitedSum(std::min(p1 - s1, p2 - s2) + scale, scale, std::min(p1 - s1, p2 - s2));
}

// The type of a value that is one of two (CASE, COALESCE): the one of higher precedence; two
// decimals give a decimal that holds either, two texts the longer length.
SqlType commonType(const SqlType& a, const SqlType& b) {
    if (!a.known()) return b;
    if (!b.known()) return a;
    SqlType h = higher(a, b);
    if (h.base == Base::Numeric && exactOrWhole(a) && exactOrWhole(b)) {
        const SqlType x = asDecimal(a), y = asDecimal(b);
        const int scale = std::max(x.scale, y.scale), integral = std::max(x.precision - x.scale, y.precision - y.scale);
        return limitedSum(scale + integral, scale, integral);
    }
    if (h.isText() && a.isText() && b.isText()) h.length = std::max(a.length, b.length);
    return h;
}

// The operators whose type comes from their operands' types: arithmetic, + joining text, and
// the bitwise ones.
bool typedOperator(const std::string& o) {
    return o == "+" || o == "-" || o == "*" || o == "/" || o == "%" || o == "&" || o == "|" || o == "^";
}

bool arithmeticOperator(const std::string& o) { return o == "+" || o == "-" || o == "*" || o == "/" || o == "%"; }

// Whether two operands are taken as text (compared as text, or joined by +): one of them is
// text, and neither a number nor a datetime.
bool comparesText(const SqlType& a, const SqlType& b) {
    return (a.isText() || b.isText()) && !a.isNumber() && !b.isNumber() && !a.isDateTime() && !b.isDateTime();
}

// The most characters text of a type that is not (max) holds: 8000 bytes, which varchar's code
// page fills with as many characters and nvarchar's UTF-16 with half as many.
constexpr int kTextMost = 8000, kTextMostUnicode = 4000;

// Text joined by +: nvarchar when either side is Unicode text, else varchar, as long as both
// together, but cut at the most its type holds when neither side is longer than its own type
// holds (text longer is (max) on the server, which is not cut) and the length of each is known
// (a caller's text is not).
struct Joined {
    SqlType type;
    bool cut = false;  // the joined text may be longer than its type: cut to type.length
};
Joined joinedText(const SqlType& l, const SqlType& r) {
    Joined j;
    const bool unicode = l.base == Base::NVarChar || r.base == Base::NVarChar || l.base == Base::NChar ||
                         r.base == Base::NChar;
    j.type = higher(l, r);
    j.type.base = unicode ? Base::NVarChar : Base::VarChar;
    j.type.length = l.length + r.length;
    const int most = unicode ? kTextMostUnicode : kTextMost;
    const auto bounded = [](const SqlType& t) {
        const bool wide = t.base == Base::NChar || t.base == Base::NVarChar;
        return t.isText() && t.base != Base::Text && t.base != Base::NText && t.length > 0 &&
               t.length <= (wide ? kTextMostUnicode : kTextMost);
    };
    if (bounded(l) && bounded(r) && j.type.length > most) {
        j.type.length = most;
        j.cut = true;
    }
    return j;
}

// Joined text cut to the length of its type, in units of its kind, as the server cuts it.
std::string cutJoined(const std::string& joined, const Joined& j) {
    return "tsql_left(" + joined + ", " + std::to_string(j.type.length) + ", " +
           (j.type.base == Base::NVarChar ? "1" : "0") + ")";
}

// The type of `l o r` for a typed operator: text joined by + is text as long as both (within
// its type), any other the number's by the rules of arithmetic.
SqlType binaryType(const std::string& o, const SqlType& l, const SqlType& r) {
    if (o == "+" && comparesText(l, r)) return joinedText(l, r).type;
    return arithmeticType(o, l, r);
}

// How one operator of arithmetic `l o r` is translated for operands of the types given (see
// Translator::binary): text joined with text, whole numbers checked against their type,
// exact numbers by their digits, floats by SQLite's arithmetic checked for float's range; any
// other (datetime arithmetic, %, a Null written as such) by itself.
enum class Step { Other, Join, Whole, Exact, Float };
Step stepOf(const std::string& o, const SqlType& tl, const SqlType& tr) {
    if (!arithmeticOperator(o) || ((o == "+" || o == "-") && (tl.isDateTime() || tr.isDateTime()))) return Step::Other;
    if (o == "+" && (tl.isText() || tr.isText()) && !tl.isNumber() && !tr.isNumber()) return Step::Join;
    if (tl.isText() && tr.isText()) return Step::Other;  // refused
    const SqlType nl = tl.isText() && tr.isNumber() ? tr : tl, nr = tr.isText() && tl.isNumber() ? tl : tr;
    if (exactArithmetic(nl, nr)) return Step::Exact;
    if (wholeNumberArithmetic(nl, nr)) return Step::Whole;
    if (o != "%" && (nl.isApprox() || nr.isApprox())) return Step::Float;
    return Step::Other;
}

// A run of at least this many operators of one kind (Step) is translated as one chain.
constexpr std::size_t kChainSteps = 3;

// Terms joined by an operator of SQLite's under which their grouping cannot change the result
// (AND, OR, ||), grouped in halves: SQLite nests them as deep as the logarithm of their
// number, and still evaluates them from left to right.
std::string balanced(const std::vector<std::string>& terms, std::string_view op, std::size_t from, std::size_t to) {
    if (to - from == 1) return terms[from];
    const std::size_t middle = from + (to - from) / 2;
    return "(" + balanced(terms, op, from, middle) + " " + std::string(op) + " " + balanced(terms, op, middle, to) + ")";
}
std::string balanced(const std::vector<std::string>& terms, std::string_view op) {
    return balanced(terms, op, 0, terms.size());
}

const Expr& unparen(const Expr& e) {
    const Expr* x = &e;
    while (x->k == Expr::K::Paren) x = x->args[0].get();
    return *x;
}

// Whether text of the type is Unicode text (nchar, nvarchar, ntext, an N'' literal), which
// the collation compares by its Unicode rules (TSQL_N). Text of the other types met by it is
// converted to it, as the server converts varchar to nvarchar.
bool isUnicodeText(const SqlType& t) {
    return t.base == Base::NChar || t.base == Base::NVarChar || t.base == Base::NText;
}

// An operand under the server's collation: TSQL, or TSQL_N for Unicode text. SQLite takes a
// comparison's collation from an explicit COLLATE first (the left operand's before the
// right's), then from a column, and compares bytes otherwise; so every text that is
// compared, sorted, grouped or made distinct carries it explicitly, whatever it is: a column,
// a literal, a parameter or an expression.
std::string collated(const std::string& sql, bool unicodeText) {
    return "(" + sql + ") COLLATE " + (unicodeText ? "TSQL_N" : "TSQL");
}

// A number literal read as float: "1E5", "2.5e-3", or more digits than bigint holds.
double floatLiteral(const std::string& text) {
    std::string s = text;
    if (s.back() == 'e' || s.back() == 'E' || s.back() == '+' || s.back() == '-') s += '0';  // "1e" is 1e0
    errno = 0;
    const double v = std::strtod(s.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(v))
        throw TranslateError("the number " + text + " is out of the range of data type float");
    return v;  // an underflow reads as the nearest float, 0 at most
}

// The value of a literal expression, or nullopt when the expression is no literal.
std::optional<Value> literalValue(const Expr& expr) {
    const Expr& e = unparen(expr);
    switch (e.k) {
    case Expr::K::Null: return Value::null();
    case Expr::K::String: return Value::text(e.text);
    case Expr::K::Number: {
        const std::string& s = e.text;
        if (s.find_first_of("eE") != std::string::npos) return Value::real(floatLiteral(s));
        const auto dot = s.find('.');
        std::string digits = s;
        int scale = 0;
        if (dot != std::string::npos) {
            digits.erase(dot, 1);
            scale = static_cast<int>(s.size() - dot - 1);
        }
        // Up to 38 digits, as numeric carries them; a whole number within bigint is a whole number.
        const std::size_t firstDigit = digits.find_first_not_of("-0");
        const std::size_t significant = firstDigit == std::string::npos ? 0 : digits.size() - firstDigit;
        if (significant > 38 || scale > 38)
            throw TranslateError("The number '" + s + "' is out of the range for numeric representation (maximum precision 38).");
        Int128 v = 0;
        for (const char c : digits)
            if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
        if (digits[0] == '-') v = -v;
        const bool whole = dot == std::string::npos && v >= std::numeric_limits<std::int64_t>::min() &&
                           v <= std::numeric_limits<std::int64_t>::max();
        return whole ? Value::integer(static_cast<std::int64_t>(v)) : Value::wideDecimal(v, scale);
    }
    default: return std::nullopt;
    }
}

// Numeric holds 1 to 38 digits, a column and a CAST alike.
std::optional<std::string> unsupportedType(const SqlType& t) {
    if (t.base == Base::Numeric && (t.precision < 1 || t.precision > 38 || t.scale < 0 || t.scale > t.precision))
        return "numeric(" + std::to_string(t.precision) + "," + std::to_string(t.scale) +
               ") is not supported (precision 1 to 38)";
    return std::nullopt;
}

// A function's name in lower case, as SQL Server names it in messages and SQLite's own
// functions are called.
std::string lowerName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

bool isAggregate(const std::string& f) {
    const BuiltIn* b = builtIn(f);
    return b && b->aggregate;
}

// The date parts SQL Server names in DATEADD, and the ones the layer carries (days).
bool isDatePart(std::string_view part) {
    static constexpr std::string_view kParts[] = {
        "year", "yy", "yyyy", "quarter", "qq", "q", "month", "mm", "m", "dayofyear", "dy", "y", "day", "dd", "d",
        "week", "wk", "ww", "weekday", "dw", "hour", "hh", "minute", "mi", "n", "second", "ss", "s",
        "millisecond", "ms"};
    for (const auto p : kParts)
        if (iequals(p, part)) return true;
    return false;
}
bool isDayPart(std::string_view part) { return iequals(part, "day") || iequals(part, "dd") || iequals(part, "d"); }

// Whether an expression reads a column (subqueries aside).
bool readsColumn(const Expr& e) {
    return e.k == Expr::K::Column ||
           std::any_of(e.args.begin(), e.args.end(), [](const ExprP& a) { return a && readsColumn(*a); });
}

// Whether an expression holds an aggregate of its own select (not of a subquery's).
bool hasAggregate(const Expr& e) {
    if (e.k == Expr::K::Func && isAggregate(e.text)) return true;
    for (const auto& a : e.args)
        if (a && hasAggregate(*a)) return true;
    return false;
}

// The name given to a subquery's unnamed value read from outside it (see scalarSubquery).
const char* const kSubqueryValue = "__value";

const TableInfo& sysobjectsInfo() {
    static const TableInfo info = [] {
        TableInfo t;
        t.name = "sysobjects";
        SqlType name;
        name.base = Base::NVarChar;
        name.length = 128;
        SqlType code;
        code.base = Base::Char;
        code.length = 2;
        t.columns = {{"id", simple(Base::Int), false, false},
                     {"name", name, false, false},
                     {"xtype", code, false, false},
                     {"type", code, false, false}};
        return t;
    }();
    return info;
}

struct Source {
    std::string exposed;
    const TableInfo* info = nullptr;
};

struct Scope {
    std::vector<Source> sources;
    const Scope* parent = nullptr;
    const std::vector<std::string>* aliases = nullptr;  // select-list aliases, for ORDER BY
};

struct Resolved {
    const ColumnInfo* column;
    const Source* source;
};

std::string storageDecl(const ColumnInfo& c) {
    if (c.identity) return "INTEGER PRIMARY KEY AUTOINCREMENT";
    const SqlType& t = c.type;
    if (travelsWide(t)) return "BLOB";  // no affinity: a number of more digits stays its text
    if (t.isInteger() || (t.base == Base::Numeric && t.scale == 0)) return "INTEGER";
    if (t.isNumber()) return "REAL";
    if (t.isDateTime()) return "TEXT";
    return isUnicodeText(t) ? "TEXT COLLATE TSQL_N" : "TEXT COLLATE TSQL";
}

// The type a datetime takes as text: varchar(30), as CAST without a length makes it.
SqlType textOfDateTime() {
    SqlType t = simple(Base::VarChar);
    t.length = 30;
    return t;
}

// The type a number takes as text (numberText): varchar long enough for every value of its
// type, sign and point included.
SqlType textOfNumber(const SqlType& number) {
    SqlType t = simple(Base::VarChar);
    switch (number.base) {
    case Base::Bit: t.length = 1; break;
    case Base::TinyInt: t.length = 3; break;
    case Base::SmallInt: t.length = 6; break;
    case Base::Int: t.length = 11; break;
    case Base::BigInt: t.length = 20; break;
    case Base::Money: t.length = 19; break;  // -922337203685477.58
    case Base::Numeric: t.length = number.precision + (number.scale > 0 ? 2 : 1); break;
    default: t.length = 13; break;            // float and real: -1.79769e+308
    }
    return t;
}

// ---- the built-in functions ---------------------------------------------------

// The types of their results.
SqlType intType(Call&) { return simple(Base::Int); }
SqlType dateTimeType(Call&) { return simple(Base::DateTime); }
// DATEADD: the type of its date, a smalldatetime or else a datetime (text is read as one).
SqlType dateAddType(Call& c) {
    return simple(c.type(2).base == Base::SmallDateTime ? Base::SmallDateTime : Base::DateTime);
}
SqlType identityType(Call&) { return numericType(18, 0); }
SqlType firstType(Call& c) { return c.type(0); }
bool starArgument(Call& c) { return c.expr().args.at(0)->k == Expr::K::Star; }
// The type that SUM, AVG, MIN and MAX aggregate: the server refuses bit, in its words.
SqlType aggregatedType(Call& c) {
    const SqlType t = c.type(0);
    if (t.base == Base::Bit)
        throw TranslateError("Operand data type bit is invalid for " + lowerName(c.expr().text) + " operator.");
    return t;
}
SqlType sumOfFirst(Call& c) { return starArgument(c) ? SqlType{} : sumType(aggregatedType(c)); }
SqlType avgOfFirst(Call& c) { return starArgument(c) ? SqlType{} : avgType(aggregatedType(c)); }

// SUBSTRING, LEFT, RIGHT and REPLACE: text of the first argument's kind, of varying length.
SqlType textOf(SqlType t) {
    if (!t.isText()) t = simple(Base::VarChar);
    if (t.base == Base::Char) t.base = Base::VarChar;
    if (t.base == Base::NChar) t.base = Base::NVarChar;
    return t;
}
SqlType textOfFirst(Call& c) { return textOf(c.type(0)); }

// SUBSTRING takes text and nothing else: a number or a datetime is refused in the server's
// words (message 8116), where LEFT and RIGHT convert it.
void checkSubstringText(const SqlType& t) {
    if (!t.isNumber() && !t.isDateTime()) return;
    std::string type = t.name();
    type.resize(std::min(type.size(), type.find('(')));
    throw TranslateError("Argument data type " + type + " is invalid for argument 1 of substring function.");
}
SqlType substringType(Call& c) {
    const SqlType t = c.type(0);
    checkSubstringText(t);
    return textOf(t);
}

// REPLACE: nvarchar when any of its values is Unicode text, else varchar, of its text's
// length. The server takes no text or ntext value, in its words.
SqlType replaceType(Call& c) {
    bool unicode = false;
    for (std::size_t i = 0; i < c.expr().args.size(); ++i) {
        const SqlType t = c.type(i);
        if (t.base == Base::Text || t.base == Base::NText)
            throw TranslateError(std::string("Argument data type ") + (t.base == Base::Text ? "text" : "ntext") +
                                 " is invalid for argument " + std::to_string(i + 1) + " of replace function.");
        unicode = unicode || isUnicodeText(t);
    }
    SqlType t = textOfFirst(c);
    t.base = unicode ? Base::NVarChar : Base::VarChar;
    return t;
}

// LTRIM, RTRIM, UPPER and LOWER: the first argument's type, a number or a datetime as its text.
SqlType textOrFirst(Call& c) {
    const SqlType t = c.type(0);
    if (t.isDateTime()) return textOfDateTime();
    if (t.isNumber()) return textOfNumber(t);
    return t;
}

// ISNULL: the first value's type; a Null written as such has none, and the second decides.
SqlType isNullType(Call& c) {
    const SqlType t = c.type(0);
    return t.known() ? t : c.type(1);
}

// COALESCE: the type that holds each of its values.
SqlType coalesceType(Call& c) {
    SqlType t;
    for (std::size_t i = 0; i < c.expr().args.size(); ++i) t = commonType(t, c.type(i));
    return t;
}

// How each is written for SQLite.

// COUNT, MIN, MAX, SUM and AVG.
std::string writeAggregate(Call& c) {
    const Expr& e = c.expr();
    const std::string& f = e.text;
    const std::string lower = lowerName(f);
    const SqlType t = c.type(0);
    // SUM and AVG of exact and whole numbers add their digits in the type of the sum (the
    // server's overflow beyond it); AVG of whole numbers is a whole number, the fraction cut.
    // (MIN and MAX too of computed exact numbers, which may travel as text.)
    // Their values come scaled where they are computed; DISTINCT takes one argument, and
    // without it the aggregate computes an operation of exact arithmetic itself.
    const bool summed = (f == "SUM" || f == "AVG") && (t.isExact() || t.isInteger());
    if (summed || (t.isExact() && (f == "MIN" || f == "MAX") && c.travelsAsText(0))) {
        if (!e.distinct) {
            std::string left, right;
            ExactOperation op;
            if (c.exactParts(0, left, right, op) && op.result == t)
                return "tsql_" + lower + "(" + left + ", " + right + ", " + quoteText(encodeOperation(op)) + ")";
        }
        bool scaled = false;
        const std::string x = c.exact(0, t, scaled);
        const std::string type = quoteText(encodeArgument(t, scaled));
        if (e.distinct) return "tsql_" + lower + "(DISTINCT tsql_exact_arg(" + x + ", " + type + "))";
        return "tsql_" + lower + "(" + x + ", " + type + ")";
    }
    // MIN, MAX and COUNT(DISTINCT …) of text order and compare it under the collation.
    const bool text = t.isText() && (f == "MIN" || f == "MAX" || e.distinct);
    const std::string call =
        lower + "(" + (e.distinct ? "DISTINCT " : "") + (text ? collated(c.arg(0), isUnicodeText(t)) : c.arg(0)) + ")";
    // A sum of floats may leave float's range.
    if (f == "SUM" || f == "AVG") return "tsql_finite(" + call + ")";
    return call;
}

std::string writeIsNull(Call& c) {
    const SqlType t = c.type(0);
    if (!t.known()) return "ifnull(" + c.arg(0, c.hint()) + ", " + c.arg(1, c.hint()) + ")";
    return "ifnull(" + c.arg(0, c.hint()) + ", " + c.converted(1, t, true) + ")";
}

// SQLite's coalesce takes at most 127 arguments: more are taken in groups of 100, each the
// coalesce of its own values (the first of them that is not Null), and so on up.
std::string writeCoalesce(Call& c) {
    constexpr std::size_t kGroup = 100;
    const SqlType t = coalesceType(c);
    std::vector<std::string> values;
    for (std::size_t i = 0; i < c.expr().args.size(); ++i) values.push_back(c.converted(i, t));
    for (;;) {
        std::vector<std::string> groups;
        for (std::size_t from = 0; from < values.size(); from += kGroup) {
            const std::size_t to = std::min(values.size(), from + kGroup);
            if (to - from == 1) {  // a value alone: SQLite's coalesce takes two at least
                groups.push_back(std::move(values[from]));
                continue;
            }
            std::string r;
            for (std::size_t i = from; i < to; ++i) r += (i > from ? ", " : "") + values[i];
            groups.push_back("coalesce(" + r + ")");
        }
        if (groups.size() == 1) return groups.front();
        values = std::move(groups);
    }
}

// The text functions that count characters count Unicode text in UTF-16 code units: their
// last argument says which.
std::string unicodeFlag(const SqlType& t) { return isUnicodeText(t) ? "1" : "0"; }
std::string unicodeFlag(Call& c) { return unicodeFlag(c.type(0)); }
std::string writeLen(Call& c) { return "tsql_len(" + c.text(0) + ", " + unicodeFlag(c) + ")"; }
std::string writeLtrim(Call& c) { return "ltrim(" + c.text(0) + ", ' ')"; }
std::string writeRtrim(Call& c) { return "rtrim(" + c.text(0) + ", ' ')"; }
// Letters beyond ASCII too, by the collation's case map.
std::string writeUpper(Call& c) { return "tsql_upper(" + c.text(0) + ")"; }
std::string writeLower(Call& c) { return "tsql_lower(" + c.text(0) + ")"; }

std::string writeAbs(Call& c) {
    const SqlType t = c.type(0);
    // ABS of an exact number that may travel as text: by its digits.
    if (t.isExact() && c.travelsAsText(0)) {
        ExactOperation op{'a', t, t, t};
        const std::string x = c.exact(0, t, op.leftScaled);
        return "tsql_exact(" + x + ", NULL, " + quoteText(encodeOperation(op)) + ")";
    }
    // A whole number keeps its type: ABS of its lowest value overflows it (the argument written
    // once, so that ABS of ABS … grows the translation by one call each).
    const std::string x = c.arg(0);
    if (wholeNumberArithmetic(t, t)) return integerArithmetic("a", x, "0", t);
    return "abs(" + x + ")";
}

// Rounded by the value's type, as SQL Server rounds it: a negative length rounds left of the
// point, and a result the type cannot hold is an overflow. A third argument other than 0
// cuts the digits instead of rounding them.
std::string writeRound(Call& c) {
    const SqlType t = c.type(0);
    return "tsql_round(" + c.arg(0) + ", " + c.arg(1) + ", " + (c.expr().args.size() > 2 ? c.arg(2) : std::string("0")) +
           ", " + std::to_string(static_cast<int>(t.base)) + ", " + std::to_string(t.precision) + ", " +
           std::to_string(t.scale) + ")";
}

// The characters of a text by position, a negative length refused (tsql_left and tsql_right
// share SUBSTRING's rules).
std::string writeSubstring(Call& c) {
    const SqlType t = c.type(0);
    checkSubstringText(t);
    return "tsql_substring(" + c.text(0) + ", " + c.arg(1) + ", " + c.arg(2) + ", " + unicodeFlag(t) + ")";
}
std::string writeLeft(Call& c) { return "tsql_left(" + c.text(0) + ", " + c.arg(1) + ", " + unicodeFlag(c) + ")"; }
std::string writeRight(Call& c) { return "tsql_right(" + c.text(0) + ", " + c.arg(1) + ", " + unicodeFlag(c) + ")"; }
// Finds the text without regard to case. The result stops at the most its type holds, as the
// server cuts it; text written in the statement longer than that is (max) on the server,
// which is not cut: a longer result is refused.
std::string writeReplace(Call& c) {
    const bool unicode = replaceType(c).base == Base::NVarChar;
    // The server's REPLACE gives at most what its type holds when its text is not (max).
    const auto most = static_cast<std::size_t>(unicode ? kTextMostUnicode : kTextMost);
    const Expr& text = unparen(*c.expr().args[0]);
    const bool cut = text.k != Expr::K::String || unitCount(text.text, unicode) <= most;
    return "tsql_replace(" + c.text(0) + ", " + c.text(1) + ", " + c.text(2) + ", " + std::to_string(most) + ", " +
           (unicode ? "1" : "0") + ", " + (cut ? "1" : "0") + ")";
}
std::string writeGetDate(Call&) { return "tsql_getdate()"; }
// The number is an int, as DATEADD takes it: its fraction cut, beyond int an arithmetic
// overflow. A number for the date is a datetime of that many days since 1900-01-01.
std::string writeDateAdd(Call& c) {
    const SqlType moment = simple(Base::DateTime);
    return "tsql_adddays(" + (c.type(2).isNumber() ? c.converted(2, moment) : c.arg(2, moment)) + ", " +
           c.converted(1, simple(Base::Int), true) + ", " + (dateAddType(c).base == Base::SmallDateTime ? "1" : "0") +
           ")";
}
std::string writeScopeIdentity(Call&) { return "tsql_identity()"; }
std::string writeObjectId(Call& c) { return "tsql_object_id(" + c.arg(0) + ")"; }
std::string writeObjectProperty(Call& c) { return "tsql_objectproperty(" + c.arg(0) + ", " + c.arg(1) + ")"; }

// What they refuse beyond their argument counts, checked before anything reads an argument.

// DATEADD's date part, a name (not a column): the layer carries days.
void checkDateAdd(const Expr& e) {
    const Expr& part = unparen(*e.args[0]);
    if (part.k != Expr::K::Column || !part.qual.empty())
        throw TranslateError("DATEADD takes its date part as a name (day, dd or d)");
    if (!isDatePart(part.text)) throw TranslateError("'" + part.text + "' is not a recognized dateadd option.");
    if (!isDayPart(part.text))
        throw TranslateError("DATEADD with the date part '" + part.text + "' is not supported (day, dd or d only)");
}

// COALESCE takes its type from its arguments: Nulls written as such give it none.
void checkCoalesce(const Expr& e) {
    if (std::all_of(e.args.begin(), e.args.end(), [](const ExprP& a) { return unparen(*a).k == Expr::K::Null; }))
        throw TranslateError(
            "At least one of the arguments to COALESCE must be an expression that is not the NULL constant.");
}

// OBJECTPROPERTY carries IsUserTable.
void checkObjectProperty(const Expr& e) {
    const Expr& property = unparen(*e.args[1]);
    if (property.k == Expr::K::String && !iequals(property.text, "IsUserTable"))
        throw TranslateError(objectPropertyRefused(property.text));
}

// One row a function, in the order of their names.
constexpr BuiltIn kBuiltIns[] = {
    {.name = "ABS", .least = 1, .most = 1, .type = firstType, .sqlite = writeAbs},
    {.name = "AVG", .least = 1, .most = 1, .aggregate = true, .type = avgOfFirst, .sqlite = writeAggregate},
    {.name = "COALESCE", .least = 2, .most = kAnyNumber, .type = coalesceType, .sqlite = writeCoalesce,
     .check = checkCoalesce},
    {.name = "COUNT", .least = 1, .most = 1, .aggregate = true, .type = intType, .sqlite = writeAggregate},
    {.name = "DATEADD", .least = 3, .most = 3, .namesDatePart = true, .type = dateAddType, .sqlite = writeDateAdd,
     .check = checkDateAdd},
    {.name = "GETDATE", .least = 0, .most = 0, .type = dateTimeType, .sqlite = writeGetDate,
     .callback = {.name = "tsql_getdate", .args = 0, .deterministic = false, .call = fnGetDate}},
    {.name = "ISNULL", .least = 2, .most = 2, .type = isNullType, .sqlite = writeIsNull},
    {.name = "LEFT", .least = 2, .most = 2, .type = textOfFirst, .sqlite = writeLeft,
     .callback = {.name = "tsql_left", .args = 3, .call = fnLeft}},
    {.name = "LEN", .least = 1, .most = 1, .type = intType, .sqlite = writeLen,
     .callback = {.name = "tsql_len", .args = 2, .call = fnLen}},
    {.name = "LOWER", .least = 1, .most = 1, .type = textOrFirst, .sqlite = writeLower,
     .callback = {.name = "tsql_lower", .args = 1, .call = fnLower}},
    {.name = "LTRIM", .least = 1, .most = 1, .type = textOrFirst, .sqlite = writeLtrim},
    {.name = "MAX", .least = 1, .most = 1, .aggregate = true, .type = aggregatedType, .sqlite = writeAggregate},
    {.name = "MIN", .least = 1, .most = 1, .aggregate = true, .type = aggregatedType, .sqlite = writeAggregate},
    {.name = "OBJECT_ID", .least = 1, .most = 1, .type = intType, .sqlite = writeObjectId,
     .callback = {.name = "tsql_object_id", .args = 1, .deterministic = false, .call = fnObjectId}},
    {.name = "OBJECTPROPERTY", .least = 2, .most = 2, .type = intType, .sqlite = writeObjectProperty,
     .check = checkObjectProperty,
     .callback = {.name = "tsql_objectproperty", .args = 2, .deterministic = false, .call = fnObjectProperty}},
    {.name = "REPLACE", .least = 3, .most = 3, .type = replaceType, .sqlite = writeReplace,
     .callback = {.name = "tsql_replace", .args = 6, .call = fnReplace}},
    {.name = "RIGHT", .least = 2, .most = 2, .type = textOfFirst, .sqlite = writeRight,
     .callback = {.name = "tsql_right", .args = 3, .call = fnRight}},
    {.name = "ROUND", .least = 2, .most = 3, .type = firstType, .sqlite = writeRound,
     .callback = {.name = "tsql_round", .args = 6, .call = fnRound}},
    {.name = "RTRIM", .least = 1, .most = 1, .type = textOrFirst, .sqlite = writeRtrim},
    {.name = "SCOPE_IDENTITY", .least = 0, .most = 0, .type = identityType, .sqlite = writeScopeIdentity,
     .callback = {.name = "tsql_identity", .args = 0, .deterministic = false, .call = fnIdentity, .session = true}},
    {.name = "SUBSTRING", .least = 3, .most = 3, .type = substringType, .sqlite = writeSubstring,
     .callback = {.name = "tsql_substring", .args = 4, .call = fnSubstring}},
    {.name = "SUM", .least = 1, .most = 1, .aggregate = true, .type = sumOfFirst, .sqlite = writeAggregate},
    {.name = "UPPER", .least = 1, .most = 1, .type = textOrFirst, .sqlite = writeUpper,
     .callback = {.name = "tsql_upper", .args = 1, .call = fnUpper}},
};

class Translator {
public:
    Translator(Catalog& catalog, int parameterCount) : cat_(catalog) {
        out_.params.resize(static_cast<std::size_t>(parameterCount));
    }

    Compiled run(const Stmt& s) {
        switch (s.k) {
        case Stmt::K::Select:
            out_.kind = Compiled::Kind::Query;
            out_.sql = select(*s.select, nullptr, &out_.columns, nullptr);
            break;
        case Stmt::K::Insert: insert(s); break;
        case Stmt::K::Update: update(s); break;
        case Stmt::K::Delete: remove(s); break;
        case Stmt::K::CreateTable: createTable(s); break;
        case Stmt::K::CreateIndex: createIndex(s); break;
        case Stmt::K::AlterAddKey: alterAddKey(s); break;
        case Stmt::K::AlterAddColumn: alterAddColumn(s); break;
        case Stmt::K::AlterDropConstraint: alterDropConstraint(s); break;
        case Stmt::K::DropTable: dropTable(s); break;
        case Stmt::K::DropIndex: dropIndex(s); break;
        case Stmt::K::Truncate: truncate(s); break;
        case Stmt::K::If: {
            out_.kind = Compiled::Kind::Control;
            out_.isIf = true;
            Scope none;
            out_.sql = "SELECT CASE WHEN " + emit(*s.cond, none, {}) + " THEN 1 ELSE 0 END";
            out_.branches = s.branches;
            break;
        }
        case Stmt::K::Block:
            out_.kind = Compiled::Kind::Control;
            out_.branches = s.branches;
            break;
        case Stmt::K::Nothing:
            out_.kind = Compiled::Kind::Nothing;
            break;
        }
        return std::move(out_);
    }

private:
    // How deep the translation of an expression may recurse (its operators, parentheses,
    // functions and subqueries; a chain of operators counts once): bounded as the parser
    // bounds its nesting, so that a deeper tree is refused before it exhausts the stack.
    // SQLite's own parser refuses far less nesting than this.
    static constexpr int kMaxDepth = 128;

    Catalog& cat_;
    Compiled out_;
    int depth_ = 0;
    std::map<std::pair<const Expr*, bool>, SqlType> types_;  // see typeOf
    std::map<std::pair<const Expr*, bool>, std::vector<std::pair<SqlType, std::string>>> sql_;  // see emit
    int paramsTyped_ = 0;  // parameters that took a type so far

    [[noreturn]] static void fail(const std::string& why) { throw TranslateError(why); }

    // One level of the translation's recursion while an expression is translated or typed.
    class Deeper {
    public:
        explicit Deeper(Translator& t) : t_(t) {
            if (t_.depth_ >= kMaxDepth)
                fail("the expression is nested more than " + std::to_string(kMaxDepth) + " levels deep to be translated");
            ++t_.depth_;
        }
        ~Deeper() { --t_.depth_; }
        Deeper(const Deeper&) = delete;
        Deeper& operator=(const Deeper&) = delete;

    private:
        Translator& t_;
    };

    const TableInfo& tableOf(const TableName& n) {
        if (!n.db.empty() && !iequals(n.db, cat_.name()))
            fail("database '" + n.db + "' is not the database of this connection ('" + cat_.name() + "')");
        if (!n.schema.empty() && !iequals(n.schema, "dbo")) fail("Invalid object name '" + n.schema + "." + n.name + "'.");
        if (iequals(n.name, "sysobjects")) return sysobjectsInfo();
        const TableInfo* t = cat_.table(n.name);
        if (!t) fail("Invalid object name '" + n.name + "'.");
        return *t;
    }

    const ColumnInfo& columnOf(const TableInfo& t, std::string_view name) {
        const ColumnInfo* c = t.find(name);
        if (!c) fail("Invalid column name '" + std::string(name) + "'.");
        return *c;
    }

    Target assignTarget(const TableInfo& t, const ColumnInfo& c, bool isUpdate) const {
        Target target;
        target.type = c.type;
        target.purpose = Purpose::Assign;
        target.nullable = c.nullable;
        target.update = isUpdate;
        target.column = c.name;
        target.table = cat_.qualified(t.name);
        return target;
    }

    // A literal converted once, as the statement writes it: of the type the statement gives it
    // (t.from, when known), whose rules decide the conversion as they do for any other value.
    static Stored storeLiteral(const Value& v, const Target& t) {
        try {
            if (!v.type().known() && t.from.known() && !v.isNull()) {
                Value typed = v;
                typed.setType(t.from);
                return store(typed, t);
            }
            return store(v, t);
        } catch (const Error& e) {
            throw TranslateError(e.what());
        }
    }

    // ---- names -------------------------------------------------------------

    Resolved resolve(const Expr& e, const Scope& scope) {
        for (const Scope* s = &scope; s; s = s->parent) {
            Resolved found{nullptr, nullptr};
            bool qualifierSeen = false;
            for (const auto& src : s->sources) {
                if (!e.qual.empty() && !iequals(src.exposed, e.qual)) continue;
                qualifierSeen = true;
                if (const ColumnInfo* c = src.info->find(e.text)) {
                    if (found.column) fail("Ambiguous column name '" + e.text + "'.");
                    found = {c, &src};
                }
            }
            if (found.column) return found;
            if (!e.qual.empty() && qualifierSeen) fail("Invalid column name '" + e.text + "'.");
        }
        if (!e.qual.empty())
            fail("The column prefix '" + e.qual + "' does not match with a table name or alias name used in the query.");
        fail("Invalid column name '" + e.text + "'.");
    }

    Scope scopeFor(const SelectStmt& s, const Scope* parent) {
        Scope scope;
        scope.parent = parent;
        for (const auto& ref : s.from) {
            Source src;
            src.info = &tableOf(ref.name);
            src.exposed = ref.alias.empty() ? ref.name.name : ref.alias;
            for (const auto& other : scope.sources)
                if (iequals(other.exposed, src.exposed))
                    fail("Tables or functions '" + src.exposed + "' have the same exposed names.");
            scope.sources.push_back(src);
        }
        return scope;
    }

    // ---- types -------------------------------------------------------------

    // The type of an expression, computed once for each node: a node's type depends on the
    // types below it, and the rules of a function or an operator ask for their operands'
    // types more than once, which would make the work grow with the power of the nesting.
    // A node is typed in one place of the statement, so its scope is always the same, but
    // for ORDER BY, where a name may be an alias; and a parameter has a type only once the
    // statement has given it one, which then drops what was computed before.
    SqlType typeOf(const Expr& e, const Scope& scope) {
        const std::pair<const Expr*, bool> key{&e, scope.aliases != nullptr};
        if (const auto known = types_.find(key); known != types_.end()) return known->second;
        const SqlType t = typeOfNode(e, scope);
        types_.emplace(key, t);
        return t;
    }

    void paramTyped(ParamSpec& binding) {
        binding.typed = true;
        ++paramsTyped_;
        types_.clear();
        sql_.clear();
    }

    SqlType typeOfNode(const Expr& e, const Scope& scope) {
        const Deeper deeper(*this);
        switch (e.k) {
        case Expr::K::Null: case Expr::K::Star: return {};
        case Expr::K::Number: {
            const auto v = literalValue(e);
            if (v->kind() == Value::Kind::Float) return simple(Base::Float);
            if (v->kind() == Value::Kind::Decimal) {
                const Int128 u = v->unscaled() < 0 ? -v->unscaled() : v->unscaled();
                int digits = 1;
                for (Int128 x = u; x >= 10; x /= 10) ++digits;
                return numericType(std::max(digits, v->decimalScale()), v->decimalScale());
            }
            // A whole number beyond int is a decimal of its digits, as the server reads it. The
            // minus sign is an operator of its own there, so -2147483648 is the decimal
            // 2147483648 negated.
            if (v->asInteger() > 2147483647LL || v->asInteger() < -2147483647LL) {
                const std::string digits = std::to_string(v->asInteger());
                return numericType(static_cast<int>(digits.size()) - (digits[0] == '-' ? 1 : 0), 0);
            }
            return simple(Base::Int);
        }
        case Expr::K::String: {
            SqlType t;
            t.base = e.nstring ? Base::NVarChar : Base::VarChar;
            t.length = static_cast<int>(std::max<std::size_t>(unitCount(e.text, e.nstring), 1));
            return t;
        }
        case Expr::K::Param: {
            const auto& binding = out_.params[static_cast<std::size_t>(e.param - 1)];
            return binding.typed ? binding.target.type : SqlType{};
        }
        case Expr::K::Variable: return numericType(18, 0);
        case Expr::K::Column: {
            if (orderAlias(e, scope)) return {};
            return resolve(e, scope).column->type;
        }
        case Expr::K::Unary: return e.text == "NOT" ? SqlType{} : typeOf(*e.args[0], scope);
        case Expr::K::Paren: return typeOf(*e.args[0], scope);
        case Expr::K::Binary: {
            if (!typedOperator(e.text)) return {};
            // A chain of operators (a + b - c …) from its lowest operator up, without recursion.
            std::vector<const Expr*> chain{&e};
            for (const Expr* l = &unparen(*e.args[0]); l->k == Expr::K::Binary && typedOperator(l->text);
                 l = &unparen(*l->args[0]))
                chain.push_back(l);
            SqlType t = typeOf(*chain.back()->args[0], scope);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                t = binaryType((*it)->text, t, typeOf(*(*it)->args[1], scope));
            return t;
        }
        case Expr::K::IsNull: case Expr::K::In: case Expr::K::Between: case Expr::K::Like: case Expr::K::Exists:
            return {};
        case Expr::K::Subquery: return firstItemType(*e.sub, scope);
        case Expr::K::Case: {
            SqlType t;
            const std::size_t first = e.caseOperand ? 1 : 0;
            for (std::size_t i = first; i < e.args.size(); ++i) {
                const bool isResult = (e.hasElse && i + 1 == e.args.size()) || ((i - first) % 2 == 1);
                if (isResult) t = commonType(t, typeOf(*e.args[i], scope));
            }
            return t;
        }
        case Expr::K::Func: return functionType(e, scope);
        case Expr::K::Cast: return e.castType;
        case Expr::K::Default: return {};
        }
        return {};
    }

    // The type of a subquery's first item (its value, or what IN compares with).
    SqlType firstItemType(const SelectStmt& s, const Scope& scope) {
        const Scope inner = scopeFor(s, &scope);
        if (s.items.empty()) return {};
        const Expr& first = *s.items[0].e;
        if (first.k != Expr::K::Star) return typeOf(first, inner);
        for (const auto& src : inner.sources)
            if (first.qual.empty() || iequals(src.exposed, first.qual))
                return src.info->columns.empty() ? SqlType{} : src.info->columns[0].type;
        return {};
    }

    bool scopeHas(const Expr& e, const Scope& scope) const {
        for (const Scope* s = &scope; s; s = s->parent)
            for (const auto& src : s->sources)
                if (src.info->find(e.text)) return true;
        return false;
    }

    // Whether ORDER BY's name is a select-list alias, which the server takes before a column
    // of the same name.
    static bool orderAlias(const Expr& e, const Scope& scope) {
        return e.k == Expr::K::Column && e.qual.empty() && scope.aliases &&
               std::any_of(scope.aliases->begin(), scope.aliases->end(), [&](const std::string& a) { return iequals(a, e.text); });
    }

    // A call as its function's rules see it.
    class Site final : public Call {
    public:
        Site(Translator& t, const Expr& e, const Scope& scope, const SqlType& hint)
            : t_(t), e_(e), scope_(scope), hint_(hint) {}
        const Expr& expr() const override { return e_; }
        SqlType hint() const override { return hint_; }
        SqlType type(std::size_t i) override { return t_.typeOf(*e_.args.at(i), scope_); }
        std::string arg(std::size_t i, const SqlType& hint) override { return t_.emit(*e_.args.at(i), scope_, hint); }
        std::string text(std::size_t i) override { return t_.textOperand(*e_.args.at(i), scope_); }
        std::string converted(std::size_t i, const SqlType& to, bool always) override {
            return t_.convertedTo(*e_.args.at(i), scope_, to, always);
        }
        std::string exact(std::size_t i, const SqlType& as, bool& scaled) override {
            return t_.exactOperand(*e_.args.at(i), scope_, {}, as, scaled);
        }
        bool exactParts(std::size_t i, std::string& left, std::string& right, ExactOperation& op) override {
            auto parts = t_.exactParts(*e_.args.at(i), scope_, {});
            if (!parts) return false;
            left = std::move(parts->left);
            right = std::move(parts->right);
            op = parts->op;
            return true;
        }
        bool travelsAsText(std::size_t i) override { return Translator::travelsAsText(*e_.args.at(i), type(i)); }

    private:
        Translator& t_;
        const Expr& e_;
        const Scope& scope_;
        SqlType hint_;
    };

    SqlType functionType(const Expr& e, const Scope& scope) {
        const BuiltIn& f = carried(e);
        Site site(*this, e, scope, {});
        return f.type(site);
    }

    // An operand that a text function or LIKE takes: a datetime or a number is converted to
    // text as the server converts it implicitly, to the form CAST gives it ("Jan  2 2003
    // 12:00AM", "-1.50").
    std::string textOperand(const Expr& e, const Scope& scope, const SqlType& hint = {}) {
        const SqlType t = typeOf(e, scope);
        if (t.isNumber()) return convertedTo(e, scope, textOfNumber(t), true);
        const std::string x = emit(e, scope, hint);
        if (!t.isDateTime()) return x;
        Target target;
        target.type = textOfDateTime();
        target.purpose = Purpose::Convert;
        target.from = t;
        return "tsql_assign(" + x + ", " + quoteText(encodeTarget(target)) + ")";
    }

    // A subquery used as a value: more than one row is SQL Server's error 512, where SQLite
    // would take the first row. An aggregate without GROUP BY and TOP 1 give one row at
    // most; a plain select takes its one value through tsql_single, which fails on a second
    // row, and so does any other select, read as a derived table.
    std::string scalarSubquery(const SelectStmt& s, const Scope& scope) {
        const bool aggregate = s.groupBy.empty() && !s.items.empty() && s.items[0].e->k != Expr::K::Star &&
                               std::any_of(s.items.begin(), s.items.end(), [](const SelItem& i) { return hasAggregate(*i.e); });
        const Expr* top = s.top ? &unparen(*s.top) : nullptr;
        const bool topOne = top && top->k == Expr::K::Number && (top->text == "1" || top->text == "0");
        if (aggregate || topOne) return "(" + select(s, &scope, nullptr, nullptr) + ")";
        const bool plain = s.groupBy.empty() && !s.having && !s.distinct && !s.top && s.items.size() == 1 &&
                           s.items[0].e->k != Expr::K::Star;
        if (plain) return "(" + select(s, &scope, nullptr, nullptr, true) + ")";
        // Any other select is read as a derived table whose one column goes through
        // tsql_single, so that its text is written once however deeply subqueries nest.
        std::vector<ResultColumn> columns;
        const std::string inner = select(s, &scope, &columns, nullptr, false, kSubqueryValue);
        if (columns.size() != 1) return "(" + inner + ")";  // refused by SQLite for its columns
        return "(SELECT tsql_single(" + quoteId(columns[0].name) + ") FROM (" + inner + "))";
    }

    // ---- expressions -------------------------------------------------------

    std::string param(const Expr& e, const SqlType& hint) {
        auto& binding = out_.params[static_cast<std::size_t>(e.param - 1)];
        if (!binding.typed && hint.known()) {
            paramTyped(binding);
            binding.target.type = hint;
            binding.target.purpose = Purpose::Compare;
        }
        return "?" + std::to_string(e.param);
    }

    std::string literal(const Expr& e, const SqlType& hint) {
        const Value v = *literalValue(e);
        if (e.k == Expr::K::String && (hint.isDateTime() || hint.isNumber())) {
            Target t;
            t.type = hint;
            t.purpose = Purpose::Compare;
            t.from = typeOf(e, Scope{});
            return sqlLiteral(storeLiteral(v, t));
        }
        if (e.k == Expr::K::String) return quoteText(e.text);
        if (v.kind() == Value::Kind::Float) return sqlLiteral(Stored{Stored::Kind::Real, 0, v.asDouble(), {}});
        // A decimal whose digits a double does not carry travels as the text of its digits.
        if (const SqlType t = typeOf(e, Scope{}); t.isExact()) {
            const Stored stored = exactStored(v.unscaled(), t);
            if (travelsWide(t) || stored.kind == Stored::Kind::Text) return sqlLiteral(stored);
        }
        return e.text;
    }

    // The SQL of an expression, written once for each node and hint: as with its type, the
    // rules above a node may ask for its SQL more than once (a comparison takes its operands
    // as they are, then as exact numbers), which must not repeat the work below it.
    std::string emit(const Expr& e, const Scope& scope, const SqlType& hint) {
        auto& written = sql_[{&e, scope.aliases != nullptr}];
        for (const auto& [h, text] : written)
            if (h == hint) return text;
        const int typedBefore = paramsTyped_;
        std::string text = emitNode(e, scope, hint);
        if (paramsTyped_ == typedBefore) sql_[{&e, scope.aliases != nullptr}].emplace_back(hint, text);
        return text;
    }

    std::string emitNode(const Expr& e, const Scope& scope, const SqlType& hint) {
        const Deeper deeper(*this);
        switch (e.k) {
        case Expr::K::Null: return "NULL";
        case Expr::K::Number: case Expr::K::String: return literal(e, hint);
        case Expr::K::Param: return param(e, hint);
        case Expr::K::Variable:
            if (iequals(e.text, "@@IDENTITY")) return "tsql_identity()";
            fail("variable " + e.text + " is not supported");
        case Expr::K::Star: return "*";
        case Expr::K::Column: {
            if (orderAlias(e, scope)) {
                for (const auto& a : *scope.aliases)
                    if (iequals(a, e.text)) return quoteId(a);
            }
            const Resolved r = resolve(e, scope);
            return quoteId(r.source->exposed) + "." + quoteId(r.column->name);
        }
        case Expr::K::Unary: {
            const std::string inner = emit(*e.args[0], scope, e.text == "NOT" ? SqlType{} : hint);
            if (e.text == "NOT") return "(NOT " + inner + ")";
            if (e.text == "-") {
                const SqlType t = typeOf(*e.args[0], scope);
                if (wholeNumberArithmetic(t, t)) return integerArithmetic("-", "0", inner, t);  // -CAST(-2147483648 AS int) overflows
                if (auto exact = exactCall(e, scope, hint, false)) return *exact;
            }
            return "(" + e.text + inner + ")";
        }
        case Expr::K::Paren: return "(" + emit(*e.args[0], scope, hint) + ")";
        case Expr::K::Binary: return binary(e, scope, hint);
        case Expr::K::IsNull:
            return "(" + emit(*e.args[0], scope, {}) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
        case Expr::K::In: {
            if (const auto paired = pairedMembership(e, scope)) return *paired;
            std::vector<SqlType> types;
            if (e.sub) types.push_back(firstItemType(*e.sub, scope));
            for (std::size_t i = 1; i < e.args.size(); ++i) types.push_back(typeOf(*e.args[i], scope));
            SqlType t;
            std::string r = "(" + comparedOperand(*e.args[0], types, !e.sub, scope, t) + (e.negated ? " NOT IN (" : " IN (");
            if (e.sub) {
                r += select(*e.sub, &scope, nullptr, nullptr);
            } else {
                for (std::size_t i = 1; i < e.args.size(); ++i)
                    r += (i > 1 ? ", " : "") + compared(*e.args[i], scope, types[i - 1], t);
            }
            return r + "))";
        }
        case Expr::K::Between: {
            if (const auto paired = pairedMembership(e, scope)) return *paired;
            const std::vector<SqlType> types = {typeOf(*e.args[1], scope), typeOf(*e.args[2], scope)};
            SqlType t;
            const std::string x = comparedOperand(*e.args[0], types, true, scope, t);
            return "(" + x + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + compared(*e.args[1], scope, types[0], t) +
                   " AND " + compared(*e.args[2], scope, types[1], t) + ")";
        }
        case Expr::K::Like: {
            // SQL Server's LIKE: case ignored, [sets], and for text that is not Unicode the
            // value's trailing blanks ignored (a Unicode argument makes every blank count).
            bool unicode = false;
            for (const auto& a : e.args) {
                const Expr& x = unparen(*a);
                const Base b = typeOf(x, scope).base;
                unicode = unicode || b == Base::NChar || b == Base::NVarChar || b == Base::NText ||
                          (x.k == Expr::K::String && x.nstring);
            }
            std::string r = std::string("(") + (e.negated ? "NOT " : "") + "tsql_like(" + textOperand(*e.args[0], scope) +
                            ", " + textOperand(*e.args[1], scope, simple(Base::VarChar)) + ", " + (unicode ? "1" : "0");
            if (e.args.size() > 2) r += ", " + emit(*e.args[2], scope, simple(Base::VarChar));
            return r + "))";
        }
        case Expr::K::Exists: return "(EXISTS (" + select(*e.sub, &scope, nullptr, nullptr) + "))";
        case Expr::K::Subquery: return scalarSubquery(*e.sub, scope);
        case Expr::K::Case: return caseExpr(e, scope, hint);
        case Expr::K::Func: return function(e, scope, hint);
        case Expr::K::Cast: {
            if (const auto why = unsupportedType(e.castType)) fail(*why);
            Target t;
            t.type = e.castType;
            t.purpose = Purpose::Convert;
            t.from = typeOf(*e.args[0], scope);
            if (t.from.isExact())
                if (auto exact = exactCall(*e.args[0], scope, {}, true)) {
                    t.scaled = true;
                    return "tsql_assign(" + *exact + ", " + quoteText(encodeTarget(t)) + ")";
                }
            return "tsql_assign(" + emit(*e.args[0], scope, {}) + ", " + quoteText(encodeTarget(t)) + ")";
        }
        case Expr::K::Default: fail("Incorrect syntax near the keyword 'DEFAULT'.");
        }
        fail("unsupported expression");
    }

    // Whether an expression is computed rather than read: its exact value may be one SQLite
    // carries as text, which only the exact functions compare.
    static bool computed(const Expr& expr) {
        const Expr& e = unparen(expr);
        return e.k == Expr::K::Binary || e.k == Expr::K::Unary || e.k == Expr::K::Func || e.k == Expr::K::Case ||
               e.k == Expr::K::Subquery || e.k == Expr::K::Cast;
    }

    // Whether an exact value may travel through SQLite as text: computed, or of a wide type.
    static bool travelsAsText(const Expr& e, const SqlType& t) {
        return computed(e) || travelsWide(t) || beyondDouble(e, t);
    }

    // A decimal literal of more digits than a double carries (92233720368547.5807).
    static bool beyondDouble(const Expr& expr, const SqlType& t) {
        if (!exactLiteral(expr) || !t.isExact()) return false;
        const auto v = literalValue(expr);
        return v && exactStored(v->unscaled(), t).kind == Stored::Kind::Text;
    }

    static bool exactLiteral(const Expr& expr) {
        const Expr& e = unparen(expr);
        return e.k == Expr::K::Number && e.text.find('.') != std::string::npos &&
               e.text.find_first_of("eE") == std::string::npos;
    }

    // An operand of an exact function, read as type `as`. A decimal literal and exact
    // arithmetic come scaled (`scaled` says so): the digits at the type's scale as an integer
    // (a literal beyond 64 bits as the text of its digits, which the exact functions read
    // digit for digit), so that no number passes through text or a double between them.
    std::string exactOperand(const Expr& e, const Scope& scope, const SqlType& hint, const SqlType& as, bool& scaled) {
        scaled = false;
        if (exactLiteral(e)) {
            const auto v = literalValue(e);
            if (v && v->kind() == Value::Kind::Decimal && v->decimalScale() == exactScale(as) &&
                v->unscaled() >= std::numeric_limits<std::int64_t>::min() &&
                v->unscaled() <= std::numeric_limits<std::int64_t>::max()) {
                scaled = true;
                return "(" + std::to_string(static_cast<std::int64_t>(v->unscaled())) + ")";
            }
            return quoteText(unparen(e).text);
        }
        if (typeOf(e, scope) == as) {
            if (auto call = exactCall(e, scope, hint, true)) {
                scaled = true;
                return *call;
            }
        }
        return emit(e, scope, hint);
    }

    // Exact arithmetic as a call of tsql_exact: `l o r` of two numbers of which one at least
    // is exact (text with a number taken as a number of the number's type), or the minus sign
    // of an exact number; nullopt for any other expression. With `scaled` the result goes to
    // another exact function, scaled.
    std::optional<std::string> exactCall(const Expr& expr, const Scope& scope, const SqlType& hint, bool scaled) {
        if (auto chain = chained(expr, scope, hint, Step::Exact, scaled)) return chain;
        auto parts = exactParts(expr, scope, hint);
        if (!parts) return std::nullopt;
        parts->op.resultScaled = scaled;
        return "tsql_exact(" + parts->left + ", " + parts->right + ", " + quoteText(encodeOperation(parts->op)) + ")";
    }

    // A run of at least kChainSteps operators of the kind `step` at the top of a chain of
    // arithmetic (`a + b - c …`, `x * y / z …`, `'a' + b + c …`), translated without nesting
    // SQLite once per operator: text joined by SQLite's || grouped in halves, any other kind
    // as one call of tsql_chain (chain.h) whose steps keep each operator's rules, its operands
    // written as binary() and exactParts() write those of one operator. With `scaled` an
    // exact result goes to another exact function, scaled. Nullopt for a shorter run or
    // another kind at the top.
    std::optional<std::string> chained(const Expr& e, const Scope& scope, const SqlType& hint, Step step, bool scaled) {
        std::vector<const Expr*> nodes;  // the operators, from the top down
        for (const Expr* x = &unparen(e); x->k == Expr::K::Binary && arithmeticOperator(x->text); x = &unparen(*x->args[0]))
            nodes.push_back(x);
        if (nodes.size() < kChainSteps) return std::nullopt;
        std::reverse(nodes.begin(), nodes.end());
        const std::size_t n = nodes.size();
        // The types of each operator's operands, and how each is translated.
        std::vector<SqlType> left(n), right(n);
        std::vector<Step> steps(n);
        SqlType t = typeOf(*nodes[0]->args[0], scope);
        for (std::size_t i = 0; i < n; ++i) {
            left[i] = t;
            right[i] = typeOf(*nodes[i]->args[1], scope);
            steps[i] = stepOf(nodes[i]->text, t, right[i]);
            t = binaryType(nodes[i]->text, t, right[i]);
        }
        std::size_t first = n;
        while (first > 0 && steps[first - 1] == step) --first;
        if (first == n || n - first < kChainSteps) return std::nullopt;
        if (step == Step::Join) {
            // The server cuts each step at its type's length: the text up to the last step that
            // is cut, cut once there (a cut of its beginning cuts no less), then the rest.
            std::vector<std::string> terms{emit(*nodes[first]->args[0], scope, {})};
            for (std::size_t i = first; i < n; ++i) {
                terms.push_back(emit(*nodes[i]->args[1], scope, {}));
                if (const Joined j = joinedText(left[i], right[i]); j.cut)
                    terms = {cutJoined(balanced(terms, "||"), j)};
            }
            return balanced(terms, "||");
        }
        // The number type that an operand of no type of its own takes (see binary()): each
        // operator hands it to its left operand, its right operand's type where that is known.
        std::vector<SqlType> hints(n);
        SqlType below = hint;
        for (std::size_t i = n; i-- > first;) {
            hints[i] = below.isNumber() ? below : SqlType{};
            below = right[i].known() ? right[i] : hints[i];
        }
        Chain chain;
        chain.kind = step == Step::Exact ? ChainKind::Exact : step == Step::Whole ? ChainKind::Whole : ChainKind::Float;
        for (std::size_t i = first; i < n; ++i) {
            const std::string& o = nodes[i]->text;
            const Expr& l = *nodes[i]->args[0];
            const Expr& r = *nodes[i]->args[1];
            const SqlType tl = left[i], tr = right[i];
            const bool lText = tl.isText() && tr.isNumber(), rText = tr.isText() && tl.isNumber();
            const SqlType nl = lText ? tr : tl, nr = rText ? tl : tr;
            ExactOperation op{o[0], nl, nr, step == Step::Exact ? arithmeticType(o, nl, nr) : higher(nl, nr)};
            if (i == first)
                chain.operands.push_back(lText ? asNumber(l, scope, tr)
                                         : step == Step::Exact ? exactOperand(l, scope, tr, nl, op.leftScaled)
                                                               : emit(l, scope, tr.known() ? tr : hints[i]));
            chain.operands.push_back(rText ? asNumber(r, scope, tl)
                                     : step == Step::Exact ? exactOperand(r, scope, tl, nr, op.rightScaled)
                                                           : emit(r, scope, tl.known() ? tl : hints[i]));
            op.resultScaled = scaled && i + 1 == n;
            chain.steps.push_back(op);
        }
        return chainCall(std::move(chain));
    }

    // The operands and the operation of exact arithmetic (see exactCall).
    struct ExactParts {
        std::string left, right;
        ExactOperation op;
    };
    std::optional<ExactParts> exactParts(const Expr& expr, const Scope& scope, const SqlType& hint) {
        const Expr& e = unparen(expr);
        if (e.k == Expr::K::Unary && e.text == "-") {
            const SqlType t = typeOf(*e.args[0], scope);
            if (!t.isExact()) return std::nullopt;
            ExactParts parts{{}, "NULL", ExactOperation{'n', t, t, t}};
            parts.left = exactOperand(*e.args[0], scope, hint, t, parts.op.leftScaled);
            return parts;
        }
        const std::string& o = e.text;
        if (e.k != Expr::K::Binary || !arithmeticOperator(o)) return std::nullopt;
        const Expr& l = *e.args[0];
        const Expr& r = *e.args[1];
        const SqlType tl = typeOf(l, scope), tr = typeOf(r, scope);
        const bool lText = tl.isText() && tr.isNumber(), rText = tr.isText() && tl.isNumber();
        const SqlType nl = lText ? tr : tl, nr = rText ? tl : tr;
        if (!exactArithmetic(nl, nr)) return std::nullopt;
        ExactParts parts{{}, {}, ExactOperation{o[0], nl, nr, arithmeticType(o, nl, nr)}};
        parts.left = lText ? asNumber(l, scope, tr) : exactOperand(l, scope, tr, nl, parts.op.leftScaled);
        parts.right = rText ? asNumber(r, scope, tl) : exactOperand(r, scope, tl, nr, parts.op.rightScaled);
        return parts;
    }

    // A text expression compared with a number of type `number`: converted to that type as
    // SQL Server converts it, failing for text that is no such number. A literal is converted
    // once, here.
    std::string asNumber(const Expr& e, const Scope& scope, const SqlType& number) {
        if (literalValue(e)) return emit(e, scope, number);
        Target t;
        t.type = number;
        t.purpose = Purpose::Compare;
        if (const SqlType from = typeOf(e, scope); from.isText()) t.from = from;  // named by a failure
        return "tsql_assign(" + emit(e, scope, {}) + ", " + quoteText(encodeTarget(t)) + ")";
    }

    // A value of one of several (CASE, COALESCE, ISNULL) as the type of the whole: text taken
    // for a number or a moment is converted, and ISNULL's second value takes the first's type.
    std::string convertedTo(const Expr& e, const Scope& scope, const SqlType& to, bool always = false) {
        const SqlType from = typeOf(e, scope);
        const bool needed = to.known() && from.known() && from != to &&
                            (always || (from.isText() && (to.isNumber() || to.isDateTime())) ||
                             (from.isNumber() && to.isDateTime()) || !sameForm(from, to));
        if (!needed) return emit(e, scope, to);
        Target t;
        t.type = to;
        t.purpose = Purpose::Convert;
        t.from = from;
        if (const auto v = literalValue(e)) {
            // A literal that cannot become the type fails where its branch is taken, as the
            // server evaluates it, not where the statement is read.
            try {
                return sqlLiteral(storeLiteral(*v, t));
            } catch (const TranslateError& error) {
                return "tsql_fail(" + quoteText(error.what()) + ")";
            }
        }
        // Exact arithmetic hands its result on scaled, never through a double or text.
        if (from.isExact())
            if (auto exact = exactCall(e, scope, {}, true)) {
                t.scaled = true;
                return "tsql_assign(" + *exact + ", " + quoteText(encodeTarget(t)) + ")";
            }
        return "tsql_assign(" + emit(e, scope, {}) + ", " + quoteText(encodeTarget(t)) + ")";
    }

    // Whether SQLite holds every number of type `from` as it holds the same number of type
    // `to`, so that the values of one expression (CASE, COALESCE, ISNULL) group, compare and
    // read back alike: an exact number's form follows its scale and whether it travels wide
    // (exactStored), a whole number's is an integer, a float's a double.
    static bool sameForm(const SqlType& from, const SqlType& to) {
        if (!from.isNumber() || !to.isNumber()) return true;
        if (to.isExact()) {
            if (from.isInteger()) return exactScale(to) == 0;
            return from.isExact() && exactScale(from) == exactScale(to) && travelsWide(from) == travelsWide(to);
        }
        // A whole number or a float as a float or a whole number; a bigint's digits beyond a
        // double's are not its float's.
        return !from.isExact() && !(from.base == Base::BigInt && to.isApprox());
    }

    // IN's list and BETWEEN's bounds where a pair meets otherwise than as SQLite compares it
    // (see meeting): exact and whole numbers through the exact functions, any other pair (a
    // float met by a number beyond it) as comparison() compares it; nullopt where SQLite's IN
    // and BETWEEN compare rightly.
    std::optional<std::string> pairedMembership(const Expr& e, const Scope& scope) {
        if (e.sub) return wideMembership(e, scope);
        const Expr& operand = *e.args[0];
        const SqlType t = typeOf(operand, scope);
        std::vector<SqlType> types;
        bool apart = false, exact = exactOrWhole(t);
        for (std::size_t i = 1; i < e.args.size(); ++i) {
            types.push_back(typeOf(*e.args[i], scope));
            apart = apart || meeting(operand, t, *e.args[i], types.back()) != Meeting::Plain;
            exact = exact && exactOrWhole(types.back()) && (t.isExact() || types.back().isExact());
        }
        if (!apart) return std::nullopt;
        const auto compare = [&](std::size_t i, const char* op) { return comparison(operand, t, *e.args[i], types[i - 1], op, scope); };
        std::string r;
        if (!exact) {
            // A float among them: each pair compared of its own.
            if (e.k == Expr::K::Between) {
                r = "(" + compare(1, ">=") + " AND " + compare(2, "<=") + ")";
            } else {
                std::vector<std::string> terms;
                for (std::size_t i = 1; i < e.args.size(); ++i) terms.push_back(compare(i, "="));
                r = "(" + balanced(terms, "OR") + ")";
            }
        } else if (e.k == Expr::K::Between) {
            // Exact and whole numbers: the operand is written once, however many values it
            // meets. BETWEEN compares it with both bounds in one call, IN compares the texts of
            // the values (equal for equal numbers of any exact or whole types) with SQLite's IN,
            // which keeps the server's Nulls.
            const SqlType low = typeOf(*e.args[1], scope), high = typeOf(*e.args[2], scope);
            ExactOperation withLow{'c', t, low, t}, withHigh{'c', t, high, t};
            const std::string x = exactOperand(*e.args[0], scope, low, t, withLow.leftScaled);
            withHigh.leftScaled = withLow.leftScaled;
            r = "tsql_exact_between(" + x + ", " + exactOperand(*e.args[1], scope, t, low, withLow.rightScaled) + ", " +
                exactOperand(*e.args[2], scope, t, high, withHigh.rightScaled) + ", " +
                quoteText(encodeOperation(withLow)) + ", " + quoteText(encodeOperation(withHigh)) + ")";
        } else {
            const auto value = [&](const Expr& x) {
                return "tsql_exact_value(" + emit(x, scope, {}) + ", " + quoteText(encodeType(typeOf(x, scope))) + ")";
            };
            r = "(" + value(*e.args[0]) + " IN (";
            for (std::size_t i = 1; i < e.args.size(); ++i) r += (i > 1 ? ", " : "") + value(*e.args[i]);
            r += "))";
        }
        return e.negated ? "(NOT " + r + ")" : r;
    }

    // IN over a subquery where a value may travel as the text of its digits (a numeric of more
    // than 18 digits on either side), which SQLite's own IN would compare by form: both sides
    // as the text of their value (tsql_exact_value), equal for equal values of any exact
    // types, or as floats where one side is a float; text met by a number as the number's
    // type. SQLite's IN keeps SQL Server's Nulls. Nullopt where SQLite's IN compares rightly.
    std::optional<std::string> wideMembership(const Expr& e, const Scope& scope) {
        const Expr& x = *e.args[0];
        const SqlType t = typeOf(x, scope);
        const bool star = e.sub->items.empty() || e.sub->items[0].e->k == Expr::K::Star;
        const SqlType first = star ? SqlType{} : firstItemType(*e.sub, scope);
        const bool toFloat = !star && ((first.isApprox() && heldBeyondFloat(x, t)) ||
                                       (t.isApprox() && heldBeyondFloat(*e.sub->items[0].e, first)));
        if (!travelsWide(t) && !toFloat && (star || !travelsWide(first))) {
            if (!star) return std::nullopt;
            std::vector<ResultColumn> probe;
            select(*e.sub, &scope, &probe, nullptr);
            if (probe.size() != 1 || !travelsWide(probe[0].type)) return std::nullopt;
        }
        std::vector<ResultColumn> columns;
        const std::string inner = select(*e.sub, &scope, &columns, nullptr, false, kSubqueryValue);
        if (columns.size() != 1)
            fail("Only one expression can be specified in the select list when the subquery is not introduced with "
                 "EXISTS.");
        const SqlType u = columns[0].type;
        const bool xText = t.isText() && u.isNumber(), vText = u.isText() && t.isNumber();
        const SqlType nl = xText ? u : t, nr = vText ? t : u;
        // A value of the derived table's one column as type `to` (from its own, `from`).
        const auto converted = [](std::string v, const SqlType& from, const SqlType& to, Purpose purpose) {
            Target target;
            target.type = to;
            target.purpose = purpose;
            target.from = from;
            return "tsql_assign(" + v + ", " + quoteText(encodeTarget(target)) + ")";
        };
        std::string l = xText ? asNumber(x, scope, u) : emit(x, scope, {});
        std::string v = quoteId(columns[0].name);
        if (vText) v = converted(v, u, t, Purpose::Compare);
        if (exactOrWhole(nl) && exactOrWhole(nr)) {
            l = "tsql_exact_value(" + l + ", " + quoteText(encodeType(nl)) + ")";
            v = "tsql_exact_value(" + v + ", " + quoteText(encodeType(nr)) + ")";
        } else if (nl.isApprox() && exactOrWhole(nr)) {
            v = converted(v, nr, nl, Purpose::Convert);
        } else if (nr.isApprox() && exactOrWhole(nl)) {
            l = convertedTo(x, scope, nr, true);
        }
        return "(" + l + (e.negated ? " NOT IN " : " IN ") + "(SELECT " + v + " FROM (" + inner + ")))";
    }

    // The operand of a comparison with several values of the types given (IN's list or
    // subquery, BETWEEN's bounds, a simple CASE's WHEN values): text met by numbers becomes a
    // number of the highest of their types, as in any comparison (`toNumber`: not for a
    // subquery's values), and text compared with text carries the collation. `t` receives
    // the type that the operand is compared as.
    std::string comparedOperand(const Expr& operand, const std::vector<SqlType>& values, bool toNumber,
                                const Scope& scope, SqlType& t) {
        t = typeOf(operand, scope);
        SqlType number;
        if (toNumber)
            for (const SqlType& v : values)
                if (v.isNumber()) number = commonType(number, v);
        const bool asNum = t.isText() && number.known();
        const std::string x = asNum ? asNumber(operand, scope, number) : emit(operand, scope, {});
        if (asNum) t = number;
        bool text = false, wide = isUnicodeText(t);
        for (const SqlType& v : values) {
            text = text || comparesText(t, v);
            wide = wide || (v.isText() && isUnicodeText(v));
        }
        return text ? collated(x, wide) : x;
    }

    // An operand compared with one of type `other`. Text compared with a datetime is read as
    // a datetime, as the server converts it: a literal when translated (by the hint), other
    // text when the statement runs. A number compared with a datetime becomes one (its days
    // since 1900-01-01), datetime being of the higher precedence.
    std::string compared(const Expr& e, const Scope& scope, const SqlType& own, const SqlType& other) {
        if (other.isDateTime() && own.isNumber()) return convertedTo(e, scope, other, true);
        std::string x = emit(e, scope, other);
        const Expr& u = unparen(e);
        if (other.isDateTime() && own.isText() && u.k != Expr::K::String && u.k != Expr::K::Param) {
            Target t;
            t.type = other;
            t.purpose = Purpose::Compare;
            x = "tsql_assign(" + x + ", " + quoteText(encodeTarget(t)) + ")";
        }
        return x;
    }

    // How two values compared meet (see comparison): as SQLite compares them, by the exact
    // functions, or one side made the float or real that the other is.
    enum class Meeting { Plain, Exact, LeftToFloat, RightToFloat };
    static Meeting meeting(const Expr& l, const SqlType& tl, const Expr& r, const SqlType& tr) {
        const bool lText = tl.isText() && tr.isNumber(), rText = tr.isText() && tl.isNumber();
        const SqlType nl = lText ? tr : tl, nr = rText ? tl : tr;
        if (exactArithmetic(nl, nr) && ((travelsAsText(l, nl) && !lText) || (travelsAsText(r, nr) && !rText)))
            return Meeting::Exact;
        if (nr.isApprox() && !lText && heldBeyondFloat(l, nl)) return Meeting::LeftToFloat;
        if (nl.isApprox() && !rText && heldBeyondFloat(r, nr)) return Meeting::RightToFloat;
        return Meeting::Plain;
    }

    // Whether SQLite may hold a number of type `t` otherwise than as the float the server makes
    // of it, so that its own comparison with a float differs from the server's: a bigint, a
    // whole numeric of more digits than a double carries, and an exact number that may travel
    // as the text of its digits. (tinyint to int, and a column of money or of a numeric up to
    // 18 digits with decimals, which keeps its values as doubles, are held as their floats.)
    static bool heldBeyondFloat(const Expr& e, const SqlType& t) {
        if (t.base == Base::BigInt) return true;
        constexpr int kDoubleDigits = 15;
        return t.isExact() && ((t.base == Base::Numeric && t.scale == 0 && t.precision > kDoubleDigits) ||
                               travelsAsText(e, t));
    }

    static bool comparisonOperator(const std::string& o) {
        return o == "=" || o == "<>" || o == "<" || o == ">" || o == "<=" || o == ">=";
    }

    // `l o r` for a comparison operator, as the server compares two values of the types `tl`
    // and `tr`: by its data-type precedence, whatever form SQLite holds each in. Text met by a
    // number becomes a number of the number's type (and fails when it is none), a number met by
    // a datetime a datetime, text met by text compares under the collation; two numbers of
    // which one at least is exact and one may travel as text compare by their digits, and a
    // number met by a float or real becomes one (a bigint 9007199254740993 equals the float
    // it converts to), where SQLite would compare integers, doubles and text by their forms.
    std::string comparison(const Expr& l, const SqlType& tl, const Expr& r, const SqlType& tr, const std::string& o,
                           const Scope& scope) {
        const bool lText = tl.isText() && tr.isNumber(), rText = tr.isText() && tl.isNumber();
        std::string L = lText ? asNumber(l, scope, tr) : compared(l, scope, tl, tr);
        std::string R = rText ? asNumber(r, scope, tl) : compared(r, scope, tr, tl);
        // (A parameter has the type of what it meets once emitted.)
        const SqlType nl = lText ? tr : typeOf(l, scope), nr = rText ? tl : typeOf(r, scope);
        switch (meeting(l, nl, r, nr)) {
        case Meeting::Exact: {
            ExactOperation op{'c', nl, nr, nl};
            if (!lText) L = exactOperand(l, scope, tr, nl, op.leftScaled);
            if (!rText) R = exactOperand(r, scope, tl, nr, op.rightScaled);
            return "(tsql_exact_compare(" + L + ", " + R + ", " + quoteText(encodeOperation(op)) + ") " + o + " 0)";
        }
        case Meeting::LeftToFloat: L = convertedTo(l, scope, nr, true); break;
        case Meeting::RightToFloat: R = convertedTo(r, scope, nl, true); break;
        case Meeting::Plain: break;
        }
        const bool wide = isUnicodeText(nl) || isUnicodeText(nr);
        return "(" + (comparesText(nl, nr) ? collated(L, wide) : L) + " " + o + " " + R + ")";
    }

    std::string binary(const Expr& e, const Scope& scope, const SqlType& hint) {
        const std::string& o = e.text;
        const Expr& l = *e.args[0];
        const Expr& r = *e.args[1];
        if (o == "AND" || o == "OR") {
            // A chain of one of them (a OR b OR c …) as SQLite's own, grouped in halves.
            std::vector<const Expr*> chain{&r};
            const Expr* x = &unparen(l);
            for (; x->k == Expr::K::Binary && x->text == o; x = &unparen(*x->args[0])) chain.push_back(x->args[1].get());
            chain.push_back(x);
            std::vector<std::string> terms;
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) terms.push_back(emit(**it, scope, {}));
            return balanced(terms, o);
        }
        const SqlType tl = typeOf(l, scope), tr = typeOf(r, scope);
        if (const Step step = stepOf(o, tl, tr); step == Step::Join || step == Step::Whole || step == Step::Float)
            if (auto chain = chained(e, scope, hint, step, false)) return *chain;
        if (comparisonOperator(o)) return comparison(l, tl, r, tr, o, scope);
        if ((o == "+" || o == "-") && (tl.isDateTime() || tr.isDateTime())) {
            if (tl.isDateTime() && tr.isDateTime()) fail("subtracting or adding two datetime values is not supported");
            const SqlType num = simple(Base::Float);
            // A smalldatetime with a number stays a smalldatetime (rounded to the minute).
            const std::string small = (tl.isDateTime() ? tl : tr).base == Base::SmallDateTime ? ", 1)" : ", 0)";
            if (tl.isDateTime()) {
                const std::string days = emit(r, scope, num);
                return "tsql_adddays(" + emit(l, scope, {}) + ", " + (o == "-" ? "-(" + days + ")" : days) + small;
            }
            if (o == "-") fail("a number minus a datetime is not supported");
            return "tsql_adddays(" + emit(r, scope, {}) + ", " + emit(l, scope, num) + small;
        }
        if (o == "+" && (tl.isText() || tr.isText()) && !tl.isNumber() && !tr.isNumber()) {
            const std::string joined = "(" + emit(l, scope, {}) + " || " + emit(r, scope, {}) + ")";
            const Joined j = joinedText(tl, tr);
            return j.cut ? cutJoined(joined, j) : joined;
        }
        if (o == "^") fail("the operator ^ is not supported");
        if ((o == "-" || o == "*" || o == "/" || o == "%") && tl.isText() && tr.isText()) {
            // Two texts take no arithmetic but +, which joins them.
            std::string type = higher(tl, tr).name();
            type.resize(std::min(type.size(), type.find('(')));
            const char* name = o == "-" ? "subtract" : o == "*" ? "multiply" : o == "/" ? "divide" : "modulo";
            fail(std::string("Invalid operator for data type. Operator equals ") + name + ", type equals " + type + ".");
        }
        const SqlType operandHint = hint.isNumber() ? hint : SqlType{};
        const bool arithmetic = o == "+" || o == "-" || o == "*" || o == "/" || o == "%";
        // Text with a number becomes a number of the number's type, as in a comparison.
        const bool lText = arithmetic && tl.isText() && tr.isNumber(), rText = arithmetic && tr.isText() && tl.isNumber();
        const SqlType nl = lText ? tr : tl, nr = rText ? tl : tr;
        if (arithmetic && exactArithmetic(nl, nr)) return *exactCall(e, scope, hint, false);
        const std::string L = lText ? asNumber(l, scope, tr) : emit(l, scope, tr.known() ? tr : operandHint);
        const std::string R = rText ? asNumber(r, scope, tl) : emit(r, scope, tl.known() ? tl : operandHint);
        if (arithmetic && wholeNumberArithmetic(nl, nr)) return integerArithmetic(o, L, R, higher(nl, nr));
        // Other numbers: SQLite's arithmetic, but a divisor of 0 and a result beyond float's
        // range refused as SQL Server refuses them (SQLite gives Null and infinity); a Null
        // dividend gives Null whatever the divisor.
        if (o == "/" || o == "%") return "tsql_finite(" + L + " " + o + " tsql_divisor(" + R + ", " + L + "))";
        if (o == "+" || o == "-" || o == "*") return "tsql_finite(" + L + " " + o + " " + R + ")";
        return "(" + L + " " + o + " " + R + ")";
    }

    std::string caseExpr(const Expr& e, const Scope& scope, const SqlType& hint) {
        // Every value takes the type of the whole (what it is compared with decides only for
        // values of no type of their own).
        const SqlType own = typeOf(e, scope);
        const SqlType resultType = own.known() ? own : hint;
        std::string r = "CASE";
        std::size_t i = 0;
        SqlType operandType;
        const std::size_t pairsEnd = e.hasElse ? e.args.size() - 1 : e.args.size();
        // CASE x WHEN y compares x = y, as any comparison does: text met by numbers becomes a
        // number, text met by text compares under the collation. Where a pair meets otherwise
        // than as SQLite compares it (see meeting), each WHEN is that comparison of its own.
        bool paired = false;
        SqlType x;
        std::vector<SqlType> whens;
        if (e.caseOperand) {
            x = typeOf(*e.args[0], scope);
            for (std::size_t w = 1; w < pairsEnd; w += 2) {
                whens.push_back(typeOf(*e.args[w], scope));
                paired = paired || meeting(*e.args[0], x, *e.args[w], whens.back()) != Meeting::Plain;
            }
            if (!paired) r += " " + comparedOperand(*e.args[0], whens, true, scope, operandType);
            i = 1;
        }
        for (; i + 1 < pairsEnd + 1 && i < pairsEnd; i += 2) {
            const std::string when =
                paired ? comparison(*e.args[0], x, *e.args[i], whens[(i - 1) / 2], "=", scope)
                : e.caseOperand ? compared(*e.args[i], scope, whens[(i - 1) / 2], operandType)
                                : emit(*e.args[i], scope, operandType);
            r += " WHEN " + when + " THEN " + convertedTo(*e.args[i + 1], scope, resultType);
        }
        if (e.hasElse) r += " ELSE " + convertedTo(*e.args.back(), scope, resultType);
        return r + " END";
    }

    // A function call the layer carries, with as many arguments as SQL Server takes: any
    // other name is SQL Server's message 195, a wrong count its messages 174 and 189 (the
    // function named in lower case, as the server names it); then what its row refuses
    // besides (DATEADD's date part, checked before anything reads it as a column).
    static const BuiltIn& carried(const Expr& e) {
        const BuiltIn* known = builtIn(e.text);
        if (!known) fail("'" + (e.qual.empty() ? e.text : e.qual) + "' is not a recognized built-in function name.");
        const std::size_t n = e.args.size();
        if (n < known->least || n > known->most) {
            const std::string name = lowerName(e.text);
            if (known->most == kAnyNumber)
                fail("The " + name + " function requires at least " + std::to_string(known->least) + " arguments.");
            if (known->least == known->most)
                fail("The " + name + " function requires " + std::to_string(known->least) + " argument(s).");
            fail("The " + name + " function requires " + std::to_string(known->least) + " to " +
                 std::to_string(known->most) + " arguments.");
        }
        if (known->check) known->check(e);
        return *known;
    }

    // A call written for SQLite by its function's row.
    std::string function(const Expr& e, const Scope& scope, const SqlType& hint) {
        const BuiltIn& f = carried(e);
        Site site(*this, e, scope, hint);
        return f.sqlite(site);
    }

    // Whether an expression holds a caller's parameter of no type the statement gives: its
    // value, and so the expression's type, is the caller's.
    bool untypedParam(const Expr& e) const {
        if (e.k == Expr::K::Param && !out_.params[static_cast<std::size_t>(e.param - 1)].typed) return true;
        for (const auto& a : e.args)
            if (a && untypedParam(*a)) return true;
        return false;
    }

    // Where an expression is written into a column: a parameter takes the column's
    // rules at bind, a literal is converted now, anything else is coerced as it runs.
    std::string assigned(const Expr& e, const Scope& scope, const Target& t) {
        const Expr& x = unparen(e);
        if (x.k == Expr::K::Param) {
            auto& binding = out_.params[static_cast<std::size_t>(x.param - 1)];
            paramTyped(binding);
            binding.target = t;
            return "?" + std::to_string(x.param);
        }
        // A value that the statement writes converts by its type: a datetime to the server's
        // text form, a float or a decimal to a whole number without its fraction, a number to
        // text as CAST makes it, and text that is no number fails naming its type. (A
        // parameter's value converts as the provider converts it.)
        Target typed = t;
        if (const SqlType from = typeOf(e, scope); from.known() && !untypedParam(e)) typed.from = from;
        if (auto v = literalValue(x)) return sqlLiteral(storeLiteral(*v, typed));
        // Exact arithmetic hands its result on scaled, never through a double or text.
        if (typed.from.isExact())
            if (auto exact = exactCall(e, scope, t.type, true)) {
                typed.scaled = true;
                return "tsql_assign(" + *exact + ", " + quoteText(encodeTarget(typed)) + ")";
            }
        return "tsql_assign(" + emit(e, scope, t.type) + ", " + quoteText(encodeTarget(typed)) + ")";
    }

    // ---- statements --------------------------------------------------------

    // With SELECT DISTINCT the server sorts only by what the rows carry: an ORDER BY item names
    // a place in the select list, an item's alias, or is written as one of the items (the same
    // column or expression, however qualified); anything else it refuses.
    template <class Items>
    void orderedByListedItem(const Expr& o, const SelectStmt& s, const Items& items, const Scope& scope) {
        if (o.k == Expr::K::Number) return;
        if (o.k == Expr::K::Column && o.qual.empty())
            for (const auto& it : s.items)
                if (iequals(it.alias, o.text)) return;
        const std::string key = emit(o, scope, {});
        for (const auto& it : items) {
            const std::string listed =
                it.e ? emit(*it.e, scope, {}) : quoteId(it.source->exposed) + "." + quoteId(it.column);
            if (listed == key) return;
        }
        fail("ORDER BY items must appear in the select list if SELECT DISTINCT is specified.");
    }

    // In a query that groups (GROUP BY, or an aggregate in its select list, HAVING or ORDER
    // BY) every column that the select list, HAVING or ORDER BY reads outside an aggregate is
    // one of the grouped expressions or inside one, as the server requires; SQLite would take
    // the value of some row of the group instead.
    void checkGrouped(const Expr& e, const Scope& scope, const std::vector<std::string>& grouped, const char* clause,
                      bool groupBy) {
        if (e.k == Expr::K::Func && isAggregate(e.text)) {
            const std::function<bool(const Expr&)> nested = [&](const Expr& x) {
                if (x.sub || (x.k == Expr::K::Func && isAggregate(x.text))) return true;
                return std::any_of(x.args.begin(), x.args.end(), [&](const ExprP& a) { return a && nested(*a); });
            };
            if (std::any_of(e.args.begin(), e.args.end(), [&](const ExprP& a) { return a && nested(*a); }))
                fail("Cannot perform an aggregate function on an expression containing an aggregate or a subquery.");
            return;
        }
        if (e.k != Expr::K::Number && e.k != Expr::K::String && e.k != Expr::K::Null && !grouped.empty() &&
            std::find(grouped.begin(), grouped.end(), emit(e, scope, {})) != grouped.end())
            return;
        if (e.k == Expr::K::Column) {
            if (orderAlias(e, scope)) return;
            const Resolved r = resolve(e, scope);
            const bool own = std::any_of(scope.sources.begin(), scope.sources.end(),
                                         [&](const Source& src) { return &src == r.source; });
            if (!own) return;  // an outer reference is one value for the whole group
            fail("Column '" + r.source->exposed + "." + r.column->name + "' is invalid in the " + clause +
                 (groupBy ? " because it is not contained in either an aggregate function or the GROUP BY clause."
                          : " because it is not contained in an aggregate function and there is no GROUP BY clause."));
        }
        // (DATEADD's first argument names a date part, not a column.)
        const BuiltIn* f = e.k == Expr::K::Func ? builtIn(e.text) : nullptr;
        for (std::size_t i = f && f->namesDatePart ? 1 : 0; i < e.args.size(); ++i)
            if (e.args[i]) checkGrouped(*e.args[i], scope, grouped, clause, groupBy);
    }

    // `single`: the one item's value through tsql_single, an aggregate that fails on a second row.
    // `unnamed`: the name of an item that has none, for reading it from outside.
    std::string select(const SelectStmt& s, const Scope* parent, std::vector<ResultColumn>* columns,
                       const std::vector<Target>* targets, bool single = false, const char* unnamed = nullptr) {
        Scope scope = scopeFor(s, parent);
        struct Item {
            const Expr* e = nullptr;
            std::string column;  // an expanded star
            const Source* source = nullptr;
            std::string name;
        };
        std::vector<Item> items;
        std::vector<std::string> aliases;
        for (const auto& it : s.items) {
            if (it.e->k == Expr::K::Star) {
                bool any = false;
                for (const auto& src : scope.sources) {
                    if (!it.e->qual.empty() && !iequals(src.exposed, it.e->qual)) continue;
                    any = true;
                    for (const auto& c : src.info->columns) items.push_back({nullptr, c.name, &src, c.name});
                }
                if (!any) fail(it.e->qual.empty() ? "SELECT * with no tables specified is not valid."
                                                   : "The column prefix '" + it.e->qual + "' does not match with a table name or alias name used in the query.");
                continue;
            }
            std::string name = it.alias;
            if (name.empty() && it.e->k == Expr::K::Column) name = it.e->text;
            if (name.empty() && unnamed) name = unnamed;
            if (!it.alias.empty()) aliases.push_back(it.alias);
            items.push_back({it.e.get(), {}, nullptr, name});
        }
        if (targets && targets->size() != items.size())
            fail("The select list for the INSERT statement contains " +
                 std::string(items.size() < targets->size() ? "fewer" : "more") +
                 " items than the insert list. The number of SELECT values must match the number of INSERT columns.");
        const bool groups = !s.groupBy.empty() || (s.having && hasAggregate(*s.having)) ||
                            std::any_of(s.items.begin(), s.items.end(), [](const SelItem& i) { return hasAggregate(*i.e); }) ||
                            std::any_of(s.orderBy.begin(), s.orderBy.end(), [](const OrderItem& o) { return hasAggregate(*o.e); });
        // (Only a subquery's WHERE may aggregate, and only an outer query's column.)
        if (!parent && s.where && hasAggregate(*s.where))
            fail("An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a HAVING "
                 "clause or a select list, and the column being aggregated is an outer reference.");
        if (groups) {
            std::vector<std::string> grouped;
            for (const auto& g : s.groupBy) {
                // SQLite would read a number as a place in the select list; the server groups by
                // columns only.
                if (!readsColumn(*g))
                    fail("Each GROUP BY expression must contain at least one column that is not an outer reference.");
                grouped.push_back(emit(*g, scope, {}));
            }
            const bool groupBy = !s.groupBy.empty();
            for (const Item& it : items) {
                if (it.e) {
                    checkGrouped(*it.e, scope, grouped, "select list", groupBy);
                } else if (std::find(grouped.begin(), grouped.end(),
                                     quoteId(it.source->exposed) + "." + quoteId(it.column)) == grouped.end()) {
                    fail("Column '" + it.source->exposed + "." + it.source->info->find(it.column)->name +
                         "' is invalid in the select list because it is not contained in " +
                         (groupBy ? "either an aggregate function or the GROUP BY clause."
                                  : "an aggregate function and there is no GROUP BY clause."));
                }
            }
            if (s.having) checkGrouped(*s.having, scope, grouped, "HAVING clause", groupBy);
            Scope ordering = scope;
            ordering.aliases = &aliases;
            for (const auto& o : s.orderBy)
                if (o.e->k != Expr::K::Number) checkGrouped(*o.e, ordering, grouped, "ORDER BY clause", groupBy);
        }
        std::string sql = "SELECT ";
        if (s.distinct) sql += "DISTINCT ";
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& it = items[i];
            if (i) sql += ", ";
            SqlType type;
            std::string text;
            if (!it.e) {
                const ColumnInfo* c = it.source->info->find(it.column);
                type = c->type;
                text = quoteId(it.source->exposed) + "." + quoteId(c->name);
                if (targets) {
                    Target target = (*targets)[i];
                    if (type.isDateTime() || type.isApprox()) target.from = type;
                    text = "tsql_assign(" + text + ", " + quoteText(encodeTarget(target)) + ")";
                }
            } else {
                type = typeOf(*it.e, scope);
                text = targets ? assigned(*it.e, scope, (*targets)[i]) : emit(*it.e, scope, {});
                if (single) text = "tsql_single(" + text + ")";
            }
            // A text item keeps the collation for DISTINCT, ORDER BY by its name or place, and
            // whatever compares with it from outside (IN, a subquery's value).
            const SqlType& itemType = targets ? (*targets)[i].type : type;
            if (itemType.isText()) text = collated(text, isUnicodeText(itemType));
            if (targets && i == 0 && out_.countsRows) text = "tsql_row(" + text + ")";
            sql += text;
            if (!it.name.empty()) sql += " AS " + quoteId(it.name);
            if (columns) columns->push_back({it.name, type});
        }
        for (std::size_t i = 0; i < s.from.size(); ++i) {
            const TableRef& ref = s.from[i];
            const Source& src = scope.sources[i];
            static const char* kJoin[] = {", ", " JOIN ", " LEFT JOIN ", " CROSS JOIN "};
            sql += i == 0 ? " FROM " : kJoin[ref.join];
            sql += quoteId(src.info->name) + " AS " + quoteId(src.exposed);
            if (ref.on) sql += " ON " + emit(*ref.on, scope, {});
        }
        if (s.where) sql += " WHERE " + emit(*s.where, scope, {});
        if (!s.groupBy.empty()) {
            sql += " GROUP BY ";
            for (std::size_t i = 0; i < s.groupBy.size(); ++i) {
                const std::string g = emit(*s.groupBy[i], scope, {});
                const SqlType t = typeOf(*s.groupBy[i], scope);
                sql += (i ? ", " : "") + (t.isText() ? collated(g, isUnicodeText(t)) : g);
            }
        }
        if (s.having) sql += " HAVING " + emit(*s.having, scope, {});
        if (!s.orderBy.empty()) {
            Scope ordering = scope;
            ordering.aliases = &aliases;
            sql += " ORDER BY ";
            for (std::size_t i = 0; i < s.orderBy.size(); ++i) {
                const Expr& o = *s.orderBy[i].e;
                if (s.distinct) orderedByListedItem(o, s, items, scope);
                // A computed exact number (which may travel as text) sorts by a key of its digits.
                const Expr* item = &o;
                if (o.k == Expr::K::Number || o.k == Expr::K::String) {
                    // A whole number is a place in the select list; any other constant is refused.
                    const bool number = o.k == Expr::K::Number;
                    const auto pos = number ? wholeNumber(o.text, 1, static_cast<long long>(items.size())) : std::nullopt;
                    if (!pos && number && o.text.find_first_not_of("0123456789", o.text[0] == '-' ? 1 : 0) == std::string::npos)
                        fail("The ORDER BY position number " + o.text +
                             " is out of range of the number of items in the select list.");
                    if (!pos)
                        fail("A constant expression was encountered in the ORDER BY list, position " + std::to_string(i + 1) + ".");
                    item = items[static_cast<std::size_t>(*pos - 1)].e;
                } else if (orderAlias(o, ordering)) {
                    item = nullptr;
                    for (const auto& it : s.items)
                        if (iequals(it.alias, o.text)) item = it.e.get();
                }
                const SqlType itemType = item ? typeOf(*item, scope) : SqlType{};
                if (item && itemType.isExact() && travelsAsText(*item, itemType)) {
                    sql += (i ? ", " : "") + std::string("tsql_exact_key(") + emit(*item, scope, {}) + ", " +
                           quoteText(encodeType(itemType)) + ")";
                } else if (o.k == Expr::K::Number) {
                    sql += (i ? ", " : "") + o.text;  // by position in the select list
                } else {
                    const std::string x = emit(o, ordering, {});
                    const SqlType t = typeOf(o, ordering);
                    sql += (i ? ", " : "") + (t.isText() ? collated(x, isUnicodeText(t)) : x);
                }
                if (s.orderBy[i].desc) sql += " DESC";
            }
        }
        if (s.top) sql += " LIMIT " + emit(*s.top, scope, simple(Base::BigInt));
        return sql;
    }

    void insert(const Stmt& s) {
        const TableInfo& t = tableOf(s.table);
        out_.kind = Compiled::Kind::Dml;
        out_.table = t.name;
        std::vector<const ColumnInfo*> cols;
        if (s.columns.empty()) {
            for (const auto& c : t.columns)
                if (!c.identity) cols.push_back(&c);
        } else {
            std::set<std::string> seen;
            for (const auto& name : s.columns) {
                const ColumnInfo& c = columnOf(t, name);
                if (c.identity)
                    fail("Cannot insert explicit value for identity column in table '" + t.name +
                         "' when IDENTITY_INSERT is set to OFF.");
                if (!seen.insert(upper(c.name)).second)
                    fail("The column name '" + c.name +
                         "' is specified more than once in the SET clause or column list of an INSERT.");
                cols.push_back(&c);
            }
        }
        out_.identityInsert = t.identityColumn() >= 0;
        out_.countsRows = out_.identityInsert && (s.select || s.rows.size() > 1);
        std::vector<Target> targets;
        for (const auto* c : cols) targets.push_back(assignTarget(t, *c, false));
        std::string sql = "INSERT INTO " + quoteId(t.name);
        if (s.defaultValues) {
            out_.sql = sql + " DEFAULT VALUES";
            return;
        }
        sql += " (";
        for (std::size_t i = 0; i < cols.size(); ++i) sql += (i ? ", " : "") + quoteId(cols[i]->name);
        sql += ")";
        if (s.select) {
            Scope none;
            out_.sql = sql + " " + select(*s.select, &none, nullptr, &targets);
            return;
        }
        sql += " VALUES ";
        Scope none;
        for (std::size_t r = 0; r < s.rows.size(); ++r) {
            const auto& row = s.rows[r];
            if (row.size() != cols.size())
                fail(std::string(row.size() < cols.size() ? "There are more columns" : "There are fewer columns") +
                     " in the INSERT statement than values specified in the VALUES clause. The number of values in "
                     "the VALUES clause must match the number of columns specified in the INSERT statement.");
            sql += r ? ", (" : "(";
            for (std::size_t i = 0; i < row.size(); ++i) {
                const std::string value = row[i]->k == Expr::K::Default ? cat_.columnDefault(t.name, cols[i]->name)
                                                                         : assigned(*row[i], none, targets[i]);
                sql += i ? ", " + value : out_.countsRows ? "tsql_row(" + value + ")" : value;
            }
            sql += ")";
        }
        out_.sql = sql;
    }

    void update(const Stmt& s) {
        const TableInfo& t = tableOf(s.table);
        out_.kind = Compiled::Kind::Dml;
        out_.table = t.name;
        out_.update = true;
        Scope scope;
        scope.sources.push_back({t.name, &t});
        std::string sql = "UPDATE " + quoteId(t.name) + " SET ";
        for (std::size_t i = 0; i < s.sets.size(); ++i) {
            const ColumnInfo& c = columnOf(t, s.sets[i].first);
            if (c.identity) fail("Cannot update identity column '" + c.name + "'.");
            sql += (i ? ", " : "") + quoteId(c.name) + " = " + assigned(*s.sets[i].second, scope, assignTarget(t, c, true));
        }
        // Every value reads the rows as they were before the statement. SQLite evaluates a SET
        // value row by row, so a subquery there would see rows already changed; with a FROM
        // clause it computes every new value first and writes them after.
        if (std::any_of(s.sets.begin(), s.sets.end(), [](const auto& set) { return readsRows(*set.second); }))
            sql += " FROM (SELECT 1 AS __old) AS __old";
        if (s.where) sql += " WHERE " + emit(*s.where, scope, {});
        out_.sql = sql;
    }

    // Whether an expression holds a subquery.
    static bool readsRows(const Expr& e) {
        if (e.sub) return true;
        return std::any_of(e.args.begin(), e.args.end(), [](const ExprP& a) { return a && readsRows(*a); });
    }

    void remove(const Stmt& s) {
        const TableInfo& t = tableOf(s.table);
        out_.kind = Compiled::Kind::Dml;
        out_.table = t.name;
        Scope scope;
        scope.sources.push_back({t.name, &t});
        out_.sql = "DELETE FROM " + quoteId(t.name);
        if (s.where) out_.sql += " WHERE " + emit(*s.where, scope, {});
    }

    // ---- DDL ---------------------------------------------------------------

    std::string tableNameOnly(const TableName& n) {
        if (!n.db.empty() && !iequals(n.db, cat_.name()))
            fail("database '" + n.db + "' is not the database of this connection ('" + cat_.name() + "')");
        if (!n.schema.empty() && !iequals(n.schema, "dbo")) fail("schema '" + n.schema + "' is not supported");
        return n.name;
    }

    void columnRows(const std::string& table, const std::vector<ColumnInfo>& cols, int firstOrdinal) {
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const ColumnInfo& c = cols[i];
            out_.ddl.push_back("INSERT INTO __columns (tbl, ord, name, type, length, precision, scale, nullable, isidentity)"
                               " VALUES (" + quoteText(table) + ", " + std::to_string(firstOrdinal + static_cast<int>(i)) +
                               ", " + quoteText(c.name) + ", " + std::to_string(static_cast<int>(c.type.base)) + ", " +
                               std::to_string(c.type.length) + ", " + std::to_string(c.type.precision) + ", " +
                               std::to_string(c.type.scale) + ", " + (c.nullable ? "1" : "0") + ", " +
                               (c.identity ? "1" : "0") + ")");
        }
    }

    ColumnInfo checkedColumn(const std::string& table, const ColumnDef& d) {
        ColumnInfo c{d.name, d.type, d.nullable, d.identity};
        if (const auto why = unsupportedType(c.type)) fail("column '" + c.name + "' of table '" + table + "': " + *why);
        if (c.type.isText() && c.type.base != Base::Text && c.type.base != Base::NText &&
            (c.type.length < 1 || c.type.length > 8000))
            fail("column '" + c.name + "' of table '" + table + "': length " + std::to_string(c.type.length) + " is out of range");
        if (c.identity) {
            if (!(c.type.isInteger() && c.type.base != Base::Bit) && !(c.type.base == Base::Numeric && c.type.scale == 0))
                fail("Identity column '" + c.name + "' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0, and constrained to be nonnullable.");
            if (d.explicitNull && d.nullable)
                fail("Could not create IDENTITY attribute on nullable column '" + c.name + "', table '" + table + "'.");
            if (d.increment != 1) fail("IDENTITY increments other than 1 are not supported (column '" + c.name + "')");
            c.nullable = false;
        }
        return c;
    }

    std::string columnDecl(const ColumnInfo& c, const ColumnDef& d, const std::string& table) {
        std::string decl = quoteId(c.name) + " " + storageDecl(c);
        if (!c.nullable) decl += " NOT NULL";
        if (d.defaultValue) {
            const auto v = literalValue(*d.defaultValue);
            if (!v) fail("column '" + c.name + "': only constant DEFAULT values are supported");
            Target t;
            t.type = c.type;
            t.purpose = Purpose::Assign;
            t.nullable = c.nullable;
            t.column = c.name;
            t.table = cat_.qualified(table);
            decl += " DEFAULT " + sqlLiteral(storeLiteral(*v, t));
        }
        return decl;
    }

    // The check that goes with the unique index that the next DDL statement builds: a table
    // that already holds rows with equal keys cannot take the index, and SQL Server's
    // message then names the key values (compared as the index compares them, by the
    // columns' collation).
    void duplicateKeys(const std::string& table, const std::string& index, const std::vector<std::string>& columns,
                       const std::vector<ColumnInfo>& cols) {
        Compiled::DuplicateKeys check;
        check.ddl = out_.ddl.size();
        std::string list;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            for (const auto& col : cols)
                if (iequals(col.name, columns[i])) {
                    list += (i ? ", " : "") + quoteId(col.name);
                    check.types.push_back(col.type);
                    check.nullable = check.nullable || col.nullable;
                }
        }
        if (check.types.size() != columns.size()) return;  // an unknown column fails on its own
        check.query = "SELECT " + list + " FROM " + quoteId(table) + " GROUP BY " + list +
                      " HAVING COUNT(*) > 1 ORDER BY " + list;
        check.message = "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the "
                        "object name 'dbo." + table + "' and the index name '" + index + "'.";
        out_.duplicateKeys.push_back(std::move(check));
    }

    void keyDdl(const std::string& table, const std::vector<ColumnInfo>& cols, const KeyDef& key, bool hasPrimary) {
        if (key.primary && hasPrimary)
            fail("Cannot add multiple PRIMARY KEY constraints to table '" + table + "'.");
        std::string name = key.name;
        if (name.empty()) name = (key.primary ? "PK_" : "UQ_") + table + (key.primary ? "" : "_" + key.columns[0]);
        if (cat_.index(name)) fail("There is already an object named '" + name + "' in the database.");
        std::string list, names;
        bool identityKey = key.primary && key.columns.size() == 1;
        for (std::size_t i = 0; i < key.columns.size(); ++i) {
            const ColumnInfo* c = nullptr;
            for (const auto& col : cols)
                if (iequals(col.name, key.columns[i])) c = &col;
            if (!c) fail("Column name '" + key.columns[i] + "' does not exist in the target table or view.");
            if (key.primary && c->nullable)
                fail("Cannot define PRIMARY KEY constraint on nullable column in table '" + table + "'.");
            identityKey = identityKey && c->identity;
            list += (i ? ", " : "") + quoteId(c->name);
            names += (i ? "," : "") + c->name;
        }
        // The identity column is the table's row key in SQLite already: its key needs no index.
        const std::string sqliteName = identityKey ? "" : name;
        if (!identityKey) {
            duplicateKeys(table, name, key.columns, cols);
            out_.ddl.push_back("CREATE UNIQUE INDEX " + quoteId(sqliteName) + " ON " + quoteId(table) + " (" + list +
                               ")");
        }
        out_.ddl.push_back("INSERT INTO __indexes (name, tbl, kind, sqlname, columns) VALUES (" + quoteText(name) + ", " +
                           quoteText(table) + ", '" + (key.primary ? "PK" : "UQ") + "', " + quoteText(sqliteName) + ", " +
                           quoteText(names) + ")");
    }

    void objectMustNotExist(const std::string& name) {
        if (cat_.table(name) || iequals(name, "sysobjects") || cat_.index(name))
            fail("There is already an object named '" + name + "' in the database.");
    }

    // A table holds at most 1024 columns, as the server's do; `before` is how many come before
    // the column.
    static void columnWithinLimit(const std::string& statement, const std::string& table, const std::string& column,
                                  std::size_t before) {
        constexpr std::size_t kMostColumns = 1024;
        if (before >= kMostColumns)
            fail(statement + " failed because column '" + column + "' in table '" + table + "' exceeds the maximum of " +
                 std::to_string(kMostColumns) + " columns.");
    }

    void createTable(const Stmt& s) {
        out_.kind = Compiled::Kind::Ddl;
        const std::string table = tableNameOnly(s.table);
        if (table.rfind("__", 0) == 0 || iequals(table.substr(0, 7), "sqlite_"))
            fail("the table name '" + table + "' is reserved");
        objectMustNotExist(table);
        std::vector<KeyDef> keys = s.keys;
        for (const auto& d : s.columnDefs)
            for (const auto& k : d.keys) keys.push_back(k);
        std::set<std::string> primaryColumns;
        for (const auto& k : keys)
            if (k.primary)
                for (const auto& c : k.columns) primaryColumns.insert(upper(c));
        std::vector<ColumnInfo> cols;
        std::set<std::string> seen;
        std::string sql = "CREATE TABLE " + quoteId(table) + " (";
        long long seed = 1;
        for (const auto& d : s.columnDefs) {
            ColumnInfo c = checkedColumn(table, d);
            columnWithinLimit("CREATE TABLE", table, c.name, cols.size());
            if (!seen.insert(upper(c.name)).second)
                fail("Column names in each table must be unique. Column name '" + c.name + "' in table '" + table +
                     "' is specified more than once.");
            if (primaryColumns.count(upper(c.name)) && !d.explicitNull) c.nullable = false;
            if (c.identity) {
                for (const auto& other : cols)
                    if (other.identity)
                        fail("Multiple identity columns specified for table '" + table + "'. Only one identity column per table is allowed.");
                seed = d.seed;
            }
            sql += (cols.empty() ? "" : ", ") + columnDecl(c, d, table);
            cols.push_back(c);
        }
        out_.ddl.push_back(sql + ")");
        columnRows(table, cols, 1);
        bool hasPrimary = false;
        for (const auto& k : keys) {
            keyDdl(table, cols, k, hasPrimary);
            hasPrimary = hasPrimary || k.primary;
        }
        if (seed != 1)
            out_.ddl.push_back("INSERT INTO sqlite_sequence (name, seq) VALUES (" + quoteText(table) + ", " +
                               std::to_string(seed - 1) + ")");
    }

    void createIndex(const Stmt& s) {
        out_.kind = Compiled::Kind::Ddl;
        const TableInfo& t = tableOf(s.table);
        for (const auto& ix : cat_.indexes(t.name))
            if (iequals(ix.name, s.indexName))
                fail("The operation failed because an index or statistics with name '" + s.indexName +
                     "' already exists on table '" + t.name + "'.");
        std::string list, names;
        for (std::size_t i = 0; i < s.columns.size(); ++i) {
            const ColumnInfo& c = columnOf(t, s.columns[i]);
            list += (i ? ", " : "") + quoteId(c.name);
            names += (i ? "," : "") + c.name;
        }
        const std::string sqliteName = t.name + "." + s.indexName;
        if (s.unique) duplicateKeys(t.name, s.indexName, s.columns, t.columns);
        out_.ddl.push_back(std::string("CREATE ") + (s.unique ? "UNIQUE " : "") + "INDEX " + quoteId(sqliteName) +
                           " ON " + quoteId(t.name) + " (" + list + ")");
        out_.ddl.push_back("INSERT INTO __indexes (name, tbl, kind, sqlname, columns) VALUES (" + quoteText(s.indexName) +
                           ", " + quoteText(t.name) + ", '" + (s.unique ? "UX" : "IX") + "', " + quoteText(sqliteName) +
                           ", " + quoteText(names) + ")");
    }

    void alterAddKey(const Stmt& s) {
        out_.kind = Compiled::Kind::Ddl;
        const TableInfo& t = tableOf(s.table);
        bool hasPrimary = false;
        for (const auto& ix : cat_.indexes(t.name)) hasPrimary = hasPrimary || ix.kind == "PK";
        for (const auto& k : s.keys) {
            if (k.primary && hasPrimary) fail("Table '" + t.name + "' already has a primary key defined on it.");
            keyDdl(t.name, t.columns, k, hasPrimary);
            hasPrimary = hasPrimary || k.primary;
        }
    }

    void alterAddColumn(const Stmt& s) {
        out_.kind = Compiled::Kind::Ddl;
        const TableInfo& t = tableOf(s.table);
        std::vector<ColumnInfo> cols;
        for (const auto& d : s.columnDefs) {
            if (t.find(d.name))
                fail("Column names in each table must be unique. Column name '" + d.name + "' in table '" + t.name +
                     "' is specified more than once.");
            if (d.identity || !d.keys.empty()) fail("ALTER TABLE ADD of an identity or key column is not supported");
            ColumnInfo c = checkedColumn(t.name, d);
            columnWithinLimit("ALTER TABLE", t.name, c.name, t.columns.size() + cols.size());
            if (!c.nullable && !d.defaultValue)
                fail("ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified.");
            out_.ddl.push_back("ALTER TABLE " + quoteId(t.name) + " ADD COLUMN " + columnDecl(c, d, t.name));
            // A column that takes Nulls starts Null on the rows already there; its default serves
            // the rows inserted later (the server fills existing rows only for a NOT NULL column).
            if (c.nullable && d.defaultValue)
                out_.ddl.push_back("UPDATE " + quoteId(t.name) + " SET " + quoteId(c.name) + " = NULL");
            cols.push_back(c);
        }
        columnRows(t.name, cols, static_cast<int>(t.columns.size()) + 1);
    }

    void alterDropConstraint(const Stmt& s) {
        out_.kind = Compiled::Kind::Ddl;
        const TableInfo& t = tableOf(s.table);
        for (const auto& ix : cat_.indexes(t.name)) {
            if (!iequals(ix.name, s.indexName) || (ix.kind != "PK" && ix.kind != "UQ")) continue;
            if (!ix.sqliteName.empty()) out_.ddl.push_back("DROP INDEX " + quoteId(ix.sqliteName));
            out_.ddl.push_back("DELETE FROM __indexes WHERE tbl = " + quoteText(t.name) + " AND name = " + quoteText(ix.name));
            return;
        }
        fail("'" + s.indexName + "' is not a constraint.");
    }

    void dropTable(const Stmt& s) {
        out_.kind = Compiled::Kind::Ddl;
        for (const auto& n : s.tables) {
            const std::string name = tableNameOnly(n);
            const TableInfo* t = cat_.table(name);
            if (!t)
                fail("Cannot drop the table '" + name + "', because it does not exist in the system catalog.");
            out_.ddl.push_back("DROP TABLE " + quoteId(t->name));
            out_.ddl.push_back("DELETE FROM __columns WHERE tbl = " + quoteText(t->name));
            out_.ddl.push_back("DELETE FROM __indexes WHERE tbl = " + quoteText(t->name));
        }
    }

    void dropIndex(const Stmt& s) {
        out_.kind = Compiled::Kind::Ddl;
        for (const auto& n : s.tables) {
            if (n.schema.empty()) fail("DROP INDEX needs the table and the index name ('" + n.name + "')");
            const TableInfo* t = cat_.table(n.schema);
            bool found = false;
            if (t)
                for (const auto& ix : cat_.indexes(t->name))
                    if (iequals(ix.name, n.name) && (ix.kind == "IX" || ix.kind == "UX")) {
                        out_.ddl.push_back("DROP INDEX " + quoteId(ix.sqliteName));
                        out_.ddl.push_back("DELETE FROM __indexes WHERE tbl = " + quoteText(t->name) + " AND name = " +
                                           quoteText(ix.name));
                        found = true;
                    }
            if (!found)
                fail("Cannot drop the index '" + n.schema + "." + n.name +
                     "', because it does not exist in the system catalog.");
        }
    }

    void truncate(const Stmt& s) {
        out_.kind = Compiled::Kind::Ddl;
        const TableInfo& t = tableOf(s.table);
        out_.ddl.push_back("DELETE FROM " + quoteId(t.name));
        if (t.identityColumn() >= 0) out_.ddl.push_back("DELETE FROM sqlite_sequence WHERE name = " + quoteText(t.name));
    }
};

}  // namespace

std::span<const BuiltIn> builtIns() { return kBuiltIns; }

const BuiltIn* builtIn(std::string_view name) {
    for (const BuiltIn& f : kBuiltIns)
        if (f.name == name) return &f;
    return nullptr;
}

Compiled translate(const Stmt& stmt, Catalog& catalog, int parameterCount) {
    return Translator(catalog, parameterCount).run(stmt);
}

namespace {

// The constructs that nest in SQLite's parser as they nest in the statement, by name.
const char* nestingName(const Expr& e) {
    switch (e.k) {
    case Expr::K::Func: return e.text.c_str();
    case Expr::K::Case: return "CASE";
    case Expr::K::Cast: return "CAST";
    case Expr::K::Subquery: case Expr::K::Exists: return "subquery";
    case Expr::K::In: return "IN";
    case Expr::K::Between: return "BETWEEN";
    case Expr::K::Like: return "LIKE";
    default: return nullptr;
    }
}

// The names along the deepest path of nested constructs below a node, outermost first.
std::vector<const char*> deepestPath(const Expr& e);

std::vector<const char*> deepestPath(const SelectStmt& s) {
    std::vector<const char*> deepest;
    const auto visit = [&](const ExprP& e) {
        if (!e) return;
        auto path = deepestPath(*e);
        if (path.size() > deepest.size()) deepest = std::move(path);
    };
    visit(s.top);
    for (const auto& item : s.items) visit(item.e);
    for (const auto& ref : s.from) visit(ref.on);
    visit(s.where);
    for (const auto& g : s.groupBy) visit(g);
    visit(s.having);
    for (const auto& o : s.orderBy) visit(o.e);
    return deepest;
}

std::vector<const char*> deepestPath(const Expr& e) {
    std::vector<const char*> deepest;
    for (const auto& a : e.args)
        if (a)
            if (auto path = deepestPath(*a); path.size() > deepest.size()) deepest = std::move(path);
    if (e.sub)
        if (auto path = deepestPath(*e.sub); path.size() > deepest.size()) deepest = std::move(path);
    if (const char* name = nestingName(e)) deepest.insert(deepest.begin(), name);
    return deepest;
}

}  // namespace

std::string deepestNesting(const Stmt& stmt) {
    std::vector<const char*> deepest;
    const auto visit = [&](std::vector<const char*> path) {
        if (path.size() > deepest.size()) deepest = std::move(path);
    };
    if (stmt.select) visit(deepestPath(*stmt.select));
    for (const auto& row : stmt.rows)
        for (const auto& e : row) visit(deepestPath(*e));
    for (const auto& set : stmt.sets) visit(deepestPath(*set.second));
    if (stmt.where) visit(deepestPath(*stmt.where));
    if (stmt.cond) visit(deepestPath(*stmt.cond));
    if (deepest.empty()) return "its expressions";
    // The construct that the deepest path holds most often names it.
    std::map<std::string_view, std::size_t> counts;
    std::string_view most = deepest.front();
    for (const char* name : deepest)
        if (++counts[name] > counts[most]) most = name;
    return std::string(most) + " nested " + std::to_string(deepest.size()) + " levels deep";
}

}  // namespace tsql::detail
