// The server's answers on Nulls, string concatenation and padding, whole-number and float
// arithmetic at its edges, datetime values, the shapes of queries a warehouse's SQL tasks use,
// and plain refusals: each case with the answer written by hand from the server's documented
// behaviour (ANSI_NULLS and CONCAT_NULL_YIELDS_NULL on, as an OLE DB connection sets them).
#include "tsql_test_support.h"

#include <string>
#include <utility>
#include <vector>

#include "functions/builtins.h"

using namespace tsqltest;

namespace {

class Semantics : public ServerTest {
protected:
    tsql::Database& db() {
        auto& d = hycommon();
        if (!d.tableExists("NV"))
            d.executeScript(
                "CREATE TABLE dbo.NV (ID int NOT NULL, A int NULL, S varchar(10) NULL, C char(5) NULL,"
                " D datetime NULL, F float NULL)\n"
                "INSERT INTO dbo.NV (ID, A, S, C, D, F) VALUES (1, 10, 'x', 'ab', '20030102', 1.5)\n"
                "INSERT INTO dbo.NV (ID, A, S, C, D, F) VALUES (2, NULL, NULL, NULL, NULL, NULL)\n"
                "INSERT INTO dbo.NV (ID, A, S, C, D, F) VALUES (3, 10, 'y', 'ab', '20030101', -2.5)\n"
                "INSERT INTO dbo.NV (ID, A, S, C, D, F) VALUES (4, 5, 'x', 'cd', '20040229 12:00', NULL)\n"
                "CREATE TABLE dbo.NAMES (A int NULL, NAME varchar(10) NOT NULL)\n"
                "INSERT INTO dbo.NAMES (A, NAME) VALUES (10, 'ten')\n"
                "INSERT INTO dbo.NAMES (A, NAME) VALUES (7, 'seven')\n"
                "INSERT INTO dbo.NAMES (A, NAME) VALUES (NULL, 'none')\n");
        return d;
    }
};

TEST_F(Semantics, NullsCompareUnknownAndAggregatesSkipThem) {
    checkValues(db(), {
        {"SELECT CASE WHEN NULL = NULL THEN 1 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN NOT (NULL = 1) THEN 1 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN NULL <> 1 THEN 1 ELSE 0 END", "0", ""},
        {"SELECT COUNT(*) FROM NV WHERE A = NULL", "0", ""},
        {"SELECT COUNT(*) FROM NV WHERE A <> NULL", "0", ""},
        {"SELECT COUNT(*) FROM NV WHERE A IS NULL", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE A + 1 IS NULL", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE S + 'a' IS NULL", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE NOT (A = 10)", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE A <> 10", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE A IN (5, NULL)", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE A NOT IN (5, NULL)", "0", ""},
        {"SELECT COUNT(*) FROM NV WHERE ID NOT IN (SELECT A FROM NV)", "0", ""},
        {"SELECT COUNT(*) FROM NV WHERE ID NOT IN (SELECT A FROM NV WHERE A IS NOT NULL)", "4", ""},
        {"SELECT COUNT(*) FROM NV WHERE A IN (SELECT A FROM NV WHERE ID IN (2, 4))", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE A NOT IN (SELECT A FROM NV WHERE ID IN (2, 4))", "0", ""},
        {"SELECT COUNT(*) FROM NV WHERE A BETWEEN NULL AND 20", "0", ""},
        {"SELECT COUNT(*) FROM NV", "4", ""},
        {"SELECT COUNT(A) FROM NV", "3", ""},
        {"SELECT COUNT(DISTINCT A) FROM NV", "2", ""},
        {"SELECT COUNT(ALL A) FROM NV", "3", ""},
        {"SELECT SUM(ALL A) FROM NV", "25", ""},
        {"SELECT COUNT(S + 'a') FROM NV", "3", ""},
        {"SELECT SUM(A) FROM NV", "25", ""},
        {"SELECT AVG(A) FROM NV", "8", ""},
        {"SELECT SUM(A) FROM NV WHERE ID = 2", "NULL", ""},
        {"SELECT AVG(A) FROM NV WHERE ID = 2", "NULL", ""},
        {"SELECT MIN(S) FROM NV WHERE ID = 2", "NULL", ""},
        {"SELECT MAX(D) FROM NV WHERE ID = 2", "NULL", ""},
        {"SELECT COUNT(A) FROM NV WHERE ID = 2", "0", ""},
        {"SELECT MAX(A) FROM NV WHERE 1 = 0", "NULL", ""},
        {"SELECT COUNT(*) FROM NV WHERE 1 = 0", "0", ""},
        {"SELECT ISNULL(MAX(A), 0) FROM NV WHERE ID = 2", "0", ""},
        {"SELECT MIN(F) FROM NV", "-2.5", ""},
        {"SELECT CASE WHEN A > 100 THEN 1 END FROM NV WHERE ID = 1", "NULL", ""},
        {"SELECT CASE A WHEN NULL THEN 'n' ELSE 'o' END FROM NV WHERE ID = 2", "o", ""},
        {"SELECT CASE WHEN A IS NULL THEN 'n' ELSE 'o' END FROM NV WHERE ID = 2", "n", ""},
        {"SELECT COALESCE(A, ID * 100) FROM NV WHERE ID = 2", "200", ""},
        {"SELECT ISNULL(S, 'none') FROM NV WHERE ID = 2", "none", ""},
    });
    checkRows(db(), {
        {"SELECT DISTINCT A FROM NV ORDER BY A", "NULL|5|10"},
        {"SELECT A, COUNT(*) FROM NV GROUP BY A ORDER BY A", "NULL,1|5,1|10,2"},
        {"SELECT S, COUNT(*), COUNT(A) FROM NV GROUP BY S ORDER BY S DESC", "y,1,1|x,2,2|NULL,1,0"},
        {"SELECT ID FROM NV ORDER BY A, ID", "2|4|1|3"},
        {"SELECT ID FROM NV ORDER BY A DESC, ID", "1|3|4|2"},
        {"SELECT ID FROM NV ORDER BY S, ID DESC", "2|4|1|3"},
        {"SELECT ID FROM NV ORDER BY D", "2|3|1|4"},
        {"SELECT COUNT(DISTINCT S) FROM NV", "2"},
    });
}

TEST_F(Semantics, StringsConcatenatePadAndMatch) {
    checkValues(db(), {
        {"SELECT 'a' + NULL", "NULL", ""},
        {"SELECT NULL + 'a'", "NULL", ""},
        {"SELECT S + 'z' FROM NV WHERE ID = 2", "NULL", ""},
        {"SELECT 'a' + 1", "", "Syntax error converting the varchar value 'a' to a column of data type int."},
        {"SELECT 1 + '1'", "2", ""},
        {"SELECT '1' + 1", "2", ""},
        {"SELECT '1' + '1'", "11", ""},
        {"SELECT '2' * '3'", "", "Invalid operator for data type. Operator equals multiply, type equals varchar."},
        {"SELECT N'2' - '3'", "", "Invalid operator for data type. Operator equals subtract, type equals nvarchar."},
        {"SELECT S % S FROM NV", "", "Invalid operator for data type. Operator equals modulo, type equals varchar."},
        {"SELECT C / S FROM NV", "", "Invalid operator for data type. Operator equals divide, type equals varchar."},
        {"SELECT '2' * 3", "6", ""},
        {"SELECT 1.5 + '1'", "2.5", ""},
        {"SELECT CAST('ab' AS char(5)) + 'x'", "ab   x", ""},
        {"SELECT C + 'x' FROM NV WHERE ID = 1", "ab   x", ""},
        {"SELECT 'x' + C + 'x' FROM NV WHERE ID = 4", "xcd   x", ""},
        {"SELECT S + C + '|' FROM NV WHERE ID = 3", "yab   |", ""},
        {"SELECT LEN(C) FROM NV WHERE ID = 1", "2", ""},
        {"SELECT LEN(C + 'x') FROM NV WHERE ID = 1", "6", ""},
        {"SELECT LEN('a  ')", "1", ""},
        {"SELECT LEN('  a')", "3", ""},
        {"SELECT LEN(N'')", "0", ""},
        {"SELECT LTRIM('  a ') + '|'", "a |", ""},
        {"SELECT RTRIM(' a  ') + '|'", " a|", ""},
        {"SELECT RTRIM(C) + '|' FROM NV WHERE ID = 1", "ab|", ""},
        {"SELECT LTRIM(RTRIM(NULL))", "NULL", ""},
        {"SELECT REPLACE('abcb', 'b', '')", "ac", ""},
        {"SELECT REPLACE('abc', '', 'x')", "abc", ""},
        {"SELECT REPLACE('abc', NULL, '')", "NULL", ""},
        {"SELECT REPLACE(S, 'x', 'z') FROM NV WHERE ID = 2", "NULL", ""},
        {"SELECT CASE WHEN 'abc' LIKE 'a_c' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN 'ac' LIKE 'a_c' THEN 1 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN 'abc' LIKE '%C' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN '' LIKE '%' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN 'a%b' LIKE 'a[%]b' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN 'axb' LIKE 'a[%]b' THEN 1 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN 'a_b' LIKE 'a[_]b' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN 'axb' LIKE 'a\\_b' ESCAPE '\\' THEN 1 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN '10%' LIKE '10!%' ESCAPE '!' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN NULL LIKE '%' THEN 1 ELSE 0 END", "0", ""},
        {"SELECT COUNT(*) FROM NV WHERE C LIKE 'ab'", "2", ""},
        {"SELECT COUNT(*) FROM NV WHERE C LIKE 'a%'", "2", ""},
        {"SELECT COUNT(*) FROM NV WHERE C LIKE '_d'", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE S NOT LIKE 'x'", "1", ""},
        {"SELECT CASE WHEN 'a' LIKE 'a ' THEN 1 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN N'' = '' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN N'' = ' ' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN N'a ' = 'A' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN '' < 'a' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE C = 'AB   '", "2", ""},
    });
}

TEST_F(Semantics, WholeNumbersAtTheirEdges) {
    checkValues(db(), {
        {"SELECT 7 / -2", "-3", ""},
        {"SELECT -7 / -2", "3", ""},
        {"SELECT -1 / 2", "0", ""},
        {"SELECT -7 % 2", "-1", ""},
        {"SELECT 7 % -2", "1", ""},
        {"SELECT -7 % -2", "-1", ""},
        {"SELECT 10 / 3 * 3", "9", ""},
        {"SELECT 1 / 0", "", "Divide by zero error encountered."},
        {"SELECT 5 % 0", "", "Divide by zero error encountered."},
        {"SELECT A / 0 FROM NV WHERE ID = 2", "NULL", ""},
        {"SELECT NULL / 0", "NULL", ""},
        {"SELECT F / 0 FROM NV WHERE ID = 2", "NULL", ""},
        {"SELECT F % 0 FROM NV WHERE ID = 2", "NULL", ""},
        {"SELECT CAST(NULL AS numeric(5,2)) / 0", "NULL", ""},
        {"SELECT F / 0 FROM NV WHERE ID = 1", "", "Divide by zero error encountered."},
        {"SELECT 2147483647 + 1", "", "Arithmetic overflow error converting expression to data type int."},
        {"SELECT -2147483647 - 2", "", "Arithmetic overflow error converting expression to data type int."},
        {"SELECT 65536 * 32768", "", "Arithmetic overflow error converting expression to data type int."},
        {"SELECT 65536 * 32767", "2147418112", ""},
        {"SELECT A * 1000000000 FROM NV WHERE ID = 1", "",
         "Arithmetic overflow error converting expression to data type int."},
        {"SELECT -2147483647 - 1", "-2147483648", ""},
        {"SELECT -2147483648", "-2147483648", ""},
        {"SELECT CAST(-2147483648 AS int)", "-2147483648", ""},
        {"SELECT -(-2147483647 - 1)", "", "Arithmetic overflow error converting expression to data type int."},
        {"SELECT (-2147483647 - 1) / -1", "", "Arithmetic overflow error converting expression to data type int."},
        {"SELECT CAST(2147483648 AS int)", "", "Arithmetic overflow error converting "},
        {"SELECT CAST(255 AS tinyint)", "255", ""},
        {"SELECT CAST(256 AS tinyint)", "", "Arithmetic overflow error for data type tinyint, value = 256."},
        {"SELECT CAST(-1 AS tinyint)", "", "Arithmetic overflow error for data type tinyint, value = -1."},
        {"SELECT CAST(-32768 AS smallint)", "-32768", ""},
        {"SELECT CAST(32768 AS smallint)", "", "Arithmetic overflow error for data type smallint, value = 32768."},
        {"SELECT CAST(2147483647 AS bigint) + 1", "2147483648", ""},
        {"SELECT 2147483647 + CAST(1 AS bigint)", "2147483648", ""},
        {"SELECT CAST(3000000000 AS bigint) * 3", "9000000000", ""},
        {"SELECT CAST(-7 AS bigint) / 2", "-3", ""},
        {"SELECT CAST(-7 AS bigint) % 2", "-1", ""},
        {"SELECT CAST(9223372036854775807 AS bigint)", "9223372036854775807", ""},
        {"SELECT CAST(9223372036854775807 AS bigint) + 1", "",
         "Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT CAST(4294967296 AS bigint) * CAST(4294967296 AS bigint)", "",
         "Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT SUM(CAST(A AS bigint) * 1000000000) FROM NV", "25000000000", ""},
        {"SELECT SUM(A * 1000000) FROM NV", "25000000", ""},
        {"SELECT ABS(-5) + 1", "6", ""},
        {"SELECT -A FROM NV WHERE ID = 4", "-5", ""},
    });
}

TEST_F(Semantics, FloatsConvertAndOverflow) {
    checkValues(db(), {
        {"SELECT CAST(CAST(123456.7 AS float) AS varchar(20))", "123457", ""},
        {"SELECT CAST(CAST(100000 AS float) AS varchar(20))", "100000", ""},
        {"SELECT CAST(0.5E0 AS varchar(20))", "0.5", ""},
        {"SELECT CAST(-1.5E0 AS varchar(20))", "-1.5", ""},
        {"SELECT CAST(1.0E0 / 3 AS varchar(20))", "0.333333", ""},
        {"SELECT CAST(2.0E0 / 3 AS varchar(20))", "0.666667", ""},
        {"SELECT CAST(0.0001E0 AS varchar(20))", "0.0001", ""},
        {"SELECT CAST(0.00001E0 AS varchar(20))", "1e-005", ""},
        {"SELECT CAST(F AS varchar(20)) FROM NV WHERE ID = 3", "-2.5", ""},
        {"SELECT 'v' + CAST(F AS varchar(20)) FROM NV WHERE ID = 1", "v1.5", ""},
        {"SELECT CAST(1.25E0 AS decimal(5,1))", "1.3", ""},
        {"SELECT CAST(-1.25E0 AS decimal(5,1))", "-1.3", ""},
        {"SELECT CAST(0.5E0 AS numeric(3,0))", "1", ""},
        {"SELECT CAST(F AS numeric(5,2)) FROM NV WHERE ID = 3", "-2.50", ""},
        {"SELECT CAST(1.0E5 AS numeric(5,1))", "", "Arithmetic overflow error converting float to data type numeric."},
        {"SELECT CASE WHEN CAST(0.5 AS float) = 0.5 THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN CAST(0.1 AS float) = 0.1 THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN F < 2.0 THEN 1 ELSE 0 END FROM NV WHERE ID = 1", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE F > -2.50", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE F = 1.50", "1", ""},
        {"SELECT 1.0E308 * 10", "", "Arithmetic overflow error"},
        {"SELECT CAST(1.0E308 AS float) + CAST(1.0E308 AS float)", "", "Arithmetic overflow error"},
        {"SELECT 1.5E0 / 0", "", "Divide by zero error encountered."},
        {"SELECT 7 / 2.0E0", "3.5", ""},
        {"SELECT F * 2 FROM NV WHERE ID = 3", "-5", ""},
        {"SELECT SUM(F) FROM NV", "-1", ""},
        {"SELECT AVG(F) FROM NV", "-0.5", ""},
    });
}

TEST_F(Semantics, DatetimeValues) {
    checkValues(db(), {
        {"SELECT COUNT(*) FROM NV WHERE D = '2003-01-02'", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE D = 'Jan 2 2003'", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE D >= '1/2/2003'", "2", ""},
        {"SELECT COUNT(*) FROM NV WHERE D < '20040229 12:00:00.001'", "2", ""},
        {"SELECT COUNT(*) FROM NV WHERE D <> '20030101'", "2", ""},
        {"SELECT COUNT(*) FROM NV WHERE D > 'not a date'", "", "Syntax error converting datetime from character string."},
        {"SELECT DATEADD(day, 1, '20000228')", "2000-02-29 00:00:00.000", ""},
        {"SELECT DATEADD(day, 1, '19000228')", "1900-03-01 00:00:00.000", ""},
        {"SELECT DATEADD(day, 1, '20030228')", "2003-03-01 00:00:00.000", ""},
        {"SELECT DATEADD(day, 366, '20040101')", "2005-01-01 00:00:00.000", ""},
        {"SELECT DATEADD(day, -365, '20050101')", "2004-01-02 00:00:00.000", ""},
        {"SELECT DATEADD(day, 1, D) FROM NV WHERE ID = 4", "2004-03-01 12:00:00.000", ""},
        {"SELECT D + 1 FROM NV WHERE ID = 4", "2004-03-01 12:00:00.000", ""},
        {"SELECT D - 60 FROM NV WHERE ID = 4", "2003-12-31 12:00:00.000", ""},
        {"SELECT D + 0.5 FROM NV WHERE ID = 1", "2003-01-02 12:00:00.000", ""},
        {"SELECT CAST(D AS varchar(11)) FROM NV WHERE ID = 1", "Jan  2 2003", ""},
        {"SELECT CAST(D AS char(11)) FROM NV WHERE ID = 4", "Feb 29 2004", ""},
        {"SELECT CAST(D AS varchar(20)) FROM NV WHERE ID = 4", "Feb 29 2004 12:00PM", ""},
        {"SELECT LEN(CAST(GETDATE() AS varchar(30)))", "19", ""},
        {"SELECT CASE WHEN GETDATE() > CAST('20000101' AS datetime) THEN 1 ELSE 0 END", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE D < GETDATE()", "3", ""},
        {"SELECT CAST('20030102 00:00:00.001' AS datetime)", "2003-01-02 00:00:00.000", ""},
        {"SELECT CAST('20030102 00:00:00.002' AS datetime)", "2003-01-02 00:00:00.003", ""},
        {"SELECT CAST('20030102 00:00:00.004' AS datetime)", "2003-01-02 00:00:00.003", ""},
        {"SELECT CAST('20030102 00:00:00.005' AS datetime)", "2003-01-02 00:00:00.007", ""},
        {"SELECT CAST('20030102 00:00:00.008' AS datetime)", "2003-01-02 00:00:00.007", ""},
        {"SELECT CAST('20030102 00:00:00.009' AS datetime)", "2003-01-02 00:00:00.010", ""},
        {"SELECT CAST('20030102 00:00:00.991' AS datetime)", "2003-01-02 00:00:00.990", ""},
        {"SELECT CAST('20030102 00:00:00.994' AS datetime)", "2003-01-02 00:00:00.993", ""},
        {"SELECT MIN(D) FROM NV", "2003-01-01 00:00:00.000", ""},
        // a number compared with a datetime is taken as its days since 1900-01-01
        {"SELECT COUNT(*) FROM NV WHERE D > 37622", "1", ""},
        {"SELECT CASE WHEN CAST('20030102' AS datetime) = 37621 THEN 1 ELSE 0 END", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE D BETWEEN 37621 AND 37622", "1", ""},
        {"SELECT COUNT(*) FROM NV WHERE D IN (37621, 38044.5)", "2", ""},
        {"SELECT CASE D WHEN 37621 THEN 1 ELSE 0 END FROM NV WHERE ID = 1", "1", ""},
        {"SELECT COUNT(*) FROM NV a JOIN NAMES n ON a.D > n.A", "6", ""},
        {"SELECT COUNT(*) FROM NV WHERE D < CAST(37621.5 AS float)", "2", ""},
        // CASE and COALESCE over a number and a datetime are a datetime
        {"SELECT COALESCE(D, 0) FROM NV WHERE ID = 2", "1900-01-01 00:00:00.000", ""},
        {"SELECT COALESCE(D, 37621.5) FROM NV WHERE ID = 2", "2003-01-02 12:00:00.000", ""},
        {"SELECT CASE WHEN ID = 2 THEN 0 ELSE D END FROM NV WHERE ID = 2", "1900-01-01 00:00:00.000", ""},
        {"SELECT CASE WHEN ID = 2 THEN A ELSE D END FROM NV WHERE ID = 4", "2004-02-29 12:00:00.000", ""},
        {"SELECT ISNULL(D, 0) FROM NV WHERE ID = 2", "1900-01-01 00:00:00.000", ""},
    });
    checkRows(db(), {
        {"SELECT ID FROM NV ORDER BY D DESC", "4|1|3|2"},
        {"SELECT ID FROM NV WHERE D BETWEEN '20030101' AND '20030102' ORDER BY D", "3|1"},
    });
}

TEST_F(Semantics, QueriesOfWarehouseTasks) {
    checkRows(db(), {
        {"SELECT ID, (SELECT COUNT(*) FROM NV b WHERE b.A = a.A) FROM NV a ORDER BY ID", "1,2|2,0|3,2|4,1"},
        {"SELECT ID FROM NV a WHERE A = (SELECT MAX(A) FROM NV b WHERE b.S = a.S) ORDER BY ID", "1|3"},
        {"SELECT ID, (SELECT MAX(NAME) FROM NAMES n WHERE n.A = a.A) FROM NV a ORDER BY ID",
         "1,ten|2,NULL|3,ten|4,NULL"},
        {"SELECT COUNT(*) FROM NV a WHERE NOT EXISTS (SELECT 1 FROM NV b WHERE b.A > a.A)", "3"},
        {"SELECT ID FROM NV a WHERE EXISTS (SELECT 1 FROM NAMES n WHERE n.A = a.A) ORDER BY ID", "1|3"},
        {"SELECT NAME FROM NAMES WHERE A NOT IN (SELECT A FROM NV)", ""},
        {"SELECT NAME FROM NAMES WHERE A IN (SELECT A FROM NV)", "ten"},
        {"SELECT NAME FROM NAMES n WHERE NOT EXISTS (SELECT 1 FROM NV a WHERE a.A = n.A) ORDER BY NAME",
         "none|seven"},
        {"SELECT S, SUM(A * 2) FROM NV GROUP BY S HAVING SUM(A * 2) > 20 ORDER BY S", "x,30"},
        {"SELECT S, COUNT(*) FROM NV GROUP BY S HAVING MAX(A) - MIN(A) > 0", "x,2"},
        {"SELECT S FROM NV GROUP BY S HAVING COUNT(A) = 0", "NULL"},
        {"SELECT A % 3, COUNT(*) FROM NV GROUP BY A % 3 ORDER BY 1", "NULL,1|1,2|2,1"},
        {"SELECT n.NAME, COUNT(a.ID), COUNT(*), SUM(a.A) FROM NAMES n LEFT JOIN NV a ON a.A = n.A "
         "GROUP BY n.NAME ORDER BY n.NAME",
         "none,0,1,NULL|seven,0,1,NULL|ten,2,2,20"},
        {"SELECT a.ID, n.NAME FROM NV a LEFT JOIN NAMES n ON n.A = a.A WHERE n.NAME IS NULL ORDER BY a.ID", "2,NULL|4,NULL"},
        {"SELECT TOP 2 ID FROM NV ORDER BY A DESC, ID", "1|3"},
        {"SELECT TOP 1 ID FROM NV ORDER BY A, ID", "2"},
        {"SELECT TOP 3 A FROM NV ORDER BY A DESC", "10|10|5"},
        {"SELECT TOP 0 ID FROM NV", ""},
        {"SELECT DISTINCT S FROM NV ORDER BY S", "NULL|x|y"},
        {"SELECT DISTINCT S FROM NV ORDER BY S DESC", "y|x|NULL"},
        {"SELECT DISTINCT A, S FROM NV ORDER BY A DESC, S", "10,x|10,y|5,x|NULL,NULL"},
        {"SELECT DISTINCT S FROM NV ORDER BY ID",
         "error: ORDER BY items must appear in the select list if SELECT DISTINCT is specified."},
        {"SELECT DISTINCT A FROM NV ORDER BY A + 1",
         "error: ORDER BY items must appear in the select list if SELECT DISTINCT is specified."},
        {"SELECT DISTINCT A + 1 FROM NV ORDER BY A + 1", "NULL|6|11"},
        {"SELECT DISTINCT A FROM NV ORDER BY NV.A DESC", "10|5|NULL"},
        {"SELECT DISTINCT A AS Q FROM NV ORDER BY Q", "NULL|5|10"},
        {"SELECT DISTINCT * FROM NAMES ORDER BY NAME", "NULL,none|7,seven|10,ten"},
        {"SELECT DISTINCT TOP 2 A FROM NV ORDER BY A DESC", "10|5"},
        // a grouped query reads a column only through the grouping or an aggregate
        {"SELECT ID, A FROM NV GROUP BY ID",
         "error: Column 'NV.A' is invalid in the select list because it is not contained in either an aggregate "
         "function or the GROUP BY clause."},
        {"SELECT A, COUNT(*) FROM NV",
         "error: Column 'NV.A' is invalid in the select list because it is not contained in an aggregate function "
         "and there is no GROUP BY clause."},
        {"SELECT ID FROM NV HAVING COUNT(*) > 1", "error: Column 'NV.ID' is invalid in the select list"},
        {"SELECT * FROM NAMES GROUP BY A", "error: Column 'NAMES.NAME' is invalid in the select list"},
        {"SELECT S FROM NV GROUP BY S ORDER BY A",
         "error: Column 'NV.A' is invalid in the ORDER BY clause because it is not contained in either an aggregate "
         "function or the GROUP BY clause."},
        {"SELECT S, COUNT(*) FROM NV a GROUP BY S HAVING A > 1", "error: Column 'a.A' is invalid in the HAVING clause"},
        {"SELECT A FROM NV ORDER BY COUNT(*)", "error: Column 'NV.A' is invalid in the select list"},
        {"SELECT UPPER(S), COUNT(*) FROM NV GROUP BY S ORDER BY UPPER(S)", "NULL,1|X,2|Y,1"},
        {"SELECT A + 1, COUNT(*) FROM NV GROUP BY A + 1 ORDER BY A + 1", "NULL,1|6,1|11,2"},
        {"SELECT a.A, COUNT(*) FROM NV a GROUP BY A ORDER BY a.A", "NULL,1|5,1|10,2"},
        {"SELECT * FROM NAMES GROUP BY A, NAME ORDER BY NAME", "NULL,none|7,seven|10,ten"},
        {"SELECT COUNT(*), 1, 'x' FROM NV", "4,1,x"},
        {"SELECT CASE WHEN COUNT(*) > 1 THEN S END FROM NV GROUP BY S ORDER BY 1", "NULL|NULL|x"},
        {"SELECT DATEADD(day, 1, MAX(D)) FROM NV", "2004-03-01 12:00:00.000"},
        // ORDER BY takes a select-list alias before a column of the same name
        {"SELECT S, COUNT(*) AS A FROM NV GROUP BY S ORDER BY A DESC, S", "x,2|NULL,1|y,1"},
        {"SELECT ID AS A, A AS ID FROM NV ORDER BY A DESC", "4,5|3,10|2,NULL|1,10"},
        {"SELECT ID AS A, A AS ID FROM NV ORDER BY NV.A, NV.ID", "2,NULL|4,5|1,10|3,10"},
        {"SELECT ID FROM NV WHERE COUNT(*) > 1", "error: An aggregate may not appear in the WHERE clause"},
        {"SELECT SUM(COUNT(*)) FROM NV",
         "error: Cannot perform an aggregate function on an expression containing an aggregate or a subquery."},
        {"SELECT MAX(A + (SELECT COUNT(*) FROM NAMES)) FROM NV",
         "error: Cannot perform an aggregate function on an expression containing an aggregate or a subquery."},
        {"SELECT S, COUNT(*) FROM NV GROUP BY S HAVING SUM(A) > (SELECT MIN(A) FROM NAMES) ORDER BY S", "x,2|y,1"},
        {"SELECT ID FROM NV ORDER BY 3",
         "error: The ORDER BY position number 3 is out of range of the number of items in the select list."},
        {"SELECT S, (SELECT COUNT(*) FROM NAMES n WHERE n.A = MAX(a.A)) FROM NV a GROUP BY S ORDER BY S",
         "NULL,0|x,1|y,1"},
    });
}

TEST_F(Semantics, WritesConvertIntoTheColumnsTypes) {
    auto& d = db();
    run(d, "CREATE TABLE dbo.DEST (I int NULL, C char(3) NULL, V varchar(3) NULL, N numeric(5,2) NULL,"
           " T tinyint NULL)");
    run(d, "INSERT INTO dbo.DEST (I, C, V, N, T) SELECT A, S, S, A, A FROM NV WHERE ID = 1");
    run(d, "INSERT INTO dbo.DEST (I, C, V, N, T) SELECT ID, C, C, F, ID FROM NV WHERE ID = 3");
    run(d, "INSERT INTO dbo.DEST (I, C, V, N, T) SELECT '12', 'ab ', 'abc  ', '1.235', '7'");
    run(d, "INSERT INTO dbo.DEST (I, C, V, N, T) SELECT A, S, S, A, A FROM NV WHERE ID = 2");
    checkRows(d, {{"SELECT I, C + '|', V + '|', N, T FROM DEST ORDER BY I",
                   "NULL,NULL,NULL,NULL,NULL|3,ab |,ab |,-2.50,3|10,x  |,x|,10.00,10|12,ab |,abc|,1.24,7"}});
    // Truncation fails where the server does: more than blanks cut from text written into a
    // column, a number beyond the column's type.
    checkRows(d, {
        {"SELECT COUNT(*) FROM DEST", "4"},
    });
    for (const auto& [sql, error] : std::vector<std::pair<std::string, std::string>>{
             {"INSERT INTO dbo.DEST (C) SELECT 'abcd'", "String or binary data would be truncated."},
             {"INSERT INTO dbo.DEST (V) SELECT S + 'abc' FROM NV WHERE ID = 1", "String or binary data would be truncated."},
             {"INSERT INTO dbo.DEST (N) SELECT 1000", "Arithmetic overflow error converting int to data type numeric."},
             {"INSERT INTO dbo.DEST (T) SELECT 256", "Arithmetic overflow error for data type tinyint, value = 256."},
             {"INSERT INTO dbo.DEST (I) SELECT 2147483648", "Arithmetic overflow error converting "},
             {"INSERT INTO dbo.DEST (I) SELECT 'x1'", "Syntax error converting the varchar value 'x1' to a column of data type int."},
             {"UPDATE dbo.DEST SET V = V + 'zzz' WHERE I = 10", "String or binary data would be truncated."},
         }) {
        const std::string got = failure(d, sql);
        EXPECT_NE(got.find(error), std::string::npos) << sql << " gave " << got;
        EXPECT_EQ(got.find('\n'), std::string::npos) << got;
    }
    checkRows(d, {{"SELECT COUNT(*) FROM DEST", "4"}});
    EXPECT_EQ(run(d, "UPDATE dbo.DEST SET I = I * 2 + 1, V = RTRIM(V) + '!' WHERE I < 11"), 2);
    EXPECT_EQ(run(d, "UPDATE dbo.DEST SET N = N + I WHERE N IS NOT NULL"), 3);
    EXPECT_EQ(run(d, "UPDATE dbo.DEST SET I = -I WHERE I IS NULL"), 1);
    checkRows(d, {{"SELECT I, V, N FROM DEST ORDER BY I", "NULL,NULL,NULL|7,ab!,4.50|12,abc,13.24|21,x!,31.00"}});
    EXPECT_EQ(run(d, "DELETE FROM dbo.DEST WHERE I IN (SELECT A * 2 + 1 FROM NV)"), 1);
    EXPECT_EQ(run(d, "DELETE FROM dbo.DEST WHERE I NOT IN (SELECT A FROM NV)"), 0);
    EXPECT_EQ(run(d, "DELETE FROM dbo.DEST WHERE EXISTS (SELECT 1 FROM NV WHERE NV.ID = DEST.T)"), 1);
    checkRows(d, {{"SELECT I FROM DEST ORDER BY I", "NULL|12"}});
}

// OBJECT_ID reads its text as the server reads a name: up to four parts, each in brackets
// ("]]" for "]"), in double quotes or as it stands; the database's name or none; text that is
// no name, a schema other than dbo or a server's name find nothing; another database is
// refused, as a statement naming it is. The usual drop and create of a table whose name
// QUOTENAME wrote runs again and again.
TEST_F(Semantics, ObjectIdReadsANameAsTheServerDoes) {
    auto& d = db();
    const std::string dropAndCreate =
        "IF EXISTS (SELECT * FROM sysobjects WHERE id = object_id(N'[dbo].[a]]b;--]') AND OBJECTPROPERTY(id, "
        "N'IsUserTable') = 1)\n"
        "DROP TABLE [dbo].[a]]b;--]\n"
        "GO\n"
        "CREATE TABLE [dbo].[a]]b;--] (X int NULL)\n"
        "GO\n"
        "INSERT INTO [dbo].[a]]b;--] (X) VALUES (1)\n";
    for (int run = 0; run < 3; ++run) {
        try {
            d.executeScript(dropAndCreate);
        } catch (const tsql::Error& e) {
            ADD_FAILURE() << "run " << run + 1 << " of the drop and create: " << e.what();
        }
    }
    d.executeScript("CREATE TABLE dbo.[q\"t] (X int NULL)\n");
    const auto found = [](const std::string& name) {
        return "SELECT CASE WHEN OBJECT_ID(N'" + name + "') = (SELECT id FROM sysobjects WHERE name = N'a]b;--')"
               " OR OBJECT_ID(N'" + name + "') = (SELECT id FROM sysobjects WHERE name = N'q\"t')"
               " OR OBJECT_ID(N'" + name + "') = (SELECT id FROM sysobjects WHERE name = 'NV') THEN 'found'"
               " WHEN OBJECT_ID(N'" + name + "') IS NULL THEN 'none' ELSE 'another' END";
    };
    const std::string otherDatabase = "database 'Sales' is not the database of this connection ('HYCommon')";
    checkValues(d, {
        {"SELECT COUNT(*) FROM [dbo].[a]]b;--]", "1", ""},
        {found("[dbo].[a]]b;--]"), "found", ""},
        {found("[a]]b;--]"), "found", ""},
        {found("dbo.[a]]b;--]"), "found", ""},
        {found("\"dbo\".\"a]b;--\""), "found", ""},
        {found("[HYCommon].[dbo].[a]]b;--]"), "found", ""},
        {found("hycommon..[a]]b;--]"), "found", ""},
        {found("[dbo].\"q\"\"t\""), "found", ""},
        {found("[q\"t]"), "found", ""},
        {found("NV"), "found", ""},
        {found("DBO.nv"), "found", ""},
        {found("HYCommon.dbo.NV"), "found", ""},
        {found("HYCommon..NV"), "found", ""},
        // Four parts with the server's left out, or every part but the object's.
        {found(".HYCommon.dbo.NV"), "found", ""},
        {found("...NV"), "found", ""},
        {found("..dbo.NV"), "found", ""},
        // Not closed, or anything but '.' after the bracket that closes: no name.
        {found("[dbo].[a]b;--]"), "none", ""},
        {found("[dbo].[NV"), "none", ""},
        {found("\"NV"), "none", ""},
        {found("[NV]x"), "none", ""},
        {found("[dbo.NV]"), "none", ""},
        // No object part, or more than four parts.
        {found(""), "none", ""},
        {found("dbo."), "none", ""},
        {found("[]"), "none", ""},
        {found("a.b.c.d.NV"), "none", ""},
        {found("HYCommon.dbo.NV.X"), "none", ""},
        // A schema other than dbo, or an object of a server by name.
        {found("sales.NV"), "none", ""},
        {found("srv.HYCommon.dbo.NV"), "none", ""},
        {found("NOSUCH"), "none", ""},
        {"SELECT OBJECT_ID(NULL)", "NULL", ""},
        // Another database's object is not this connection's to look up.
        {"SELECT OBJECT_ID('Sales.dbo.NV')", "", otherDatabase},
        {"SELECT OBJECT_ID('[Sales]..[NV]')", "", otherDatabase},
        {"SELECT OBJECT_ID('.Sales.dbo.NV')", "", otherDatabase},
        // No object part: no name, whatever the database.
        {"SELECT OBJECT_ID('Sales..')", "NULL", ""},
        {"SELECT OBJECT_ID('Sales.dbo.')", "NULL", ""},
        {"SELECT COUNT(*) FROM Sales.dbo.NV", "", otherDatabase},
    });
}

// An expression that a query groups by is the same expression in its select list, HAVING and
// ORDER BY however often its translation holds an operand for several comparisons (a simple
// CASE whose operand is computed and whose WHENs meet it in other types); two expressions
// that differ stay apart.
TEST_F(Semantics, AGroupedExpressionIsTheSameWrittenAgain) {
    auto& d = db();
    d.executeScript(
        "CREATE TABLE dbo.G (I int NULL)\n"
        "INSERT INTO dbo.G (I) VALUES (1)\n"
        "INSERT INTO dbo.G (I) VALUES (4)\n"
        "INSERT INTO dbo.G (I) VALUES (4)\n"
        "INSERT INTO dbo.G (I) VALUES (4)\n"
        "INSERT INTO dbo.G (I) VALUES (7)\n");
    // 2 where I is 4, else 1 (numeric(11,1)).
    const std::string e =
        "CASE CASE WHEN I = 4 THEN 2.5 ELSE 1 END WHEN 2.5 THEN 2 WHEN CAST(1 AS money) THEN 1 ELSE 0.5 END";
    // The same with 7 for 4, and with another operand: other expressions.
    const std::string at7 =
        "CASE CASE WHEN I = 7 THEN 2.5 ELSE 1 END WHEN 2.5 THEN 2 WHEN CAST(1 AS money) THEN 1 ELSE 0.5 END";
    const std::string plusOne = "CASE I + 1 WHEN 5 THEN 2 WHEN CAST(2 AS money) THEN 1 ELSE 0.5 END";
    const std::string plusTwo = "CASE I + 2 WHEN 5 THEN 2 WHEN CAST(2 AS money) THEN 1 ELSE 0.5 END";
    const std::string notGrouped =
        "error: Column 'G.I' is invalid in the select list because it is not contained in either an aggregate "
        "function or the GROUP BY clause.";
    checkRows(d, {
        {"SELECT CASE CASE WHEN I = 4 THEN 2.5 ELSE 1 END WHEN 0.5 THEN 2 WHEN CAST(2 AS money) THEN 1 ELSE 0.5 END,"
         " COUNT(*) FROM G GROUP BY"
         " CASE CASE WHEN I = 4 THEN 2.5 ELSE 1 END WHEN 0.5 THEN 2 WHEN CAST(2 AS money) THEN 1 ELSE 0.5 END",
         "0.5,5"},
        {"SELECT " + e + ", COUNT(*) FROM G GROUP BY " + e + " ORDER BY 1", "1.0,2|2.0,3"},
        {"SELECT " + e + " AS V, COUNT(*) FROM G GROUP BY " + e + " ORDER BY " + e + " DESC", "2.0,3|1.0,2"},
        {"SELECT " + e + ", COUNT(*) FROM G GROUP BY " + e + " HAVING " + e + " > 1", "2.0,3"},
        {"SELECT COUNT(*) FROM G GROUP BY " + e + " HAVING " + e + " = 1", "2"},
        {"SELECT " + e + " + 1, COUNT(*) FROM G GROUP BY " + e + " ORDER BY 1", "2.0,2|3.0,3"},
        {"SELECT CASE " + e + " WHEN 2 THEN 'two' WHEN CAST(1 AS money) THEN 'one' END, COUNT(*) FROM G GROUP BY " + e +
             " ORDER BY 2",
         "one,2|two,3"},
        {"SELECT " + plusOne + ", COUNT(*) FROM G GROUP BY " + plusOne + " ORDER BY 1", "0.5,1|1.0,1|2.0,3"},
        {"SELECT DISTINCT " + e + " FROM G ORDER BY " + e, "1.0|2.0"},
        {"SELECT DISTINCT " + e + ", " + plusOne + " FROM G ORDER BY " + plusOne + ", " + e, "1.0,0.5|1.0,1.0|2.0,2.0"},
        // Different expressions stay different.
        {"SELECT " + at7 + ", COUNT(*) FROM G GROUP BY " + e, notGrouped},
        {"SELECT " + e + ", COUNT(*) FROM G GROUP BY " + at7, notGrouped},
        {"SELECT " + plusTwo + ", COUNT(*) FROM G GROUP BY " + plusOne, notGrouped},
        {"SELECT COUNT(*) FROM G GROUP BY " + e + " HAVING " + at7 + " = 1",
         "error: Column 'G.I' is invalid in the HAVING clause because it is not contained in either an aggregate "
         "function or the GROUP BY clause."},
        {"SELECT COUNT(*) FROM G GROUP BY " + e + " ORDER BY " + at7,
         "error: Column 'G.I' is invalid in the ORDER BY clause because it is not contained in either an aggregate "
         "function or the GROUP BY clause."},
        {"SELECT DISTINCT " + e + " FROM G ORDER BY " + at7,
         "error: ORDER BY items must appear in the select list if SELECT DISTINCT is specified."},
    });
}

// A simple CASE in a subquery holds its computed operand under a key of its own, apart from
// the operand of the CASE around the subquery, which each WHEN of the outer CASE still meets.
TEST_F(Semantics, ASubqueryHoldsItsCaseOperandApartFromTheOuterOne) {
    auto& d = db();
    d.executeScript("CREATE TABLE dbo.T (ID int NOT NULL)\nINSERT INTO dbo.T VALUES (1)\nINSERT INTO dbo.T VALUES (2)\n"
                    "CREATE TABLE dbo.U (V int NOT NULL)\nINSERT INTO dbo.U VALUES (2)\n");
    checkRows(d, {
        {"SELECT ID, CASE ID + 10 WHEN (SELECT MAX(CASE V + 100 WHEN 102.0 THEN 5 WHEN V + 1 THEN 6 ELSE 0 END)"
         " FROM U WHERE V = 2 GROUP BY V) THEN 'sub' WHEN 11.0 THEN 'eleven' WHEN 12.0 THEN 'twelve' END"
         " FROM T ORDER BY ID",
         "1,eleven|2,twelve"},
        {"SELECT ID, CASE ID + 4 WHEN (SELECT MAX(CASE V + 100 WHEN 102.0 THEN 5 ELSE 0 END) FROM U GROUP BY V)"
         " THEN 'sub' WHEN 6.0 THEN 'six' END FROM T ORDER BY ID",
         "1,sub|2,six"},
    });
}

// Only the first column of an index leads it: a comparison of a later column with money
// converts that column's every value, and one beyond money's range fails (8115), as it does
// without the index; the first column is compared as it is sought.
TEST_F(Semantics, OnlyTheFirstColumnOfAnIndexLeadsIt) {
    auto& d = db();
    d.executeScript("CREATE TABLE dbo.W (A int NOT NULL, B bigint NOT NULL)\n"
                    "CREATE INDEX IX_W ON dbo.W (A, B)\n"
                    "INSERT INTO dbo.W VALUES (1, 9223372036854775000)\nINSERT INTO dbo.W VALUES (2, 5)\n");
    const std::string overflow = "error: Arithmetic overflow error converting expression to data type money.";
    checkRows(d, {
        {"SELECT A FROM W WHERE B = $5", overflow},
        {"SELECT A FROM W WHERE A = $2", "2"},
        {"SELECT A FROM W WHERE A = $2 AND B = 5", "2"},
    });
}

// CASE expressions nest at most ten deep (message 125), a subquery's counted on their own:
// the CASEs around a subquery do not count within it, and those after it count from where
// they stood before it.
TEST_F(Semantics, ASubqueryNestsItsCaseExpressionsOnItsOwn) {
    const auto nested = [](int levels, const std::string& inner) {
        std::string x = inner;
        for (int k = 0; k < levels; ++k) x = "CASE WHEN 1 = 1 THEN " + x + " END";
        return x;
    };
    const std::string tooDeep = "error: Case expressions may only be nested to level 10.";
    checkRows(db(), {
        {"SELECT " + nested(10, "1"), "1"},
        {"SELECT " + nested(11, "1"), tooDeep},
        {"SELECT CASE WHEN 1 = 1 THEN (SELECT " + nested(10, "1") + ") END", "1"},
        {"SELECT " + nested(2, "(SELECT " + nested(10, "ID") + " FROM NV WHERE ID = 3)"), "3"},
        {"SELECT ID FROM NV WHERE " + nested(2, "(SELECT " + nested(10, "A") + " FROM NAMES WHERE NAME = 'ten')") +
             " = A ORDER BY ID",
         "1|3"},
        {"SELECT CASE WHEN 1 = 1 THEN (SELECT " + nested(11, "1") + ") END", tooDeep},
        {"SELECT CASE WHEN (SELECT " + nested(10, "1") + ") = 1 THEN " + nested(9, "2") + " END", "2"},
        {"SELECT CASE WHEN (SELECT " + nested(10, "1") + ") = 1 THEN " + nested(10, "2") + " END", tooDeep},
    });
}

TEST_F(Semantics, WhatIsNotCarriedIsOnePlainLine) {
    std::vector<std::string> sqls;
    for (const char* sql : {
             "SELECT TOP 1 WITH TIES ID FROM NV ORDER BY A DESC",
             "SELECT TOP 50 PERCENT ID FROM NV",
             "SELECT ID FROM NV UNION SELECT A FROM NAMES",
             "SELECT NULLIF(A, 10) FROM NV",
             "SELECT ID FROM NV FOR XML AUTO",
             "SELECT ID FROM (SELECT ID FROM NV) AS X",
             "SELECT a.ID FROM NV a RIGHT JOIN NAMES n ON n.A = a.A",
             "SELECT ID FROM NV COMPUTE SUM(A)",
             "SELECT CONVERT(varchar(10), D, 112) FROM NV",
             "SELECT SUBSTRING(S, 1) FROM NV",
             "DECLARE @x int",
             "SELECT CAST('20030103' AS datetime) - CAST('20030101' AS datetime)",
             "SELECT ID FROM NV a WHERE D - a.D = 0",
             "SELECT * INTO dbo.NV2 FROM NV",
             "SELECT ID FROM NV WHERE A > ALL (SELECT A FROM NAMES)",
         })
        sqls.push_back(sql);
    // Calls of functions the server has: those of them the layer lacks (builtIns() says which,
    // so that carrying one more of them changes nothing here).
    std::size_t lacking = 0;
    for (const auto& [name, sql] : std::vector<std::pair<std::string, std::string>>{
             {"CHARINDEX", "SELECT CHARINDEX('b', S) FROM NV"},
             {"ISDATE", "SELECT ISDATE('20030101')"},
             {"STR", "SELECT STR(1.5)"},
             {"DATEPART", "SELECT DATEPART(yy, D) FROM NV"},
             {"SPACE", "SELECT SPACE(3)"},
             {"SOUNDEX", "SELECT SOUNDEX(S) FROM NV"},
             {"PATINDEX", "SELECT PATINDEX('%x%', S) FROM NV"},
             {"REVERSE", "SELECT REVERSE(S) FROM NV"},
         }) {
        if (tsql::detail::builtIn(name)) continue;
        sqls.push_back(sql);
        ++lacking;
    }
    EXPECT_GT(lacking, 0u) << "the layer carries every function of this test: give it one the layer lacks";
    for (const std::string& sql : sqls) {
        const std::string got = failure(db(), sql);
        EXPECT_FALSE(got.empty()) << sql;
        EXPECT_EQ(got.find('\n'), std::string::npos) << sql << " gave " << got;
        EXPECT_LT(got.size(), 200u) << sql << " gave " << got;
    }
    checkRows(db(), {
        {"SELECT TOP 1 WITH TIES ID FROM NV ORDER BY A DESC", "error: TOP ... WITH TIES is not supported"},
        {"SELECT ID FROM NV WHERE A > ANY (SELECT A FROM NAMES)", "error: ANY with a subquery is not supported"},
        {"SELECT ID FROM NV WHERE A = SOME (SELECT A FROM NAMES)", "error: SOME with a subquery is not supported"},
    });
}

}  // namespace
