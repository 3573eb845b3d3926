// The limits that SQLite and the system set to the SQL layer, as a user meets them through
// quarn_server: a statement nested too deeply for a small stack (`ulimit -s`), a database
// path longer than SQLite takes, a full temporary folder (TMPDIR), and a database that another
// process holds while a command waits for it. Each is said in one line that names the cause.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/run_lock.h"
#include "tests/support/database_support.h"
#include "tests/support/test_support.h"
#include "tests/support/waiting_package.h"
#include "tsql/sqlite_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quarn::testing;

// A server folder at `folder` with the login sa (password in the file `passwords`) and, with
// `database`, the database Shop of the table dbo.T, made by quarn_server as a user makes them.
// The table's script is t.sql beside the password file, written even without `database`.
void makeServer(const fs::path& folder, const fs::path& passwords, bool database = true) {
    writePasswordFile(passwords, "sa-pw");
    const fs::path table = passwords.parent_path() / "t.sql";
    std::ofstream(table) << "CREATE TABLE dbo.T (A int)\n";
    auto r = runProgram(QUARN_SERVER_BIN, {"create", folder.string(), "sa", "--password-file", passwords.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    if (!database) return;
    r = runProgram(QUARN_SERVER_BIN,
                   {"create-db", folder.string(), "sa", "Shop", table.string(), "--password-file", passwords.string()});
    ASSERT_EQ(r.status, 0) << r.err;
}

std::string nested(const std::string& open, const std::string& inner, const std::string& close, int levels) {
    std::string text = inner;
    for (int i = 0; i < levels; ++i) text = open + text + close;
    return text;
}

// Under `ulimit -s 128` (and smaller), a statement nested deeper than that stack takes is
// refused in one line, where it once ended the program by SIGSEGV; a shallow one still runs.
TEST(SqlLimits, AStatementTooDeepForASmallStackIsRefusedInOneLine) {
    if (!ProgramStackLimit::applies()) GTEST_SKIP() << "a sanitizer's frames need a larger stack than the test gives";
    TempDir dir;
    const fs::path server = dir / "srv", pw = dir / "sa.password";
    ASSERT_NO_FATAL_FAILURE(makeServer(server, pw));
    const std::string deepParentheses = "SELECT " + nested("(", "1", ")", 93);
    // CASE to the server's ten levels, each THEN in nine parentheses.
    const std::string deepCase =
        "SELECT " + nested("CASE WHEN A = 1 THEN " + std::string(9, '('), "1", std::string(9, ')') + " ELSE 0 END", 10) +
        " FROM dbo.T";
    const std::string deepCalls = "SELECT " + nested("ABS(", "1", ")", 100);
    const std::string longChain = "SELECT A" + [] {
        std::string s;
        for (int i = 0; i < 900; ++i) s += " + A";
        return s;
    }() + " FROM dbo.T";
    for (const rlim_t kib : {64, 128}) {
        const ProgramStackLimit stack(kib * 1024);
        for (const auto& sql : {deepParentheses, deepCase, deepCalls, longChain}) {
            const auto r = runProgram(QUARN_SERVER_BIN,
                                      {"query", server.string(), "sa", "Shop", sql, "--password-file", pw.string()});
            EXPECT_EQ(r.status, 1) << kib << " KiB: " << sql.substr(0, 40) << r.err;
            EXPECT_EQ(r.signal, 0) << kib << " KiB: " << sql.substr(0, 40);
            EXPECT_TRUE(r.err.starts_with("quarn_server: Cannot translate statement \"" + sql.substr(0, 20)))
                << kib << " KiB: " << r.err;
            EXPECT_NE(r.err.find(": the statement nests too deeply for the stack of this program (ulimit -s)"),
                      std::string::npos)
                << kib << " KiB: " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        const auto shallow = runProgram(QUARN_SERVER_BIN, {"query", server.string(), "sa", "Shop",
                                                           "SELECT " + nested("(", "1", ")", 10) + " AS One",
                                                           "--password-file", pw.string()});
        EXPECT_EQ(shallow.status, 0) << kib << " KiB: " << shallow.err;
        EXPECT_EQ(shallow.out, "One\n1\n");
    }
    // The default stack takes them, or refuses them by the layer's own bounds.
    const auto r = runProgram(QUARN_SERVER_BIN,
                              {"query", server.string(), "sa", "Shop", deepParentheses, "--password-file", pw.string()});
    EXPECT_EQ(r.status, 0) << r.err;
}

// SQLite opens a database file only by a path of at most longestDatabasePath() bytes (504 with
// its usual build): a server folder whose server.db or database file lies just within it
// works, one byte more is refused in one line that names the limit, the file's length and
// what to do, where SQLite said only "unable to open database file".
TEST(SqlLimits, ADatabasePathLongerThanSqliteTakesIsNamed) {
    TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    const fs::path pw = base / "sa.password";
    const std::size_t longest = tsql::longestDatabasePath();
    // A folder below `base` whose path is `length` bytes long, made of folders of at most 200 bytes.
    const auto folderOfLength = [&](const std::string& name, std::size_t length) {
        fs::path p = base / name;
        while (p.native().size() + 1 < length) {
            const std::size_t left = length - p.native().size() - 1;
            // No folder name of one byte at the end when it can be helped.
            const std::size_t part = left > 200 ? (left - 200 == 1 ? 199 : 200) : left;
            p /= std::string(part, 'd');
        }
        return p;
    };
    const std::string file = "/databases/Shop.db";
    for (const std::size_t length : {longest, longest + 1}) {
        const fs::path server = folderOfLength("db" + std::to_string(length), length - file.size());
        ASSERT_EQ((server.string() + file).size(), length);
        fs::create_directories(server.parent_path());
        ASSERT_NO_FATAL_FAILURE(makeServer(server, pw, false));
        const auto r = runProgram(QUARN_SERVER_BIN, {"create-db", server.string(), "sa", "Shop", (base / "t.sql").string(),
                                                     "--password-file", pw.string()});
        if (length == longest) {
            EXPECT_EQ(r.status, 0) << r.err;
            const auto query = runProgram(QUARN_SERVER_BIN, {"query", server.string(), "sa", "Shop", "SELECT 1 AS One",
                                                             "--password-file", pw.string()});
            EXPECT_EQ(query.status, 0) << query.err;
            EXPECT_EQ(query.out, "One\n1\n");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "quarn_server: Cannot open database 'Shop' (" + server.string() + file + "): its path is " +
                                 std::to_string(length) + " bytes long, longer than the " + std::to_string(longest) +
                                 " bytes that SQLite takes for a database file (move the server folder to a shorter "
                                 "path)\n");
        }
    }
    // The server's own database, server.db, by the same limit: a folder made at a short path
    // and moved to a long one.
    for (const std::size_t length : {longest, longest + 1}) {
        const fs::path server = folderOfLength("srv" + std::to_string(length), length - std::string("/server.db").size());
        fs::create_directories(server.parent_path());
        const fs::path made = base / ("short" + std::to_string(length));
        ASSERT_NO_FATAL_FAILURE(makeServer(made, pw, false));
        fs::rename(made, server);
        const auto r = runProgram(QUARN_SERVER_BIN, {"list", server.string()});
        if (length == longest) {
            EXPECT_EQ(r.status, 0) << r.err;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "quarn_server: cannot open " + server.string() + "/server.db: its path is " +
                                 std::to_string(length) + " bytes long, longer than the " + std::to_string(longest) +
                                 " bytes that SQLite takes for a database file (move the server folder to a shorter "
                                 "path)\n");
        }
    }
}

// A sort larger than SQLite keeps in memory goes to a file in its temporary folder (TMPDIR):
// where that folder's file system is full while the server's has room, the query names the
// temporary folder and its variable, not the database ("database or disk is full").
TEST(SqlLimits, AFullTemporaryFolderIsNamed) {
    TempDir dir;
    const fs::path server = dir / "srv", pw = dir / "sa.password", temporary = dir / "tmp";
    fs::create_directories(temporary);
    ASSERT_NO_FATAL_FAILURE(makeServer(server, pw));
    // 4096 rows of 1000 bytes: 4 MB to sort, more than SQLite's cache of 2 MB holds.
    std::string script = "CREATE TABLE dbo.Big (A int, B varchar(1000))\nINSERT INTO dbo.Big (A, B) VALUES (1, '" +
                         std::string(1000, 'x') + "')\n";
    for (int i = 0; i < 12; ++i)
        script += "INSERT INTO dbo.Big (A, B) SELECT A + " + std::to_string(1 << i) + ", B FROM dbo.Big\n";
    std::ofstream(dir / "big.sql") << script;
    auto r = runProgram(QUARN_SERVER_BIN, {"create-db", server.string(), "sa", "Shop", (dir / "big.sql").string(),
                                           "--password-file", pw.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const SmallFileSystem small(temporary, 64 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "no small file system can be mounted here (it needs root's rights)";
    small.fill();
    const EnvironmentVariable sqliteVariable("SQLITE_TMPDIR", std::nullopt);
    const EnvironmentVariable variable("TMPDIR", temporary.string());
    const std::vector<std::string> sorting = {"query", server.string(), "sa", "Shop",
                                              "SELECT A, B FROM dbo.Big ORDER BY B DESC, A DESC", "--password-file",
                                              pw.string()};
    r = runProgram(QUARN_SERVER_BIN, sorting);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quarn_server: Cannot read database 'Shop' (" + (server / "databases" / "Shop.db").string() +
                         "): the temporary folder " + temporary.string() +
                         " (TMPDIR), where SQLite keeps its sorts and a query's intermediate results, is full: no "
                         "space left on the device\n");
    // With room in another temporary folder the same query runs.
    const EnvironmentVariable roomy("TMPDIR", dir.path().string());
    r = runProgram(QUARN_SERVER_BIN, sorting);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4097);
}

// A program started with its standard error on a pipe that the test reads while it runs.
class Watched {
public:
    Watched(const std::string& program, const std::vector<std::string>& args) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
        std::vector<std::string> store = {program};
        store.insert(store.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : store) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        err_ = ends[0];
        if (failed != 0) throw std::runtime_error("the program could not be started");
    }
    ~Watched() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(err_);
    }
    // Reads standard error until it holds a line break, at most a minute; what it read.
    std::string firstLine() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (err.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd p{err_, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) continue;
            char buf[512];
            const ssize_t n = read(err_, buf, sizeof buf);
            if (n <= 0) break;
            err.append(buf, static_cast<std::size_t>(n));
        }
        return err;
    }
    // Its exit status, after reading the rest of standard error.
    int finish() {
        char buf[512];
        ssize_t n;
        while ((n = read(err_, buf, sizeof buf)) > 0) err.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string err;

private:
    pid_t pid_ = -1;
    int err_ = -1;
};

// A command that waits for a database that another process holds (a run that was stopped)
// keeps waiting, and after a few seconds says once on standard error what it waits for and
// who holds it: the run of its package, its process and its start, as the package's lock
// names them; then it goes on once the database is free.
TEST(SqlLimits, AWaitForAHeldDatabaseSaysWhoHoldsIt) {
    TestServer srv;
    const fs::path pw = srv.dir / "sa.password";
    writePasswordFile(pw, srv.password);
    std::ofstream(srv.dir / "t.sql") << "CREATE TABLE dbo.T (A int)\n";
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"create-db", srv.folder.string(), "sa", "Shop", (srv.dir / "t.sql").string(),
                                            "--password-file", pw.string()})
                  .status,
              0);
    storeLoaderPackage(srv, "Anything");
    const fs::path file = srv.folder / "databases" / "Shop.db";
    for (const bool asRun : {true, false}) {
        // This test stands in for the holder: the lock of the package Loader, as its run takes
        // it, and a write transaction on Shop.
        std::optional<quarn::store::PackageRunLock> run;
        if (asRun) run.emplace(srv.folder, "Loader");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        Watched insert(QUARN_SERVER_BIN, {"query", srv.folder.string(), "sa", "Shop", "INSERT INTO dbo.T (A) VALUES (1)", "--password-file",
                        pw.string()});
        const std::string line = insert.firstLine();
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        const std::string self = "process " + std::to_string(getpid());
        const std::string holder =
            asRun ? "the run of package Loader (" + self + ", started " : self + " holds it; waiting on until it is free\n";
        EXPECT_TRUE(line.starts_with("quarn_server: waiting for database 'Shop' (" + file.string() + "): " + holder))
            << line;
        if (asRun) {
            EXPECT_NE(line.find(") holds it; waiting on until it is free\n"), std::string::npos) << line;
        }
        EXPECT_EQ(insert.finish(), 0) << insert.err;
        EXPECT_EQ(insert.err, line) << "the wait is told once";
    }
}

// A run of a package that waits for a database which a stopped run holds says so once on
// standard error with the run that holds it, and goes on when that one lets it go.
TEST(SqlLimits, ARunWaitingForAHeldDatabaseSaysWhoHoldsIt) {
    TestServer srv;
    addLogin(srv, "hyuser", "hy-pw");
    runSql(srv, "HYCommon", "CREATE TABLE dbo.ITEM (CODE nvarchar(5) NOT NULL)");
    fs::create_directories(srv.dir / "logs" / "Items");
    writeFile(srv.dir / "exchange" / "items", "A\r\nB\r\n");
    const fs::path pw = srv.dir / "sa.password";
    writePasswordFile(pw, srv.password);
    quarn::store::Server server(srv.folder);
    server.savePackage(*itemsPackage(srv, "Items", std::nullopt), "sa", srv.password);
    server.savePackage(*itemsPackage(srv, "Holder", std::nullopt), "sa", srv.password);
    // This test stands in for the stopped run of Holder: its lock, and a write transaction on
    // HYCommon.
    const quarn::store::PackageRunLock holder(srv.folder, "Holder");
    const fs::path file = srv.folder / "databases" / "HYCommon.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Watched run(QUARN_RUN_BIN, {srv.folder.string(), "sa", "Items", "--password-file", pw.string(), "--quiet"});
    const std::string line = run.firstLine();
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_TRUE(line.starts_with("quarn_run: waiting for database 'HYCommon' (" + file.string() +
                                 "): the run of package Holder (process " + std::to_string(getpid()) + ", started "))
        << line;
    EXPECT_TRUE(line.ends_with(") holds it; waiting on until it is free\n")) << line;
    EXPECT_EQ(run.finish(), 0) << run.err;
    EXPECT_EQ(run.err, line) << "the wait is told once";
}

}  // namespace
