// The programs in the process that a user's shell or a hostile environment gives them: standard
// streams closed (`<&- >&- 2>&-`), a file-size or descriptor limit (`ulimit -f`, `ulimit -n`),
// the server folder or the log folder on a read-only mount, and another user's server folder.
// Each case ends in one line that names the file and the system's cause, never a bare SQLite
// text, a signal death or a file that took a standard stream's number.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/jobs/generators.h"
#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;

const std::string kWarehouses = "Quarn_2.6_2_ImportWarehouseData_2.6_web01";

class ProcessEnvironment : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon", {"hycommon/WAREHOUSE.sql"});
        generatorOptions = {"/TAVELIN:Tavelin"};
        writeErp("tcmcs003", {"H1\tMain store\t", "H2\tSecond store\t"});
    }
    std::string server() const { return srv.folder.string(); }

    // The commands that open the server's database: what each prints on standard error.
    struct Command {
        std::string program;
        fs::path path;
        std::vector<std::string> args;
        std::string input;
    };
    std::vector<Command> serverCommands() const {
        return {{"quarn_server", QUARN_SERVER_BIN, {"list", server()}, ""},
                {"quarn_server", QUARN_SERVER_BIN, {"show", server(), kWarehouses}, ""},
                {"quarn_server", QUARN_SERVER_BIN, {"query", server(), "sa", "HYCommon", "SELECT 1 AS N"}, "sa-secret\n"},
                {"quarn_run", QUARN_RUN_BIN, {server(), "sa", kWarehouses, "--quiet"}, "sa-secret\n"}};
    }
};

// With standard input, output and error closed, a file that a program opens takes none of
// their numbers: a script's own file holds only its own line, not the lines that it echoed,
// and a generator's warning lands nowhere, not in the server's database.
TEST_F(ProcessEnvironment, ClosedStandardStreamsGetTheNullDevice) {
    const fs::path own = srv.dir / "own.txt";
    writeFile(srv.dir / "echo.vbs",
              "Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
              "Set f = fso.CreateTextFile(\"" + own.string() + "\", True)\r\n"
              "For i = 1 To 2000\r\n  WScript.Echo \"echoed line \" & i\r\nNext\r\n"
              "f.WriteLine \"its own line\"\r\nf.Close\r\n");
    const auto script = runProgram(QUARN_VBS_BIN, {(srv.dir / "echo.vbs").string()}, "", Output::Closed,
                                   Output::Closed, Input::Closed);
    EXPECT_EQ(script.status, 0);
    EXPECT_EQ(readFile(own), "its own line\r\n");

    // Each generator, given an option that it ignores (a warning on standard error), stores its
    // package whole with every stream closed.
    std::vector<std::string> args = commandLine();
    args.push_back("/log:ignored");
    for (const auto& generator : generators()) {
        SCOPED_TRACE(generator);
        const auto r = runProgram(generator, args, "", Output::Closed, Output::Closed, Input::Closed);
        EXPECT_EQ(r.status, 0);
    }
    const auto listed = runProgram(QUARN_SERVER_BIN, {"list", server()});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(linesIn(listed.out), generators().size()) << listed.out;
    const auto shown = runProgram(QUARN_SERVER_BIN, {"show", server(), kWarehouses});
    EXPECT_EQ(shown.status, 0) << shown.err;
}

// Under a file-size limit (`ulimit -f`) no program dies by SIGXFSZ: a generator whose package
// does not fit says so, and a script that writes past the limit fails in one line; both name
// "File too large".
TEST_F(ProcessEnvironment, AFileSizeLimitIsNamedAsFileTooLarge) {
    const fs::path big = srv.dir / "big.txt";
    writeFile(srv.dir / "big.vbs",
              "Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
              "Set f = fso.CreateTextFile(\"" + big.string() + "\", True)\r\n"
              "For i = 1 To 10\r\n  f.Write Space(1048576)\r\nNext\r\nf.Close\r\n");
    // The server's database as it is now, and a limit that lets it grow by less than a page.
    const rlim_t limit = static_cast<rlim_t>(fs::file_size(srv.folder / "server.db"));
    ProgramResourceLimit fileSize(RLIMIT_FSIZE, limit);
    const auto generated = runProgram(QUARN_WAREHOUSE_BIN, commandLine());
    EXPECT_EQ(generated.signal, 0);
    EXPECT_EQ(generated.status, 1);
    EXPECT_EQ(linesIn(generated.err), 1u) << generated.err;
    EXPECT_TRUE(contains(generated.err, "package " + kWarehouses + " not stored: server database " + server() +
                                            "/server.db: ")) << generated.err;
    EXPECT_TRUE(contains(generated.err, "File too large")) << generated.err;

    const auto script = runProgram(QUARN_VBS_BIN, {(srv.dir / "big.vbs").string()});
    EXPECT_EQ(script.signal, 0);
    EXPECT_EQ(script.status, 1);
    EXPECT_EQ(linesIn(script.err), 1u) << script.err;
    EXPECT_TRUE(contains(script.err, "File too large")) << script.err;
}

// Under a descriptor limit (`ulimit -n 5` or 8) the commands that open the server's database
// name "Too many open files", never SQLite's bare "unable to open database file". Under 5 the
// server's database cannot be opened at all; under 8 a listing may succeed and a run gets
// further, and what fails there names the cause too.
TEST_F(ProcessEnvironment, ADescriptorLimitIsNamedAsTooManyOpenFiles) {
    // A sanitizer's runtime takes descriptors of its own (it tries whether memory can be read
    // through a pipe), and under so few it reports faults that are none.
    if (!ProgramMemoryLimit::applies()) GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
    generate(QUARN_WAREHOUSE_BIN);
    for (const rlim_t descriptors : {rlim_t{5}, rlim_t{8}}) {
        ProgramResourceLimit limit(RLIMIT_NOFILE, descriptors);
        for (const auto& c : serverCommands()) {
            SCOPED_TRACE(c.program + " " + c.args[0] + " under ulimit -n " + std::to_string(descriptors));
            const auto r = runProgram(c.path, c.args, c.input);
            const std::string line = c.program + ": cannot open " + server() +
                                     "/server.db: unable to open database file (Too many open files)\n";
            if (descriptors == 5) {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, line);
            } else if (r.status != 0) {
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(contains(r.err, "Too many open files")) << r.err;
                EXPECT_FALSE(contains(r.err, "unable to open database file\n")) << r.err;
            }
        }
    }
}

// A server folder on a read-only mount: a clean one is read (listed, its package shown), and
// each command that writes it names the read-only file system; one where a stopped writer left a
// write in server.db-wal and no server.db-shm cannot be read, and the readers say why.
TEST_F(ProcessEnvironment, AServerFolderOnAReadOnlyMountIsNamedSo) {
    generate(QUARN_WAREHOUSE_BIN);
    const std::string database = server() + "/server.db";
    {
        ReadOnlyMount readOnly(srv.folder);
        if (!readOnly.mounted()) GTEST_SKIP() << "no folder can be mounted read-only here (needs root's rights)";
        for (const auto& c : serverCommands()) {
            SCOPED_TRACE(c.program + " " + c.args[0]);
            const auto r = runProgram(c.path, c.args, c.input);
            if (c.args[0] == "list" || c.args[0] == "show") {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_TRUE(contains(r.out, kWarehouses)) << r.out;
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, c.program + ": cannot open " + database +
                                 ": unable to open database file (Read-only file system)\n");
        }
    }
    leaveWriteInWal(database, "CREATE TABLE waiting (x)");
    fs::remove(database + "-shm");
    ReadOnlyMount readOnly(srv.folder);
    ASSERT_TRUE(readOnly.mounted());
    for (const auto& c : serverCommands()) {
        if (c.args[0] != "list" && c.args[0] != "show") continue;
        SCOPED_TRACE(c.program + " " + c.args[0]);
        const auto r = runProgram(c.path, c.args, c.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.program + ": cannot open " + database + ": the write that a stopped process left in " +
                             database + "-wal cannot be read: SQLite reads it through " + database +
                             "-shm, which it cannot make, as the folder " + server() +
                             " cannot be written (Read-only file system); open the server once where its folder can "
                             "be written (as its owner, on a writable mount) with a command that writes it "
                             "(quarn_server query, quarn_run), which folds that write into server.db\n");
    }
}

// The log folder on a read-only mount, the package's folder in it not made yet: the run fails,
// and what it says names the read-only file system, never "Path not found" or "does not exist".
TEST_F(ProcessEnvironment, ALogFolderOnAReadOnlyMountIsNamedSo) {
    // A warehouse code longer than the table takes: its row goes to the exception file.
    writeErp("tcmcs003", {"H1\tMain store\t", "H2\tSecond store\t", "H1234567890\tToo long\t"});
    generate(QUARN_WAREHOUSE_BIN);
    const fs::path logs = srv.dir / "logs";
    fs::create_directories(logs);
    ReadOnlyMount readOnly(logs);
    if (!readOnly.mounted()) GTEST_SKIP() << "no folder can be mounted read-only here (needs root's rights)";
    const auto r = run(kWarehouses, {"--quiet"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Read-only file system")) << r.err;
    EXPECT_FALSE(contains(r.err, "Path not found")) << r.err;
    EXPECT_FALSE(contains(r.err, "does not exist")) << r.err;
    EXPECT_FALSE(contains(r.err, "No such file or directory")) << r.err;
    // The exception file of the refused row says so too.
    EXPECT_TRUE(contains(r.err, "could not be written: its folder " + (logs / kWarehouses).string() +
                                    " cannot be made: Read-only file system\n"))
        << r.err;
}

// Under umask 777 (a service's UMask=0777, a shell's slip), what the programs make gets the
// rights that its owner needs, group and others none: a server folder with its key, its
// database and its databases folder, a new database, a script's folder and file. The next
// commands of the owner, under the usual umask, use them as before.
TEST_F(ProcessEnvironment, AUmaskOf777LeavesNothingThatItsOwnerCannotUse) {
    const fs::path own = srv.dir / "own", server = own / "server", made = own / "made";
    fs::create_directories(own);
    writeFile(own / "pw", "ops-secret\n");
    fs::permissions(own / "pw", fs::perms::owner_read | fs::perms::owner_write);
    writeFile(own / "t.sql", "CREATE TABLE dbo.T (N int NULL)\nGO\nINSERT INTO dbo.T (N) VALUES (1)\n");
    writeFile(own / "make.vbs", "Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
                                "If Not fso.FolderExists(\"" + made.string() + "\") Then fso.CreateFolder \"" +
                                    made.string() + "\"\r\n"
                                "Set f = fso.OpenTextFile(\"" + (made / "own.txt").string() + "\", 8, True)\r\n"
                                "f.WriteLine \"a line\"\r\nf.Close\r\n");
    handOver(own);
    const std::string said = asUnprivilegedUser([&] {
        auto outcome = [](const std::string& what, const ProgramResult& r) {
            return what + ": " + std::to_string(r.status) + (r.status == 0 ? "" : " " + r.err) + "\n";
        };
        std::string all;
        {
            ProgramUmask mask(0777);
            const std::string pw = (own / "pw").string();
            all += outcome("create", runProgram(QUARN_SERVER_BIN, {"create", server.string(), "ops", "--password-file", pw}));
            all += outcome("create-db", runProgram(QUARN_SERVER_BIN, {"create-db", server.string(), "ops", "Shop",
                                                                      (own / "t.sql").string(), "--password-file", pw}));
            all += outcome("script", runProgram(QUARN_VBS_BIN, {(own / "make.vbs").string()}));
        }
        for (const fs::path& path : {server, server / "server.key", server / "server.db", server / "databases",
                                     server / "databases" / "Shop.db", made, made / "own.txt"}) {
            struct stat st{};
            char mode[8] = "missing";
            if (lstat(path.c_str(), &st) == 0) std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 07777));
            all += path.lexically_relative(own).string() + " " + mode + "\n";
        }
        const auto query = runProgram(QUARN_SERVER_BIN, {"query", server.string(), "ops", "Shop", "SELECT N FROM dbo.T"},
                                      "ops-secret\n");
        all += outcome("query", query);
        all += outcome("script again", runProgram(QUARN_VBS_BIN, {(own / "make.vbs").string()}));
        return all;
    });
    EXPECT_EQ(said,
              "create: 0\n"
              "create-db: 0\n"
              "script: 0\n"
              "server 700\n"
              "server/server.key 600\n"
              "server/server.db 600\n"
              "server/databases 700\n"
              "server/databases/Shop.db 600\n"
              "made 700\n"
              "made/own.txt 600\n"
              "query: 0\n"
              "script again: 0\n");
    EXPECT_EQ(readFile(made / "own.txt"), "a line\r\na line\r\n");
}

// Another user's server folder of mode 700: a user who may not enter it is told so (permission
// denied, with the folder's mode and owner), never that the server does not exist.
TEST_F(ProcessEnvironment, AnotherUsersServerFolderIsNamedAsPermissionDenied) {
    if (geteuid() != 0) GTEST_SKIP() << "a second user of the machine needs root's rights to be taken";
    generate(QUARN_WAREHOUSE_BIN);
    fs::permissions(srv.folder, fs::perms::owner_all);
    const std::vector<Command> commands = serverCommands();
    const std::string said = asUnprivilegedUser([&] {
        std::string all;
        for (const auto& c : commands) {
            const auto r = runProgram(c.path, c.args, c.input);
            all += std::to_string(r.status) + " " + r.err;
        }
        return all;
    });
    const std::string line = ": server '" + server() + "' cannot be read: this user (nobody) may not enter the folder " +
                             server() + " (mode 700, owner root): permission denied\n";
    std::string expected;
    for (const auto& c : commands) expected += "1 " + c.program + line;
    EXPECT_EQ(said, expected);
}

}  // namespace
