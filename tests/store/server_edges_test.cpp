// Hand queries through quarn_server at the edges of the SQL layer's typed rules: BETWEEN and
// IN at the scale of their bounds on every path, nested constructs that answer at once,
// rounding half away from zero at every scale and sign, whole numbers with a bit, sums of
// small whole numbers, text cut in UTF-16 units, and the line of an older file's kept index.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/store/server_commands.h"
#include "tests/support/test_support.h"

namespace {

using namespace quarn::testing;

// The server folder "srv" in the folder, with its login sa (password "pw") and its database
// Shop made from the T-SQL text; and the command line of a query of sa's on Shop.
class Shop {
public:
    explicit Shop(const std::string& sql) : server_((dir_ / "srv").string()) {
        createShop(dir_, sql);
        created_ = !::testing::Test::HasFatalFailure();
    }
    bool created() const { return created_; }
    const TempDir& dir() const { return dir_; }
    std::vector<std::string> query(const std::string& sql) const { return {"query", server_, "sa", "Shop", sql}; }
    // A query that answers with the rows given (a header line, then a line a row; columns
    // apart by tabs), or fails with the one line given.
    CommandCase answers(const std::string& sql, const std::string& rows) const { return {query(sql), "pw\n", 0, rows, ""}; }
    CommandCase fails(const std::string& sql, const std::string& line) const {
        return {query(sql), "pw\n", 1, "", "quarn_server: " + line + "\n"};
    }

private:
    TempDir dir_;
    std::string server_;
    bool created_ = false;
};

const char* const kBetweenTable =
    "CREATE TABLE dbo.T (ID int NOT NULL, D38 numeric(38,0) NULL, M decimal(5,2) NULL, DX decimal(5,2) NULL,"
    " G int NULL)\nGO\n"
    "INSERT INTO dbo.T (ID, D38, M, DX, G) VALUES (1, 1, 0.5, 0.25, 1)\nGO\n"
    "INSERT INTO dbo.T (ID, D38, M, DX, G) VALUES (2, 2, 1.5, 0.5, 2)\nGO\n"
    "INSERT INTO dbo.T (ID, D38, M, DX, G) VALUES (3, 0, 0.75, 1, 1)\nGO\n"
    "INSERT INTO dbo.T (ID, D38, M, DX, G) VALUES (4, -1, 2, 0.3, 2)\nGO\n";

// BETWEEN reads a bound with decimals at its own scale on every path: plain, a numeric of
// more than 18 digits, a computed operand, an aggregate in HAVING, a join; a bound equal to
// the operand is within, at either end, on the exact path, the float path and the path of
// a datetime bound; NOT BETWEEN gives the other rows.
TEST(ServerEdges, BetweenReadsDecimalBoundsAtTheirScaleOnEveryPath) {
    const Shop shop(kBetweenTable);
    ASSERT_TRUE(shop.created());
    const std::vector<CommandCase> cases = {
        shop.answers("SELECT CASE WHEN CAST(0.5 AS decimal(5,2)) BETWEEN 0.1 AND 1 THEN 1 ELSE 0 END AS A,"
                     " CASE WHEN 0.5 * 1 BETWEEN 0.1 AND 0.9 THEN 1 ELSE 0 END AS B,"
                     " CASE WHEN 0.5 * 1 NOT BETWEEN 0.5 AND 0.50 THEN 1 ELSE 0 END AS C,"
                     " CASE WHEN CAST(0.5 AS decimal(38,37)) BETWEEN 0.5 AND 0.5 THEN 1 ELSE 0 END AS D",
                     "A\tB\tC\tD\n1\t1\t0\t1\n"),
        // A numeric of 38 digits.
        shop.answers("SELECT ID FROM dbo.T WHERE D38 BETWEEN 0.5 AND 1.5", "ID\n1\n"),
        shop.answers("SELECT ID FROM dbo.T WHERE D38 NOT BETWEEN 0.5 AND 1.5 ORDER BY ID", "ID\n2\n3\n4\n"),
        shop.answers("SELECT ID FROM dbo.T WHERE D38 BETWEEN 1 AND 1.0", "ID\n1\n"),
        shop.answers("SELECT ID FROM dbo.T WHERE D38 BETWEEN -1.0 AND -0.9", "ID\n4\n"),
        // A float bound: each end compared as floats, an equal one within.
        shop.answers("SELECT ID FROM dbo.T WHERE D38 BETWEEN 1.0E0 AND 1", "ID\n1\n"),
        shop.answers("SELECT ID FROM dbo.T WHERE D38 BETWEEN 0 AND 1E0 ORDER BY ID", "ID\n1\n3\n"),
        shop.answers("SELECT ID FROM dbo.T WHERE D38 NOT BETWEEN 1E0 AND 2.0 ORDER BY ID", "ID\n3\n4\n"),
        shop.answers("SELECT ID FROM dbo.T WHERE D38 IN (2.5, 1E0)", "ID\n1\n"),
        shop.answers("SELECT ID FROM dbo.T WHERE D38 NOT IN (2.5, 1E0, -1) ORDER BY ID", "ID\n2\n3\n"),
        // A datetime bound: the number becomes a datetime, 1 the day after 1900-01-01.
        shop.answers("SELECT ID FROM dbo.T WHERE D38 BETWEEN CAST(1 AS datetime) AND 2E0 ORDER BY ID", "ID\n1\n2\n"),
        shop.answers("SELECT ID FROM dbo.T WHERE D38 BETWEEN 1E0 AND CAST(2 AS datetime) ORDER BY ID", "ID\n1\n2\n"),
        // A computed operand.
        shop.answers("SELECT ID FROM dbo.T WHERE M * 2 BETWEEN 1.0 AND 1.5 ORDER BY ID", "ID\n1\n3\n"),
        shop.answers("SELECT ID FROM dbo.T WHERE M * 2 NOT BETWEEN 1.0 AND 1.5 ORDER BY ID", "ID\n2\n4\n"),
        // Aggregates in HAVING.
        shop.answers("SELECT G FROM dbo.T GROUP BY G HAVING MAX(M) BETWEEN 0.1 AND 1", "G\n1\n"),
        shop.answers("SELECT G FROM dbo.T GROUP BY G HAVING MAX(M) NOT BETWEEN 0.1 AND 1", "G\n2\n"),
        shop.answers("SELECT G FROM dbo.T GROUP BY G HAVING SUM(M) BETWEEN 1.25 AND 1.25", "G\n1\n"),
        shop.answers("SELECT G FROM dbo.T GROUP BY G HAVING MAX(D38) BETWEEN 1.5E0 AND 2", "G\n2\n"),
        // A join whose bounds are a column and a sum: each end met by one pair.
        shop.answers("SELECT a.ID, b.ID AS B FROM dbo.T a JOIN dbo.T b ON a.DX * 2 BETWEEN b.M AND b.M + 0.5"
                     " ORDER BY a.ID, b.ID",
                     "ID\tB\n1\t1\n2\t1\n2\t3\n3\t2\n3\t4\n4\t1\n"),
        shop.answers("SELECT COUNT(*) AS N FROM dbo.T a JOIN dbo.T b ON a.DX * 2 NOT BETWEEN b.M AND b.M + 0.5",
                     "N\n10\n"),
        // A simple CASE whose WHEN values are of other types.
        shop.answers("SELECT ID, CASE D38 WHEN 1 THEN 'one' WHEN 2E0 THEN 'two' WHEN 0.0 THEN 'zero' ELSE 'other' END"
                     " AS K FROM dbo.T ORDER BY ID",
                     "ID\tK\n1\tone\n2\ttwo\n3\tzero\n4\tother\n"),
    };
    expectCommands(cases);
}

// IN with values of mixed types and a simple CASE with WHEN values of another type than its
// operand, nested in their own operand, answer as the build before them did: the operand is
// written once, however many values it meets.
TEST(ServerEdges, NestedInAndSimpleCaseAnswer) {
    const Shop shop(kBetweenTable);
    ASSERT_TRUE(shop.created());
    const auto nested = [](int levels, const std::string& inner, const std::function<std::string(const std::string&)>& wrap) {
        std::string x = inner;
        for (int i = 0; i < levels; ++i) x = wrap(x);
        return x;
    };
    const auto in = [](const std::string& x) { return "CASE WHEN " + x + " IN (1, 2.5, 3E0, 4) THEN 1.5 ELSE 2 END"; };
    const auto wideIn = [](const std::string& x) {
        return "CASE WHEN " + x + " IN (1, 2.5, 3E0, 4, 5, 6.5, 7, 8E0, 9, 10) THEN 1.5 ELSE 2 END";
    };
    const auto simple = [](const std::string& x) {
        return "CASE " + x + " WHEN 1 THEN 1.5 WHEN 2E0 THEN 2 WHEN 3 THEN 4 ELSE 3 END";
    };
    const auto between = [](const std::string& x) { return "CASE WHEN " + x + " BETWEEN 0.5 AND 1.5E0 THEN 1 ELSE 2 END"; };
    const std::string sql = "SELECT " + nested(8, "D38", in) + " AS A, " + nested(10, "D38", in) + " AS B, " +
                            nested(7, "D38", wideIn) + " AS C, " + nested(9, "D38", simple) + " AS D, " +
                            nested(10, "D38", between) + " AS E FROM dbo.T WHERE ID = 1";
    // D38 = 1: IN gives 1.5, then 2 at every level after; the simple CASE 1.5, then 3 (1.5
    // is no WHEN value), then 4, 3, 4 …; BETWEEN 1, then 1, …
    expectCommands({shop.answers(sql, "A\tB\tC\tD\tE\n2.0\t2.0\t2.0\t4.0\t1\n")});
}

// A conversion that drops decimals, and ROUND, round half away from zero at every scale and
// sign, a remainder near the divisor of 10^38 too: -0.8 as a numeric(38,0) is -1.
TEST(ServerEdges, ConversionsRoundHalfAwayFromZeroAtEveryScaleAndSign) {
    const Shop shop("CREATE TABLE dbo.X (X numeric(38,38) NULL, D38 numeric(38,0) NULL)\nGO\n"
                    "CREATE TABLE dbo.W38 (D numeric(38,0) NULL)\nGO\n"
                    "INSERT INTO dbo.X (X, D38) VALUES (-0.8, NULL)\nGO\n"
                    "INSERT INTO dbo.X (X, D38) VALUES (-0.99999999999999999999999999999999999999, NULL)\nGO\n"
                    "INSERT INTO dbo.X (X, D38) VALUES (0.99999999999999999999999999999999999999, NULL)\nGO\n"
                    "INSERT INTO dbo.X (X, D38) VALUES (-0.5, NULL)\nGO\n"
                    "INSERT INTO dbo.X (X, D38) VALUES (-0.49999999999999999999999999999999999999, NULL)\nGO\n");
    ASSERT_TRUE(shop.created());
    const std::string nines = "99999999999999999999999999999999999999";
    const auto cast = [](const std::string& v, const char* from, const char* to) {
        return "CAST(CAST(" + v + " AS " + from + ") AS " + to + ")";
    };
    const std::vector<CommandCase> cases = {
        shop.answers("SELECT " + cast("-0.8", "decimal(38,38)", "decimal(38,0)") + " AS A, " +
                         cast("0.8", "decimal(38,38)", "decimal(38,0)") + " AS B, " +
                         cast("-0.5", "decimal(38,38)", "decimal(38,0)") + " AS C, " +
                         cast("0.5", "decimal(38,38)", "decimal(38,0)") + " AS D",
                     "A\tB\tC\tD\n-1\t1\t-1\t1\n"),
        shop.answers("SELECT " + cast("-0." + nines, "decimal(38,38)", "decimal(38,0)") + " AS A, " +
                         cast("0." + nines, "decimal(38,38)", "decimal(38,0)") + " AS B, " +
                         cast("-0.4" + nines.substr(1), "decimal(38,38)", "decimal(38,0)") + " AS C, " +
                         cast("0.4" + nines.substr(1), "decimal(38,38)", "decimal(38,0)") + " AS D",
                     "A\tB\tC\tD\n-1\t1\t0\t0\n"),
        // Scale 38 to 37: the last digit decides; 38 digits of scale 0 stay themselves.
        shop.answers("SELECT " + cast("-0." + nines, "decimal(38,38)", "decimal(38,37)") + " AS A, " +
                         cast("0." + nines, "decimal(38,38)", "decimal(38,37)") + " AS B, " +
                         cast("-0." + std::string(37, '0') + "5", "decimal(38,38)", "decimal(38,37)") + " AS C, " +
                         cast("-" + nines, "decimal(38,0)", "decimal(38,0)") + " AS D",
                     "A\tB\tC\tD\n-1.0000000000000000000000000000000000000\t1.0000000000000000000000000000000000000\t"
                     "-0.0000000000000000000000000000000000001\t-" + nines + "\n"),
        // The same in 64 bits: 18 digits.
        shop.answers("SELECT " + cast("-0.8", "decimal(18,18)", "decimal(18,0)") + " AS A, " +
                         cast("-0.999999999999999999", "decimal(18,18)", "decimal(18,0)") + " AS B, " +
                         cast("-0.499999999999999999", "decimal(18,18)", "decimal(18,0)") + " AS C",
                     "A\tB\tC\n-1\t-1\t0\n"),
        // ROUND keeps the type: a result it cannot hold overflows, whatever the sign.
        shop.answers("SELECT ROUND(CAST(-4" + nines.substr(1) + " AS decimal(38,0)), -38) AS A, ROUND(CAST(-0.4" +
                         nines.substr(1) + " AS decimal(38,38)), 0) AS B, ROUND(CAST(-0.85 AS decimal(38,38)), 1) AS C",
                     "A\tB\tC\n0\t0." + std::string(38, '0') + "\t-0.9" + std::string(37, '0') + "\n"),
        shop.fails("SELECT ROUND(CAST(-8" + std::string(37, '0') + " AS decimal(38,0)), -38) AS A",
                   "Arithmetic overflow error converting expression to data type numeric."),
        shop.fails("SELECT ROUND(CAST(-0.8 AS decimal(38,38)), 0) AS A",
                   "Arithmetic overflow error converting expression to data type numeric."),
        shop.answers("SELECT COALESCE(X, D38) AS V FROM dbo.X", "V\n-1\n-1\n1\n-1\n0\n"),
        shop.answers("INSERT INTO dbo.W38 (D) SELECT X FROM dbo.X", "5 row(s) affected\n"),
        shop.answers("SELECT D FROM dbo.W38", "D\n-1\n-1\n1\n-1\n0\n"),
    };
    expectCommands(cases);
}

// Whole numbers with a bit take whole-number arithmetic, which overflows int at its edge
// whichever side the bit stands; a sum of tinyint or smallint is an int, never an overflow of
// the column's type.
TEST(ServerEdges, BitsAndSmallWholeNumbersAddInTheServersTypes) {
    const Shop shop("CREATE TABLE dbo.A (T tinyint NULL, S smallint NULL, BT bit NULL)\nGO\n"
                    "INSERT INTO dbo.A (T, S, BT) VALUES (200, 32767, 1)\nGO\n"
                    "INSERT INTO dbo.A (T, S, BT) VALUES (100, 1, 0)\nGO\n");
    ASSERT_TRUE(shop.created());
    const std::string overflow = "Arithmetic overflow error converting expression to data type int.";
    const std::vector<CommandCase> cases = {
        shop.fails("SELECT CAST(1 AS bit) + 2147483647 AS A", overflow),
        shop.fails("SELECT 2147483647 + CAST(1 AS bit) AS A", overflow),
        shop.fails("SELECT BT - 2147483647 - 2 AS A FROM dbo.A WHERE T = 100", overflow),
        shop.answers("SELECT CAST(1 AS bit) + 2147483646 AS A, CAST(1 AS bit) * 2 AS B", "A\tB\n2147483647\t2\n"),
        shop.answers("SELECT SUM(T) AS T, SUM(S) AS S, AVG(T) AS A FROM dbo.A", "T\tS\tA\n300\t32768\t150\n"),
    };
    expectCommands(cases);
}

// Unicode text is cut in UTF-16 units: a character beyond U+FFFF counts two, and one of which
// only a half falls within is left out; REPLACE of text written at exactly its type's length
// (in those units) is cut at it, one unit more is (max) and refused.
TEST(ServerEdges, UnicodeTextIsCutInUtf16Units) {
    const Shop shop("CREATE TABLE dbo.U (N nvarchar(10) NULL)\nGO\n");
    ASSERT_TRUE(shop.created());
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    const std::string n4000 = "N'" + std::string(3998, 'a') + smile + "'";  // 4000 units, 3999 characters
    const std::string n4001 = "N'" + std::string(3999, 'a') + smile + "'";  // 4001 units, 4000 characters
    const std::string v8000 = "'" + std::string(8000, 'a') + "'";
    const std::vector<CommandCase> cases = {
        shop.answers("SELECT SUBSTRING(N'" + smile + "a', 1, 2) AS A, SUBSTRING(N'" + smile + "a', 1, 1) AS B,"
                     " SUBSTRING(N'" + smile + "a', 2, 2) AS C, LEFT(N'" + smile + "a', 2) AS D, RIGHT(N'" + smile +
                     "a', 1) AS E, SUBSTRING(N'" + smile + "a', 3, 1) AS F, LEN(N'" + smile + "a') AS L",
                     "A\tB\tC\tD\tE\tF\tL\n" + smile + "\t\ta\t" + smile + "\ta\ta\t3\n"),
        shop.answers("SELECT LEN(REPLACE(" + v8000 + ", 'a', 'bb')) AS L", "L\n8000\n"),
        shop.answers("SELECT LEN(REPLACE(" + n4000 + ", 'a', 'bb')) AS L", "L\n4000\n"),
        shop.fails("SELECT LEN(REPLACE(" + n4001 + ", 'a', 'bb')) AS L",
                   "The result of the replace function is longer than 4000 characters: text written longer than that "
                   "is nvarchar(max), which is not supported"),
    };
    expectCommands(cases);
}

// An older file's unique index whose keys now compare equal names ten groups of them at most,
// then "and more".
TEST(ServerEdges, AKeptIndexNamesTenGroupsOfItsKeysThenAndMore) {
    const Shop shop("CREATE TABLE dbo.B10 (K varchar(20) NOT NULL)\nCREATE UNIQUE INDEX UX_B10 ON dbo.B10 (K)\n"
                    "CREATE TABLE dbo.B11 (K varchar(20) NOT NULL)\nCREATE UNIQUE INDEX UX_B11 ON dbo.B11 (K)\nGO\n");
    ASSERT_TRUE(shop.created());
    // As an earlier build left the file: keys that differ by case alone, apart in its order
    // of bytes.
    std::string rows, groups10;
    for (int i = 0; i < 11; ++i) {
        const std::string k = "k" + std::to_string(10 + i), upper = "K" + std::to_string(10 + i);
        if (i < 10) rows += "INSERT INTO B10 (K) VALUES ('" + k + "'), ('" + upper + "');";
        rows += "INSERT INTO B11 (K) VALUES ('" + k + "'), ('" + upper + "');";
        const std::string group = (i ? "; (" : "(") + k + ") = (" + upper + ")";
        if (i < 10) groups10 += group;
    }
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((shop.dir() / "srv" / "databases" / "Shop.db").c_str(), &raw), SQLITE_OK);
        const auto earlier = [](void*, int na, const void* a, int nb, const void* b) {
            const int n = std::memcmp(a, b, static_cast<std::size_t>(std::min(na, nb)));
            return n != 0 ? n : na - nb;
        };
        sqlite3_create_collation(raw, "TSQL", SQLITE_UTF8, nullptr, earlier);
        sqlite3_create_collation(raw, "TSQL_N", SQLITE_UTF8, nullptr, earlier);
        const int rc = sqlite3_exec(raw, (rows + "REINDEX; PRAGMA user_version = 1;").c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    const auto notice = [](const std::string& table, const std::string& keys) {
        return "quarn_server: Database 'Shop': table '" + table +
               "' holds keys that the current rules of text comparison take as equal: " + keys + "; its unique index 'UX_" +
               table + "' keeps its former rule until all but one of each are changed or deleted\n";
    };
    const std::string notices = notice("B10", groups10) + notice("B11", groups10 + " and more");
    expectCommands({{shop.query("SELECT COUNT(*) AS N FROM dbo.B11"), "pw\n", 0, "N\n22\n", notices}});
}

}  // namespace
