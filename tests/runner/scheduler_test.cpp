// Steps start by their precedence constraints and run side by side up to
// MaxConcurrentSteps; a failing step does not stop an on-completion chain.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <cctype>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>

#include "model/object.h"
#include "runner/runner.h"
#include "runner/step_threads.h"
#include "shell/frame.h"
#include "shell/log_tasks.h"
#include "store/server.h"
#include "tests/runner/failing_allocations.h"
#include "tests/support/package_run.h"
#include "tests/support/waiting_package.h"

namespace {

using namespace quarn;
using dts::Value;

struct StepSpec {
    std::string name;
    std::vector<std::string> body;  // the lines of Main
    std::vector<std::tuple<std::string, int, int>> after;  // predecessor, basis, value
    bool disabled = false;
};

// A package of ActiveX-script steps, built with the generators' own templates.
dts::ObjectPtr package(const std::vector<StepSpec>& specs, int maxConcurrent = 4) {
    shell::PackageDefinition def{.jobLiteral = "Test"};
    int n = 0;
    for (const auto& s : specs) {
        ++n;
        def.steps.push_back({s.name, s.name, "", false});
        shell::Lines body = {"Function Main()"};
        body.insert(body.end(), s.body.begin(), s.body.end());
        body.push_back("Main = DTSTaskExecResult_Success");
        body.push_back("End Function");
        def.tasks.push_back([n, s, body](dts::Object& pkg, const shell::GeneratorSettings&) {
            shell::addActiveScriptTask(pkg, n, s.name, body);
        });
    }
    shell::GeneratorSettings settings;
    settings.PackageName = "Test";
    // The definition names each step's task by number.
    std::vector<std::string> taskNames;
    for (int i = 1; i <= n; ++i) taskNames.push_back("DTSTask_DTSActiveScriptTask_" + std::to_string(i));
    for (std::size_t i = 0; i < def.steps.size(); ++i) def.steps[i].taskName = taskNames[i];
    auto pkg = shell::BuildPackageObject(def, settings);
    pkg->put("MaxConcurrentSteps", Value::I4(maxConcurrent));
    pkg->put("LogFileName", Value::Text(""));
    for (const auto& s : specs) {
        auto step = pkg->collection("Steps").Item(s.name);
        step->put("DisableStep", Value::Bool(s.disabled));
        for (const auto& [before, basis, value] : s.after) {
            auto& pcs = step->collection("PrecedenceConstraints");
            auto pc = pcs.New(before);
            pc->put("PrecedenceBasis", Value::I4(basis));
            pc->put("Value", Value::VarI2(static_cast<std::int16_t>(value)));
            pcs.Add(pc);
        }
    }
    return pkg;
}

std::map<std::string, runner::StepOutcome> run(const dts::Object& pkg) {
    std::map<std::string, runner::StepOutcome> out;
    for (auto& s : runner::runPackage(pkg, {}).steps) out[s.name] = s;
    return out;
}

// Waits (boundedly) for a global variable that another step sets.
const std::vector<std::string> kWaitForB = {
    "Dim i", "i = 0",
    "Do While DTSGlobalVariables(\"B\").Value <> 1 And i < 3000000", "i = i + 1", "Loop",
    "If DTSGlobalVariables(\"B\").Value <> 1 Then Err.Raise 5, , \"B never ran\""};

TEST(Scheduler, StepsWithoutConstraintsRunSideBySide) {
    auto pkg = package({{"A1", kWaitForB}, {"B1", {"DTSGlobalVariables(\"B\").Value = 1"}}});
    auto steps = run(*pkg);
    EXPECT_TRUE(steps["A1"].succeeded) << steps["A1"].error;
    EXPECT_TRUE(steps["B1"].succeeded) << steps["B1"].error;

    auto serial = package({{"A1", kWaitForB}, {"B1", {"DTSGlobalVariables(\"B\").Value = 1"}}}, 1);
    steps = run(*serial);
    EXPECT_FALSE(steps["A1"].succeeded);
    EXPECT_NE(steps["A1"].error.find("B never ran"), std::string::npos) << steps["A1"].error;
}

TEST(Scheduler, ConstraintsOnCompletionSuccessAndFailure) {
    const std::vector<std::string> fail = {"Err.Raise 5, , \"boom\""};
    auto pkg = package({
        {"First", fail},
        {"OnCompletion", {}, {{"First", 0, 4}}},
        {"OnSuccess", {}, {{"First", 1, 0}}},
        {"OnFailure", {}, {{"First", 1, 1}}},
        {"AfterSkipped", {}, {{"OnSuccess", 0, 4}}},
        {"Disabled", {}, {}, true},
        {"AfterDisabled", {}, {{"Disabled", 0, 4}}},
    });
    auto steps = run(*pkg);
    EXPECT_TRUE(steps["First"].ran);
    EXPECT_FALSE(steps["First"].succeeded);
    EXPECT_NE(steps["First"].error.find("boom"), std::string::npos);
    EXPECT_TRUE(steps["OnCompletion"].succeeded);
    EXPECT_FALSE(steps["OnSuccess"].ran);
    EXPECT_TRUE(steps["OnFailure"].succeeded);
    EXPECT_FALSE(steps["AfterSkipped"].ran);
    EXPECT_FALSE(steps["Disabled"].ran);
    EXPECT_FALSE(steps["AfterDisabled"].ran);
}

TEST(Scheduler, GlobalVariablesPassFromStepToStepAndOptionsSetThem) {
    auto pkg = package({
        {"Write", {"DTSGlobalVariables(\"Shared\").Value = DTSGlobalVariables(\"Given\").Value & \"!\""}},
        {"Check", {"If DTSGlobalVariables(\"Shared\").Value <> \"hello!\" Then Err.Raise 5, , \"not seen\""},
         {{"Write", 0, 4}}},
    });
    runner::RunOptions options;
    options.globals.emplace_back("Given", vbs::Value("hello"));
    auto result = runner::runPackage(*pkg, options);
    EXPECT_TRUE(result.succeeded) << result.steps[1].error;
}

TEST(Scheduler, AStepThatNestsTooDeeplyFailsWithOutOfStackSpaceAndTheNextRuns) {
    // Steps run on threads of their own: a recursion whose every call nests 40 levels of
    // parentheses, and a text of 100,000 nested parentheses.
    const std::string recurse = "Main = " + std::string(40, '(') + "Main()" + std::string(40, ')');
    const std::string deep = "x = " + std::string(100000, '(') + "1" + std::string(100000, ')');
    auto pkg = package({{"Recurse", {recurse}},
                        {"DeepText", {deep}, {{"Recurse", 0, 4}}},
                        {"After", {}, {{"DeepText", 0, 4}}}});
    auto steps = run(*pkg);
    EXPECT_FALSE(steps["Recurse"].succeeded);
    EXPECT_NE(steps["Recurse"].error.find("): run-time error 28: Out of stack space"), std::string::npos)
        << steps["Recurse"].error;
    EXPECT_FALSE(steps["DeepText"].succeeded);
    EXPECT_NE(steps["DeepText"].error.find("): compilation error 28: Out of stack space"), std::string::npos)
        << steps["DeepText"].error;
    EXPECT_TRUE(steps["After"].succeeded) << steps["After"].error;
}

TEST(Scheduler, FailPackageOnErrorStopsStartingSteps) {
    auto pkg = package({{"First", {"Err.Raise 5"}}, {"Second", {}, {{"First", 0, 4}}}});
    pkg->collection("Steps").Item("First")->put("FailPackageOnError", Value::Bool(true));
    auto steps = run(*pkg);
    EXPECT_FALSE(steps["First"].succeeded);
    EXPECT_FALSE(steps["Second"].ran);
}

// The machine gives the first `allowed` step threads and then no more, as a machine out
// of threads or memory does; the runner's own starter is back when the test ends.
class ThreadsRefusedAfter {
public:
    explicit ThreadsRefusedAfter(int allowed) {
        previous_ = runner::setStepThreadStarter([this, allowed](std::function<void()> body) {
            if (asked_.fetch_add(1) >= allowed)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        });
    }
    ~ThreadsRefusedAfter() { runner::setStepThreadStarter(std::move(previous_)); }
    ThreadsRefusedAfter(const ThreadsRefusedAfter&) = delete;
    ThreadsRefusedAfter& operator=(const ThreadsRefusedAfter&) = delete;
    int asked() const { return asked_.load(); }

private:
    std::atomic<int> asked_{0};
    runner::StepThreadStarter previous_;
};

const std::string kNoThread = "the step could not start: the machine gave no thread for it (Resource temporarily unavailable)";

TEST(Scheduler, AStepThatGetsNoThreadFailsTheRunningStepsFinishAndNoOtherStarts) {
    // A1 waits until B1 has run; C1 gets no thread; D1 and the step after C1's failure
    // are not started.
    auto pkg = package({{"A1", kWaitForB},
                        {"B1", {"DTSGlobalVariables(\"B\").Value = 1"}},
                        {"C1", {}},
                        {"D1", {}},
                        {"OnFailureOfC1", {}, {{"C1", 1, 1}}}});
    ThreadsRefusedAfter machine(2);
    const auto result = runner::runPackage(*pkg, {});
    EXPECT_FALSE(result.succeeded);
    EXPECT_FALSE(runner::wholeRunSucceeded(result));
    std::map<std::string, runner::StepOutcome> steps;
    for (const auto& s : result.steps) steps[s.name] = s;
    EXPECT_TRUE(steps["A1"].succeeded) << steps["A1"].error;
    EXPECT_TRUE(steps["B1"].succeeded) << steps["B1"].error;
    EXPECT_TRUE(steps["C1"].ran);
    EXPECT_FALSE(steps["C1"].succeeded);
    EXPECT_EQ(steps["C1"].error, kNoThread);
    for (const char* name : {"D1", "OnFailureOfC1"}) {
        EXPECT_FALSE(steps[name].ran) << name;
        EXPECT_EQ(steps[name].error, "the step was not started: the run stopped when step C1 failed") << name;
    }
    EXPECT_EQ(machine.asked(), 3);
}

struct RefusalCase {
    int steps, maxConcurrent, allowed;
};

class ThreadRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ThreadRefusal, TheStepsStartedFinishOneFailsTheRestDoNotStart) {
    const auto c = GetParam();
    std::vector<StepSpec> specs;
    for (int i = 1; i <= c.steps; ++i) specs.push_back({"S" + std::to_string(i), {"x = 1"}});
    auto pkg = package(specs, c.maxConcurrent);
    ThreadsRefusedAfter machine(c.allowed);
    const auto result = runner::runPackage(*pkg, {});
    EXPECT_FALSE(result.succeeded);
    int succeeded = 0, failed = 0, notStarted = 0;
    for (const auto& s : result.steps) {
        if (s.succeeded) ++succeeded;
        else if (s.ran) {
            ++failed;
            EXPECT_EQ(s.error, kNoThread) << s.name;
        } else {
            ++notStarted;
        }
    }
    EXPECT_EQ(succeeded, c.allowed);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(notStarted, c.steps - c.allowed - 1);
}

INSTANTIATE_TEST_SUITE_P(Machines, ThreadRefusal,
                         ::testing::Values(RefusalCase{4, 4, 0},      // not even the first step starts
                                           RefusalCase{6, 2, 3},      // refused while steps finish and start
                                           RefusalCase{200, 200, 150}  // 200 side by side
                                           ),
                         [](const ::testing::TestParamInfo<RefusalCase>& machine) {
                             const auto& c = machine.param;
                             return std::to_string(c.steps) + "StepsBy" + std::to_string(c.maxConcurrent) + "Given" +
                                    std::to_string(c.allowed) + "Threads";
                         });

// A step's thread that finds no memory, at any of its allocations: the step fails with
// one line (a fixed one where not even that finds memory), the run goes on as the step's
// constraints say, and nothing leaves the thread. Each run starves the first step's thread
// at one more of its allocations: from there on every allocation fails, or only that one.
class StarvedFirstStep {
public:
    StarvedFirstStep(long allowed, bool once) {
        previous_ = runner::setStepThreadStarter([this, allowed, once](std::function<void()> body) {
            const bool first = started_.fetch_add(1) == 0;
            return std::thread([body = std::move(body), first, allowed, once] {
                if (first) quarn::testing::starveThread(std::this_thread::get_id(), allowed, once);
                body();
                if (first) quarn::testing::feedThread(std::this_thread::get_id());
            });
        });
    }
    ~StarvedFirstStep() { runner::setStepThreadStarter(std::move(previous_)); }
    StarvedFirstStep(const StarvedFirstStep&) = delete;
    StarvedFirstStep& operator=(const StarvedFirstStep&) = delete;

private:
    std::atomic<int> started_{0};
    runner::StepThreadStarter previous_;
};

TEST(Scheduler, AStepThatFindsNoMemoryAtAnyOfItsAllocationsFailsAndTheRunGoesOn) {
    if (!quarn::testing::allocationFailuresAvailable()) GTEST_SKIP() << "AddressSanitizer keeps operator new";
    quarn::testing::TempDir dir;
    auto pkg = package({{"Starved", {"Dim s", "s = \"row \" & Space(40) & Now", "DTSGlobalVariables(\"S\").Value = s"}},
                        {"After", {}, {{"Starved", 0, 4}}}});
    const std::string logFile = (dir.path() / "Masterlog.txt").string();
    pkg->put("LogFileName", Value::Text(logFile));
    std::mutex linesMutex;
    std::vector<std::string> lines;
    runner::RunOptions options;
    options.progress = [&](const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    };
    const std::string noMemory = "the machine gave it no more memory";
    for (const bool once : {false, true}) {
        int failedRuns = 0, fixedLines = 0;
        long allowed = 0;
        for (;; ++allowed) {
            ASSERT_LT(allowed, 100000) << "the step never ran to its end";
            std::filesystem::remove(logFile);
            runner::RunResult result;
            long failedAllocations = 0;
            {
                StarvedFirstStep machine(allowed, once);
                result = runner::runPackage(*pkg, options);
                failedAllocations = quarn::testing::failedAllocations();
            }
            SCOPED_TRACE((once ? "only allocation " : "every allocation from ") + std::to_string(allowed + 1));
            ASSERT_EQ(result.steps.size(), 2u);
            const auto& starved = result.steps[0];
            EXPECT_TRUE(starved.ran);
            EXPECT_TRUE(result.steps[1].succeeded) << result.steps[1].error;
            if (failedAllocations == 0) {
                // The step made fewer allocations than that: it ran as on any machine.
                EXPECT_TRUE(starved.succeeded) << starved.error;
                EXPECT_EQ(result.logFailure, "");
                break;
            }
            if (!starved.succeeded) {
                ++failedRuns;
                EXPECT_NE(starved.error, "");
                if (starved.error == noMemory) ++fixedLines;
            }
            EXPECT_EQ(result.succeeded, starved.succeeded);
            if (!result.logFailure.empty()) {
                EXPECT_EQ(result.logFailure,
                          "the package log " + logFile + " was not written: there was no memory for its lines");
            }
        }
        // The sweep reached the step's task and the lines that report it.
        EXPECT_GT(allowed, 50) << once;
        EXPECT_GT(failedRuns, 0) << once;
        if (!once) {
            EXPECT_GT(fixedLines, 0);
        }
    }
}

// The machine refuses a step its thread for want of memory, and the run's own thread finds
// none either until the step that runs has ended: the refused step fails, the step left
// says which step stopped the run, and the log says that it lost its lines.
TEST(Scheduler, AStepRefusedItsThreadWhileNoMemoryIsLeftFailsAndTheRunEnds) {
    if (!quarn::testing::allocationFailuresAvailable()) GTEST_SKIP() << "AddressSanitizer keeps operator new";
    quarn::testing::TempDir dir;
    auto pkg = package({{"Runs", {"x = 1"}}, {"Refused", {"x = 1"}}, {"Left", {"x = 1"}}});
    const std::string logFile = (dir.path() / "Masterlog.txt").string();
    pkg->put("LogFileName", Value::Text(logFile));
    const auto runThread = std::this_thread::get_id();
    std::mutex m;
    std::condition_variable cv;
    bool refused = false;
    std::atomic<int> asked{0};
    auto previous = runner::setStepThreadStarter([&](std::function<void()> body) {
        if (asked.fetch_add(1) == 0)
            // The first step runs once the second is refused, and the run's thread finds
            // memory again when the first step's thread has ended.
            return std::thread([&, body = std::move(body)] {
                {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return refused; });
                }
                body();
                quarn::testing::feedThread(runThread);
            });
        quarn::testing::starveThread(runThread, 0, false);
        {
            std::lock_guard lock(m);
            refused = true;
        }
        cv.notify_all();
        throw std::bad_alloc();
    });
    runner::RunResult result;
    EXPECT_NO_THROW(result = runner::runPackage(*pkg, {}));
    runner::setStepThreadStarter(std::move(previous));
    EXPECT_GT(quarn::testing::failedAllocations(), 0);
    ASSERT_EQ(result.steps.size(), 3u);
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.steps[0].succeeded) << result.steps[0].error;
    EXPECT_TRUE(result.steps[1].ran);
    EXPECT_FALSE(result.steps[1].succeeded);
    EXPECT_EQ(result.steps[1].error, "the step could not start: the machine gave no thread for it (std::bad_alloc)");
    EXPECT_FALSE(result.steps[2].ran);
    EXPECT_EQ(result.steps[2].error, "the step was not started: the run stopped when step Refused failed");
    EXPECT_EQ(result.logFailure, "the package log " + logFile + " was not written: there was no memory for its lines");
}

// The package log that cannot be written is told; it fails the run only where the
// package stores FailPackageOnLogFailure True.
struct LogCase {
    const char* name;
    // Prepares the log's place in the folder and returns LogFileName.
    std::function<std::string(const std::filesystem::path&)> place;
    std::string failure;  // the reason the run gives, DIR for the folder (empty: the log was written)
    rlim_t fileSizeLimit = 0;  // the largest file the run may write (0: no limit)
};

class LogFailure : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogFailure, IsToldAndFollowsFailPackageOnLogFailure) {
    const auto& c = GetParam();
    for (bool failPackage : {false, true}) {
        quarn::testing::TempDir dir;
        auto pkg = package({{"Only", {}}});
        const std::string logFile = c.place(dir.path());
        pkg->put("LogFileName", Value::Text(logFile));
        pkg->put("FailPackageOnLogFailure", Value::Bool(failPackage));
        std::optional<quarn::testing::FileSizeLimit> disk;
        if (c.fileSizeLimit > 0) disk.emplace(c.fileSizeLimit);
        const auto result = runner::runPackage(*pkg, {});
        disk.reset();
        EXPECT_TRUE(result.steps.at(0).succeeded) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere.txt")) << c.name;
        if (c.failure.empty()) {
            EXPECT_EQ(result.logFailure, "") << c.name;
            EXPECT_TRUE(result.succeeded) << c.name;
            const std::string log = quarn::testing::readFile(logFile);
            EXPECT_NE(log.find("Step Only (Only): started"), std::string::npos) << log;
            EXPECT_NE(log.find("Package Test finished"), std::string::npos) << log;
        } else {
            std::string why = c.failure;
            if (why.find("DIR") != std::string::npos) why.replace(why.find("DIR"), 3, dir.path().string());
            EXPECT_EQ(result.logFailure, "the package log " + logFile + " was not written: " + why) << c.name;
            EXPECT_EQ(result.succeeded, !failPackage) << c.name;
            EXPECT_EQ(runner::wholeRunSucceeded(result), !failPackage) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, LogFailure,
    ::testing::Values(
        LogCase{"writable",
                [](const std::filesystem::path& d) { return (d / "Masterlog.txt").string(); }, ""},
        LogCase{"a folder in its place",
                [](const std::filesystem::path& d) {
                    std::filesystem::create_directories(d / "Masterlog.txt" / "inner");
                    return (d / "Masterlog.txt").string();
                },
                "a folder stands in its place"},
        LogCase{"a full disk", [](const std::filesystem::path& d) { return (d / "Masterlog.txt").string(); },
                "writing to it failed: File too large", 16},
        // Only a regular file is written: what stands in its place is neither followed nor waited on.
        LogCase{"a device", [](const std::filesystem::path&) { return std::string("/dev/full"); },
                "a device stands in its place"},
        LogCase{"a named pipe",
                [](const std::filesystem::path& d) {
                    ::mkfifo((d / "Masterlog.txt").c_str(), 0600);
                    return (d / "Masterlog.txt").string();
                },
                "a named pipe stands in its place"},
        LogCase{"a link to a file that does not exist",
                [](const std::filesystem::path& d) {
                    std::filesystem::create_symlink(d / "elsewhere.txt", d / "Masterlog.txt");
                    return (d / "Masterlog.txt").string();
                },
                "a symbolic link stands in its place, and a link is not followed"},
        LogCase{"its folder missing",
                [](const std::filesystem::path& d) { return (d / "Test" / "Masterlog.txt").string(); },
                "its folder DIR/Test does not exist"}),
    [](const ::testing::TestParamInfo<LogCase>& place) {
        std::string n = place.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// A package's script that asks for more memory than the machine has, run through
// quarn_run: run-time error 7, which On Error Resume Next catches; uncaught, it fails
// its step with one line.
class ScriptRun : public quarn::testing::PackageRun {};

TEST_F(ScriptRun, AScriptThatAsksForMoreMemoryThanTheMachineHasGetsOutOfMemory) {
    auto pkg = package({{"Caught",
                         {"Dim x, n", "On Error Resume Next", "x = Space(2147483647)", "n = Err.Number",
                          "ReDim a(2147483647, 2)", "n = n & \" \" & Err.Number & \" \" & Err.Description",
                          "On Error GoTo 0", "If n <> \"7 7 Out of memory\" Then Err.Raise 5, , \"caught \" & n"}},
                        {"Uncaught", {"Dim x", "x = String(2147483647, \"x\")"}, {{"Caught", 0, 4}}}});
    quarn::store::Server(srv.folder).savePackage(*pkg, "sa", srv.password);
    const auto r = run("Test");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("step Caught failed"), std::string::npos) << r.err;
    const auto uncaught = r.err.find("step Uncaught failed: ");
    ASSERT_NE(uncaught, std::string::npos) << r.err;
    const std::string line = r.err.substr(uncaught, r.err.find('\n', uncaught) - uncaught);
    EXPECT_NE(line.find("): run-time error 7: Out of memory"), std::string::npos) << line;
    EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
}

// A step whose script runs a package (DTS.Package) is told by what it did, also when its script
// names a global variable that holds a number taken as false (Tries, stored as the I4 0): it
// ran, and the package it ran wrote its three rows.
TEST_F(ScriptRun, AStepThatRanItsPackageIsNotToldAsSkippedByASwitch) {
    runSql(srv, "HYCommon", "CREATE TABLE dbo.ITEM (CODE nvarchar(5) NOT NULL)");
    quarn::testing::writeFile(srv.dir / "exchange" / "items", "A\r\nB\r\nC\r\n");
    std::filesystem::create_directories(srv.dir / "logs" / "Nightly");
    quarn::store::Server(srv.folder).savePackage(*quarn::testing::itemsPackage(srv, "Nightly", std::nullopt), "sa",
                                                 srv.password);
    auto pkg = package({{"Load",
                         {"Dim p, tries", "tries = DTSGlobalVariables(\"Tries\").Value",
                          "Set p = CreateObject(\"DTS.Package\")",
                          "p.LoadFromSQLServer \"" + srv.folder.string() + "\", \"sa\", \"" + srv.password +
                              "\", 0, \"\", \"\", \"\", \"Nightly\", Nothing",
                          "p.Execute"}}});
    auto& globals = pkg->collection("GlobalVariables");
    auto tries = globals.New("Tries");
    tries->put("Value", Value::I4(0));
    globals.Add(tries);
    quarn::store::Server(srv.folder).savePackage(*pkg, "sa", srv.password);
    const auto r = run("Test");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("skipped"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("skipped"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\nstep Load: succeeded"), std::string::npos) << r.out;
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo.ITEM"), (Rows{{"3"}}));
}

// 200 steps side by side in a process that may take 1 GB of address space, less than
// their threads' stacks (8 MiB each): the machine refuses threads, and steps may find no
// memory. quarn_run ends cleanly with status 1: one line per failed step and the summary,
// never an uncaught failure.
TEST_F(ScriptRun, TwoHundredStepsSideBySideInOneGigabyteEndCleanly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    std::vector<StepSpec> specs;
    for (int i = 1; i <= 200; ++i)
        specs.push_back({"S" + std::to_string(i), {"Dim i", "For i = 1 To 100000", "Next"}});
    quarn::store::Server(srv.folder).savePackage(*package(specs, 200), "sa", srv.password);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto r = quarn::testing::runProgram("/bin/sh",
                                  {"-c", "ulimit -s 8192 && ulimit -v 1000000 && exec \"$0\" \"$@\"", QUARN_RUN_BIN,
                                   srv.folder.string(), "sa", "Test", "--quiet"},
                                  srv.password + "\n");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("package Test: failed, "), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(" failed: the step could not start: the machine gave no thread for it ("), std::string::npos)
            << r.err;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);) {
            const bool known = line.find(": the step could not start: the machine gave no thread for it (") != std::string::npos ||
                               line.find(": the step was not started: the run stopped when step ") != std::string::npos ||
                               line.find("memory") != std::string::npos;
            EXPECT_TRUE(known) << line;
        }
    }
#endif
}

// A step that fails where the run must stop (the step's FailPackageOnError, or the
// package's FailOnError), run through quarn_run: the step started beside it finishes,
// and each step left unstarted says which step stopped the run.
TEST_F(ScriptRun, AStepThatFailsThePackageStopsTheRunAndTheStepsLeftNameIt) {
    for (bool onStep : {true, false}) {
        SCOPED_TRACE(onStep ? "FailPackageOnError" : "FailOnError");
        // Load and Beside start together; After and OnFailure wait for Load.
        auto pkg = package({{"Load", {"Err.Raise 5, , \"no rows\""}},
                            {"Beside", {}},
                            {"After", {}, {{"Load", 0, 4}}},
                            {"OnFailure", {}, {{"Load", 1, 1}}}});
        if (onStep) pkg->collection("Steps").Item("Load")->put("FailPackageOnError", Value::Bool(true));
        else pkg->put("FailOnError", Value::Bool(true));
        quarn::store::Server(srv.folder).savePackage(*pkg, "sa", srv.password);
        const auto r = run("Test", {"--quiet"});
        EXPECT_EQ(r.status, 1);
        const std::string stopped = "the step was not started: the run stopped when step Load failed\n";
        EXPECT_EQ(r.err, "step Load failed: DTSTask_DTSActiveScriptTask_1(5): run-time error 5: no rows\n"
                         "step After failed: " + stopped +
                         "step OnFailure failed: " + stopped);
        EXPECT_EQ(r.out, "step Load: failed, 0 read, 0 written, 0 failed\n"
                         "step Beside: succeeded, 0 read, 0 written, 0 failed\n"
                         "step After: did not run\n"
                         "step OnFailure: did not run\n"
                         "package Test: failed, 1 of 4 steps succeeded\n");
    }
}

}  // namespace
