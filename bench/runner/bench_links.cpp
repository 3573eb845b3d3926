// Whether a step that reads and writes one database costs what its rows cost: the
// address-link package as its generator builds it (two data pumps that read BUSINESSPARTNER
// and add links to BUSINESSPARTNERADDRESS of the same database, a commit after every row)
// over `--rows` business partners and three times as many, each partner with a postal and a
// shipping address, so that each pump writes a link for every partner. The runs alternate
// between the two sizes, each in a fresh server folder; the program prints each size's
// median time, the ratio of the two medians, and the largest size that the database's
// write-ahead log (HYCommon.db-wal) reached in any run, sampled every few milliseconds.
//
//   bench_links [--rows=N] [--runs=N]      defaults: 20000 partners (and 60000), 3 runs of each
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/command_line.h"
#include "jobs/links/links_package.h"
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

// A server folder with a HYCommon of `rows` business partners (ids 1 to `rows`), partner i
// with postal address i and shipping address rows + i, and no links yet.
struct Workspace {
    fs::path root;
    fs::path server;
    explicit Workspace(long rows) {
        std::random_device rd;
        root = fs::temp_directory_path() / ("quarn-bench-links-" + std::to_string(rd()));
        server = root / "server";
        fs::create_directories(root / "logs");
        store::Server::create(server, "sa", "sa-pw");
        store::Server(server).addLogin("sa", "sa-pw", "hyuser", "hy-pw");
        tsql::Database db(server, "HYCommon", tsql::Database::Mode::CreateIfMissing);
        for (const char* table : {"ADDRESS", "BUSINESSPARTNER", "BUSINESSPARTNERADDRESS"}) {
            const fs::path file = fs::path(QUARN_SOURCE_DIR) / "sql" / "hycommon" / (std::string(table) + ".sql");
            std::ifstream in(file, std::ios::binary);
            if (!in) fail("cannot read " + file.string());
            db.executeScript(std::string(std::istreambuf_iterator<char>(in), {}));
        }
        tsql::Statement insert(db, "INSERT INTO dbo.BUSINESSPARTNER (NAME, KVQCUSTOMERCODE, POSTALADDRESSID, "
                                   "SHIPPINGADDRESSID) VALUES (?, ?, ?, ?)");
        db.begin();
        for (long i = 1; i <= rows; ++i) {
            insert.reset();
            insert.bind(1, tsql::Value::text("Business partner " + std::to_string(i)));
            insert.bind(2, tsql::Value::text("C" + std::to_string(i)));
            insert.bind(3, tsql::Value::integer(i));
            insert.bind(4, tsql::Value::integer(rows + i));
            while (insert.step()) {
            }
        }
        db.commit();
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

struct Measure {
    double seconds = 0;
    std::uintmax_t largestLog = 0;  // bytes
};

// The address-link package as generated, run once over `rows` partners.
Measure link(long rows) {
    Workspace ws(rows);
    shell::GeneratorSettings s;
    s.HYCommonDb = "HYCommon";
    s.HYCommonDbUser = "hyuser";
    s.HYCommonPwd = "hy-pw";
    s.LogFolder = (ws.root / "logs").string();
    s.PackageName = "Bench";
    auto pkg = shell::BuildPackageObject(jobs::links::addressLinkPackage(), s);
    runner::RunOptions o;
    o.localServer = ws.server;

    // The log's size, sampled while the package runs: SQLite reuses the file from its start
    // once it is folded back, and never makes it smaller while the database is open.
    const fs::path log = tsql::databaseFile(ws.server, "HYCommon").string() + "-wal";
    std::atomic<bool> done = false;
    std::uintmax_t largest = 0;
    std::thread sampler([&] {
        while (!done) {
            std::error_code ec;
            const auto size = fs::file_size(log, ec);
            if (!ec) largest = std::max(largest, size);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto start = Clock::now();
    const auto result = runner::runPackage(*pkg, o);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    sampler.join();
    long written = 0;
    for (const auto& step : result.steps) {
        if (!step.succeeded) fail("step " + step.name + " failed: " + step.error);
        written += step.rowsWritten;
    }
    if (written != 2 * rows) fail("the pumps wrote " + std::to_string(written) + " links, not " + std::to_string(2 * rows));
    return {seconds, largest};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = option(argc, argv, "rows", 20000);
    const long runs = option(argc, argv, "runs", 3);
    // The first run of the process pays the login's slow password hash: a small run first.
    link(100);
    struct Size {
        long rows;
        std::vector<double> seconds;
    };
    std::vector<Size> sizes = {{rows, {}}, {3 * rows, {}}};
    std::uintmax_t largestLog = 0;
    for (long r = 0; r < runs; ++r)
        for (auto& size : sizes) {
            const Measure m = link(size.rows);
            size.seconds.push_back(m.seconds);
            largestLog = std::max(largestLog, m.largestLog);
        }
    std::printf("address-link package (two pumps, a commit a row), median of %ld runs:\n", runs);
    for (const auto& size : sizes) {
        const double m = median(size.seconds);
        std::printf("  %7ld partners, %7ld links  %8.2f s   %6.2f s per 100,000 links\n", size.rows, 2 * size.rows, m,
                    m * 100000.0 / static_cast<double>(2 * size.rows));
    }
    std::printf("  ratio (3 times the rows)     %8.2f\n", median(sizes[1].seconds) / median(sizes[0].seconds));
    std::printf("  largest write-ahead log      %8.1f MB\n", static_cast<double>(largestLog) / (1024.0 * 1024.0));
    return 0;
}
