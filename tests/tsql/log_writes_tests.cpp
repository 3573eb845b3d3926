// A connection gathers the frames that it appends to the write-ahead log and writes them with
// few calls: what a commit wrote is in the log when the commit returns (for a reader of another
// program, and after the writer dies without a word), frames of a transaction rolled back never
// land over another connection's commit, and a part of a transaction taken back restores what it
// changed from a statement journal gathered the same way.
#include "tsql_test_support.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <iostream>

using namespace tsqltest;

namespace {

class LogWrites : public ServerTest {
public:
    // A database with an empty table of rows of about 200 bytes.
    std::filesystem::path fileWithTable() {
        const std::filesystem::path file = server_ / "log.db";
        auto db = tsql::Database::openFile(file, "Log", tsql::Database::Mode::CreateIfMissing);
        db.executeScript("CREATE TABLE dbo.T (ID int NOT NULL PRIMARY KEY, TXT nvarchar(200) NOT NULL)");
        return file;
    }

    // Rows `from` to `to` - 1 in one transaction, on a connection whose cache of 20 pages makes
    // SQLite write most of them into the log before the commit.
    static void insertRows(tsql::Database& db, int from, int to, bool commit = true) {
        sqlite3_exec(db.handle(), "PRAGMA cache_size=20", nullptr, nullptr, nullptr);
        db.begin();
        tsql::Statement insert(db, "INSERT INTO dbo.T (ID, TXT) VALUES (?, ?)");
        for (int i = from; i < to; ++i) {
            insert.reset();
            insert.bind(1, I(i));
            insert.bind(2, T(std::string(190, static_cast<char>('a' + i % 26))));
            while (insert.step()) {
            }
        }
        if (commit) db.commit();
        else db.rollback();
    }

    // COUNT(*) and SUM(ID) of T as a connection of SQLite's own file system reads them, and
    // its integrity check.
    static std::string readBySqlite(const std::filesystem::path& file) {
        sqlite3* raw = nullptr;
        std::string out;
        if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            for (const char* sql : {"SELECT COUNT(*) || ' ' || SUM(ID) FROM T", "PRAGMA integrity_check"}) {
                if (sqlite3_prepare_v2(raw, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                    out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + ";";
                else out += std::string(sqlite3_errmsg(raw)) + ";";
                sqlite3_finalize(st);
            }
        }
        sqlite3_close(raw);
        return out;
    }
};

TEST_F(LogWrites, WhatACommitWroteIsInTheLogWhenItReturns) {
    const auto file = fileWithTable();
    {
        // The writer stays open: nothing of its own closing writes for it.
        auto writer = tsql::Database::openFile(file, "Log");
        insertRows(writer, 0, 3000);
        EXPECT_EQ(readBySqlite(file), "3000 4498500;ok;");
        run(writer, "INSERT INTO dbo.T (ID, TXT) VALUES (5000, 'one row')");
        EXPECT_EQ(readBySqlite(file), "3001 4503500;ok;");
    }
    // A program that ends without closing its connection, right after its commits.
    EXPECT_EXIT(
        {
            auto writer = tsql::Database::openFile(file, "Log");
            insertRows(writer, 10000, 12000);
            run(writer, "INSERT INTO dbo.T (ID, TXT) VALUES (20000, 'last')");
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readBySqlite(file), "5002 26522500;ok;");
}

// In a process of its own: a connection that commits a few rows while its log may not grow
// beyond its size; 3 and the failure on standard error where the commit fails.
int commitWithTheLogFull(const std::filesystem::path& file) {
    signal(SIGXFSZ, SIG_IGN);
    auto writer = tsql::Database::openFile(file, "Log");
    run(writer, "UPDATE dbo.T SET TXT = 'first' WHERE ID = 0");
    std::error_code ec;
    const auto logBytes = static_cast<rlim_t>(std::filesystem::file_size(file.string() + "-wal", ec));
    const rlimit limit{logBytes + 512, logBytes + 512};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
        LogWrites::insertRows(writer, 1000, 1020);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 3;
    }
    return 0;
}

TEST_F(LogWrites, ACommitThatCannotBeWrittenFails) {
    const auto file = fileWithTable();
    {
        auto writer = tsql::Database::openFile(file, "Log");
        insertRows(writer, 0, 100);
    }
    // The log may not grow: a commit of a few rows, all held gathered until the commit, fails
    // with the disk's error and leaves what was there.
    EXPECT_EXIT(_exit(commitWithTheLogFull(file)), ::testing::ExitedWithCode(3),
                "Cannot commit on database 'Log' .*log\\.db.*file-size limit");
    EXPECT_EQ(readBySqlite(file), "100 4950;ok;");
}

TEST_F(LogWrites, FramesOfATransactionRolledBackNeverLandOverAnothersCommit) {
    const auto file = fileWithTable();
    auto first = tsql::Database::openFile(file, "Log");
    auto second = tsql::Database::openFile(file, "Log");
    insertRows(first, 0, 10);
    // The first writes a large transaction into the log and rolls it back; the second then
    // commits more rows into the same place of the log and beyond.
    insertRows(first, 100, 2100, false);
    insertRows(second, 3000, 6000);
    // The first reads, writes and closes after it.
    EXPECT_EQ(query(first, "SELECT COUNT(*), SUM(ID) FROM dbo.T").at(0)[1].toString(), "13498545");
    run(first, "INSERT INTO dbo.T (ID, TXT) VALUES (7000, 'after')");
    EXPECT_EQ(readBySqlite(file), "3011 13505545;ok;");
    first = tsql::Database::openFile(file, "Log");
    second = tsql::Database::openFile(file, "Log");
    EXPECT_EQ(readBySqlite(file), "3011 13505545;ok;");
}

TEST_F(LogWrites, APartOfATransactionTakenBackRestoresThePagesItChanged) {
    const auto file = fileWithTable();
    auto db = tsql::Database::openFile(file, "Log");
    insertRows(db, 0, 4000);
    // SQLite keeps what every page held before a savepoint's changes in a statement journal,
    // a file once it outgrows a few pages, and reads it back when the changes are taken back.
    sqlite3* raw = db.handle();
    const auto exec = [raw](const char* sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    };
    exec("BEGIN; UPDATE T SET TXT = 'before' WHERE ID < 10; SAVEPOINT part;"
         "UPDATE T SET TXT = substr(TXT, 1, 100) || 'changed', ID = ID + 100000 WHERE ID >= 10;"
         "DELETE FROM T WHERE ID >= 102000;");
    EXPECT_EQ(readBySqlite(file), "4000 7998000;ok;");  // what is committed, while it runs
    exec("ROLLBACK TO part; RELEASE part; COMMIT;");
    EXPECT_EQ(query(db, "SELECT COUNT(*), MIN(LEN(TXT)), MAX(TXT) FROM dbo.T").at(0)[1].toString(), "6");
    EXPECT_EQ(query(db, "SELECT COUNT(*) FROM dbo.T WHERE TXT LIKE '%changed'").at(0)[0].toString(), "0");
    EXPECT_EQ(readBySqlite(file), "4000 7998000;ok;");
}

}  // namespace
