// The translator: CREATE TABLE and INDEX, ALTER TABLE, DROP and TRUNCATE, with the rows of
// the catalogue that describe the tables for SQL Server's types.
#include "translation/translator.h"

#include "translation/literals.h"
#include "types/server_limits.h"
#include "translation/sqlite_text.h"

#include <set>

namespace tsql::detail {

namespace {

using Base = SqlType::Base;

// The column of a named default (its catalogue row holds the name as a key's list of columns).
std::string defaultColumn(const IndexInfo& ix) {
    std::string column;
    for (const auto& part : ix.columns) column += (column.empty() ? "" : ",") + part;
    return column;
}

std::string storageDecl(const ColumnInfo& c) {
    if (c.identity) return "INTEGER PRIMARY KEY AUTOINCREMENT";
    const SqlType& t = c.type;
    if (travelsWide(t)) return "BLOB";  // no affinity: a number of more digits stays its text
    // Money is its ten-thousandths in an integer; no affinity, so that a double another tool
    // writes stays a double, which reads as the money it stands for.
    if (t.base == Base::Money) return "BLOB";
    if (t.isInteger() || (t.base == Base::Numeric && t.scale == 0)) return "INTEGER";
    if (t.isNumber()) return "REAL";
    if (t.isDateTime()) return "TEXT";
    return t.isUnicodeText() ? "TEXT COLLATE TSQL_N" : "TEXT COLLATE TSQL";
}

}  // namespace

std::string Translator::tableNameOnly(const TableName& n) {
    if (!n.db.empty() && !iequals(n.db, cat_.name()))
        fail("database '" + n.db + "' is not the database of this connection ('" + cat_.name() + "')");
    if (!n.schema.empty() && !iequals(n.schema, "dbo")) fail("schema '" + n.schema + "' is not supported");
    return n.name;
}

void Translator::columnRows(const std::string& table, const std::vector<ColumnInfo>& cols, int firstOrdinal) {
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

ColumnInfo Translator::checkedColumn(const std::string& table, const ColumnDef& d) {
    ColumnInfo c{d.name, d.type, d.nullable, d.identity};
    if (const auto why = unsupportedType(c.type)) fail("column '" + c.name + "' of table '" + table + "': " + *why);
    if (c.type.isText() && c.type.base != Base::Text && c.type.base != Base::NText &&
        (c.type.length < 1 || c.type.length > textMost(c.type)))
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

std::string Translator::columnDecl(const ColumnInfo& c, const ColumnDef& d, const std::string& table) {
    std::string decl = quoteId(c.name) + " " + storageDecl(c);
    if (!c.nullable) decl += " NOT NULL";
    if (d.defaultValue) decl += " DEFAULT " + defaultLiteral(c, *d.defaultValue, table);
    if (!d.defaultName.empty()) defaultObject(table, c.name, d.defaultName);
    return decl;
}

// A column's DEFAULT as the SQLite text of the value the column stores.
std::string Translator::defaultLiteral(const ColumnInfo& c, const Expr& value, const std::string& table) {
    const auto v = literalValue(value);
    if (!v) fail("column '" + c.name + "': only constant DEFAULT values are supported");
    Target t;
    t.type = c.type;
    t.purpose = Purpose::Assign;
    t.nullable = c.nullable;
    t.column = c.name;
    t.table = cat_.qualified(table);
    return sqlLiteral(storeLiteral(*v, t));
}

// A named default is an object of the database, as a key is (sysobjects lists it with xtype
// D, ALTER TABLE … DROP CONSTRAINT removes it): a row of __indexes of the kind D, naming its column.
void Translator::defaultObject(const std::string& table, const std::string& column, const std::string& name) {
    objectMustNotExist(name);
    for (const auto& made : newDefaults_)
        if (iequals(made, name)) fail("There is already an object named '" + name + "' in the database.");
    newDefaults_.push_back(name);
    out_.ddl.push_back("INSERT INTO __indexes (name, tbl, kind, sqlname, columns) VALUES (" + quoteText(name) + ", " +
                       quoteText(table) + ", 'D', '', " + quoteText(column) + ")");
}

// The check that goes with the unique index that the next DDL statement builds: a table
// that already holds rows with equal keys cannot take the index, and SQL Server's
// message then names the key values (compared as the index compares them, by the
// columns' collation).
void Translator::duplicateKeys(const std::string& table, const std::string& index, const std::vector<std::string>& columns,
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

void Translator::keyDdl(const std::string& table, const std::vector<ColumnInfo>& cols, const KeyDef& key, bool hasPrimary) {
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

void Translator::objectMustNotExist(const std::string& name) {
    if (cat_.table(name) || iequals(name, "sysobjects") || cat_.index(name))
        fail("There is already an object named '" + name + "' in the database.");
}

// A table holds at most 1024 columns, as the server's do; `before` is how many come before
// the column.
void Translator::columnWithinLimit(const std::string& statement, const std::string& table, const std::string& column,
                              std::size_t before) {
    constexpr std::size_t kMostColumns = 1024;
    if (before >= kMostColumns)
        fail(statement + " failed because column '" + column + "' in table '" + table + "' exceeds the maximum of " +
             std::to_string(kMostColumns) + " columns.");
}

void Translator::createTable(const Stmt& s) {
    out_.kind = Compiled::Kind::Ddl;
    const std::string table = tableNameOnly(s.table);
    if (table.rfind("__", 0) == 0 || iequals(table.substr(0, 7), "sqlite_"))
        fail("the table name '" + table + "' is reserved");
    objectMustNotExist(table);
    out_.ddlTables.push_back(table);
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

void Translator::createIndex(const Stmt& s) {
    out_.kind = Compiled::Kind::Ddl;
    const TableInfo& t = tableOf(s.table);
    out_.ddlTables.push_back(t.name);
    for (const auto& ix : cat_.indexes(t.name)) {
        // The catalogue keeps a table's indexes and named defaults by one name.
        if (iequals(ix.name, s.indexName) && ix.kind == "D")
            fail("There is already an object named '" + ix.name + "' in the database.");
        if (iequals(ix.name, s.indexName))
            fail("The operation failed because an index or statistics with name '" + s.indexName +
                 "' already exists on table '" + t.name + "'.");
    }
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

void Translator::alterAddKey(const Stmt& s) {
    out_.kind = Compiled::Kind::Ddl;
    const TableInfo& t = tableOf(s.table);
    out_.ddlTables.push_back(t.name);
    bool hasPrimary = false;
    for (const auto& ix : cat_.indexes(t.name)) hasPrimary = hasPrimary || ix.kind == "PK";
    for (const auto& k : s.keys) {
        if (k.primary && hasPrimary) fail("Table '" + t.name + "' already has a primary key defined on it.");
        keyDdl(t.name, t.columns, k, hasPrimary);
        hasPrimary = hasPrimary || k.primary;
    }
}

void Translator::alterAddColumn(const Stmt& s) {
    out_.kind = Compiled::Kind::Ddl;
    const TableInfo& t = tableOf(s.table);
    out_.ddlTables.push_back(t.name);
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

// ALTER TABLE … ADD [CONSTRAINT name] DEFAULT value FOR column: the column of a table already
// made takes a default; one without a name is named as the server's are, after the table and
// the column.
void Translator::alterAddDefault(const Stmt& s) {
    out_.kind = Compiled::Kind::Ddl;
    const TableInfo& t = tableOf(s.table);
    out_.ddlTables.push_back(t.name);
    const ColumnDef& d = s.columnDefs.at(0);
    const ColumnInfo& c = columnOf(t, d.name);
    if (c.identity)
        fail("Column '" + c.name + "' in table '" + t.name + "' is invalid for creating a default constraint.");
    for (const auto& ix : cat_.indexes(t.name))
        if (ix.kind == "D" && iequals(defaultColumn(ix), c.name)) fail("Column already has a DEFAULT bound to it.");
    if (cat_.columnDefault(t.name, c.name) != "NULL") fail("Column already has a DEFAULT bound to it.");
    const std::string name = s.indexName.empty() ? "DF__" + t.name + "__" + c.name : s.indexName;
    defaultObject(t.name, c.name, name);
    out_.defaultChanges.push_back({t.name, c.name, defaultLiteral(c, *d.defaultValue, t.name)});
}

void Translator::alterDropConstraint(const Stmt& s) {
    out_.kind = Compiled::Kind::Ddl;
    const TableInfo& t = tableOf(s.table);
    out_.ddlTables.push_back(t.name);
    for (const auto& ix : cat_.indexes(t.name)) {
        if (!iequals(ix.name, s.indexName) || (ix.kind != "PK" && ix.kind != "UQ" && ix.kind != "D")) continue;
        if (ix.kind == "D") out_.defaultChanges.push_back({t.name, defaultColumn(ix), ""});
        else if (!ix.sqliteName.empty()) out_.ddl.push_back("DROP INDEX " + quoteId(ix.sqliteName));
        out_.ddl.push_back("DELETE FROM __indexes WHERE tbl = " + quoteText(t.name) + " AND name = " + quoteText(ix.name));
        return;
    }
    fail("'" + s.indexName + "' is not a constraint.");
}

void Translator::dropTable(const Stmt& s) {
    out_.kind = Compiled::Kind::Ddl;
    for (const auto& n : s.tables) {
        const std::string name = tableNameOnly(n);
        const TableInfo* t = cat_.table(name);
        if (!t)
            fail("Cannot drop the table '" + name + "', because it does not exist in the system catalog.");
        out_.ddlTables.push_back(t->name);
        out_.ddl.push_back("DROP TABLE " + quoteId(t->name));
        out_.ddl.push_back("DELETE FROM __columns WHERE tbl = " + quoteText(t->name));
        out_.ddl.push_back("DELETE FROM __indexes WHERE tbl = " + quoteText(t->name));
    }
}

void Translator::dropIndex(const Stmt& s) {
    out_.kind = Compiled::Kind::Ddl;
    for (const auto& n : s.tables) {
        if (n.schema.empty()) fail("DROP INDEX needs the table and the index name ('" + n.name + "')");
        const TableInfo* t = cat_.table(n.schema);
        bool found = false;
        if (t)
            for (const auto& ix : cat_.indexes(t->name))
                if (iequals(ix.name, n.name) && (ix.kind == "IX" || ix.kind == "UX")) {
                    out_.ddlTables.push_back(t->name);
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

void Translator::truncate(const Stmt& s) {
    out_.kind = Compiled::Kind::Ddl;
    const TableInfo& t = tableOf(s.table);
    out_.ddlTables.push_back(t.name);
    out_.ddl.push_back("DELETE FROM " + quoteId(t.name));
    if (t.identityColumn() >= 0) out_.ddl.push_back("DELETE FROM sqlite_sequence WHERE name = " + quoteText(t.name));
}

}  // namespace tsql::detail
