// Data pumps built on the generators' template and run against a database of a test
// server: the exception file, the error limit with its batch, and two pumps writing one
// database side by side.
#include <gtest/gtest.h>

#include <deque>

#include "runner/runner.h"
#include "shell/data_tasks.h"
#include "shell/frame.h"
#include "store/server.h"
#include "tests/support/database_support.h"

namespace {

using namespace quarn;
using namespace quarn::testing;

class DataPump : public ::testing::Test {
protected:
    void SetUp() override {
        addLogin(srv, "hyuser", "hy-pw");
        runSql(srv, "HYCommon",
               "CREATE TABLE dbo.ITEM (CODE nvarchar(5) NOT NULL PRIMARY KEY, QTY int NULL, NOTE nvarchar(4) NULL)");
        settings = testRunSettings(srv, "Pump");
        std::filesystem::create_directories(srv.dir / "logs" / "Pump");
    }

    // A pump of the file into ITEM: Col001 the code (declared longer than the table's
    // column, so the database refuses a long one), Col002 the quantity, Col003 a note
    // that the transformation cuts to its declared size.
    shell::DataTaskDef pump(int number, const std::string& file, int maxErrors, int commitSize) {
        files.push_back(file);
        shell::DataTaskDef def{.name = names.emplace_back("DTSTask_DTSDataPumpTask_" + std::to_string(number)),
                               .description = "Pump",
                               .sourceConnectionId = 10 + number,
                               .erpTable = files.back(),
                               .destinationConnectionId = 1,
                               .destinationTable = "ITEM",
                               .exceptionFile = exceptionFiles.emplace_back("Pump" + std::to_string(number) + ".txt"),
                               .maximumErrorCount = maxErrors,
                               .insertCommitSize = commitSize};
        def.transformation = {
            .progId = "DTS.DataPumpTransformScript.1",
            .source = shell::erpFields(3),
            .destination = {shell::column::varWText("CODE", 10), {"QTY", 0, 0, 3, 0, 0, true},
                            shell::column::varWTextNull("NOTE", 4)},
            .script = {.step = "Pump",
                       .main = {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(\"Col001\")",
                                "\tDTSDestination(\"QTY\") = DTSSource(\"Col002\")",
                                "\tDTSDestination(\"NOTE\") = DTSSource(\"Col003\")", "\tMain = DTSTransformStat_OK",
                                "End Function"},
                       .checkRequiredFields = false,
                       .logException = false}};
        return def;
    }

    // The package "Pump" of the tasks, each its own step.
    dts::ObjectPtr package(const std::vector<shell::DataTaskDef>& tasks) {
        shell::PackageDefinition def{.jobLiteral = "Pump"};
        def.connections.push_back({1, "HYCommon", shell::ConnectionTemplate::FullSql});
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            def.connections.push_back(
                {tasks[i].sourceConnectionId, tasks[i].erpTable, shell::ConnectionTemplate::FlatFile, tasks[i].erpTable});
            def.steps.push_back({tasks[i].name, tasks[i].name, tasks[i].name});
            def.tasks.push_back(shell::dataPumpTask(tasks[i]));
        }
        return shell::BuildPackageObject(def, settings);
    }

    runner::RunResult run(const std::vector<shell::DataTaskDef>& tasks) {
        runner::RunOptions options;
        options.localServer = srv.folder;
        return runner::runPackage(*package(tasks), options);
    }

    // Runs the package "Pump" of the one task with the table ITEM of HYCommon (its columns CODE,
    // QTY and NOTE) as its source in place of a file.
    runner::RunResult runFromTheTable(shell::DataTaskDef task) {
        task.transformation.source = {{"CODE", 0, 5, 130, 0, 0, false}, {"QTY", 0, 0, 3, 0, 0, true},
                                      {"NOTE", 0, 4, 130, 0, 0, true}};
        shell::PackageDefinition def{.jobLiteral = "Pump"};
        def.connections = {{1, "HYCommon", shell::ConnectionTemplate::FullSql}, {11, "HYCommon (Items)", shell::ConnectionTemplate::FullSql}};
        def.steps = {{task.name, task.name, task.name}};
        def.tasks = {shell::dataPumpTask(task)};
        auto pkg = shell::BuildPackageObject(def, settings);
        pkg->collection("Tasks").items()[0]->child("CustomTask")->put("SourceObjectName", dts::Value::Text("[HYCommon].[dbo].[ITEM]"));
        runner::RunOptions options;
        options.localServer = srv.folder;
        return runner::runPackage(*pkg, options);
    }

    std::string items() {
        std::string out;
        for (const auto& r : query(srv, "HYCommon", "SELECT CODE, QTY, NOTE FROM dbo.ITEM ORDER BY CODE"))
            out += r[0] + "," + r[1] + "," + r[2] + ";";
        return out;
    }

    TestServer srv;
    shell::GeneratorSettings settings;
    std::deque<std::string> files, names, exceptionFiles;
};

TEST_F(DataPump, FailingRowsGoToTheExceptionFileAndTheRestIsWritten) {
    writeFile(srv.dir / "exchange" / "items", "A\t1\tlong note\r\nB\tx\t\r\nC\t3.7\t\r\nTOOLONG\t4\t\r\nA\t5\t\r\n");
    auto result = run({pump(1, "items", 9999, 1)});
    ASSERT_TRUE(result.succeeded) << result.steps[0].error;
    EXPECT_EQ(result.steps[0].rowsRead, 5);
    EXPECT_EQ(result.steps[0].rowsWritten, 2);
    EXPECT_EQ(result.steps[0].rowsFailed, 3);
    EXPECT_EQ(items(), "A,1,long;C,3,NULL;");
    const std::string exceptions = readFile(srv.dir / "logs" / "Pump" / "Pump1.txt");
    EXPECT_NE(exceptions.find("Row 2: cannot convert 'x' for the destination column QTY: it is not a number\r\nB|x|\r\n"),
              std::string::npos)
        << exceptions;
    EXPECT_NE(exceptions.find("Row 4: String or binary data would be truncated."), std::string::npos) << exceptions;
    EXPECT_NE(exceptions.find("TOOLONG|4|\r\n"), std::string::npos);
    EXPECT_NE(exceptions.find("Row 5: "), std::string::npos);  // the duplicate key
}

TEST_F(DataPump, BeyondTheErrorLimitTheTaskFailsAndItsOpenBatchIsUndone) {
    writeFile(srv.dir / "exchange" / "items", "A\t1\t\r\nB\t2\t\r\nC\tx\t\r\nD\t4\t\r\n");
    // One batch for the whole task, no failing row tolerated: nothing stays.
    auto result = run({pump(1, "items", 0, 0)});
    EXPECT_FALSE(result.succeeded);
    EXPECT_NE(result.steps[0].error.find("row 3 failed (cannot convert 'x'"), std::string::npos) << result.steps[0].error;
    EXPECT_NE(result.steps[0].error.find("the task allows 0 failing rows"), std::string::npos);
    EXPECT_EQ(items(), "");
    // The rows of the undone batch are read, not written.
    EXPECT_EQ(result.steps[0].rowsRead, 3);
    EXPECT_EQ(result.steps[0].rowsWritten, 0);
    EXPECT_NE(readFile(srv.dir / "logs" / "Pump" / "Pump1.txt").find("Row 3: "), std::string::npos);

    // Committed batches of one row stay.
    auto again = run({pump(2, "items", 0, 1)});
    EXPECT_FALSE(again.succeeded);
    EXPECT_EQ(items(), "A,1,NULL;B,2,NULL;");
    EXPECT_EQ(again.steps[0].rowsWritten, 2);
}

// MaximumErrorCount is the number of rows that may fail: the task with exactly that many
// failing rows succeeds and writes the others; one more fails it.
TEST_F(DataPump, TheErrorLimitCountsTheRowsThatMayFail) {
    struct Case {
        int maximumErrorCount;
        std::string rows;
        bool succeeds;
        long failed;
    };
    const Case cases[] = {
        {0, "A\t1\t\r\nB\t2\t\r\n", true, 0},
        {0, "A\t1\t\r\nB\tx\t\r\n", false, 1},
        {2, "A\tx\t\r\nB\t2\t\r\nC\tx\t\r\nD\t4\t\r\n", true, 2},
        {2, "A\tx\t\r\nB\t2\t\r\nC\tx\t\r\nD\tx\t\r\n", false, 3},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maximumErrorCount) + " allowed, " + std::to_string(c.failed) + " failing");
        runSql(srv, "HYCommon", "DELETE FROM dbo.ITEM");
        const std::string file = "limit" + std::to_string(++number);
        writeFile(srv.dir / "exchange" / file, c.rows);
        const auto result = run({pump(number, file, c.maximumErrorCount, 1)});
        EXPECT_EQ(result.succeeded, c.succeeds) << result.steps[0].error;
        EXPECT_EQ(result.steps[0].rowsFailed, c.failed);
        if (!c.succeeds) {
            EXPECT_NE(result.steps[0].error.find("the task allows " + std::to_string(c.maximumErrorCount) +
                                                 " failing rows"),
                      std::string::npos)
                << result.steps[0].error;
        }
    }
    EXPECT_EQ(items(), "B,2,NULL;");  // the last run: B written before the third failure
}

TEST_F(DataPump, ATableOfTheDatabaseCanBeTheSource) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.ITEM (CODE, QTY, NOTE) VALUES ('A', 1, 'x')\n"
           "INSERT INTO dbo.ITEM (CODE, QTY) VALUES ('B', 2)\n"
           "CREATE TABLE dbo.COPY (CODE nvarchar(5) NOT NULL, QTY int NULL, NOTE nvarchar(4) NULL)");
    auto task = pump(1, "unused", 0, 0);
    task.transformation.script.main = {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(\"CODE\") & TypeName(DTSSource(\"QTY\").Value)",
                                       "\tDTSDestination(\"QTY\") = DTSSource(\"QTY\") * 10",
                                       "\tDTSDestination(\"NOTE\") = DTSSource(\"NOTE\")", "\tMain = DTSTransformStat_OK",
                                       "End Function"};
    task.destinationTable = "COPY";
    const auto result = runFromTheTable(task);
    ASSERT_TRUE(result.succeeded) << result.steps[0].error;
    EXPECT_EQ(query(srv, "HYCommon", "SELECT CODE, QTY, NOTE FROM dbo.COPY ORDER BY CODE"),
              (std::vector<std::vector<std::string>>{{"ALong", "10", "x"}, {"BLong", "20", "NULL"}}));
}

// A pump whose source is the table it writes, committing every row: its source reads the
// rows as they stood at its first row, never those that it writes itself.
TEST_F(DataPump, APumpIntoItsOwnSourceTableReadsOnlyTheRowsThatWereThere) {
    runSql(srv, "HYCommon",
           "INSERT INTO dbo.ITEM (CODE, QTY, NOTE) VALUES ('A', 1, 'x')\n"
           "INSERT INTO dbo.ITEM (CODE, QTY) VALUES ('B', 2)\n"
           "INSERT INTO dbo.ITEM (CODE, QTY) VALUES ('C', 3)");
    auto task = pump(1, "unused", 0, 1);
    task.transformation.script.main = {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(\"CODE\") & \"+\"",
                                       "\tDTSDestination(\"QTY\") = DTSSource(\"QTY\") + 10",
                                       "\tDTSDestination(\"NOTE\") = DTSSource(\"NOTE\")", "\tMain = DTSTransformStat_OK",
                                       "End Function"};
    const auto result = runFromTheTable(task);
    ASSERT_TRUE(result.succeeded) << result.steps[0].error;
    EXPECT_EQ(result.steps[0].rowsRead, 3);
    EXPECT_EQ(result.steps[0].rowsWritten, 3);
    EXPECT_EQ(items(), "A,1,x;A+,11,x;B,2,NULL;B+,12,NULL;C,3,NULL;C+,13,NULL;");
}

// A numeric(38,10) destination takes every digit of its type, through the database's own value
// of up to 38 digits; one beyond the type goes to the exception file, the rows around it written.
TEST_F(DataPump, ANumericOf38DigitsKeepsEveryDigit) {
    runSql(srv, "HYCommon", "CREATE TABLE dbo.W (CODE nvarchar(5) NOT NULL, AMOUNT numeric(38,10) NULL)");
    writeFile(srv.dir / "exchange" / "wide",
              "A\t1234567890.0123456789\t\r\nB\t-9999999999999999999999999999.9999999999\t\r\n"
              "C\t123456789.0123456789\t\r\nD\t99999999999999999999999999999\t\r\n"
              "E\t0.00000000005\t\r\n");
    auto task = pump(1, "wide", 9999, 0);
    task.destinationTable = "W";
    task.transformation.destination = {shell::column::varWText("CODE", 5), {"AMOUNT", 0, 0, 131, 38, 10, true}};
    task.transformation.script.main = {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(\"Col001\")",
                                       "\tDTSDestination(\"AMOUNT\") = DTSSource(\"Col002\")",
                                       "\tMain = DTSTransformStat_OK", "End Function"};
    auto result = run({task});
    ASSERT_TRUE(result.succeeded) << result.steps[0].error;
    EXPECT_EQ(result.steps[0].rowsWritten, 4);
    EXPECT_EQ(query(srv, "HYCommon", "SELECT CODE, AMOUNT FROM dbo.W ORDER BY CODE"),
              (std::vector<std::vector<std::string>>{{"A", "1234567890.0123456789"},
                                                     {"B", "-9999999999999999999999999999.9999999999"},
                                                     {"C", "123456789.0123456789"},
                                                     {"E", "0.0000000001"}}));
    const std::string exceptions = readFile(srv.dir / "logs" / "Pump" / "Pump1.txt");
    EXPECT_NE(exceptions.find("Row 4: cannot convert '99999999999999999999999999999' for the destination column AMOUNT: "
                              "the number is out of the column's range"),
              std::string::npos)
        << exceptions;
}

TEST_F(DataPump, AFlatFilePropertyThatIsNoNumberFailsTheStepNamingIt) {
    writeFile(srv.dir / "exchange" / "items", "A\t1\t\r\n");
    for (const char* property : {"Skip Rows", "Max characters per delimited column"}) {
        const auto task = pump(1, "items", 0, 0);
        shell::PackageDefinition def{.jobLiteral = "Pump"};
        def.connections = {{1, "HYCommon", shell::ConnectionTemplate::FullSql},
                           {11, "items", shell::ConnectionTemplate::FlatFile, "items"}};
        def.steps = {{task.name, task.name, task.name}};
        def.tasks = {shell::dataPumpTask(task)};
        auto pkg = shell::BuildPackageObject(def, settings);
        pkg->collection("Connections").items()[1]->collection("ConnectionProperties").Item(property)->put(
            "Value", dts::Value::Text("12abc"));
        runner::RunOptions options;
        options.localServer = srv.folder;
        const auto result = runner::runPackage(*pkg, options);
        EXPECT_FALSE(result.succeeded) << property;
        EXPECT_EQ(result.steps.at(0).error, "source connection 'items' (ID 11): its property " + std::string(property) +
                                                " is '12abc', not a whole number from 0 to 2147483647");
    }
    EXPECT_EQ(items(), "");
}

TEST_F(DataPump, TwoPumpsWriteOneDatabaseSideBySide) {
    std::string a, b;
    for (int i = 0; i < 3000; ++i) {
        a += "A" + std::to_string(i) + "\t" + std::to_string(i) + "\t\r\n";
        b += "B" + std::to_string(i) + "\t" + std::to_string(i) + "\t\r\n";
    }
    writeFile(srv.dir / "exchange" / "a", a);
    writeFile(srv.dir / "exchange" / "b", b);
    auto result = run({pump(1, "a", 0, 10), pump(2, "b", 0, 10)});
    ASSERT_TRUE(result.succeeded) << result.steps[0].error << result.steps[1].error;
    EXPECT_EQ(query(srv, "HYCommon", "SELECT COUNT(*) FROM dbo.ITEM")[0][0], "6000");
}

// Links planted in place of the exception file and of the package log (a package without
// the log tasks, which clear the folder): neither is written through its link, each says
// so on one line, and nothing outside the folder is created or changed.
TEST_F(DataPump, ALinkInPlaceOfALogIsNotFollowed) {
    const auto outside = srv.dir / "outside", folder = srv.dir / "logs" / "Pump";
    std::filesystem::create_directories(outside);
    writeFile(outside / "kept.txt", "outside");
    std::filesystem::create_symlink(outside / "Pump1.txt", folder / "Pump1.txt");
    std::filesystem::create_symlink(outside / "kept.txt", folder / "Masterlog.txt");
    writeFile(srv.dir / "exchange" / "items", "A\t1\t\r\nB\tx\t\r\n");
    const auto result = run({pump(1, "items", 9999, 1)});
    const std::string why = "a symbolic link stands in its place, and a link is not followed";
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.steps[0].error, "1 rows failed and the exception file '" + settings.LogFolder +
                                         "/Pump/Pump1.txt' could not be written: " + why);
    EXPECT_EQ(result.logFailure, "the package log " + (folder / "Masterlog.txt").string() + " was not written: " + why);
    EXPECT_EQ(items(), "A,1,NULL;");
    std::vector<std::string> outsideNow;
    for (const auto& e : std::filesystem::directory_iterator(outside)) outsideNow.push_back(e.path().filename().string());
    EXPECT_EQ(outsideNow, std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(readFile(outside / "kept.txt"), "outside");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "Pump1.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "Masterlog.txt"));
}

// The export is truncated and rewritten while the pump reads it (here by the transformation
// itself, at its tenth row): the step fails naming the file, the batches committed before
// stay, and no row cut or mixed by the rewrite reaches the table.
TEST_F(DataPump, AnExportRewrittenWhileItIsReadFailsTheStep) {
    const auto file = srv.dir / "exchange" / "items";
    std::string rows;
    for (int i = 0; i < 9000; ++i) rows += "I" + std::to_string(i) + "\t" + std::to_string(i) + "\t\r\n";  // two blocks
    writeFile(file, rows);
    const std::string rewritten = "N0\t0\t\r\nN1\t1\tdescripti";
    auto def = pump(1, "items", 0, 100);
    def.transformation.script.main = {
        "Function Main()",
        "\tIf DTSSource(\"Col001\") = \"I9\" Then",
        "\t\tSet f = CreateObject(\"Scripting.FileSystemObject\").CreateTextFile(\"" + file.string() + "\", True)",
        "\t\tf.Write \"N0\" & vbTab & \"0\" & vbTab & vbCrLf & \"N1\" & vbTab & \"1\" & vbTab & \"descripti\"",
        "\t\tf.Close",
        "\tEnd If",
        "\tDTSDestination(\"CODE\") = DTSSource(\"Col001\")",
        "\tDTSDestination(\"QTY\") = DTSSource(\"Col002\")",
        "\tMain = DTSTransformStat_OK",
        "End Function"};
    const auto result = run({def});
    ASSERT_EQ(readFile(file), rewritten);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.steps[0].error, "the source file '" + settings.SchemeFolder + "/items' changed while it was read: "
                                     "it now holds " + std::to_string(rewritten.size()) + " bytes, fewer than the 65536 already read");
    // The rows of the first block, whole, less the batch that was open.
    const long read = result.steps[0].rowsRead;
    EXPECT_GT(read, 100);
    EXPECT_EQ(result.steps[0].rowsWritten, read / 100 * 100);
    const auto stored = query(srv, "HYCommon", "SELECT CODE, QTY FROM dbo.ITEM ORDER BY QTY");
    ASSERT_EQ(static_cast<long>(stored.size()), result.steps[0].rowsWritten);
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i], (std::vector<std::string>{"I" + std::to_string(i), std::to_string(i)}));
}

// The reader's memory does not grow with the length of a row: a row of 400 MiB without a
// row end, read by quarn_run in a process that may take no more than 256 MiB of address
// space, fails as a row too long for its column and the run goes on (no bad_alloc, no crash).
TEST_F(DataPump, ARowOf400MiBWithoutARowEndIsReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    // Row 1 is whole; row 2 is its code and 400 MiB of zero bytes to the file's end (a file
    // with a hole: it takes no disk).
    const auto file = srv.dir / "exchange" / "items";
    writeFile(file, "B\t2\t\r\nA\t");
    std::filesystem::resize_file(file, std::filesystem::file_size(file) + (400u << 20));
    store::Server(srv.folder).savePackage(*package({pump(1, "items", 9999, 1)}), "sa", srv.password);
    const auto r = runProgram("/bin/sh", {"-c", "ulimit -v 262144 && exec \"$0\" \"$@\"", QUARN_RUN_BIN,
                                          srv.folder.string(), "sa", "Pump"},
                              srv.password + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
    const std::string master = readFile(srv.dir / "logs" / "Pump" / "Masterlog.txt");
    EXPECT_NE(master.find("succeeded; rows read 2, written 1, failed 1"), std::string::npos) << master;
    EXPECT_EQ(items(), "B,2,NULL;");
    const std::string exceptions = readFile(srv.dir / "logs" / "Pump" / "Pump1.txt");
    EXPECT_TRUE(exceptions.starts_with("Row 2: column 2 holds more than the ")) << exceptions.substr(0, 200);
#endif
}

// quarn_run may write no file beyond a size limit (`ulimit -f`, in blocks of 512 bytes):
// a write past it fails with "File too large", the step that wrote fails naming the file,
// and the summary is printed. What the run kept is whole, and a run without the limit
// completes.
class FileSizeLimited : public DataPump {
protected:
    ProgramResult runLimited(const std::string& blocks) {
        return runProgram("/bin/sh", {"-c", "ulimit -f " + blocks + " && exec \"$0\" \"$@\"", QUARN_RUN_BIN,
                                      srv.folder.string(), "sa", "Pump"},
                          srv.password + "\n");
    }
    // The line of the step on standard error.
    static std::string failureLine(const ProgramResult& r) {
        const auto at = r.err.find("step DTSTask_DTSDataPumpTask_1 failed: ");
        return at == std::string::npos ? std::string() : r.err.substr(at, r.err.find('\n', at) - at);
    }
};

TEST_F(FileSizeLimited, TheExceptionFileThatReachesTheLimitFailsItsStepNamingIt) {
    // 2,000 rows that the table refuses: their records take far more than 64 KiB.
    std::string rows;
    for (int i = 0; i < 2000; ++i) rows += "C" + std::to_string(i) + "\tx\t\r\n";
    writeFile(srv.dir / "exchange" / "items", rows);
    store::Server(srv.folder).savePackage(*package({pump(1, "items", 9999, 100)}), "sa", srv.password);
    const auto exceptionFile = srv.dir / "logs" / "Pump" / "Pump1.txt";
    auto r = runLimited("128");
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string line = failureLine(r);
    EXPECT_TRUE(line.starts_with("step DTSTask_DTSDataPumpTask_1 failed: 2000 rows failed and the exception file '" +
                                 (srv.dir / "logs").string()))
        << r.err;
    EXPECT_TRUE(line.ends_with("Pump1.txt' could not be written: writing to it failed: File too large")) << r.err;
    EXPECT_NE(r.out.find("step DTSTask_DTSDataPumpTask_1: failed, 2000 read, 0 written, 2000 failed"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("package Pump: failed, 0 of 1 steps succeeded\n"), std::string::npos) << r.out;
    EXPECT_EQ(std::filesystem::file_size(exceptionFile), 128u * 512u);
    // Without the limit, every record is written.
    std::filesystem::remove(exceptionFile);
    r = runProgram(QUARN_RUN_BIN, {srv.folder.string(), "sa", "Pump"}, srv.password + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(crlfLines(readFile(exceptionFile)).size(), 2u * 2000u + 1u);
    EXPECT_EQ(items(), "");
}

TEST_F(FileSizeLimited, TheDatabaseThatReachesTheLimitFailsItsStepAndKeepsWholeBatches) {
    // 20,000 good rows in batches of 500: the database outgrows 256 KiB.
    std::string rows;
    for (int i = 0; i < 20000; ++i) rows += std::string(1, static_cast<char>('I' + i / 10000)) + std::to_string(10000 + i % 10000).substr(1) + "\t" + std::to_string(i) + "\tnote\r\n";
    writeFile(srv.dir / "exchange" / "items", rows);
    store::Server(srv.folder).savePackage(*package({pump(1, "items", 9999, 500)}), "sa", srv.password);
    auto r = runLimited("512");
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string line = failureLine(r);
    EXPECT_NE(line.find("HYCommon"), std::string::npos) << r.err;
    EXPECT_NE(line.find("file-size limit of 262144 bytes (File too large)"), std::string::npos) << line;
    EXPECT_NE(r.out.find("package Pump: failed, 0 of 1 steps succeeded\n"), std::string::npos) << r.out;
    const long kept = std::stol(query(srv, "HYCommon", "SELECT COUNT(*) FROM dbo.ITEM")[0][0]);
    EXPECT_EQ(kept % 500, 0) << kept;
    EXPECT_LT(kept, 20000);
    // Without the limit the run completes, and every row is there once.
    r = runProgram(QUARN_RUN_BIN, {srv.folder.string(), "sa", "Pump"}, srv.password + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(query(srv, "HYCommon", "SELECT COUNT(*), COUNT(DISTINCT CODE) FROM dbo.ITEM")[0],
              (std::vector<std::string>{"20000", "20000"}));
}

// What a user's export file may hold: every row arrives, or the step says why.
TEST_F(DataPump, EveryRowOfTheExportFileArrivesOrTheStepSaysWhy) {
    const std::string exchange = (srv.dir / "exchange").string();
    struct Case {
        const char* what;
        std::string content;  // the file "items"; a folder of that name where empty
        std::string items;
        long read;
        std::string error;  // empty: the step succeeds
    };
    const Case cases[] = {
        {"rows ended by LF alone", "A\t1\t\nB\t2\t\n", "A,1,NULL;B,2,NULL;", 2, ""},
        {"rows ended by CR alone", "A\t1\t\rB\t2\t\r", "A,1,NULL;B,2,NULL;", 2, ""},
        {"a byte-order mark before the first code", "\xEF\xBB\xBF" "A\t1\t\r\nB\t2\t\r\n", "A,1,NULL;B,2,NULL;", 2, ""},
        {"a folder as the source", "", "", 0, "cannot read the source file '" + exchange + "/items': Is a directory"},
    };
    int number = 0;
    for (const auto& c : cases) {
        runSql(srv, "HYCommon", "DELETE FROM dbo.ITEM");
        std::filesystem::remove_all(srv.dir / "exchange" / "items");
        if (c.content.empty()) std::filesystem::create_directories(srv.dir / "exchange" / "items");
        else writeFile(srv.dir / "exchange" / "items", c.content);
        auto result = run({pump(++number, "items", 0, 1)});
        EXPECT_EQ(result.steps[0].error, c.error) << c.what;
        EXPECT_EQ(result.succeeded, c.error.empty()) << c.what;
        EXPECT_EQ(result.steps[0].rowsRead, c.read) << c.what;
        EXPECT_EQ(items(), c.items) << c.what;
    }
}

// A full disk for SQLite's write-ahead log, whose frames are written when a batch commits.
TEST_F(DataPump, TheLogCountsOnlyTheRowsOfCommittedBatches) {
    std::string rows;
    for (int i = 0; i < 5000; ++i) rows += "I" + std::to_string(i) + "\t" + std::to_string(i) + "\t\r\n";
    writeFile(srv.dir / "exchange" / "items", rows);
    struct Case {
        const char* what;
        int commitSize;
    };
    int number = 0;
    for (const Case& c : {Case{"one batch for the whole task", 0}, Case{"batches of 500 rows", 500}}) {
        runSql(srv, "HYCommon", "DELETE FROM dbo.ITEM");
        runner::RunResult result;
        {
            FileSizeLimit disk(48 * 1024);
            result = run({pump(++number, "items", 0, c.commitSize)});
        }
        ASSERT_FALSE(result.succeeded) << c.what;
        const auto& step = result.steps[0];
        EXPECT_NE(step.error.find("the commit after row "), std::string::npos) << c.what << ": " << step.error;
        EXPECT_NE(step.error.find("Cannot commit on database 'HYCommon'"), std::string::npos) << c.what << ": " << step.error;
        // Written: exactly the rows that the table holds afterwards, fewer than were read.
        const long kept = std::stol(query(srv, "HYCommon", "SELECT COUNT(*) FROM dbo.ITEM")[0][0]);
        EXPECT_EQ(step.rowsWritten, kept) << c.what;
        EXPECT_LT(kept, step.rowsRead) << c.what;
        if (c.commitSize == 0) EXPECT_EQ(kept, 0) << c.what;
        else EXPECT_GT(kept, 0) << c.what;
    }
}

}  // namespace

// A transformation may declare some of the file's columns, in another order: each
// source column reads the field that its name numbers, and DTSSource(n) follows the
// declared order.
TEST_F(DataPump, SourceColumnsReadTheFieldsTheyNameInAnyDeclaredOrder) {
    writeFile(srv.dir / "exchange" / "items", "A\t1\tx\r\nB\t2\r\n");
    shell::DataTaskDef def = pump(1, "items", 9999, 1);
    def.transformation.source = {shell::column::erpField("Col003"), shell::column::erpField("Col001")};
    def.transformation.script.main = {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(\"Col001\")",
                                      "\tDTSDestination(\"NOTE\") = DTSSource(1).Value",
                                      "\tMain = DTSTransformStat_OK", "End Function"};
    auto result = run({def});
    ASSERT_TRUE(result.succeeded) << result.steps[0].error;
    EXPECT_EQ(items(), "A,NULL,x;B,NULL,NULL;");
}

// Table and column names that hold "]" are written in brackets with it doubled: a pump from
// the file into such a table, and one from that table into ITEM, move their rows and run
// nothing of the names.
TEST_F(DataPump, NamesHoldingClosingBracketsAreOnlyEverNames) {
    runSql(srv, "HYCommon", "CREATE TABLE dbo.[OD]]D] ([CO]]DE] nvarchar(10) NOT NULL, [N]]; DROP TABLE ITEM --] int NULL)");
    writeFile(srv.dir / "exchange" / "odd", "A\t1\r\nB\t2\r\n");
    shell::DataTaskDef in = pump(1, "odd", 0, 0);
    in.destinationTable = "OD]D";
    in.transformation.source = shell::erpFields(2);
    in.transformation.destination = {shell::column::varWText("CO]DE", 10), {"N]; DROP TABLE ITEM --", 0, 0, 3, 0, 0, true}};
    in.transformation.script.main = {"Function Main()", "\tDTSDestination(1) = DTSSource(1)",
                                     "\tDTSDestination(2) = DTSSource(2)", "\tMain = DTSTransformStat_OK",
                                     "End Function"};
    auto result = run({in});
    ASSERT_TRUE(result.succeeded) << result.steps[0].error;
    EXPECT_EQ(query(srv, "HYCommon", "SELECT [CO]]DE], [N]]; DROP TABLE ITEM --] FROM dbo.[OD]]D] ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"A", "1"}, {"B", "2"}}));

    // From the table into ITEM, through a connection of its own to HYCommon.
    shell::DataTaskDef out = pump(2, "unused", 0, 0);
    out.sourceTable = "OD]D";
    out.transformation.source = {shell::column::varWText("CO]DE", 10), {"N]; DROP TABLE ITEM --", 0, 0, 3, 0, 0, true}};
    out.transformation.script.main = {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(1)",
                                      "\tDTSDestination(\"QTY\") = DTSSource(2)", "\tMain = DTSTransformStat_OK",
                                      "End Function"};
    shell::PackageDefinition def{.jobLiteral = "Pump"};
    def.connections.push_back({1, "HYCommon", shell::ConnectionTemplate::FullSql});
    def.connections.push_back({out.sourceConnectionId, "HYCommon", shell::ConnectionTemplate::FullSql});
    def.steps.push_back({out.name, out.name, out.name});
    def.tasks.push_back(shell::dataPumpTask(out));
    runner::RunOptions options;
    options.localServer = srv.folder;
    result = runner::runPackage(*shell::BuildPackageObject(def, settings), options);
    ASSERT_TRUE(result.succeeded) << result.steps[0].error;
    EXPECT_EQ(items(), "A,1,NULL;B,2,NULL;");
}
