#pragma once
// Runs a stored package on this machine: its steps by their precedence constraints,
// its tasks (ActiveX script, data pump, data-driven query, ExecuteSQL) against the
// databases of the embedded server and the ERP export files.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/object.h"
#include "runner/row_counts.h"
#include "vbs/vbs.h"

namespace quarn::runner {

struct RunOptions {
    // The server the package was loaded from: connections to "(local)" reach it, and the
    // run holds the package's lock there (see runPackage).
    std::filesystem::path localServer;
    // Global variables set for this run, over the values the package stores.
    std::vector<std::pair<std::string, vbs::Value>> globals;
    // A data task commits its writes every this many source rows, and at its end
    // (a data pump's InsertCommitSize, where it gives one, takes precedence).
    long commitEvery = 1000;
    // Locale, clock and time zone of the scripts (defaults: en-US, the system's).
    std::shared_ptr<vbs::Runtime> runtime;
    // Where the run reports its progress for a person watching it, one line at a time
    // (from the steps' threads): each step's start and end, and a data task's rows every
    // ProgressRowCount rows. Empty: the run reports no progress.
    std::function<void(const std::string&)> progress;
    // A data task reports its rows at most once in this interval.
    std::chrono::milliseconds progressInterval{1000};
    // Set for a package that a script of the run launched: its progress lines name it.
    bool launchedByScript = false;
};

// A step's outcome, with what it did with its rows.
struct StepOutcome : RowCounts {
    std::string name;
    std::string description;
    bool ran = false;        // false: disabled, or its constraints were never met
    bool succeeded = false;
    std::string error;       // why it failed
    // The global variable that kept the step's script from running its package (a switch
    // of the master that is off); empty for a step that did its work.
    std::string offSwitch;
};

// "skipped by its switch NAME, which is off": what the summary, the progress line and the
// package log say of a step whose switch kept it from running its package.
std::string skippedBySwitch(const std::string& offSwitch);

struct RunResult {
    std::string package;
    bool succeeded = false;  // every step that ran succeeded, and every step ran
    // Why the package log (LogFileName) is not complete: a folder in its place, its folder
    // missing at the run's end, a failed write. Empty when it was written, or the package
    // has none. It fails the run only where the package stores FailPackageOnLogFailure True.
    std::string logFailure;
    std::vector<StepOutcome> steps;  // in the order the package lists them
    // The packages that the run's scripts loaded and ran through "DTS.Package" (and
    // those that these ran in turn), in the order they finished. A script reads no
    // result of them, so their failures do not fail the steps that ran them.
    std::vector<RunResult> packagesRun;
};

// Whether a global variable's name marks its value as a password: the name holds "password",
// in any case.
bool namesPassword(std::string_view globalName);

// The global variables that the package's scripts read as passwords and that it stores
// empty: their names mark a password (namesPassword), and a script names them in quotes. A run that is
// not given them logs in with an empty password.
std::vector<std::string> secretGlobalsNeeded(const dts::Object& package);

// Whether the run and every package that it ran succeeded.
bool wholeRunSucceeded(const RunResult& result);

// A property of a connection as text, as a run reads it: its own property (`property`), or else
// its OLE DB property (`oleDbName`); empty where it has neither.
std::string connectionText(const dts::Object& conn, std::string_view property, std::string_view oleDbName);

// The server folder that a database connection reaches: its data source, or `localServer` where
// that is "(local)" (the server folder that the package was loaded from); empty where it names
// none.
std::filesystem::path connectionServer(const dts::Object& conn, const std::filesystem::path& localServer);

// An export file that a data task of the package reads, as its run opens it ("/" where the
// package writes "\"): the tasks of the steps that run (a disabled step's are not read).
struct SourceFile {
    std::string task;  // the task's name
    std::string path;
};
std::vector<SourceFile> sourceFiles(const dts::Object& package);

// A package that a script of a run would load through "DTS.Package", and where from: what the
// script passes to LoadFromSQLServer, as the run evaluates it.
struct ScriptLoad {
    std::string task;        // the task whose script loads it: its description, else its name
    std::string server;      // the server folder that the script names
    std::string login;       // the login as which the script loads it
    std::string name;        // the package's name
    dts::ObjectPtr package;  // as the store loads it for the run; null where it does not
    std::string error;       // why the store does not load it, in the words that fail the run's step
    // The step's switch: a global variable that the script names in double quotes and that the
    // package stores as a Boolean or a number (as the master's RunImport... ); empty where none.
    std::string switchName;
};

// Whether a server folder that a script names may be opened.
using ServerFolderCheck = std::function<bool(const std::string& server)>;

// A step whose script fails in the dry run where its run would fail too (see scriptLoads).
struct ScriptFailure {
    std::string step;   // the step's name
    std::string task;   // its task: the description, else the name
    std::string error;  // in the words that fail the run's step
    // The global variable that the script's line in error names in double quotes (the first
    // there, as DTSGlobalVariables("NAME") reads it), and the value that it held; empty where
    // the line names none, or the error gives no line.
    std::string global;
    vbs::Value value;
};

// What the dry run of a package's scripts found.
struct DryRun {
    std::vector<ScriptLoad> loads;
    std::vector<ScriptFailure> failures;
    // The task whose script the runtime's stop or deadline ended (vbs::Runtime::stop): no script
    // ran after it. Empty where none was ended so.
    std::string stoppedIn;
    bool pastDeadline = false;  // the deadline ended it, not the stop
};

// The packages that the run of `package` with `options` would load through "DTS.Package", in
// the order its steps list them: the script of each step that is not disabled and creates a
// "DTS.Package" runs as in the run, with the run's global variables (and the runtime of
// `options`, its stop and deadline), but each package that it loads is only loaded, not run,
// and the script may not create a FileSystemObject. Each server folder is opened only to read
// it, and only where `opens` says so: a load from a folder that it refuses is kept with its
// server and name, without a package or an error, and takes the script where its run may not
// go. A script that fails on the way has loaded
// what it loaded before. Its failure is one that its run would meet at the same place, and is
// kept, unless the dry run may have led it elsewhere: the script asked for a FileSystemObject,
// a load failed (its ScriptLoad tells why) or a package loaded was not run before the failure;
// a script of the dry run changed the global variables before it (the run runs its steps in
// their precedence order, side by side); a script that the dry run does not run may change
// them (it names DTSGlobalVariables); or the step runs only where a step before it failed.
DryRun scriptLoads(const dts::Object& package, const RunOptions& options, const ServerFolderCheck& opens);

// Runs the package. A package loaded from a server folder (`options.localServer`) runs once
// at a time there, its name compared without regard to case: while another run of it works,
// in this process or another, this one throws store::PackageRunning naming that run, before
// it changes anything.
RunResult runPackage(const dts::Object& package, const RunOptions& options);

// Fails, naming it, on a global variable of `options` that the package neither declares nor
// names in a script (in double quotes, as a script names one that it creates at run time):
// a run sets only the global variables that its package knows.
void checkGlobalsKnown(const dts::Object& package, const std::string& packageName, const RunOptions& options);

// Loads the newest version of a package from a server folder and runs it. A global
// variable of `options` that the package neither declares nor names in a script (in double
// quotes, as a script names one that it creates at run time) is an error, before any step runs.
RunResult runStoredPackage(const std::filesystem::path& server, const std::string& login,
                           const std::string& password, const std::string& packageName, RunOptions options);

}  // namespace quarn::runner
