// Whether a night at a shop's size succeeds and costs what its rows cost, the first night and
// the nights after it on the same exports: a server folder set up as the README's nightly
// routine sets it up (its databases from sql/, the packages stored by their generators), export
// files of `--partners` business partners (a tenth of them suppliers, the others customers,
// each partner with a postal and a delivery address) and a tenth as many products (each made
// by a supplier), then `--nights` runs of quarn_night with the master and the price package
// (default 2) on those same exports. For each night the program prints its outcome and time,
// its five slowest steps of the import packages (from their Masterlog.txt), the largest size
// that any database's write-ahead log reached (sampled every 5 ms), and, for each night after
// the first, whether it left every table of every database as the night before left it (the
// tables that it changed named, with how many of their rows differ).
//
// Beside each night's time stands the sum of its steps' floors, for the steps that have one:
// a data pump that commits every row (InsertCommitSize 1 in its stored package) cannot be
// faster than SQLite committing its rows one by one. Before each night a hand-written loop
// inserts rows into a table of the address staging's shape, made by the same T-SQL in a
// database of the same server folder, with a commit after each; a step's floor is the rows it
// wrote times that loop's time a row.
//
//   bench_night [--partners=N] [--nights=N]      defaults: 20000 partners, 2 nights (at least 2)
//
// The programs are those of this build (quarn_night, quarn_run beside it, the generators).
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/command_line.h"
#include "bench/committed_rows.h"
#include "jobs/staging/staging_package.h"
#include "model/object.h"
#include "shell/script_text.h"
#include "store/server.h"
#include "tsql/database.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quarn::bench::fail;
using quarn::bench::readAll;
using quarn::bench::option;

const std::string kSaPassword = "bench-sa-pw";
const std::string kHyPassword = "bench-hy-pw";
const std::string kMaster = "Quarn_2.6_2_Master_2.6_web01";
const std::string kPrices = "Quarn_2.6_2_ImportProductPriceData_2.6_web01";

// Runs a program with its standard input from `input` and its output and errors into `output`;
// returns its exit status (-1 when a signal ended it).
int runProgram(const std::vector<std::string>& args, const fs::path& input, const fs::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) fail("cannot start " + args[0] + ": " + std::strerror(rc));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) fail("cannot wait for " + args[0]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An export file: its rows, each ended by CR LF, fields between TABs.
class Export {
public:
    Export(const fs::path& folder, const std::string& name) : out_(folder / name, std::ios::binary) {
        if (!out_) fail("cannot write " + (folder / name).string());
    }
    void row(const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) out_ << (i ? "\t" : "") << fields[i];
        out_ << "\r\n";
    }

private:
    std::ofstream out_;
};

// The shop's exports: partners B1 to B<partners>, each with its postal address A<i> and its
// delivery address D<i>; the first tenth are suppliers (tccom120), the others customers
// (tccom110 with the postal address, tccom111 with the delivery address). Products P1 to
// P<partners/10>, each made by supplier B<j> and bought from it, in the units, commodity codes
// and tax codes of the samples. The small reference files are the samples'.
void writeExports(const fs::path& exchange, long partners) {
    for (const char* sample : {"tccom001", "tcemm170", "tcmcs001", "tcmcs002", "tcmcs003", "tcmcs008", "tcmcs010",
                               "tcmcs013", "tcmcs028", "tcmcs041", "tcmcs065", "tcmcs080"})
        fs::copy_file(fs::path(QUARN_SOURCE_DIR) / "samples" / "erp" / sample, exchange / sample,
                      fs::copy_options::overwrite_existing);
    const long suppliers = std::max(1L, partners / 10), products = suppliers;
    Export bps(exchange, "tccom100"), addresses(exchange, "tccom130"), soldTo(exchange, "tccom110"),
        shipTo(exchange, "tccom111"), supplierFile(exchange, "tccom120");
    for (long i = 1; i <= partners; ++i) {
        const std::string n = std::to_string(i);
        bps.row({"B" + n, "Partner " + n, "EUR"});
        addresses.row({"A" + n, "Partner " + n, "", "Street " + n, "", "Berlin", "", std::to_string(10000 + i % 90000), "",
                       "", "DE", "", ""});
        addresses.row({"D" + n, "Partner " + n, "Goods in", "Dock " + n, "", "Hamburg", "",
                       std::to_string(20000 + i % 70000), "", "", "DE", "", ""});
        if (i <= suppliers) {
            supplierFile.row({"B" + n, "A" + n});
        } else {
            soldTo.row({"B" + n, std::to_string(i % 10), "A" + n});
            shipTo.row({"B" + n, i % 3 ? "UPS" : "", "D" + n});
        }
    }
    Export general(exchange, "tcibd001"), sales(exchange, "tdisa001"), purchase(exchange, "tdipu001");
    for (long j = 1; j <= products; ++j) {
        const std::string n = std::to_string(j), supplier = "B" + std::to_string(j);
        general.row({"P" + n, "Product " + n, supplier, "1", j % 2 ? "8471" : "9403", "001"});
        sales.row({"P" + n, "PCS", std::to_string(10 + j % 500) + "." + std::to_string(10 + j % 90), "0V1", "001"});
        purchase.row({"P" + n, supplier, "B01", "001", "PCS", "1", std::to_string(1 + j % 20)});
    }
}

// A server folder set up as the README's routine sets it up, the packages generated into it.
struct Shop {
    fs::path root, server, exchange, logs, archive, passwordFile;

    explicit Shop(long partners) {
        std::random_device rd;
        root = fs::temp_directory_path() / ("quarn-bench-night-" + std::to_string(rd()));
        server = root / "server";
        exchange = root / "exchange";
        logs = root / "logs";
        archive = root / "archive";
        passwordFile = root / "sa.password";
        fs::create_directories(exchange);
        fs::create_directories(logs / kMaster);
        std::ofstream(passwordFile) << kSaPassword << "\n";
        fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);
        quarn::store::Server::create(server, "sa", kSaPassword);
        quarn::store::Server(server).addLogin("sa", kSaPassword, "hyuser", kHyPassword);
        for (const auto& [catalog, folder] :
             std::vector<std::pair<std::string, std::string>>{{"HYCommon", "hycommon"}, {"Tavelin", "tavelin"},
                                                              {"Quendra", "quendra"}}) {
            tsql::Database db(server, catalog, tsql::Database::Mode::CreateIfMissing);
            std::vector<fs::path> files;
            for (const auto& e : fs::directory_iterator(fs::path(QUARN_SOURCE_DIR) / "sql" / folder))
                if (e.path().extension() == ".sql") files.push_back(e.path());
            std::sort(files.begin(), files.end());
            db.begin();
            for (const auto& file : files) db.executeScript(readAll(file));
            db.commit();
        }
        // The product import looks the tax codes up as the web shop keeps them, the last two
        // characters of the ERP's (V1 for the exports' 0V1); no package fills them, a shop does.
        tsql::Database(server, "Tavelin").executeScript("INSERT INTO dbo.TAXCODES (TAXCODE) VALUES ('V1')");
        const std::vector<std::string> args = {"/DBSERVER:" + server.string(), "/USER:sa", "/PWD:" + kSaPassword,
                                               "/HYCOMMON:HYCommon",           "/HYCOMMONUSER:hyuser",
                                               "/HYCOMMONPWD:" + kHyPassword,  "/TAVELIN:Tavelin",
                                               "/EXCHANGE:" + exchange.string(), "/LOG:" + logs.string(),
                                               "/VER:2.6",                     "/WEBSERVER:web01"};
        for (std::string generator : {QUARN_GENERATORS}) {
            std::vector<std::string> command = {generator};
            command.insert(command.end(), args.begin(), args.end());
            if (generator.find("ProductPriceData") != std::string::npos) command.push_back("/QUENDRA:Quendra");
            if (runProgram(command, "/dev/null", root / "generator.out") != 0)
                fail(generator + " failed: " + readAll(root / "generator.out"));
        }
        writeExports(exchange, partners);
    }
    ~Shop() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

struct Step {
    std::string name;  // "package, step"
    double seconds = 0;
    long rowsWritten = 0;
};

// The time of a Masterlog timestamp "YYYY-MM-DD HH:MM:SS.mmm", in seconds.
double secondsOf(const std::string& stamp) {
    std::tm tm{};
    int ms = 0;
    if (std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec, &ms) != 7)
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm)) + ms / 1000.0;
}

// The steps of the import packages that a night logged: the lines of each package's
// Masterlog.txt ("Step NAME (DESCRIPTION): started A, finished B, ...") that started at
// `since` or later (an import package's log folder holds its last run; the master's grows).
std::vector<Step> stepsLogged(const fs::path& logs, double since) {
    std::vector<Step> steps;
    for (const auto& folder : fs::directory_iterator(logs)) {
        const std::string package = folder.path().filename().string();
        if (package == kMaster) continue;  // its steps are the packages themselves
        std::istringstream lines(readAll(folder.path() / "Masterlog.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto started = line.find("): started "), finished = line.find(", finished ");
            if (line.rfind("Step ", 0) != 0 || started == std::string::npos || finished == std::string::npos) continue;
            const double from = secondsOf(line.substr(started + 11, 23)), to = secondsOf(line.substr(finished + 11, 23));
            if (from < since) continue;
            const auto written = line.find(", written ");
            const long rows = written == std::string::npos ? 0 : std::atol(line.c_str() + written + 10);
            steps.push_back({package + ", " + line.substr(5, line.find(" (") - 5), to - from, rows});
        }
    }
    std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.seconds > b.seconds; });
    return steps;
}

// Every table of every database of the server: a digest of each of its rows, in their order.
using TableState = std::vector<std::uint64_t>;

// How many rows of `after` differ from those of `before` at the same place, or have none there.
long rowsChanged(const TableState& before, const TableState& after) {
    long n = static_cast<long>(std::max(before.size(), after.size()) - std::min(before.size(), after.size()));
    for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) n += before[i] != after[i];
    return n;
}

std::map<std::string, TableState> tables(const fs::path& server) {
    std::map<std::string, TableState> out;
    for (const auto& e : fs::directory_iterator(server / "databases")) {
        if (e.path().extension() != ".db") continue;
        const std::string catalog = e.path().stem().string();
        tsql::Database db(server, catalog);
        std::vector<std::string> names;
        sqlite3_stmt* list = nullptr;
        sqlite3_prepare_v2(db.handle(),
                           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                           "AND substr(name, 1, 2) <> '__' ORDER BY name",
                           -1, &list, nullptr);
        while (sqlite3_step(list) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
        sqlite3_finalize(list);
        for (const auto& name : names) {
            TableState& t = out[catalog + "." + name];
            sqlite3_stmt* st = nullptr;
            const std::string sql = "SELECT * FROM \"" + name + "\" ORDER BY rowid";
            if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
                fail("cannot read table " + catalog + "." + name + ": " + sqlite3_errmsg(db.handle()));
            while (sqlite3_step(st) == SQLITE_ROW) {
                std::uint64_t digest = 1469598103934665603ULL;
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(st, c));
                    const int n = sqlite3_column_bytes(st, c);
                    const unsigned char type = static_cast<unsigned char>(sqlite3_column_type(st, c));
                    digest = (digest ^ type) * 1099511628211ULL;
                    for (int k = 0; k < n; ++k) digest = (digest ^ bytes[k]) * 1099511628211ULL;
                }
                t.push_back(digest);
            }
            sqlite3_finalize(st);
        }
    }
    return out;
}

// The steps of the stored packages that commit every row they write ("package, step"): data
// pumps whose InsertCommitSize is 1.
std::set<std::string> stepsCommittingEachRow(const Shop& shop) {
    std::set<std::string> steps;
    const quarn::store::Server server(shop.server, quarn::store::Server::Opening::ToRead);
    for (const auto& info : server.listPackages()) {
        const auto package = server.loadPackage(info.name, "sa", kSaPassword);
        std::set<std::string> tasks;
        for (const auto& task : package->collection("Tasks").items()) {
            const auto custom = task->child("CustomTask");
            const auto* size = custom ? custom->find("InsertCommitSize") : nullptr;
            if (size && size->asNumber() == 1) tasks.insert(custom->get("Name").asText());
        }
        for (const auto& step : package->collection("Steps").items())
            if (tasks.count(step->get("TaskName").asText())) steps.insert(info.name + ", " + step->get("Name").asText());
    }
    return steps;
}

// What SQLite takes to commit one row by itself on the server folder's disk, in seconds: a
// hand-written loop inserts `rows` addresses into a table made by the address staging's T-SQL,
// in a database of its own beside the shop's, a commit after each row.
double secondsPerCommittedRow(const Shop& shop, long rows) {
    const std::string catalog = "BenchFloor";
    double seconds = 0;
    {
        tsql::Database db(shop.server, catalog, tsql::Database::Mode::CreateIfMissing);
        db.executeScript(quarn::shell::joinLines(quarn::jobs::staging::tempAddressTable()));
        quarn::bench::CommittedRows loop(db.handle());
        sqlite3_stmt* insert =
            loop.prepare("INSERT INTO tempADDRESS (COUNTRYCODE, NAME1, NAME2, STREET1, CITY1, ZIPCODE, ADDRESSCODE) "
                         "VALUES ('DE ', ?, 'Goods in', ?, 'Hamburg', ?, ?)");
        const auto start = Clock::now();
        for (long i = 1; i <= rows; ++i) {
            const std::string n = std::to_string(i), name = "Partner " + n, street = "Dock " + n,
                              zip = std::to_string(20000 + i % 70000), code = "D" + n;
            sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, street.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, zip.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, code.c_str(), -1, SQLITE_STATIC);
            loop.insert(insert);
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const fs::path file = tsql::databaseFile(shop.server, catalog);
    for (const char* beside : {"", "-wal", "-shm"}) fs::remove(file.string() + beside);
    return seconds / static_cast<double>(rows);
}

struct Night {
    int status = 0;
    std::string lastLine;
    double seconds = 0;
    std::uintmax_t largestLog = 0;
    std::string largestLogName;
    std::vector<Step> steps;
    std::string output;
};

Night runNight(const Shop& shop, int number) {
    // The Masterlog's times have milliseconds; the night starts after this second began.
    const double since = static_cast<double>(std::time(nullptr));
    Night night;
    std::atomic<bool> done = false;
    std::thread sampler([&] {
        while (!done) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(shop.server / "databases", ec)) {
                const std::string name = e.path().filename().string();
                if (name.size() < 4 || name.substr(name.size() - 4) != "-wal") continue;
                const auto size = fs::file_size(e.path(), ec);
                if (!ec && size > night.largestLog) {
                    night.largestLog = size;
                    night.largestLogName = name;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const fs::path output = shop.root / ("night-" + std::to_string(number) + ".out");
    const auto start = Clock::now();
    night.status = runProgram({QUARN_NIGHT_BIN, shop.server.string(), "sa", kMaster, kPrices, "--password-file",
                               shop.passwordFile.string(), "--exchange", shop.exchange.string(), "--logs",
                               shop.logs.string(), "--archive", shop.archive.string()},
                              "/dev/null", output);
    night.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    sampler.join();
    night.output = readAll(output);
    std::istringstream lines(night.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) night.lastLine = line;
    night.steps = stepsLogged(shop.logs, since);
    return night;
}

}  // namespace

int main(int argc, char** argv) {
    const long partners = option(argc, argv, "partners", 20000);
    const long nights = std::max(2L, option(argc, argv, "nights", 2));
    std::printf("a shop of %ld business partners (%ld suppliers), %ld addresses and %ld products; %ld nights\n",
                partners, std::max(1L, partners / 10), 2 * partners, std::max(1L, partners / 10), nights);
    std::fflush(stdout);
    const Shop shop(partners);
    const std::set<std::string> committingEachRow = stepsCommittingEachRow(shop);
    std::map<std::string, TableState> before;
    long failed = 0, changing = 0;
    for (long n = 1; n <= nights; ++n) {
        const double perRow = secondsPerCommittedRow(shop, 20000);
        const Night night = runNight(shop, static_cast<int>(n));
        long floorRows = 0;
        for (const auto& step : night.steps)
            if (committingEachRow.count(step.name)) floorRows += step.rowsWritten;
        const double floor = static_cast<double>(floorRows) * perRow;
        std::printf("night %ld: %s, %.1f s, largest write-ahead log %.1f MB (%s)\n", n,
                    night.status == 0 ? "succeeded" : "FAILED", night.seconds, night.largestLog / 1e6,
                    night.largestLogName.c_str());
        std::printf("  floor %.1f s: %ld rows committed one by one by %zu steps at %.1f us a row (a hand-written "
                    "loop, just before the night); the night took %.2f times its floor\n",
                    floor, floorRows, committingEachRow.size(), perRow * 1e6, floor > 0 ? night.seconds / floor : 0.0);
        if (night.status != 0) {
            ++failed;
            std::istringstream lines(night.output);
            for (std::string line; std::getline(lines, line);)
                if (line.find("failed") != std::string::npos) std::printf("    %s\n", line.c_str());
        }
        std::printf("  slowest steps:\n");
        for (std::size_t i = 0; i < std::min<std::size_t>(5, night.steps.size()); ++i)
            std::printf("    %7.2f s  %s\n", night.steps[i].seconds, night.steps[i].name.c_str());
        auto after = tables(shop.server);
        if (n > 1) {
            std::vector<std::string> changed;
            for (const auto& [name, state] : after) {
                const auto it = before.find(name);
                const TableState none;
                const TableState& was = it == before.end() ? none : it->second;
                if (was != state)
                    changed.push_back(name + ": " + std::to_string(rowsChanged(was, state)) + " of its " +
                                      std::to_string(state.size()) + " rows changed (" + std::to_string(was.size()) +
                                      " rows before)");
            }
            if (changed.empty()) {
                std::printf("  every table as the night before left it (%zu tables)\n", after.size());
            } else {
                ++changing;
                std::printf("  tables changed since the night before:\n");
                for (const auto& c : changed) std::printf("    %s\n", c.c_str());
            }
        }
        before = std::move(after);
        std::fflush(stdout);
    }
    std::printf("%ld of %ld nights failed; %ld of the %ld repeat nights changed a table\n", failed, nights, changing,
                nights - 1);
    return failed == 0 ? 0 : 1;
}
