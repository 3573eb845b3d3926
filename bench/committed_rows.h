#pragma once
// The SQLite work of a hand-written loop that the benches set beside a package: statements
// prepared on a connection of the layer, each row inserted in a transaction of its own, as a
// data pump with InsertCommitSize 1 writes it. Any failure ends the program with SQLite's
// reason.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/command_line.h"

namespace quarn::bench {

class CommittedRows {
public:
    explicit CommittedRows(sqlite3* db) : db_(db), begin_(prepare("BEGIN IMMEDIATE")), commit_(prepare("COMMIT")) {}
    ~CommittedRows() {
        for (sqlite3_stmt* st : prepared_) sqlite3_finalize(st);
    }
    CommittedRows(const CommittedRows&) = delete;
    CommittedRows& operator=(const CommittedRows&) = delete;

    // A statement prepared on the connection, finalized with this loop.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(std::string("cannot prepare the loop's statement: ") + sqlite3_errmsg(db_));
        prepared_.push_back(st);
        return st;
    }
    // Runs `insert`, its parameters bound, in a transaction of its own.
    void insert(sqlite3_stmt* insert) {
        run(begin_);
        run(insert);
        run(commit_);
    }

private:
    void run(sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE) fail(std::string("the loop failed: ") + sqlite3_errmsg(db_));
        sqlite3_reset(st);
    }
    sqlite3* db_;
    std::vector<sqlite3_stmt*> prepared_;
    sqlite3_stmt* begin_;
    sqlite3_stmt* commit_;
};

}  // namespace quarn::bench
