// Statements as a login types them into quarn_server query: each gives the server's answer, or
// its refusal in the server's words, never another answer.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/store/server_commands.h"
#include "tests/support/test_support.h"

namespace {

using namespace quarn::testing;

class ServerAnswer : public ::testing::Test {
protected:
    // The server folder with its login sa, a plain login clerk and the database Shop made from
    // the T-SQL text.
    void makeShop(const std::string& sql) {
        ASSERT_NO_FATAL_FAILURE(createShop(dir_, sql));
        ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server_, "sa", "clerk"}, "pw\nck\n").status, 0);
    }

    struct Case {
        std::string sql;
        std::string out;  // what is printed, or empty when the statement is refused
        std::string err;  // the refusal's reason (after the statement the line names), or empty
    };

    // Runs each statement in order as the login clerk, each as one query.
    void expectAnswers(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            const auto r = runProgram(QUARN_SERVER_BIN, {"query", server_, "clerk", "Shop", c.sql}, "ck\n");
            if (c.err.empty()) {
                EXPECT_EQ(r.status, 0) << c.sql << "\n" << r.err;
                EXPECT_EQ(r.out, c.out) << c.sql;
                EXPECT_EQ(r.err, "") << c.sql;
            } else {
                EXPECT_EQ(r.status, 1) << c.sql;
                EXPECT_EQ(r.out, "") << c.sql;
                // One line: the program, the statement where the translation refused it, the reason.
                EXPECT_EQ(r.err.rfind("quarn_server: ", 0), 0u) << r.err;
                EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
                EXPECT_TRUE(r.err.size() > c.err.size() + 1 &&
                            r.err.compare(r.err.size() - c.err.size() - 1, c.err.size(), c.err) == 0)
                    << c.sql << "\n" << r.err;
            }
        }
    }

    TempDir dir_;
    std::string server_ = (dir_ / "srv").string();
};

// SUM and AVG add numbers: text and datetimes are refused in the server's words (8117), where
// MIN, MAX and COUNT take them.
TEST_F(ServerAnswer, SumAndAvgOfTextOrDatesAreRefused) {
    ASSERT_NO_FATAL_FAILURE(makeShop("CREATE TABLE dbo.S (V varchar(20) NULL, N nvarchar(5) NULL, C char(3) NULL,"
                                     " DT datetime NULL, SD smalldatetime NULL)\nGO\n"
                                     "INSERT INTO dbo.S (V, DT) VALUES ('2147483647', '20030102')\n"
                                     "INSERT INTO dbo.S (V, DT) VALUES ('-2147483648', '19990101')\n"
                                     "INSERT INTO dbo.S (V) VALUES ('1')\nINSERT INTO dbo.S (V) VALUES ('0.1')\nGO\n"));
    const auto refused = [](const std::string& type, const std::string& op) {
        return "Operand data type " + type + " is invalid for " + op + " operator.";
    };
    expectAnswers({
        {"SELECT SUM(V) FROM dbo.S", "", refused("varchar", "sum")},
        {"SELECT AVG(V) FROM dbo.S", "", refused("varchar", "avg")},
        {"SELECT SUM(DISTINCT N) FROM dbo.S", "", refused("nvarchar", "sum")},
        {"SELECT AVG(C) FROM dbo.S", "", refused("char", "avg")},
        {"SELECT AVG(DT) FROM dbo.S", "", refused("datetime", "avg")},
        {"SELECT SUM(SD) FROM dbo.S", "", refused("smalldatetime", "sum")},
        {"SELECT SUM('1')", "", refused("varchar", "sum")},
        {"SELECT AVG(GETDATE())", "", refused("datetime", "avg")},
        {"SELECT MIN(V) AS L, MAX(DT) AS H, COUNT(V) AS N FROM dbo.S", "L\tH\tN\n-2147483648\t2003-01-02 00:00:00.000\t4\n",
         ""},
        {"SELECT SUM(CAST(V AS decimal(12,1))) AS S FROM dbo.S", "S\n0.1\n", ""},
    });
}

// Conversions as the server makes them: any number but zero is bit 1, money reads the commas
// between thousands, text beyond a whole type overflows it in the words that name the text.
TEST_F(ServerAnswer, ConversionsGiveTheServersValuesAndRefusals) {
    ASSERT_NO_FATAL_FAILURE(makeShop("CREATE TABLE dbo.ITEM (CODE varchar(5) NOT NULL, QTY int NULL, M money NULL,"
                                     " SM smallint NULL)\nGO\n"));
    expectAnswers({
        {"SELECT CAST(0.5 AS bit) AS A, CAST(-0.1 AS bit) AS B, CAST(0.0 AS bit) AS C, CAST(CAST(0.5 AS float) AS bit) AS D,"
         " CAST(CAST(-1E-300 AS float) AS bit) AS E, CAST(CAST(0.0001 AS money) AS bit) AS F",
         "A\tB\tC\tD\tE\tF\n1\t1\t0\t1\t1\t1\n", ""},
        {"SELECT CAST('1,234.56' AS money) AS A, CAST('$1,234,567' AS money) AS B, CAST('-1,000.5' AS money) AS C",
         "A\tB\tC\n1234.5600\t1234567.0000\t-1000.5000\n", ""},
        {"INSERT INTO dbo.ITEM (CODE, M) VALUES ('A', '12,345.5')", "1 row(s) affected\n", ""},
        {"SELECT M FROM dbo.ITEM", "M\n12345.5000\n", ""},
        // Other numeric types take no commas.
        {"SELECT CAST('1,234.56' AS decimal(8,2))", "", "Error converting data type varchar to numeric."},
        {"SELECT CAST('1,234' AS int)", "", "Syntax error converting the varchar value '1,234' to a column of data type int."},
        {"INSERT INTO dbo.ITEM (CODE, QTY) VALUES ('M', '3000000000')", "",
         "The conversion of the varchar value '3000000000' overflowed an int column."},
        {"SELECT CAST(N'-2147483649' AS int)", "", "The conversion of the nvarchar value '-2147483649' overflowed an int column."},
        {"INSERT INTO dbo.ITEM (CODE, SM) VALUES ('M', '40000')", "",
         "The conversion of the varchar value '40000' overflowed an INT2 column. Use a larger integer column."},
        {"SELECT CAST('256' AS tinyint)", "",
         "The conversion of the varchar value '256' overflowed an INT1 column. Use a larger integer column."},
        {"SELECT CAST('9223372036854775808' AS bigint)", "", "Error converting data type varchar to bigint."},
        {"SELECT COUNT(*) AS N FROM dbo.ITEM WHERE QTY = '3000000000'", "",
         "The conversion of the varchar value '3000000000' overflowed an int column."},
        {"INSERT INTO dbo.ITEM (CODE, QTY) VALUES ('M', '2147483647')", "1 row(s) affected\n", ""},
        {"SELECT QTY FROM dbo.ITEM WHERE CODE = 'M'", "QTY\n2147483647\n", ""},
    });
}

// real is float(24): a value made real is the nearest float, compared and computed as one, and
// one beyond its range overflows; float stays a double.
TEST_F(ServerAnswer, RealIsSinglePrecision) {
    ASSERT_NO_FATAL_FAILURE(makeShop("CREATE TABLE dbo.R (ID int NOT NULL, R real NULL, F float NULL)\nGO\n"));
    const std::string overflow = "Arithmetic overflow error converting expression to data type real.";
    expectAnswers({
        {"SELECT CAST(CAST(16777217 AS real) AS int) AS A, CAST(CAST(16777217 AS float) AS int) AS B",
         "A\tB\n16777216\t16777217\n", ""},
        {"SELECT CASE WHEN CAST(0.1 AS real) = CAST(0.1 AS float) THEN 1 ELSE 0 END AS A,"
         " CASE WHEN CAST(0.1 AS real) = CAST(0.1 AS real) THEN 1 ELSE 0 END AS B",
         "A\tB\n0\t1\n", ""},
        {"SELECT CAST(0.1 AS real) AS R, CAST(CAST(0.1 AS real) AS float) AS F, CAST(16777217 AS real) AS L",
         "R\tF\tL\n0.1\t0.100000001490116\t1.677722e+07\n", ""},
        {"SELECT CAST(3.5E38 AS real)", "", overflow},
        {"SELECT CAST('-3.5E38' AS real)", "", overflow},
        {"SELECT CAST(CAST(3E38 AS real) AS float) AS A, CAST(3.5E38 AS float) AS B",
         "A\tB\n3.00000000549776e+38\t3.5e+38\n", ""},
        {"INSERT INTO dbo.R (ID, R, F) VALUES (1, 0.1, 0.1)", "1 row(s) affected\n", ""},
        {"INSERT INTO dbo.R (ID, R, F) VALUES (2, 16777217, 16777217)", "1 row(s) affected\n", ""},
        {"INSERT INTO dbo.R (ID, R) VALUES (3, 1E39)", "", overflow},
        {"UPDATE dbo.R SET R = F * 1E38 WHERE ID = 2", "", overflow},
        {"SELECT ID, CAST(R AS float) AS R FROM dbo.R ORDER BY ID", "ID\tR\n1\t0.100000001490116\n2\t16777216\n", ""},
        // A number met by a real becomes one; a float meets it as a float.
        {"SELECT COUNT(*) AS N FROM dbo.R WHERE R = 0.1", "N\n1\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.R WHERE R = 1E-1", "N\n0\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.R WHERE R = F", "N\n0\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.R WHERE R = 16777217", "N\n1\n", ""},
        // Arithmetic of reals is real; with a float it is float.
        {"SELECT CAST(CAST(16777216 AS real) + CAST(1 AS real) AS int) AS A, CAST(CAST(16777216 AS real) + 1 AS int) AS B,"
         " CAST(CAST(16777216 AS real) + CAST(1 AS float) AS int) AS C",
         "A\tB\tC\n16777216\t16777216\t16777217\n", ""},
        {"SELECT CAST(3E38 AS real) * 2", "", overflow},
        {"SELECT R * R * R * R * R * R FROM dbo.R WHERE ID = 2", "", overflow},
        {"SELECT R * R * R * R * R AS P FROM dbo.R WHERE ID = 2", "P\n1.329228e+36\n", ""},
    });
}

// money has the higher precedence: a bigint compared with it becomes money, and one beyond money's
// range fails as the server's conversion does (8115), a column or a computed value alike, in every
// comparison: =, <, BETWEEN, IN and a simple CASE's WHEN.
TEST_F(ServerAnswer, ABigintComparedWithMoneyBecomesMoney) {
    ASSERT_NO_FATAL_FAILURE(makeShop("CREATE TABLE dbo.MB (M money NULL, B bigint NULL)\nGO\n"
                                     "INSERT INTO dbo.MB (M, B) VALUES (1, 922337203685477)\nGO\n"));
    const std::string overflow = "Arithmetic overflow error converting expression to data type money.";
    expectAnswers({
        {"SELECT COUNT(*) AS N FROM dbo.MB WHERE M < B", "N\n1\n", ""},
        {"SELECT CASE WHEN CAST(1 AS money) > CAST(-922337203685477 AS bigint) THEN 1 ELSE 0 END AS X", "X\n1\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.MB WHERE B BETWEEN M AND 922337203685477", "N\n1\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.MB WHERE B IN (M, 922337203685477)", "N\n1\n", ""},
        {"SELECT CASE B WHEN M THEN 1 WHEN 922337203685477 THEN 2 ELSE 0 END AS X FROM dbo.MB", "X\n2\n", ""},
        {"INSERT INTO dbo.MB (M, B) VALUES (2, 9223372036854775807)", "1 row(s) affected\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.MB WHERE B BETWEEN M AND 5", "", overflow},
        {"SELECT COUNT(*) AS N FROM dbo.MB WHERE B NOT BETWEEN 0 AND M", "", overflow},
        {"SELECT COUNT(*) AS N FROM dbo.MB WHERE M BETWEEN B AND 5", "", overflow},
        {"SELECT COUNT(*) AS N FROM dbo.MB WHERE B IN (M)", "", overflow},
        {"SELECT CASE B WHEN M THEN 1 ELSE 0 END FROM dbo.MB WHERE M = 2", "", overflow},
        {"SELECT CASE B WHEN 2 THEN 1 WHEN M THEN 2 ELSE 0 END FROM dbo.MB WHERE M = 2", "", overflow},
        {"SELECT CASE M WHEN B THEN 1 ELSE 0 END FROM dbo.MB WHERE M = 2", "", overflow},
        {"SELECT CASE WHEN CAST(9223372036854775807 AS bigint) BETWEEN CAST(1 AS money) AND 5 THEN 1 ELSE 0 END", "",
         overflow},
        {"SELECT CASE CAST(9223372036854775807 AS bigint) WHEN CAST(1 AS money) THEN 1 ELSE 0 END", "", overflow},
        {"SELECT COUNT(*) AS N FROM dbo.MB WHERE M = B", "", overflow},
        {"SELECT COUNT(*) AS N FROM dbo.MB WHERE B >= M", "", overflow},
        {"SELECT CASE WHEN CAST(1 AS money) = CAST(9223372036854775807 AS bigint) THEN 1 ELSE 0 END", "", overflow},
        {"SELECT CASE WHEN CAST(1 AS money) < CAST(-922337203685478 AS bigint) THEN 1 ELSE 0 END", "", overflow},
        {"SELECT CAST(CAST(9223372036854775807 AS bigint) AS money)", "", overflow},
    });
}

// CASE nests to the server's ten levels, and an IN or simple CASE nested in its own operand
// answers at every length of its list and every mix of types (a datetime among the values, a
// WHEN that can fail, a real met by a bigint) in little memory and time; the eleventh level is
// the server's refusal (125), at once. Nulls in the list keep IN's answer (unknown where no
// value is equal).
TEST_F(ServerAnswer, CaseNestsToTheServersLevelInLittleMemory) {
    ASSERT_NO_FATAL_FAILURE(makeShop(
        "CREATE TABLE dbo.DEEP (I int NULL, D numeric(10,2) NULL, F float NULL, R real NULL, BIG bigint NULL,"
        " RATE float NULL, AT datetime NULL)\nGO\n"
        "INSERT INTO dbo.DEEP (I, D, F, R, BIG, RATE, AT) VALUES (1, 7.5, 2.5, 2, 2, 5, '19000103')\nGO\n"));
    // `form` with its operand `x` nested `levels` deep in itself, the innermost operand `first`.
    const auto nested = [](const std::string& first, int levels, const auto& form) {
        std::string x = first;
        for (int i = 0; i < levels; ++i) x = form(x);
        return "SELECT " + x + " AS X FROM dbo.DEEP";
    };
    // 123 values of mixed types: 2 is among them, 1.5 and 7.5 are not.
    std::string list = "1, 2, 2.5, 3E0, 10.25";
    for (int k = 6; k <= 123; ++k) list += ", " + std::to_string(k);
    const auto in = [&](const std::string& x) { return "CASE WHEN " + x + " IN (" + list + ") THEN 1.5 ELSE 2 END"; };
    // WHEN k THEN k + 1 for k from 1 to n, 2 as a float; `withDatetime`: a datetime among them
    // (day 0, which none of the operands is).
    const auto whens = [](int n, bool withDatetime) {
        std::string r;
        for (int k = 1; k <= n; ++k) {
            if (withDatetime && k == n / 2) r += " WHEN CAST('19000101' AS datetime) THEN -1";
            r += " WHEN " + (k == 2 ? std::string("2E0") : std::to_string(k)) + " THEN " + std::to_string(k + 1);
        }
        return r;
    };
    const std::string when100 = whens(100, false), when203 = whens(203, true);
    std::string sameWhen;
    for (int k = 0; k < 91; ++k) sameWhen += " WHEN R THEN BIG";
    const auto simple = [](const std::string& w) {
        return [w](const std::string& x) { return "CASE " + x + w + " ELSE 0 END"; };
    };
    const auto failing = [](const std::string& x) { return "CASE " + x + " WHEN 2.5 THEN 2.5 WHEN 1/0 THEN 5 ELSE 3 END"; };
    const auto datetimeIn = [](const std::string& x) { return "(CASE WHEN " + x + " IN (RATE, AT) THEN BIG END)"; };
    const std::string tooDeep = "Case expressions may only be nested to level 10.";
    std::string hundred = "2";
    for (int k = 3; k <= 100; ++k) hundred += ", " + std::to_string(k);
    std::optional<ProgramMemoryLimit> limit;
    if (ProgramMemoryLimit::applies()) limit.emplace(rlim_t{512} << 20);
    const auto started = std::chrono::steady_clock::now();
    expectAnswers({
        // D is not among the values (2), 2 is (1.5), 1.5 is not (2), and so on to the tenth.
        {nested("D", 10, in), "X\n1.5\n", ""},
        {nested("D", 11, in), "", tooDeep},
        {nested("D", 20, in), "", tooDeep},
        // 1, then 2 equal to 2E0, and each level one more.
        {nested("I", 4, simple(when100)), "X\n5\n", ""},
        {nested("I", 3, simple(when203)), "X\n4\n", ""},
        {nested("I", 10, simple(when203)), "X\n11\n", ""},
        // The division is never reached where the operand is 2.5, and fails where it is 1.
        {nested("F", 10, failing), "X\n2.5\n", ""},
        {nested("I", 10, failing), "", "Divide by zero error encountered."},
        {nested("F", 22, failing), "", tooDeep},
        // A real 2 equals the bigint 2, the bigint 2 the datetime 1900-01-03.
        {nested("R", 3, simple(sameWhen)), "X\n2\n", ""},
        {nested("R", 10, simple(sameWhen)), "X\n2\n", ""},
        {nested("BIG", 10, datetimeIn), "X\n2\n", ""},
        {nested("BIG", 20, datetimeIn), "", tooDeep},
        // A number met by a datetime becomes one (days since 1900-01-01).
        {"SELECT CASE I + 1 WHEN 5 THEN 'five' WHEN AT THEN 'day 2' ELSE 'no' END AS X FROM dbo.DEEP", "X\nday 2\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.DEEP WHERE I BETWEEN 0.5E0 AND AT", "N\n1\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.DEEP WHERE I + 2 BETWEEN 0.5E0 AND AT", "N\n0\n", ""},
        // Nulls among the values: IN is unknown where no value is equal, so NOT IN too.
        {"SELECT COUNT(*) AS N FROM dbo.DEEP WHERE I + 0 IN (5, CAST(NULL AS float), AT)", "N\n0\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.DEEP WHERE I + 0 NOT IN (5, CAST(NULL AS float), AT)", "N\n0\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.DEEP WHERE I + 1 IN (5, CAST(NULL AS float), AT)", "N\n1\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.DEEP WHERE I + 0 NOT IN (5, RATE, AT)", "N\n1\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.DEEP WHERE I + 0 NOT IN (" + hundred + ", 1.5E0)", "N\n1\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.DEEP WHERE I + 0 NOT IN (" + hundred + ", 1.5E0, NULL)", "N\n0\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.DEEP WHERE I + 1 IN (" + hundred + ", 1.5E0, NULL)", "N\n1\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo.DEEP WHERE I + 0 IN (" + hundred + ", 1.5E0, NULL)", "N\n0\n", ""},
    });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

// A simple CASE stops at the first WHEN value equal to its operand: a later one that cannot be
// read (text that is no number, a division by zero, a conversion) fails only when the CASE
// reaches it, on every path the operand's type takes (an int, a wide or computed exact number,
// a bigint met by a float, a column).
TEST_F(ServerAnswer, ASimpleCaseStopsAtTheFirstEqualWhen) {
    ASSERT_NO_FATAL_FAILURE(makeShop("CREATE TABLE dbo.W (ID int NOT NULL, D numeric(38,0) NULL, B bigint NULL)\nGO\n"
                                     "INSERT INTO dbo.W (ID, D, B) VALUES (1, 1, 1)\nGO\n"));
    const std::string x = "Syntax error converting the varchar value 'x' to a column of data type int.";
    const std::string xNumeric = "Error converting data type varchar to numeric.";
    const std::string byZero = "Divide by zero error encountered.";
    expectAnswers({
        {"SELECT CASE 1 WHEN 1 THEN 'a' WHEN 'x' THEN 'b' END AS X", "X\na\n", ""},
        {"SELECT CASE 2 WHEN 1 THEN 'a' WHEN 'x' THEN 'b' END AS X", "", x},
        {"SELECT CASE 1 WHEN 1 THEN 'a' WHEN 1/0 THEN 'b' END AS X", "X\na\n", ""},
        {"SELECT CASE CAST(1 AS decimal(38,0)) WHEN 1 THEN 'a' WHEN 'x' THEN 'b' END AS X", "X\na\n", ""},
        {"SELECT CASE CAST(2 AS decimal(38,0)) WHEN 1 THEN 'a' WHEN 'x' THEN 'b' END AS X", "", xNumeric},
        {"SELECT CASE D WHEN 1 THEN 'a' WHEN 1/0 THEN 'b' END AS X FROM dbo.W", "X\na\n", ""},
        {"SELECT CASE D WHEN 2 THEN 'a' WHEN 1/0 THEN 'b' END AS X FROM dbo.W", "", byZero},
        {"SELECT CASE 1.5 * 2 WHEN 3 THEN 'a' WHEN CAST('x' AS int) THEN 'b' END AS X", "X\na\n", ""},
        {"SELECT CASE 1.5 * 2 WHEN 4 THEN 'a' WHEN CAST('x' AS int) THEN 'b' END AS X", "", x},
        {"SELECT CASE B WHEN 1E0 THEN 'a' WHEN 1/0 THEN 'b' END AS X FROM dbo.W", "X\na\n", ""},
        {"SELECT CASE B WHEN 1E0 THEN 'a' WHEN 'x' THEN 'b' END AS X FROM dbo.W", "X\na\n", ""},
        {"SELECT CASE B WHEN 2E0 THEN 'a' WHEN ID / 0 THEN 'b' END AS X FROM dbo.W", "", byZero},
        // Values read before the comparisons still compare as the server compares them.
        {"SELECT CASE 1.5 * 2 WHEN 4 THEN 'a' WHEN -3 THEN 'c' WHEN '3.0' THEN 'b' END AS X", "X\nb\n", ""},
        {"SELECT CASE D WHEN 2E0 THEN 'a' WHEN ID THEN 'b' WHEN 1/0 THEN 'c' END AS X FROM dbo.W", "X\nb\n", ""},
    });
}

// A named default is a constraint: sysobjects lists it (xtype D), DROP CONSTRAINT removes it, and
// ADD CONSTRAINT … DEFAULT … FOR gives a column one; UPDATE … SET A = DEFAULT writes it.
TEST_F(ServerAnswer, ANamedDefaultIsAConstraint) {
    ASSERT_NO_FATAL_FAILURE(makeShop(
        "CREATE TABLE dbo.ITEM (ID int NOT NULL, FLAG int CONSTRAINT DF_ITEM_FLAG DEFAULT (1) NULL,"
        " Q int NOT NULL CONSTRAINT [DF ITEM, \"Q\"] DEFAULT 5, NOTE varchar(20) DEFAULT 'a, DEFAULT 1')\nGO\n"));
    const std::string ifExists = "IF EXISTS (SELECT * FROM sysobjects WHERE name = 'DF_ITEM_FLAG' AND xtype = 'D') ";
    expectAnswers({
        {"SELECT name, xtype FROM sysobjects ORDER BY name", "name\txtype\nDF ITEM, \"Q\"\tD \nDF_ITEM_FLAG\tD \nITEM\tU \n", ""},
        {"SELECT CASE WHEN OBJECT_ID('DF_ITEM_FLAG') IS NULL THEN 0 ELSE 1 END AS X", "X\n1\n", ""},
        {"INSERT INTO dbo.ITEM (ID) VALUES (1)", "1 row(s) affected\n", ""},
        {ifExists + "ALTER TABLE dbo.ITEM DROP CONSTRAINT DF_ITEM_FLAG", "0 row(s) affected\n", ""},
        {ifExists + "ALTER TABLE dbo.ITEM DROP CONSTRAINT DF_ITEM_FLAG", "0 row(s) affected\n", ""},
        {"ALTER TABLE dbo.ITEM DROP CONSTRAINT DF_ITEM_FLAG", "", "'DF_ITEM_FLAG' is not a constraint."},
        {"INSERT INTO dbo.ITEM (ID) VALUES (2)", "1 row(s) affected\n", ""},
        {"ALTER TABLE dbo.ITEM ADD CONSTRAINT DF_ITEM_FLAG DEFAULT (7) FOR FLAG", "0 row(s) affected\n", ""},
        {"ALTER TABLE dbo.ITEM ADD DEFAULT 8 FOR FLAG", "", "Column already has a DEFAULT bound to it."},
        {"ALTER TABLE dbo.ITEM ADD DEFAULT 8 FOR NOTE", "", "Column already has a DEFAULT bound to it."},
        {"CREATE TABLE dbo.DF_ITEM_FLAG (A int)", "", "There is already an object named 'DF_ITEM_FLAG' in the database."},
        {"INSERT INTO dbo.ITEM (ID) VALUES (3)", "1 row(s) affected\n", ""},
        {"ALTER TABLE dbo.ITEM ADD N2 int CONSTRAINT DF_N2 DEFAULT 3 NULL", "0 row(s) affected\n", ""},
        {"ALTER TABLE dbo.ITEM DROP CONSTRAINT [DF ITEM, \"Q\"]", "0 row(s) affected\n", ""},
        {"INSERT INTO dbo.ITEM (ID) VALUES (4)", "",
         "Cannot insert the value NULL into column 'Q', table 'Shop.dbo.ITEM'; column does not allow nulls. INSERT fails."},
        {"INSERT INTO dbo.ITEM (ID, Q) VALUES (4, 0)", "1 row(s) affected\n", ""},
        {"SELECT ID, FLAG, Q, NOTE, N2 FROM dbo.ITEM ORDER BY ID",
         "ID\tFLAG\tQ\tNOTE\tN2\n1\t1\t5\ta, DEFAULT 1\tNULL\n2\tNULL\t5\ta, DEFAULT 1\tNULL\n3\t7\t5\ta, DEFAULT 1\tNULL\n"
         "4\t7\t0\ta, DEFAULT 1\t3\n",
         ""},
        {"UPDATE dbo.ITEM SET FLAG = DEFAULT, NOTE = 'b', N2 = DEFAULT WHERE ID = 2", "1 row(s) affected\n", ""},
        {"UPDATE dbo.ITEM SET Q = DEFAULT", "",
         "Cannot insert the value NULL into column 'Q', table 'Shop.dbo.ITEM'; column does not allow nulls. UPDATE fails."},
        {"UPDATE dbo.ITEM SET NOTE = DEFAULT, FLAG = DEFAULT + 1", "", "near '+ 1'"},
        {"SELECT ID, FLAG, NOTE, N2 FROM dbo.ITEM WHERE ID = 2", "ID\tFLAG\tNOTE\tN2\n2\t7\tb\t3\n", ""},
        {"SELECT name, xtype FROM sysobjects ORDER BY name", "name\txtype\nDF_ITEM_FLAG\tD \nDF_N2\tD \nITEM\tU \n", ""},
        {"DROP TABLE dbo.ITEM", "0 row(s) affected\n", ""},
        {"SELECT COUNT(*) AS N FROM sysobjects", "N\n0\n", ""},
    });
}

// A default added without a name is named after its table and column, DF__<table>__<column>,
// and DROP CONSTRAINT takes that name.
TEST_F(ServerAnswer, ADefaultWithoutANameIsNamedAfterItsTableAndColumn) {
    ASSERT_NO_FATAL_FAILURE(makeShop("CREATE TABLE dbo.D (K int NOT NULL, A int NULL)\nGO\n"));
    expectAnswers({
        {"ALTER TABLE dbo.D ADD DEFAULT 5 FOR A", "0 row(s) affected\n", ""},
        {"SELECT name FROM sysobjects WHERE xtype = 'D'", "name\nDF__D__A\n", ""},
        {"INSERT INTO dbo.D (K) VALUES (1)", "1 row(s) affected\n", ""},
        {"ALTER TABLE dbo.D DROP CONSTRAINT DF_D_A", "", "'DF_D_A' is not a constraint."},
        {"ALTER TABLE dbo.D DROP CONSTRAINT DF__D__A", "0 row(s) affected\n", ""},
        {"INSERT INTO dbo.D (K) VALUES (2)", "1 row(s) affected\n", ""},
        {"SELECT K, A FROM dbo.D ORDER BY K", "K\tA\n1\t5\n2\tNULL\n", ""},
    });
}

// NOT IN is true only where every value is known and none is equal: a Null among the values
// makes it unknown, also where a float meets a bigint beyond a double's digits.
TEST_F(ServerAnswer, NotInWithANullAmongItsValuesIsNeverTrue) {
    ASSERT_NO_FATAL_FAILURE(makeShop("CREATE TABLE dbo.W (F float NULL, B bigint NULL, N int NULL)\nGO\n"
                                     "INSERT INTO dbo.W (F, B, N) VALUES (1.5, 9007199254740993, NULL)\nGO\n"));
    expectAnswers({
        {"SELECT CASE WHEN F NOT IN (B, N) THEN 'yes' ELSE 'no' END AS X FROM dbo.W", "X\nno\n", ""},
        {"SELECT CASE WHEN NOT (F NOT IN (B, N)) THEN 'yes' ELSE 'no' END AS X FROM dbo.W", "X\nno\n", ""},
        {"SELECT CASE WHEN F NOT IN (B, 2) THEN 'yes' ELSE 'no' END AS X FROM dbo.W", "X\nyes\n", ""},
        {"SELECT CASE WHEN F IN (B, N, 1.5) THEN 'yes' ELSE 'no' END AS X FROM dbo.W", "X\nyes\n", ""},
    });
}

// A VALUES list of several rows is typed column by column as UNION ALL is, by the type of
// highest precedence among the column's values, and each value is converted to it before its
// row reaches the table: 'a' beside 1 fails as an int (no row is written), '007' beside 1 is
// 7, 2 beside money is 2.00, 1.5 beside 10.25 is 1.50. DEFAULT and NULL take no part; one row
// is written as it stands.
TEST_F(ServerAnswer, AListOfRowsIsTypedByAllItsValues) {
    ASSERT_NO_FATAL_FAILURE(makeShop("CREATE TABLE dbo.M (K int NOT NULL, S varchar(4) NULL DEFAULT 'd',"
                                     " T varchar(8) NULL, N numeric(6,3) NULL)\nGO\n"));
    expectAnswers({
        {"INSERT INTO dbo.M (K, S) VALUES (5001, 'a'), (5002, 1)", "",
         "Syntax error converting the varchar value 'a' to a column of data type int."},
        {"INSERT INTO dbo.M (K, T) VALUES (5001, 'x'), (5002, CAST('20030131' AS datetime))", "",
         "Syntax error converting datetime from character string."},
        {"SELECT COUNT(*) AS N FROM dbo.M", "N\n0\n", ""},
        {"INSERT INTO dbo.M (K, S) VALUES (5003, '007'), (5004, 1)", "2 row(s) affected\n", ""},
        {"INSERT INTO dbo.M (K, S) VALUES (5005, CAST(1 AS money)), (5006, 2)", "2 row(s) affected\n", ""},
        {"INSERT INTO dbo.M (K, T, N) VALUES (5007, 1.5, 1.5), (5008, 10.25, 2)", "2 row(s) affected\n", ""},
        {"INSERT INTO dbo.M (K, S, T) VALUES (5009, DEFAULT, NULL), (5010, NULL, 'x'), (5011, '007', 'yz')",
         "3 row(s) affected\n", ""},
        {"INSERT INTO dbo.M (K, S) VALUES (5012, '007')", "1 row(s) affected\n", ""},
        {"SELECT K, S, T, N FROM dbo.M ORDER BY K",
         "K\tS\tT\tN\n5003\t7\tNULL\tNULL\n5004\t1\tNULL\tNULL\n5005\t1.00\tNULL\tNULL\n5006\t2.00\tNULL\tNULL\n"
         "5007\td\t1.50\t1.500\n5008\td\t10.25\t2.000\n5009\td\tNULL\tNULL\n5010\tNULL\tx\tNULL\n"
         "5011\t007\tyz\tNULL\n5012\t007\tNULL\tNULL\n",
         ""},
    });
}

// The server's limits of a statement: 1000 rows in one INSERT … VALUES, 128 characters in a name.
TEST_F(ServerAnswer, TheServersLimitsOfAStatementAreItsRefusals) {
    ASSERT_NO_FATAL_FAILURE(makeShop("CREATE TABLE dbo.T (A int NULL)\nGO\n"));
    const auto rows = [](int n) {
        std::string sql = "INSERT INTO dbo.T (A) VALUES (1)";
        for (int i = 2; i <= n; ++i) sql += ", (" + std::to_string(i) + ")";
        return sql;
    };
    const std::string name128(128, 'n'), name129 = name128 + "x";
    const std::string tooLong =
        "The identifier that starts with '" + name128 + "' is too long. Maximum length is 128.";
    expectAnswers({
        {rows(1001), "",
         "The number of row value expressions in the INSERT statement exceeds the maximum allowed number of 1000 row "
         "values."},
        {rows(1000), "1000 row(s) affected\n", ""},
        {"CREATE TABLE dbo." + name129 + " (A int)", "", tooLong},
        {"CREATE TABLE dbo.[" + name129 + "] (A int)", "", tooLong},
        {"SELECT A AS " + name129 + " FROM dbo.T", "", tooLong},
        {"CREATE TABLE dbo." + name128 + " ([" + name128 + "] int)", "0 row(s) affected\n", ""},
        {"SELECT COUNT(*) AS N FROM dbo." + name128, "N\n0\n", ""},
        // A name counts UTF-16 units, as the server's names do: 64 characters beyond U+FFFF fill it.
        {"SELECT 1 AS [" + [] {
             std::string s;
             for (int i = 0; i < 65; ++i) s += "\xF0\x9F\x98\x80";
             return s;
         }() + "]",
         "", "is too long. Maximum length is 128."},
    });
}

// SCOPE_IDENTITY is the batch's own: a statement with the INSERTs before it in its block sees it.
TEST_F(ServerAnswer, ScopeIdentityIsTheBatchsOwn) {
    ASSERT_NO_FATAL_FAILURE(makeShop("CREATE TABLE dbo.N (ID int IDENTITY(5,1) NOT NULL, V int NULL)\n"
                                     "CREATE TABLE dbo.P (V int NULL)\nGO\n"
                                     "INSERT INTO dbo.N (V) VALUES (1)\nGO\n"));
    expectAnswers({
        {"SELECT SCOPE_IDENTITY() AS S, @@IDENTITY AS I", "S\tI\nNULL\tNULL\n", ""},
        {"BEGIN INSERT INTO dbo.N (V) VALUES (2) INSERT INTO dbo.P (V) VALUES (3)"
         " SELECT SCOPE_IDENTITY() AS S, @@IDENTITY AS I END",
         "S\tI\n6\t6\n", ""},
        {"BEGIN INSERT INTO dbo.P (V) VALUES (3) SELECT SCOPE_IDENTITY() AS S END", "S\nNULL\n", ""},
    });
}

// Each batch of a script is a scope of its own: after GO, SCOPE_IDENTITY() is Null again until
// the batch inserts, where @@IDENTITY carries on.
TEST_F(ServerAnswer, EachBatchOfAScriptStartsWithoutAScopeIdentity) {
    ASSERT_NO_FATAL_FAILURE(makeShop("CREATE TABLE dbo.I (ID int IDENTITY(1,1) NOT NULL, V int NULL)\n"
                                     "CREATE TABLE dbo.R (N int NOT NULL, S numeric(38,0) NULL, A numeric(38,0) NULL)\nGO\n"
                                     "INSERT INTO dbo.I (V) VALUES (1)\n"
                                     "INSERT INTO dbo.R (N, S, A) VALUES (1, SCOPE_IDENTITY(), @@IDENTITY)\nGO\n"
                                     "INSERT INTO dbo.R (N, S, A) VALUES (2, SCOPE_IDENTITY(), @@IDENTITY)\nGO\n"));
    expectAnswers({{"SELECT S, A FROM dbo.R ORDER BY N", "S\tA\n1\t1\nNULL\t1\n", ""}});
}

// SCOPE_IDENTITY() and @@IDENTITY are numeric(38,0), whatever the identity column's type: a
// quotient of them keeps the six decimals that such a numeric divided by an int has.
TEST_F(ServerAnswer, TheIdentityOfAnInsertIsANumericOf38Digits) {
    ASSERT_NO_FATAL_FAILURE(makeShop("CREATE TABLE dbo.N (ID int IDENTITY(102,1) NOT NULL, V int NULL)\nGO\n"));
    expectAnswers({
        {"BEGIN INSERT INTO dbo.N (V) VALUES (1) SELECT SCOPE_IDENTITY() / 7 AS S, @@IDENTITY / 7 AS I END",
         "S\tI\n14.571428\t14.571428\n", ""},
    });
}

}  // namespace
