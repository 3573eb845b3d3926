// The programs on a machine that runs short, as a user meets it: an output that cannot be
// written whole (a full disk, /dev/full), a memory limit (`ulimit -v`), a file system under the
// server folder or the log folder without space or without inodes. Each fails with status 1
// and one line that names the cause; nothing cut short is reported as success.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/jobs/generators.h"
#include "tests/support/package_run.h"
#include "tsql/database.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;

const std::string kWarehouses = "Quarn_2.6_2_ImportWarehouseData_2.6_web01";

// The one line of a program whose standard output is /dev/full.
std::string outputCut(const std::string& program) {
    return program + ": the output could not be written to standard output: No space left on device\n";
}

class MachineLimits : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon", {"hycommon/WAREHOUSE.sql"});
        generatorOptions = {"/TAVELIN:Tavelin"};
        writeErp("tcmcs003", {"H1\tMain store\t", "H2\tSecond store\t"});
    }
    std::string server() const { return srv.folder.string(); }
};

// Every program checks that its output was written: with standard output on /dev/full each
// ends with status 1 and one line saying so, where it succeeds with status 0 on a pipe.
TEST_F(MachineLimits, EveryProgramFailsWhenItsOutputCannotBeWritten) {
    generate(QUARN_WAREHOUSE_BIN);
    writeFile(srv.dir / "echo.vbs", "WScript.Echo \"one line\"\r\n");
    struct Case {
        std::string program;  // as it names itself
        fs::path path;
        std::vector<std::string> args;
        std::string input;
    };
    std::vector<Case> cases = {
        {"quarn_server", QUARN_SERVER_BIN, {"--help"}, ""},
        {"quarn_server", QUARN_SERVER_BIN, {"list", server()}, ""},
        {"quarn_server", QUARN_SERVER_BIN, {"show", server(), kWarehouses}, ""},
        {"quarn_server", QUARN_SERVER_BIN, {"query", server(), "sa", "HYCommon", "SELECT 1 AS N"}, "sa-secret\n"},
        {"quarn_run", QUARN_RUN_BIN, {"--help"}, ""},
        {"quarn_run", QUARN_RUN_BIN, {server(), "sa", kWarehouses, "--quiet"}, "sa-secret\n"},
        {"quarn_vbs", QUARN_VBS_BIN, {"--help"}, ""},
        {"quarn_vbs", QUARN_VBS_BIN, {(srv.dir / "echo.vbs").string()}, ""},
        {"quarn_night", QUARN_NIGHT_BIN, {"--help"}, ""},
    };
    for (const auto& generator : generators())
        cases.push_back({fs::path(generator).filename().string(), generator, {"--help"}, ""});
    for (const auto& c : cases) {
        std::string line = c.program;
        for (const auto& a : c.args) line += " " + a;
        const auto written = runProgram(c.path, c.args, c.input);
        EXPECT_EQ(written.status, 0) << line << ": " << written.err;
        EXPECT_FALSE(written.out.empty()) << line;
        const auto cut = runProgram(c.path, c.args, c.input, Output::Full);
        EXPECT_EQ(cut.status, 1) << line;
        EXPECT_EQ(cut.err, outputCut(c.program)) << line;
    }
    // The run's work stands: only its summary was lost.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo.WAREHOUSE").at(0).at(0), "2");
}

// A query prints its rows as it reads them, in the memory of one row: a cross join of a million
// rows (115 MB) runs whole in an address space that could not hold its result, and where the
// output fails, the query stops at once with status 1 and one line.
TEST_F(MachineLimits, AQueryPrintsItsRowsAsItReadsThemInTheMemoryOfOneRow) {
    const std::string text(100, 'r');
    std::string insert = "CREATE TABLE dbo.R (N int NOT NULL, T varchar(100) NOT NULL)\nGO\n"
                         "INSERT INTO dbo.R (N, T) VALUES (1, '" + text + "')\nGO\n";
    for (int i = 0; i < 10; ++i) insert += "INSERT INTO dbo.R (N, T) SELECT N + (SELECT MAX(N) FROM dbo.R), T FROM dbo.R\nGO\n";
    runSql(srv, "Rows", insert);
    const std::vector<std::string> args = {"query", server(), "sa", "Rows", "SELECT a.N, b.T FROM dbo.R a, dbo.R b"};
    {
        // Room for the program and its password hash (64 MiB), not for the rows.
        ProgramMemoryLimit limit(rlim_t{160} << 20);
        const auto r = runProgram(QUARN_SERVER_BIN, args, "sa-secret\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(linesIn(r.out), 1024u * 1024u + 1);
        EXPECT_TRUE(r.out.starts_with("N\tT\n1\t" + text + "\n")) << r.out.substr(0, 200);
        EXPECT_TRUE(r.out.ends_with("\n1024\t" + text + "\n")) << r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 200));
    }
    const auto started = std::chrono::steady_clock::now();
    const auto cut = runProgram(QUARN_SERVER_BIN, args, "sa-secret\n", Output::Full);
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, outputCut("quarn_server"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "the rows were read on";
}

// Under a memory limit that leaves no room for the password hash (64 MiB), the right password
// is not taken for a wrong one: the line says that memory ran out.
TEST_F(MachineLimits, APasswordHashWithoutMemoryIsToldAsMemoryRunOut) {
    if (!ProgramMemoryLimit::applies()) GTEST_SKIP() << "a sanitizer's shadow memory takes no memory limit";
    generate(QUARN_WAREHOUSE_BIN);
    const std::string noMemory = "cannot check the password of login 'sa' on server '" + server() +
                                 "': out of memory (the password hash needs 64 MiB)";
    ProgramMemoryLimit limit(rlim_t{100000} << 10);  // ulimit -v 100000
    struct Case {
        fs::path program;
        std::vector<std::string> args;
        std::string program_name;
    };
    const Case cases[] = {
        {QUARN_RUN_BIN, {server(), "sa", kWarehouses}, "quarn_run"},
        {QUARN_SERVER_BIN, {"query", server(), "sa", "HYCommon", "SELECT 1 AS N"}, "quarn_server"},
    };
    for (const auto& c : cases) {
        const auto r = runProgram(c.program, c.args, "sa-secret\n");
        EXPECT_EQ(r.status, 1) << c.program_name;
        EXPECT_EQ(r.err, c.program_name + ": " + noMemory + "\n");
        EXPECT_FALSE(contains(r.err, "login failed")) << r.err;
    }
}

// A step's connection logs in to its database in a thread of its own, which takes more memory
// than the run's own login: under a limit that lets the run's login pass, the step fails with
// the same line for the connection's login, never as a failed login.
TEST_F(MachineLimits, AStepsLoginWithoutMemoryIsToldAsMemoryRunOut) {
    if (!ProgramMemoryLimit::applies()) GTEST_SKIP() << "a sanitizer's shadow memory takes no memory limit";
    generate(QUARN_WAREHOUSE_BIN);
    const std::string step = "cannot check the password of login 'hyuser' on server '" + server() +
                             "': out of memory (the password hash needs 64 MiB)";
    // From a limit under which nothing runs up to one under which the run's login passes.
    std::string seen;
    for (rlim_t megabytes = 100; megabytes <= 1024; megabytes += 8) {
        ProgramMemoryLimit limit(megabytes << 20);
        const auto r = runProgram(QUARN_RUN_BIN, {server(), "sa", kWarehouses, "--quiet"}, "sa-secret\n");
        EXPECT_FALSE(contains(r.err, "login failed")) << megabytes << " MiB: " << r.err;
        if (contains(r.err, "cannot check the password of login 'sa'")) continue;
        seen = r.err;
        EXPECT_EQ(r.status, 1) << megabytes << " MiB: " << r.err;
        break;
    }
    EXPECT_TRUE(contains(seen, "step ")) << seen;
    EXPECT_TRUE(contains(seen, step)) << seen;
}

// A file system under the server folder (or the log folder) that has run out of space or of
// inodes: the line names that, never SQLite's "disk I/O error" or "unable to open database
// file", nor "No such file or directory" for a file that exists. Mounting a small file system
// needs root's rights (CI has them); without them the test is skipped.
class FullFileSystems : public PackageRun {
protected:
    enum class Short { Space, Inodes };
    static std::string cause(Short what) {
        return what == Short::Space ? "no space left on the device" : "no free inodes on the device";
    }
    static void useUp(const SmallFileSystem& fs, Short what) {
        if (what == Short::Space) fs.fill();
        else fs.useInodes();
    }
    // Each line of SQLite's or the system's own words for a full file system.
    static void expectNoMisleadingWords(const std::string& err) {
        for (const char* words : {"disk I/O error", "unable to open database file", "No such file or directory",
                                  "database or disk is full", "No space left on device", "Permission denied",
                                  "Device I/O error"})
            EXPECT_FALSE(contains(err, words)) << err;
    }
    std::string server() const { return srv.folder.string(); }
};

// The whole server folder on a file system that is full: every command that opens it says why.
TEST_F(FullFileSystems, AServerFolderOnAFullFileSystemNamesTheCause) {
    for (const Short what : {Short::Space, Short::Inodes}) {
        TempDir dir;
        SmallFileSystem fs(dir / "disk", std::size_t{4} << 20, 32);
        if (!fs.mounted()) GTEST_SKIP() << "no file system can be mounted here";
        const std::string folder = (dir / "disk" / "srv").string();
        ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"create", folder, "sa"}, "pw\n").status, 0);
        useUp(fs, what);
        const std::string line = "cannot open " + folder + "/server.db: " + cause(what) + "\n";
        const auto listed = runProgram(QUARN_SERVER_BIN, {"list", folder});
        EXPECT_EQ(listed.status, 1);
        EXPECT_EQ(listed.err, "quarn_server: " + line);
        const auto run = runProgram(QUARN_RUN_BIN, {folder, "sa", "AnyPackage"}, "pw\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quarn_run: " + line);
    }
}

// The databases, the locks or the log folder on a full file system: the run fails with status 1,
// and the line of the step, the lock or the log names the cause.
TEST_F(FullFileSystems, ARunOnAFullFileSystemNamesTheCause) {
    struct Case {
        const char* where;   // the folder that lies on the full file system
        std::string before;  // the start of the line that names the cause
        std::vector<Short> shorts;
        // The database held open meanwhile (its -wal and -shm files stay): the run opens it and
        // fails at its first write.
        bool heldOpen = false;
    };
    const fs::path logs = srv.dir / "logs";
    const std::string database = "'HYCommon' (" + server() + "/databases/HYCommon.db): ";
    const std::string step = "step Import_Warehouse_codes failed: connection 'HCommon ' (ID 2): ";
    const Case cases[] = {
        {"databases", step + "Cannot open database " + database, {Short::Space, Short::Inodes}},
        {"databases", "step Import_Warehouse_codes failed: the commit after row 2 failed: Cannot commit on database " +
                          database,
         {Short::Space}, true},
        {"locks", "quarn_run: package '" + kWarehouses + "' was not run: its lock " + server() + "/locks/",
         {Short::Space, Short::Inodes}},
        {"logs", "package " + kWarehouses + ": the package log " + (logs / kWarehouses / "Masterlog.txt").string() +
                     " was not written: ",
         {Short::Space, Short::Inodes}},
        // The package's log folder is made by its first step's script.
        {"logs (no folder of the package)", "step CreateLogFile failed: ", {Short::Inodes}},
    };
    for (const auto& c : cases) {
        for (const Short what : c.shorts) {
            SCOPED_TRACE(std::string(c.where) + (what == Short::Space ? ", no space" : ", no inodes") +
                         (c.heldOpen ? ", held open" : ""));
            const bool inLogs = std::string(c.where).starts_with("logs");
            const fs::path folder = inLogs ? logs : srv.folder / c.where;
            SmallFileSystem disk(folder, std::size_t{4} << 20, 64);
            if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here";
            createDatabase(srv, "HYCommon", {"hycommon/WAREHOUSE.sql"});
            writeErp("tcmcs003", {"H1\tMain store\t", "H2\tSecond store\t"});
            generate(QUARN_WAREHOUSE_BIN);
            if (std::string(c.where) == "logs") fs::create_directories(logs / kWarehouses);
            std::optional<tsql::Database> held;
            if (c.heldOpen) held.emplace(srv.folder, "HYCommon");
            useUp(disk, what);
            const auto r = run(kWarehouses, {"--quiet"});
            EXPECT_EQ(r.status, 1) << r.err;
            const auto at = r.err.find(c.before);
            ASSERT_NE(at, std::string::npos) << r.err;
            const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
            EXPECT_TRUE(contains(line, cause(what))) << line;
            expectNoMisleadingWords(r.err);
        }
    }
}

}  // namespace
