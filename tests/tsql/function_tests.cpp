// The functions and conversions the layer carries, at their edges: each case is SQL Server's
// documented answer (with its default language, us_english), or the one-line refusal of
// what the layer does not carry.
#include "tsql_test_support.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "functions/builtins.h"

using namespace tsqltest;

namespace {

class Functions : public ServerTest {
protected:
    tsql::Database& items() {
        auto& db = hycommon();
        if (!db.tableExists("ITEMS"))
            db.executeScript(
                "CREATE TABLE dbo.ITEMS (CODE varchar(5) NOT NULL, KIND char(3) NULL, QTY int NULL,"
                " RATE float NULL, DUE datetime NULL, NOTE varchar(30) NULL)\n"
                "INSERT INTO dbo.ITEMS (CODE, KIND, QTY, RATE, DUE) VALUES ('A', 'k', 748, 2.75, '20030102')\n"
                "INSERT INTO dbo.ITEMS (CODE, KIND) VALUES ('B', 'k')\n");
        return db;
    }
};


const std::string kOutOfRange =
    "The conversion of a char data type to a datetime data type resulted in an out-of-range datetime value.";
const std::string kNoDate = "Syntax error converting datetime from character string.";

TEST_F(Functions, SubstringLeftAndRightTakeTheServersPositionsAndRefuseNegativeLengths) {
    checkValues(items(), {
        {"SELECT SUBSTRING('abcdef', -1, 4)", "ab", ""},
        {"SELECT SUBSTRING('abcdef', 0, 2)", "a", ""},
        {"SELECT SUBSTRING('abcdef', 2, 3)", "bcd", ""},
        {"SELECT SUBSTRING('abcdef', 5, 10)", "ef", ""},
        {"SELECT SUBSTRING('abcdef', 7, 2)", "", ""},
        {"SELECT SUBSTRING('abcdef', -5, 3)", "", ""},
        {"SELECT SUBSTRING('äöüß', 2, 2)", "öü", ""},
        {"SELECT SUBSTRING('abc', 1, -1)", "", "Invalid length parameter passed to the substring function."},
        {"SELECT LEFT('abc', -1)", "", "Invalid length parameter passed to the left function."},
        {"SELECT RIGHT('abc', -1)", "", "Invalid length parameter passed to the right function."},
        {"SELECT LEFT(CODE, LEN(CODE) - 2) FROM dbo.ITEMS", "", "Invalid length parameter passed to the left function."},
        {"SELECT LEFT('abc', 5)", "abc", ""},
        {"SELECT LEFT('abc', 0)", "", ""},
        {"SELECT LEFT('äöü', 2)", "äö", ""},
        {"SELECT RIGHT('abcdef', 2)", "ef", ""},
        {"SELECT RIGHT('abc', 9)", "abc", ""},
        {"SELECT RIGHT('äöü', 1)", "ü", ""},
        {"SELECT LEFT(KIND, 2) FROM dbo.ITEMS WHERE CODE = 'A'", "k ", ""},
        {"SELECT RIGHT(QTY, 2) FROM dbo.ITEMS WHERE CODE = 'A'", "48", ""},
        {"SELECT LEFT(NULL, 2)", "NULL", ""},
        {"SELECT RIGHT('abc', NULL)", "NULL", ""},
        {"SELECT SUBSTRING(NOTE, 1, 2) FROM dbo.ITEMS WHERE CODE = 'A'", "NULL", ""},
        {"SELECT UPPER('müller straße ÿ')", "MÜLLER STRAßE Ÿ", ""},
        {"SELECT LOWER('ÄÖÜ ŁÓDŹ ŸÉ')", "äöü łódź ÿé", ""},
        {"SELECT UPPER(N'čeština ĳ')", "ČEŠTINA Ĳ", ""},
        {"SELECT LOWER(KIND) + UPPER(KIND) FROM dbo.ITEMS WHERE CODE = 'A'", "k  K  ", ""},
        {"SELECT UPPER(QTY) FROM dbo.ITEMS WHERE CODE = 'A'", "748", ""},
        {"SELECT UPPER(NULL)", "NULL", ""},
        {"SELECT ABS(-2147483647)", "2147483647", ""},
        {"SELECT ABS(CAST(-2147483648 AS int))", "", "Arithmetic overflow error converting expression to data type int."},
        {"SELECT ABS(-2147483648)", "2147483648", ""},
        {"SELECT ABS(CAST(-32768 AS smallint))", "", "Arithmetic overflow error for data type smallint, value = 32768."},
        {"SELECT ABS(-QTY) FROM dbo.ITEMS WHERE CODE = 'A'", "748", ""},
        {"SELECT ABS(QTY) FROM dbo.ITEMS WHERE CODE = 'B'", "NULL", ""},
        {"SELECT ABS(-2.5)", "2.5", ""},
    });
}

// A byte that is no part of a well-formed UTF-8 character (a stray continuation byte, a lead
// byte cut short, an overlong form, a surrogate, beyond U+10FFFF) is a character of its own
// for LEN, SUBSTRING, LEFT, RIGHT and a column's length, as it is for the collation.
TEST_F(Functions, TextFunctionsCountEachByteOfNoCharacterAsOne) {
    auto& db = items();
    checkValues(db, {
        {"SELECT LEN('m\xB2')", "2", ""},
        {"SELECT LEN('m\xB2  ')", "2", ""},
        {"SELECT LEN('\xB2\xB3\xA0')", "3", ""},
        {"SELECT LEN('x\xE2\x82')", "3", ""},                 // a lead byte without its last byte
        {"SELECT LEN('\xC0\xAF')", "2", ""},                   // overlong
        {"SELECT LEN('\xED\xA0\x80')", "3", ""},               // a surrogate
        {"SELECT LEN('\xF4\x90\x80\x80')", "4", ""},           // beyond U+10FFFF
        // é, €, and a character beyond U+FFFF, which Unicode text counts as two UTF-16 units
        {"SELECT LEN(N'\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80')", "4", ""},
        {"SELECT LEN('\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80')", "3", ""},
        {"SELECT SUBSTRING('a\xB2\xB3" "b', 2, 2)", "\xB2\xB3", ""},
        {"SELECT SUBSTRING('\xF4\x90\x80\x80', 2, 2)", "\x90\x80", ""},
        {"SELECT LEFT('\xC3\xA9\xB2x', 2)", "\xC3\xA9\xB2", ""},
        {"SELECT LEFT('m\xB2x', 2)", "m\xB2", ""},
        {"SELECT RIGHT('x\xB2\xA0', 2)", "\xB2\xA0", ""},
        {"SELECT RIGHT('\xC3\xA9\xB2', 1)", "\xB2", ""},
        {"SELECT CAST('m\xB2x' AS varchar(2))", "m\xB2", ""},
        {"SELECT CAST('m\xB2' AS char(3)) + '|'", "m\xB2 |", ""},
    });
    run(db, "CREATE TABLE dbo.LB (V varchar(2) NULL, C char(3) NULL)");
    EXPECT_EQ(failure(db, "INSERT INTO dbo.LB (V) VALUES (?)", {T("m\xB2x")}), "String or binary data would be truncated.");
    EXPECT_NE(failure(db, "INSERT INTO dbo.LB (V) VALUES ('\xB2\xB3\xB4')").find("String or binary data would be truncated."),
              std::string::npos);
    run(db, "INSERT INTO dbo.LB (V, C) VALUES ('m\xB2', 'm\xB2')");
    checkValues(db, {{"SELECT C + '|' FROM dbo.LB", "m\xB2 |", ""}, {"SELECT LEN(V) FROM dbo.LB", "2", ""}});
}

TEST_F(Functions, RoundCutsTheDigitsWhenItsThirdArgumentIsNotZero) {
    checkValues(items(), {
        {"SELECT ROUND(123.456, 2, 1)", "123.450", ""},
        {"SELECT ROUND(-123.456, 2, 1)", "-123.450", ""},
        {"SELECT ROUND(123.456, -1, 1)", "120.000", ""},
        {"SELECT ROUND(748.58, -2, 1)", "700.00", ""},
        {"SELECT ROUND(123.456, 2, 0)", "123.460", ""},
        {"SELECT ROUND(QTY, -1, 1) FROM dbo.ITEMS WHERE CODE = 'A'", "740", ""},
        {"SELECT ROUND(RATE, 1, 1) FROM dbo.ITEMS WHERE CODE = 'A'", "2.7", ""},
        {"SELECT ROUND(CAST(-2.99 AS float), 0, 1)", "-2", ""},
        {"SELECT ROUND(1.5)", "", "The round function requires 2 to 3 arguments."},
        {"SELECT ROUND(1.5, 0, 1, 2)", "", "The round function requires 2 to 3 arguments."},
    });
}

TEST_F(Functions, TextConvertsToNumbersAndDatetimesAsTheServerConvertsIt) {
    checkValues(items(), {
        {"SELECT CAST('' AS int)", "0", ""},
        {"SELECT CAST('  ' AS smallint)", "0", ""},
        {"SELECT CAST('' AS bigint)", "0", ""},
        {"SELECT CAST('' AS datetime)", "1900-01-01 00:00:00.000", ""},
        {"SELECT CAST('1/2/2003' AS datetime)", "2003-01-02 00:00:00.000", ""},
        {"SELECT CAST('12/31/03' AS datetime)", "2003-12-31 00:00:00.000", ""},
        {"SELECT CAST('1-2-49' AS datetime)", "2049-01-02 00:00:00.000", ""},
        {"SELECT CAST('1.2.50' AS datetime)", "1950-01-02 00:00:00.000", ""},
        {"SELECT CAST('2003/01/02' AS datetime)", "2003-01-02 00:00:00.000", ""},
        {"SELECT CAST('1/2/2003 13:05' AS datetime)", "2003-01-02 13:05:00.000", ""},
        {"SELECT CAST('Jan  2 2003 12:00AM' AS datetime)", "2003-01-02 00:00:00.000", ""},
        {"SELECT CAST('January 2, 2003 1:30:15 PM' AS datetime)", "2003-01-02 13:30:15.000", ""},
        {"SELECT CAST('2 jan 2003 10AM' AS datetime)", "2003-01-02 10:00:00.000", ""},
        {"SELECT CAST('31 December 2003' AS datetime)", "2003-12-31 00:00:00.000", ""},
        // Every alphabetic form of the server's documentation: a day left out is the 1st, a
        // year of two digits is 1950 to 2049, a comma stands before a year that ends the date.
        {"SELECT CAST('April 2003' AS datetime)", "2003-04-01 00:00:00.000", ""},
        {"SELECT CAST('Apr 15, 03' AS datetime)", "2003-04-15 00:00:00.000", ""},
        {"SELECT CAST('Apr 15 1996' AS datetime)", "1996-04-15 00:00:00.000", ""},
        {"SELECT CAST('apr, 1996' AS datetime)", "1996-04-01 00:00:00.000", ""},
        {"SELECT CAST('April 1996 15' AS datetime)", "1996-04-15 00:00:00.000", ""},
        {"SELECT CAST('15 Apr, 96' AS datetime)", "1996-04-15 00:00:00.000", ""},
        {"SELECT CAST('April, 1996' AS datetime)", "1996-04-01 00:00:00.000", ""},
        {"SELECT CAST('15 96 apr' AS datetime)", "1996-04-15 00:00:00.000", ""},
        {"SELECT CAST('15 1996 april' AS datetime)", "1996-04-15 00:00:00.000", ""},
        {"SELECT CAST('1996 apr' AS datetime)", "1996-04-01 00:00:00.000", ""},
        {"SELECT CAST('2003 APR 15' AS datetime)", "2003-04-15 00:00:00.000", ""},
        {"SELECT CAST('2003 15 apr 10:30PM' AS datetime)", "2003-04-15 22:30:00.000", ""},
        {"SELECT CAST('Apr 2003 3 PM' AS datetime)", "2003-04-01 15:00:00.000", ""},
        {"SELECT CAST('Apr 15 2003 9:05' AS datetime)", "2003-04-15 09:05:00.000", ""},
        {"SELECT CAST('Apr 15' AS datetime)", "", kNoDate},
        {"SELECT CAST('Apr 15 3' AS datetime)", "", kNoDate},
        {"SELECT CAST('Apr 15 196' AS datetime)", "", kNoDate},
        {"SELECT CAST('Apr 1996, 15' AS datetime)", "", kNoDate},
        {"SELECT CAST('1996, apr' AS datetime)", "", kNoDate},
        {"SELECT CAST('Apr May 1996' AS datetime)", "", kNoDate},
        {"SELECT CAST('Apr 31 1996' AS datetime)", "", kOutOfRange},
        // The thousandths after a colon, however many digits: ':5' is 5 ms.
        {"SELECT CAST('01/01/2000 14:30:20:999' AS datetime)", "2000-01-01 14:30:21.000", ""},
        {"SELECT CAST('12:30:20:5' AS datetime)", "1900-01-01 12:30:20.007", ""},
        {"SELECT CAST('12:30:20:1234' AS datetime)", "", kNoDate},
        {"SELECT CAST('Feb 30 2003' AS datetime)", "", kOutOfRange},
        {"SELECT CAST('Foo 2 2003' AS datetime)", "", kNoDate},
        {"SELECT CAST('2003-01-02T10:20:30.5' AS datetime)", "2003-01-02 10:20:30.500", ""},
        {"SELECT CAST('20030102 23:59:59.999' AS datetime)", "2003-01-03 00:00:00.000", ""},
        {"SELECT CAST('10:30' AS datetime)", "1900-01-01 10:30:00.000", ""},
        {"SELECT CAST('20030229' AS datetime)", "", kOutOfRange},
        {"SELECT CAST('2/29/2003' AS datetime)", "", kOutOfRange},
        {"SELECT CAST('13/1/2003' AS datetime)", "", kOutOfRange},
        {"SELECT CAST('17521231' AS datetime)", "", kOutOfRange},
        {"SELECT CAST('abc' AS datetime)", "", kNoDate},
        {"SELECT CAST('2003-01-02 10' AS datetime)", "", kNoDate},
        {"SELECT CAST('1/2' AS datetime)", "", kNoDate},
        {"SELECT DATEADD(day, 1, '1/31/2003')", "2003-02-01 00:00:00.000", ""},
        // A number for the date is a datetime of that many days since 1900-01-01.
        {"SELECT DATEADD(day, 37620, 0)", "2003-01-01 00:00:00.000", ""},
        {"SELECT DATEADD(day, 1, 0.5)", "1900-01-02 12:00:00.000", ""},
        {"SELECT DATEADD(day, -1, CAST(0 AS bigint))", "1899-12-31 00:00:00.000", ""},
        {"SELECT DATEADD(dd, 1, '20030229')", "", kOutOfRange},
        {"SELECT COUNT(*) FROM dbo.ITEMS WHERE DUE = '1/2/2003'", "1", ""},
        {"SELECT COUNT(*) FROM dbo.ITEMS WHERE DUE BETWEEN 'Jan 1 2003' AND '1/3/2003'", "1", ""},
        {"SELECT COUNT(*) FROM dbo.ITEMS WHERE DUE IN ('2 Jan 2003', '20030105')", "1", ""},
        {"SELECT COUNT(*) FROM dbo.ITEMS WHERE DUE = CODE", "", kNoDate},
        {"SELECT COUNT(*) FROM dbo.ITEMS WHERE DUE = NOTE", "0", ""},
    });
}

TEST_F(Functions, NumbersConvertToWholeNumbersAsTheServerConvertsThem) {
    checkValues(items(), {
        {"SELECT CAST(1.9999999999999996E0 AS smallint)", "1", ""},
        {"SELECT CAST(CAST(-2.7 AS float) AS int)", "-2", ""},
        {"SELECT CAST(RATE AS int) FROM dbo.ITEMS WHERE CODE = 'A'", "2", ""},
        {"SELECT CONVERT(bigint, RATE * 10) FROM dbo.ITEMS WHERE CODE = 'A'", "27", ""},
        {"SELECT CAST(0.57 * 100 AS int)", "57", ""},
        {"SELECT CAST(DUE AS int) FROM dbo.ITEMS WHERE CODE = 'A'", "37621", ""},
        {"SELECT CAST(CAST('20030102 11:59:59' AS datetime) AS int)", "37621", ""},
        {"SELECT CAST(CAST('20030102 12:00' AS datetime) AS int)", "37622", ""},
        {"SELECT CAST(CAST('20030102 18:00' AS datetime) AS float)", "37621.75", ""},
        {"SELECT CAST(CAST('18991231' AS datetime) AS int)", "-1", ""},
        {"SELECT CAST(CAST('19000101' AS datetime) AS bigint)", "0", ""},
        {"SELECT CAST(CAST(1e10 AS float) AS int)", "", "Arithmetic overflow error converting expression to data type int."},
    });
    // Written into a whole-number column by the statement, a float loses its fraction too;
    // a parameter's double is rounded, as the provider converts it.
    auto& db = items();
    run(db, "INSERT INTO dbo.ITEMS (CODE, QTY) VALUES ('F', 1.9999999999999996E0)");
    run(db, "INSERT INTO dbo.ITEMS (CODE, QTY) SELECT 'G', RATE FROM dbo.ITEMS WHERE CODE = 'A'");
    run(db, "INSERT INTO dbo.ITEMS (CODE, QTY) VALUES ('H', ?)", {tsql::Value::real(2.75)});
    checkValues(db, {
        {"SELECT QTY FROM dbo.ITEMS WHERE CODE = 'F'", "1", ""},
        {"SELECT QTY FROM dbo.ITEMS WHERE CODE = 'G'", "2", ""},
        {"SELECT QTY FROM dbo.ITEMS WHERE CODE = 'H'", "3", ""},
    });
    run(db, "UPDATE dbo.ITEMS SET QTY = RATE * -1 WHERE CODE = 'A'");
    checkValues(db, {{"SELECT QTY FROM dbo.ITEMS WHERE CODE = 'A'", "-2", ""}});
}

// smalldatetime holds 1900-01-01 00:00 to 2079-06-06 23:59, rounded to the minute (29.998
// seconds down, 29.999 up); beyond it, after rounding, the server's refusal names the kind of
// value converted: text, a datetime or a number. A column of the type refuses the same.
TEST_F(Functions, SmallDatetimeHoldsItsRangeAndRefusesBeyondIt) {
    auto& db = items();
    const std::string text =
        "The conversion of char data type to smalldatetime data type resulted in an out-of-range smalldatetime value.";
    const std::string fromDatetime =
        "The conversion from datetime data type to smalldatetime data type resulted in a smalldatetime overflow error.";
    const std::string number = "Arithmetic overflow error converting expression to data type smalldatetime.";
    checkValues(db, {
        {"SELECT CAST('19000101' AS smalldatetime)", "1900-01-01 00:00:00.000", ""},
        {"SELECT CAST('20790606 23:59' AS smalldatetime)", "2079-06-06 23:59:00.000", ""},
        {"SELECT CAST('20790606 23:59:29.998' AS smalldatetime)", "2079-06-06 23:59:00.000", ""},
        {"SELECT CAST('20790607' AS smalldatetime)", "", text},
        {"SELECT CAST('18991231' AS smalldatetime)", "", text},
        {"SELECT CAST('20790606 23:59:29.999' AS smalldatetime)", "", text},
        {"SELECT CAST('17000101' AS smalldatetime)", "", text},
        {"SELECT CAST('20030229' AS smalldatetime)", "", text},
        {"SELECT CAST('abc' AS smalldatetime)", "", kNoDate},
        {"SELECT CAST(CAST('20790607' AS datetime) AS smalldatetime)", "", fromDatetime},
        {"SELECT CAST(CAST('18991231 23:59:29' AS datetime) AS smalldatetime)", "", fromDatetime},
        {"SELECT CAST(65535 AS smalldatetime)", "2079-06-06 00:00:00.000", ""},
        {"SELECT CAST(65536 AS smalldatetime)", "", number},
        {"SELECT CAST(-1 AS smalldatetime)", "", number},
    });
    run(db, "CREATE TABLE dbo.SD (ID int NOT NULL, D smalldatetime NULL)");
    run(db, "INSERT INTO dbo.SD (ID, D) VALUES (1, '20790606 23:59')");
    // A literal is refused as the statement is translated, naming the statement.
    EXPECT_NE(failure(db, "INSERT INTO dbo.SD (ID, D) VALUES (2, '20790607')").find(text), std::string::npos);
    EXPECT_EQ(failure(db, "INSERT INTO dbo.SD (ID, D) VALUES (3, ?)", {T("18991231")}), text);
    EXPECT_EQ(failure(db, "INSERT INTO dbo.SD (ID, D) SELECT 4, DUE + 30000 FROM dbo.ITEMS WHERE CODE = 'A'"),
              fromDatetime);
    checkValues(db, {{"SELECT COUNT(*) FROM dbo.SD", "1", ""}, {"SELECT MAX(D) FROM dbo.SD", "2079-06-06 23:59:00.000", ""}});
}

// A smalldatetime with a number, and DATEADD of a smalldatetime, are smalldatetime: rounded to
// the minute and held to its range, beyond it in the words of DATEADD's overflow. DATEADD of
// a datetime or of text stays datetime.
TEST_F(Functions, SmallDatetimeArithmeticStaysSmallDatetime) {
    auto& db = items();
    run(db, "CREATE TABLE dbo.SDA (D smalldatetime NULL)");
    run(db, "INSERT INTO dbo.SDA (D) VALUES ('20030102 10:00')");
    const std::string overflow = "Adding a value to a 'smalldatetime' column caused overflow.";
    checkValues(db, {
        {"SELECT D + 1 FROM dbo.SDA", "2003-01-03 10:00:00.000", ""},
        {"SELECT 1 + D FROM dbo.SDA", "2003-01-03 10:00:00.000", ""},
        {"SELECT D - 1 FROM dbo.SDA", "2003-01-01 10:00:00.000", ""},
        {"SELECT D + 0.0001 FROM dbo.SDA", "2003-01-02 10:00:00.000", ""},      // 8.64 seconds
        {"SELECT D + 0.0004 FROM dbo.SDA", "2003-01-02 10:01:00.000", ""},      // 34.56 seconds
        {"SELECT D - 0.0001 FROM dbo.SDA", "2003-01-02 10:00:00.000", ""},
        {"SELECT D + CAST(0.5 AS float) FROM dbo.SDA", "2003-01-02 22:00:00.000", ""},
        {"SELECT DATEADD(day, 2, D) FROM dbo.SDA", "2003-01-04 10:00:00.000", ""},
        {"SELECT DATEADD(dd, 1, CAST('20790605 23:59:40' AS smalldatetime))", "", overflow},
        {"SELECT DATEADD(dd, 1, CAST('20790605 23:59' AS smalldatetime))", "2079-06-06 23:59:00.000", ""},
        {"SELECT DATEADD(d, -1, CAST('19000101' AS smalldatetime))", "", overflow},
        {"SELECT CAST('20790606 23:59' AS smalldatetime) + 0.0004", "", overflow},
        {"SELECT CAST('20790606' AS smalldatetime) + 1", "", overflow},
        {"SELECT D - 40000 FROM dbo.SDA", "", overflow},
        {"SELECT DATEADD(day, 1, '20790606')", "2079-06-07 00:00:00.000", ""},
        {"SELECT DATEADD(day, 1, DUE) + 0.0001 FROM dbo.ITEMS WHERE CODE = 'A'", "2003-01-03 00:00:08.640", ""},
        {"SELECT DATEADD(day, 1, CAST('20790606' AS datetime))", "2079-06-07 00:00:00.000", ""},
    });
    const auto typeOf = [&](const std::string& sql) {
        tsql::Statement s(db, sql);
        return s.columnType(0).name();
    };
    for (const char* sql : {"SELECT D + 1 FROM dbo.SDA", "SELECT 2.5 + D FROM dbo.SDA", "SELECT D - 1 FROM dbo.SDA",
                            "SELECT DATEADD(day, 1, D) FROM dbo.SDA",
                            "SELECT DATEADD(day, 1, CAST('20030102' AS smalldatetime))"})
        EXPECT_EQ(typeOf(sql), "smalldatetime") << sql;
    for (const char* sql : {"SELECT DATEADD(day, 1, DUE) FROM dbo.ITEMS", "SELECT DATEADD(day, 1, '20030102')",
                            "SELECT DUE + 1 FROM dbo.ITEMS"})
        EXPECT_EQ(typeOf(sql), "datetime") << sql;
    // Written into a datetime column, it is the minute it was rounded to.
    run(db, "INSERT INTO dbo.ITEMS (CODE, DUE) SELECT 'S', D + 0.0004 FROM dbo.SDA");
    checkValues(db, {{"SELECT DUE FROM dbo.ITEMS WHERE CODE = 'S'", "2003-01-02 10:01:00.000", ""}});
}

TEST_F(Functions, ADatetimeConvertedToTextTakesTheServersDefaultForm) {
    auto& db = items();
    checkValues(db, {
        {"SELECT CAST(DUE AS varchar(30)) FROM dbo.ITEMS WHERE CODE = 'A'", "Jan  2 2003 12:00AM", ""},
        {"SELECT CONVERT(varchar(20), CAST('2003-12-31 13:05:59' AS datetime))", "Dec 31 2003  1:05PM", ""},
        {"SELECT CAST(CAST('2003-01-02 12:30' AS datetime) AS char(20))", "Jan  2 2003 12:30PM ", ""},
        {"SELECT CAST(CAST('20031010 00:01' AS smalldatetime) AS nvarchar(30))", "Oct 10 2003 12:01AM", ""},
        {"SELECT CAST(DATEADD(day, 1, DUE) AS varchar(30)) FROM dbo.ITEMS WHERE CODE = 'A'", "Jan  3 2003 12:00AM", ""},
        {"SELECT CAST(DUE + 1.5 AS varchar(30)) FROM dbo.ITEMS WHERE CODE = 'A'", "Jan  3 2003 12:00PM", ""},
        {"SELECT CAST(DUE AS varchar(6)) FROM dbo.ITEMS WHERE CODE = 'A'", "Jan  2", ""},
        {"SELECT CAST(CAST(DUE AS varchar(30)) AS datetime) FROM dbo.ITEMS WHERE CODE = 'A'", "2003-01-02 00:00:00.000", ""},
        {"SELECT CAST(DUE AS varchar(30)) FROM dbo.ITEMS WHERE CODE = 'B'", "NULL", ""},
        // The text functions and LIKE take a datetime in the same form.
        {"SELECT LEFT(DUE, 6) FROM dbo.ITEMS WHERE CODE = 'A'", "Jan  2", ""},
        {"SELECT SUBSTRING(CAST(DUE AS varchar(30)), 8, 4) FROM dbo.ITEMS WHERE CODE = 'A'", "2003", ""},
        // SUBSTRING takes text alone, as the server's message 8116 says.
        {"SELECT SUBSTRING(DUE, 8, 4) FROM dbo.ITEMS WHERE CODE = 'A'", "",
         "Argument data type datetime is invalid for argument 1 of substring function."},
        {"SELECT RIGHT(DATEADD(day, 1, DUE), 7) FROM dbo.ITEMS WHERE CODE = 'A'", "12:00AM", ""},
        {"SELECT LEN(DUE) FROM dbo.ITEMS WHERE CODE = 'A'", "19", ""},
        {"SELECT UPPER(DUE) FROM dbo.ITEMS WHERE CODE = 'A'", "JAN  2 2003 12:00AM", ""},
        {"SELECT LTRIM(DUE) FROM dbo.ITEMS WHERE CODE = 'A'", "Jan  2 2003 12:00AM", ""},
        {"SELECT REPLACE(DUE, '  ', ' ') FROM dbo.ITEMS WHERE CODE = 'A'", "Jan 2 2003 12:00AM", ""},
        {"SELECT COUNT(*) FROM dbo.ITEMS WHERE DUE LIKE 'Jan%2003%'", "1", ""},
        {"SELECT COUNT(*) FROM dbo.ITEMS WHERE DUE LIKE '2003%'", "0", ""},
    });
    // Written into a text column by the statement itself, it takes the same form.
    run(db, "UPDATE dbo.ITEMS SET NOTE = DUE WHERE CODE = 'A'");
    run(db, "INSERT INTO dbo.ITEMS (CODE, NOTE) SELECT 'C', DATEADD(day, 30, DUE) FROM dbo.ITEMS WHERE CODE = 'A'");
    EXPECT_EQ(query(db, "SELECT NOTE FROM dbo.ITEMS WHERE CODE = 'A'").at(0).at(0).asText(), "Jan  2 2003 12:00AM");
    EXPECT_EQ(query(db, "SELECT NOTE FROM dbo.ITEMS WHERE CODE = 'C'").at(0).at(0).asText(), "Feb  1 2003 12:00AM");
    // Compared with a datetime, the text is read as one.
    EXPECT_EQ(query(db, "SELECT COUNT(*) FROM dbo.ITEMS WHERE DUE = NOTE").at(0).at(0).toString(), "1");
    EXPECT_EQ(query(db, "SELECT COUNT(*) FROM dbo.ITEMS WHERE NOTE < DATEADD(day, 1, DUE)").at(0).at(0).toString(), "1");
}

TEST_F(Functions, IsNullGivesTheReplacementInTheTypeOfTheCheckedValue) {
    checkValues(items(), {
        {"SELECT ISNULL(NOTE, 'a note longer than thirty characters') FROM dbo.ITEMS WHERE CODE = 'A'",
         "a note longer than thirty char", ""},
        {"SELECT ISNULL(CAST(NULL AS char(3)), 'x')", "x  ", ""},
        {"SELECT ISNULL(QTY, 2.75) FROM dbo.ITEMS WHERE CODE = 'B'", "2", ""},
        {"SELECT ISNULL(DUE, '1/2/2003') FROM dbo.ITEMS WHERE CODE = 'B'", "2003-01-02 00:00:00.000", ""},
        {"SELECT ISNULL(QTY, 'x') FROM dbo.ITEMS WHERE CODE = 'B'", "",
         "Syntax error converting the varchar value 'x' to a column of data type int."},
        {"SELECT ISNULL(NOTE, NULL) FROM dbo.ITEMS WHERE CODE = 'A'", "NULL", ""},
        {"SELECT COUNT(*) FROM dbo.ITEMS WHERE ISNULL(NOTE, '') = ISNULL(NULL, '')", "2", ""},
    });
}

TEST_F(Functions, CoalesceGivesItsValueInTheHighestTypeOfItsArguments) {
    auto& db = items();
    checkValues(db, {
        {"SELECT COALESCE(QTY, '5') FROM dbo.ITEMS WHERE CODE = 'B'", "5", ""},
        {"SELECT COALESCE(NOTE, QTY) FROM dbo.ITEMS WHERE CODE = 'A'", "748", ""},
        {"SELECT COALESCE(NULL, DUE, '1/5/2003') FROM dbo.ITEMS WHERE CODE = 'B'", "2003-01-05 00:00:00.000", ""},
        {"SELECT COALESCE(NOTE, CODE, 'x') FROM dbo.ITEMS WHERE CODE = 'B'", "B", ""},
        {"SELECT COALESCE(QTY, 'x') FROM dbo.ITEMS", "", "Syntax error converting the varchar value 'x' to a column of data type int."},
    });
    run(db, "UPDATE dbo.ITEMS SET NOTE = '12' WHERE CODE = 'B'");
    checkValues(db, {
        {"SELECT COALESCE(QTY, NOTE) + 1 FROM dbo.ITEMS WHERE CODE = 'B'", "13", ""},
        {"SELECT COALESCE(DUE, CODE) FROM dbo.ITEMS WHERE CODE = 'B'", "", "Syntax error converting datetime from character string."},
        // CASE alike.
        {"SELECT CASE WHEN QTY IS NULL THEN NOTE ELSE QTY END + 1 FROM dbo.ITEMS WHERE CODE = 'B'", "13", ""},
        {"SELECT CASE CODE WHEN 'B' THEN CODE ELSE QTY END FROM dbo.ITEMS WHERE CODE = 'B'", "",
         "Syntax error converting the varchar value 'B' to a column of data type int."},
        {"SELECT CASE WHEN CODE = 'B' THEN '1/5/2003' ELSE DUE END FROM dbo.ITEMS WHERE CODE = 'B'", "2003-01-05 00:00:00.000", ""},
    });
}

TEST_F(Functions, ScopeIdentityIsNullUntilTheConnectionInsertsAnIdentity) {
    auto& db = items();
    db.executeScript("CREATE TABLE dbo.NUMBERED (ID int IDENTITY (5, 1) NOT NULL, NAME varchar(10) NULL)");
    checkValues(db, {{"SELECT SCOPE_IDENTITY()", "NULL", ""}, {"SELECT @@IDENTITY", "NULL", ""}});
    run(db, "INSERT INTO dbo.NUMBERED (NAME) VALUES ('a')");
    // A batch is a scope: SCOPE_IDENTITY is the batch's own, @@IDENTITY the connection's.
    checkValues(db, {{"SELECT SCOPE_IDENTITY()", "NULL", ""}, {"SELECT @@IDENTITY", "5", ""}});
    // A table without an identity column leaves the value as it is.
    checkValues(db, {{"BEGIN INSERT INTO dbo.NUMBERED (NAME) SELECT CODE FROM dbo.ITEMS"
                      " INSERT INTO dbo.ITEMS (CODE) VALUES ('D') SELECT SCOPE_IDENTITY() END", "7", ""},
                     {"SELECT SCOPE_IDENTITY()", "NULL", ""}, {"SELECT @@IDENTITY", "7", ""}});
    // A script's batches, between GO lines, likewise.
    db.executeScript("INSERT INTO dbo.NUMBERED (NAME) VALUES ('b')\n"
                     "INSERT INTO dbo.ITEMS (CODE) SELECT CAST(SCOPE_IDENTITY() AS varchar(5))\nGO\n"
                     "INSERT INTO dbo.ITEMS (CODE) SELECT ISNULL(CAST(SCOPE_IDENTITY() AS varchar(5)), 'none')\n"
                     "INSERT INTO dbo.ITEMS (CODE) SELECT CAST(@@IDENTITY AS varchar(5)) + '@'\n");
    checkValues(db, {{"SELECT COUNT(*) FROM dbo.ITEMS WHERE CODE IN ('8', 'none', '8@')", "3", ""}});
    // Another connection has its own.
    tsql::Database other(server_, "HYCommon");
    checkValues(other, {{"SELECT SCOPE_IDENTITY()", "NULL", ""}});
}

TEST_F(Functions, WhatTheLayerDoesNotCarryIsRefusedByName) {
    checkValues(items(), {
        {"SELECT DATEDIFF(day, DUE, GETDATE()) FROM dbo.ITEMS", "", "'DATEDIFF' is not a recognized built-in function name."},
        {"SELECT datediff(dd, DUE, DUE) + 1 FROM dbo.ITEMS", "", "'datediff' is not a recognized built-in function name."},
        {"SELECT CODE FROM dbo.ITEMS WHERE DATEPART(month, DUE) = 1", "", "'DATEPART' is not a recognized built-in function name."},
        {"SELECT CHARINDEX('a', CODE) FROM dbo.ITEMS", "", "'CHARINDEX' is not a recognized built-in function name."},
        {"SELECT DATEADD(month, 1, DUE) FROM dbo.ITEMS", "", "DATEADD with the date part 'month' is not supported"},
        {"SELECT DATEADD(hh, 1, DUE) FROM dbo.ITEMS", "", "DATEADD with the date part 'hh' is not supported"},
        {"SELECT DATEADD(fortnight, 1, DUE) FROM dbo.ITEMS", "", "'fortnight' is not a recognized dateadd option."},
        {"SELECT DATEADD('day', 1, DUE) FROM dbo.ITEMS", "", "DATEADD takes its date part as a name"},
        {"SELECT LEFT('abc')", "", "The left function requires 2 argument(s)."},
        {"SELECT LEN()", "", "The len function requires 1 argument(s)."},
        {"SELECT GETDATE(1)", "", "The getdate function requires 0 argument(s)."},
        {"SELECT SUBSTRING('abc', 1)", "", "The substring function requires 3 argument(s)."},
        {"SELECT COUNT(CODE, KIND) FROM dbo.ITEMS", "", "The count function requires 1 argument(s)."},
        {"SELECT COALESCE(CODE) FROM dbo.ITEMS", "", "The coalesce function requires at least 2 arguments."},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('ITEMS'), 'IsView')", "", "OBJECTPROPERTY with the property 'IsView' is not supported"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('ITEMS'), CODE) FROM dbo.ITEMS", "", "OBJECTPROPERTY with the property 'A' is not supported"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('ITEMS'), N'IsUserTable')", "1", ""},
        {"SELECT DATEADD(day, 1, DUE) FROM dbo.ITEMS WHERE CODE = 'A'", "2003-01-03 00:00:00.000", ""},
        {"SELECT DATEADD(day, 1.75, DUE) FROM dbo.ITEMS WHERE CODE = 'A'", "2003-01-03 00:00:00.000", ""},
        {"SELECT DATEADD(day, -1.75, DUE) FROM dbo.ITEMS WHERE CODE = 'A'", "2003-01-01 00:00:00.000", ""},
        {"SELECT DATEADD(day, NULL, DUE) FROM dbo.ITEMS WHERE CODE = 'A'", "NULL", ""},
        {"SELECT DATEADD(D, -2, DUE) FROM dbo.ITEMS WHERE CODE = 'A'", "2002-12-31 00:00:00.000", ""},
    });
}

// What the server answers for each of its functions that the layer carries: a call with
// arguments it takes and the call's result, and the counts of arguments the server takes
// (most: kAnyNumber, any number). A function added to builtIns() is added here too, or the
// test below names it.
struct ServerFunction {
    std::string_view name;
    std::string call, result;
    std::size_t least, most;
};
const std::vector<ServerFunction>& serverFunctions() {
    using tsql::detail::kAnyNumber;
    static const std::vector<ServerFunction> all = {
        {"ABS", "ABS(-2)", "2", 1, 1},
        {"AVG", "AVG(3)", "3", 1, 1},
        {"COALESCE", "COALESCE(NULL, 1)", "1", 2, kAnyNumber},
        {"COUNT", "COUNT(*)", "1", 1, 1},
        {"DATEADD", "DATEADD(day, 1, '20030101')", "2003-01-02 00:00:00.000", 3, 3},
        {"GETDATE", "CASE WHEN GETDATE() > '20200101' THEN 1 ELSE 0 END", "1", 0, 0},
        {"ISNULL", "ISNULL(NULL, 'a')", "a", 2, 2},
        {"LEFT", "LEFT('abc', 2)", "ab", 2, 2},
        {"LEN", "LEN('ab ')", "2", 1, 1},
        {"LOWER", "LOWER('AB')", "ab", 1, 1},
        {"LTRIM", "LTRIM('  a')", "a", 1, 1},
        {"MAX", "MAX(2)", "2", 1, 1},
        {"MIN", "MIN(2)", "2", 1, 1},
        {"OBJECT_ID", "OBJECT_ID('NOSUCH')", "NULL", 1, 1},
        {"OBJECTPROPERTY", "OBJECTPROPERTY(OBJECT_ID('ITEMS'), 'IsUserTable')", "1", 2, 2},
        {"REPLACE", "REPLACE('abc', 'B', 'x')", "axc", 3, 3},
        {"RIGHT", "RIGHT('abc', 2)", "bc", 2, 2},
        {"ROUND", "ROUND(2.45, 1, 1)", "2.40", 2, 3},
        {"RTRIM", "RTRIM('a  ') + '|'", "a|", 1, 1},
        {"SCOPE_IDENTITY", "SCOPE_IDENTITY()", "NULL", 0, 0},
        {"SUBSTRING", "SUBSTRING('abc', 2, 1)", "b", 3, 3},
        {"SUM", "SUM(2)", "2", 1, 1},
        {"UPPER", "UPPER('ab')", "AB", 1, 1},
    };
    return all;
}

// The server's message for a call of the function with a count of arguments it does not take.
std::string wrongCountMessage(const ServerFunction& f) {
    const std::string name = tsql::detail::lowerName(std::string(f.name));
    if (f.most == tsql::detail::kAnyNumber)
        return "The " + name + " function requires at least " + std::to_string(f.least) + " arguments.";
    if (f.least == f.most) return "The " + name + " function requires " + std::to_string(f.least) + " argument(s).";
    return "The " + name + " function requires " + std::to_string(f.least) + " to " + std::to_string(f.most) +
           " arguments.";
}

// A call of the function with n arguments (a date part first where the function names one).
std::string callWith(const tsql::detail::BuiltIn& f, std::size_t n) {
    std::string call = "SELECT " + std::string(f.name) + "(";
    for (std::size_t i = 0; i < n; ++i) call += i == 0 ? (f.namesDatePart ? "day" : "1") : ", 1";
    return call + ")";
}

// Every built-in function of the layer's table answers with arguments the server takes, takes
// the counts of arguments the server takes, and a count outside them is the server's message
// naming the function.
TEST_F(Functions, EveryBuiltInFunctionAnswersWithTheServersArgumentCounts) {
    auto& db = items();
    std::set<std::string_view> layer;
    for (const auto& f : tsql::detail::builtIns()) {
        layer.insert(f.name);
        const auto known = std::find_if(serverFunctions().begin(), serverFunctions().end(),
                                        [&](const ServerFunction& s) { return s.name == f.name; });
        if (known == serverFunctions().end()) {
            ADD_FAILURE() << "builtIns() has " << f.name << ", which serverFunctions() in this test does not give"
                          << " the server's call, answer and counts of arguments";
            continue;
        }
        SCOPED_TRACE(std::string(f.name));
        EXPECT_EQ(f.least, known->least) << "the least count of arguments";
        EXPECT_EQ(f.most, known->most) << "the most count of arguments";
        std::vector<ValueCase> cases = {{"SELECT " + known->call, known->result, ""}};
        if (known->least > 0) cases.push_back({callWith(f, known->least - 1), "", wrongCountMessage(*known)});
        if (known->most != tsql::detail::kAnyNumber)
            cases.push_back({callWith(f, known->most + 1), "", wrongCountMessage(*known)});
        checkValues(db, cases);
    }
    for (const auto& s : serverFunctions())
        EXPECT_TRUE(layer.count(s.name)) << "serverFunctions() gives " << s.name << ", which builtIns() does not have";
}

TEST_F(Functions, TheCatalogListsKeysAsObjectsOfTheirOwn) {
    auto& db = items();
    db.executeScript("CREATE TABLE dbo.KEYED (ID int NOT NULL, CODE varchar(5) NOT NULL,"
                     " CONSTRAINT PK_KEYED PRIMARY KEY (ID), CONSTRAINT UQ_KEYED_CODE UNIQUE (CODE))");
    checkValues(db, {
        {"SELECT xtype FROM sysobjects WHERE name = 'PK_KEYED'", "PK", ""},
        {"SELECT type FROM sysobjects WHERE name = 'uq_keyed_code'", "UQ", ""},
        {"SELECT type FROM sysobjects WHERE name = 'KEYED'", "U ", ""},
        {"SELECT COUNT(*) FROM sysobjects WHERE id = object_id(N'[dbo].[PK_KEYED]')", "1", ""},
        {"SELECT OBJECTPROPERTY(id, N'IsUserTable') FROM sysobjects WHERE name = 'PK_KEYED'", "0", ""},
    });
    db.executeScript("ALTER TABLE dbo.KEYED DROP CONSTRAINT UQ_KEYED_CODE");
    checkValues(db, {{"SELECT COUNT(*) FROM sysobjects WHERE name = 'UQ_KEYED_CODE'", "0", ""}});
}

}  // namespace
