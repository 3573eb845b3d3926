// Runs a package's steps by their precedence constraints, side by side up to
// MaxConcurrentSteps, and writes the package log.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <exception>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "files/file_error.h"
#include "files/output_file.h"
#include "runner/flat_file.h"
#include "runner/progress.h"
#include "runner/run_state.h"
#include "runner/step_threads.h"
#include "store/run_lock.h"
#include "store/server.h"
#include "text/ascii_case.h"

namespace quarn::runner {

namespace {

// Step execution status and result as the platform numbers them.
constexpr std::int64_t kStatusWaiting = 1, kStatusInProgress = 2, kStatusInactive = 3, kStatusCompleted = 4;
constexpr std::int64_t kResultSuccess = 0, kResultFailure = 1;

std::string timestamp(std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) {
    auto t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03d", buf, static_cast<int>(ms));
    return out;
}

// The package log: lines are kept until the log's folder exists (an import package's
// first step creates it) and appended to the file at each step's end. The first failure
// to write it is kept, and no line is written after it. Adding and writing lines never
// throw: a step's thread calls them on its way out, also when no memory is left, and a
// line that finds no memory ends the log as failed.
class PackageLog {
public:
    explicit PackageLog(std::string path) : path_(path.empty() ? std::string() : hostPath(path)) {}
    // Adds the line that `makeLine` builds.
    template <class MakeLine>
    void add(MakeLine&& makeLine) noexcept {
        std::lock_guard lock(mutex_);
        if (failed()) return;
        try {
            pending_.push_back(makeLine());
        } catch (...) {
            noMemory();
        }
    }
    void flush() noexcept {
        std::lock_guard lock(mutex_);
        if (path_.empty() || pending_.empty() || failed()) return;
        try {
            const std::filesystem::path file(path_);
            std::error_code ec;
            if (!std::filesystem::is_directory(file.parent_path(), ec)) return;
            // Only a regular file is written: a link in its place is not followed.
            files::OutputFile out;
            if (!out.open(path_, files::OpenMode::Append)) return fail(out.error());
            std::string text;
            for (const auto& l : pending_) text.append(l).append("\r\n");
            if (!out.write(text)) return fail(out.error());
            pending_.clear();
        } catch (...) {
            noMemory();
        }
    }
    // Writes what is left at the run's end. Why the log is not complete: empty when every
    // line was written, or the package has no log.
    std::string finish() {
        flush();
        std::lock_guard lock(mutex_);
        if (!failed() && !path_.empty() && !pending_.empty()) {
            // A folder that could not be made, as it would lie on a read-only mount, is named so.
            fail(files::missingFolder(std::filesystem::path(path_).parent_path()));
        }
        if (!failed()) return std::string();
        return "the package log " + path_ + " was not written: " +
               (noMemory_ ? std::string("there was no memory for its lines") : failure_);
    }

private:
    bool failed() const { return noMemory_ || !failure_.empty(); }
    void fail(std::string why) {
        failure_ = std::move(why);
        pending_.clear();
    }
    // Needs no memory: the reason is a fixed text, given at the run's end.
    void noMemory() noexcept {
        noMemory_ = true;
        pending_.clear();
    }
    std::mutex mutex_;
    std::string path_;
    std::vector<std::string> pending_;
    std::string failure_;
    bool noMemory_ = false;
};

// The packages that the scripts of this thread executed through "DTS.Package": a step's
// script runs on the step's thread, so the step sees whether its script ran one.
thread_local long t_packagesExecuted = 0;

// Whether the script takes the value as false where it tests it (`If value Then`): a Boolean or
// a number that is 0, or a text that converts to one ("0", "False", as `--global NAME=0` sets
// it). Any other text is no switch.
bool takenAsOff(const vbs::Value& v) {
    if (!v.isNumeric() && !v.isString()) return false;
    try {
        return !v.toBool();
    } catch (const vbs::Error&) {
        return false;
    }
}

// The first of the global variables `names` that the script of `task`, a step that may create
// a "DTS.Package", names in double quotes and that `accepted` takes; empty where there is none
// (also for a task of another kind). The one reading of a step's switch, for the run's report
// and for the switch that a refusal names.
template <typename Accepted>
std::string quotedGlobal(const dts::Object& task, const std::vector<std::string>& names, Accepted accepted) {
    if (!createsPackages(task)) return "";
    const std::string script = text::lowerAscii(task.get("ActiveXScript").asText());
    for (const std::string& name : names)
        if (script.find('"' + text::lowerAscii(name) + '"') != std::string::npos && accepted(name)) return name;
    return "";
}

// The switch that kept a script step from running its package: a step whose script ran
// no package though it may ("DTS.Package"), and names in double quotes a global variable
// that holds a Boolean or a number (or a text of one) that the script takes as false (as the
// master's steps test theirs). Empty when there is none, and where the machine gives no
// memory to find it: the step did its task all the same.
std::string offSwitch(const RunState& run, const dts::Object& task) noexcept {
    try {
        return quotedGlobal(task, run.globals()->names(),
                            [&run](const std::string& name) { return takenAsOff(run.globals()->get(name)); });
    } catch (...) {
        // Told as a step that succeeded.
    }
    return "";
}

// The switch of a step whose script may create a "DTS.Package": the first global variable
// that its script names in double quotes and that the package stores as a Boolean or a number.
std::string stepSwitch(const dts::Object& package, const dts::Object& task) {
    std::vector<std::string> stored;
    for (const auto& gv : package.collection("GlobalVariables").items()) {
        const dts::ValueType type = gv->get("Value").type;
        if (type == dts::ValueType::Bool || type == dts::ValueType::Int16 || type == dts::ValueType::Int32)
            stored.push_back(gv->get("Name").asText());
    }
    return quotedGlobal(task, stored, [](const std::string&) { return true; });
}

std::mutex starterMutex;
StepThreadStarter& stepThreadStarter() {
    static StepThreadStarter starter;
    return starter;
}

// The thread of one step, from the starter in place (std::system_error when the machine
// gives none).
std::thread startStepThread(std::function<void()> body) {
    StepThreadStarter starter;
    {
        std::lock_guard lock(starterMutex);
        starter = stepThreadStarter();
    }
    return starter ? starter(std::move(body)) : std::thread(std::move(body));
}

const dts::Object* findTask(const dts::Object& package, const std::string& name) {
    for (const auto& t : package.collection("Tasks").items()) {
        auto custom = t->child("CustomTask");
        if (dts::equalNoCase(custom->get("Name").asText(), name)) return custom.get();
    }
    return nullptr;
}

void runTask(RunState& run, const dts::Object& task, TaskStats& stats) {
    const std::string& cls = task.className();
    if (cls == "DTSActiveScriptTask") runActiveScriptTask(run, task, stats);
    else if (cls == "DTSExecuteSQLTask") runExecuteSqlTask(run, task, stats);
    else runDataTask(run, task, stats);
}

// A precedence constraint of a step: the step before it (its index among the package's
// steps; none when the package has no step of that name), and on what it waits.
struct Constraint {
    std::optional<std::size_t> before;
    std::int64_t basis = 0, value = 0;
};

// One step of a run. What the scheduler reads of the step's properties is read before
// any step starts, so that starting and ending steps needs no memory while steps run.
struct StepRun {
    const dts::Object* step = nullptr;
    std::string name, description, taskName;
    bool disabled = false, inMainThread = false, failsPackage = false;
    std::vector<Constraint> constraints;
    std::int64_t status = kStatusWaiting;
    bool succeeded = false;
    bool ran = false;
    // Why it failed, as it was thrown: kept without allocating, turned into text once
    // the run has ended.
    std::exception_ptr failure;
    std::string offSwitch;  // the switch that kept its script from running its package
    bool refused = false;                // the machine gave it no thread
    const StepRun* stoppedBy = nullptr;  // not started: the run stopped when that step failed
    TaskStats stats;
    std::thread thread;
};

// What was thrown, in its own words; a want of memory as `noMemory` when that is given.
std::string failureText(const std::exception_ptr& failure, const char* noMemory = nullptr) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc& e) {
        return noMemory ? noMemory : e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown failure";
    }
}

// Why a step failed or was not started, as its outcome and the package log tell it.
std::string stepError(const StepRun& s) {
    if (s.refused) return "the step could not start: the machine gave no thread for it (" + failureText(s.failure) + ")";
    if (s.failure) return failureText(s.failure, "the machine gave it no more memory");
    if (s.stoppedBy) return "the step was not started: the run stopped when step " + s.stoppedBy->name + " failed";
    return "";
}

// The results of the packages that one run's scripts launched; steps side by side
// add to it from their threads.
class LaunchedRuns {
public:
    void add(RunResult r) {
        std::lock_guard lock(mutex_);
        results_.push_back(std::move(r));
    }
    std::vector<RunResult> take() {
        std::lock_guard lock(mutex_);
        return std::move(results_);
    }

private:
    std::mutex mutex_;
    std::vector<RunResult> results_;
};

// Whether the server refuses the login with an empty password.
bool refusesEmptyPassword(const std::string& server, const std::string& login) {
    try {
        store::Server(server, store::Server::Opening::ToRead).checkLogin(login, "");
        return false;
    } catch (const store::StoreError&) {
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Launches "DTS.Package" objects of scripts on this runner.
class Launcher final : public vbs::PackageLauncher {
public:
    // `passwordGlobals`: the run's globals that its scripts read as passwords (a load that
    // fails with an empty password names them).
    Launcher(RunOptions parent, std::shared_ptr<LaunchedRuns> launched, std::vector<std::string> passwordGlobals)
        : parent_(std::move(parent)), launched_(std::move(launched)), passwordGlobals_(std::move(passwordGlobals)) {}
    void load(const LoadRequest& r) override {
        try {
            package_ = store::LoadFromSQLServer(r.server, r.login, r.password, r.flags, r.packagePassword,
                                                r.packageGuid, r.packageVersionGuid, r.packageName);
        } catch (const std::exception& e) {
            throw vbs::RuntimeError(-2147467259, e.what() + emptyPasswordCause(r));
        }
        server_ = r.server;
    }
    void execute() override {
        if (!package_) throw vbs::RuntimeError(-2147467259, "Execute: no package is loaded");
        ++t_packagesExecuted;
        RunOptions options = parent_;
        options.localServer = server_;
        options.globals.clear();
        options.launchedByScript = true;
        RunResult result;
        try {
            result = runPackage(*package_, options);
        } catch (const store::PackageRunning& e) {
            // Another run holds the package: the script's call fails with that run's name.
            throw vbs::RuntimeError(-2147467259, e.what());
        }
        launched_->add(std::move(result));
    }

private:
    // A login refused for the empty password that a password global of the run gave:
    // the global, and how to give it.
    std::string emptyPasswordCause(const LoadRequest& r) const {
        if (!r.password.empty() || passwordGlobals_.empty() || !refusesEmptyPassword(r.server, r.login)) return "";
        std::string names;
        for (const auto& n : passwordGlobals_) names += (names.empty() ? "" : " or ") + n;
        return "; the password was empty: the package's scripts take it from the global variable " + names +
               "; give it with --secret-global " + passwordGlobals_.front();
    }

    RunOptions parent_;
    std::shared_ptr<LaunchedRuns> launched_;
    std::vector<std::string> passwordGlobals_;
    dts::ObjectPtr package_;
    std::filesystem::path server_;
};

// The runtime of a run's scripts, in which "DTS.Package" objects launch packages on this
// runner. Packages that the run's scripts launch report to `launched`; those that they
// launch in turn share the launcher, and so report there too. A runtime that launches
// packages already (that of a package a script launched) is kept, and `launched` stays empty.
std::shared_ptr<vbs::Runtime> scriptRuntime(const dts::Object& package, const RunOptions& options,
                                            std::shared_ptr<LaunchedRuns>& launched) {
    auto runtime = std::make_shared<vbs::Runtime>(options.runtime ? *options.runtime : vbs::Runtime{});
    if (!runtime->packageLauncher) {
        // The launcher reaches the runtime weakly: the runtime owns the launcher.
        RunOptions child = options;
        child.runtime.reset();
        std::weak_ptr<vbs::Runtime> weak = runtime;
        launched = std::make_shared<LaunchedRuns>();
        runtime->packageLauncher = [child, weak, launched, passwordGlobals = secretGlobalsNeeded(package)]() {
            RunOptions forChild = child;
            forChild.runtime = weak.lock();
            return std::make_unique<Launcher>(forChild, launched, passwordGlobals);
        };
    }
    return runtime;
}

// The package's steps, with what the scheduler reads of them.
std::vector<StepRun> readSteps(const dts::Object& package) {
    std::vector<StepRun> steps;
    for (const auto& s : package.collection("Steps").items()) {
        StepRun r;
        r.step = s.get();
        r.name = s->get("Name").asText();
        r.description = s->get("Description").asText();
        r.taskName = s->get("TaskName").asText();
        r.disabled = s->get("DisableStep").flag;
        r.inMainThread = s->get("ExecuteInMainThread").flag;
        steps.push_back(std::move(r));  // ExecutionStatus starts as Waiting on every run
    }
    const bool failOnError = package.get("FailOnError").flag;
    for (auto& r : steps) {
        r.failsPackage = failOnError || r.step->get("FailPackageOnError").flag;
        for (const auto& pc : r.step->collection("PrecedenceConstraints").items()) {
            Constraint c;
            const std::string before = pc->get("StepName").asText();
            for (std::size_t i = 0; i < steps.size() && !c.before; ++i)
                if (dts::equalNoCase(steps[i].name, before)) c.before = i;
            c.basis = pc->get("PrecedenceBasis").asNumber();
            c.value = pc->get("Value").asNumber();
            r.constraints.push_back(c);
        }
    }
    return steps;
}

// Whether a step may start: 1 every constraint is met; 0 not yet; -1 never.
int readiness(const StepRun& s, const std::vector<StepRun>& steps) {
    for (const auto& c : s.constraints) {
        if (!c.before) return -1;
        const StepRun& before = steps[*c.before];
        if (before.status == kStatusInactive) return -1;
        if (c.basis == 0) {  // on execution status
            if (c.value == kStatusCompleted) {
                if (before.status != kStatusCompleted) return 0;
            } else if (c.value != before.status) {
                return before.status == kStatusCompleted ? -1 : 0;
            }
        } else {  // on execution result
            if (before.status != kStatusCompleted) return 0;
            const std::int64_t r = before.succeeded ? kResultSuccess : kResultFailure;
            if (r != c.value) return -1;
        }
    }
    return 1;
}

// Runs a package's steps by their precedence constraints, up to MaxConcurrentSteps side
// by side, each on a thread of its own; those that must run on the package's main thread
// run one at a time.
class StepScheduler {
public:
    StepScheduler(RunState& run, const std::string& packageName, PackageLog& log, std::vector<StepRun>& steps)
        : run_(run), packageName_(packageName), log_(log), steps_(steps),
          maxConcurrent_(static_cast<int>(run.package().get("MaxConcurrentSteps").asNumber())) {
        if (maxConcurrent_ <= 0) maxConcurrent_ = 4;
    }

    // Runs the steps until none runs and none can start; every step's thread has ended
    // when it returns.
    void runAll() {
        {
            // Once a step runs, nothing here allocates until every step has ended: the loop
            // reads only what was read before, and a step that gets no thread keeps the
            // reason as it was thrown.
            std::unique_lock lock(mutex_);
            for (;;) {
                bool progress = false;
                for (auto& s : steps_)
                    if (s.status == kStatusWaiting && advance(s)) progress = true;
                if (progress) continue;
                if (running_ == 0) break;
                done_.wait(lock);
            }
        }
        for (auto& s : steps_)
            if (s.thread.joinable()) s.thread.join();
    }

private:
    // Moves a waiting step on where it can: inactive, or started. Whether it moved.
    bool advance(StepRun& s) {
        if (s.disabled || stoppedBy_) {
            s.status = kStatusInactive;
            if (!s.disabled) s.stoppedBy = stoppedBy_;
            return true;
        }
        const int ready = readiness(s, steps_);
        if (ready < 0) {
            s.status = kStatusInactive;
            return true;
        }
        if (ready == 0 || running_ >= maxConcurrent_) return false;
        start(s);
        return true;
    }

    void start(StepRun& s) {
        s.status = kStatusInProgress;
        s.ran = true;
        ++running_;
        try {
            s.thread = startStepThread([this, step = &s] { execute(step); });
        } catch (...) {
            // The machine gives the step no thread (or no memory for one): it fails, the
            // steps that run finish, and no further step starts.
            --running_;
            s.status = kStatusCompleted;
            s.refused = true;
            s.failure = std::current_exception();
            const auto when = std::chrono::system_clock::now();
            log_.add([&] {
                return "Step " + s.name + " (" + s.description + "): not started " + timestamp(when) +
                       ", failed: " + stepError(s);
            });
            stoppedBy_ = &s;
        }
    }

    // Runs the step in its thread. Nothing leaves the thread: whatever the step throws,
    // even where no memory is left, fails the step, and its end is told to the scheduler
    // without allocating. Its progress line and its log line are dropped when they find no
    // memory (the log then says that it is not complete).
    void execute(StepRun* s) noexcept {
        const auto started = std::chrono::system_clock::now();
        std::optional<StepProgress> progress;
        try {
            progress.emplace(run_.options(), packageName_, s->name);
            progress->started();
            s->stats.onRows = [&progress](const TaskStats& stats) { progress->rows(stats); };
            const dts::Object* task = findTask(run_.package(), s->taskName);
            if (!task) throw std::runtime_error("task '" + s->taskName + "' does not exist in the package");
            std::unique_lock<std::mutex> serial(mainThread_, std::defer_lock);
            if (s->inMainThread) serial.lock();
            // A write to a text file that failed fails the step, also where its script
            // went on past the error.
            vbs::FileWriteWatch writes;
            const long packagesBefore = t_packagesExecuted;
            runTask(run_, *task, s->stats);
            if (!writes.failure().empty()) throw std::runtime_error(writes.failure());
            if (t_packagesExecuted == packagesBefore) s->offSwitch = offSwitch(run_, *task);
            s->succeeded = true;
        } catch (...) {
            s->failure = std::current_exception();
        }
        s->stats.onRows = nullptr;
        if (progress) progress->finished(s->succeeded, s->offSwitch, s->stats);
        log_.add([&] {
            const std::string outcome = !s->offSwitch.empty() ? skippedBySwitch(s->offSwitch)
                                        : s->succeeded        ? "succeeded; " + rowCountsForLog(s->stats)
                                                              : "failed: " + stepError(*s) + "; " + rowCountsForLog(s->stats);
            return "Step " + s->name + " (" + s->description + "): started " + timestamp(started) + ", finished " +
                   timestamp() + ", " + outcome;
        });
        log_.flush();
        std::lock_guard lock(mutex_);
        s->status = kStatusCompleted;
        --running_;
        if (!s->succeeded && s->failsPackage && !stoppedBy_) stoppedBy_ = s;
        done_.notify_all();
    }

    RunState& run_;
    const std::string& packageName_;
    PackageLog& log_;
    std::vector<StepRun>& steps_;
    int maxConcurrent_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::mutex mainThread_;
    int running_ = 0;
    const StepRun* stoppedBy_ = nullptr;  // the failed step that stopped the run
};

// What became of a step, as the run's result tells it.
StepOutcome outcomeOf(const StepRun& s) {
    StepOutcome o;
    o.name = s.name;
    o.description = s.description;
    o.ran = s.ran;
    o.succeeded = s.succeeded;
    o.offSwitch = s.offSwitch;
    o.error = stepError(s);
    if (o.error.empty() && !s.ran) o.error = "the step did not run (disabled, or its precedence constraints were not met)";
    static_cast<RowCounts&>(o) = s.stats;
    return o;
}

// Loads the packages that a script asks for, as a run's launcher does, and runs none of them:
// each load is kept with what the store made of it. A load that fails, a load from a server
// folder that `opens` refuses (kept unopened) and a package loaded but not run take the script
// where its run may not go: `beyond` is set.
class LoadRecorder final : public vbs::PackageLauncher {
public:
    LoadRecorder(std::vector<ScriptLoad>& loads, const ScriptLoad& step, bool& beyond, const ServerFolderCheck& opens)
        : loads_(loads), step_(step), beyond_(beyond), opens_(opens) {}
    void load(const LoadRequest& r) override {
        ScriptLoad load = step_;
        load.server = r.server;
        load.login = r.login;
        load.name = r.packageName;
        if (!opens_(r.server)) {
            loads_.push_back(load);
            beyond_ = true;
            return;
        }
        try {
            load.package = store::LoadFromSQLServer(r.server, r.login, r.password, r.flags, r.packagePassword,
                                                    r.packageGuid, r.packageVersionGuid, r.packageName);
        } catch (const std::exception& e) {
            load.error = e.what();
        }
        loads_.push_back(load);
        if (!load.error.empty()) {
            beyond_ = true;
            throw vbs::RuntimeError(-2147467259, load.error);
        }
    }
    void execute() override { beyond_ = true; }

private:
    std::vector<ScriptLoad>& loads_;
    const ScriptLoad& step_;
    bool& beyond_;
    const ServerFolderCheck& opens_;
};

// Whether a text of the object, or of an object below it, names DTSGlobalVariables.
bool namesGlobals(const dts::Object& object) {
    for (const dts::Property& p : object.properties())
        if (p.value.type == dts::ValueType::Text &&
            text::lowerAscii(p.value.text).find("dtsglobalvariables") != std::string::npos)
            return true;
    for (const auto& c : object.collections())
        for (const auto& item : c->items())
            if (namesGlobals(*item)) return true;
    for (const auto& [name, child] : object.children())
        if (namesGlobals(*child)) return true;
    return false;
}

// Whether the step runs in every run in which the steps before it succeed: each of its
// precedence constraints waits for a step's completion or success.
bool runsWhenAllSucceed(const StepRun& s) {
    for (const Constraint& c : s.constraints) {
        if (!c.before) return false;
        const bool onCompletion = c.basis == 0 && c.value == kStatusCompleted;
        const bool onSuccess = c.basis != 0 && c.value == kResultSuccess;
        if (!onCompletion && !onSuccess) return false;
    }
    return true;
}

// Whether the global variables hold what they held at `start`: a name first read since then
// holds Empty, as the run creates it.
bool globalsAsAt(const std::vector<std::pair<std::string, vbs::Value>>& start, const vbs::GlobalVariables& now) {
    auto same = [](const vbs::Value& a, const vbs::Value& b) {
        if (a.type() != b.type()) return false;
        if (a.isString()) return a.str() == b.str();
        if (a.isObject()) return a.object() == b.object();
        if (a.isArray()) return a.arrayRef() == b.arrayRef();
        return a.rawInt() == b.rawInt() && a.decimalScale() == b.decimalScale();
    };
    for (const std::string& name : now.names()) {
        const vbs::Value value = now.get(name);
        const auto was = std::find_if(start.begin(), start.end(),
                                      [&](const auto& g) { return dts::equalNoCase(g.first, name); });
        if (was == start.end() ? !value.isEmpty() : !same(was->second, value)) return false;
    }
    return true;
}

// The failure of a step's script, with the global variable that its line in error names.
ScriptFailure failureOf(const StepRun& s, const std::string& task, const dts::Object& script, const std::exception& e,
                        const vbs::GlobalVariables& globals) {
    ScriptFailure f{s.name, task, e.what(), "", vbs::Value()};
    const auto* error = dynamic_cast<const vbs::Error*>(&e);
    if (!error || error->line() <= 0) return f;
    const std::string text = script.get("ActiveXScript").asText();
    std::size_t begin = 0;
    for (int line = 1; line < error->line() && begin != std::string::npos; ++line) {
        begin = text.find('\n', begin);
        if (begin != std::string::npos) ++begin;
    }
    if (begin == std::string::npos) return f;
    const std::string line = text::lowerAscii(text.substr(begin, text.find('\n', begin) - begin));
    std::size_t first = std::string::npos;
    for (const std::string& name : globals.names()) {
        const std::size_t at = line.find('"' + text::lowerAscii(name) + '"');
        if (at < first) {
            first = at;
            f.global = name;
            f.value = globals.get(name);
        }
    }
    return f;
}

}  // namespace

DryRun scriptLoads(const dts::Object& package, const RunOptions& options, const ServerFolderCheck& opens) {
    DryRun dry;
    ScriptLoad step;      // the step whose script runs: its task and switch
    bool beyond = false;  // its script has gone where its run may not go
    auto runtime = std::make_shared<vbs::Runtime>(options.runtime ? *options.runtime : vbs::Runtime{});
    runtime->fileSystemObject = false;
    runtime->leftOut = [&beyond] { beyond = true; };
    runtime->packageLauncher = [&dry, &step, &beyond, &opens] {
        return std::make_unique<LoadRecorder>(dry.loads, step, beyond, opens);
    };
    RunOptions dryOptions = options;
    dryOptions.runtime = runtime;
    dryOptions.progress = nullptr;
    RunState run(package, dryOptions);
    const std::vector<StepRun> steps = readSteps(package);
    // The scripts that the dry run runs see the global variables as the run starts with them
    // while no script changes them: neither one that it runs, nor one that it leaves out.
    std::vector<std::pair<std::string, vbs::Value>> start;
    for (const std::string& name : run.globals()->names()) start.emplace_back(name, run.globals()->get(name));
    bool globalsAsStarted = true;
    for (const auto& t : package.collection("Tasks").items()) {
        const auto custom = t->child("CustomTask");
        const bool runHere = createsPackages(*custom) && std::any_of(steps.begin(), steps.end(), [&](const StepRun& s) {
                                 return !s.disabled && dts::equalNoCase(s.taskName, custom->get("Name").asText());
                             });
        if (!runHere && namesGlobals(*t)) globalsAsStarted = false;
    }
    for (const StepRun& s : steps) {
        if (s.disabled) continue;
        const dts::Object* task = findTask(package, s.taskName);
        if (!task || !createsPackages(*task)) continue;
        step.task = task->get("Description").asText();
        if (step.task.empty()) step.task = task->get("Name").asText();
        step.switchName = stepSwitch(package, *task);
        beyond = false;
        try {
            TaskStats stats;
            runActiveScriptTask(run, *task, stats);
        } catch (const vbs::Interrupted& e) {
            dry.stoppedIn = step.task;
            dry.pastDeadline = e.pastDeadline();
            return dry;
        } catch (const std::exception& e) {
            // What the script loaded before it failed is kept.
            if (!beyond && globalsAsStarted && runsWhenAllSucceed(s))
                dry.failures.push_back(failureOf(s, step.task, *task, e, *run.globals()));
        }
        if (globalsAsStarted && !globalsAsAt(start, *run.globals())) globalsAsStarted = false;
    }
    return dry;
}

std::vector<SourceFile> sourceFiles(const dts::Object& package) {
    std::vector<SourceFile> files;
    for (const StepRun& s : readSteps(package)) {
        if (s.disabled) continue;
        const dts::Object* task = findTask(package, s.taskName);
        if (!task || task->className() == "DTSActiveScriptTask" || task->className() == "DTSExecuteSQLTask") continue;
        const auto id = task->get("SourceConnectionID").asNumber();
        for (const auto& conn : package.collection("Connections").items())
            if (conn->get("ID").asNumber() == id && isFlatFile(*conn))
                files.push_back({task->get("Name").asText(), hostPath(flatFileName(*conn, *task))});
    }
    return files;
}

StepThreadStarter setStepThreadStarter(StepThreadStarter starter) {
    std::lock_guard lock(starterMutex);
    return std::exchange(stepThreadStarter(), std::move(starter));
}

RunResult runPackage(const dts::Object& package, const RunOptions& givenOptions) {
    // A package of a server folder runs once at a time there: a second run is refused
    // before it changes anything, and the lock is held until this run has ended.
    std::optional<store::PackageRunLock> runLock;
    if (!givenOptions.localServer.empty()) runLock.emplace(givenOptions.localServer, package.get("Name").asText());
    RunOptions options = givenOptions;
    std::shared_ptr<LaunchedRuns> launched;
    options.runtime = scriptRuntime(package, options, launched);
    RunState run(package, options);

    RunResult result;
    result.package = package.get("Name").asText();
    PackageLog log(package.get("LogFileName").asText());
    log.add([&] { return "Package " + result.package + " started " + timestamp(); });

    std::vector<StepRun> steps = readSteps(package);
    StepScheduler(run, result.package, log, steps).runAll();

    result.succeeded = true;
    for (const auto& s : steps) {
        result.steps.push_back(outcomeOf(s));
        if (!s.succeeded) result.succeeded = false;
    }
    if (launched) result.packagesRun = launched->take();
    log.add([&] { return "Package " + result.package + " finished " + timestamp() + ": " +
                         (result.succeeded ? "succeeded" : "failed"); });
    result.logFailure = log.finish();
    if (!result.logFailure.empty() && package.get("FailPackageOnLogFailure").flag) result.succeeded = false;
    return result;
}

std::string skippedBySwitch(const std::string& offSwitch) {
    return "skipped by its switch " + offSwitch + ", which is off";
}

bool wholeRunSucceeded(const RunResult& result) {
    if (!result.succeeded) return false;
    for (const auto& r : result.packagesRun)
        if (!wholeRunSucceeded(r)) return false;
    return true;
}

RunResult runStoredPackage(const std::filesystem::path& server, const std::string& login, const std::string& password,
                           const std::string& packageName, RunOptions options) {
    auto package = store::Server(server).loadPackage(packageName, login, password);
    checkGlobalsKnown(*package, packageName, options);
    options.localServer = server;
    return runPackage(*package, options);
}

}  // namespace quarn::runner
