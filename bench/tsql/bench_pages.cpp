// What the page size of a database costs the work on it: the same rows in a database of
// pages of 1 KiB (what this version makes) and in one of pages of 4 KiB (what SQLite makes by
// default, and what databases made before keep), the same statements run on each through the
// SQL layer, the two alternating which goes first. Each statement runs on a connection of its
// own, opened as a program of the product opens it; only the statement is timed.
//
// Both databases hold `--rows` addresses and as many business partners (tables made by
// sql/hycommon, every column filled), each partner naming the address made in its place of the
// rows by its ID and by its code, as the imports write them. Printed: a line a piece of work
// with each side's median and the median of the runs' ratios (1 KiB ÷ 4 KiB), then "reads
// worst X.XX, commits X.XX": the largest ratio of the reads and batches, and the larger of the
// two single-row commits'. The program fails where the two databases answer differently.
//
//   bench_pages [--rows=N] [--runs=N] [--keep=FOLDER]    defaults: 1000000 rows, 3 runs, a
//                                                       temporary folder
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "bench/command_line.h"
#include "bench/tsql/bench_database.h"
#include "tsql/database.h"

namespace {

namespace fs = std::filesystem;
using quarn::bench::fail;
using quarn::bench::median;
using quarn::bench::readAll;
using Clock = std::chrono::steady_clock;

constexpr long kLookups = 10000;
constexpr long kCommits = 5000;

std::string code(char letter, long n) {
    char text[32];
    std::snprintf(text, sizeof text, "%c%07ld", letter, n);
    return text;
}

tsql::Database open(const fs::path& file) { return tsql::Database::openFile(file, "HYCommon"); }

// Runs a script of the layer; fails the program with the reason where it fails.
void run(tsql::Database& db, const std::string& sql) {
    try {
        db.executeScript(sql);
    } catch (const std::exception& e) {
        fail(std::string("the statement failed on ") + db.file().string() + ": " + e.what());
    }
}

// Steps a query and returns the text of its first row's columns, one line, so that the two
// databases' answers can be compared.
std::string answer(tsql::Database& db, const std::string& sql) {
    std::string out;
    try {
        tsql::Statement st(db, sql);
        while (st.step())
            for (int c = 0; c < st.columnCount(); ++c) out += std::string(st.columnText(c).value_or("NULL")) + "|";
    } catch (const std::exception& e) {
        fail(std::string("the query failed on ") + db.file().string() + ": " + e.what());
    }
    return out;
}

// A database of pages of `pageSize` bytes at `file`, with the rows of both tables.
void build(const fs::path& file, int pageSize, long rows) {
    {
        // SQLite takes a page size only while the file is empty: the file is made here with
        // its first page written, so that the layer's connection keeps that size.
        sqlite3* raw = nullptr;
        const std::string sql = "PRAGMA page_size=" + std::to_string(pageSize) + "; PRAGMA journal_mode=WAL;";
        if (sqlite3_open(file.c_str(), &raw) != SQLITE_OK || sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail("cannot make " + file.string() + ": " + sqlite3_errmsg(raw));
        sqlite3_close(raw);
    }
    tsql::Database db = tsql::Database::openFile(file, "HYCommon", tsql::Database::Mode::CreateIfMissing);
    const fs::path sql = fs::path(QUARN_SOURCE_DIR) / "sql" / "hycommon";
    run(db, readAll(sql / "ADDRESS.sql"));
    run(db, readAll(sql / "BUSINESSPARTNER.sql"));
    static const char* const kStreets[] = {"Hauptstrasse", "Bahnhofstrasse", "Gartenweg", "Lindenallee", "Schulstrasse",
                                           "Am Markt", "Birkenweg", "Kirchgasse", "Muehlenweg", "Rosenstrasse"};
    static const char* const kCities[] = {"Berlin", "Hamburg", "Muenchen", "Koeln", "Frankfurt", "Stuttgart"};
    std::mt19937_64 random(20261216);
    db.begin();
    tsql::Statement address(db, "INSERT INTO ADDRESS (COUNTRYCODE, NAME1, NAME2, STREET1, STREET2, CITY1, CITY2, "
                                "STATEPROVINCE, ZIPCODE, PHONE, FAX, SHORTDESCRIPTION, KVQADDRESSCODE) "
                                "VALUES ('DE', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (long i = 0; i < rows; ++i) {
        const std::string city = kCities[random() % 6];
        const std::string phone = "+49 30 " + std::to_string(random() % 9000000 + 1000000);
        const std::string values[] = {"Partner " + std::to_string(i) + " GmbH & Co. KG",
                                      "Abteilung Einkauf",
                                      std::string(kStreets[random() % 10]) + " " + std::to_string(random() % 9000 + 1),
                                      "Hinterhaus, " + std::to_string(random() % 5 + 1) + ". Stock",
                                      city,
                                      city + "-Mitte",
                                      "Bundesland " + city,
                                      std::to_string(random() % 90000 + 10000),
                                      phone,
                                      phone + "9",
                                      code('S', i),
                                      code('A', i)};
        address.reset();
        for (int c = 0; c < 12; ++c) address.bind(c + 1, tsql::Value::text(values[c]));
        while (address.step()) {
        }
    }
    // As the imports write them: a partner after its address, both in the order of the export.
    tsql::Statement partner(db, "INSERT INTO BUSINESSPARTNER (NAME, KVQCUSTOMERCODE, POSTALADDRESSID, CURRENCYCODE) "
                                "VALUES (?, ?, ?, 'EUR')");
    for (long i = 0; i < rows; ++i) {
        partner.reset();
        partner.bind(1, tsql::Value::text("Partner " + std::to_string(i) + " GmbH & Co. KG"));
        partner.bind(2, tsql::Value::text(code('A', i)));
        partner.bind(3, tsql::Value::integer(i + 1));
        while (partner.step()) {
        }
    }
    db.commit();
}

// One piece of work on a database: its seconds, and what it answered.
struct Outcome {
    double seconds;
    std::string answer;
};

struct Work {
    const char* what;
    bool commits;  // single-row commits (else a read or a batch)
    std::function<Outcome(const fs::path&, long rows, int run)> on;
};

// Times `query` alone on a connection of its own.
Outcome timedQuery(const fs::path& file, const std::string& query) {
    tsql::Database db = open(file);
    const auto start = Clock::now();
    std::string a = answer(db, query);
    return {std::chrono::duration<double>(Clock::now() - start).count(), std::move(a)};
}

// The staging's table of addresses made anew, untimed.
void freshStaging(tsql::Database& db) { run(db, readAll(fs::path(QUARN_SOURCE_DIR) / "sql" / "hycommon" / "tempADDRESS.sql")); }

// `kCommits` rows inserted, each committed by itself, into ADDRESS (a million rows and three
// indexes) or into the staging's table made anew (small), on a connection that reads its pages
// by calls, as a data task's connection that commits every row reads them.
Outcome commits(const fs::path& file, bool large, int run) {
    tsql::Database db = open(file);
    db.readPagesByCalls();
    if (!large) freshStaging(db);
    tsql::Statement insert(db, large ? "INSERT INTO ADDRESS (COUNTRYCODE, NAME1, ZIPCODE, SHORTDESCRIPTION, KVQADDRESSCODE) "
                                       "VALUES ('DE', ?, '10115', ?, ?)"
                                     : "INSERT INTO tempADDRESS (COUNTRYCODE, NAME1, ZIPCODE, ADDRESSCODE) "
                                       "VALUES ('DE', ?, '10115', ?)");
    std::mt19937_64 random(static_cast<unsigned long>(run));
    const auto start = Clock::now();
    for (long i = 0; i < kCommits; ++i) {
        const std::string c = code('N', static_cast<long>(random() % 10000000));
        db.begin();
        insert.reset();
        insert.bind(1, tsql::Value::text("New partner " + std::to_string(i)));
        insert.bind(2, tsql::Value::text(c));
        if (large) insert.bind(3, tsql::Value::text(c));
        while (insert.step()) {
        }
        db.commit();
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), {}};
}

std::vector<Work> works() {
    return {
        {"full scan with COUNT/SUM(LEN())/MAX over ADDRESS", false,
         [](const fs::path& f, long, int) {
             return timedQuery(f, "SELECT COUNT(*), SUM(LEN(STREET1)), MAX(NAME1), MAX(PHONE) FROM ADDRESS");
         }},
        {"TOP 10 ... ORDER BY STREET1 DESC (no index)", false,
         [](const fs::path& f, long, int) {
             return timedQuery(f, "SELECT TOP 10 ADDRESSID, STREET1 FROM ADDRESS ORDER BY STREET1 DESC, ADDRESSID");
         }},
        {"join of two tables on the integer key", false,
         [](const fs::path& f, long, int) {
             return timedQuery(f, "SELECT COUNT(*), MAX(A.CITY1), SUM(LEN(A.STREET1)) FROM BUSINESSPARTNER B "
                                  "JOIN ADDRESS A ON A.ADDRESSID = B.POSTALADDRESSID");
         }},
        {"join on a text index", false,
         [](const fs::path& f, long, int) {
             return timedQuery(f, "SELECT COUNT(*), MAX(A.ZIPCODE) FROM BUSINESSPARTNER B "
                                  "JOIN ADDRESS A ON A.KVQADDRESSCODE = B.KVQCUSTOMERCODE");
         }},
        {"INSERT ... SELECT of every address in one transaction", false,
         [](const fs::path& f, long, int) {
             tsql::Database db = open(f);
             freshStaging(db);
             const auto start = Clock::now();
             db.begin();
             run(db, "INSERT INTO tempADDRESS (COUNTRYCODE, NAME1, STREET1, CITY1, ZIPCODE, PHONE, ADDRESSCODE) "
                     "SELECT COUNTRYCODE, NAME1, STREET1, CITY1, ZIPCODE, PHONE, SHORTDESCRIPTION FROM ADDRESS");
             db.commit();
             const double s = std::chrono::duration<double>(Clock::now() - start).count();
             return Outcome{s, answer(db, "SELECT COUNT(*), MAX(ADDRESSCODE) FROM tempADDRESS")};
         }},
        {"10,000 indexed lookups", false,
         [](const fs::path& f, long rows, int run) {
             tsql::Database db = open(f);
             tsql::Statement find(db, "SELECT ADDRESSID, NAME1, STREET1 FROM ADDRESS WHERE KVQADDRESSCODE = ?");
             std::mt19937_64 random(static_cast<unsigned long>(run));
             long found = 0;
             const auto start = Clock::now();
             for (long i = 0; i < kLookups; ++i) {
                 find.reset();
                 find.bind(1, tsql::Value::text(code('A', static_cast<long>(random() % static_cast<unsigned long>(rows)))));
                 while (find.step()) ++found;
             }
             return Outcome{std::chrono::duration<double>(Clock::now() - start).count(), std::to_string(found)};
         }},
        {"5,000 single-row commits, small table", true, [](const fs::path& f, long, int r) { return commits(f, false, r); }},
        {"5,000 single-row commits, table of every address", true,
         [](const fs::path& f, long, int r) { return commits(f, true, r); }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = quarn::bench::option(argc, argv, "rows", 1000000);
    const int runs = static_cast<int>(quarn::bench::option(argc, argv, "runs", 3));
    bool kept = false;
    const fs::path root = quarn::bench::benchFolder(argc, argv, "pages", kept);
    const fs::path small = root / "pages1k.db", large = root / "pages4k.db";
    for (const fs::path& file : {small, large}) fs::remove(file);  // made anew in a kept folder too
    try {
        build(small, 1024, rows);
        build(large, 4096, rows);
    } catch (const std::exception& e) {
        fail(std::string("cannot build the databases: ") + e.what());
    }
    double readsWorst = 0, commitsWorst = 0;
    for (const Work& work : works()) {
        std::vector<double> a, b, ratio;
        for (int i = 0; i < runs; ++i) {
            Outcome x, y;
            // Alternate which side goes first, so that neither always follows the other.
            if (i % 2 == 0) {
                x = work.on(small, rows, i);
                y = work.on(large, rows, i);
            } else {
                y = work.on(large, rows, i);
                x = work.on(small, rows, i);
            }
            if (x.answer != y.answer)
                fail(std::string(work.what) + ": the two databases answered differently: " + x.answer + " and " + y.answer);
            a.push_back(x.seconds);
            b.push_back(y.seconds);
            ratio.push_back(x.seconds / y.seconds);
        }
        const double r = median(ratio);
        (work.commits ? commitsWorst : readsWorst) = std::max(work.commits ? commitsWorst : readsWorst, r);
        std::printf("%s: 1 KiB %.3f s, 4 KiB %.3f s, 1 KiB / 4 KiB %.2f\n", work.what, median(a), median(b), r);
        std::fflush(stdout);
    }
    std::printf("reads worst %.2f, commits %.2f\n", readsWorst, commitsWorst);
    std::error_code ec;
    if (!kept) fs::remove_all(root, ec);
    return 0;
}
