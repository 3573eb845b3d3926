// IN's list and a simple CASE's WHEN values whose pairs meet otherwise than SQLite compares
// them (a money value among whole numbers, a float, a datetime): at a table's size they cost
// about what a plain list costs, their translation stays a small multiple of the statement,
// and the answers, Nulls and failures are those of comparing the values one after the other.
#include "tsql_test_support.h"

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace tsqltest;

namespace {

class Lists : public ServerTest {
protected:
    tsql::Database& db() {
        if (!db_) {
            db_ = std::make_unique<tsql::Database>(server_, "Lists", tsql::Database::Mode::CreateIfMissing);
            db_->executeScript(
                "CREATE TABLE dbo.L (ID int NOT NULL, I int NULL, BI bigint NULL, M money NULL, F float NULL,"
                " AT datetime NULL, V varchar(20) NULL)\n"
                "INSERT INTO dbo.L VALUES (1, 1, 1, 1, 1, '19000102', '1')\n"
                "INSERT INTO dbo.L VALUES (2, 2, 9223372036854775807, 2, 2.5, '19000103', '2')\n"
                "INSERT INTO dbo.L VALUES (3, 3, 9007199254740993, 3.5, 9007199254740992, '19000104', 'x')\n"
                "INSERT INTO dbo.L (ID) VALUES (4)\n");
        }
        return *db_;
    }
};

// `values` from `first`, each `step` more than the one before.
std::string numbers(int count, int first, int step) {
    std::string r;
    for (int k = 0; k < count; ++k) r += (k ? ", " : "") + std::to_string(first + k * step);
    return r;
}

// The answers of comparing each value in turn up to the first equal one: a value that equals
// comes before one that fails (or after it, which then fails the statement), a Null makes IN
// unknown where no value equals, and a simple CASE takes the first WHEN that equals; on every
// path through the lists' values (constants converted once, columns and computed values read
// on each row, the two mixed in one list, past the 90 values of one call).
TEST_F(Lists, AListAnswersAsItsValuesComparedInTurn) {
    const std::string many = numbers(200, 1000, 1);  // none of the rows' values
    const std::string overflow = "error: Arithmetic overflow error converting expression to data type money.";
    checkRows(db(), {
        {"SELECT ID FROM dbo.L WHERE I IN (CAST(3 AS money), 1) ORDER BY ID", "1|3"},
        {"SELECT ID FROM dbo.L WHERE I IN (" + many + ", CAST(3 AS money), 1) ORDER BY ID", "1|3"},
        {"SELECT ID FROM dbo.L WHERE I NOT IN (" + many + ", CAST(3 AS money), 1) ORDER BY ID", "2"},
        // Null among the values: unknown where none equals, so NOT IN gives no row.
        {"SELECT ID FROM dbo.L WHERE I IN (CAST(3 AS money), NULL, " + many + ") ORDER BY ID", "3"},
        {"SELECT COUNT(*) FROM dbo.L WHERE I NOT IN (CAST(3 AS money), NULL, " + many + ")", "0"},
        {"SELECT COUNT(*) FROM dbo.L WHERE I NOT IN (CAST(3 AS money), " + many + ")", "2"},
        // A Null operand is unknown, whatever the list.
        {"SELECT COUNT(*) FROM dbo.L WHERE ID = 4 AND (I IN (CAST(3 AS money), 1) OR I NOT IN (CAST(3 AS money), 1))", "0"},
        // Constants mixed with a column and a computed value, read on each row.
        {"SELECT ID FROM dbo.L WHERE I IN (CAST(7 AS money), ID + 0, " + many + ") ORDER BY ID", "1|2|3"},
        {"SELECT ID FROM dbo.L WHERE I + 1 IN (" + many + ", CAST(3 AS money), M, 7) ORDER BY ID", "2"},
        // A bigint met by money becomes money: beyond money's range it fails, unless a value
        // before the money value equals it.
        {"SELECT COUNT(*) FROM dbo.L WHERE BI IN (CAST(1 AS money), 2)", overflow},
        {"SELECT COUNT(*) FROM dbo.L WHERE ID = 2 AND BI IN (9223372036854775807, CAST(1 AS money))", "1"},
        {"SELECT COUNT(*) FROM dbo.L WHERE ID = 2 AND BI IN (" + many + ", CAST(1 AS money), 9223372036854775807)",
         overflow},
        {"SELECT COUNT(*) FROM dbo.L WHERE ID = 1 AND M IN (1, CAST(9223372036854775807 AS bigint))", "1"},
        {"SELECT COUNT(*) FROM dbo.L WHERE ID = 2 AND M IN (1, CAST(9223372036854775807 AS bigint))", overflow},
        // A bigint met by a float becomes one: 9007199254740993 equals the float 9007199254740992.
        {"SELECT ID FROM dbo.L WHERE BI IN (" + many + ", 9007199254740992E0, 5) ORDER BY ID", "3"},
        {"SELECT ID FROM dbo.L WHERE F IN (" + many + ", CAST(3 AS money), 2.5) ORDER BY ID", "2"},
        // A number met by a datetime becomes one (days since 1900-01-01).
        {"SELECT ID FROM dbo.L WHERE AT IN (" + many + ", 2, CAST(3 AS money)) ORDER BY ID", "2|3"},
        // Text met by money becomes money, and fails where it is no number.
        {"SELECT ID FROM dbo.L WHERE ID < 3 AND V IN (CAST(2 AS money), " + many + ") ORDER BY ID", "2"},
        {"SELECT ID FROM dbo.L WHERE V IN (CAST(2 AS money), " + many + ") ORDER BY ID", "error: "},
        // A simple CASE takes the first WHEN that equals.
        {"SELECT CASE I WHEN 2 THEN 'int' WHEN CAST(2 AS money) THEN 'money' WHEN 1 THEN 'one' ELSE 'none' END"
         " FROM dbo.L ORDER BY ID",
         "one|int|none|none"},
        {"SELECT CASE I WHEN CAST(2 AS money) THEN 'money' WHEN 2 THEN 'int' WHEN ID THEN 'id' ELSE 'none' END"
         " FROM dbo.L ORDER BY ID",
         "id|money|id|none"},
        // Of the WHENs that equal, the first one written wins, whatever their types.
        {"SELECT CASE ID + 0 WHEN 1 THEN 'x' WHEN 1.0 THEN 'y' WHEN 1 THEN 'z' END FROM dbo.L WHERE ID = 1", "x"},
        {"SELECT CASE ID + 0 WHEN 1.0 THEN 'y' WHEN 1 THEN 'x' WHEN 1.0 THEN 'z' END FROM dbo.L WHERE ID = 1", "y"},
        {"SELECT CASE I WHEN 2 THEN 'a' WHEN 2 THEN 'b' WHEN CAST(2 AS money) THEN 'c' END FROM dbo.L WHERE ID = 2",
         "a"},
    });
}

// A parameter among the values is read anew each time the statement runs.
TEST_F(Lists, AParameterAmongTheValuesIsReadEachRun) {
    tsql::Statement st(db(), "SELECT COUNT(*) FROM dbo.L WHERE I IN (CAST(7 AS money), ?, 8)");
    for (const std::int64_t i : {1, 2, 9}) {
        st.bind(1, I(i));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.column(0).toString(), i == 9 ? "0" : "1") << i;
        st.reset();
    }
}

// Past 90 values a list comes in calls of tsql_values, and past 8,100 those in calls of their
// own: a datetime met by 8,201 numbers finds its day.
TEST_F(Lists, AListOfThousandsOfValuesAnswers) {
    checkRows(db(), {
        {"SELECT ID FROM dbo.L WHERE AT IN (" + numbers(8201, 3, 1) + ")", "3"},
        {"SELECT ID FROM dbo.L WHERE AT IN (" + numbers(8201, -8199, 1) + ")", "1"},
        {"SELECT COUNT(*) FROM dbo.L WHERE I IN (" + numbers(20000, 4, 1) + ", CAST(3 AS money))", "1"},
    });
}

// The translation of a list, a simple CASE or a nesting of them stays within a few times the
// statement, whatever the number of its values and of its types: each value is written once,
// and the rules of its pair once for all the values that share them.
TEST_F(Lists, ATranslationStaysWithinAFewTimesItsStatement) {
    constexpr std::size_t kTimesTheStatement = 4;
    std::string digits;  // 100,000 one-digit values
    for (int k = 0; k < 100000; ++k) digits += (k ? ", " : "") + std::to_string(k % 10);
    std::string whens;
    for (int k = 0; k < 5000; ++k) whens += " WHEN " + std::to_string(k % 10) + " THEN " + std::to_string(k % 7);
    // Each level a value that does not convert to the int of the whole, which fails where it is
    // reached.
    std::string coalesce = "I";
    for (int level = 0; level < 20; ++level) coalesce = "COALESCE(" + coalesce + ", 'a" + std::to_string(level) + "')";
    const std::vector<std::string> statements = {
        "SELECT COUNT(*) FROM dbo.L WHERE I IN (" + digits + ", CAST(3 AS money))",
        "SELECT COUNT(*) FROM dbo.L WHERE I IN (CAST(3 AS money), " + digits + ")",
        "SELECT COUNT(*) FROM dbo.L WHERE M IN (" + digits + ")",
        "SELECT COUNT(*) FROM dbo.L WHERE M * 100000000000000000000 IN (" + digits + ")",
        "SELECT COUNT(*) FROM dbo.L WHERE I IN (" + digits + ", 12345678901234567890.5)",
        "SELECT COUNT(*) FROM dbo.L WHERE BI NOT IN (" + digits + ", 2.5E0)",
        "SELECT COUNT(*) FROM dbo.L WHERE AT IN (" + digits + ")",
        "SELECT COUNT(*) FROM dbo.L WHERE I IN (" + digits + ", M, ID, 2.5E0, CAST(3 AS money))",
        "SELECT CASE I" + whens + " WHEN CAST(3 AS money) THEN 9 END FROM dbo.L",
        "SELECT CASE M" + whens + " END FROM dbo.L",
        "SELECT " + coalesce + " FROM dbo.L",
    };
    for (const std::string& sql : statements) {
        const std::string shown = sql.substr(0, 60);
        try {
            const std::string translation = tsql::Statement::translation(db(), sql);
            EXPECT_LE(translation.size(), kTimesTheStatement * sql.size())
                << shown << ": " << translation.size() << " characters for " << sql.size();
        } catch (const tsql::Error& e) {
            ADD_FAILURE() << shown << ": " << e.what();
        }
    }
}

// A list of 1,000 values with a money value among whole numbers, over a million rows, takes
// a few times what the same list without it takes (SQLite's own IN), where comparing each row
// with each value in turn took a hundred times as long. Each is run three times, the two
// alternating, and the quickest of each is compared, so that a loaded machine slows both.
TEST_F(Lists, AMixedListOverAMillionRowsCostsAboutWhatAPlainListCosts) {
    tsql::Database& d = db();
    d.executeScript(
        "CREATE TABLE dbo.DIGIT (N int NOT NULL)\n"
        "INSERT INTO dbo.DIGIT VALUES (0)\nINSERT INTO dbo.DIGIT VALUES (1)\nINSERT INTO dbo.DIGIT VALUES (2)\n"
        "INSERT INTO dbo.DIGIT VALUES (3)\nINSERT INTO dbo.DIGIT VALUES (4)\nINSERT INTO dbo.DIGIT VALUES (5)\n"
        "INSERT INTO dbo.DIGIT VALUES (6)\nINSERT INTO dbo.DIGIT VALUES (7)\nINSERT INTO dbo.DIGIT VALUES (8)\n"
        "INSERT INTO dbo.DIGIT VALUES (9)\n"
        "CREATE TABLE dbo.BIG (I int NOT NULL)\n"
        "INSERT INTO dbo.BIG (I) SELECT a.N + 10 * b.N + 100 * c.N + 1000 * e.N + 10000 * f.N + 100000 * g.N"
        " FROM dbo.DIGIT a, dbo.DIGIT b, dbo.DIGIT c, dbo.DIGIT e, dbo.DIGIT f, dbo.DIGIT g\n");
    const std::string list = numbers(1000, 0, 7);  // 0, 7, 14, …: 1,000 rows
    struct Pair {
        std::string plain, mixed;
        std::string plainAnswer, mixedAnswer;
    };
    const Pair pairs[] = {
        {"SELECT COUNT(*) FROM dbo.BIG WHERE I IN (" + list + ")",
         "SELECT COUNT(*) FROM dbo.BIG WHERE I IN (CAST(3 AS money), " + list + ")", "1000", "1001"},
        {"SELECT COUNT(*) FROM dbo.BIG WHERE I NOT IN (" + list + ")",
         "SELECT COUNT(*) FROM dbo.BIG WHERE I NOT IN (" + list + ", CAST(3 AS money))", "999000", "998999"},
    };
    using Clock = std::chrono::steady_clock;
    const auto timed = [&](const std::string& sql, const std::string& answer) {
        const auto start = Clock::now();
        const auto rows = query(d, sql);
        const std::chrono::duration<double> took = Clock::now() - start;
        EXPECT_EQ(rows.at(0).at(0).toString(), answer) << sql.substr(0, 60);
        return took.count();
    };
    constexpr double kTimesThePlainList = 8;
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kSanitized = true;
#else
    constexpr bool kSanitized = false;
#endif
    for (const Pair& p : pairs) {
        double plain = 1e9, mixed = 1e9;
        for (int run = 0; run < 3; ++run) {
            plain = std::min(plain, timed(p.plain, p.plainAnswer));
            mixed = std::min(mixed, timed(p.mixed, p.mixedAnswer));
        }
        // Under AddressSanitizer the layer's code is instrumented and unoptimized while SQLite's
        // is not: the answers hold there, the times say nothing.
        if (!kSanitized) {
            EXPECT_LE(mixed, kTimesThePlainList * plain + 0.2)
                << p.mixed.substr(0, 60) << ": " << mixed << " s, the plain list " << plain << " s";
        }
    }
}

// The growth of the process's resident memory while `work` runs, in kB: its peak (VmHWM, reset
// to the resident size first) less the resident size before. Nullopt where the system does not
// let a process reset its peak (/proc/self/clear_refs).
template <typename Work>
std::optional<long> residentGrowth(Work work) {
    const auto field = [](const char* name) -> long {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::string(name).size()));
        return -1;
    };
    malloc_trim(0);  // what earlier tests freed is given back, not reused unseen
    {
        std::ofstream clear("/proc/self/clear_refs");
        if (!(clear << "5" << std::flush)) return std::nullopt;
    }
    const long before = field("VmRSS:");
    work();
    const long peak = field("VmHWM:");
    if (before < 0 || peak < 0) return std::nullopt;
    return peak - before;
}

// A list of 330,000 values (a statement of 1 MB) with a money value among whole numbers takes
// about the memory that SQLite alone takes for the same list as its own IN, where the layer
// once took more than twice as much: what the layer parses and translates is let go before
// SQLite prepares the translation, and it keeps little of its own for each value.
TEST_F(Lists, ALongListTakesAboutTheMemoryThatSqliteAloneTakes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory is part of the resident size";
#endif
    std::string digits;
    for (int k = 0; k < 330000; ++k) digits += (k ? ", " : "") + std::to_string(k % 10);
    tsql::Database& d = db();
    const auto layer = residentGrowth([&] {
        tsql::Statement st(d, "SELECT COUNT(*) FROM dbo.L WHERE I IN (CAST(3 AS money), " + digits + ")");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.column(0).toString(), "3");
    });
    if (!layer) GTEST_SKIP() << "this system does not let a process reset its peak resident size";
    const auto alone = residentGrowth([&] {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE L (I int)", nullptr, nullptr, nullptr), SQLITE_OK);
        const std::string sql = "SELECT COUNT(*) FROM L WHERE I IN (3.0, " + digits + ")";
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
        sqlite3_finalize(st);
        sqlite3_close(db);
    });
    ASSERT_TRUE(alone);
    constexpr double kTimesSqliteAlone = 1.8;
    EXPECT_LE(static_cast<double>(*layer), kTimesSqliteAlone * static_cast<double>(*alone))
        << "the layer's statement took " << *layer << " kB, SQLite alone " << *alone << " kB";
}

}  // namespace
