// A connection reads its database file through a memory map: what it reads is the file's as
// another connection wrote it, and a file cut short under a read ends the program with one
// line naming the file, where the system's fault would end it without a word.
#include "tsql_test_support.h"

#include <sqlite3.h>
#include <unistd.h>

using namespace tsqltest;

namespace {

// How much of its file the connection reads through a map.
long long mappedBytes(tsql::Database& db) {
    sqlite3_stmt* size = nullptr;
    long long bytes = -1;
    if (sqlite3_prepare_v2(db.handle(), "PRAGMA mmap_size", -1, &size, nullptr) == SQLITE_OK && sqlite3_step(size) == SQLITE_ROW)
        bytes = sqlite3_column_int64(size, 0);
    sqlite3_finalize(size);
    return bytes;
}

class MappedReads : public ServerTest {
protected:
    // A table of `rows` rows of about 200 bytes, written, checkpointed into the file and closed.
    std::filesystem::path fileWithRows(int rows) {
        const std::filesystem::path file = server_ / "mapped.db";
        auto db = tsql::Database::openFile(file, "Mapped", tsql::Database::Mode::CreateIfMissing);
        db.executeScript("CREATE TABLE dbo.T (ID int NOT NULL PRIMARY KEY, TXT nvarchar(200) NOT NULL)");
        db.begin();
        tsql::Statement insert(db, "INSERT INTO dbo.T (ID, TXT) VALUES (?, ?)");
        for (int i = 0; i < rows; ++i) {
            insert.reset();
            insert.bind(1, I(i));
            insert.bind(2, T(std::string(190, static_cast<char>('a' + i % 26))));
            while (insert.step()) {
            }
        }
        db.commit();
        EXPECT_EQ(sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
        return file;
    }
};

TEST_F(MappedReads, AConnectionReadsThroughAMapWhatAnotherWrote) {
    const auto file = fileWithRows(2000);
    auto reader = tsql::Database::openFile(file, "Mapped");
    auto writer = tsql::Database::openFile(file, "Mapped");
    EXPECT_EQ(query(reader, "SELECT COUNT(*), SUM(LEN(TXT)) FROM dbo.T").at(0)[1].toString(), "380000");
    // A commit of the other connection, then one folded back into the file: both are read.
    run(writer, "UPDATE dbo.T SET TXT = 'changed' WHERE ID = 7");
    EXPECT_EQ(query(reader, "SELECT TXT FROM dbo.T WHERE ID = 7").at(0)[0].toString(), "changed");
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(writer.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
    run(writer, "DELETE FROM dbo.T WHERE ID >= 1000");
    EXPECT_EQ(query(reader, "SELECT COUNT(*), MAX(TXT) FROM dbo.T").at(0)[0].toString(), "1000");
    EXPECT_EQ(mappedBytes(reader), 1LL << 30);
    // A connection that reads by calls from then on reads the same.
    reader.readPagesByCalls();
    EXPECT_EQ(mappedBytes(reader), 0);
    run(writer, "UPDATE dbo.T SET TXT = 'again' WHERE ID = 8");
    EXPECT_EQ(query(reader, "SELECT COUNT(*), MAX(TXT) FROM dbo.T WHERE TXT = 'again' OR ID < 5").at(0)[0].toString(), "6");
}

TEST_F(MappedReads, AFileCutShortUnderAReadEndsTheProgramWithALineNamingIt) {
    const auto file = fileWithRows(5000);
    const std::string line = "Cannot read the database file [^ ]*/mapped\\.db: it was made shorter by another program while this one read it, or the disk could not "
                             "read it \\(SIGBUS\\)";
    EXPECT_DEATH(
        {
            auto db = tsql::Database::openFile(file, "Mapped");
            tsql::Statement scan(db, "SELECT TXT FROM dbo.T");
            // The file loses all but its first pages while the connection reads it.
            if (scan.step() && ::truncate(file.c_str(), 4096) == 0)
                while (scan.step()) {
                }
        },
        line);
}

}  // namespace
