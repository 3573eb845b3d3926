#include "tests/support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "store/server.h"

extern char** environ;

namespace quarn::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("quarn-test-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

TestServer::TestServer() : folder(dir / "server") { store::Server::create(folder, login, password); }

namespace {

// In a started program's child before its exec: the signals at their default actions. Those
// that end a program, as from a shell's command line, whatever the tests were started with
// (nohup, a background job of a script, a CI runner that ignores SIGHUP or SIGINT): a program
// keeps an ignored signal ignored, and a test that signals it would meet no handler. Safe after fork.
void atTheirDefaults(std::initializer_list<int> signals) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (const int signal : signals) sigaction(signal, &byDefault, nullptr);
}
void endingSignalsAtTheirDefaults() { atTheirDefaults({SIGHUP, SIGINT, SIGTERM}); }

// The limits that ProgramResourceLimit sets for the programs started now, each with its hard
// limit as the test has it.
std::vector<std::pair<int, rlim_t>>& resourceLimits() {
    static std::vector<std::pair<int, rlim_t>> limits;
    return limits;
}

std::vector<std::pair<int, rlimit>> programResourceLimits() {
    std::vector<std::pair<int, rlimit>> result;
    for (const auto& [resource, value] : resourceLimits()) {
        rlimit limit{};
        getrlimit(resource, &limit);
        limit.rlim_cur = std::min(value, limit.rlim_max);
        result.emplace_back(resource, limit);
    }
    return result;
}

// The umask that ProgramUmask sets for the programs started now, if any.
std::optional<mode_t>& programUmask() {
    static std::optional<mode_t> mask;
    return mask;
}

}  // namespace

ProgramResourceLimit::ProgramResourceLimit(int resource, rlim_t value) { resourceLimits().emplace_back(resource, value); }

MemoryCgroup::MemoryCgroup(std::size_t bytes) {
    if (geteuid() != 0) {
        whyNot_ = "making a memory cgroup needs root's rights";
        return;
    }
    // The memory controller's mount (v1), and the test's cgroup on it.
    std::filesystem::path mountPoint;
    {
        std::ifstream in("/proc/self/mountinfo");
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string id, parent, device, root, point, options, word, type, source, superOptions;
            if (!(fields >> id >> parent >> device >> root >> point >> options)) continue;
            while (fields >> word && word != "-") {}
            if (!(fields >> type >> source >> superOptions) || type != "cgroup" || root != "/") continue;
            if (("," + superOptions + ",").find(",memory,") != std::string::npos) mountPoint = point;
        }
    }
    std::string own;
    {
        std::ifstream in("/proc/self/cgroup");
        for (std::string line; std::getline(in, line);) {
            const auto first = line.find(':'), second = line.find(':', first + 1);
            if (first == std::string::npos || second == std::string::npos) continue;
            if (("," + line.substr(first + 1, second - first - 1) + ",").find(",memory,") != std::string::npos)
                own = line.substr(second + 1);
        }
    }
    if (mountPoint.empty() || own.empty()) {
        whyNot_ = "this machine mounts no memory controller of cgroup v1";
        return;
    }
    const std::filesystem::path folder = mountPoint / std::filesystem::path(own).relative_path() /
                                         ("quarn-test-" + std::to_string(getpid()) + "-" + std::to_string(std::rand()));
    std::error_code ec;
    if (!std::filesystem::create_directory(folder, ec)) {
        whyNot_ = "cannot make the memory cgroup " + folder.string() + ": " + ec.message();
        return;
    }
    std::ofstream limit(folder / "memory.limit_in_bytes");
    limit << bytes << std::flush;
    if (!limit) {
        std::filesystem::remove(folder, ec);
        whyNot_ = "cannot limit the memory of the cgroup " + folder.string();
        return;
    }
    folder_ = folder;
}

MemoryCgroup::~MemoryCgroup() {
    std::error_code ec;
    if (made()) std::filesystem::remove(folder_, ec);
}

std::vector<std::string> MemoryCgroup::enter(const std::filesystem::path& program, const std::vector<std::string>& args) const {
    std::vector<std::string> shellArgs{"-c", "echo $$ > \"$0\" && exec \"$@\"", (folder_ / "cgroup.procs").string(),
                                       program.string()};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return shellArgs;
}

ProgramUmask::ProgramUmask(mode_t mask) : previous_(programUmask()) { programUmask() = mask; }

ProgramUmask::~ProgramUmask() { programUmask() = previous_; }

ProgramResourceLimit::~ProgramResourceLimit() { resourceLimits().pop_back(); }

StartedProgram::StartedProgram(const fs::path& program, const std::vector<std::string>& args, const std::string& input,
                               Output stdoutIs, Output stderrIs, Input stdinIs) {
    // A program that ends without reading all of its input (a refused login) must not end
    // the test with SIGPIPE: the write fails instead and the rest of the input is dropped.
    // The program itself starts with the default action.
    static const bool pipeSignalIgnored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)pipeSignalIgnored;
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
    std::vector<std::string> argvStore;
    argvStore.push_back(program.string());
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::optional<rlim_t> memoryLimit = ProgramMemoryLimit::current();
    const std::vector<std::pair<int, rlimit>> limits = programResourceLimits();
    const std::optional<mode_t> mask = programUmask();
    rlimit addressSpace{};
    getrlimit(RLIMIT_AS, &addressSpace);
    if (memoryLimit) addressSpace.rlim_cur = std::min(*memoryLimit, addressSpace.rlim_max);

    // The child takes only calls that are safe between fork and exec (the test may run
    // threads): its descriptors, the default action of SIGPIPE, its memory limit, the program.
    // It tells why it could not start through a pipe that its exec closes: once that is
    // closed, the process is the program (as after posix_spawn), no longer a copy of the test.
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        close(started[0]);
        if (stdinIs == Input::Closed) close(0);
        else dup2(in[0], 0);
        const std::pair<int, Output> outputs[] = {{1, stdoutIs}, {2, stderrIs}};
        for (const auto& [fd, how] : outputs) {
            if (how == Output::Closed) {
                close(fd);
            } else if (how == Output::Full) {
                const int full = open("/dev/full", O_WRONLY);
                if (full < 0 || dup2(full, fd) < 0) _exit(127);
                close(full);
            } else {
                dup2(fd == 1 ? out[1] : err[1], fd);
            }
        }
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        atTheirDefaults({SIGPIPE, SIGXFSZ});
        endingSignalsAtTheirDefaults();
        // Under a limit the program starts with its three streams alone, as from a shell: a
        // descriptor that the test process holds (one that ctest hands it) would count against it.
        if (!limits.empty()) {
            if (started[1] > 3) close_range(3, static_cast<unsigned>(started[1]) - 1, 0);
            close_range(static_cast<unsigned>(started[1]) + 1, ~0U, 0);
        }
        if (mask) umask(*mask);
        bool limited = true;
        for (const auto& [resource, limit] : limits) limited = limited && setrlimit(resource, &limit) == 0;
        if (limited && (!memoryLimit || setrlimit(RLIMIT_AS, &addressSpace) == 0)) execve(argv[0], argv.data(), environ);
        const int error = errno;
        [[maybe_unused]] const auto told = write(started[1], &error, sizeof error);
        _exit(127);
    }
    const int forkError = pid < 0 ? errno : 0;
    close(started[1]);
    int error = forkError;
    const bool notStarted = pid < 0 || read(started[0], &error, sizeof error) == static_cast<ssize_t>(sizeof error);
    close(started[0]);
    if (pid > 0 && notStarted) waitpid(pid, nullptr, 0);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // An output whose reader has gone: the program's writes to it fail with a broken pipe.
    // An output that goes elsewhere is read as one that the program closed at once.
    if (stdoutIs == Output::ReaderGone) close(out[0]);
    if (stderrIs == Output::ReaderGone) close(err[0]);
    if (notStarted) {
        close(in[1]);
        if (stdoutIs != Output::ReaderGone) close(out[0]);
        if (stderrIs != Output::ReaderGone) close(err[0]);
        throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(error));
    }
    pid_ = pid;
    out_ = stdoutIs == Output::ReaderGone ? -1 : out[0];
    err_ = stderrIs == Output::ReaderGone ? -1 : err[0];
    // Feed the input.
    std::size_t written = 0;
    while (written < input.size()) {
        ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    close(in[1]);
}

StartedProgram::~StartedProgram() {
    if (finished_) return;
    kill(pid_, SIGKILL);
    finish();
}

ProgramResult StartedProgram::finish() {
    ProgramResult result;
    if (finished_) return result;
    finished_ = true;
    // Read both outputs until they close (an output whose reader has gone was closed at the start).
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    int open = (fds[0].fd >= 0) + (fds[1].fd >= 0);
    char buf[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    for (const auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid_, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

EnvironmentVariable::EnvironmentVariable(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

EnvironmentVariable::~EnvironmentVariable() {
    if (previous_) ::setenv(name_.c_str(), previous_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

ProgramResult runProgram(const fs::path& program, const std::vector<std::string>& args, const std::string& input,
                         Output stdoutIs, Output stderrIs, Input stdinIs) {
    return StartedProgram(program, args, input, stdoutIs, stderrIs, stdinIs).finish();
}

namespace {

// Drops root's rights in a child process: no supplementary group, then the group and the user.
bool becomeUnprivileged() {
    if (getuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(kUnprivilegedUser) == 0 && setuid(kUnprivilegedUser) == 0;
}

}  // namespace

void handOver(const fs::path& folder) {
    if (getuid() != 0) return;
    ASSERT_EQ(lchown(folder.c_str(), kUnprivilegedUser, kUnprivilegedUser), 0) << folder;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(lchown(entry.path().c_str(), kUnprivilegedUser, kUnprivilegedUser), 0) << entry.path();
}

std::string asUnprivilegedUser(const std::function<std::string()>& f) {
    int result[2];
    if (pipe(result) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(result[0]);
        std::string text;
        if (!becomeUnprivileged()) {
            text = "threw: the unprivileged user cannot be taken";
        } else {
            try {
                text = f();
            } catch (const std::exception& e) {
                text = std::string("threw: ") + e.what();
            }
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(result[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(result[1]);
        // No destructor, no handler of the test's own: the parent goes on with them.
        _exit(0);
    }
    close(result[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(result[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(result[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "the unprivileged child ended with " << status;
    return text;
}

TerminalProgram::TerminalProgram(const fs::path& program, const std::vector<std::string>& args, bool unprivileged) {
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
        if (unprivileged && !becomeUnprivileged()) _exit(126);
        endingSignalsAtTheirDefaults();
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid_ < 0) ADD_FAILURE() << "no pseudo-terminal";
}

TerminalProgram::~TerminalProgram() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

bool TerminalProgram::echoes() const {
    termios mode{};
    return tcgetattr(master_, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
}

void TerminalProgram::type(const std::string& text) {
    if (write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE() << "write";
}

bool TerminalProgram::waitFor(const std::function<bool(const std::string&)>& ready, int seconds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < giveUp) {
        read(100);
        if (ready(shown_) && !echoes()) return true;
    }
    return false;
}

bool TerminalProgram::waitForPrompt(const std::string& text, std::size_t from, int seconds) {
    return waitFor([&](const std::string& shown) { return shown.find(text, from) != std::string::npos; }, seconds);
}

int TerminalProgram::wait(int seconds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < giveUp) {
        read(100);
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            // What it wrote last, still on its way through the terminal.
            for (std::size_t before = shown_.size() + 1; before != shown_.size();) {
                before = shown_.size();
                read(0);
            }
            return status;
        }
    }
    ADD_FAILURE() << "the program did not end: " << shown_;
    return -1;
}

// A terminal that the program has closed answers at once: it is looked at again a little later.
void TerminalProgram::read(int milliseconds) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, milliseconds) > 0) {
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) shown_.append(buf, static_cast<std::size_t>(n));
        else if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

dts::ObjectPtr scriptStepPackage(const std::string& name, const std::string& script, bool disabled) {
    auto pkg = dts::Object::newPackage();
    pkg->put("Name", dts::Value::Text(name));
    auto& tasks = pkg->collection("Tasks");
    auto task = tasks.New("DTSActiveScriptTask");
    auto custom = task->child("CustomTask");
    custom->put("Name", dts::Value::Text("Load"));
    custom->put("ActiveXScript", dts::Value::Text(script));
    custom->put("FunctionName", dts::Value::Text("Main"));
    tasks.Add(task);
    auto& steps = pkg->collection("Steps");
    auto step = steps.New();
    step->put("Name", dts::Value::Text("Load_Step"));
    step->put("TaskName", dts::Value::Text("Load"));
    step->put("ExecutionStatus", dts::Value::I4(1));
    if (disabled) step->put("DisableStep", dts::Value::Bool(true));
    steps.Add(step);
    return pkg;
}

void storeLoaderPackage(const TestServer& server, const std::string& name, int times) {
    // LoadFromSQLServer on the script's line 4, whatever `times` is.
    const std::string script = "Function Main()\r\nDim p, i\r\nFor i = 1 To " + std::to_string(times) +
                               ": Set p = CreateObject(\"DTS.Package\")\r\np.LoadFromSQLServer \"" +
                               server.folder.string() + "\", \"" + server.login + "\", \"" + server.password +
                               "\", 0, \"\", \"\", \"\", \"" + name +
                               "\", Nothing\r\np.Execute\r\nNext\r\nMain = DTSTaskExecResult_Success\r\nEnd Function";
    store::Server(server.folder).savePackage(*scriptStepPackage("Loader", script), server.login, server.password);
}

dts::Json storedPackage(const TestServer& server, const std::string& name) {
    return store::Server(server.folder).showPackage(name)["package"];
}

namespace {

// A connection of the test's own to the database `file`, waiting for other writers; `error` says
// why it could not be opened (the connection then still to be closed).
sqlite3* openReadWrite(const std::filesystem::path& file, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        error = "cannot open " + file.string();
    else
        sqlite3_busy_timeout(db, 30000);
    return db;
}

// Opens the database and runs the SQL on it: the connection, or a failure of the test's own.
sqlite3* openAndRun(const std::filesystem::path& file, const std::string& sql, std::string& error) {
    sqlite3* db = openReadWrite(file, error);
    if (!error.empty()) return db;
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) error = file.string() + ": " + (err ? err : "");
    sqlite3_free(err);
    return db;
}

// One statement on the server's own database, its first column of the first row returned.
std::string onServerDatabase(const TestServer& server, const std::string& sql, const std::vector<std::string>& args) {
    std::string opening;
    sqlite3* db = openReadWrite(server.folder / "server.db", opening);
    if (!opening.empty()) {
        sqlite3_close(db);
        throw std::runtime_error(opening);
    }
    sqlite3_stmt* st = nullptr;
    std::string result, error;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        for (std::size_t i = 0; i < args.size(); ++i)
            sqlite3_bind_text(st, static_cast<int>(i + 1), args[i].data(), static_cast<int>(args[i].size()),
                              SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(st, 0));
            if (p) result.assign(p, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        } else if (rc != SQLITE_DONE) {
            error = sqlite3_errmsg(db);
        }
    } else {
        error = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (!error.empty()) throw std::runtime_error("server database of " + server.folder.string() + ": " + error);
    return result;
}

}  // namespace

void toFirstLayout(const std::filesystem::path& folder) {
    execOn(folder / "server.db",
           "ALTER TABLE logins DROP COLUMN is_admin; DROP TABLE unknown_login; PRAGMA user_version = 0;");
}

void execOn(const std::filesystem::path& file, const std::string& sql) {
    std::string error;
    sqlite3_close(openAndRun(file, sql, error));
    if (!error.empty()) throw std::runtime_error(error);
}

void leaveWriteInWal(const std::filesystem::path& file, const std::string& sql) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        std::string error;
        openAndRun(file, "PRAGMA wal_autocheckpoint = 0; " + sql, error);
        // No close, no checkpoint: the write stays in the -wal file.
        _exit(error.empty() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the write could not be left in " + file.string() + "-wal");
}

std::map<std::string, std::string> filesBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = std::filesystem::relative(e.path(), folder).string();
        if (e.is_directory()) files[path + "/"] = "";
        else {
            std::ifstream in(e.path(), std::ios::binary);
            files[path] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return files;
}

std::string storedText(const TestServer& server, const std::string& name) {
    return onServerDatabase(server, "SELECT packagedata FROM sysdtspackages WHERE name = ? ORDER BY seq DESC LIMIT 1",
                            {name});
}

void replaceStoredText(const TestServer& server, const std::string& name, const std::string& text) {
    onServerDatabase(server,
                     "UPDATE sysdtspackages SET packagedata = ?1 WHERE seq = "
                     "(SELECT MAX(seq) FROM sysdtspackages WHERE name = ?2)",
                     {text, name});
}

void insertStoredVersions(const TestServer& server, const std::string& name, const std::string& text,
                          const std::string& owner, int count) {
    onServerDatabase(server,
                     "INSERT INTO sysdtspackages(name, id, versionid, createdate, owner, packagedata)"
                     " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < CAST(?4 AS INTEGER))"
                     " SELECT ?1, '{inserted}', '{inserted-' || lower(hex(randomblob(8))) || '}',"
                     " '2026-01-01 00:00:00.000', ?2, ?3 FROM n",
                     {name, owner, text, std::to_string(count)});
}

std::string withPackageName(const std::string& stored, const std::string& name) {
    dts::Json doc = dts::Json::parse(stored);
    for (auto& p : doc.at("package").at("properties"))
        if (p.at("name") == "Name") p["value"] = name;
    return doc.dump();
}

std::string withConnectionId(const std::string& stored, const std::string& type, const std::string& number) {
    dts::Json doc = dts::Json::parse(stored);
    for (auto& c : doc.at("package").at("collections"))
        if (c.at("name") == "Connections")
            for (auto& p : c.at("items").at(0).at("properties"))
                if (p.at("name") == "ID") {
                    p["type"] = type;
                    p["value"] = dts::Json::parse(number);
                }
    return doc.dump();
}

std::string withNestedChildren(const std::string& stored, std::size_t levels) {
    std::string chain;
    for (std::size_t i = 0; i < levels; ++i)
        chain += R"({"class":"Package","properties":[],"children":[{"name":"CustomTask","object":)";
    chain += R"({"class":"Package","properties":[],"collections":[]})";
    for (std::size_t i = 0; i < levels; ++i) chain += R"(}],"collections":[]})";
    std::string text = stored;
    const std::string root = R"("package":{)";
    const auto at = text.find(root);
    if (at == std::string::npos) throw std::runtime_error("the stored text has no package");
    text.insert(at + root.size(), R"("children":[{"name":"CustomTask","object":)" + chain + "}],");
    return text;
}

const dts::Json& prop(const dts::Json& object, const std::string& name) {
    static const dts::Json null;
    for (const auto& p : object.at("properties"))
        if (p.at("name") == name) return p.contains("value") ? p.at("value") : null;
    return null;
}

const dts::Json& items(const dts::Json& object, const std::string& collection) {
    for (const auto& c : object.at("collections"))
        if (c.at("name") == collection) return c.at("items");
    throw std::runtime_error("no collection " + collection);
}

const dts::Json& child(const dts::Json& object, const std::string& name) {
    for (const auto& c : object.at("children"))
        if (c.at("name") == name) return c.at("object");
    throw std::runtime_error("no child " + name);
}

std::vector<std::string> propertyNames(const dts::Json& object) {
    std::vector<std::string> out;
    for (const auto& p : object.at("properties")) out.push_back(p.at("name"));
    return out;
}

const dts::Json& itemNamed(const dts::Json& object, const std::string& collection, const std::string& name) {
    for (const auto& item : items(object, collection))
        if (prop(item, "Name") == name) return item;
    throw std::runtime_error("no item " + name + " in " + collection);
}

const dts::Json& customTask(const dts::Json& package, const std::string& taskName) {
    for (const auto& task : items(package, "Tasks")) {
        const auto& custom = child(task, "CustomTask");
        if (prop(custom, "Name") == taskName) return custom;
    }
    throw std::runtime_error("no task " + taskName);
}

std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = text.find("\r\n", start);
        if (pos == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, pos - start));
        start = pos + 2;
    }
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
}

namespace {

std::optional<rlim_t>& programMemoryLimit() {
    static std::optional<rlim_t> limit;
    return limit;
}

}  // namespace

ProgramMemoryLimit::ProgramMemoryLimit(rlim_t bytes) : previous_(programMemoryLimit()) {
    if (applies()) programMemoryLimit() = bytes;
}

ProgramMemoryLimit::~ProgramMemoryLimit() { programMemoryLimit() = previous_; }

bool ProgramMemoryLimit::applies() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}

std::optional<rlim_t> ProgramMemoryLimit::current() { return programMemoryLimit(); }

namespace {

// A mount namespace of the test's own, its mounts private: what it mounts is seen by the test
// and the programs it starts, and goes with the test's process whatever happens.
bool ownMountNamespace() {
    static const bool own = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return own;
}

}  // namespace

ReadOnlyMount::ReadOnlyMount(const fs::path& folder) : folder_(folder) {
    if (!ownMountNamespace()) return;
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    mounted_ = true;
    if (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        umount2(folder.c_str(), MNT_DETACH);
        mounted_ = false;
    }
}

ReadOnlyMount::~ReadOnlyMount() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

ProgramStackLimit::ProgramStackLimit(rlim_t bytes) {
    if (applies()) limit_.emplace(RLIMIT_STACK, bytes);
}

SmallFileSystem::SmallFileSystem(const fs::path& folder, std::size_t bytes, std::size_t inodes) : folder_(folder) {
    if (!ownMountNamespace()) return;
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (inodes > 0) options += ",nr_inodes=" + std::to_string(inodes);
    mounted_ = !ec && mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

void SmallFileSystem::fill() const {
    const fs::path filler = folder_ / "filler";
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const std::string block(4096, 'f');
    for (std::size_t size = block.size(); size > 0; size /= 2)
        while (write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    close(fd);
}

void SmallFileSystem::useInodes() const {
    for (int i = 0;; ++i) {
        const int fd = open((folder_ / ("inode" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return;
        close(fd);
    }
}

void SuiteSetUp::run(const std::function<void()>& setUp) {
    failures_.clear();
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        try {
            setUp();
        } catch (const std::exception& e) {
            failures_ += std::string("the suite's set-up threw: ") + e.what() + "\n";
        } catch (...) {
            failures_ += "the suite's set-up threw an exception that is no std::exception\n";
        }
    }
    for (int i = 0; i < results.size(); ++i) {
        const auto& r = results.GetTestPartResult(i);
        if (!r.failed()) continue;
        failures_ += std::string(r.file_name() ? r.file_name() : "?") + ":" + std::to_string(r.line_number()) + ": " +
                     r.message() + "\n";
    }
}

void SuiteSetUp::check() const {
    if (failed()) GTEST_FAIL() << "the suite's shared set-up failed:\n" << failures_;
}

}  // namespace quarn::testing
