// The programs that hold passwords, on a terminal of their own (a pseudo-terminal) as a user
// runs them: a signal at the password prompt gives the terminal its echo back before the
// program ends as the signal asks, and no other process of the user reads their memory (they
// are not dumpable: their files below /proc belong to root).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <sqlite3.h>

#include "store/server.h"
#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;

// The owner of the program's files below /proc: root when the program is not dumpable.
uid_t procOwner(pid_t pid) {
    struct stat st{};
    if (stat(("/proc/" + std::to_string(pid) + "/environ").c_str(), &st) != 0) return static_cast<uid_t>(-1);
    return st.st_uid;
}

class TerminalSecrets : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon", {"hycommon/WAREHOUSE.sql"});
        generate(QUARN_WAREHOUSE_BIN);
    }
    const std::string kWarehouses = "Quarn_2.6_2_ImportWarehouseData_2.6_web01";
};

// Ctrl-C and Ctrl-\ typed at the prompt, and SIGTERM sent to the program: the terminal echoes
// again, and the program ended by that signal, in quarn_run and in quarn_server's prompts.
TEST_F(TerminalSecrets, ASignalAtThePasswordPromptGivesTheTerminalItsEchoBack) {
    const std::string server = srv.folder.string();
    struct Program {
        std::string program;
        std::vector<std::string> args;
        std::string prompt;
    };
    const Program programs[] = {
        {QUARN_RUN_BIN, {server, "sa", kWarehouses}, "Password for sa: "},
        {QUARN_SERVER_BIN, {"add-login", server, "sa", "x"}, "Password for sa: "},
        {QUARN_SERVER_BIN, {"create", (srv.dir / "fresh").string(), "sa"}, "Password for sa: "},
    };
    struct Ending {
        const char* what;
        int signal;
        std::string typed;  // typed on the terminal, or empty: the signal is sent
    };
    const Ending endings[] = {{"Ctrl-C", SIGINT, "\x03"}, {"Ctrl-\\", SIGQUIT, "\x1c"}, {"kill", SIGTERM, ""}};
    for (const auto& p : programs) {
        for (const auto& e : endings) {
            SCOPED_TRACE(p.args.front() + " " + e.what);
            TerminalProgram t(p.program, p.args);
            ASSERT_TRUE(t.waitForPrompt(p.prompt)) << t.shown();
            if (e.typed.empty()) kill(t.pid(), e.signal);
            else t.type(e.typed);
            const int status = t.wait();
            ASSERT_TRUE(WIFSIGNALED(status)) << status << ": " << t.shown();
            EXPECT_EQ(WTERMSIG(status), e.signal);
            EXPECT_FALSE(WCOREDUMP(status)) << "a core dump holds the passwords";
            EXPECT_TRUE(t.echoes()) << t.shown();
        }
    }
    EXPECT_FALSE(fs::exists(srv.dir / "fresh"));
}

// quarn_run and quarn_server at their prompts are not dumpable; once the password is typed,
// the run goes on as before.
TEST_F(TerminalSecrets, TheProgramsThatHoldPasswordsAreNotDumpable) {
    writeErp("tcmcs003", {"H1\tMain store\t"});
    handOver(srv.dir.path());
    const std::string server = srv.folder.string();
    const uid_t user = getuid() == 0 ? kUnprivilegedUser : getuid();
    {
        TerminalProgram t(QUARN_RUN_BIN, {server, "sa", kWarehouses, "--quiet"}, true);
        ASSERT_TRUE(t.waitForPrompt("Password for sa: ")) << t.shown();
        EXPECT_EQ(procOwner(t.pid()), 0u) << "the run is dumpable";
        t.type(srv.password + "\n");
        const int status = t.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << t.shown();
        EXPECT_NE(t.shown().find("package " + kWarehouses + ": succeeded"), std::string::npos) << t.shown();
    }
    {
        TerminalProgram t(QUARN_SERVER_BIN, {"add-login", server, "sa", "x"}, true);
        ASSERT_TRUE(t.waitForPrompt("Password for sa: ")) << t.shown();
        EXPECT_EQ(procOwner(t.pid()), 0u) << "quarn_server is dumpable";
    }
    // The same program as a user's program is the user's when dumpable: the look above tells.
    {
        TerminalProgram t("/bin/cat", {}, true);
        for (int waited = 0; waited < 100 && procOwner(t.pid()) != user; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(procOwner(t.pid()), user);
    }
}

// A generator holds passwords from its command line: it is not dumpable either. It is looked at
// while it waits to store its package, which the test keeps locked a while.
TEST_F(TerminalSecrets, AGeneratorIsNotDumpable) {
    handOver(srv.dir.path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((srv.folder / "server.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    TerminalProgram generator(QUARN_WAREHOUSE_BIN, commandLine(), true);
    const pid_t pid = generator.pid();
    ASSERT_GT(pid, 0);
    // Once the generator runs (its program in place of the test's), its files turn root's.
    const fs::path exe = fs::path("/proc") / std::to_string(pid) / "exe";
    bool root = false;
    for (int waited = 0; waited < 1000 && !root; ++waited) {
        std::error_code ec;
        const fs::path running = fs::read_symlink(exe, ec);
        if ((ec || running == fs::path(QUARN_WAREHOUSE_BIN)) && procOwner(pid) == 0) root = true;
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(root) << "the generator is dumpable";
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const int status = generator.wait(60);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << generator.shown();
    EXPECT_EQ(quarn::store::Server(srv.folder).listPackages().size(), 2u);
}

}  // namespace
