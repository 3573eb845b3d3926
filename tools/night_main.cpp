// quarn_night: the night's import. Checks its login and the folders that the stored packages
// name, runs the master package, then the price package, each through quarn_run (the one
// installed beside it), then copies the log folders into the night's folder of the archive.
// One night at a time on a server folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/run_lock.h"
#include "terminal/password_input.h"
#include "terminal/process_start.h"
#include "terminal/terminal_output.h"
#include "terminal/version.h"
#include "tools/ending_signals.h"
#include "tools/folder_copy.h"
#include "tools/machine_time.h"
#include "tools/night_checks.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quarn::terminal::printLine;
using quarn::terminal::UsageError;

constexpr const char* kUsage =
    "usage: quarn_night SERVER LOGIN MASTER PRICE --password-file FILE [--exchange FOLDER] [--logs FOLDER]\n"
    "                   --archive FOLDER\n"
    "Runs the night's import on the server folder SERVER as LOGIN: the package MASTER (the master package),\n"
    "then the package PRICE (the price package), each with the quarn_run installed beside quarn_night; then\n"
    "copies the packages' log folder, with everything in it, into the night's folder of the archive,\n"
    "ARCHIVE/ID.\n"
    "Before anything runs, the night checks the login and the folders that the stored packages name (the\n"
    "packages that the master's steps load included): their server folder is SERVER, their log folder\n"
    "exists and does not hold the archive, their exchange folder exists and holds every export file that\n"
    "they read. A night that a check refuses runs nothing and changes nothing; one line says why.\n"
    "  --password-file FILE   the file whose first line is LOGIN's password; it is also the value of the\n"
    "                         master's global variable SaPassword, with which its steps load the packages\n"
    "  --exchange FOLDER      the exchange folder that the packages read (their /EXCHANGE); another is refused\n"
    "  --logs FOLDER          the log folder of the packages (their /LOG); another is refused\n"
    "  --archive FOLDER       the archive; each night copies the log folder into a folder of it named ID\n"
    "  --help, -h             print this\n"
    "  --version              print the version of Quarn\n"
    "Each night has its own ID, the date and time at which it started (YYYY-MM-DD_HHMMSS, with -2, -3, ...\n"
    "for a further night started in the same second). Its lines, and those of its runs (their standard\n"
    "output and error), go to standard output: first 'night ID: started', last 'night ID: succeeded',\n"
    "'night ID: failed' or 'night ID: interrupted by SIGNAL'.\n"
    "Exit status 0 when every step of both runs succeeded; 1 when a run or the copy failed, or the night\n"
    "did not start; 2 when the command line is wrong. A night that did not succeed says so in one line on\n"
    "standard error too.\n"
    "One night at a time on a server folder: while one works, another is refused at once (status 1, one\n"
    "line on standard error naming the night that works) and changes nothing.\n"
    "SIGINT (Ctrl-C), SIGTERM and SIGHUP stop the run that works (it says so in its line), start nothing\n"
    "more and end the night with 'interrupted by SIGNAL'; the night then ends by that signal.\n";

// The first ending signal that came, and the run that it is passed on to while one works.
volatile sig_atomic_t endingSignal = 0;
volatile sig_atomic_t runningChild = 0;

// Passes the signal on to the run that works; the night stops once that run has ended. Only
// async-signal-safe calls.
extern "C" void passOn(int signal) {
    if (endingSignal == 0) endingSignal = signal;
    if (runningChild > 0) kill(static_cast<pid_t>(runningChild), signal);
}

void catchEndingSignals() {
    struct sigaction handler{};
    handler.sa_handler = passOn;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    for (const int s : quarn::tools::kEndingSignals) {
        struct sigaction before{};
        sigaction(s, nullptr, &before);
        // A signal that the night's caller set to be ignored stays ignored.
        if (before.sa_handler != SIG_IGN) sigaction(s, &handler, nullptr);
    }
}

// The ending signals held back while a run is started or reaped: the signal that comes
// meanwhile reaches the run that is known to the handler, never one that has not yet been
// noted or is already gone.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t ending;
        sigemptyset(&ending);
        for (const int s : quarn::tools::kEndingSignals) sigaddset(&ending, s);
        sigprocmask(SIG_BLOCK, &ending, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_{};
};

struct Options {
    std::string server, login, master, price;
    std::string passwordFile, exchange, logs, archive;
};

Options readCommandLine(const std::vector<std::string>& args) {
    Options o;
    struct Named {
        std::string_view option;
        std::string Options::*field;
    };
    const Named named[] = {{"--password-file", &Options::passwordFile},
                           {"--exchange", &Options::exchange},
                           {"--logs", &Options::logs},
                           {"--archive", &Options::archive}};
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const Named* option = nullptr;
        for (const Named& n : named)
            if (arg == n.option) option = &n;
        if (option) {
            o.*option->field = quarn::terminal::optionValue(args, i);
        } else if (arg.starts_with("-") && arg.size() > 1) {
            throw UsageError("unknown option " + arg);
        } else {
            plain.push_back(arg);
        }
    }
    const std::vector<std::string_view> names = {"SERVER", "LOGIN", "MASTER", "PRICE"};
    if (plain.size() < names.size())
        throw UsageError(quarn::terminal::missingArguments(std::vector<std::string_view>(
                             names.begin() + static_cast<std::ptrdiff_t>(plain.size()), names.end())) +
                         "; usage: quarn_night SERVER LOGIN MASTER PRICE options");
    if (plain.size() > names.size()) throw UsageError("unexpected argument " + plain[names.size()]);
    o.server = plain[0];
    o.login = plain[1];
    o.master = plain[2];
    o.price = plain[3];
    // The exchange and log folders are those that the stored packages name; the options, where
    // given, are held against them.
    for (const Named& n : named)
        if ((o.*n.field).empty() && n.option != "--exchange" && n.option != "--logs")
            throw UsageError("the option " + std::string(n.option) + " is missing");
    return o;
}

// The night's ID: the machine's local date and time now, and after a night that took the
// same second (the one before, `before`, or one whose folder the archive holds) "-2", "-3", ...
std::string nightId(const std::string& before, const fs::path& archive, const std::time_t now = std::time(nullptr)) {
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H%M%S", &tm);
    const std::string second = buf;
    auto id = [&](long n) { return n <= 1 ? second : second + "-" + std::to_string(n); };
    long n = 1;
    if (before == second) n = 2;
    else if (before.starts_with(second + "-")) n = std::atol(before.c_str() + second.size() + 1) + 1;
    std::error_code ec;
    while (fs::exists(archive / id(n), ec) || fs::exists(archive / (id(n) + ".copying"), ec)) ++n;
    return id(n);
}

// The ID of a night that has no server folder, and so no lock file that would keep its ID for
// the next night: the ID is held, against the nights that start while it lives, by an abstract
// socket named after the server folder and the ID, and the night ends no sooner than the second
// of its ID has passed, so that a night started after it never finds that second free.
class IdWithoutLock {
public:
    IdWithoutLock() = default;
    IdWithoutLock(const IdWithoutLock&) = delete;
    IdWithoutLock& operator=(const IdWithoutLock&) = delete;
    ~IdWithoutLock() {
        while (second_ != 0 && std::time(nullptr) == second_) usleep(20 * 1000);
        if (fd_ >= 0) close(fd_);
    }

    std::string take(const std::string& server, const fs::path& archive) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(server, ec);
        const std::string place = std::to_string(std::hash<std::string>{}(absolute.lexically_normal().string()));
        std::string before;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            second_ = std::time(nullptr);
            const std::string id = nightId(before, archive, second_);
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return id;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string name = "quarn_night " + place + " " + id;
            std::memcpy(address.sun_path + 1, name.data(), std::min(name.size(), sizeof address.sun_path - 1));
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                                       std::min(name.size(), sizeof address.sun_path - 1));
            if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
                fd_ = fd;
                return id;
            }
            const int error = errno;
            close(fd);
            if (error != EADDRINUSE) return id;
            before = id;
        }
        second_ = std::time(nullptr);
        return nightId(before, archive, second_);
    }

private:
    int fd_ = -1;
    std::time_t second_ = 0;
};

// quarn_run, as installed beside this program; nothing when the folder of this program cannot
// be known for certain (no /proc, in a container or a chroot): a program is never run by a
// relative name, which the current folder would decide. `why` receives the reason.
std::optional<fs::path> runProgram(std::string& why) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        why = "the folder of quarn_night cannot be known (/proc/self/exe: " + ec.message() +
              "), and quarn_run is run only from the folder of quarn_night, never by a relative name";
        return std::nullopt;
    }
    if (!self.is_absolute()) {
        why = "the folder of quarn_night cannot be known (/proc/self/exe gives " + self.string() +
              "), and quarn_run is run only from the folder of quarn_night, never by a relative name";
        return std::nullopt;
    }
    const fs::path program = self.parent_path() / "quarn_run";
    if (access(program.c_str(), X_OK) != 0) {
        why = "quarn_run cannot be run from the folder of quarn_night: " + program.string() + ": " +
              std::strerror(errno);
        return std::nullopt;
    }
    return program;
}

class Night {
public:
    explicit Night(Options options) : o_(std::move(options)) {}

    int run() {
        if (!fs::is_directory(o_.server)) {
            id_ = idWithoutLock_.take(o_.server, o_.archive);
            say("started");
            say("the server folder " + o_.server + " is missing: nothing ran");
            return end(false);
        }
        // Taken while the night works: its file names the night, and keeps the ID of the
        // last night for the next.
        quarn::store::ServerLock lock(
            o_.server, [](std::size_t) { return std::string("night"); }, "the night was not started",
            [this](const std::string& before) {
                id_ = nightId(before.substr(0, before.find(' ')), o_.archive);
                return id_ + " in process " + std::to_string(static_cast<long>(getpid())) + ", started " +
                       quarn::store::ServerLock::now();
            });
        if (!lock.held()) {
            const std::string& other = lock.heldBy();
            const auto blank = other.find(' ');
            printLine(std::cerr, "quarn_night: the night was not started: " +
                                     (other.empty() ? std::string("another night")
                                                    : "night " + other.substr(0, blank)) +
                                     " is running on server '" + o_.server + "'" +
                                     (blank == std::string::npos ? std::string() : other.substr(blank)));
            return 1;
        }
        say("started");
        if (!checked()) return end(false);
        bool succeeded = true;
        {
            // The master's SaPassword is the first line of the password file, read by quarn_run
            // from its standard input: the password itself passes through no argument.
            const int passwords = open(o_.passwordFile.c_str(), O_RDONLY | O_CLOEXEC);
            if (passwords < 0) {
                say("cannot read a password from " + o_.passwordFile + ": " + std::strerror(errno) + "; nothing ran");
                return end(false);
            }
            succeeded = runPackage(o_.master, {"--secret-global", "SaPassword"}, passwords);
            close(passwords);
        }
        if (endingSignal == 0) succeeded = runPackage(o_.price, {}, -1) && succeeded;
        if (endingSignal == 0) succeeded = copyLogs() && succeeded;
        return end(succeeded);
    }

private:
    void say(const std::string& text) { printLine(std::cout, "night " + id_ + ": " + text); }

    // What the night checks before it runs anything: the quarn_run that it runs, the password
    // file, the login, and the folders that the stored packages name. False, said in one
    // line, when the night runs nothing.
    bool checked() {
        std::string why;
        const auto program = runProgram(why);
        if (!program) {
            say(why + "; nothing ran");
            return false;
        }
        program_ = *program;
        std::string warning, password;
        try {
            // The runs warn of a password file that others may read.
            password = quarn::terminal::readPasswordFile(o_.passwordFile, warning);
        } catch (const std::exception& e) {
            say(std::string(e.what()) + "; nothing ran");
            return false;
        }
        quarn::tools::NightCheckInput check{o_.server, o_.login, std::move(password), o_.master, o_.price,
                                            o_.exchange, o_.logs, o_.archive};
        quarn::terminal::erase(password);
        try {
            logs_ = quarn::tools::checkNight(check);
        } catch (const std::exception& e) {
            quarn::terminal::erase(check.password);
            say(std::string(e.what()) + "; nothing ran");
            return false;
        }
        quarn::terminal::erase(check.password);
        return true;
    }

    // The last line; on standard error too when the night did not succeed, for cron's mail.
    // An interrupted night ends by its signal, as its caller expects of a program stopped so.
    int end(bool succeeded) {
        if (endingSignal != 0) {
            const int signal = endingSignal;
            const std::string how = "interrupted by " + quarn::tools::signalName(signal);
            say(how);
            printLine(std::cerr, "quarn_night: night " + id_ + " was " + how);
            struct sigaction byDefault{};
            byDefault.sa_handler = SIG_DFL;
            sigaction(signal, &byDefault, nullptr);
            raise(signal);
            return 128 + signal;
        }
        say(succeeded ? "succeeded" : "failed");
        if (!succeeded) printLine(std::cerr, "quarn_night: night " + id_ + " failed");
        return succeeded ? 0 : 1;
    }

    // Runs quarn_run SERVER LOGIN PACKAGE --password-file FILE and the further options, its
    // standard input `input` (or /dev/null), its standard output and error the night's
    // standard output (the null device where the night's was closed: main opened it so).
    // True when it succeeded.
    bool runPackage(const std::string& package, const std::vector<std::string>& more, int input) {
        if (endingSignal != 0) return false;
        const fs::path& program = program_;
        std::vector<std::string> args = {program.string(), o_.server, o_.login, package, "--password-file",
                                         o_.passwordFile};
        args.insert(args.end(), more.begin(), more.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        // The run starts with the signals' default actions and none held back.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (const int s : quarn::tools::kEndingSignals) sigaddset(&defaults, s);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::cout.flush();
        pid_t pid = -1;
        int error = 0;
        {
            SignalsHeld held;
            error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
            if (error == 0) runningChild = pid;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            say("package " + package + " was not run: cannot start " + program.string() + ": " + std::strerror(error));
            return false;
        }
        // Waits for its end without reaping it, so that a signal passed on meanwhile never
        // reaches another process that took its number.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        int status = 0;
        {
            SignalsHeld held;
            runningChild = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (WIFEXITED(status)) return WEXITSTATUS(status) == 0;
        // A run ended by a signal that the night passed on has said so itself.
        if (WIFSIGNALED(status) && endingSignal == 0)
            say("the run of package " + package + " was ended by " + quarn::tools::signalName(WTERMSIG(status)));
        return false;
    }

    // The log folder into ARCHIVE/ID: copied beside it under ID.copying, then renamed, so
    // that the archive holds a night's folder whole or not at all.
    bool copyLogs() {
        const fs::path archive = o_.archive, night = archive / id_, copying = archive / (id_ + ".copying");
        try {
            std::error_code ec;
            fs::create_directories(archive, ec);
            if (ec) throw std::runtime_error("cannot create the archive " + archive.string() + ": " + ec.message());
            if (!quarn::tools::copyFolder(logs_, copying, [] { return endingSignal != 0; })) {
                quarn::tools::removeFolder(copying);
                return false;
            }
            if (std::rename(copying.c_str(), night.c_str()) != 0)
                throw std::runtime_error("cannot rename " + copying.string() + " to " + night.string() + ": " +
                                         std::strerror(errno));
            return true;
        } catch (const std::exception& e) {
            // The half copy goes, also where the copy ran out of descriptors or met the
            // file-size limit: the archive holds a night's folder whole or not at all.
            std::string line = "the log folder " + logs_.string() + " was not copied into " + night.string() + ": " + e.what();
            if (!quarn::tools::removeFolder(copying))
                line += "; its half copy " + copying.string() + " could not be removed: " + std::strerror(errno);
            say(line);
            return false;
        }
    }

    Options o_;
    std::string id_;
    IdWithoutLock idWithoutLock_;
    fs::path program_;  // quarn_run, beside this program
    fs::path logs_;     // the packages' log folder, which the night archives
};

int run(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    for (const auto& arg : args) {
        if (arg == "--version") {
            std::cout << quarn::terminal::versionText("quarn_night");
            return 0;
        }
    }
    Night night(readCommandLine(args));
    return night.run();
}

// The night's status, each failure told in one line.
int exitStatus(const std::vector<std::string>& args) {
    try {
        return run(args);
    } catch (const UsageError& e) {
        return quarn::terminal::usageError("quarn_night", e.what());
    } catch (const std::exception& e) {
        printLine(std::cerr, std::string("quarn_night: ") + e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard stream gets the null device, so that neither the password file nor the
    // lock takes its number, and each run is handed the streams of the night (a closed one as
    // the null device). A file grown past `ulimit -f` (the archive copy) fails its write with
    // "File too large": the half copy is removed and the night ends with its last line.
    quarn::terminal::openClosedStreamsOnNullAndIgnoreSigxfsz();
    // It reads the login's password, to check it before anything runs.
    quarn::terminal::keepSecretsOutOfCoreDumps();
    quarn::tools::useTheMachinesTimeZone();
    // A reader of the night's lines that has gone (a pager that quit) stops nothing: what
    // would go to it is dropped.
    std::signal(SIGPIPE, SIG_IGN);
    catchEndingSignals();
    // Lines that a full disk cuts (the night log) fail the night; a reader who has gone does not.
    quarn::terminal::checkStandardOutput("quarn_night", quarn::terminal::ReaderGone::Ignored);
    return quarn::terminal::finishStandardOutput(exitStatus(std::vector<std::string>(argv + 1, argv + argc)));
}
