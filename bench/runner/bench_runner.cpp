// Throughput of the package runner:
//  - the customer package's postal address task over generated rows (three lookups and
//    one insert or update a row), beside a plain C++ loop doing the same SQLite work with
//    the same commit batches;
//  - a data pump with a short script.
// Each benchmark builds its databases and files afresh, outside the timed part.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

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

constexpr long kCommitEvery = 1000;

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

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
        s.HYCommonDbUser = "hyuser";
        s.HYCommonPwd = "hy-pw";
        s.SchemeFolder = (root / "exchange").string();
        s.LogFolder = (root / "logs").string();
        s.PackageName = packageName;
        return s;
    }
};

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

void BM_PostalAddressTaskRunner(benchmark::State& state) {
    const long rows = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        Workspace ws;
        preparePostalAddresses(ws, rows);
        // The customer package with its log tasks and the postal address task.
        shell::PackageDefinition def = jobs::customer::customerPackage();
        def.steps.resize(3);
        def.constraints = {{"Import_Customer_Postal_Addresses", "CreateLogFile"},
                           {"CloseLogFile", "Import_Customer_Postal_Addresses"}};
        auto pkg = shell::BuildPackageObject(def, ws.settings("Bench"));
        runner::RunOptions options;
        options.localServer = ws.server;
        options.commitEvery = kCommitEvery;
        state.ResumeTiming();
        auto result = runner::runPackage(*pkg, options);
        state.PauseTiming();
        if (!result.succeeded || result.steps[2].rowsWritten != rows)
            state.SkipWithError(("the postal address task failed: " + result.steps[2].error).c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The same SQLite work as the task, written by hand: three lookups and one insert or
// update a row, committed every kCommitEvery rows.
void BM_PostalAddressPlainLoop(benchmark::State& state) {
    const long rows = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        Workspace ws;
        preparePostalAddresses(ws, rows);
        state.ResumeTiming();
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
        sqlite3_stmt* alt = prepare("SELECT ADDRESSID FROM ADDRESS WHERE SHORTDESCRIPTION = ? AND (KVQADDRESSCODE IS NULL OR KVQADDRESSCODE = '')");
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
            if (sqlite3_step(write) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(h));
            sqlite3_reset(write);
            sqlite3_reset(source);
            if (++n % kCommitEvery == 0) {
                sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
                sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            }
        }
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        for (auto* st : {source, target, alt, ins, upd}) sqlite3_finalize(st);
        state.PauseTiming();
        if (n != rows) state.SkipWithError("not every row was written");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// A data pump with a short script into a table of two columns.
void BM_DataPumpShortScript(benchmark::State& state) {
    const long rows = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        Workspace ws;
        {
            tsql::Database db(ws.server, "HYCommon", tsql::Database::Mode::CreateIfMissing);
            db.executeScript("CREATE TABLE dbo.ITEM (CODE nvarchar(10) NOT NULL, NAME nvarchar(40) NULL)");
            std::ofstream file(ws.root / "exchange" / "items", std::ios::binary);
            for (long i = 0; i < rows; ++i) file << "I" << i << "\tItem number " << i << "\r\n";
        }
        using namespace shell;
        PackageDefinition def{.jobLiteral = "Bench", .globalVariables = importGlobalVariables()};
        def.connections = {{1, "HYCommon", ConnectionTemplate::FullSql}, {2, "items", ConnectionTemplate::FlatFile, "items"}};
        def.steps = {{"Pump", "Pump", "DTSTask_DTSDataPumpTask_1"}};
        DataTaskDef task{.name = "DTSTask_DTSDataPumpTask_1", .description = "Pump", .sourceConnectionId = 2,
                         .erpTable = "items", .destinationConnectionId = 1, .destinationTable = "ITEM",
                         .exceptionFile = "Pump.txt", .insertCommitSize = static_cast<std::int32_t>(kCommitEvery)};
        task.transformation = {.progId = "DTS.DataPumpTransformScript.1",
                               .source = erpFields(2),
                               .destination = {column::varWText("CODE", 10), column::varWTextNull("NAME", 40)},
                               .script = {.step = "Pump",
                                          .main = {"Function Main()", "\tDTSDestination(\"CODE\") = DTSSource(\"Col001\")",
                                                   "\tDTSDestination(\"NAME\") = DTSSource(\"Col002\")",
                                                   "\tMain = DTSTransformStat_OK", "End Function"},
                                          .checkRequiredFields = false,
                                          .logException = false}};
        def.tasks = {dataPumpTask(task)};
        auto pkg = BuildPackageObject(def, ws.settings("Bench"));
        runner::RunOptions options;
        options.localServer = ws.server;
        state.ResumeTiming();
        auto result = runner::runPackage(*pkg, options);
        state.PauseTiming();
        if (!result.succeeded || result.steps[0].rowsWritten != rows)
            state.SkipWithError(("the pump failed: " + result.steps[0].error).c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_PostalAddressTaskRunner)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostalAddressPlainLoop)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DataPumpShortScript)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
