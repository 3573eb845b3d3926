// Statements typed by hand (quarn_server query, a later package): each gives SQL Server's
// answer, or fails with a clear error where the layer does not carry the construct; never
// another answer.
#include "tsql_test_support.h"

#include <limits>

using namespace tsqltest;

namespace {

class ServerAnswers : public ServerTest {
protected:
    tsql::Database& codes() {
        auto& db = hycommon();
        if (!db.tableExists("CODES"))
            db.executeScript(
            "CREATE TABLE dbo.CODES (CODE varchar(5) NOT NULL, KIND char(3) NULL, UNAME nvarchar(10) NULL,"
            " AMOUNT numeric(18, 2) NULL, RATE float NULL, QTY int NULL, PRICE money NULL)\n"
            "INSERT INTO dbo.CODES (CODE, KIND, UNAME, AMOUNT, RATE, QTY, PRICE) VALUES ('A', 'k', N'x ', 5, 1E308, 748, 2.5)\n"
            "INSERT INTO dbo.CODES (CODE, KIND, UNAME) VALUES ('B', 'k', N'y')\n");
        return db;
    }
};


const std::string kDivideByZero = "Divide by zero error encountered.";
const std::string kFloatOverflow = "Arithmetic overflow error converting expression to data type float.";
const std::string kTooManyRows =
    "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= "
    "or when the subquery is used as an expression.";

TEST_F(ServerAnswers, DivisionByZeroFailsForEveryKindOfNumber) {
    checkValues(codes(), {
        {"SELECT CAST(5 AS numeric(18,2))/0", "", kDivideByZero},
        {"SELECT CAST(5 AS numeric(18,2)) % 0", "", kDivideByZero},
        {"SELECT 5.0 / 0.0", "", kDivideByZero},
        {"SELECT CAST(1 AS float) / 0", "", kDivideByZero},
        {"SELECT AMOUNT / 0 FROM dbo.CODES WHERE CODE = 'A'", "", kDivideByZero},
        {"SELECT RATE / QTY FROM dbo.CODES WHERE CODE = 'B'", "NULL", ""},
    });
    auto& db = codes();
    for (const char* sql : {"UPDATE dbo.CODES SET AMOUNT = AMOUNT / 0",
                            "INSERT INTO dbo.CODES (CODE, AMOUNT) VALUES ('C', CAST(5 AS numeric(18,2))/0)",
                            "INSERT INTO dbo.CODES (CODE, AMOUNT) SELECT 'D', AMOUNT / 0.0 FROM dbo.CODES"}) {
        EXPECT_EQ(failure(db, sql), kDivideByZero) << sql;
    }
    EXPECT_EQ(query(db, "SELECT COUNT(*) FROM dbo.CODES").at(0).at(0).toString(), "2");
    EXPECT_EQ(query(db, "SELECT AMOUNT FROM dbo.CODES WHERE CODE = 'A'").at(0).at(0).toString(), "5.00");
}

TEST_F(ServerAnswers, FloatBeyondItsRangeIsAnOverflow) {
    checkValues(codes(), {
        {"SELECT CAST(1e308 AS float)*10", "", kFloatOverflow},
        {"SELECT -CAST(1e308 AS float)*10", "", kFloatOverflow},
        {"SELECT CAST(1e308 AS float) + 1e308", "", kFloatOverflow},
        {"SELECT RATE * RATE FROM dbo.CODES WHERE CODE = 'A'", "", kFloatOverflow},
        {"SELECT SUM(C1.RATE) FROM dbo.CODES AS C1, dbo.CODES AS C2", "", kFloatOverflow},
        {"SELECT CAST(1e308 AS float)*1", "1e+308", ""},
        {"SELECT RATE / 10 FROM dbo.CODES WHERE CODE = 'A'", "1e+307", ""},
    });
    auto& db = codes();
    EXPECT_EQ(failure(db, "UPDATE dbo.CODES SET RATE = RATE * 10"), kFloatOverflow);
    EXPECT_EQ(failure(db, "INSERT INTO dbo.CODES (CODE, RATE) VALUES (?, ?)",
                      {T("C"), tsql::Value::real(std::numeric_limits<double>::infinity())}),
              kFloatOverflow);
    EXPECT_EQ(query(db, "SELECT COUNT(*) FROM dbo.CODES WHERE RATE = 1E308").at(0).at(0).toString(), "1");
}

// Numeric carries up to 38 digits, a literal, a CAST and a column alike, never as a rounded
// float; beyond 38 digits a literal is refused as the server refuses it.
TEST_F(ServerAnswers, NumbersOfUpTo38DigitsAreCarriedAlike) {
    const std::string beyond = "is out of the range for numeric representation (maximum precision 38).";
    checkValues(codes(), {
        {"SELECT CAST(99999999999999999999 AS numeric(38,0))", "99999999999999999999", ""},
        {"SELECT CAST(99999999999999999999 AS float)", "1e+20", ""},
        {"SELECT CAST(99 AS numeric(38,0))", "99", ""},
        {"SELECT CONVERT(decimal(19,2), 1)", "1.00", ""},
        {"SELECT 99999999999999999999", "99999999999999999999", ""},
        {"SELECT -9999999999999999999", "-9999999999999999999", ""},
        {"SELECT 1.2345678901234567890", "1.2345678901234567890", ""},
        {"SELECT 12345678901234567890123456789012345678", "12345678901234567890123456789012345678", ""},
        {"SELECT 123456789012345678901234567890123456789", "", "The number '123456789012345678901234567890123456789' " + beyond},
        {"SELECT CAST(999999999999999999 AS numeric(18,0))", "999999999999999999", ""},
        {"SELECT 9223372036854775807", "9223372036854775807", ""},
        {"SELECT 0.000000000000000001", "0.000000000000000001", ""},
        {"SELECT 00000000000000000000012.5", "12.5", ""},
        {"SELECT 1.5E300", "1.5e+300", ""},
        {"SELECT CAST(123456789012345678901 AS numeric(20,0))", "",
         "Arithmetic overflow error converting numeric to data type numeric."},
    });
}

TEST_F(ServerAnswers, RoundKeepsTheTypeAndRoundsLeftOfThePoint) {
    checkValues(codes(), {
        {"SELECT ROUND(123.456,-1)", "120.000", ""},
        {"SELECT ROUND(1234.5678,-2)", "1200.0000", ""},
        {"SELECT ROUND(748.58, -1)", "750.00", ""},
        {"SELECT ROUND(748.58, -2)", "700.00", ""},
        {"SELECT ROUND(748.58, -3)", "", "Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT ROUND(748.58, -4)", "0.00", ""},
        {"SELECT ROUND(123.456, 2)", "123.460", ""},
        {"SELECT ROUND(-123.455, 2)", "-123.460", ""},
        {"SELECT ROUND(0.5, 0)", "", "Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT ROUND(999.99 + 999.99, 0)", "2000.00", ""},
        {"SELECT ROUND(748, -1)", "750", ""},
        {"SELECT ROUND(-745, -1)", "-750", ""},
        {"SELECT ROUND(QTY, -2) FROM dbo.CODES WHERE CODE = 'A'", "700", ""},
        {"SELECT ROUND(2147483647, -1)", "", "Arithmetic overflow error converting expression to data type int."},
        {"SELECT ROUND(CAST(2.5 AS float), 0)", "3", ""},
        {"SELECT ROUND(CAST(1234.5 AS float), -2)", "1200", ""},
        {"SELECT ROUND(AMOUNT, -1) FROM dbo.CODES WHERE CODE = 'A'", "10.00", ""},
        {"SELECT ROUND(PRICE, 0) FROM dbo.CODES WHERE CODE = 'A'", "3.0000", ""},
        {"SELECT ROUND(NULL, 1)", "NULL", ""},
    });
}

TEST_F(ServerAnswers, NumbersCastToTooShortTextAreStarOrRefused) {
    checkValues(codes(), {
        {"SELECT CAST(123456.5 AS varchar(3))", "", "Arithmetic overflow error converting numeric to data type varchar."},
        {"SELECT CAST(AMOUNT AS char(3)) FROM dbo.CODES WHERE CODE = 'A'", "",
         "Arithmetic overflow error converting numeric to data type char."},
        {"SELECT CAST(RATE AS varchar(5)) FROM dbo.CODES WHERE CODE = 'A'", "",
         "Arithmetic overflow error converting float to data type varchar."},
        {"SELECT CAST(PRICE AS varchar(3)) FROM dbo.CODES WHERE CODE = 'A'", "",
         "Arithmetic overflow error converting money to data type varchar."},
        {"SELECT CAST(123456 AS nvarchar(3))", "", "Arithmetic overflow error converting expression to data type nvarchar."},
        {"SELECT CAST(9999999999 AS varchar(3))", "", "Arithmetic overflow error converting numeric to data type varchar."},
        {"SELECT CAST(CAST(9999999999 AS bigint) AS varchar(3))", "",
         "Arithmetic overflow error converting expression to data type varchar."},
        {"SELECT CAST(123456 AS varchar(3))", "*", ""},
        {"SELECT CAST(QTY AS char(2)) FROM dbo.CODES WHERE CODE = 'A'", "* ", ""},
        {"SELECT CAST(123456 AS varchar(6))", "123456", ""},
        {"SELECT CAST(12.50 AS varchar(5))", "12.50", ""},
        {"SELECT CAST(AMOUNT AS varchar(10)) FROM dbo.CODES WHERE CODE = 'A'", "5.00", ""},
        {"SELECT CAST(PRICE AS varchar(10)) FROM dbo.CODES WHERE CODE = 'A'", "2.50", ""},
        {"SELECT CAST('abcdef' AS varchar(3))", "abc", ""},
        {"SELECT CAST(1234567890 AS varchar)", "1234567890", ""},  // 30 characters without a length
        {"SELECT CONVERT(char, 'ab')", "ab" + std::string(28, ' '), ""},
        {"SELECT CAST('" + std::string(31, 'x') + "' AS nvarchar)", std::string(30, 'x'), ""},
        {"SELECT CAST(CAST(1234567 AS float) AS varchar(20))", "1.23457e+006", ""},
        {"SELECT CAST(CAST(1 AS float) / 3 AS varchar(20))", "0.333333", ""},
        {"SELECT CAST(CAST(0.1 AS real) AS varchar(20))", "0.1", ""},
        {"SELECT CAST(RATE AS varchar(20)) FROM dbo.CODES WHERE CODE = 'A'", "1e+308", ""},
        {"SELECT CAST(CAST(0.00001 AS float) AS varchar(20))", "1e-005", ""},
    });
}

TEST_F(ServerAnswers, MoneyRoundsToAWholeNumberOtherNumbersAreCut) {
    checkValues(codes(), {
        {"SELECT CAST(CAST(2.5 AS money) AS int)", "3", ""},
        {"SELECT CAST(CAST(-2.5 AS money) AS int)", "-3", ""},
        {"SELECT CAST(CAST(2.4999 AS money) AS int)", "2", ""},
        {"SELECT CONVERT(int, PRICE) FROM dbo.CODES WHERE CODE = 'A'", "3", ""},
        {"SELECT CAST(2.5 AS int)", "2", ""},
        {"SELECT CAST(CAST(2.5 AS numeric(18,2)) AS int)", "2", ""},
        {"SELECT CAST(CAST(2.5 AS float) AS int)", "2", ""},
    });
}

TEST_F(ServerAnswers, LikeIgnoresTheTrailingBlanksOfTextThatIsNotUnicode) {
    checkValues(codes(), {
        {"SELECT CASE WHEN 'abc ' LIKE 'abc' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN 'abc  ' LIKE 'abc ' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN 'abc' LIKE 'abc ' THEN 1 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN ' abc' LIKE 'abc' THEN 1 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN N'abc ' LIKE N'abc' THEN 1 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN 'abc ' LIKE N'abc' THEN 1 ELSE 0 END", "0", ""},
        {"SELECT COUNT(*) FROM dbo.CODES WHERE KIND LIKE 'K'", "2", ""},     // char(3), padded
        {"SELECT COUNT(*) FROM dbo.CODES WHERE UNAME LIKE 'x'", "0", ""},    // nvarchar: blanks count
        {"SELECT COUNT(*) FROM dbo.CODES WHERE UNAME LIKE 'X_'", "1", ""},
        {"SELECT COUNT(*) FROM dbo.CODES WHERE CODE NOT LIKE 'a%'", "1", ""},
        {"SELECT CASE WHEN 'ABC' LIKE 'a_c' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN 'b' LIKE '[a-c]' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN 'B' LIKE '[^a-c]' THEN 1 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN 'x[y' LIKE 'x[y' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN 'a%b' LIKE 'a!%b' ESCAPE '!' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN 'axb' LIKE 'a!%b' ESCAPE '!' THEN 1 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN 'Äb' LIKE 'ä%' THEN 1 ELSE 0 END", "1", ""},
        {"SELECT CASE WHEN 'aaaaaaaaaaaaaaaaaaaaaaab' LIKE '%a%a%a%a%c' THEN 1 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN NULL LIKE 'a' THEN 1 WHEN NOT (NULL LIKE 'a') THEN 2 ELSE 0 END", "0", ""},
        {"SELECT CASE WHEN 'a' LIKE 'a' ESCAPE 'xy' THEN 1 ELSE 0 END", "",
         "Invalid escape character \"xy\" was specified in a LIKE predicate."},
    });
}

TEST_F(ServerAnswers, ReplaceFindsTheTextWithoutRegardToCase) {
    checkValues(codes(), {
        {"SELECT REPLACE('aXbx','x','-')", "a-b-", ""},
        {"SELECT REPLACE('ÄÖä', 'ä', 'a')", "aÖa", ""},
        {"SELECT REPLACE('abc', '', 'x')", "abc", ""},
        {"SELECT REPLACE('abab', 'AB', '')", "", ""},
        {"SELECT REPLACE(NULL, 'a', 'b')", "NULL", ""},
        {"SELECT REPLACE(UNAME, 'X', 'z') FROM dbo.CODES WHERE CODE = 'A'", "z ", ""},
    });
}

TEST_F(ServerAnswers, ASubqueryUsedAsAValueGivesOneRowAtMost) {
    checkValues(codes(), {
        {"SELECT (SELECT CODE FROM CODES)", "", kTooManyRows},
        {"SELECT CODE FROM dbo.CODES WHERE CODE = (SELECT CODE FROM dbo.CODES)", "", kTooManyRows},
        {"SELECT (SELECT CODE FROM dbo.CODES GROUP BY CODE)", "", kTooManyRows},
        {"SELECT (SELECT TOP 2 CODE FROM dbo.CODES ORDER BY CODE)", "", kTooManyRows},
        {"SELECT (SELECT CODE FROM CODES WHERE CODE = 'b')", "B", ""},
        {"SELECT (SELECT CODE FROM CODES WHERE CODE = 'none')", "NULL", ""},
        {"SELECT (SELECT MAX(CODE) FROM CODES)", "B", ""},
        {"SELECT (SELECT TOP 1 CODE FROM CODES ORDER BY CODE DESC)", "B", ""},
        {"SELECT (SELECT DISTINCT KIND FROM CODES)", "k  ", ""},
        {"SELECT c.CODE FROM CODES c WHERE c.CODE = (SELECT c2.CODE FROM CODES c2 WHERE c2.CODE = c.CODE) ORDER BY 1", "A", ""},
        {"SELECT (SELECT COUNT(*) FROM CODES) + 1", "3", ""},
    });
}

// Wherever a statement makes text of a number it converts it as CAST does: a text function's
// argument, LIKE, ISNULL's replacement and a number written into a text column alike. A decimal
// keeps its scale, money two decimals, a float six significant digits.
TEST_F(ServerAnswers, ANumberBecomesTextAsCastMakesIt) {
    checkValues(codes(), {
        {"SELECT LEN(-1.50)", "5", ""},
        {"SELECT LEN(1.50)", "4", ""},
        {"SELECT LEN(CAST(-1.50 AS varchar(10)))", "5", ""},
        {"SELECT LEN(AMOUNT) FROM dbo.CODES WHERE CODE = 'A'", "4", ""},
        {"SELECT LEN(PRICE) FROM dbo.CODES WHERE CODE = 'A'", "4", ""},
        {"SELECT LEN(QTY * 10) FROM dbo.CODES WHERE CODE = 'A'", "4", ""},
        {"SELECT LEN(-1.5E0)", "4", ""},
        {"SELECT UPPER(AMOUNT) FROM dbo.CODES WHERE CODE = 'A'", "5.00", ""},
        {"SELECT LTRIM(-1.50)", "-1.50", ""},
        {"SELECT RTRIM(PRICE) FROM dbo.CODES WHERE CODE = 'A'", "2.50", ""},
        {"SELECT LOWER(CAST(1234567 AS float))", "1.23457e+006", ""},
        {"SELECT SUBSTRING(CAST(AMOUNT * 2 AS varchar(20)), 1, 10) FROM dbo.CODES WHERE CODE = 'A'", "10.00", ""},
        {"SELECT SUBSTRING(AMOUNT * 2, 1, 10) FROM dbo.CODES WHERE CODE = 'A'", "",
         "Argument data type numeric is invalid for argument 1 of substring function."},
        {"SELECT LEFT(AMOUNT, 3) FROM dbo.CODES WHERE CODE = 'A'", "5.0", ""},
        {"SELECT RIGHT(1.50, 2)", "50", ""},
        {"SELECT REPLACE(AMOUNT, '.', ',') FROM dbo.CODES WHERE CODE = 'A'", "5,00", ""},
        {"SELECT REPLACE('x1.50y', 1.50, '-')", "x-y", ""},
        {"SELECT CASE WHEN AMOUNT LIKE '5.00' THEN 1 ELSE 0 END FROM dbo.CODES WHERE CODE = 'A'", "1", ""},
        {"SELECT CASE WHEN PRICE LIKE '%.50' THEN 1 ELSE 0 END FROM dbo.CODES WHERE CODE = 'A'", "1", ""},
        {"SELECT ISNULL(CAST(NULL AS varchar(10)), -1.50)", "-1.50", ""},
        {"SELECT ISNULL(CAST(NULL AS nvarchar(10)), PRICE) FROM dbo.CODES WHERE CODE = 'A'", "2.50", ""},
        {"SELECT UPPER(QTY) + 'x' FROM dbo.CODES WHERE CODE = 'A'", "748x", ""},
    });
    auto& db = codes();
    db.executeScript("CREATE TABLE dbo.TXT (ID int NOT NULL, T varchar(20) NULL)\n"
                     "INSERT INTO dbo.TXT (ID, T) SELECT 1, AMOUNT FROM dbo.CODES WHERE CODE = 'A'\n"
                     "INSERT INTO dbo.TXT (ID, T) SELECT 2, PRICE FROM dbo.CODES WHERE CODE = 'A'\n"
                     "INSERT INTO dbo.TXT (ID, T) SELECT 3, CAST(1234567 AS float)\n"
                     "INSERT INTO dbo.TXT (ID, T) VALUES (4, -1.50)\n"
                     "INSERT INTO dbo.TXT (ID, T) SELECT 5, -QTY FROM dbo.CODES WHERE CODE = 'A'\n");
    checkRows(db, {{"SELECT T FROM dbo.TXT ORDER BY ID", "5.00|2.50|1.23457e+006|-1.50|-748"}});
}

// The text length of CASE and COALESCE is that of their longest value, wherever it stands.
TEST_F(ServerAnswers, CaseAndCoalesceAreAsLongAsTheirLongestValue) {
    checkValues(codes(), {
        {"SELECT ISNULL(CASE WHEN 1=0 THEN 'a' WHEN 1=0 THEN 'abcde' END, 'xyz12')", "xyz12", ""},
        {"SELECT ISNULL(CASE 1 WHEN 2 THEN 'a' WHEN 3 THEN 'abcde' END, 'xyz12')", "xyz12", ""},
        {"SELECT ISNULL(CASE WHEN 1=0 THEN 'a' ELSE CAST(NULL AS varchar(5)) END, 'xyz12')", "xyz12", ""},
        {"SELECT ISNULL(CASE WHEN 1=0 THEN 'abcde' WHEN 1=0 THEN 'a' END, 'xyz12')", "xyz12", ""},
        {"SELECT ISNULL(CASE WHEN 1=0 THEN KIND WHEN 1=0 THEN CODE END, 'xyz12') FROM dbo.CODES WHERE CODE = 'A'",
         "xyz12", ""},
        {"SELECT ISNULL(COALESCE(CAST(NULL AS varchar(1)), CAST(NULL AS varchar(5))), 'xyz12')", "xyz12", ""},
        {"SELECT ISNULL(COALESCE(CAST(NULL AS varchar(1)), NULL, CAST(NULL AS nvarchar(5))), N'xyz12')", "xyz12", ""},
        // (ISNULL cuts its replacement to the length it finds.)
        {"SELECT ISNULL(CASE WHEN 1=0 THEN 'ab' END, 'xyz12')", "xy", ""},
        {"SELECT ISNULL(COALESCE(CAST(NULL AS varchar(1)), CAST(NULL AS varchar(2))), 'xyz12')", "xy", ""},
    });
}

// COALESCE needs one argument that is not the Null constant to take its type from.
TEST_F(ServerAnswers, CoalesceOfNullConstantsAloneIsRefused) {
    const std::string refused =
        "At least one of the arguments to COALESCE must be an expression that is not the NULL constant.";
    checkValues(codes(), {
        {"SELECT COALESCE(NULL, NULL)", "", refused},
        {"SELECT COALESCE(NULL, (NULL), NULL)", "", refused},
        {"SELECT COALESCE(NULL, CAST(NULL AS int))", "NULL", ""},
        {"SELECT COALESCE(NULL, QTY) FROM dbo.CODES WHERE CODE = 'B'", "NULL", ""},
        {"SELECT COALESCE(NULL, NULL, 'x')", "x", ""},
    });
}

// A conversion of text that fails names the text's type: nvarchar for Unicode text.
TEST_F(ServerAnswers, AFailedConversionNamesTheTypeOfTheText) {
    checkValues(codes(), {
        {"SELECT N'abc' + 1", "", "Syntax error converting the nvarchar value 'abc' to a column of data type int."},
        {"SELECT 'abc' + 1", "", "Syntax error converting the varchar value 'abc' to a column of data type int."},
        {"SELECT UNAME + 1 FROM dbo.CODES WHERE CODE = 'A'", "",
         "Syntax error converting the nvarchar value 'x ' to a column of data type int."},
        {"SELECT CODE FROM dbo.CODES WHERE UNAME = 5", "", "Syntax error converting the nvarchar value"},
        {"SELECT CODE FROM dbo.CODES WHERE CODE = 5", "", "Syntax error converting the varchar value 'A'"},
        {"SELECT CAST(N'abc' AS int)", "", "Syntax error converting the nvarchar value 'abc'"},
        {"SELECT CAST(UNAME AS numeric(5,2)) FROM dbo.CODES WHERE CODE = 'A'", "",
         "Error converting data type nvarchar to numeric."},
        {"SELECT CAST(N'x' AS float)", "", "Error converting data type nvarchar to float."},
        {"SELECT CAST('x' AS float)", "", "Error converting data type varchar to float."},
        {"SELECT COALESCE(UNAME, 1) FROM dbo.CODES WHERE CODE = 'A'", "", "converting the nvarchar value 'x '"},
    });
    EXPECT_NE(failure(codes(), "INSERT INTO dbo.CODES (CODE, QTY) VALUES ('C', N'abc')")
                  .find("Syntax error converting the nvarchar value 'abc' to a column of data type int."),
              std::string::npos);
    EXPECT_NE(failure(codes(), "INSERT INTO dbo.CODES (CODE, QTY) SELECT 'C', UNAME FROM dbo.CODES WHERE CODE = 'A'")
                  .find("Syntax error converting the nvarchar value 'x '"),
              std::string::npos);
}

}  // namespace
