// The translator: SELECT with its grouping and ordering rules, INSERT, UPDATE and DELETE.
#include "translation/translator.h"

#include "translation/literals.h"
#include "translation/sqlite_text.h"

#include <algorithm>
#include <functional>
#include <set>

namespace tsql::detail {

using Base = SqlType::Base;

bool readsColumn(const Expr& e) {
    return e.k == Expr::K::Column ||
           std::any_of(e.args.begin(), e.args.end(), [](const ExprP& a) { return a && readsColumn(*a); });
}

bool hasAggregate(const Expr& e) {
    if (e.k == Expr::K::Func && isAggregate(e.text)) return true;
    for (const auto& a : e.args)
        if (a && hasAggregate(*a)) return true;
    return false;
}

// The SQL of an expression as the checks that compare two writings of one expression read
// it (GROUP BY, and ORDER BY under SELECT DISTINCT): written anew, the keys of its held
// operands (see heldOperand) counted from 1 in the order they are written, so that one
// expression written twice reads the same; in the statement's own SQL each hold has a key
// of its own. What the statement has written so far is put aside meanwhile and taken back
// after, dropped where a parameter took a type on the way (as paramTyped drops it).
std::string Translator::comparable(const Expr& e, const Scope& scope) {
    class Aside {
    public:
        explicit Aside(Translator& t)
            : t_(t), written_(std::exchange(t.sql_, {})), keys_(std::exchange(t.heldKeys_, 0)), typed_(t.paramsTyped_) {}
        ~Aside() {
            t_.sql_ = t_.paramsTyped_ == typed_ ? std::move(written_) : decltype(written_){};
            t_.heldKeys_ = keys_;
        }
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;

    private:
        Translator& t_;
        decltype(Translator::sql_) written_;
        int keys_;
        int typed_;
    };
    const Aside aside(*this);
    return emit(e, scope, {});
}

// With SELECT DISTINCT the server sorts only by what the rows carry: an ORDER BY item names
// a place in the select list, an item's alias, or is written as one of the items (the same
// column or expression, however qualified); anything else it refuses.
template <class Items>
void Translator::orderedByListedItem(const Expr& o, const SelectStmt& s, const Items& items, const Scope& scope) {
    if (o.k == Expr::K::Number) return;
    if (o.k == Expr::K::Column && o.qual.empty())
        for (const auto& it : s.items)
            if (iequals(it.alias, o.text)) return;
    const std::string key = comparable(o, scope);
    for (const auto& it : items) {
        const std::string listed =
            it.e ? comparable(*it.e, scope) : quoteId(it.source->exposed) + "." + quoteId(it.column);
        if (listed == key) return;
    }
    fail("ORDER BY items must appear in the select list if SELECT DISTINCT is specified.");
}

// In a query that groups (GROUP BY, or an aggregate in its select list, HAVING or ORDER
// BY) every column that the select list, HAVING or ORDER BY reads outside an aggregate is
// one of the grouped expressions or inside one, as the server requires; SQLite would take
// the value of some row of the group instead.
void Translator::checkGrouped(const Expr& e, const Scope& scope, const std::vector<std::string>& grouped, const char* clause,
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
        std::find(grouped.begin(), grouped.end(), comparable(e, scope)) != grouped.end())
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
std::string Translator::select(const SelectStmt& s, const Scope* parent, std::vector<ResultColumn>* columns,
                   const std::vector<Target>* targets, bool single, const char* unnamed) {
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
            grouped.push_back(comparable(*g, scope));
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
        if (itemType.isText()) text = collated(text, itemType.isUnicodeText());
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
            sql += (i ? ", " : "") + (t.isText() ? collated(g, t.isUnicodeText()) : g);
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
                sql += (i ? ", " : "") + (t.isText() ? collated(x, t.isUnicodeText()) : x);
            }
            if (s.orderBy[i].desc) sql += " DESC";
        }
    }
    if (s.top) sql += " LIMIT " + emit(*s.top, scope, simple(Base::BigInt));
    return sql;
}

void Translator::insert(const Stmt& s) {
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
    for (const auto& row : s.rows)
        if (row.size() != cols.size())
            fail(std::string(row.size() < cols.size() ? "There are more columns" : "There are fewer columns") +
                 " in the INSERT statement than values specified in the VALUES clause. The number of values in "
                 "the VALUES clause must match the number of columns specified in the INSERT statement.");
    const std::vector<SqlType> listed = listTypes(s.rows, none);
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        const auto& row = s.rows[r];
        sql += r ? ", (" : "(";
        for (std::size_t i = 0; i < row.size(); ++i) {
            std::string value;
            if (row[i]->k == Expr::K::Default) value = cat_.columnDefault(t.name, cols[i]->name);
            else if (listed[i].known() && takesListType(*row[i], none, listed[i]))
                value = listValueAssigned(*row[i], none, listed[i], targets[i]);
            else value = assigned(*row[i], none, targets[i]);
            sql += i ? ", " + value : out_.countsRows ? "tsql_row(" + value + ")" : value;
        }
        sql += ")";
    }
    out_.sql = sql;
}

// Whether a value of a list of rows takes part in typing its column: DEFAULT, NULL and a
// caller's value of no type of its own do not.
bool Translator::typesListColumn(const Expr& e, const Scope& scope) {
    const Expr& x = unparen(e);
    return x.k != Expr::K::Default && x.k != Expr::K::Null && !untypedParam(e) && typeOf(e, scope).known();
}

// The server types each column of a VALUES list of several rows as it types the columns of
// UNION ALL: by the type of highest precedence among the column's values (two decimals by one
// that holds either, two texts by the longer), and converts every value to it before the row
// reaches the table: (1, 'a'), (2, 1) fails on 'a', and '007' beside 1 is written as 7. One
// row is written as it stands (Unknown for each column).
std::vector<SqlType> Translator::listTypes(const std::vector<std::vector<ExprP>>& rows, const Scope& scope) {
    std::vector<SqlType> types(rows.empty() ? 0 : rows.front().size());
    if (rows.size() < 2) return types;
    for (std::size_t i = 0; i < types.size(); ++i)
        for (const auto& row : rows)
            if (typesListColumn(*row[i], scope)) types[i] = commonType(types[i], typeOf(*row[i], scope));
    return types;
}

// Whether a value converts to its column's type in the list before it is written: one of
// another type does, but text to a longer or Unicode text and a whole number to a wider one
// keep every value as it was.
bool Translator::takesListType(const Expr& e, const Scope& scope, const SqlType& listed) {
    if (!typesListColumn(e, scope)) return false;
    const SqlType from = typeOf(e, scope);
    if (from == listed) return false;
    if (from.isText() && listed.isText()) return false;
    return !(from.isInteger() && listed.isInteger());
}

// A value of a list converted to its column's type in the list, then written into the table's
// column as a value of that type.
std::string Translator::listValueAssigned(const Expr& e, const Scope& scope, const SqlType& listed, const Target& t) {
    Target typed = t;
    typed.from = listed;
    return "tsql_assign(" + convertedTo(e, scope, listed, true) + ", " + quoteText(encodeTarget(typed)) + ")";
}

void Translator::update(const Stmt& s) {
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
        // SET A = DEFAULT writes the column's default, or Null where it has none.
        const std::string value = s.sets[i].second->k == Expr::K::Default
                                      ? cat_.columnDefault(t.name, c.name)
                                      : assigned(*s.sets[i].second, scope, assignTarget(t, c, true));
        sql += (i ? ", " : "") + quoteId(c.name) + " = " + value;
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
bool Translator::readsRows(const Expr& e) {
    if (e.sub) return true;
    return std::any_of(e.args.begin(), e.args.end(), [](const ExprP& a) { return a && readsRows(*a); });
}

void Translator::remove(const Stmt& s) {
    const TableInfo& t = tableOf(s.table);
    out_.kind = Compiled::Kind::Dml;
    out_.table = t.name;
    Scope scope;
    scope.sources.push_back({t.name, &t});
    out_.sql = "DELETE FROM " + quoteId(t.name);
    if (s.where) out_.sql += " WHERE " + emit(*s.where, scope, {});
}

}  // namespace tsql::detail
