// Statements of the kinds a warehouse's SQL tasks and an administrator's hand queries use, each
// with the server's answer written by hand: text compared under the collation in every
// construct, exact numbers, the type of mixed expressions, the functions at their edges, and
// plain refusals of what the layer does not carry.
#include "tsql_test_support.h"

using namespace tsqltest;

namespace {

class HandQueries : public ServerTest {
protected:
    // Returns the database from hycommon(), running the seed script first when needed. Only KA is
    // checked because the one script creates all five tables together, so KA standing means the
    // others stand too. The expected answers below are traced from these seed rows: KA keys 'a',
    // 'B', 'c ' (char(5), so padded), KB keys 'A ', 'b', 'x' with NK 'b', 'C  ', 'x', WD words
    // that differ by case, a trailing blank or one letter, PAIR char against nvarchar, and MONEYS
    // with NULL PR and S on ID 3.
    tsql::Database& db() {
        auto& d = hycommon();
        if (!d.tableExists("KA"))
            d.executeScript(
                "CREATE TABLE dbo.KA (K char(5) NOT NULL, V int NOT NULL)\n"
                "INSERT INTO dbo.KA (K, V) VALUES ('a', 1)\n"
                "INSERT INTO dbo.KA (K, V) VALUES ('B', 2)\n"
                "INSERT INTO dbo.KA (K, V) VALUES ('c ', 3)\n"
                "CREATE TABLE dbo.KB (K varchar(5) NOT NULL, NK nvarchar(5) NULL)\n"
                "INSERT INTO dbo.KB (K, NK) VALUES ('A ', N'b')\n"
                "INSERT INTO dbo.KB (K, NK) VALUES ('b', N'C  ')\n"
                "INSERT INTO dbo.KB (K, NK) VALUES ('x', N'x')\n"
                "CREATE TABLE dbo.WD (W varchar(10) NOT NULL, U nvarchar(10) NULL)\n"
                "INSERT INTO dbo.WD (W, U) VALUES ('abc', N'zulu')\n"
                "INSERT INTO dbo.WD (W, U) VALUES ('ABC ', N'Éclair')\n"
                "INSERT INTO dbo.WD (W, U) VALUES ('Abc', N'egg')\n"
                "INSERT INTO dbo.WD (W, U) VALUES ('abd', N'eclair')\n"
                "CREATE TABLE dbo.PAIR (C char(3) NOT NULL, N nvarchar(3) NOT NULL)\n"
                "INSERT INTO dbo.PAIR (C, N) VALUES ('a', N'A')\n"
                "INSERT INTO dbo.PAIR (C, N) VALUES ('A', N'a ')\n"
                "INSERT INTO dbo.PAIR (C, N) VALUES ('b', N'B')\n"
                "CREATE TABLE dbo.MONEYS (ID int NOT NULL, AMT numeric(10, 2) NULL, PR money NULL, Q int NULL,"
                " S varchar(10) NULL)\n"
                "INSERT INTO dbo.MONEYS (ID, AMT, PR, Q, S) VALUES (1, 1.10, 1.5, 1, '1')\n"
                "INSERT INTO dbo.MONEYS (ID, AMT, PR, Q, S) VALUES (2, 2.25, 2, 2, '02')\n"
                "INSERT INTO dbo.MONEYS (ID, AMT, PR, Q, S) VALUES (3, -0.35, NULL, 2, NULL)\n");
        return d;
    }
};

// The expected answers assume one compare everywhere: case and trailing blanks are ignored but
// accented letters differ from plain ones. For example, KA.K = KB.K pairs 'a' with 'A ' and 'B'
// with 'b', so it counts 2. K > 'B ' finds only 'c ', where a binary compare would also take 'a'.
// N'é' = N'e' is 0, and ORDER BY U DESC puts Éclair above eclair, so the plain form sorts first.
TEST_F(HandQueries, TextComparesUnderTheCollationInEveryConstruct) {
    // COUNT(DISTINCT W + 'x') is 3 because, once 'x' is appended, the blank of 'ABC ' is no longer
    // trailing, so 'ABC x' stays apart from 'abcx' and 'Abcx'. The correlated MAX(U) query keeps
    // abc (zulu alone under z), 'ABC ' (Éclair alone, since 'É' and 'e' differ) and Abc (egg beats
    // eclair). NOT IN ('x', NULL) is 0 because the NULL makes each test unknown. p1.N = p2.C is 5:
    // N'A' and N'a ' each match 'a' and 'A', and N'B' matches 'b'.
    checkRows(db(), {
        // joins between char, varchar and nvarchar with case and trailing blanks
        {"SELECT COUNT(*) FROM KA JOIN KB ON KA.K = KB.K", "2"},
        {"SELECT COUNT(*) FROM KA JOIN KB ON KB.NK = KA.K", "2"},
        {"SELECT KA.V FROM KA JOIN KB ON RTRIM(KB.NK) = KA.K + '' ORDER BY KA.V", "2|3"},
        // correlated subqueries, EXISTS, NOT IN
        {"SELECT V FROM KA WHERE EXISTS (SELECT 1 FROM KB WHERE KB.K = KA.K) ORDER BY V", "1|2"},
        {"SELECT V FROM KA WHERE NOT EXISTS (SELECT 1 FROM KB WHERE KA.K = KB.NK) ORDER BY V", "1"},
        {"SELECT V FROM KA WHERE K NOT IN (SELECT K FROM KB) ORDER BY V", "3"},
        {"SELECT V FROM KA WHERE K NOT IN ('A', 'b ') ORDER BY V", "3"},
        {"SELECT (SELECT COUNT(*) FROM KB WHERE KB.NK = KA.K) FROM KA ORDER BY V", "0|1|1"},
        // GROUP BY of expressions, HAVING, COUNT(DISTINCT)
        {"SELECT COUNT(*) FROM WD GROUP BY LOWER(W) ORDER BY 1", "1|3"},
        {"SELECT COUNT(*) FROM WD GROUP BY W HAVING W = 'ABC'", "3"},
        {"SELECT COUNT(*) FROM WD GROUP BY W HAVING MAX(W) > 'abc'", "1"},
        {"SELECT COUNT(DISTINCT UPPER(W)) FROM WD", "2"},
        {"SELECT COUNT(DISTINCT W + 'x') FROM WD", "3"},
        // DISTINCT over columns of two types
        {"SELECT DISTINCT C, N FROM PAIR", "#2"},
        {"SELECT DISTINCT UPPER(C), RTRIM(UPPER(N)) FROM PAIR ORDER BY 1", "A  ,A|B  ,B"},
        // ORDER BY of a CASE result, MIN/MAX in subqueries
        {"SELECT U FROM WD ORDER BY CASE U WHEN N'ZULU' THEN N'aaa' ELSE U END", "zulu|eclair|Éclair|egg"},
        {"SELECT V FROM KA WHERE K = (SELECT MIN(NK) FROM KB)", "2"},
        {"SELECT (SELECT MAX(U) FROM WD WHERE U < N'f')", "egg"},
        {"SELECT COUNT(*) FROM WD WHERE U BETWEEN N'E' AND N'EGG'", "3"},
        // LIKE with ranges and accents
        {"SELECT CASE WHEN N'É' LIKE N'[d-f]' THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN N'é' LIKE N'e' THEN 1 ELSE 0 END", "0"},
        {"SELECT CASE WHEN 'B' LIKE '[a-c]' THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN N'Ü' LIKE N'[t-v]%' THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN 'x' LIKE '[^a-f]' THEN 1 ELSE 0 END", "1"},
        {"SELECT COUNT(*) FROM WD WHERE U LIKE N'%CLAIR'", "2"},
        {"SELECT COUNT(*) FROM WD WHERE W LIKE 'ab_'", "4"},
        {"SELECT COUNT(*) FROM WD WHERE W LIKE 'abc'", "3"},
        // ordering compares between columns, accents, and the padded char values
        {"SELECT COUNT(*) FROM KA a1 JOIN KA a2 ON a1.K < a2.K", "3"},
        {"SELECT CASE WHEN N'é' = N'e' THEN 1 ELSE 0 END", "0"},
        {"SELECT K + '|' FROM KA ORDER BY K DESC", "c    ||B    ||a    |"},
        {"SELECT MAX(K) + '|' FROM KA", "c    |"},
        {"SELECT COUNT(*) FROM KA WHERE K > 'B '", "1"},
        {"SELECT COUNT(*) FROM KA WHERE K IN (SELECT UPPER(NK) FROM KB)", "2"},
        {"SELECT TOP 1 W FROM WD ORDER BY W DESC", "abd"},
        {"SELECT REPLACE(N'Éclair', N'é', N'e')", "eclair"},
        {"SELECT UPPER(N'éa')", "ÉA"},
        {"SELECT U FROM WD WHERE U IN (N'ÉCLAIR', N'EGG') ORDER BY U", "Éclair|egg"},
        {"SELECT COUNT(*) FROM PAIR GROUP BY C, N ORDER BY 1", "1|2"},
        {"SELECT COUNT(*) FROM PAIR WHERE C = N", "3"},
        {"SELECT COUNT(*) FROM PAIR p1 JOIN PAIR p2 ON p1.N = p2.C", "5"},
        {"SELECT MIN(U) FROM WD HAVING MIN(U) = N'ECLAIR'", "eclair"},
        {"SELECT W FROM WD w1 WHERE U = (SELECT MAX(U) FROM WD w2 WHERE LEFT(w2.U, 1) = LEFT(w1.U, 1)) ORDER BY U",
         "ABC |Abc|abc"},
        {"SELECT CASE WHEN MAX(U) > N'f' THEN 1 ELSE 0 END FROM WD", "1"},
        {"SELECT U FROM WD ORDER BY U DESC", "zulu|egg|Éclair|eclair"},
        {"SELECT CASE WHEN 'a_b' LIKE 'A!_B' ESCAPE '!' THEN 1 ELSE 0 END", "1"},
        {"SELECT COUNT(*) FROM WD WHERE U NOT LIKE N'E%'", "2"},
        {"SELECT COUNT(*) FROM KA WHERE K NOT IN (SELECT NK FROM KB)", "1"},
        {"SELECT COUNT(*) FROM KA WHERE K NOT IN ('x', NULL)", "0"},
        {"SELECT CASE WHEN V = 1 THEN N'f' ELSE N'É' END AS X FROM KA ORDER BY X", "É|É|f"},
        {"SELECT COUNT(*) FROM WD GROUP BY CASE WHEN W = 'abc' THEN 'x' ELSE W END ORDER BY 1", "1|3"},
        {"SELECT COUNT(*) FROM KA WHERE (SELECT MAX(K) FROM KB) = 'X'", "3"},
        {"SELECT CASE (SELECT MIN(K) FROM KB) WHEN 'a' THEN 1 ELSE 0 END", "1"},
        {"SELECT COUNT(*) FROM KA WHERE K BETWEEN 'A' AND 'b'", "2"},
        {"SELECT COUNT(DISTINCT K) FROM KB", "3"},
        {"SELECT COUNT(*) FROM KA WHERE K IN (SELECT K FROM KB WHERE KB.NK <> KA.K)", "2"},
    });
}

// The same collation rules must hold for the rows UPDATE and DELETE pick, for text passed as
// parameters, and for the duplicate checks of a unique index, a PRIMARY KEY and a UNIQUE
// constraint.
TEST_F(HandQueries, TextKeysInUpdateDeleteAndUniqueIndexes) {
    auto& d = db();
    // K = 'a' picks only KB's 'A ' row. The DELETE then removes the 'b' row, whose N'C  ' equals
    // N'c', which leaves the keys 'A ' and 'x'.
    EXPECT_EQ(run(d, "UPDATE KB SET NK = N'y' WHERE K = 'a'"), 1);
    EXPECT_EQ(run(d, "DELETE FROM KB WHERE NK = N'c'"), 1);
    // The surviving varchar key comes back as 'A ', with its stored blank, even though compares
    // ignore it.
    checkRows(d, {{"SELECT K FROM KB ORDER BY K", "A |x"}});
    // a caller's text compared with the keys, on either side
    EXPECT_EQ(query(d, "SELECT V FROM KA WHERE K = ?", {T("B  ")}).size(), 1u);
    EXPECT_EQ(query(d, "SELECT V FROM KA WHERE ? = K", {T("c")}).size(), 1u);
    EXPECT_EQ(query(d, "SELECT V FROM KA WHERE K IN (?, ?)", {T("A"), T("C ")}).size(), 2u);
    // LIKE '_' matches all three char(5) keys, so the padding is not counted against the
    // one-character pattern. UPPER(K) = 'b' still finds 'B' because the compare itself ignores
    // case.
    EXPECT_EQ(query(d, "SELECT V FROM KA WHERE K LIKE ?", {T("_")}).size(), 3u);
    EXPECT_EQ(query(d, "SELECT V FROM KA WHERE UPPER(K) = ?", {T("b")}).size(), 1u);
    // The unique key column here is nullable varchar. 'A' goes in first, and 'a ' is then its
    // duplicate under the collation.
    run(d, "CREATE TABLE dbo.UQ1 (K varchar(5) NULL)");
    run(d, "CREATE UNIQUE INDEX UX_UQ1 ON dbo.UQ1 (K)");
    run(d, "INSERT INTO dbo.UQ1 (K) VALUES ('A')");
    EXPECT_EQ(failure(d, "INSERT INTO dbo.UQ1 (K) VALUES ('a ')"),
              "Cannot insert duplicate key row in object 'dbo.UQ1' with unique index 'UX_UQ1'.");
    run(d, "CREATE TABLE dbo.UQ2 (K nvarchar(5) NOT NULL PRIMARY KEY)");
    // N'É ' collides with N'é' because case and trailing blank are ignored. rfind at position 0
    // checks only how the message begins. N'e' is not a duplicate, because é and e differ.
    run(d, "INSERT INTO dbo.UQ2 (K) VALUES (N'é')");
    EXPECT_EQ(failure(d, "INSERT INTO dbo.UQ2 (K) VALUES (N'É ')").rfind("Violation of PRIMARY KEY constraint", 0), 0u);
    EXPECT_EQ(failure(d, "INSERT INTO dbo.UQ2 (K) VALUES (N'e')"), "");
    run(d, "CREATE TABLE dbo.UQ3 (K char(4) NOT NULL, N int NULL)");
    // With char(4) keys 'ab' and 'cd', an insert of 'AB ' and an update turning 'cd' into 'Ab'
    // both break UQ_UQ3. The refused update leaves 'cd' in place, so the DELETE below still finds
    // it by 'CD  '.
    run(d, "ALTER TABLE dbo.UQ3 ADD CONSTRAINT UQ_UQ3 UNIQUE (K)");
    run(d, "INSERT INTO dbo.UQ3 (K, N) VALUES ('ab', 1)");
    run(d, "INSERT INTO dbo.UQ3 (K, N) VALUES ('cd', 2)");
    EXPECT_EQ(failure(d, "INSERT INTO dbo.UQ3 (K, N) VALUES ('AB ', 3)").rfind("Violation of UNIQUE KEY constraint 'UQ_UQ3'", 0), 0u);
    EXPECT_EQ(failure(d, "UPDATE dbo.UQ3 SET K = 'Ab' WHERE N = 2").rfind("Violation of UNIQUE KEY constraint 'UQ_UQ3'", 0), 0u);
    // 'AB' picks the 'ab  ' row. After the DELETE it is the only row, shown padded to four places
    // before the '|'.
    EXPECT_EQ(run(d, "UPDATE dbo.UQ3 SET N = 10 WHERE K = 'AB'"), 1);
    EXPECT_EQ(run(d, "DELETE FROM dbo.UQ3 WHERE K IN ('CD  ')"), 1);
    checkRows(d, {{"SELECT K + '|', N FROM UQ3", "ab  |,10"}});
}

// Each expected answer fixes both the value and the scale of the result. Integer division cuts
// toward zero (-7 / 2 is -3, -7 % 3 is -1), and money keeps four places. A decimal quotient
// carries a fixed scale, so CAST(10 AS decimal(5,2)) / 3 * 3 stops at 9.9999999999999 instead of
// 10. To int, numeric is cut (-7.5 gives -7) but money is rounded (-2.5 gives -3). ROUND and CAST
// to numeric(p,s) round half away from zero: ROUND(AMT * 3, 1) on ID 3 turns -1.05 into -1.10.
TEST_F(HandQueries, ExactNumbersInChainsOfArithmetic) {
    // SUM(AMT) is 1.10 + 2.25 - 0.35 = 3.00, and AVG(Q) is 5 / 3 cut to the int 1. SUM(PR) is
    // 3.5000 and AVG(PR) is 1.7500, because the NULL on ID 3 is left out of both the sum and the
    // count. AMT / 3 > 0.75 finds nothing since 2.25 / 3 is exactly 0.75. ROUND(9.5, 0) and
    // ROUND(-0.5, 0) overflow because the result keeps the literal's precision, which has no room
    // for the new integer digit. The factor 10^20 pushes values past a 64-bit integer, yet
    // ordering, grouping, DISTINCT and IN must still work.
    checkRows(db(), {
        {"SELECT 1 + 2.5 * 2", "6.0"},
        {"SELECT 10 / 4", "2"},
        {"SELECT 10 / 4.0", "2.500000"},
        {"SELECT -7 / 2", "-3"},
        {"SELECT -7 % 3", "-1"},
        {"SELECT 0.1 * 3 - 0.3", "0.0"},
        {"SELECT 2.5 * -2", "-5.0"},
        {"SELECT CAST(10 AS decimal(5,2)) / 3 * 3", "9.9999999999999"},
        {"SELECT CAST(10 AS money) / 3", "3.3333"},
        {"SELECT CAST(1.5 AS money) * CAST(1.5 AS money)", "2.2500"},
        {"SELECT CAST(-1.23456 AS money)", "-1.2346"},
        {"SELECT PR * Q + 1 FROM MONEYS WHERE ID = 2", "5.0000"},
        {"SELECT AMT * Q - 0.5 FROM MONEYS WHERE ID = 2", "4.00"},
        // SUM and AVG over columns
        {"SELECT SUM(AMT) FROM MONEYS", "3.00"},
        {"SELECT AVG(AMT) FROM MONEYS", "1.000000"},
        {"SELECT AVG(Q) FROM MONEYS", "1"},
        {"SELECT SUM(AMT * Q) FROM MONEYS", "4.90"},
        {"SELECT SUM(PR) FROM MONEYS", "3.5000"},
        // comparisons of computed values
        {"SELECT COUNT(*) FROM MONEYS WHERE AMT * 2 = 2.20", "1"},
        {"SELECT COUNT(*) FROM MONEYS WHERE AMT / 3 > 0.75", "0"},
        {"SELECT COUNT(*) FROM MONEYS WHERE AMT / 3 >= 0.75", "1"},
        {"SELECT ID FROM MONEYS ORDER BY AMT * -1", "2|1|3"},
        // ROUND of computed values, half away from zero
        {"SELECT ROUND(-2.5, 0)", "-3.0"},
        {"SELECT ROUND(2.45, 1)", "2.50"},
        {"SELECT ROUND(1.0 / 3, 2)", "0.330000000000"},
        {"SELECT ROUND(AMT * 3, 1) FROM MONEYS WHERE ID = 3", "-1.10"},
        // CAST of results to numeric(p,s) (rounded) and to int (cut)
        {"SELECT CAST(-1.005 AS numeric(5,2))", "-1.01"},
        {"SELECT CAST(AMT * Q AS numeric(5,1)) FROM MONEYS WHERE ID = 2", "4.5"},
        {"SELECT CAST(7.5 AS numeric(2,0))", "8"},
        {"SELECT CAST(-7.5 AS numeric(2,0))", "-8"},
        {"SELECT CAST(-7.5 AS int)", "-7"},
        {"SELECT CAST(AMT / 3 AS int) FROM MONEYS WHERE ID = 2", "0"},
        {"SELECT CAST(2.99 * 3 AS int)", "8"},
        {"SELECT CAST(CAST(-2.5 AS money) AS int)", "-3"},
        {"SELECT 5 / 2 * 2.0", "4.0"},
        {"SELECT 1.5 + CAST(1 AS money)", "2.5000"},
        {"SELECT SUM(Q * 1.5) FROM MONEYS", "7.5"},
        {"SELECT AVG(AMT * 1) FROM MONEYS", "1.000000"},
        {"SELECT MAX(AMT / 2) FROM MONEYS", "1.1250000000000"},
        {"SELECT -AMT FROM MONEYS WHERE ID = 3", "0.35"},
        {"SELECT CAST(-0.5 AS int)", "0"},
        {"SELECT ROUND(-0.5, 0)", "error: Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT ROUND(9.5, 0)", "error: Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT CAST(1234.5678 AS numeric(6,2))", "1234.57"},
        {"SELECT CAST(-1234.565 AS numeric(6,2))", "-1234.57"},
        {"SELECT 3 % 2.5", "0.5"},
        {"SELECT SUM(V) FROM KA", "6"},
        {"SELECT ID FROM MONEYS ORDER BY AMT * 100000000000000000000", "3|1|2"},
        {"SELECT ID FROM MONEYS WHERE AMT * 100000000000000000000 > 200000000000000000000", "2"},
        {"SELECT SUM(AMT * 100000000000000000000) FROM MONEYS", "300000000000000000000.00"},
        {"SELECT MAX(AMT * 100000000000000000000) FROM MONEYS", "225000000000000000000.00"},
        {"SELECT COUNT(DISTINCT AMT * 100000000000000000000) FROM MONEYS", "3"},
        {"SELECT AMT * 100000000000000000000 FROM MONEYS GROUP BY AMT * 100000000000000000000 ORDER BY 1",
         "-35000000000000000000.00|110000000000000000000.00|225000000000000000000.00"},
        {"SELECT COUNT(*) FROM MONEYS WHERE AMT * 100000000000000000000 IN (110000000000000000000, 1)", "1"},
        {"SELECT CASE WHEN 12345678901234567890.5 > 12345678901234567890.4 THEN 1 ELSE 0 END", "1"},
        {"SELECT DISTINCT Q * 1.0 FROM MONEYS ORDER BY 1", "1.0|2.0"},
        {"SELECT 1 / 3.0 * 3", "0.999999"},
        {"SELECT CAST(1 AS decimal(38,0)) / 3", "0.333333"},
        {"SELECT SUM(CAST(NULL AS int))", "NULL"},
        {"SELECT SUM(Q) FROM MONEYS WHERE 1 = 0", "NULL"},
        {"SELECT COUNT(S) FROM MONEYS", "2"},
        {"SELECT AVG(PR) FROM MONEYS", "1.7500"},
        {"SELECT MIN(AMT * 2) FROM MONEYS", "-0.70"},
        {"SELECT CAST(5 AS tinyint) * 100", "500"},
        {"SELECT CAST(300 AS tinyint)", "error: Arithmetic overflow error for data type tinyint, value = 300."},
        {"SELECT 0.5 * 0.5", "0.25"},
        {"SELECT 1 - 0.99", "0.01"},
        {"SELECT CAST(1.23 AS money) * 2", "2.4600"},
        {"SELECT CAST(1.23 AS money) * 1.5", "1.84500"},
        {"SELECT 10 % 3", "1"},
        {"SELECT 10.5 % 3", "1.5"},
        {"SELECT CASE WHEN 0.1 + 0.2 = CAST(0.3 AS float) THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN CAST(0.1 AS float) + CAST(0.2 AS float) = 0.3 THEN 1 ELSE 0 END", "0"},
        {"SELECT COUNT(*) FROM MONEYS WHERE AMT = 1.1", "1"},
        {"SELECT COUNT(*) FROM MONEYS WHERE PR = 1.5", "1"},
        {"SELECT COUNT(*) FROM MONEYS WHERE AMT IN (1.1, 2.250)", "2"},
        {"SELECT COUNT(*) FROM MONEYS WHERE AMT * 1 IN (1.1, 2.250)", "2"},
        {"SELECT COUNT(*) FROM MONEYS WHERE AMT / 3 * 3 = AMT", "1"},
        {"SELECT ID FROM MONEYS ORDER BY AMT / 3 DESC", "2|1|3"},
        {"SELECT 2147483647 + 1", "error: Arithmetic overflow error converting expression to data type int."},
        {"SELECT 10000000000000000000 * 10000000000000000000",
         "error: Arithmetic overflow error converting expression to data type numeric."},
        // overflow at 38 digits
        {"SELECT 99999999999999999999999999999999999999 + 1",
         "error: Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT CAST(123.45 AS numeric(4,2))", "error: Arithmetic overflow error converting numeric to data type numeric."},
        {"SELECT CAST(2147483648.5 AS int)", "error: Arithmetic overflow error converting "},
        {"SELECT CAST(AMT * 1000000000 AS int) FROM MONEYS WHERE ID = 2", "error: Arithmetic overflow error converting "},
    });
}

// A mixed expression takes the type of higher precedence, and that type is fixed whichever branch
// runs. So CASE WHEN 1 = 1 THEN 'x' ELSE 1 END fails converting 'x' to int, while THEN 1 ELSE 'a'
// returns 1 because 'a' is never converted. ISNULL takes its first argument's type instead: a NULL
// char(2) cuts 'abcd' to 'ab', a NULL varchar(3) turns 12345 into '*', and a NULL char(5) pads
// 'ab', which LEN still counts as 2.
TEST_F(HandQueries, TheTypeOfMixedExpressions) {
    // S holds the varchar values '1', '02' and NULL. S = 2 converts S to int and finds '02', but S
    // = '2' compares text and finds nothing. S IN ('1', 2) converts to int because of the 2, so it
    // counts both rows. MAX(S) is '1', and '10' sorts before '9', because text compares character
    // by character. ISNULL(S, 0) + 1 gives 2|3|1: the 0 first becomes the varchar '0', then the
    // addition converts each value to int.
    checkRows(db(), {
        {"SELECT CASE WHEN 1 = 1 THEN 1 ELSE 2.5 END", "1.0"},
        {"SELECT CASE WHEN 1 = 0 THEN 1 ELSE 0.5E0 END", "0.5"},
        {"SELECT CASE WHEN 1 = 1 THEN '12' ELSE 1 END + 1", "13"},
        {"SELECT CASE WHEN 1 = 1 THEN 'x' ELSE 1 END",
         "error: Syntax error converting the varchar value 'x' to a column of data type int."},
        {"SELECT COALESCE(NULL, 'a', 1)",
         "error: Syntax error converting the varchar value 'a' to a column of data type int."},
        {"SELECT COALESCE(CAST(NULL AS int), '7') * 2", "14"},
        {"SELECT COALESCE(1, 'a')", "1"},
        {"SELECT ISNULL(5, 'x')", "5"},
        {"SELECT ISNULL(CAST(NULL AS char(2)), 'abcd')", "ab"},
        {"SELECT ISNULL(CAST(NULL AS int), '7') + 1", "8"},
        {"SELECT ISNULL(CAST(NULL AS int), 'x')",
         "error: Syntax error converting the varchar value 'x' to a column of data type int."},
        {"SELECT LEN(ISNULL(CAST(NULL AS char(5)), 'ab'))", "2"},
        {"SELECT ISNULL(CAST(NULL AS varchar(3)), 12345)", "*"},
        {"SELECT ISNULL(S, 'none') FROM MONEYS WHERE ID = 3", "none"},
        // text against numbers in WHERE, JOIN, IN, BETWEEN, CASE
        {"SELECT ID FROM MONEYS WHERE S = 2", "2"},
        {"SELECT ID FROM MONEYS WHERE S IN (1, 3)", "1"},
        {"SELECT COUNT(*) FROM MONEYS WHERE S BETWEEN 1 AND 2", "2"},
        {"SELECT ID FROM MONEYS WHERE S = 2.0", "2"},
        {"SELECT COUNT(*) FROM KA JOIN MONEYS ON KA.V = MONEYS.S", "2"},
        {"SELECT CASE '02' WHEN 2 THEN 'y' ELSE 'n' END", "y"},
        {"SELECT ISNULL(NULL, 5)", "5"},
        {"SELECT ISNULL(S, 0) + 1 FROM MONEYS ORDER BY ID", "2|3|1"},
        {"SELECT CASE WHEN ID = 1 THEN AMT ELSE Q END FROM MONEYS ORDER BY ID", "1.10|2.00|2.00"},
        {"SELECT CASE WHEN 1 = 1 THEN 1 ELSE 'a' END", "1"},
        {"SELECT '5' + 3", "8"},
        {"SELECT '5' + '3'", "53"},
        {"SELECT 'a' + 3", "error: Syntax error converting the varchar value 'a' to a column of data type int."},
        {"SELECT COUNT(*) FROM MONEYS WHERE S IN ('1', 2)", "2"},
        {"SELECT COUNT(*) FROM MONEYS WHERE AMT > '1'", "2"},
        {"SELECT COUNT(*) FROM MONEYS WHERE AMT BETWEEN '0' AND 2", "1"},
        {"SELECT COALESCE(NULL, CAST('20030102' AS datetime))", "2003-01-02 00:00:00.000"},
        {"SELECT COALESCE(S, AMT) FROM MONEYS ORDER BY ID", "1.00|2.00|-0.35"},
        {"SELECT ISNULL(AMT, 'x') FROM MONEYS WHERE ID = 1", "1.10"},
        {"SELECT COUNT(*) FROM MONEYS JOIN KA ON MONEYS.S = KA.V", "2"},
        {"SELECT COUNT(*) FROM MONEYS WHERE S = '2'", "0"},
        {"SELECT COUNT(*) FROM MONEYS WHERE S > 1", "1"},
        {"SELECT COUNT(*) FROM KA WHERE V IN ('1', '2')", "2"},
        {"SELECT CASE V WHEN '2' THEN 'two' ELSE 'other' END FROM KA ORDER BY V", "other|two|other"},
        {"SELECT COUNT(*) FROM MONEYS WHERE PR > AMT", "1"},
        {"SELECT COUNT(*) FROM MONEYS WHERE Q = 2.0", "2"},
        {"SELECT COUNT(*) FROM MONEYS WHERE Q = '2'", "2"},
        {"SELECT COUNT(*) FROM MONEYS WHERE Q IN ('2', 'x')",
         "error: Syntax error converting the varchar value 'x' to a column of data type int."},
        {"SELECT MAX(S) FROM MONEYS", "1"},
        {"SELECT ID FROM MONEYS ORDER BY CASE WHEN ID = 1 THEN '10' ELSE '9' END, ID", "1|2|3"},
        {"SELECT AVG(DISTINCT Q) FROM MONEYS", "1"},
        {"SELECT SUM(DISTINCT AMT) FROM MONEYS", "3.00"},
        {"SELECT COUNT(*) FROM WD WHERE W = 1",
         "error: Syntax error converting the varchar value 'abc' to a column of data type int."},
    });
}

TEST_F(HandQueries, InsertSelectConvertsToTheColumnsTypes) {
    auto& d = db();
    run(d, "CREATE TABLE dbo.TYPED (I int NULL, D numeric(5,2) NULL, C char(3) NULL, M money NULL)");
    run(d, "INSERT INTO dbo.TYPED (I, D, C, M) SELECT 2.7, 1.005, 'ab', 1.23456");
    run(d, "INSERT INTO dbo.TYPED (I, D, C, M) SELECT '7', '-2.5', 12, '3'");
    // SUM(D) is 1.01 + (-2.50) = -1.49, so the stored, rounded value is what takes part, not
    // 1.005.
    checkRows(d, {
        {"SELECT I, D, C + '|', M FROM TYPED ORDER BY I", "2,1.01,ab |,1.2346|7,-2.50,12 |,3.0000"},
        {"SELECT SUM(D) FROM TYPED", "-1.49"},
    });
    run(d, "INSERT INTO dbo.TYPED (I, D, C, M) SELECT AMT, PR, ID, AMT FROM MONEYS WHERE ID = 2");
    // 7 * 1.005 is 7.035, which money keeps as 7.0350.
    run(d, "UPDATE dbo.TYPED SET M = I * 1.005 WHERE I = 7");
    checkRows(d, {
        {"SELECT I, D, C + '|', M FROM TYPED WHERE C = '2'", "2,2.00,2  |,2.2500"},
        {"SELECT M FROM TYPED WHERE I = 7", "7.0350"},
    });
    // The WHERE sees the stored 7, and the 7.9 written back is cut to 7 again, so the rows stay 2,
    // 2, 7.
    EXPECT_EQ(run(d, "UPDATE dbo.TYPED SET I = 7.9 WHERE I = 7"), 1);
    checkRows(d, {{"SELECT I FROM TYPED ORDER BY I", "2|2|7"}});
    // A caller's value is converted as the provider converts it: rounded, whatever its type.
    tsql::Value typed = tsql::Value::decimal(25, 1);
    // The first parameter has a numeric(18,1) type set on it before binding; the second has none.
    // Both are expected to land in the int column as 3 and -3, unlike the cutting that the INSERT
    // ... SELECT of 2.7 got above.
    tsql::SqlType numeric;
    numeric.base = tsql::SqlType::Base::Numeric;
    numeric.precision = 18;
    numeric.scale = 1;
    typed.setType(numeric);
    run(d, "INSERT INTO dbo.TYPED (I, C) VALUES (?, 'p')", {typed});
    run(d, "INSERT INTO dbo.TYPED (I, C) VALUES (?, 'q')", {tsql::Value::decimal(-25, 1)});
    checkRows(d, {{"SELECT I FROM TYPED WHERE C IN ('p', 'q') ORDER BY C", "3|-3"}});
    // The message is searched with find, so it only has to contain the conversion text somewhere.
    EXPECT_NE(failure(d, "INSERT INTO dbo.TYPED (I) SELECT 'x'")
                  .find("Syntax error converting the varchar value 'x' to a column of data type int."),
              std::string::npos);
}

// A column of a numeric precision up to 18 keeps a double: what it cannot keep exactly is
// refused, never stored with other digits; a precision above 18 keeps every digit, and so
// does money (the digits that no double carries as their text).
TEST_F(HandQueries, ColumnsKeepTheirDigitsOrRefuseThem) {
    // A receives a literal, a copy of W and a text parameter, each with 18 significant digits, and
    // all three are refused. The first INSERT's row is the only one BIG ends up with, as the
    // checks below expect.
    auto& d = db();
    run(d, "CREATE TABLE dbo.BIG (A numeric(18,4) NULL, M money NULL, W numeric(19,4) NULL)");
    run(d, "INSERT INTO dbo.BIG (A, M, W) VALUES (1234567890.5678, 9223372036.5807, 12345678901234.5678)");
    for (const char* sql : {"INSERT INTO dbo.BIG (A) VALUES (12345678901234.5678)",
                            "INSERT INTO dbo.BIG (A) SELECT W FROM dbo.BIG"}) {
        // Each refusal must name the column and stay on a single line. The statement and the
        // message are streamed into the assertion output so a failure shows which one broke.
        const std::string error = failure(d, sql);
        EXPECT_NE(error.find("has more digits than column '"), std::string::npos) << sql << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    EXPECT_NE(failure(d, "INSERT INTO dbo.BIG (A) VALUES (?)", {T("12345678901234.5678")}).find("has more digits"),
              std::string::npos);
    // M * 10000 + 0.5807 is 92233720365807 + 0.5807, so money must carry eighteen significant
    // digits exactly. W must tell ...5678 from ...5679, which differ only in the eighteenth digit.
    checkRows(d, {
        {"SELECT A, M, W FROM BIG", "1234567890.5678,9223372036.5807,12345678901234.5678"},
        {"SELECT M * 10000 + 0.5807 FROM BIG", "92233720365807.5807"},
        {"SELECT COUNT(*) FROM BIG WHERE W = 12345678901234.5678", "1"},
        {"SELECT COUNT(*) FROM BIG WHERE W = 12345678901234.5679", "0"},
    });
}

// Text meeting a datetime is read month first: '1/2/2003' is 2 January and '2/1/2003' is 1
// February. A datetime written into varchar takes the form shown by 'Jan  2 2003 12:00AM'.
TEST_F(HandQueries, DatetimeColumnsMeetTextAsTheServerReadsIt) {
    auto& d = db();
    run(d, "CREATE TABLE dbo.DAYS (ID int NOT NULL, D datetime NULL, T varchar(30) NULL)");
    run(d, "INSERT INTO dbo.DAYS (ID, D, T) VALUES (1, '1/2/2003', '20030102')");
    run(d, "INSERT INTO dbo.DAYS (ID, D, T) VALUES (2, '2003-01-10 13:05', 'Jan 10 2003  1:05PM')");
    // Row 3 is row 1 moved 30 days, to 2003-02-01. Its T stores row 1's D as text, 'Jan  2 2003
    // 12:00AM'.
    run(d, "INSERT INTO dbo.DAYS (ID, D, T) SELECT 3, DATEADD(day, 30, D), D FROM dbo.DAYS WHERE ID = 1");
    // D = T counts 2: rows 1 and 2 read their text back as the same moments, but row 3's T says 2
    // January against a D of 1 February. '13/1/2003' fails because 13 is taken as the month.
    // LEFT(D, 6) converts D to that text form first, so only row 2 begins 'Jan 10'.
    checkRows(d, {
        {"SELECT D FROM DAYS ORDER BY D DESC", "2003-02-01 00:00:00.000|2003-01-10 13:05:00.000|2003-01-02 00:00:00.000"},
        {"SELECT T FROM DAYS WHERE ID = 3", "Jan  2 2003 12:00AM"},
        {"SELECT COUNT(*) FROM DAYS WHERE D = T", "2"},
        {"SELECT COUNT(*) FROM DAYS WHERE D BETWEEN 'Jan 2 2003' AND '2003-01-10 13:05'", "2"},
        {"SELECT COUNT(*) FROM DAYS WHERE D IN ('20030102', '2/1/2003')", "2"},
        {"SELECT COUNT(*) FROM DAYS WHERE D > '13/1/2003'",
         "error: The conversion of a char data type to a datetime data type resulted in an out-of-range datetime value."},
        {"SELECT MAX(D) FROM DAYS WHERE D < '20030201'", "2003-01-10 13:05:00.000"},
        {"SELECT CASE WHEN GETDATE() > '20000101' THEN 1 ELSE 0 END", "1"},
        {"SELECT ID FROM DAYS WHERE LEFT(D, 6) = 'Jan 10'", "2"},
    });
}

// Each NULL argument tested gives NULL, and positions outside the text clip instead of failing.
// SUBSTRING('abc', 0, 2) covers positions 0 and 1 and gives 'a', and SUBSTRING('abc', -5, 3)
// covers -5 to -3 and gives ''. A negative length is an error. LEN ignores trailing blanks only,
// so ' a ' is 2, and fractional starts and lengths are cut (2.9 to 2). REPLACE ignores case and
// scans left to right without overlap: 'aaa' with 'aa' gives 'ba'. Char values keep their padding
// through LTRIM, RIGHT, UPPER and SUBSTRING.
TEST_F(HandQueries, FunctionsAtTheirEdges) {
    // A datetime cast to int counts whole days from 1900-01-01, so 2003-01-02 gives 103 * 365 + 25
    // leap days + 1 = 37621. Text with only a time, or only blanks, takes 1900-01-01 as its date.
    // Milliseconds round to the type's steps: .998 becomes .997, and .999 moves to the next day.
    // The year 49 reads as 2049 and 50 as 1950. Too-long ints become '*' in text, but numerics
    // raise an error. Text is cut silently, and money's upper edge is exact until one more step
    // overflows.
    checkRows(db(), {
        {"SELECT SUBSTRING(NULL, 1, 2)", "NULL"},
        {"SELECT SUBSTRING('abc', NULL, 2)", "NULL"},
        {"SELECT SUBSTRING('abc', 2, NULL)", "NULL"},
        {"SELECT SUBSTRING('abc', 0, 2)", "a"},
        {"SELECT SUBSTRING('abc', 5, 2)", ""},
        {"SELECT SUBSTRING('abc', 2, 1000000)", "bc"},
        {"SELECT SUBSTRING('abc', 1, 0)", ""},
        {"SELECT LEFT('abc', 0)", ""},
        {"SELECT LEFT('abc', 100000)", "abc"},
        {"SELECT LEFT(NULL, 2)", "NULL"},
        {"SELECT LEFT('abc', NULL)", "NULL"},
        {"SELECT RIGHT('abc', 5)", "abc"},
        {"SELECT RIGHT('abc', -2)", "error: Invalid length parameter passed to the right function."},
        {"SELECT SUBSTRING('abc', 1, -1)", "error: Invalid length parameter passed to the substring function."},
        {"SELECT LEN(NULL)", "NULL"},
        {"SELECT LEN('')", "0"},
        {"SELECT LEN('   ')", "0"},
        {"SELECT LEN(' a ')", "2"},
        {"SELECT LEN(12345)", "5"},
        {"SELECT LTRIM(NULL)", "NULL"},
        {"SELECT LTRIM('   ') + 'x'", "x"},
        {"SELECT RTRIM('a  ') + 'x'", "ax"},
        {"SELECT REPLACE(NULL, 'a', 'b')", "NULL"},
        {"SELECT REPLACE('abc', NULL, 'b')", "NULL"},
        {"SELECT REPLACE('abc', 'b', NULL)", "NULL"},
        {"SELECT REPLACE('aAa', 'a', 'b')", "bbb"},
        {"SELECT UPPER(NULL)", "NULL"},
        {"SELECT LEFT(N'äbc', 1)", "ä"},
        {"SELECT LEN(N'äbc ')", "3"},
        {"SELECT SUBSTRING(N'äöü', 2, 1)", "ö"},
        {"SELECT RIGHT(NULL, 1)", "NULL"},
        {"SELECT LTRIM(RTRIM('  a b  '))", "a b"},
        {"SELECT REPLACE('abc', 'bc', '')", "a"},
        {"SELECT REPLACE('aaa', 'aa', 'b')", "ba"},
        {"SELECT SUBSTRING('abc', -5, 3)", ""},
        {"SELECT LEFT(12345, 2)", "12"},
        {"SELECT CAST('  12 ' AS int)", "12"},
        {"SELECT CAST('1.5' AS int)", "error: Syntax error converting the varchar value '1.5' to a column of data type int."},
        {"SELECT CAST('12:30' AS datetime)", "1900-01-01 12:30:00.000"},
        {"SELECT CAST(CAST('20030102' AS datetime) AS int)", "37621"},
        {"SELECT DATEADD(day, 1, CAST('20030102 23:59:59.997' AS datetime))", "2003-01-03 23:59:59.997"},
        {"SELECT DATEADD(day, -1, '17530102')", "1753-01-01 00:00:00.000"},
        {"SELECT DATEADD(day, 1, 'abc')", "error: Syntax error converting datetime from character string."},
        {"SELECT LEFT('abc', 2.9)", "ab"},
        {"SELECT SUBSTRING('abcdef', 2.7, 2)", "bc"},
        {"SELECT REPLACE('abc', 'B', 'x')", "axc"},
        {"SELECT LEN(CAST('ab' AS char(10)))", "2"},
        {"SELECT LTRIM(CAST('  ab' AS char(5))) + '|'", "ab |"},
        {"SELECT RIGHT(CAST('ab' AS char(4)), 2) + '|'", "  |"},
        {"SELECT UPPER(CAST('ab' AS char(3))) + '|'", "AB |"},
        {"SELECT LEFT(CAST('20030102' AS datetime), 3)", "Jan"},
        {"SELECT CAST('Jan  2 2003 12:00AM' AS datetime)", "2003-01-02 00:00:00.000"},
        {"SELECT DATEADD(day, 1.75, '20030102')", "2003-01-03 00:00:00.000"},
        {"SELECT CAST('20030102' AS datetime) + 1", "2003-01-03 00:00:00.000"},
        {"SELECT CAST('20030102' AS datetime) - 1", "2003-01-01 00:00:00.000"},
        {"SELECT CAST('  20030102  ' AS datetime)", "2003-01-02 00:00:00.000"},
        {"SELECT LEN(REPLACE(' a ', ' ', ''))", "1"},
        {"SELECT REPLACE('abc ', ' ', 'x')", "abcx"},
        {"SELECT SUBSTRING(CAST('ab' AS char(4)), 3, 2) + '|'", "  |"},
        {"SELECT DATEADD(day, Q, '20030131') FROM MONEYS WHERE ID = 1", "2003-02-01 00:00:00.000"},
        {"SELECT CONVERT(int, '  ')", "0"},
        {"SELECT CAST(' ' AS datetime)", "1900-01-01 00:00:00.000"},
        {"SELECT CAST(NULL AS datetime)", "NULL"},
        {"SELECT LEN(CAST(123.40 AS varchar(10)))", "6"},
        {"SELECT CAST(CAST(1.5 AS money) AS varchar(10))", "1.50"},
        {"SELECT CAST(0.1E0 AS varchar(10))", "0.1"},
        {"SELECT CAST(1234567.0E0 AS varchar(20))", "1.23457e+006"},
        {"SELECT CAST(12 AS char(1))", "*"},
        {"SELECT CAST(12.5 AS varchar(2))", "error: Arithmetic overflow error converting numeric to data type varchar."},
        {"SELECT CAST('abc' AS varchar(2))", "ab"},
        {"SELECT CAST(N'äbc' AS nvarchar(2))", "äb"},
        {"SELECT CAST(922337203685477.5807 AS money)", "922337203685477.5807"},
        {"SELECT CAST('922337203685477.5807' AS money)", "922337203685477.5807"},
        {"SELECT CAST(92233720368547.5807 AS money)", "92233720368547.5807"},
        {"SELECT CAST(92233720368547.5807 AS money) + CAST(0.0001 AS money)", "92233720368547.5808"},
        {"SELECT CASE WHEN CAST(92233720368547.5807 AS money) > 92233720368547.5806 THEN 1 ELSE 0 END", "1"},
        {"SELECT CAST(12345678901234.5678 AS numeric(18,4))", "12345678901234.5678"},
        {"SELECT CASE WHEN 12345678901234.5678 = 12345678901234.5679 THEN 1 ELSE 0 END", "0"},
        {"SELECT CAST(922337203685477.5807 AS money) + CAST(0.0001 AS money)",
         "error: Arithmetic overflow error converting expression to data type money."},
        // datetime to and from text
        {"SELECT CAST(CAST('2003-01-02 13:05' AS datetime) AS varchar(30))", "Jan  2 2003  1:05PM"},
        {"SELECT CONVERT(varchar(30), CAST('20031231 23:59:59.997' AS datetime))", "Dec 31 2003 11:59PM"},
        {"SELECT CONVERT(varchar(30), CAST('20030102 00:30' AS datetime))", "Jan  2 2003 12:30AM"},
        {"SELECT CAST('January 2, 2003' AS datetime)", "2003-01-02 00:00:00.000"},
        {"SELECT CAST('2 Jan 2003' AS datetime)", "2003-01-02 00:00:00.000"},
        {"SELECT CAST('1/2/03 1:05:30.5 PM' AS datetime)", "2003-01-02 13:05:30.500"},
        {"SELECT CAST('12/31/49' AS datetime)", "2049-12-31 00:00:00.000"},
        {"SELECT CAST('1/1/50' AS datetime)", "1950-01-01 00:00:00.000"},
        {"SELECT CAST('2003-01-02 23:59:59.998' AS datetime)", "2003-01-02 23:59:59.997"},
        {"SELECT CAST('2003-01-02 23:59:59.999' AS datetime)", "2003-01-03 00:00:00.000"},
        {"SELECT CAST('2003-02-30' AS datetime)",
         "error: The conversion of a char data type to a datetime data type resulted in an out-of-range datetime value."},
        {"SELECT CAST('17521231' AS datetime)",
         "error: The conversion of a char data type to a datetime data type resulted in an out-of-range datetime value."},
        {"SELECT CAST('abc' AS datetime)", "error: Syntax error converting datetime from character string."},
        // DATEADD by days at the edges of months, years and datetime's range
        {"SELECT DATEADD(day, 1, '20031231')", "2004-01-01 00:00:00.000"},
        {"SELECT DATEADD(day, 1, '20040228')", "2004-02-29 00:00:00.000"},
        {"SELECT DATEADD(day, -1, '20030301')", "2003-02-28 00:00:00.000"},
        {"SELECT DATEADD(dd, 1, '20030102 13:05')", "2003-01-03 13:05:00.000"},
        {"SELECT DATEADD(d, -2, '20030102')", "2002-12-31 00:00:00.000"},
        {"SELECT DATEADD(day, NULL, '20030102')", "NULL"},
        {"SELECT DATEADD(day, 1, NULL)", "NULL"},
        {"SELECT DATEADD(day, 1, '99991231')", "error: Adding a value to a 'datetime' column caused overflow."},
    });
}

// What the layer does not carry is refused with an error, never answered. Unknown names get "is
// not a recognized built-in function name", and a wrong argument count names the function and the
// count it needs. DATEADD works above by day, dd and d, while month, hh, year and minute fail
// here. A word that is no date part at all, fortnight, gets its own message. The refusal holds
// inside a WHERE clause as well.
TEST_F(HandQueries, WhatIsNotCarriedIsRefusedPlainly) {
    // CONVERT with a style argument is refused even though CONVERT without one works above, and
    // NULLIF is refused too.
    checkRows(db(), {
        {"SELECT DATEDIFF(day, 0, 1)", "error: 'DATEDIFF' is not a recognized built-in function name."},
        {"SELECT CHARINDEX('a', 'abc')", "error: 'CHARINDEX' is not a recognized built-in function name."},
        {"SELECT UPPER('a', 'b')", "error: The upper function requires 1 argument(s)."},
        {"SELECT SUBSTRING('abc', 1)", "error: The substring function requires 3 argument(s)."},
        {"SELECT ISNULL(1)", "error: The isnull function requires 2 argument(s)."},
        {"SELECT GETDATE(1)", "error: The getdate function requires 0 argument(s)."},
        {"SELECT ROUND(1)", "error: The round function requires 2 to 3 arguments."},
        {"SELECT LEN()", "error: The len function requires 1 argument(s)."},
        {"SELECT DATEADD(day, 1)", "error: The dateadd function requires 3 argument(s)."},
        {"SELECT DATEADD(month, 1, '20030102')", "error: "},
        {"SELECT DATEADD(hh, 1, '20030102')", "error: "},
        {"SELECT DATEADD(fortnight, 1, '20030102')", "error: 'fortnight' is not a recognized dateadd option."},
        {"SELECT COUNT(*) FROM KA WHERE DATEDIFF(day, 0, 1) = 1",
         "error: 'DATEDIFF' is not a recognized built-in function name."},
        {"SELECT DATEPART(year, GETDATE())", "error: 'DATEPART' is not a recognized built-in function name."},
        {"SELECT YEAR(GETDATE())", "error: 'YEAR' is not a recognized built-in function name."},
        {"SELECT STUFF('abc', 1, 1, 'x')", "error: 'STUFF' is not a recognized built-in function name."},
        {"SELECT DATEADD(year, 1, GETDATE())", "error: year"},
        {"SELECT LEFT('abc')", "error: The left function requires 2 argument(s)."},
        {"SELECT REPLACE('a', 'b')", "error: The replace function requires 3 argument(s)."},
        {"SELECT ABS()", "error: The abs function requires 1 argument(s)."},
        {"SELECT NULLIF(1, 2)", "error: NULLIF"},
        {"SELECT CONVERT(varchar(10), GETDATE(), 112)", "error: "},
        {"SELECT LEFT('abc', 1, 2)", "error: The left function requires 2 argument(s)."},
        {"SELECT ISNULL(1, 2, 3)", "error: The isnull function requires 2 argument(s)."},
        {"SELECT DATEADD(minute, 1, GETDATE())", "error: minute"},
    });
}

}  // namespace
