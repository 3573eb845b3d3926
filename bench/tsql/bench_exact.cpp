// Exact decimal and money arithmetic of the SQL layer beside SQLite's own floating point on
// the same file. Builds a database of `--rows` rows (an int key, a numeric(18,4) PRICE and a
// money AMOUNT) with one INSERT … SELECT over a cross join, then runs each statement through
// the SQL layer (tsql::Statement) and through a plain SQLite loop (sqlite3_prepare_v2 and
// sqlite3_step on its own connection), the two alternating `--runs` times, and prints each
// side's median and the median of the ratios. The sums the layer gives are checked against
// the exact sums of the values the rows were made from.
//
//   bench_exact [--rows=N] [--runs=N] [--only=N] [--keep=FOLDER]
//
// Defaults: 1000000 rows, 5 runs, every statement (--only=2: the second alone, for a
// profiler); --keep leaves the database in FOLDER.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/command_line.h"
#include "bench/tsql/bench_database.h"
#include "tsql/database.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
__extension__ typedef __int128 Int128;

using quarn::bench::fail;
using quarn::bench::median;
using quarn::bench::option;

// The values of row k, unscaled: PRICE at 4 decimals, AMOUNT at 4 (money); the T-SQL below
// makes the same.
std::int64_t price(std::int64_t k) { return (k % 12007) * 10000 + (k % 9973); }
std::int64_t amount(std::int64_t k) { return (k % 5003) * 37 * 100; }
const char* const kPrice = "(K % 12007) + (K % 9973) * 0.0001";
const char* const kAmount = "(K % 5003) * 0.37";

std::string digits(Int128 v, int scale) {
    const bool negative = v < 0;
    std::string s;
    for (Int128 x = negative ? -v : v; x != 0 || static_cast<int>(s.size()) <= scale; x /= 10)
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(x % 10)));
    if (scale > 0) s.insert(s.size() - static_cast<std::size_t>(scale), ".");
    return negative ? "-" + s : s;
}

struct Case {
    std::string name;
    std::string sql;       // T-SQL, which SQLite reads as well
    std::string expected;  // the layer's answer, its columns joined by '|'; empty: not checked
    bool changes = false;  // run in a transaction that is rolled back
};

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The statement through the SQL layer: every row read as the layer's values.
double viaLayer(tsql::Database& db, const Case& c, std::string& answer) {
    const auto start = Clock::now();
    if (c.changes) db.begin();
    tsql::Statement st(db, c.sql);
    answer.clear();
    while (st.step())
        for (int i = 0; i < st.columnCount(); ++i) answer += (i ? "|" : "") + st.column(i).toString();
    if (c.changes) db.rollback();
    return seconds(start);
}

// The same SQL in SQLite's own floating point.
double viaSqlite(sqlite3* db, const Case& c) {
    const auto start = Clock::now();
    if (c.changes) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, c.sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    double sink = 0;
    int rc = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(st); ++i) sink += sqlite3_column_double(st, i);
    if (rc != SQLITE_DONE) fail(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    if (c.changes) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return sink == -1 ? 0 : seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = option(argc, argv, "rows", 1000000);
    const long runs = option(argc, argv, "runs", 5);
    const long only = option(argc, argv, "only", 0);
    bool kept = false;
    const fs::path folder = quarn::bench::benchFolder(argc, argv, "exact", kept);
    const fs::path file = folder / "BENCH.sqlite";
    fs::remove(file);
    try {
        auto db = tsql::Database::openFile(file, "BENCH", tsql::Database::Mode::CreateIfMissing);
        // The rows: a cross join of two tables of whole numbers, as many as needed.
        const auto built = Clock::now();
        db.begin();
        const long side = quarn::bench::wholeNumbers(db, rows);
        db.executeScript("CREATE TABLE dbo.D (K int NOT NULL PRIMARY KEY, PRICE numeric(18, 4) NULL, AMOUNT money NULL)");
        // K, the key of the row being made, written out in each expression of PRICE and AMOUNT.
        const std::string k = "(A.I * " + std::to_string(side) + " + B.I)";
        std::string insert = "INSERT INTO dbo.D (K, PRICE, AMOUNT) SELECT " + k + ", ";
        for (const char* e : {kPrice, kAmount}) {
            std::string x = e;
            for (std::size_t at = x.find('K'); at != std::string::npos; at = x.find('K', at + k.size())) x.replace(at, 1, k);
            insert += x + (e == kPrice ? ", " : "");
        }
        insert += " FROM dbo.N A CROSS JOIN dbo.N B WHERE " + k + " < " + std::to_string(rows);
        db.execute(insert);
        db.commit();
        std::printf("built %ld rows in %.1f s (%s)\n", rows, seconds(built), file.string().c_str());

        Int128 prices = 0, amounts = 0, above = 0;
        for (std::int64_t i = 0; i < rows; ++i) {
            prices += price(i);
            amounts += amount(i);
            above += price(i) > 60005000;
        }
        const std::vector<Case> cases = {
            {"SUM(PRICE * 1.19), AVG(AMOUNT)", "SELECT SUM(PRICE * 1.19), AVG(AMOUNT) FROM D",
             digits(prices * 119, 6) + "|" + digits(amounts / rows, 4)},
            {"SUM(PRICE), SUM(AMOUNT)", "SELECT SUM(PRICE), SUM(AMOUNT) FROM D", digits(prices, 4) + "|" + digits(amounts, 4)},
            {"COUNT(*) WHERE PRICE > 6000.5", "SELECT COUNT(*) FROM D WHERE PRICE > 6000.5", digits(above, 0)},
            {"UPDATE SET PRICE = PRICE * 1.01", "UPDATE D SET PRICE = PRICE * 1.01", "", true},
        };

        sqlite3* plain = nullptr;
        if (sqlite3_open_v2(file.string().c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("cannot open " + file.string());
        bool allExact = true;
        std::printf("%-34s %12s %12s %8s  %s\n", "statement", "layer (s)", "sqlite (s)", "ratio", "answer");
        for (std::size_t n = 0; n < cases.size(); ++n) {
            if (only > 0 && n + 1 != static_cast<std::size_t>(only)) continue;
            const Case& c = cases[n];
            std::vector<double> layer, sqlite, ratios;
            std::string answer;
            for (long r = 0; r < runs; ++r) {
                const double a = viaLayer(db, c, answer);
                const double b = viaSqlite(plain, c);
                layer.push_back(a);
                sqlite.push_back(b);
                ratios.push_back(a / b);
            }
            const bool exact = c.expected.empty() || answer == c.expected;
            allExact = allExact && exact;
            std::printf("%-34s %12.3f %12.3f %8.2f  %s\n", c.name.c_str(), median(layer), median(sqlite), median(ratios),
                        c.expected.empty() ? "" : exact ? ("exact: " + answer).c_str() : ("WRONG: " + answer + ", exact " + c.expected).c_str());
        }
        sqlite3_close(plain);
        if (!kept) fs::remove_all(folder);
        return allExact ? 0 : 1;
    } catch (const std::exception& e) {
        fail(e.what());
    }
}
