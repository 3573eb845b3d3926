// quarn_run: runs a stored package, as the platform's own runner does.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/object.h"
#include "model/printable.h"
#include "runner/runner.h"
#include "store/server.h"
#include "terminal/password_input.h"
#include "terminal/process_start.h"
#include "terminal/terminal_output.h"
#include "terminal/version.h"
#include "tools/global_option.h"
#include "tools/lock_wait_notice.h"
#include "tools/ending_signals.h"
#include "tools/exit_status.h"
#include "tools/machine_time.h"

namespace {

using quarn::terminal::printLine;
using quarn::terminal::UsageError;

constexpr const char* kUsageStart =
    "usage: quarn_run SERVER LOGIN PACKAGE [options]\n"
    "  --global NAME=VALUE        set a global variable for the run (text)\n"
    "  --global-int NAME=VALUE    set a global variable for the run (whole number)\n"
    "  --secret-global NAME       set a global variable for the run to a secret read like the password\n"
    "  --commit-every N           commit a data task's writes every N rows (default 1000)\n"
    "  --locale ID                the scripts' locale (1033 English (US), 1031 German)\n"
    "  --password-file FILE       read the password of LOGIN from the first line of FILE\n"
    "  --quiet                    report no progress while the run works (the summary stays)\n"
    "  --help, -h                 print this\n"
    "  --version                  print the version of Quarn\n"
    "Each NAME is a global variable that the package declares or that its scripts name.\n"
    "The password of LOGIN is read from the terminal or standard input, one line, unless a file gives it;\n"
    "each --secret-global reads one more line after it. A global variable that the package's scripts read\n"
    "as a password and that it stores empty (the master's SaPassword) is asked for on a terminal; otherwise\n"
    "the run needs it from --secret-global.\n"
    "While the run works, each step's start and end and a data task's rows every ProgressRowCount rows\n"
    "(at most once a second) go to standard error, each line starting with the time, and where the task reads\n"
    "a file, how far through it the rows read reach (a percent of its bytes).\n";
constexpr const char* kUsageEnd =
    "the exception file of its failed rows and the exception log in which its scripts say why they skipped\n"
    "rows and what they warn of; a master's step whose switch is off says that it was skipped by its switch.\n"
    "The packages that its scripts ran report theirs under their name.\n"
    "Exit status 0 when every step succeeded, also in the packages that its scripts ran through DTS.Package;\n"
    "otherwise 1, with one line per failed step on standard error; 2 when the command line is wrong (one line\n"
    "on standard error names what is wrong, and nothing runs). An output that is closed while the run works (a pager\n"
    "that quits) does not stop the run nor change its exit status: what would go to it is dropped.\n"
    "Dates and times in a run are in the machine's time zone (/etc/localtime), whatever TZ is set.\n"
    "A package runs once at a time on a server: while another run of it works, the run is refused at once\n"
    "(status 1, one line naming that run's process and start time).\n"
    "A run ended by SIGINT (Ctrl-C), SIGTERM or SIGHUP says so in one line on standard error and ends by that\n"
    "signal: the batches that its steps committed stay, an open batch is undone.\n";

// The counts of a step's summary line, from the table that tells them: "N read, N written,
// N failed, N skipped by the script (if any), …".
std::string rowKindWords() {
    std::string out;
    for (const auto& k : quarn::runner::rowKinds())
        out += (out.empty() ? "N " : ", N ") + std::string(k.word) + k.after + (k.toldWhenNone ? "" : " (if any)");
    return out;
}

std::string usage() {
    return std::string(kUsageStart) + "At the end, one line per step on standard output: its outcome, its counts,\n  " +
           rowKindWords() + ",\n" + kUsageEnd;
}

// What became of a step: its outcome, its rows, where its failed rows are and where the
// scripts say why they skipped rows.
std::string stepSummary(const quarn::runner::StepOutcome& s) {
    if (!s.ran) return "did not run";
    if (!s.offSwitch.empty()) return quarn::runner::skippedBySwitch(s.offSwitch);
    return std::string(s.succeeded ? "succeeded" : "failed") + ", " + quarn::runner::rowCounts(s) +
           quarn::runner::rowFiles(s);
}

// One line per failed step on standard error; one line per step on standard output,
// then the package's outcome, with what follows it (the packages that the run's
// scripts ran).
void report(const quarn::runner::RunResult& result, const std::string& prefix, bool succeeded,
            const std::string& after = "") {
    std::size_t failed = 0;
    for (const auto& s : result.steps) {
        if (s.succeeded) continue;
        ++failed;
        printLine(std::cerr, prefix + "step " + s.name + " failed: " + s.error);
    }
    for (const auto& s : result.steps) printLine(std::cout, prefix + "step " + s.name + ": " + stepSummary(s));
    printLine(std::cout, "package " + result.package + ": " + (succeeded ? "succeeded" : "failed") + ", " +
                             std::to_string(result.steps.size() - failed) + " of " +
                             std::to_string(result.steps.size()) + " steps succeeded" + after);
}

// One line on standard error for each package of the run whose log was not written.
void reportLogFailures(const quarn::runner::RunResult& result) {
    for (const auto& launched : result.packagesRun) reportLogFailures(launched);
    if (!result.logFailure.empty()) printLine(std::cerr, "package " + result.package + ": " + result.logFailure);
}

// The options that take a value: the argument after them is that value.
bool takesValue(const std::string& arg) {
    return arg == "--global" || arg == "--global-int" || arg == "--secret-global" || arg == "--commit-every" ||
           arg == "--password-file" || arg == "--locale";
}

// An argument written as an option: "--name", or "-" and one letter.
bool looksLikeOption(const std::string& arg) {
    if (arg.starts_with("--")) return arg.size() > 2;
    return arg.size() == 2 && arg[0] == '-' && std::isalpha(static_cast<unsigned char>(arg[1]));
}

// Whether the command line holds one of the options, where an option stands: "--help" or
// "-h" (the usage), "--version".
bool asksFor(int argc, char** argv, std::initializer_list<std::string_view> options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        for (const auto option : options)
            if (arg == option) return true;
        if (takesValue(std::string(arg))) ++i;
    }
    return false;
}

int run(int argc, char** argv) {
    if (asksFor(argc, argv, {"--help", "-h"})) {
        std::cout << usage();
        return 0;
    }
    if (asksFor(argc, argv, {"--version"})) {
        std::cout << quarn::terminal::versionText("quarn_run");
        return 0;
    }
    // SERVER LOGIN PACKAGE first, then the options; each word is checked before anything
    // is read.
    const char* const kArguments[] = {"SERVER", "LOGIN", "PACKAGE"};
    for (int i = 1; i < 4; ++i) {
        if (i >= argc)
            throw UsageError(quarn::terminal::missingArguments(
                                 std::vector<std::string_view>(std::begin(kArguments) + (i - 1), std::end(kArguments))) +
                             "; usage: quarn_run SERVER LOGIN PACKAGE [options]");
        const std::string arg = argv[i];
        if (!looksLikeOption(arg)) continue;
        if (takesValue(arg) || arg == "--quiet")
            throw UsageError("SERVER LOGIN PACKAGE come before the options, not " + arg);
        throw UsageError("unknown option " + arg);
    }
    const std::string server = argv[1], login = argv[2], package = argv[3];
    // From here on, whatever the run waits for (its password from a pipe or a FIFO, the
    // login's check, a database that another process holds, a slow disk), an ending signal
    // ends it with its line.
    quarn::tools::sayWhenEndedBySignal([&package](const std::string& signal) {
        return dts::printable("quarn_run: package '" + package + "' was not run to its end: interrupted by " + signal +
                              "; the batches that its steps committed stay, an open batch is undone");
    });
    quarn::runner::RunOptions options;
    auto runtime = std::make_shared<vbs::Runtime>();
    std::vector<std::string> secretGlobals;
    std::string passwordFile;
    bool quiet = false;
    const std::vector<std::string> args(argv, argv + argc);
    for (std::size_t i = 4; i < args.size(); ++i) {
        const std::string arg = args[i];
        auto value = [&] { return quarn::terminal::optionValue(args, i); };
        if (arg == "--global" || arg == "--global-int") {
            options.globals.push_back(quarn::tools::globalOption(arg, value()));
        } else if (arg == "--secret-global") {
            secretGlobals.push_back(value());
        } else if (arg == "--commit-every") {
            options.commitEvery = quarn::tools::wholeNumberOption(arg, value(), 1, std::numeric_limits<long>::max());
        } else if (arg == "--password-file") {
            passwordFile = value();
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--locale") {
            const std::string id = value();
            if (id != "1033" && id != "1031")
                throw UsageError("option --locale: '" + id + "' is not a locale of the scripts (1033 English (US), 1031 German)");
            runtime->locale = id == "1031" ? 1031 : 1033;
        } else if (arg.starts_with("-")) {
            throw UsageError("unknown option " + arg);
        } else {
            throw UsageError("unexpected argument " + arg + " after SERVER LOGIN PACKAGE");
        }
    }
    // What needs no password is checked before any is asked for: the server folder and the
    // package in it.
    quarn::store::Server store(server);
    quarn::tools::tellLockWaits("quarn_run", server);
    store.requirePackage(package);
    std::string password = quarn::terminal::readLoginPassword("quarn_run", "Password for " + login + ": ", passwordFile);
    for (const auto& name : secretGlobals)
        options.globals.emplace_back(name, vbs::Value(quarn::terminal::readPassword("Value of " + name + ": ")));
    options.runtime = runtime;

    const auto stored = store.loadPackage(package, login, password);
    quarn::terminal::erase(password);
    quarn::runner::checkGlobalsKnown(*stored, package, options);
    // A password global that the run is not given logs every load of the package's scripts
    // in with an empty password: asked for on a terminal, otherwise the run does not start.
    for (const auto& name : quarn::runner::secretGlobalsNeeded(*stored)) {
        bool given = false;
        for (const auto& [n, v] : options.globals) given = given || dts::equalNoCase(n, name);
        if (given) continue;
        if (isatty(STDIN_FILENO) == 0)
            throw std::runtime_error("package '" + package + "' was not run: its scripts need the global variable " +
                                     name + ", a password that the package stores empty; give it with --secret-global " +
                                     name);
        options.globals.emplace_back(name, vbs::Value(quarn::terminal::readPassword("Value of " + name + ": ")));
    }
    // Progress lines from the steps' threads, one whole line at a time.
    std::mutex progressLines;
    if (!quiet)
        options.progress = [&progressLines](const std::string& line) {
            std::lock_guard lock(progressLines);
            printLine(std::cerr, line);
        };
    options.localServer = server;
    auto result = quarn::runner::runPackage(*stored, options);
    // The packages that its scripts ran first, each with its own failed steps; the
    // package run last.
    std::size_t failedPackages = 0;
    for (const auto& launched : result.packagesRun) {
        report(launched, "package " + launched.package + ", ", launched.succeeded);
        if (!launched.succeeded) ++failedPackages;
    }
    std::string after;
    if (failedPackages > 0)
        after = ", and " + std::to_string(failedPackages) + " of the " + std::to_string(result.packagesRun.size()) +
                " packages that its steps ran failed";
    reportLogFailures(result);
    const bool succeeded = quarn::runner::wholeRunSucceeded(result);
    report(result, "", succeeded, after);
    return succeeded ? 0 : 1;
}

// Progress and the summary are for watching: an output whose reader has gone (a pager that
// quit, a log collector that restarts) neither stops the run nor changes its exit status.
// Writing to it fails and what is written is dropped: the stream stays failed. (Standard
// output that fails for another reason, such as a full disk, fails the run at its end.)
void keepRunningWithoutWatchers() { std::signal(SIGPIPE, SIG_IGN); }

// The status of the run, each failure told in one line.
int exitStatus(int argc, char** argv) {
    return quarn::tools::exitStatusOf("quarn_run", "run", [&] { return run(argc, argv); });
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard stream gets the null device; a file grown past `ulimit -f` fails its
    // write with "File too large": the step that writes it fails naming the file.
    quarn::terminal::openClosedStreamsOnNullAndIgnoreSigxfsz();
    quarn::terminal::keepSecretsOutOfCoreDumps();
    quarn::tools::useTheMachinesTimeZone();
    keepRunningWithoutWatchers();
    // A summary that a full disk cuts fails the run; one that a reader who has gone misses
    // does not.
    quarn::terminal::checkStandardOutput("quarn_run", quarn::terminal::ReaderGone::Ignored);
    return quarn::terminal::finishStandardOutput(exitStatus(argc, argv));
}
