// What the business-partner staging package's commit size costs: the package as its
// generator stores it (both data pumps with InsertCommitSize 1, a commit after every row)
// beside the same package with its pumps committing every 1000 rows and in one batch.
// Each run stages `--rows` business partners (tccom100) and as many addresses (tccom130)
// into tables the package re-creates; the runs alternate, and each variant's median time
// is printed with its time per 100,000 rows.
//
// Beside the package as stored runs a hand-written loop that does the same SQLite work:
// it re-creates the two tables with the same T-SQL, reads both files and inserts each row
// that the package keeps, with the values the package writes, committing after every
// row. The two write equal tables (the program fails if they differ); the median of the
// runs' ratios is printed as "as stored / loop".
//
//   bench_staging [--rows=N] [--runs=N]      defaults: 100000 rows, 3 runs of each variant
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench/command_line.h"
#include "bench/committed_rows.h"
#include "jobs/staging/staging_package.h"
#include "runner/runner.h"
#include "shell/frame.h"
#include "shell/script_text.h"
#include "store/server.h"
#include "tsql/database.h"

namespace {

namespace fs = std::filesystem;
using namespace quarn;
using Clock = std::chrono::steady_clock;

using quarn::bench::fail;
using quarn::bench::option;

// A server folder with an empty HYCommon and an exchange folder holding `rows` business
// partners and `rows` addresses as the ERP exports them.
struct Workspace {
    fs::path root;
    fs::path server;
    explicit Workspace(long rows) {
        std::random_device rd;
        root = fs::temp_directory_path() / ("quarn-bench-staging-" + std::to_string(rd()));
        server = root / "server";
        fs::create_directories(root / "exchange");
        fs::create_directories(root / "logs");
        store::Server::create(server, "sa", "sa-pw");
        store::Server(server).addLogin("sa", "sa-pw", "hyuser", "hy-pw");
        tsql::Database(server, "HYCommon", tsql::Database::Mode::CreateIfMissing);
        std::ofstream partners(root / "exchange" / "tccom100", std::ios::binary);
        std::ofstream addresses(root / "exchange" / "tccom130", std::ios::binary);
        char code[32];
        for (long i = 0; i < rows; ++i) {
            std::snprintf(code, sizeof code, "%09ld", i);
            partners << "  " << code << "\tBusiness partner " << i << "\tEUR\r\n";
            addresses << code << "\tCustomer " << i << "\t\tHauptstrasse " << i % 200 << "\t\tBerlin\t\t10115\t+49 30 1234567\t\tDE\t\t\r\n";
        }
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// What a table holds, row by row in key order: the check that two runs wrote equal tables.
std::string tableText(const Workspace& ws, const char* table, const char* key) {
    tsql::Database db(ws.server, "HYCommon");
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY " + key;
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db.handle()));
    std::string text;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_NULL) text += "\\N";
            else text.append(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
            text += '\t';
        }
        text += '\n';
    }
    sqlite3_finalize(st);
    return text;
}

// Both staging tables' contents.
std::string stagedText(const Workspace& ws) {
    return tableText(ws, "tempBUSINESSPARTNER", "BUSINESSPARTNERID") + tableText(ws, "tempADDRESS", "ADDRESSID");
}

// A run's time and what it left in the staging tables.
struct Staged {
    double seconds;
    std::string tables;
};

// The staging package as generated, its pumps' InsertCommitSize set to `commitSize`
// unless it is negative (as stored), run once.
Staged stage(long rows, long commitSize) {
    Workspace ws(rows);
    shell::GeneratorSettings s;
    s.HYCommonDb = "HYCommon";
    s.HYCommonDbUser = "hyuser";
    s.HYCommonPwd = "hy-pw";
    s.SchemeFolder = (ws.root / "exchange").string();
    s.LogFolder = (ws.root / "logs").string();
    s.PackageName = "Bench";
    auto pkg = shell::BuildPackageObject(jobs::staging::stagingPackage(), s);
    if (commitSize >= 0) {
        for (const auto& task : pkg->collection("Tasks").items()) {
            auto custom = task->child("CustomTask");
            if (custom && custom->find("InsertCommitSize"))
                custom->put("InsertCommitSize", dts::Value::I4(static_cast<std::int32_t>(commitSize)));
        }
    }
    runner::RunOptions o;
    o.localServer = ws.server;
    const auto start = Clock::now();
    const auto result = runner::runPackage(*pkg, o);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    long written = 0;
    for (const auto& step : result.steps) {
        if (!step.succeeded) fail("step " + step.name + " failed: " + step.error);
        written += step.rowsWritten;
    }
    if (written != 2 * rows) fail("the pumps wrote " + std::to_string(written) + " rows, not " + std::to_string(2 * rows));
    return {seconds, commitSize < 0 ? stagedText(ws) : std::string()};
}

// The fields of an export line, split at its tabs (the line's CR LF taken off).
std::vector<std::string_view> fieldsOf(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) return fields;
        from = tab + 1;
    }
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Binds a field as the package writes it: an empty field is Null.
void bindField(sqlite3_stmt* st, int index, std::string_view field) {
    if (field.empty()) sqlite3_bind_null(st, index);
    else sqlite3_bind_text(st, index, field.data(), static_cast<int>(field.size()), SQLITE_STATIC);
}

// The same SQLite work as the package, written by hand: the two tables re-created by the
// same T-SQL, then every row of each file inserted, a commit after each.
Staged stageByHand(long rows) {
    Workspace ws(rows);
    const auto start = Clock::now();
    tsql::Database db(ws.server, "HYCommon");
    db.executeScript(shell::joinLines(jobs::staging::tempBusinessPartnerTable()));
    db.executeScript(shell::joinLines(jobs::staging::tempAddressTable()));
    bench::CommittedRows loop(db.handle());
    sqlite3_stmt* partner =
        loop.prepare("INSERT INTO tempBUSINESSPARTNER (NAME, BUSINESSPARTNERCODE, CURRENCYCODE) VALUES (?, ?, ?)");
    sqlite3_stmt* address = loop.prepare(
        "INSERT INTO tempADDRESS (COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, CITY1, CITY2, STATEPROVINCE, ZIPCODE, "
        "PHONE, FAX, ADDRESSCODE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::string line;
    std::ifstream partners(ws.root / "exchange" / "tccom100", std::ios::binary);
    while (std::getline(partners, line)) {
        const auto f = fieldsOf(line);
        const std::string_view name = trimmed(f.at(1));
        if (name.empty()) continue;
        bindField(partner, 1, name);
        bindField(partner, 2, trimmed(f.at(0)));
        bindField(partner, 3, trimmed(f.at(2)));
        loop.insert(partner);
    }
    std::ifstream addresses(ws.root / "exchange" / "tccom130", std::ios::binary);
    while (std::getline(addresses, line)) {
        const auto f = fieldsOf(line);
        if (f.at(1).empty()) continue;
        // The fixed-length columns padded with blanks, as the package's writes pad them.
        const std::string country = std::string(trimmed(f.at(10))).append(3, ' ').substr(0, 3);
        bindField(address, 1, f.at(10).empty() ? std::string_view("USA") : std::string_view(country));
        for (int c = 1; c <= 6; ++c) bindField(address, c + 1, f.at(c));
        bindField(address, 8, f.at(11));
        if (f.at(7).empty()) sqlite3_bind_text(address, 9, "", 0, SQLITE_STATIC);
        else bindField(address, 9, f.at(7));
        std::string phone = std::string(f.at(8)), fax = std::string(f.at(9));
        if (!phone.empty()) phone.resize(20, ' ');
        if (!fax.empty()) fax.resize(20, ' ');
        bindField(address, 10, phone);
        bindField(address, 11, fax);
        bindField(address, 12, trimmed(f.at(0)));
        loop.insert(address);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {seconds, stagedText(ws)};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = option(argc, argv, "rows", 100000);
    const long runs = option(argc, argv, "runs", 3);
    struct Variant {
        const char* what;
        long commitSize;
        std::vector<double> seconds;
    };
    std::vector<Variant> variants = {{"as stored (InsertCommitSize 1)", -1, {}},
                                     {"InsertCommitSize 1000", 1000, {}},
                                     {"InsertCommitSize 0 (one batch)", 0, {}},
                                     {"hand-written loop, commit per row", -1, {}}};
    std::vector<double> ratios;
    for (long r = 0; r < runs; ++r) {
        // The package as stored and the loop alternate which goes first.
        Staged stored, loop;
        if (r % 2 == 0) {
            stored = stage(rows, -1);
            loop = stageByHand(rows);
        } else {
            loop = stageByHand(rows);
            stored = stage(rows, -1);
        }
        if (stored.tables != loop.tables) fail("the loop wrote other rows than the package as stored");
        variants[0].seconds.push_back(stored.seconds);
        variants[3].seconds.push_back(loop.seconds);
        ratios.push_back(stored.seconds / loop.seconds);
        for (std::size_t v = 1; v < 3; ++v) variants[v].seconds.push_back(stage(rows, variants[v].commitSize).seconds);
    }
    std::printf("staging package, %ld business partners and %ld addresses, median of %ld runs:\n", rows, rows, runs);
    for (const auto& v : variants) {
        const double m = median(v.seconds);
        std::printf("  %-34s %8.2f s   %6.2f s per 100,000 rows\n", v.what, m, m * 100000.0 / static_cast<double>(2 * rows));
    }
    std::printf("as stored / loop %.2f\n", median(ratios));
    return 0;
}
