// A database that cannot be used is told from a statement that it refuses: the first
// throws tsql::DatabaseFault naming the database, its file and why; a row that the table
// refuses throws a plain tsql::Error, as before.
#include "tsql_test_support.h"

#include <sqlite3.h>

#include <functional>

using namespace tsqltest;

namespace {

class Faults : public ServerTest {};

bool isFault(const std::function<void()>& action, std::string& message) {
    try {
        action();
    } catch (const tsql::DatabaseFault& e) {
        message = e.what();
        return true;
    } catch (const tsql::Error& e) {
        message = e.what();
        return false;
    }
    message = "(nothing thrown)";
    return false;
}

TEST_F(Faults, ADatabaseThatRefusesEveryWriteIsNoFaultOfTheStatement) {
    auto& db = hycommon();
    const std::string insert = "INSERT INTO dbo.COUNTRY (COUNTRYCODE, COUNTRYNAME) VALUES (?, ?)";
    run(db, insert, {T("DE"), T("Germany")});
    std::string message;
    EXPECT_FALSE(isFault([&] { run(db, insert, {T("de"), T("Again")}); }, message));
    EXPECT_NE(message.find("Violation of PRIMARY KEY constraint"), std::string::npos) << message;
    EXPECT_FALSE(isFault([&] { run(db, insert, {T("TOOLONG"), T("x")}); }, message)) << message;

    // Read-only as a file of mode 444 opens for a user who may not write it.
    ASSERT_EQ(sqlite3_exec(db.handle(), "PRAGMA query_only = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    struct Case {
        const char* what;
        std::string action;  // what the line says could not be done
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a prepared insert", "write to", [&] { run(db, insert, {T("NL"), T("Netherlands")}); }},
        {"an update", "write to",
         [&] { run(db, "UPDATE dbo.COUNTRY SET COUNTRYNAME = ? WHERE COUNTRYCODE = ?", {T("x"), T("DE")}); }},
        {"a batch begun", "begin a transaction on", [&] { db.begin(); }},
        {"a script", "write to", [&] { db.executeScript("DELETE FROM dbo.COUNTRY\nGO\nSELECT 1"); }},
        {"a table made", "write to", [&] { db.executeScript("CREATE TABLE dbo.T1 (A int)"); }},
    };
    for (const auto& c : cases) {
        const std::string line = "Cannot " + c.action + " database 'HYCommon' (" + db.file().string() +
                                 "): attempt to write a readonly database";
        EXPECT_TRUE(isFault(c.run, message)) << c.what << ": " << message;
        EXPECT_EQ(message.substr(0, line.size()), line) << c.what;
    }
    // Reads still answer.
    EXPECT_EQ(query(db, "SELECT COUNTRYNAME FROM dbo.COUNTRY").at(0)[0].toString(), "Germany");
}

// A catalogue that cannot be read fails OBJECT_ID as it fails any statement that reads it: the
// object is not known to be missing, so the answer is no Null that an IF would take for "make it".
TEST_F(Faults, OBJECT_IDFailsWhenTheCatalogueCannotBeRead) {
    auto& db = hycommon();
    ASSERT_EQ(sqlite3_exec(db.handle(), "ALTER TABLE __indexes RENAME TO __indexes_lost", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string line = "Cannot read the table catalogue: no such table: __indexes";
    for (const std::string sql : {"SELECT OBJECT_ID('dbo.NOSUCH')", "SELECT OBJECT_ID('PK_COUNTRY')",
                                  "IF OBJECT_ID('dbo.NOSUCH') IS NULL CREATE TABLE dbo.NOSUCH (A int NULL)"})
        EXPECT_EQ(failure(db, sql).substr(0, line.size()), line) << sql;
    // A table of its own is found without the constraints' table, as before.
    EXPECT_EQ(query(db, "SELECT CASE WHEN OBJECT_ID('dbo.COUNTRY') IS NULL THEN 0 ELSE 1 END").at(0)[0].toString(), "1");
}

}  // namespace
