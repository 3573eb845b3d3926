// What the business-partner staging package's commit size costs: the package as its
// generator stores it (both data pumps with InsertCommitSize 1, a commit after every row)
// beside the same package with its pumps committing every 1000 rows and in one batch.
// Each run stages `--rows` business partners (tccom100) and as many addresses (tccom130)
// into tables the package re-creates; the runs alternate, and each variant's median time
// is printed with its time per 100,000 rows.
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

#include "bench/command_line.h"
#include "jobs/staging/staging_package.h"
#include "runner/runner.h"
#include "shell/frame.h"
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

// The staging package as generated, its pumps' InsertCommitSize set to `commitSize`
// unless it is negative (as stored), run once; the seconds the run took.
double stage(long rows, long commitSize) {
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
    return seconds;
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
                                     {"InsertCommitSize 0 (one batch)", 0, {}}};
    for (long r = 0; r < runs; ++r)
        for (auto& v : variants) v.seconds.push_back(stage(rows, v.commitSize));
    std::printf("staging package, %ld business partners and %ld addresses, median of %ld runs:\n", rows, rows, runs);
    for (const auto& v : variants) {
        const double m = median(v.seconds);
        std::printf("  %-32s %8.2f s   %6.2f s per 100,000 rows\n", v.what, m, m * 100000.0 / static_cast<double>(2 * rows));
    }
    return 0;
}
