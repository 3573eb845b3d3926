#pragma once
// What the tasks of one package run share.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/object.h"
#include "runner/runner.h"
#include "tsql/database.h"
#include "vbs/dts.h"
#include "vbs/vbs.h"

namespace quarn::runner {

// What a task did with its rows, as it runs.
struct TaskStats : RowCounts {
    // A data task calls this every ProgressRowCount source rows (when set).
    std::function<void(const TaskStats&)> onRows;
    // How far through its source file a data task has read, in percent, when it calls
    // onRows; -1 where its source is no file.
    int sourcePercent = -1;
};

class RunState {
public:
    RunState(const dts::Object& package, RunOptions options);

    const dts::Object& package() const { return package_; }
    const RunOptions& options() const { return options_; }
    const std::shared_ptr<vbs::GlobalVariables>& globals() const { return globals_; }
    std::shared_ptr<const vbs::Runtime> runtime() const { return runtime_; }

    // The connection of that ID (std::runtime_error when the package has none).
    const dts::Object& connection(std::int32_t id) const;
    // Checks a connection's login against its server (the slow hash once per process for
    // a login and its password).
    void checkLogin(const std::filesystem::path& server, const std::string& login, const std::string& password);

private:
    const dts::Object& package_;
    RunOptions options_;
    std::shared_ptr<vbs::GlobalVariables> globals_;
    std::shared_ptr<vbs::Runtime> runtime_;
    std::mutex loginMutex_;
};

// The databases one task reaches. The task writes and looks up through one SQLite
// connection per database, which all its connections and lookups to that database share,
// so a row's lookups see what the rows before it wrote. It writes in batches, each a
// transaction that begins fresh: between two batches that connection keeps no read open,
// so a batch never writes from a view of the database older than the other connections'
// commits. A task's database source is read through a connection of its own, which sees
// the database as it stood when the task read its first source row, through to its last:
// it reads the rows ahead at that first row (into a temporary file) and then holds no read
// of the database open, which would keep the write-ahead log from being folded back.
class TaskDatabases {
public:
    explicit TaskDatabases(RunState& run) : run_(run) {}
    ~TaskDatabases();
    // The database behind an SQL connection, for writing and lookups (opened on first use).
    tsql::Database& forConnection(std::int32_t connectionId);
    // The connections that forConnection opens from now on read their pages by calls, not
    // through a map (tsql::Database::readPagesByCalls): those of a data task, which reads a few
    // rows at a time between commits, its own and other steps'.
    void readPagesByCalls() { pagesByCalls_ = true; }
    // The database behind the SQL connection of the task's source, on its own connection.
    tsql::Database& forSource(std::int32_t connectionId);
    // Begins a batch on every database of the task, unless one is open.
    void beginAll();
    void commitAll();
    void rollbackAll();

private:
    struct Target {
        std::filesystem::path server;
        std::string catalog;
        std::string key;  // the database file, the same for every spelling of the server folder
    };
    // Where the connection leads, its login checked and its database found.
    Target resolve(std::int32_t connectionId);
    // The database that the connection leads to, opened; a DatabaseFault names the connection.
    tsql::Database openDatabase(std::int32_t connectionId, const Target& target);
    void releaseTurns();
    RunState& run_;
    std::map<std::string, std::unique_ptr<tsql::Database>> open_;  // by database file, in a fixed order
    std::map<std::int32_t, tsql::Database*> byConnection_;
    std::unique_ptr<tsql::Database> source_;
    bool pagesByCalls_ = false;
    std::vector<std::string> turnsHeld_;  // the databases whose writer turn this task holds
};

// The name an error message gives a connection: "connection 'HYCommon Lookup' (ID 2)".
std::string describeConnection(const dts::Object& conn);
// The file that a data task reads from its flat-file connection, as the package names it: its
// source object, or else the connection's data source.
std::string flatFileName(const dts::Object& conn, const dts::Object& task);
// Whether the connection reads a flat file.
bool isFlatFile(const dts::Object& conn);
// Whether the task is a script that may create a "DTS.Package" (it names one in double quotes).
bool createsPackages(const dts::Object& task);

// Tasks: each runs to its end and returns normally on success; a failure throws
// std::runtime_error with the reason.
void runActiveScriptTask(RunState& run, const dts::Object& task, TaskStats& stats);
void runExecuteSqlTask(RunState& run, const dts::Object& task, TaskStats& stats);
void runDataTask(RunState& run, const dts::Object& task, TaskStats& stats);

}  // namespace quarn::runner
