#pragma once
// What the tests share: temporary folders, a server folder with a login, running a
// program as a user runs it, and reading a stored package back.
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/package_json.h"

namespace quarn::testing {

// Whether the text holds the part, and the lines that it ends.
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
inline std::size_t linesIn(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

// A fresh folder below the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A server folder with the login "sa" and the password "sa-secret".
struct TestServer {
    TestServer();
    TempDir dir;
    std::filesystem::path folder;
    std::string login = "sa";
    std::string password = "sa-secret";
};

struct ProgramResult {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// Where a program's standard output or error goes: a pipe that the test reads, a pipe
// whose reader has gone before the program writes (a pager that quit), nowhere, the
// descriptor not open (">&-" in a shell), or a device on which every write fails for want of
// space ("> /dev/full", as a full disk fails).
enum class Output { Read, ReaderGone, Closed, Full };
// Where a program's standard input comes from: a pipe that the test feeds, or nowhere, the
// descriptor not open ("<&-" in a shell).
enum class Input { Fed, Closed };
// Runs a program with its arguments (no shell between), feeding the text to its input, its
// standard input, output and error as given.
ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input = "", Output stdoutIs = Output::Read,
                         Output stderrIs = Output::Read, Input stdinIs = Input::Fed);

// An environment variable of the test, and so of the programs that it starts, set to the
// value (removed without one) while the object lives, restored afterwards.
class EnvironmentVariable {
public:
    EnvironmentVariable(std::string name, const std::optional<std::string>& value);
    ~EnvironmentVariable();
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// While it lives, quarn_run takes `zone` (a value in the form of TZ) for the machine's time
// zone in place of /etc/localtime, through QUARN_TEST_MACHINE_TZ; empty: the machine's own.
class MachineTimeZone : public EnvironmentVariable {
public:
    explicit MachineTimeZone(const std::string& zone)
        : EnvironmentVariable("QUARN_TEST_MACHINE_TZ",
                              zone.empty() ? std::nullopt : std::optional<std::string>(zone)) {}
};

// While it lives, the programs that the test starts have `tz` as their TZ, as a caller's
// shell sets it; empty: TZ unset, as under cron.
class CallerTimeZone : public EnvironmentVariable {
public:
    explicit CallerTimeZone(const std::string& tz)
        : EnvironmentVariable("TZ", tz.empty() ? std::nullopt : std::optional<std::string>(tz)) {}
};

// A program started as runProgram starts it, left to run beside the test: its input is fed
// at once, and its output is read when finish() waits for its end (a program that writes
// more than a pipe holds waits for that).
class StartedProgram {
public:
    StartedProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::string& input = "", Output stdoutIs = Output::Read, Output stderrIs = Output::Read,
                   Input stdinIs = Input::Fed);
    // Kills a program that is still running and waits for its end.
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    int pid() const { return pid_; }
    ProgramResult finish();

private:
    int pid_ = -1;
    int out_ = -1, err_ = -1;
    bool finished_ = false;
};

// The user that a program started with `unprivileged` runs as when the tests run as root
// (nobody): root's programs are root's whatever they make of themselves.
constexpr uid_t kUnprivilegedUser = 65534;

// Gives the folder and everything in it to the unprivileged user, when the tests run as root.
void handOver(const std::filesystem::path& folder);

// Runs `f` in a child process, as the unprivileged user when the tests run as root (as the
// test's own user otherwise), and returns the text that `f` returned there; what `f` throws
// comes back as "threw: " and its text.
std::string asUnprivilegedUser(const std::function<std::string()>& f);

// A program on a terminal of its own (a pseudo-terminal), as a user runs it at its prompts:
// what it shows there (its standard output and error), what is typed, how it ends. A program
// still running when the object goes is killed.
class TerminalProgram {
public:
    TerminalProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                    bool unprivileged = false);
    ~TerminalProgram();
    TerminalProgram(const TerminalProgram&) = delete;
    TerminalProgram& operator=(const TerminalProgram&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& shown() const { return shown_; }
    bool echoes() const;
    void type(const std::string& text);
    // Waits until what the terminal shows satisfies `ready` and the terminal no longer echoes
    // (a prompt for a password stands); false when that has not come after `seconds`.
    bool waitFor(const std::function<bool(const std::string& shown)>& ready, int seconds = 10);
    // The same for the text of a prompt, shown at or after `from`.
    bool waitForPrompt(const std::string& text, std::size_t from = 0, int seconds = 10);
    // The wait status once the program has ended, all that it showed read; -1 (a test failure)
    // when it has not ended after `seconds`.
    int wait(int seconds = 10);

private:
    // Reads what the program wrote, waiting for it up to the time given.
    void read(int milliseconds);
    int master_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string shown_;
};

// The server folder made as the store wrote it before logins had rights (its first layout): its
// logins without the administrator flag, no hash for unknown logins, layout 0; its packages kept.
void toFirstLayout(const std::filesystem::path& folder);
// Runs the SQL on the server database `file` (server.db, or a database of the folder) in a
// child process that then ends without closing its connection, as a writer killed after its
// commit leaves it: the write waits in the file's -wal file (with its -shm file beside it),
// not yet folded into the file.
void leaveWriteInWal(const std::filesystem::path& file, const std::string& sql);
// Runs the SQL on the database `file` through a connection of its own, closed again.
void execOn(const std::filesystem::path& file, const std::string& sql);
// Every file below the folder with its bytes, by its path below the folder (each folder by its
// path and "/"): two listings differ when a file was changed, made or removed.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& folder);

// Stores the package "Loader" on the server: its one step, "Load_Step" (task "Load"), loads
// the package `name` through DTS.Package and executes it `times` times, one run after the other.
// A package `name` of one step, Load_Step (disabled where asked), whose ActiveX script task Load
// runs `script` from its function Main.
dts::ObjectPtr scriptStepPackage(const std::string& name, const std::string& script, bool disabled = false);
void storeLoaderPackage(const TestServer& server, const std::string& name, int times = 1);

// The stored package (newest version) as its JSON document, secrets masked.
dts::Json storedPackage(const TestServer& server, const std::string& name);
// The text of the package's newest version as the server's database holds it (secrets
// sealed), and that text replaced, as a damaged disk or a hand at the database leaves it.
std::string storedText(const TestServer& server, const std::string& name);
void replaceStoredText(const TestServer& server, const std::string& name, const std::string& text);
// Adds `count` versions of the package `name`, each holding the stored text and stored by the
// login `owner`, as a hand at the server's database (or a long history) leaves them.
void insertStoredVersions(const TestServer& server, const std::string& name, const std::string& text,
                          const std::string& owner, int count = 1);
// The stored text with the package's own Name property set to `name`.
std::string withPackageName(const std::string& stored, const std::string& name);
// Stored texts damaged on purpose: the first connection's ID property given that type and
// number (JSON text), and child objects nested `levels` deep below the package.
std::string withConnectionId(const std::string& stored, const std::string& type, const std::string& number);
std::string withNestedChildren(const std::string& stored, std::size_t levels);

// Reading the JSON document: the value of a property (null when not set), the items
// of a collection, the one child object of that name.
const dts::Json& prop(const dts::Json& object, const std::string& name);
const dts::Json& items(const dts::Json& object, const std::string& collection);
const dts::Json& child(const dts::Json& object, const std::string& name);
// The property names of an object in stored order.
std::vector<std::string> propertyNames(const dts::Json& object);
// The item of a collection whose Name is that name.
const dts::Json& itemNamed(const dts::Json& object, const std::string& collection, const std::string& name);
// The custom task of the task of that name.
const dts::Json& customTask(const dts::Json& package, const std::string& taskName);

// Splits a text at CR LF.
std::vector<std::string> crlfLines(const std::string& text);
// Splits a text at its line breaks (LF), as a program's output reads.
std::vector<std::string> lines(const std::string& text);

// While it lives, the programs that the test starts (runProgram, StartedProgram) may map no
// more than `bytes` of address space, as under `ulimit -v`: the limit is set in the started
// program alone. A sanitizer's shadow memory needs far more: there applies() is false and the
// programs run without the limit.
class ProgramMemoryLimit {
public:
    explicit ProgramMemoryLimit(rlim_t bytes);
    ~ProgramMemoryLimit();
    ProgramMemoryLimit(const ProgramMemoryLimit&) = delete;
    ProgramMemoryLimit& operator=(const ProgramMemoryLimit&) = delete;
    static bool applies();
    // The limit that the programs started now get, if any.
    static std::optional<rlim_t> current();

private:
    std::optional<rlim_t> previous_;
};

// A memory cgroup (cgroup v1's memory controller) limited to `bytes`, made while the object
// lives as a child of the test's own memory cgroup, so that what limits the test limits it
// too; removed afterwards. Programs run inside it through enter(): runProgram("/bin/sh",
// cgroup.enter(program, args)) as a service with MemoryMax= or a container would run them.
// Making one needs root's rights and a writable memory controller: where it cannot be made,
// made() is false and whyNot() says why.
class MemoryCgroup {
public:
    explicit MemoryCgroup(std::size_t bytes);
    ~MemoryCgroup();
    MemoryCgroup(const MemoryCgroup&) = delete;
    MemoryCgroup& operator=(const MemoryCgroup&) = delete;
    bool made() const { return !folder_.empty(); }
    const std::string& whyNot() const { return whyNot_; }
    // The arguments of /bin/sh that move the shell into the cgroup and run the program there.
    std::vector<std::string> enter(const std::filesystem::path& program, const std::vector<std::string>& args) const;

private:
    std::filesystem::path folder_;
    std::string whyNot_;
};

// While it lives, the programs that the test starts (runProgram, StartedProgram) get this limit
// of the resource (RLIMIT_FSIZE, RLIMIT_NOFILE: `ulimit -f`, `ulimit -n`), set in the started
// program alone, as a shell's `ulimit` sets it for the commands that follow; such a program
// inherits no descriptor of the test beyond its three streams. Every started program begins
// with SIGXFSZ at its default action, as one started from a shell does.
class ProgramResourceLimit {
public:
    ProgramResourceLimit(int resource, rlim_t value);
    ~ProgramResourceLimit();
    ProgramResourceLimit(const ProgramResourceLimit&) = delete;
    ProgramResourceLimit& operator=(const ProgramResourceLimit&) = delete;
};

// While it lives, the programs that the test starts (runProgram, StartedProgram) start with this
// umask, as a shell's `umask` sets it for the commands that follow; the test keeps its own.
class ProgramUmask {
public:
    explicit ProgramUmask(mode_t mask);
    ~ProgramUmask();
    ProgramUmask(const ProgramUmask&) = delete;
    ProgramUmask& operator=(const ProgramUmask&) = delete;

private:
    std::optional<mode_t> previous_;
};

// The folder mounted read-only on itself while the object lives, for the test and the programs
// that it starts (in the mount namespace of the test's own, as SmallFileSystem). Where that
// cannot be done (no root's rights), mounted() is false and the folder stays writable.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const std::filesystem::path& folder);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

// While it lives, the programs that the test starts (runProgram, StartedProgram) have a stack
// of `bytes`, as under `ulimit -s` (a ProgramResourceLimit of RLIMIT_STACK). A sanitizer's
// frames are several times larger: there applies() is false and the programs run with the
// stack they would have.
class ProgramStackLimit {
public:
    explicit ProgramStackLimit(rlim_t bytes);
    ProgramStackLimit(const ProgramStackLimit&) = delete;
    ProgramStackLimit& operator=(const ProgramStackLimit&) = delete;
    static bool applies() { return ProgramMemoryLimit::applies(); }

private:
    std::optional<ProgramResourceLimit> limit_;
};

// A small file system (tmpfs) of `bytes`, and of `inodes` files and folders where that is not
// 0, mounted on the folder while the object lives, for the test and the programs that it starts
// (in a mount namespace of the test's own). Mounting needs root's rights: where it cannot be
// done, mounted() is false and the folder is an ordinary one.
class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path& folder, std::size_t bytes, std::size_t inodes = 0);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }
    // Fills the space that is left with a file of its own, to the last byte.
    void fill() const;
    // Uses up the inodes that are left with empty files.
    void useInodes() const;

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

// While it lives, the process may write no file beyond this size: a write that would go
// past it fails with "File too large", as on a full disk (the signal it would raise is
// ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// The shared set-up of a test suite, run once from its SetUpTestSuite. GoogleTest skips every
// test of a suite whose SetUpTestSuite fails, and CTest counts a skipped test as one that did
// not run; run() keeps the set-up's failures instead (a failed assertion, an exception), and
// check(), called from the fixture's SetUp, fails each test of the suite with them.
class SuiteSetUp {
public:
    void run(const std::function<void()>& setUp);
    void check() const;
    bool failed() const { return !failures_.empty(); }

private:
    std::string failures_;
};

}  // namespace quarn::testing
