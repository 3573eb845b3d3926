#include "runner/run_state.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <stdexcept>

#include "store/server.h"
#include "text/ascii_case.h"

namespace quarn::runner {

namespace {

vbs::Value scriptValue(const dts::Value& v) {
    switch (v.type) {
    case dts::ValueType::Empty: return vbs::Value();
    case dts::ValueType::Text: return vbs::Value(v.text);
    case dts::ValueType::Bool: return vbs::Value(v.flag);
    case dts::ValueType::Int16: return vbs::Value(static_cast<std::int16_t>(v.number));
    case dts::ValueType::Int32: return vbs::Value(static_cast<std::int32_t>(v.number));
    }
    return vbs::Value();
}

// The scripts of the package in lower case, one after the other: its script tasks' and
// its transformations' texts.
std::string scriptTexts(const dts::Object& package) {
    std::string scripts;
    for (const auto& t : package.collection("Tasks").items()) {
        const auto custom = t->child("CustomTask");
        if (custom->className() == "DTSActiveScriptTask") {
            scripts += text::lowerAscii(custom->get("ActiveXScript").asText()) + '\n';
        } else if (custom->className() == "DTSDataPumpTask" || custom->className() == "DTSDataDrivenQueryTask") {
            for (const auto& tr : custom->collection("Transformations").items())
                for (const auto& p : tr->collection("TransformServerProperties").items())
                    if (dts::equalNoCase(p->get("Name").asText(), "Text"))
                        scripts += text::lowerAscii(p->get("Value").asText()) + '\n';
        }
    }
    return scripts;
}

// Whether the scripts (as scriptTexts gives them) name the global variable in double
// quotes, in any letter case, as a script names one that it reads or creates at run time.
bool namedInQuotes(const std::string& scripts, const std::string& name) {
    return scripts.find('"' + text::lowerAscii(name) + '"') != std::string::npos;
}

// Writers of one database file in this process take turns in the order they asked:
// a task that commits and begins its next batch at once would otherwise keep the
// database from a package of the other chain, whose wait SQLite answers by polling.
class WriterTurns {
public:
    static WriterTurns& instance() {
        static WriterTurns turns;
        return turns;
    }
    void acquire(const std::string& file) {
        std::unique_lock lock(mutex_);
        Queue& q = queues_[file];
        const unsigned long ticket = q.next++;
        changed_.wait(lock, [&] { return q.serving == ticket; });
    }
    void release(const std::string& file) {
        std::lock_guard lock(mutex_);
        ++queues_[file].serving;
        changed_.notify_all();
    }

private:
    struct Queue {
        unsigned long next = 0, serving = 0;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Queue> queues_;
};

}  // namespace

RunState::RunState(const dts::Object& package, RunOptions options)
    : package_(package), options_(std::move(options)), globals_(std::make_shared<vbs::GlobalVariables>()) {
    for (const auto& gv : package.collection("GlobalVariables").items())
        globals_->set(gv->get("Name").asText(), scriptValue(gv->get("Value")));
    for (const auto& [name, value] : options_.globals) globals_->set(name, value);
    runtime_ = options_.runtime ? options_.runtime : std::make_shared<vbs::Runtime>();
}

bool namesPassword(std::string_view globalName) {
    return text::lowerAscii(globalName).find("password") != std::string::npos;
}

std::vector<std::string> secretGlobalsNeeded(const dts::Object& package) {
    const std::string scripts = scriptTexts(package);
    std::vector<std::string> names;
    for (const auto& gv : package.collection("GlobalVariables").items()) {
        const std::string name = gv->get("Name").asText();
        if (!namesPassword(name) || !gv->get("Value").asText().empty()) continue;
        if (namedInQuotes(scripts, name)) names.push_back(name);
    }
    return names;
}

void checkGlobalsKnown(const dts::Object& package, const std::string& packageName, const RunOptions& options) {
    // A name that the package neither declares nor names in a script (a misspelt one above
    // all) would reach nothing, in silence.
    const std::string scripts = scriptTexts(package);
    for (const auto& [name, value] : options.globals)
        if (!package.collection("GlobalVariables").find(name) && !namedInQuotes(scripts, name))
            throw std::runtime_error("package '" + packageName + "' declares no global variable '" + name +
                                     "' and no script of it names one; a run sets only the global variables that "
                                     "its package knows");
}

const dts::Object& RunState::connection(std::int32_t id) const {
    for (const auto& c : package_.collection("Connections").items())
        if (c->get("ID").asNumber() == id) return *c;
    throw std::runtime_error("the package has no connection with ID " + std::to_string(id));
}

void RunState::checkLogin(const std::filesystem::path& server, const std::string& login, const std::string& password) {
    // One check at a time: a task that waits here finds the login verified by the task
    // before it (the store keeps what this process verified) instead of hashing again.
    std::lock_guard lock(loginMutex_);
    store::Server(server).checkLogin(login, password);
}

std::string describeConnection(const dts::Object& conn) {
    return "connection '" + conn.get("Name").asText() + "' (ID " + std::to_string(conn.get("ID").asNumber()) + ")";
}

std::string connectionText(const dts::Object& conn, std::string_view property, std::string_view oleDbName) {
    if (const dts::Value* v = conn.find(property); v && v->type != dts::ValueType::Empty) return v->asText();
    if (auto item = conn.collection("ConnectionProperties").find(oleDbName)) return item->get("Value").asText();
    return {};
}

std::filesystem::path connectionServer(const dts::Object& conn, const std::filesystem::path& localServer) {
    const std::string source = connectionText(conn, "DataSource", "Data Source");
    if (source.empty()) return {};
    return source == "(local)" ? localServer : std::filesystem::path(source);
}

std::string flatFileName(const dts::Object& conn, const dts::Object& task) {
    std::string file = task.get("SourceObjectName").asText();
    if (file.empty()) file = connectionText(conn, "DataSource", "Data Source");
    return file;
}

bool isFlatFile(const dts::Object& conn) { return conn.get("ProviderID").asText().rfind("DTSFlatFile", 0) == 0; }

bool createsPackages(const dts::Object& task) {
    return task.className() == "DTSActiveScriptTask" &&
           text::lowerAscii(task.get("ActiveXScript").asText()).find("\"dts.package") != std::string::npos;
}

TaskDatabases::Target TaskDatabases::resolve(std::int32_t connectionId) {
    const dts::Object& conn = run_.connection(connectionId);
    const std::string provider = conn.get("ProviderID").asText();
    if (provider.rfind("SQLOLEDB", 0) != 0)
        throw std::runtime_error(describeConnection(conn) + " is not a database connection (provider " + provider + ")");
    std::filesystem::path server = connectionServer(conn, run_.options().localServer);
    const std::string catalog = connectionText(conn, "Catalog", "Initial Catalog");
    if (server.empty())
        throw std::runtime_error(describeConnection(conn) + " names no server");
    try {
        run_.checkLogin(server, connectionText(conn, "UserID", "User ID"), conn.get("Password").asText());
    } catch (const std::exception& e) {
        throw std::runtime_error(describeConnection(conn) + ": " + e.what());
    }
    if (!tsql::databaseExists(server, catalog)) {
        // Missing, or out of this user's reach (a folder on its way that may not be entered).
        const std::filesystem::path file = tsql::databaseFile(server, catalog);
        std::error_code ec;
        [[maybe_unused]] const auto status = std::filesystem::status(file, ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw std::runtime_error(describeConnection(conn) + ": cannot reach the file " + file.string() +
                                     " of database '" + catalog + "': " + ec.message());
        throw std::runtime_error(describeConnection(conn) + ": database '" + catalog + "' does not exist on server '" +
                                 server.string() + "' (no file " + file.string() + ")");
    }
    std::string key =
        text::lowerAscii(std::filesystem::absolute(server).lexically_normal().string()) + '\n' + text::lowerAscii(catalog);
    return {std::move(server), catalog, std::move(key)};
}

tsql::Database& TaskDatabases::forConnection(std::int32_t connectionId) {
    if (auto it = byConnection_.find(connectionId); it != byConnection_.end()) return *it->second;
    const Target target = resolve(connectionId);
    auto it = open_.find(target.key);
    if (it == open_.end()) {
        // Entered only once open: a database that cannot be opened leaves nothing behind
        // for the batches and the rollback at the task's end.
        auto db = std::make_unique<tsql::Database>(openDatabase(connectionId, target));
        if (pagesByCalls_) db->readPagesByCalls();
        it = open_.emplace(target.key, std::move(db)).first;
    }
    byConnection_[connectionId] = it->second.get();
    return *it->second;
}

tsql::Database& TaskDatabases::forSource(std::int32_t connectionId) {
    // Apart from the writing connection: a read that stays open from row to row there would
    // pin it to the view of its first row, and SQLite refuses to write from a view that
    // another connection's commit has outdated.
    const Target target = resolve(connectionId);
    source_ = std::make_unique<tsql::Database>(openDatabase(connectionId, target));
    return *source_;
}

TaskDatabases::~TaskDatabases() {
    try {
        rollbackAll();
    } catch (...) {
        // Closing the connections rolls back what is left.
    }
}

// Begins a batch on every database of the task, taking each database's turn first
// (in the fixed order of their files, so that two tasks never wait for each other). Each
// transaction takes the database's write lock as it begins, waiting for the other
// connections' writers as long as they hold it.
void TaskDatabases::beginAll() {
    if (turnsHeld_.empty()) {
        turnsHeld_.reserve(open_.size());
        for (auto& [key, db] : open_) {
            WriterTurns::instance().acquire(key);
            turnsHeld_.push_back(key);
        }
    }
    for (auto& [key, db] : open_)
        if (!db->inTransaction()) db->begin();
}

// The turns are given back also when a commit or a rollback fails: a turn kept would hold
// every other writer of that database for the rest of the process.
void TaskDatabases::commitAll() {
    try {
        for (auto& [key, db] : open_)
            if (db->inTransaction()) db->commit();
    } catch (...) {
        releaseTurns();
        throw;
    }
    releaseTurns();
}

void TaskDatabases::rollbackAll() {
    std::exception_ptr first;
    for (auto& [key, db] : open_) {
        try {
            if (db->inTransaction()) db->rollback();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    releaseTurns();
    if (first) std::rethrow_exception(first);
}

// Gives back exactly the turns that beginAll took: a database opened since then holds none.
void TaskDatabases::releaseTurns() {
    for (const auto& key : turnsHeld_) WriterTurns::instance().release(key);
    turnsHeld_.clear();
}

tsql::Database TaskDatabases::openDatabase(std::int32_t connectionId, const Target& target) {
    try {
        return tsql::Database(target.server, target.catalog);
    } catch (const tsql::DatabaseFault& e) {
        throw tsql::DatabaseFault(describeConnection(run_.connection(connectionId)) + ": " + e.what());
    }
}

}  // namespace quarn::runner
