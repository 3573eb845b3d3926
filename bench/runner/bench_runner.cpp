// Throughput of the package runner, each figure beside what it is measured against:
//  - the customer package's postal address task over generated rows (three lookups and
//    one insert or update a row, the login check included), beside a plain C++ loop doing
//    the same SQLite work with the same commit batches;
//  - a data pump of a file into a table in one batch, beside the sqlite3 shell's .import
//    of the same file into an equal table in one transaction;
//  - two independent data pumps on two databases, side by side and one after the other.
// Each workload builds its databases and files afresh, outside the timed part.
//
//   bench_runner                 Google Benchmark, one run of each workload
//   bench_runner --pairs=N [--only=postal|import|two] [--rows=N]
//                                each pair N times, its two sides alternating, then the
//                                median of the N ratios (load on the machine hits both sides);
//                                --rows sets the rows of the pairs run (each pump's, for two)
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/command_line.h"
#include "jobs/customer/customer_package.h"
#include "runner/runner.h"
#include "shell/data_tasks.h"
#include "shell/frame.h"
#include "shell/log_tasks.h"
#include "store/server.h"
#include "tsql/database.h"

namespace {

namespace fs = std::filesystem;
using namespace quarn;
using Clock = std::chrono::steady_clock;

constexpr long kCommitEvery = 1000;
constexpr long kPostalRows = 100000;
constexpr long kImportRows = 1000000;
constexpr long kTwoPumpRows = 500000;  // each

using quarn::bench::fail;
using quarn::bench::median;
using quarn::bench::readAll;
using quarn::bench::seconds;

struct Workspace {
    fs::path root;
    fs::path server;
    Workspace() {
        std::random_device rd;
        root = fs::temp_directory_path() / ("quarn-bench-" + std::to_string(rd()));
        server = root / "server";
        fs::create_directories(root / "exchange");
        fs::create_directories(root / "logs");
        store::Server::create(server, "sa", "sa-pw");
        store::Server(server).addLogin("sa", "sa-pw", "hyuser", "hy-pw");
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    shell::GeneratorSettings settings(const std::string& packageName) const {
        shell::GeneratorSettings s;
        s.HYCommonDb = "HYCommon";
        s.QuendraDb = "Quendra";
        s.HYCommonDbUser = "hyuser";
        s.HYCommonPwd = "hy-pw";
        s.SchemeFolder = (root / "exchange").string();
        s.LogFolder = (root / "logs").string();
        s.PackageName = packageName;
        return s;
    }
    runner::RunOptions options() const {
        runner::RunOptions o;
        o.localServer = server;
        o.commitEvery = kCommitEvery;
        return o;
    }
};

// ---- the postal address task -------------------------------------------------------

// HYCommon with `rows` staged addresses, half of which exist already, and a tccom110 of
// `rows` customers naming them.
void preparePostalAddresses(const Workspace& ws, long rows) {
    const fs::path sql = fs::path(QUARN_SOURCE_DIR) / "sql" / "hycommon";
    tsql::Database db(ws.server, "HYCommon", tsql::Database::Mode::CreateIfMissing);
    db.executeScript(readAll(sql / "ADDRESS.sql"));
    db.executeScript(readAll(sql / "tempADDRESS.sql"));
    db.begin();
    tsql::Statement stage(db,
                          "INSERT INTO dbo.tempADDRESS (COUNTRYCODE, NAME1, STREET1, CITY1, ZIPCODE, PHONE, ADDRESSCODE) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)");
    tsql::Statement existing(db,
                             "INSERT INTO dbo.ADDRESS (COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION, KVQADDRESSCODE) "
                             "VALUES (?, ?, ?, ?, ?)");
    std::ofstream file(ws.root / "exchange" / "tccom110", std::ios::binary);
    char code[32];
    for (long i = 0; i < rows; ++i) {
        std::snprintf(code, sizeof code, "A%07ld", i);
        stage.reset();
        stage.bind(1, tsql::Value::text(" DE"));
        stage.bind(2, tsql::Value::text(std::string("Customer number ") + code));
        stage.bind(3, tsql::Value::text("Hauptstrasse 1"));
        stage.bind(4, tsql::Value::text("Berlin"));
        stage.bind(5, tsql::Value::text("10115"));
        stage.bind(6, tsql::Value::text("+49 30 1234567"));
        stage.bind(7, tsql::Value::text(code));
        stage.step();
        if (i % 2 == 0) {
            existing.reset();
            existing.bind(1, tsql::Value::text("DE"));
            existing.bind(2, tsql::Value::text("Old name"));
            existing.bind(3, tsql::Value::text("10115"));
            existing.bind(4, tsql::Value::text("Old name"));
            existing.bind(5, tsql::Value::text(code));
            existing.step();
        }
        file << "C" << i << "\t0\t " << code << "\r\n";
    }
    db.commit();
}

// The customer package's postal address task between its log tasks, run by the runner.
double postalTaskRunner(long rows) {
    Workspace ws;
    preparePostalAddresses(ws, rows);
    shell::PackageDefinition def = jobs::customer::customerPackage();
    def.steps.resize(3);
    def.constraints = {{"Import_Customer_Postal_Addresses", "CreateLogFile"},
                       {"CloseLogFile", "Import_Customer_Postal_Addresses"}};
    auto pkg = shell::BuildPackageObject(def, ws.settings("Bench"));
    const auto start = Clock::now();
    auto result = runner::runPackage(*pkg, ws.options());
    const double s = seconds(start);
    if (!result.succeeded || result.steps[2].rowsWritten != rows)
        fail("the postal address task failed: " + result.steps[2].error);
    return s;
}

// The same SQLite work as the task, written by hand: three lookups and one insert or
// update a row, committed every kCommitEvery rows.
double postalPlainLoop(long rows) {
    Workspace ws;
    preparePostalAddresses(ws, rows);
    const auto start = Clock::now();
    tsql::Database db(ws.server, "HYCommon");
    sqlite3* h = db.handle();
    auto prepare = [h](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
        return st;
    };
    sqlite3_stmt* source = prepare(
        "SELECT COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, CITY1, CITY2, STATEPROVINCE, ZIPCODE, PHONE, FAX "
        "FROM tempADDRESS WHERE ADDRESSCODE = ?");
    sqlite3_stmt* target = prepare("SELECT ADDRESSID FROM ADDRESS WHERE KVQADDRESSCODE = ?");
    sqlite3_stmt* alt = prepare(
        "SELECT ADDRESSID FROM ADDRESS WHERE SHORTDESCRIPTION = ? AND (KVQADDRESSCODE IS NULL OR KVQADDRESSCODE = '')");
    sqlite3_stmt* ins = prepare(
        "INSERT INTO ADDRESS (COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, CITY1, CITY2, STATEPROVINCE, ZIPCODE, "
        "PHONE, FAX, KVQADDRESSCODE, SHORTDESCRIPTION) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* upd = prepare(
        "UPDATE ADDRESS SET COUNTRYCODE = ?, NAME1 = ?, NAME2 = ?, STREET1 = ?, STREET2 = ?, CITY1 = ?, CITY2 = ?, "
        "STATEPROVINCE = ?, ZIPCODE = ?, PHONE = ?, FAX = ?, KVQADDRESSCODE = ? WHERE ADDRESSID = ?");
    std::ifstream file(ws.root / "exchange" / "tccom110", std::ios::binary);
    std::string line;
    long n = 0;
    sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string code = line.substr(line.rfind('\t') + 1);
        code.erase(0, code.find_first_not_of(' '));
        sqlite3_bind_text(source, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(source) != SQLITE_ROW) {
            sqlite3_reset(source);
            continue;
        }
        sqlite3_int64 id = 0;
        sqlite3_bind_text(target, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(target) == SQLITE_ROW) id = sqlite3_column_int64(target, 0);
        sqlite3_reset(target);
        if (!id) {
            sqlite3_bind_text(alt, 1, code.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(alt) == SQLITE_ROW) id = sqlite3_column_int64(alt, 0);
            sqlite3_reset(alt);
        }
        sqlite3_stmt* write = id ? upd : ins;
        for (int c = 0; c < 11; ++c) sqlite3_bind_value(write, c + 1, sqlite3_column_value(source, c));
        sqlite3_bind_text(write, 12, code.c_str(), -1, SQLITE_TRANSIENT);
        if (id) sqlite3_bind_int64(write, 13, id);
        else sqlite3_bind_text(write, 13, reinterpret_cast<const char*>(sqlite3_column_text(source, 1)), 16, SQLITE_TRANSIENT);
        if (sqlite3_step(write) != SQLITE_DONE) fail(sqlite3_errmsg(h));
        sqlite3_reset(write);
        sqlite3_reset(source);
        if (++n % kCommitEvery == 0) {
            sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    for (auto* st : {source, target, alt, ins, upd}) sqlite3_finalize(st);
    const double s = seconds(start);
    if (n != rows) fail("the plain loop wrote " + std::to_string(n) + " rows, not " + std::to_string(rows));
    return s;
}

// ---- data pumps -------------------------------------------------------------------

constexpr const char* kItemTable = "CREATE TABLE dbo.ITEM (CODE nvarchar(10) NOT NULL, NAME nvarchar(40) NULL)";

// The database `catalog` with the table ITEM, and the export file `file` of `rows` items.
void prepareItems(const Workspace& ws, const std::string& catalog, const std::string& file, long rows) {
    tsql::Database db(ws.server, catalog, tsql::Database::Mode::CreateIfMissing);
    db.executeScript(kItemTable);
    std::ofstream out(ws.root / "exchange" / file, std::ios::binary);
    for (long i = 0; i < rows; ++i) out << "I" << i << "\tItem number " << i << "\r\n";
}

// A data pump of the file into ITEM with a short script, committing every `commitSize`
// rows (0: one batch).
shell::TaskBuilder itemPump(std::string_view taskName, std::string_view stepName, std::int32_t fileConnection,
                            std::string_view file, std::int32_t dbConnection, shell::Database database,
                            std::int32_t commitSize) {
    using namespace shell;
    DataTaskDef task{.name = taskName, .description = stepName, .sourceConnectionId = fileConnection,
                     .erpTable = file, .destinationConnectionId = dbConnection, .destinationTable = "ITEM",
                     .exceptionFile = "Pump.txt", .destinationDatabase = database, .insertCommitSize = commitSize};
    task.transformation = {.progId = "DTS.DataPumpTransformScript.1",
                           .source = erpFields(2),
                           .destination = {column::varWText("CODE", 10), column::varWTextNull("NAME", 40)},
                           .script = {.step = stepName,
                                      .main = {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(\"Col001\")",
                                               "\tDTSDestination(\"NAME\") = DTSSource(\"Col002\")",
                                               "\tMain = DTSTransformStat_OK", "End Function"},
                                      .checkRequiredFields = false,
                                      .logException = false}};
    return dataPumpTask(task);
}

// The rows of ITEM that hold the code and the name of their line.
long itemRows(const Workspace& ws, const std::string& catalog) {
    tsql::Database db(ws.server, catalog);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.handle(), "SELECT COUNT(*) FROM ITEM WHERE NAME = 'Item number ' || substr(CODE, 2)", -1, &st,
                       nullptr);
    const long rows = sqlite3_step(st) == SQLITE_ROW ? static_cast<long>(sqlite3_column_int64(st, 0)) : -1;
    sqlite3_finalize(st);
    return rows;
}

// The runner's data pump of `rows` items, in batches of `commitSize` rows (0: one batch).
double pumpRunner(long rows, std::int32_t commitSize) {
    Workspace ws;
    prepareItems(ws, "HYCommon", "items", rows);
    using namespace shell;
    PackageDefinition def{.jobLiteral = "Bench", .globalVariables = importGlobalVariables()};
    def.connections = {{1, "HYCommon", ConnectionTemplate::FullSql}, {2, "items", ConnectionTemplate::FlatFile, "items"}};
    def.steps = {{"Pump", "Pump", "DTSTask_DTSDataPumpTask_1"}};
    def.tasks = {itemPump("DTSTask_DTSDataPumpTask_1", "Pump", 2, "items", 1, Database::HYCommon, commitSize)};
    auto pkg = BuildPackageObject(def, ws.settings("Bench"));
    const auto start = Clock::now();
    auto result = runner::runPackage(*pkg, ws.options());
    const double s = seconds(start);
    if (!result.succeeded || result.steps[0].rowsWritten != rows) fail("the pump failed: " + result.steps[0].error);
    if (itemRows(ws, "HYCommon") != rows) fail("the pump wrote other rows than the file holds");
    return s;
}

double pumpOneBatch(long rows) { return pumpRunner(rows, 0); }
double pumpCommitEvery1000(long rows) { return pumpRunner(rows, kCommitEvery); }

// The sqlite3 shell's .import of the same file into an equal table (made by the same
// T-SQL), in one transaction, with the runner's journal settings.
double shellImport(long rows) {
    Workspace ws;
    prepareItems(ws, "HYCommon", "items", rows);
    const fs::path db = tsql::databaseFile(ws.server, "HYCommon");
    const fs::path script = ws.root / "import.sql";
    std::ofstream(script) << "PRAGMA synchronous=NORMAL;\n.mode tabs\n.import '" << (ws.root / "exchange" / "items").string()
                          << "' ITEM\n";
    const std::string command = "sqlite3 -bail '" + db.string() + "' < '" + script.string() + "'";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) fail("the sqlite3 shell failed: " + command);
    const double s = seconds(start);
    if (itemRows(ws, "HYCommon") != rows) fail("the sqlite3 shell imported another number of rows");
    return s;
}

// Two pumps of `rows` items each, from two files into two databases, side by side
// (no constraint between their steps) or one after the other.
double twoPumps(long rows, bool sideBySide) {
    Workspace ws;
    prepareItems(ws, "HYCommon", "items1", rows);
    prepareItems(ws, "Quendra", "items2", rows);
    using namespace shell;
    PackageDefinition def{.jobLiteral = "Bench", .globalVariables = importGlobalVariables()};
    def.connections = {{1, "HYCommon", ConnectionTemplate::FullSql},
                       {2, "items1", ConnectionTemplate::FlatFile, "items1"},
                       {3, "Quendra", ConnectionTemplate::FullSql, {}, false, {}, false, Database::Quendra},
                       {4, "items2", ConnectionTemplate::FlatFile, "items2"}};
    def.steps = {{"Pump1", "Pump1", "DTSTask_DTSDataPumpTask_1"}, {"Pump2", "Pump2", "DTSTask_DTSDataPumpTask_2"}};
    if (!sideBySide) def.constraints = {{"Pump2", "Pump1"}};
    def.tasks = {itemPump("DTSTask_DTSDataPumpTask_1", "Pump1", 2, "items1", 1, Database::HYCommon, kCommitEvery),
                 itemPump("DTSTask_DTSDataPumpTask_2", "Pump2", 4, "items2", 3, Database::Quendra, kCommitEvery)};
    auto pkg = BuildPackageObject(def, ws.settings("Bench"));
    const auto start = Clock::now();
    auto result = runner::runPackage(*pkg, ws.options());
    const double s = seconds(start);
    for (const auto& step : result.steps)
        if (!step.succeeded || step.rowsWritten != rows) fail("pump " + step.name + " failed: " + step.error);
    if (itemRows(ws, "HYCommon") != rows || itemRows(ws, "Quendra") != rows) fail("a pump wrote another number of rows");
    return s;
}

double twoPumpsSideBySide(long rows) { return twoPumps(rows, true); }
double twoPumpsOneAfterOther(long rows) { return twoPumps(rows, false); }

// ---- Google Benchmark -------------------------------------------------------------

void timed(benchmark::State& state, double (*workload)(long)) {
    const long rows = state.range(0);
    for (auto _ : state) state.SetIterationTime(workload(rows));
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_PostalAddressTaskRunner(benchmark::State& s) { timed(s, postalTaskRunner); }
void BM_PostalAddressPlainLoop(benchmark::State& s) { timed(s, postalPlainLoop); }
void BM_DataPumpOneBatch(benchmark::State& s) { timed(s, pumpOneBatch); }
void BM_DataPumpCommitEvery1000(benchmark::State& s) { timed(s, pumpCommitEvery1000); }
void BM_SqliteShellImport(benchmark::State& s) { timed(s, shellImport); }
void BM_TwoPumpsSideBySide(benchmark::State& s) { timed(s, twoPumpsSideBySide); }
void BM_TwoPumpsOneAfterOther(benchmark::State& s) { timed(s, twoPumpsOneAfterOther); }

#define QUARN_BENCH(fn, rows) BENCHMARK(fn)->Arg(rows)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime()
QUARN_BENCH(BM_PostalAddressTaskRunner, kPostalRows);
QUARN_BENCH(BM_PostalAddressPlainLoop, kPostalRows);
QUARN_BENCH(BM_DataPumpOneBatch, kImportRows);
QUARN_BENCH(BM_SqliteShellImport, kImportRows);
QUARN_BENCH(BM_DataPumpCommitEvery1000, kImportRows);
QUARN_BENCH(BM_TwoPumpsSideBySide, kTwoPumpRows);
QUARN_BENCH(BM_TwoPumpsOneAfterOther, kTwoPumpRows);

// ---- alternating pairs ------------------------------------------------------------

struct Pair {
    const char* key;   // for --only
    const char* what;  // followed by the rows
    const char* unit;  // what the rows are counted in
    const char* ratio;  // how the ratio reads
    double (*numerator)(long);
    double (*denominator)(long);
    long rows;
    const char* goal;
};

// A count with its thousands separated: 1,000,000.
std::string grouped(long n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// `rows`: the rows of each pair run, 0 for each pair's own.
int runPairs(int pairs, const std::string& only, long rows) {
    const Pair all[] = {
        {"postal", "postal address task", "rows", "runner / plain loop", postalTaskRunner, postalPlainLoop, kPostalRows,
         "at most 1.3"},
        {"import", "data pump", "rows, one batch", "runner / sqlite3 .import", pumpOneBatch, shellImport, kImportRows,
         "at most 1.2"},
        {"two", "two data pumps", "rows each", "one after the other / side by side", twoPumpsOneAfterOther,
         twoPumpsSideBySide, kTwoPumpRows, "at least 1.6"},
    };
    for (const Pair& p : all) {
        if (!only.empty() && only != p.key) continue;
        const long n = rows > 0 ? rows : p.rows;
        const std::string what = std::string(p.what) + ", " + grouped(n) + " " + p.unit;
        std::vector<double> num, den, ratio;
        for (int i = 0; i < pairs; ++i) {
            // Alternate which side goes first, so that neither always follows the other.
            double a, b;
            if (i % 2 == 0) {
                a = p.numerator(n);
                b = p.denominator(n);
            } else {
                b = p.denominator(n);
                a = p.numerator(n);
            }
            num.push_back(a);
            den.push_back(b);
            ratio.push_back(a / b);
            std::printf("  %s: %.3f s / %.3f s = %.2f\n", what.c_str(), a, b, a / b);
            std::fflush(stdout);
        }
        std::printf("%s, %s: median %.2f (goal %s); medians %.3f s and %.3f s\n", what.c_str(), p.ratio, median(ratio),
                    p.goal, median(num), median(den));
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int pairs = 0;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--pairs=", 0) == 0) pairs = std::max(1, std::atoi(arg.c_str() + 8));
        if (arg.rfind("--only=", 0) == 0) only = arg.substr(7);
    }
    const long rows = quarn::bench::option(argc, argv, "rows", 0);
    if (pairs > 0) return runPairs(pairs, only, rows);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
