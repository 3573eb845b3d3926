// One run of a package at a time on a server folder: a stored package that waits in its
// first step until the test lets it go, run through quarn_run as a user runs it, and
// through DTS.Package by another package's script.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <thread>

#include "runner/runner.h"
#include "store/run_lock.h"
#include "store/server.h"
#include "tests/support/database_support.h"
#include "tests/support/waiting_package.h"

namespace {

using namespace quarn;
using namespace quarn::testing;
namespace fs = std::filesystem;

class RunLock : public ::testing::Test {
protected:
    void SetUp() override {
        addLogin(srv, "hyuser", "hy-pw");
        runSql(srv, "HYCommon", "CREATE TABLE dbo.ITEM (CODE nvarchar(5) NOT NULL)");
        writeFile(srv.dir / "exchange" / "items", "A\r\nB\r\nC\r\n");
        fs::create_directories(srv.dir / "logs" / "Nightly");
        store::Server(srv.folder).savePackage(*nightly(), "sa", srv.password);
    }

    // "Nightly": its step Wait writes the file "started" and waits until the file "release"
    // exists (failing after a minute); then its step Load pumps the three rows of the export
    // file into ITEM.
    dts::ObjectPtr nightly(const std::string& name = "Nightly") const {
        return itemsPackage(srv, name, WaitFiles{started(), release()});
    }

    fs::path started() const { return srv.dir / "started"; }
    fs::path release() const { return srv.dir / "release"; }

    std::unique_ptr<StartedProgram> start(const std::string& package) const {
        return std::make_unique<StartedProgram>(QUARN_RUN_BIN,
                                                std::vector<std::string>{srv.folder.string(), "sa", package, "--quiet"},
                                                srv.password + "\n");
    }
    ProgramResult run(const std::string& package) const {
        return runProgram(QUARN_RUN_BIN, {srv.folder.string(), "sa", package, "--quiet"}, srv.password + "\n");
    }
    // Waits until the run has reached its step Wait (and so holds the package's lock).
    void waitUntilStarted() const {
        ASSERT_TRUE(quarn::testing::waitUntilStarted(WaitFiles{started(), release()}))
            << "the first run never reached its step Wait";
    }

    std::string items() const { return query(srv, "HYCommon", "SELECT COUNT(*) FROM dbo.ITEM")[0][0]; }
    // How many runs the package log tells of.
    std::size_t runsLogged() const {
        const fs::path log = srv.dir / "logs" / "Nightly" / "Masterlog.txt";
        if (!fs::exists(log)) return 0;
        const std::string text = readFile(log);
        std::size_t n = 0;
        for (auto at = text.find("Package Nightly started"); at != std::string::npos;
             at = text.find("Package Nightly started", at + 1))
            ++n;
        return n;
    }

    // The line that refuses a run of Nightly while the process holds it.
    std::string refusal(int pid) const {
        return "package 'Nightly' was not run: it is running on server '" + srv.folder.string() + "' in process " +
               std::to_string(pid) + ", started ";
    }
    // Whether the text holds the refusal, followed by a time.
    bool refuses(const std::string& text, int pid) const {
        const auto at = text.find(refusal(pid));
        if (at == std::string::npos) return false;
        return std::regex_search(text.substr(at + refusal(pid).size(), 19),
                                 std::regex("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    }

    TestServer srv;
};

// Two runs at once: the second, which names the package in other letters, is refused at
// once with the first run's process and start time, and changes nothing; the first runs on.
TEST_F(RunLock, ASecondRunOfARunningPackageIsRefusedAndChangesNothing) {
    auto first = start("Nightly");
    waitUntilStarted();
    for (const std::string name : {"Nightly", "NIGHTLY", "nightly"}) {
        const auto second = run(name);
        EXPECT_EQ(second.status, 1) << name;
        EXPECT_EQ(second.out, "") << name;
        EXPECT_TRUE(second.err.starts_with("quarn_run: ") && refuses(second.err, first->pid()) &&
                    second.err.find('\n') == second.err.size() - 1)
            << name << ": " << second.err;
    }
    EXPECT_EQ(runsLogged(), 0u);  // the first run writes its log at the end of its first step
    writeFile(release(), "");
    const auto done = first->finish();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(items(), "3");
    EXPECT_EQ(runsLogged(), 1u);
    // Once it has ended, the package runs again.
    EXPECT_EQ(run("nightly").status, 0);
    EXPECT_EQ(items(), "6");
}

// A run killed while it works leaves no lock behind: the next run starts.
TEST_F(RunLock, ARunKilledWhileItWorksDoesNotBlockTheNext) {
    auto first = start("Nightly");
    waitUntilStarted();
    ASSERT_EQ(kill(first->pid(), SIGKILL), 0);
    EXPECT_EQ(first->finish().status, -1);
    writeFile(release(), "");
    const auto next = run("Nightly");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(items(), "3");
}

// A script runs a package through DTS.Package twice in a row: both runs work. While this
// process holds the package (another thread than the step's), the script's Execute fails
// with the line, its step fails, and the package changes nothing; quarn_run is refused too.
TEST_F(RunLock, AScriptRunsAPackageTwiceInARowButNotWhileItRuns) {
    writeFile(release(), "");
    storeLoaderPackage(srv, "NIGHTLY", 2);
    auto twice = runner::runStoredPackage(srv.folder, "sa", srv.password, "Loader", {});
    EXPECT_TRUE(runner::wholeRunSucceeded(twice)) << twice.steps[0].error;
    EXPECT_EQ(twice.packagesRun.size(), 2u);
    EXPECT_EQ(items(), "6");
    EXPECT_EQ(runsLogged(), 2u);

    store::PackageRunLock held(srv.folder, "nightly");
    const auto refused = runner::runStoredPackage(srv.folder, "sa", srv.password, "Loader", {});
    EXPECT_FALSE(refused.succeeded);
    ASSERT_EQ(refused.steps.size(), 1u);
    EXPECT_TRUE(refused.steps[0].error.starts_with("Load(5): run-time error -2147467259: ") &&
                refuses(refused.steps[0].error, getpid()))
        << refused.steps[0].error;
    EXPECT_TRUE(refused.packagesRun.empty());
    const auto byHand = run("Nightly");
    EXPECT_EQ(byHand.status, 1);
    EXPECT_TRUE(refuses(byHand.err, getpid())) << byHand.err;
    EXPECT_EQ(items(), "6");
    EXPECT_EQ(runsLogged(), 2u);
}

// Two runs at once in two threads of one process: the second is refused as a second
// process would be, and the first runs on.
TEST_F(RunLock, ASecondRunInAnotherThreadOfTheProcessIsRefused) {
    runner::RunResult first;
    std::thread thread(
        [&] { first = runner::runStoredPackage(srv.folder, "sa", srv.password, "Nightly", runner::RunOptions{}); });
    waitUntilStarted();
    if (HasFatalFailure()) {
        writeFile(release(), "");
        thread.join();
        return;
    }
    try {
        runner::runStoredPackage(srv.folder, "sa", srv.password, "nightly", runner::RunOptions{});
        ADD_FAILURE() << "the second run was not refused";
    } catch (const store::PackageRunning& e) {
        EXPECT_TRUE(refuses(e.what(), getpid())) << e.what();
    }
    writeFile(release(), "");
    thread.join();
    EXPECT_TRUE(first.succeeded);
    EXPECT_EQ(items(), "3");
    EXPECT_EQ(runsLogged(), 1u);
}

// The lock in one process: a second hold of the same name in any letter case is refused
// while the first is held, and taken once it is let go.
TEST_F(RunLock, TheLockExcludesASecondHoldInTheSameProcess) {
    {
        store::PackageRunLock first(srv.folder, "Nightly");
        try {
            store::PackageRunLock second(srv.folder, "NIGHTLY");
            ADD_FAILURE() << "a second hold was taken";
        } catch (const store::PackageRunning& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("package 'NIGHTLY' was not run: it is running on server '" +
                                                          srv.folder.string() + "' in process " +
                                                          std::to_string(getpid()) + ", started "))
                << e.what();
        }
        // Another package is not held.
        EXPECT_NO_THROW(store::PackageRunLock other(srv.folder, "Nightly2"));
    }
    EXPECT_NO_THROW(store::PackageRunLock again(srv.folder, "nightly"));
}

// A name as long as a stored package's name may be, or of many letters beyond ASCII, has a
// lock of its own too: the package runs, a second run is refused while the first holds it,
// and a name that begins alike is another package.
TEST_F(RunLock, APackageOfALongNameRunsOnceAtATimeToo) {
    writeFile(release(), "");
    std::string umlauts;
    for (int i = 0; i < 100; ++i) umlauts += "\xC3\xBC";  // ü, six bytes each in the lock's file name
    for (const std::string& name : {std::string(250, 'n'), "Nightly_" + umlauts}) {
        SCOPED_TRACE(name);
        fs::create_directories(srv.dir / "logs" / name);
        store::Server(srv.folder).savePackage(*nightly(name), "sa", srv.password);
        const auto alone = run(name);
        EXPECT_EQ(alone.status, 0) << alone.err;
        {
            std::string upper = name;
            for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            store::PackageRunLock held(srv.folder, upper);
            const auto refused = run(name);
            EXPECT_EQ(refused.status, 1);
            EXPECT_NE(refused.err.find("was not run: it is running on server '" + srv.folder.string() +
                                       "' in process " + std::to_string(getpid()) + ", started "),
                      std::string::npos)
                << refused.err;
            EXPECT_NO_THROW(store::PackageRunLock other(srv.folder, name + "x"));
            EXPECT_NO_THROW(store::PackageRunLock other(srv.folder, name.substr(0, name.size() - 1)));
        }
        const auto again = run(name);
        EXPECT_EQ(again.status, 0) << again.err;
    }
    EXPECT_EQ(items(), "12");
}

// A link or any other odd file in the place of a package's lock file (or a link in the place
// of the locks folder) is refused in one line and left as it is: nothing is opened through it
// or emptied, what it leads to keeps its bytes, and the run changes nothing. Once it is gone,
// the package runs.
TEST_F(RunLock, ALinkOrAnOddFileInThePlaceOfTheLockIsRefusedAndLeftAlone) {
    writeFile(release(), "");
    const fs::path locks = srv.folder / "locks", lock = locks / "nightly.lock";
    const fs::path database = srv.folder / "databases" / "HYCommon.db", outside = srv.dir / "outside";
    fs::create_directories(locks);
    writeFile(outside / "kept.txt", "kept\n");
    const std::string link = "a symbolic link stands in its place, and a link is not followed";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string why;
    };
    const Case cases[] = {
        {"a link to a database", [&] { fs::create_symlink("../databases/HYCommon.db", lock); }, link},
        {"a link to the server's database", [&] { fs::create_symlink(srv.folder / "server.db", lock); }, link},
        {"a link that leads nowhere yet", [&] { fs::create_symlink(outside / "made.txt", lock); }, link},
        {"a hard link", [&] { fs::create_hard_link(outside / "kept.txt", lock); },
         "the file has other names too (a hard link), and a lock file may have none"},
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); }, "a named pipe stands in its place"},
        {"a folder", [&] { fs::create_directory(lock); }, "a folder stands in its place"},
        {"the locks folder a link",
         [&] {
             fs::remove(locks);
             fs::create_symlink(outside, locks);
         },
         "the locks folder is a symbolic link, and a link is not followed"},
    };
    const std::string databaseBytes = readFile(database), serverBytes = readFile(srv.folder / "server.db");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const auto before = fs::symlink_status(lock).type();
        const auto r = run("Nightly");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "quarn_run: package 'Nightly' was not run: its lock " + lock.string() +
                             " could not be taken: " + c.why + "\n");
        EXPECT_EQ(fs::symlink_status(lock).type(), before);
        EXPECT_EQ(readFile(database), databaseBytes);
        EXPECT_EQ(readFile(outside / "kept.txt"), "kept\n");
        EXPECT_FALSE(fs::exists(outside / "made.txt"));
        EXPECT_FALSE(fs::exists(outside / "nightly.lock"));
        EXPECT_EQ(items(), "0");
        EXPECT_EQ(runsLogged(), 0u);
        if (fs::is_symlink(locks)) {
            fs::remove(locks);
            fs::create_directory(locks);
        }
        fs::remove(lock);
    }
    EXPECT_EQ(readFile(srv.folder / "server.db").size(), serverBytes.size());
    const auto r = run("Nightly");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(items(), "3");
}

}  // namespace
