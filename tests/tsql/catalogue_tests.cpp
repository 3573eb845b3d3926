// A database of hundreds of tables: the scripts' check whether a table exists costs about what
// OBJECT_ID alone costs, and a DDL statement's work does not grow with the tables it does not
// touch. The work is counted (the statements that the connection runs on SQLite, and the steps
// of SQLite's virtual machine they take), not timed, so that a loaded machine or a sanitizer
// build changes nothing.
#include "tsql_test_support.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

using namespace tsqltest;

namespace {

// The SQLite statements that a connection runs while it is counted, and the steps of SQLite's
// virtual machine that they take together (nested ones, which a function of the layer runs
// while a statement runs, included).
class WorkCount {
public:
    explicit WorkCount(tsql::Database& db) : db_(db.handle()) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &WorkCount::traced, this);
    }
    ~WorkCount() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    WorkCount(const WorkCount&) = delete;
    WorkCount& operator=(const WorkCount&) = delete;

    std::int64_t statements = 0;
    std::int64_t steps = 0;

private:
    static int traced(unsigned what, void* self, void* p, void*) {
        auto& count = *static_cast<WorkCount*>(self);
        if (what == SQLITE_TRACE_STMT) {
            ++count.statements;
        } else if (what == SQLITE_TRACE_PROFILE) {
            count.steps += sqlite3_stmt_status(static_cast<sqlite3_stmt*>(p), SQLITE_STMTSTATUS_VM_STEP, 1);
        }
        return 0;
    }
    sqlite3* db_;
};

struct Work {
    std::int64_t statements = 0;
    std::int64_t steps = 0;
};

template <typename Run>
Work workOf(tsql::Database& db, Run run) {
    WorkCount count(db);
    run();
    return {count.statements, count.steps};
}

class Catalogue : public ServerTest {
protected:
    // A database of `tables` tables T0, T1, …, each with a key and a unique key of a column
    // that takes Nulls (which the connection keeps to one Null), in one script.
    tsql::Database& withTables(const std::string& name, int tables) {
        databases_.push_back(std::make_unique<tsql::Database>(server_, name, tsql::Database::Mode::CreateIfMissing));
        std::string script;
        for (int i = 0; i < tables; ++i)
            script += "CREATE TABLE dbo.T" + std::to_string(i) + " (ID int NOT NULL PRIMARY KEY, CODE varchar(10) NULL, " +
                      "CONSTRAINT UQ_T" + std::to_string(i) + " UNIQUE (CODE))\nGO\n";
        databases_.back()->executeScript(script);
        return *databases_.back();
    }
    void TearDown() override {
        databases_.clear();
        ServerTest::TearDown();
    }
    std::vector<std::unique_ptr<tsql::Database>> databases_;
};

// The scripts' check of a table, `IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id =
// object_id(…) AND OBJECTPROPERTY(id, N'IsUserTable') = 1)`, takes a few times the work of
// OBJECT_ID alone among 200 tables, for a table there and for none (about three times, as
// among 20 or 2,000): OBJECT_ID of a constant is looked up once for the statement, not once
// for each row of sysobjects, which took some hundred times as much. Its answers stay those
// of each row.
TEST_F(Catalogue, ACheckOfATableCostsAboutWhatObjectIdAloneCosts) {
    tsql::Database& d = withTables("Many", 200);
    for (const std::string name : {"T150", "NOSUCH"}) {
        const std::string check = "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[" + name +
                                  "]') AND OBJECTPROPERTY(id, N'IsUserTable') = 1) SELECT 1";
        const Work alone = workOf(d, [&] { query(d, "SELECT OBJECT_ID(N'[dbo].[" + name + "]')"); });
        const Work idiom = workOf(d, [&] { query(d, check); });
        EXPECT_LE(idiom.statements, alone.statements + 4) << name << ": statements";
        EXPECT_LE(idiom.steps, 6 * alone.steps) << name << ": steps of SQLite's machine; OBJECT_ID alone " << alone.steps;
    }
    // The same answers where it finds a key, nothing, or reads a name from each row.
    checkValues(d, {
        {"SELECT COUNT(*) FROM dbo.sysobjects WHERE id = object_id(N'UQ_T3')", "1", ""},
        {"SELECT COUNT(*) FROM dbo.sysobjects WHERE id = object_id(N'UQ_T3') AND OBJECTPROPERTY(id, N'IsUserTable') = 1",
         "0", ""},
        {"SELECT COUNT(*) FROM dbo.sysobjects WHERE id = object_id(N'NOSUCH')", "0", ""},
        {"SELECT COUNT(*) FROM dbo.sysobjects WHERE id = object_id(name)", "600", ""},
        {"SELECT COUNT(*) FROM dbo.sysobjects WHERE id = object_id('dbo.' + name) AND name LIKE 'T1%'", "111", ""},
    });
    // A statement prepared once and run again after a table was made sees it.
    d.executeScript("IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[NEW]'))\n"
                    "CREATE TABLE dbo.NEW (A int NULL)\n"
                    "IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = object_id(N'[dbo].[NEW]'))\n"
                    "CREATE TABLE dbo.NEW (B int NULL)\n");
    checkValues(d, {{"SELECT COUNT(*) FROM dbo.NEW WHERE A IS NULL", "0", ""}});
}

// DROP TABLE and CREATE TABLE of one table, and the other DDL statements on it, run as many
// statements on SQLite among 200 tables as among 20: the one-Null checks of the unique keys
// are made again for the table touched alone. The checks of the others still hold after.
TEST_F(Catalogue, ADdlStatementsWorkDoesNotGrowWithTheTablesItDoesNotTouch) {
    const std::string ddl[] = {
        "DROP TABLE dbo.T5",
        "CREATE TABLE dbo.T5 (ID int NOT NULL PRIMARY KEY, CODE varchar(10) NULL, CONSTRAINT UQ_T5 UNIQUE (CODE))",
        "CREATE UNIQUE INDEX UX_T6 ON dbo.T6 (CODE, ID)",
        "DROP INDEX T6.UX_T6",
        "ALTER TABLE dbo.T7 ADD NOTE varchar(5) NULL",
        "ALTER TABLE dbo.T7 DROP CONSTRAINT UQ_T7",
        "ALTER TABLE dbo.T7 ADD CONSTRAINT UQ_T7 UNIQUE (CODE)",
        "TRUNCATE TABLE dbo.T8",
    };
    tsql::Database& few = withTables("Few", 20);
    tsql::Database& many = withTables("Many", 200);
    for (const std::string& sql : ddl) {
        const Work small = workOf(few, [&] { run(few, sql); });
        const Work large = workOf(many, [&] { run(many, sql); });
        EXPECT_EQ(large.statements, small.statements) << sql;
    }
    for (tsql::Database* d : {&few, &many})
        for (const std::string table : {"T5", "T6", "T7", "T8", "T15"}) {
            run(*d, "INSERT INTO dbo." + table + " (ID, CODE) VALUES (1, NULL)");
            EXPECT_NE(failure(*d, "INSERT INTO dbo." + table + " (ID, CODE) VALUES (2, NULL)"), "") << table;
        }
    EXPECT_NE(failure(many, "INSERT INTO dbo.T7 (ID, CODE) VALUES (3, NULL)"), "");
    run(many, "INSERT INTO dbo.T199 (ID, CODE) VALUES (1, NULL)");
    EXPECT_NE(failure(many, "INSERT INTO dbo.T199 (ID, CODE) VALUES (2, NULL)").find("Violation of UNIQUE KEY constraint 'UQ_T199'"),
              std::string::npos);
}

}  // namespace
