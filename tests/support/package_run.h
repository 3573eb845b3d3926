#pragma once
// Packages generated and run as a user runs them: a test server with the login that the
// packages' connections use, the generators' standard command line, the package run
// through quarn_run, and the ERP files, log files and tables around it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/row_counts.h"
#include "tests/support/database_support.h"

namespace quarn::testing {

class PackageRun : public ::testing::Test {
protected:
    using Rows = std::vector<std::vector<std::string>>;

    // Adds the login "hyuser" (password "hy-pw") and sets the log folder.
    PackageRun();

    // The generator's command line: the server with its sa login, HYCommon with "hyuser",
    // the extra generator options (such as "/TAVELIN:Tavelin"), the exchange folder (unless
    // the generator takes none), the log folder, version 2.6 on web01.
    std::vector<std::string> commandLine() const;
    // Runs the generator with that command line, asserting that it succeeded.
    void generate(const std::filesystem::path& program);
    // Runs the stored package through quarn_run, the options after its name, the password
    // on standard input.
    ProgramResult run(const std::string& package, const std::vector<std::string>& options = {}) const;
    // The stored package's newest version with each `from` in its stored text replaced by
    // `to`, as a hand that edits it at the database leaves it (a script's line, say); a
    // test failure when the text holds no `from`.
    void editStored(const std::string& package, const std::string& from, const std::string& to) const;
    // Generates the package and runs it once, expecting every step to succeed.
    void generateAndRun(const std::filesystem::path& program, const std::string& package);

    // An ERP export file in the exchange folder: each row followed by CR LF.
    void writeErp(const std::string& table, const std::vector<std::string>& rows) const;
    // The package's folder below the log folder, and a file in it.
    std::filesystem::path logs(const std::string& package) const;
    std::string logFile(const std::string& package, const std::string& name) const;
    // The names of the files in the package's log folder, sorted.
    std::vector<std::string> logFiles(const std::string& package) const;
    // The rows of a query in a database of the server.
    Rows rows(const std::string& sql, const std::string& db = "HYCommon") const;

    TestServer srv;
    // The log folder as the packages write paths: with "\" between its levels.
    std::string logFolder;
    std::vector<std::string> generatorOptions;
    bool exchangeOption = true;
};

// Every step that succeeded and read rows accounts for each of them in its summary line:
// written, failed or skipped by the script. PackageRun::run checks it on every run.
void expectEveryRowAccountedFor(const std::string& summary);
// The pattern of a summary line's counts, made from the runner's kinds of count
// (runner::rowKinds()), one group per kind in their order.
std::string summaryCountsPattern();
// The counts of a step's summary line that succeeded, one per kind of count in the order of
// runner::rowKinds() (0 for a kind that the line leaves out); none for another line.
std::optional<std::vector<long>> summaryCounts(const std::string& line);

// Each step has its lines in a Masterlog.txt, and they stand after those of the step before.
void expectStepsInOrder(const std::string& masterlog, const std::vector<std::string>& steps);

}  // namespace quarn::testing
