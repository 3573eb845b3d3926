// What a run tells the person who watches it: each step's start and end and a data
// task's rows every ProgressRowCount rows while it works, and one line per step with its
// outcome, its rows and the exception file of its failed rows at the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>

#include <chrono>
#include <deque>
#include <thread>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>

#include "runner/runner.h"
#include "shell/data_tasks.h"
#include "shell/frame.h"
#include "store/server.h"
#include "tests/support/database_support.h"

namespace {

using namespace quarn;
using namespace quarn::testing;
namespace fs = std::filesystem;

// The progress lines of one step without their time, after checking that each starts
// with the time of day.
std::vector<std::string> stepLines(const std::vector<std::string>& progress, const std::string& step) {
    static const std::regex timed("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9] (.*)$");
    std::vector<std::string> out;
    for (const auto& l : progress) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l, m, timed)) << l;
        const std::string text = m.size() > 1 ? m[1].str() : l;
        if (text.rfind("step " + step + " ", 0) == 0 || text.rfind("step " + step + ":", 0) == 0) out.push_back(text);
    }
    return out;
}

class RunProgress : public ::testing::Test {
protected:
    void SetUp() override {
        addLogin(srv, "hyuser", "hy-pw");
        runSql(srv, "HYCommon", "CREATE TABLE dbo.ITEM (CODE nvarchar(5) NOT NULL PRIMARY KEY, QTY int NULL)");
        settings = testRunSettings(srv, "Progress");
        fs::create_directories(srv.dir / "logs" / "Progress");
        // Five rows, the second of which the database refuses; three rows, the second refused.
        writeFile(srv.dir / "exchange" / "good", "A\t1\r\nB\tx\r\nC\t3\r\nD\t4\r\nE\t5\r\n");
        writeFile(srv.dir / "exchange" / "bad", "F\t1\r\nG\tx\r\nH\t3\r\n");
        writeFile(srv.dir / "exchange" / "after", "I\t1\r\n");
    }

    // Three pumps into ITEM, each reporting every two rows: Good tolerates failing rows,
    // Bad none, and After runs only when Bad succeeds.
    dts::ObjectPtr package() {
        shell::PackageDefinition def{.jobLiteral = "Progress"};
        def.connections.push_back({1, "HYCommon", shell::ConnectionTemplate::FullSql});
        const std::vector<std::tuple<std::string, std::string, int>> pumps = {
            {"Good", "good", 9999}, {"Bad", "bad", 0}, {"After", "after", 0}};
        for (std::size_t i = 0; i < pumps.size(); ++i) {
            const auto& [step, file, maxErrors] = pumps[i];
            const int number = static_cast<int>(i) + 1;
            shell::DataTaskDef task{.name = keep("DTSTask_DTSDataPumpTask_" + std::to_string(number)),
                                    .description = keep(step),
                                    .sourceConnectionId = 10 + number,
                                    .erpTable = keep(file),
                                    .destinationConnectionId = 1,
                                    .destinationTable = "ITEM",
                                    .exceptionFile = keep(step + ".txt"),
                                    .maximumErrorCount = maxErrors,
                                    .insertCommitSize = 1};
            task.transformation = {
                .progId = "DTS.DataPumpTransformScript.1",
                .source = shell::erpFields(2),
                .destination = {shell::column::varWText("CODE", 5), {"QTY", 0, 0, 3, 0, 0, true}},
                .script = {.step = keep(step),
                           .main = {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(\"Col001\")",
                                    "\tDTSDestination(\"QTY\") = DTSSource(\"Col002\")", "\tMain = DTSTransformStat_OK",
                                    "End Function"},
                           .checkRequiredFields = false,
                           .logException = false}};
            def.connections.push_back({task.sourceConnectionId, task.erpTable, shell::ConnectionTemplate::FlatFile,
                                       task.erpTable});
            def.steps.push_back({task.description, task.description, task.name});
            def.tasks.push_back(shell::dataPumpTask(task));
        }
        auto pkg = shell::BuildPackageObject(def, settings);
        for (const auto& t : pkg->collection("Tasks").items())
            t->child("CustomTask")->put("ProgressRowCount", dts::Value::I4(2));
        auto after = pkg->collection("Steps").Item("After");
        auto& constraints = after->collection("PrecedenceConstraints");
        auto onSuccess = constraints.New("Bad");
        onSuccess->put("PrecedenceBasis", dts::Value::I4(1));
        onSuccess->put("Value", dts::Value::VarI2(0));
        constraints.Add(onSuccess);
        return pkg;
    }

    std::string exceptionFile(const std::string& step) const {
        return (srv.dir / "logs" / "Progress" / (step + ".txt")).string();
    }

    std::string_view keep(std::string s) { return names.emplace_back(std::move(s)); }

    TestServer srv;
    shell::GeneratorSettings settings;
    std::deque<std::string> names;
};

TEST_F(RunProgress, ADataTaskReportsItsRowsEveryProgressRowCountRowsAtMostOnceInTheInterval) {
    struct Case {
        std::chrono::milliseconds interval;
        std::vector<std::string> good;
    };
    const Case cases[] = {
        {std::chrono::milliseconds(0),
         {"step Good started", "step Good: 2 read, 1 written, 1 failed (40% of the source file)",
          "step Good: 4 read, 3 written, 1 failed (80% of the source file)", "step Good finished: succeeded, 5 read, 4 written, 1 failed"}},
        // Within the interval only the first report of rows comes.
        {std::chrono::hours(1),
         {"step Good started", "step Good: 2 read, 1 written, 1 failed (40% of the source file)",
          "step Good finished: succeeded, 5 read, 4 written, 1 failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval.count());
        runSql(srv, "HYCommon", "DELETE FROM dbo.ITEM");
        const auto pkg = package();
        std::mutex mutex;
        std::vector<std::string> progress;
        runner::RunOptions options;
        options.localServer = srv.folder;
        options.progressInterval = c.interval;
        options.progress = [&](const std::string& line) {
            std::lock_guard lock(mutex);
            progress.push_back(line);
        };
        const auto result = runner::runPackage(*pkg, options);
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(stepLines(progress, "Good"), c.good);
        // The row that fails the task ends it before its second row is reported.
        EXPECT_EQ(stepLines(progress, "Bad"),
                  (std::vector<std::string>{"step Bad started", "step Bad finished: failed, 2 read, 1 written, 1 failed"}));
        EXPECT_EQ(stepLines(progress, "After"), std::vector<std::string>{});
        EXPECT_EQ(progress.size(), c.good.size() + 2);
        // The outcome knows where the failed rows are.
        EXPECT_EQ(result.steps[0].exceptionFile, exceptionFile("Good"));
        EXPECT_EQ(result.steps[1].exceptionFile, exceptionFile("Bad"));
        EXPECT_EQ(result.steps[2].exceptionFile, "");
    }
}

// quarn_run as the operator runs it: progress on standard error, one line per step and the
// package's outcome on standard output; --quiet leaves out the progress alone.
TEST_F(RunProgress, QuarnRunPrintsProgressAndOneLinePerStep) {
    store::Server(srv.folder).savePackage(*package(), "sa", srv.password);
    const std::string summary =
        "step Good: succeeded, 5 read, 4 written, 1 failed, failed rows in " + exceptionFile("Good") +
        "\n"
        "step Bad: failed, 2 read, 1 written, 1 failed, failed rows in " +
        exceptionFile("Bad") +
        "\n"
        "step After: did not run\n"
        "package Progress: failed, 1 of 3 steps succeeded\n";
    const std::string failures =
        "step Bad failed: row 2 failed (cannot convert 'x' for the destination column QTY: it is not a number), and "
        "the task allows 0 failing rows\n"
        "step After failed: the step did not run (disabled, or its precedence constraints were not met)\n";

    auto r = runProgram(QUARN_RUN_BIN, {srv.folder.string(), "sa", "Progress"}, srv.password + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, summary);
    ASSERT_GE(r.err.size(), failures.size());
    EXPECT_EQ(r.err.substr(r.err.size() - failures.size()), failures) << r.err;
    const auto progress = lines(r.err.substr(0, r.err.size() - failures.size()));
    const auto good = stepLines(progress, "Good");
    ASSERT_GE(good.size(), 3u) << r.err;
    EXPECT_EQ(good.front(), "step Good started");
    // Two rows of five, 10 of the file's 25 bytes (the reader has read all of them).
    EXPECT_EQ(good[1], "step Good: 2 read, 1 written, 1 failed (40% of the source file)");
    EXPECT_EQ(good.back(), "step Good finished: succeeded, 5 read, 4 written, 1 failed");
    EXPECT_EQ(stepLines(progress, "Bad"),
              (std::vector<std::string>{"step Bad started", "step Bad finished: failed, 2 read, 1 written, 1 failed"}));

    runSql(srv, "HYCommon", "DELETE FROM dbo.ITEM");
    r = runProgram(QUARN_RUN_BIN, {srv.folder.string(), "sa", "Progress", "--quiet"}, srv.password + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, summary);
    EXPECT_EQ(r.err, failures);
}

// Progress and the summary are for watching: an output whose reader has gone (a pager
// that quit, a log collector that restarts) or that is not open at all neither stops the
// run nor changes its exit status, and the output that is still read carries what it
// always does.
TEST_F(RunProgress, AnOutputThatIsGoneNeitherStopsNorFailsTheRun) {
    store::Server(srv.folder).savePackage(*package(), "sa", srv.password);
    struct Case {
        const char* name;
        Output out, err;
    };
    const Case cases[] = {{"both readers gone", Output::ReaderGone, Output::ReaderGone},
                          {"the reader of stdout gone", Output::ReaderGone, Output::Read},
                          {"the reader of stderr gone", Output::Read, Output::ReaderGone},
                          {"both not open", Output::Closed, Output::Closed}};
    // The run as it stands (Bad fails, After does not run), and with Bad's rows all good.
    struct Outcome {
        std::string badRows;
        int status;
        std::vector<std::vector<std::string>> items;
        std::string lastLine;  // of standard output
    };
    const Outcome outcomes[] = {
        {"F\t1\r\nG\tx\r\nH\t3\r\n", 1, {{"A"}, {"C"}, {"D"}, {"E"}, {"F"}},
         "package Progress: failed, 1 of 3 steps succeeded\n"},
        {"F\t1\r\nH\t3\r\n", 0, {{"A"}, {"C"}, {"D"}, {"E"}, {"F"}, {"H"}, {"I"}},
         "package Progress: succeeded, 3 of 3 steps succeeded\n"},
    };
    for (const auto& o : outcomes) {
        writeFile(srv.dir / "exchange" / "bad", o.badRows);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", status " + std::to_string(o.status));
            runSql(srv, "HYCommon", "DELETE FROM dbo.ITEM");
            fs::remove_all(srv.dir / "logs" / "Progress");
            fs::create_directories(srv.dir / "logs" / "Progress");
            const auto r = runProgram(QUARN_RUN_BIN, {srv.folder.string(), "sa", "Progress"}, srv.password + "\n",
                                      c.out, c.err);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, o.status) << r.err;
            EXPECT_EQ(query(srv, "HYCommon", "SELECT CODE FROM dbo.ITEM ORDER BY CODE"), o.items);
            if (c.out == Output::Read) {
                ASSERT_GE(r.out.size(), o.lastLine.size());
                EXPECT_EQ(r.out.substr(r.out.size() - o.lastLine.size()), o.lastLine);
            }
            if (c.err == Output::Read) {
                EXPECT_NE(r.err.find("step Good started"), std::string::npos) << r.err;
            }
        }
    }
}

// A run started with standard input, output and error all closed (`<&- >&- 2>&-`, as a job
// started carelessly runs): the files that it opens (the server's database, the lock, the
// package log, the exception files) do not take their numbers. It succeeds, and none of
// those files holds a progress or summary line. Without a password file, a closed standard
// input gives no password, rather than the bytes of a file opened in its place.
TEST_F(RunProgress, ARunWithItsStandardStreamsClosedWritesItsLinesIntoNoFile) {
    store::Server(srv.folder).savePackage(*package(), "sa", srv.password);
    writeFile(srv.dir / "exchange" / "bad", "F\t1\r\nH\t3\r\n");
    const fs::path passwordFile = srv.dir / "sa.password";
    writePasswordFile(passwordFile, srv.password);

    // The run is held at its first write to HYCommon, which the test holds locked meanwhile,
    // and looked at there: its standard input, output and error are the null device, for
    // reading and for writing, and none of the files that it has opened took their numbers.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((srv.folder / "databases" / "HYCommon.db").c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    StartedProgram run(QUARN_RUN_BIN, {srv.folder.string(), "sa", "Progress", "--password-file", passwordFile.string()},
                       "", Output::Closed, Output::Closed, Input::Closed);
    const fs::path fds = fs::path("/proc") / std::to_string(run.pid()) / "fd";
    const auto opened = [&](const std::string& name) {
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator(fds, ec))
            if (fs::read_symlink(fd.path(), ec).filename() == name) return true;
        return false;
    };
    for (int waited = 0; waited < 3000 && !opened("HYCommon.db"); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(opened("HYCommon.db")) << "the run did not reach its first data task";
    for (const auto& [fd, access] : {std::pair{0, O_RDONLY}, std::pair{1, O_WRONLY}, std::pair{2, O_WRONLY}}) {
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink(fds / std::to_string(fd), ec), "/dev/null") << "descriptor " << fd;
        std::ifstream info(fs::path("/proc") / std::to_string(run.pid()) / "fdinfo" / std::to_string(fd));
        std::string field;
        unsigned flags = 0;
        while (info >> field && field != "flags:") {
        }
        info >> std::oct >> flags;
        EXPECT_EQ(static_cast<int>(flags & O_ACCMODE), access) << "descriptor " << fd;
    }
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    const auto r = run.finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(query(srv, "HYCommon", "SELECT COUNT(*) FROM dbo.ITEM"), (std::vector<std::vector<std::string>>{{"7"}}));
    std::size_t looked = 0;
    for (const fs::path& folder : {srv.folder, srv.dir / "logs"}) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            ++looked;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string content{std::istreambuf_iterator<char>(in), {}};
            // Progress ("HH:MM:SS step Good started", "…: 2 read, 1 written, 1 failed") and the
            // summary ("step Good: succeeded, …", "package Progress: succeeded, …"); the package
            // log's own lines say "Step Good (Good): started …, rows read 5".
            for (const char* line : {"step Good", "step After", " read, ", "package Progress:"})
                EXPECT_EQ(content.find(line), std::string::npos) << entry.path() << " holds '" << line << "'";
        }
    }
    EXPECT_TRUE(fs::exists(srv.folder / "locks"));
    EXPECT_TRUE(fs::exists(srv.dir / "logs" / "Progress" / "Masterlog.txt"));
    EXPECT_GE(looked, 4u);  // the server's database and key, a lock, the package log at least

    const auto noPassword = runProgram(QUARN_RUN_BIN, {srv.folder.string(), "sa", "Progress"}, "", Output::Read,
                                       Output::Read, Input::Closed);
    EXPECT_EQ(noPassword.status, 1);
    EXPECT_EQ(noPassword.err,
              "quarn_run: no password given: standard input ended before the line of 'Password for sa'\n");
}

}  // namespace
