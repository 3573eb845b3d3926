// Long chains of operators and long argument lists: a sum of many terms, text joined from
// many parts, COALESCE of hundreds of values and OR of hundreds of comparisons are ordinary
// statements with the answers that one operator at a time gives (types, overflow checks,
// Null rules), and a statement nested deeper than the translation carries is refused in one
// line.
#include "tsql_test_support.h"

#include "functions/chain.h"
#include "numbers/exact_arithmetic.h"
#include "numbers/exact_operations.h"
#include "types/type_rules.h"

#include <sqlite3.h>

#include <functional>
#include <utility>

using namespace tsqltest;

namespace {

class Chains : public ServerTest {
protected:
    tsql::Database& db() {
        if (!db_) {
            db_ = std::make_unique<tsql::Database>(server_, "Chains", tsql::Database::Mode::CreateIfMissing);
            db_->executeScript(
                "CREATE TABLE dbo.CH (ID int NOT NULL, TI tinyint NULL, SI smallint NULL, I int NULL, BI bigint NULL,"
                " N numeric(18,4) NULL, W numeric(38,10) NULL, M money NULL, F float NULL, R real NULL,"
                " V varchar(20) NULL, NV nvarchar(20) NULL)\n"
                "INSERT INTO dbo.CH VALUES (1, 200, 32000, 2147483000, 9223372036854775000, 12345678901.5678,"
                " 1234567890123456789012345678.0123456789, 92233720368.58, 1.5e308, 3.4e38, '12', N'ab')\n"
                "INSERT INTO dbo.CH VALUES (2, 0, -32768, -2147483648, -9223372036854775807, -0.0001, -0.0000000001,"
                " -92233720368.58, -2.5, 0.5, '0', N'')\n"
                "INSERT INTO dbo.CH (ID) VALUES (3)\n"
                "INSERT INTO dbo.CH VALUES (4, 1, 1, 1, 1, 1, 1, 1, 1, 1, '1', N'x')\n"
                "INSERT INTO dbo.CH VALUES (5, 3, 7, -3, 2, 0.5, 0.3333333333, 0.01, 0.1, 3, '2.5', N'y')\n"
                "INSERT INTO dbo.CH VALUES (6, 2, 0, 0, 0, 0, 0, 0, 0, 0, 'x', N'0')\n");
        }
        return *db_;
    }

    // The first value of the statement's first row as text, or "error: " and its message.
    std::string answer(const std::string& sql) {
        try {
            const auto rows = query(db(), sql);
            if (rows.empty()) return "no row";
            const tsql::Value& v = rows.at(0).at(0);
            return v.isNull() ? "NULL" : v.toString();
        } catch (const tsql::Error& e) {
            // The reason, without the statement that a refused translation names first.
            std::string why = e.what();
            if (why.rfind("Cannot translate statement \"", 0) == 0) why.erase(0, why.find("\": ") + 3);
            return "error: " + why;
        }
    }
};

// Every chain gives on every row what the same operators give one at a time: each step is
// kept apart by a CASE that holds the value so far, so that it is translated alone.
TEST_F(Chains, AChainGivesWhatItsOperatorsGiveOneAtATime) {
    // Operands and operators, applied from left to right.
    const std::vector<std::vector<std::string>> chains = {
        {"TI", "+", "TI", "+", "TI", "+", "TI"},
        {"TI", "*", "2", "*", "3", "-", "TI"},
        {"SI", "*", "SI", "*", "SI"},
        {"SI", "+", "SI", "-", "TI", "/", "SI"},
        {"I", "+", "I", "-", "I", "+", "I"},
        {"I", "/", "TI", "/", "TI", "%", "SI"},
        {"I", "%", "SI", "%", "TI", "+", "I"},
        {"BI", "+", "BI", "-", "BI", "*", "BI"},
        {"BI", "/", "SI", "*", "I", "+", "ID"},
        {"N", "+", "N", "+", "N", "+", "N"},
        {"N", "*", "N", "*", "N", "*", "N"},
        {"N", "/", "N", "/", "N", "/", "N"},
        {"N", "%", "N", "%", "N", "+", "N"},
        {"W", "+", "W", "+", "W", "-", "W"},
        {"W", "*", "W", "*", "W"},
        {"W", "/", "N", "/", "N", "/", "N"},
        {"M", "+", "M", "+", "M", "+", "M"},
        {"M", "*", "M", "*", "M"},
        {"M", "/", "M", "/", "M", "*", "M"},
        {"0.1", "+", "0.2", "+", "0.3", "+", "N"},
        {"I", "+", "N", "+", "N", "+", "N"},
        {"I", "+", "I", "+", "I", "+", "N", "+", "N", "+", "N", "+", "F", "+", "F", "+", "F"},
        {"M", "+", "I", "+", "I", "+", "I"},
        {"I", "-", "1.5", "+", "M", "*", "W"},
        {"F", "+", "F", "+", "F", "+", "F"},
        {"F", "*", "F", "*", "F", "*", "F"},
        {"F", "/", "F", "/", "F", "-", "F"},
        {"R", "*", "R", "*", "R", "*", "R"},
        {"R", "+", "F", "/", "I", "-", "N"},
        {"I", "+", "F", "*", "TI", "/", "BI"},
        {"V", "+", "V", "+", "V", "+", "V"},
        {"NV", "+", "V", "+", "NV", "+", "V"},
        {"V", "+", "I", "+", "I", "+", "I"},
        {"V", "+", "F", "-", "F", "*", "R"},
        {"F", "+", "V", "/", "V", "*", "V"},
        {"I", "+", "V", "+", "V", "+", "V"},
        {"V", "+", "N", "*", "N", "-", "N"},
        {"N", "+", "NULL", "+", "N", "+", "N"},
        {"I", "+", "CAST(NULL AS int)", "/", "0", "+", "I"},
        {"I", "/", "TI", "+", "CAST(NULL AS int)", "+", "I"},
        {"N", "/", "N", "+", "CAST(NULL AS numeric(5,2))", "+", "N"},
        {"F", "/", "F", "+", "CAST(NULL AS float)", "+", "F"},
    };
    for (const auto& c : chains) {
        std::string chain = c[0], oneByOne = c[0], shown = c[0];
        for (std::size_t i = 1; i + 1 < c.size(); i += 2) {
            chain = "(" + chain + " " + c[i] + " " + c[i + 1] + ")";
            oneByOne = "CASE WHEN 1 = 1 THEN " + oneByOne + " END " + c[i] + " " + c[i + 1];
            shown += " " + c[i] + " " + c[i + 1];
        }
        for (int id = 1; id <= 6; ++id) {
            const std::string where = " FROM dbo.CH WHERE ID = " + std::to_string(id);
            const std::string expected = answer("SELECT " + oneByOne + where);
            EXPECT_EQ(answer("SELECT " + chain + where), expected) << shown << " on row " << id;
            // The same where it is written into a column, compared and summed.
            EXPECT_EQ(answer("SELECT CAST(" + chain + " AS varchar(60))" + where),
                      answer("SELECT CAST(" + oneByOne + " AS varchar(60))" + where))
                << shown << " on row " << id;
            EXPECT_EQ(answer("SELECT COUNT(*)" + where + " AND " + chain + " > 0"),
                      answer("SELECT COUNT(*)" + where + " AND " + oneByOne + " > 0"))
                << shown << " on row " << id;
            EXPECT_EQ(answer("SELECT SUM(" + chain + ")" + where), answer("SELECT SUM(" + oneByOne + ")" + where))
                << shown << " on row " << id;
        }
    }
}

std::string repeated(const std::string& term, const std::string& between, int n) {
    std::string r = term;
    for (int i = 1; i < n; ++i) r += between + term;
    return r;
}

TEST_F(Chains, LongChainsAndArgumentListsAreOrdinaryStatements) {
    std::string coalesce = "SELECT COALESCE(" + repeated("CAST(NULL AS int)", ", ", 299) + ", N) FROM dbo.CH WHERE ID = 5";
    checkRows(db(), {
        {"SELECT " + repeated("I", " + ", 40) + " FROM dbo.CH WHERE ID = 5", "-120"},
        {"SELECT " + repeated("I", " + ", 999) + " FROM dbo.CH WHERE ID = 5", "-2997"},
        {"SELECT " + repeated("I", " + ", 40) + " FROM dbo.CH WHERE ID = 1",
         "error: Arithmetic overflow error converting expression to data type int."},
        {"SELECT " + repeated("I", " + ", 40) + " FROM dbo.CH WHERE ID = 3", "NULL"},
        // exact: the digits kept, the type's scale
        {"SELECT " + repeated("0.1", " + ", 40), "4.0"},
        {"SELECT " + repeated("W", " + ", 40) + " FROM dbo.CH WHERE ID = 5", "13.3333333320"},
        {"SELECT " + repeated("N", " + ", 300) + " FROM dbo.CH WHERE ID = 2", "-0.0300"},
        {"SELECT " + repeated("N", " * ", 40) + " FROM dbo.CH WHERE ID = 4", "1.000000"},
        {"SELECT " + repeated("W", " + ", 40) + " FROM dbo.CH WHERE ID = 1",
         "error: Arithmetic overflow error converting expression to data type numeric."},
        {"SELECT " + repeated("F", " + ", 150) + " FROM dbo.CH WHERE ID = 4", "150"},
        {"SELECT " + repeated("F", " * ", 40) + " FROM dbo.CH WHERE ID = 1",
         "error: Arithmetic overflow error converting expression to data type float."},
        {"SELECT " + repeated("TI", " + ", 40) + " FROM dbo.CH WHERE ID = 1",
         "error: Arithmetic overflow error for data type tinyint, value = 400."},
        // text: Null joined is Null
        {"SELECT LEN(" + repeated("V", " + ", 100) + ") FROM dbo.CH WHERE ID = 1", "200"},
        {"SELECT " + repeated("NV", " + ", 100) + " FROM dbo.CH WHERE ID = 3", "NULL"},
        {coalesce, "0.5000"},
        {"SELECT COUNT(*) FROM dbo.CH WHERE " + repeated("I = 7", " OR ", 300) + " OR I = -3", "1"},
        {"SELECT COUNT(*) FROM dbo.CH WHERE ID > 0 AND " + repeated("ID < 9", " AND ", 300), "6"},
        {"SELECT COUNT(*) FROM dbo.CH WHERE W * 1 IN (" + repeated("0.5", ", ", 300) + ", 1)", "1"},
    });
}

// What the translation cannot nest is refused in one line, as the parser refuses a deeper
// text: a statement of more than 1000 operators in a row, and one nested deeper than 128
// levels of translation in a way that is no chain.
TEST_F(Chains, WhatNestsTooDeeplyIsRefusedInOneLine) {
    checkRows(db(), {
        {"SELECT " + repeated("I", " + ", 1001) + " FROM dbo.CH",
         "error: the expression is nested more than 1000 levels deep near 'FROM dbo.CH'"},
        {"SELECT 1 FROM dbo.CH WHERE " + repeated("I", " = ", 300),
         "error: the expression is nested more than 128 levels deep to be translated"},
        {"SELECT " + repeated("NULL", " + ", 999), "error: the expression is nested more than 128 levels deep to be translated"},
    });
    // A subquery that could find more than one row is written once: eight of them nested run,
    // and thirty, which SQLite's parser does not nest, are refused in one line that names them.
    std::string nested = "ID", many = "ID", deep = "ID";
    for (int i = 0; i < 8; ++i) {
        nested = "(SELECT DISTINCT " + nested + " FROM dbo.CH WHERE ID = 4)";
        many = "(SELECT DISTINCT " + many + " FROM dbo.CH)";
    }
    for (int i = 0; i < 30; ++i) deep = "(SELECT DISTINCT " + deep + " FROM dbo.CH)";
    checkRows(db(), {
        {"SELECT " + nested, "4"},
        {"SELECT " + many,
         "error: Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, "
         ">= or when the subquery is used as an expression."},
    });
    const std::string refused = failure(db(), "SELECT " + deep);
    EXPECT_NE(refused.find("nests too deeply for the database's parser: subquery nested 30 levels deep"),
              std::string::npos)
        << refused;
    EXPECT_LT(refused.size(), std::size_t{400});
}

// ABS of a whole number writes its argument once: twenty of them are as short to translate
// as one, and the lowest value of the type still overflows it.
TEST_F(Chains, AbsOfAbsWritesItsArgumentOnce) {
    std::string abs = "I";
    for (int i = 0; i < 20; ++i) abs = "ABS(" + abs + ")";
    checkRows(db(), {
        {"SELECT " + abs + " FROM dbo.CH WHERE ID = 5", "3"},
        {"SELECT ABS(I) FROM dbo.CH WHERE ID = 2",
         "error: Arithmetic overflow error converting expression to data type int."},
        {"SELECT ABS(SI) FROM dbo.CH WHERE ID = 2", "error: Arithmetic overflow error for data type smallint, value = 32768."},
        {"SELECT ABS(BI) FROM dbo.CH WHERE ID = 2", "9223372036854775807"},
        {"SELECT ABS(CAST(-9223372036854775807 - 1 AS bigint))",
         "error: Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT ABS(I) FROM dbo.CH WHERE ID = 3", "NULL"},
    });
}

// An operand is written once on every path, however many values it meets (IN's list of
// mixed types, a simple CASE whose WHEN values are of another type, BETWEEN, a comparison of
// two types): nested to the server's ten levels of CASE in its own operand, each construct
// translates into a text a few times as long as the statement (where writing it twice would
// double the text at each level), and six levels answer.
TEST_F(Chains, EveryOperandIsWrittenOnceHoweverDeepItNests) {
    struct Construct {
        const char* name;
        std::string (*wrap)(const std::string&);
        std::string answer;
    };
    const Construct constructs[] = {
        {"IN of mixed types", [](const std::string& x) { return "CASE WHEN " + x + " IN (1, 2.5, 3E0, 4) THEN 1.5 ELSE 2 END"; },
         "2.0"},
        {"IN of exact numbers", [](const std::string& x) { return "CASE WHEN " + x + " IN (W, 2.5, 3) THEN W ELSE N END"; },
         "1.0000000000"},
        {"simple CASE of mixed types",
         [](const std::string& x) { return "CASE " + x + " WHEN 1 THEN 1.5 WHEN 2E0 THEN 2 WHEN 3 THEN 4 ELSE 3 END"; },
         "3.0"},
        {"simple CASE of exact numbers",
         [](const std::string& x) { return "CASE " + x + " WHEN 1 THEN 1.5 WHEN 2 THEN W WHEN 3.5 THEN 4 ELSE 3.5 END"; },
         "3.5000000000"},
        {"BETWEEN of exact numbers",
         [](const std::string& x) { return "CASE WHEN " + x + " BETWEEN 0.5 AND W THEN W ELSE 0.5 END"; }, "1.0000000000"},
        {"BETWEEN of mixed types",
         [](const std::string& x) { return "CASE WHEN " + x + " BETWEEN 0.5 AND 1.5E0 THEN 1 ELSE 2 END"; }, "1"},
        {"BETWEEN a float and a datetime",
         [](const std::string& x) { return "CASE WHEN " + x + " BETWEEN 0.5E0 AND CAST('19000103' AS datetime) THEN 1 ELSE 2 END"; },
         "1"},
        {"a comparison of two types", [](const std::string& x) { return "CASE WHEN " + x + " = 1E0 THEN W ELSE N END"; },
         "1.0000000000"},
    };
    // Ten levels are more than SQLite's parser nests: their translation is measured, and six
    // levels answer.
    constexpr std::size_t kLevels = 10, kAnswered = 6, kTimesTheStatement = 8;
    for (const Construct& c : constructs) {
        std::string x = "W", answered;
        for (std::size_t i = 0; i < kLevels; ++i) {
            x = c.wrap(x);
            if (i + 1 == kAnswered) answered = x;
        }
        const std::string sql = "SELECT " + x + " FROM dbo.CH WHERE ID = 4";
        try {
            const std::string translation = tsql::Statement::translation(db(), sql);
            EXPECT_LE(translation.size(), kTimesTheStatement * sql.size())
                << c.name << ": " << translation.size() << " characters for " << sql.size();
            const auto rows = query(db(), "SELECT " + answered + " FROM dbo.CH WHERE ID = 4");
            ASSERT_EQ(rows.size(), 1u) << c.name;
            EXPECT_EQ(rows[0].at(0).toString(), c.answer) << c.name;
        } catch (const tsql::Error& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

// IN's list and a simple CASE's WHEN values of any number (one call of the comparing function
// takes 90) and of mixed types (a datetime among them, a WHEN that can fail, a real met by a
// bigint), nested in their own operand to the server's ten levels of CASE: the translation
// stays within a few times the statement, and the eleventh level is the server's refusal,
// before anything is translated.
TEST_F(Chains, ListsOfAnyLengthAndTypeTranslateInTheirOwnLength) {
    // The k-th of n values: a datetime in the middle, else an int, a decimal, a float, a
    // column of bigint and one of real in turn.
    const auto value = [](std::size_t k, std::size_t n) -> std::string {
        if (k == n / 2) return "CAST('19000103' AS datetime)";
        switch (k % 5) {
        case 0: return std::to_string(k + 10);
        case 1: return std::to_string(k + 10) + ".5";
        case 2: return std::to_string(k + 10) + "E0";
        case 3: return "BI";
        default: return "R";
        }
    };
    const auto list = [&](std::size_t n) {
        std::string r;
        for (std::size_t k = 0; k < n; ++k) r += (k ? ", " : "") + value(k, n);
        return r;
    };
    const auto whens = [&](std::size_t n, bool failing) {
        std::string r;
        for (std::size_t k = 0; k < n; ++k) r += " WHEN " + value(k, n) + " THEN " + std::to_string(k % 7) + ".5";
        return r + (failing ? " WHEN 1/0 THEN 9" : "");
    };
    struct Form {
        const char* name;
        std::string (*wrap)(const std::string& x, const std::string& values);
        bool simpleCase;
        bool failing;
    };
    const Form forms[] = {
        {"IN", [](const std::string& x, const std::string& v) { return "CASE WHEN " + x + " IN (" + v + ") THEN 1.5 ELSE 2 END"; },
         false, false},
        {"NOT IN", [](const std::string& x, const std::string& v) { return "CASE WHEN " + x + " NOT IN (" + v + ") THEN BI END"; },
         false, false},
        {"simple CASE", [](const std::string& x, const std::string& v) { return "CASE " + x + v + " ELSE 2 END"; }, true, false},
        {"simple CASE with a WHEN that can fail",
         [](const std::string& x, const std::string& v) { return "CASE " + x + v + " ELSE 2 END"; }, true, true},
    };
    constexpr std::size_t kTimesTheStatement = 8;
    for (const Form& f : forms) {
        for (const std::size_t n : {1u, 90u, 91u, 200u, 1000u}) {
            const std::string values = f.simpleCase ? whens(n, f.failing) : list(n);
            std::string x = "F";
            for (int level = 0; level < 10; ++level) x = f.wrap(x, values);
            const std::string sql = "SELECT " + x + " FROM dbo.CH WHERE ID = 4";
            const std::string name = std::string(f.name) + " of " + std::to_string(n);
            try {
                const std::string translation = tsql::Statement::translation(db(), sql);
                EXPECT_LE(translation.size(), kTimesTheStatement * sql.size())
                    << name << ": " << translation.size() << " characters for " << sql.size();
            } catch (const tsql::Error& e) {
                ADD_FAILURE() << name << ": " << e.what();
            }
            EXPECT_EQ(answer("SELECT " + f.wrap(x, values) + " FROM dbo.CH WHERE ID = 4"),
                      "error: Case expressions may only be nested to level 10.")
                << name;
        }
    }
}
// The operations that the translator writes into a chain's or an exact function's text read
// back as written, each by its own letter, and a Null argument reads as a default operation.
TEST(OperationTexts, EachOperationReadsBackAsWritten) {
    using namespace tsql::detail;
    for (const ExactOpCode& row : kExactOps) {
        ExactOperation o;
        o.op = row.op;
        o.left = numericType(20, 4);
        o.right.base = tsql::SqlType::Base::Money;
        o.result = numericType(38, 6);
        o.rightScaled = true;
        const ExactOperation back = decodeOperation(encodeOperation(o).c_str());
        EXPECT_EQ(back.op, row.op) << row.name;
        EXPECT_EQ(exactOpOf(row.code), row.op) << row.name;
        EXPECT_TRUE(back.left == o.left && back.right == o.right && back.result == o.result) << row.name;
        EXPECT_TRUE(!back.leftScaled && back.rightScaled && !back.resultScaled) << row.name;
    }
    EXPECT_EQ(encodeOperation(ExactOperation{}), kNoOperationText);
    EXPECT_EQ(encodeType(tsql::SqlType{}), kNoTypeText);
    for (const CompareEachCode& row : kCompareEachKinds) {
        PairsText pairs(row.kind);
        ExactOperation o;
        o.op = ExactOp::CompareFloats;
        pairs.add(o, true);
        pairs.add(o, false);
        const Pairs back = decodePairs(pairs.text());
        EXPECT_EQ(back.kind, row.kind) << row.name;
        ASSERT_EQ(back.operations.size(), 1u) << row.name;
        EXPECT_EQ(back.operations[0].op, ExactOp::CompareFloats) << row.name;
        ASSERT_EQ(back.runs.size(), 2u) << row.name;
        EXPECT_TRUE(back.runs[0].constant && !back.runs[1].constant) << row.name;
    }
}

// Each operation's row says what it reads and computes: an arithmetic operation of two
// operands is T-SQL's operator of its letter, one of one operand reads l alone, and the whole
// and the exact arithmetic compute every arithmetic row (7 op 2, -7 op 2) and name a
// comparison as no number to compute.
TEST(OperationTexts, EachOperationComputesWhatItsRowSays) {
    using namespace tsql::detail;
    struct Expected {
        ExactOp op;
        std::int64_t of7and2, ofMinus7and2;
    };
    const Expected arithmetic[] = {
        {ExactOp::Add, 9, -5},      {ExactOp::Subtract, 5, -9}, {ExactOp::Multiply, 14, -14}, {ExactOp::Divide, 3, -3},
        {ExactOp::Remainder, 1, -1}, {ExactOp::Negate, -7, 7},   {ExactOp::Absolute, 7, 7},
    };
    for (const ExactOpCode& row : kExactOps) {
        const std::string code(1, row.code);
        EXPECT_EQ(isUnary(row.op), row.operands == 1) << row.name;
        const bool sqlOperator = row.kind == ExactOpKind::Arithmetic && row.operands == 2;
        EXPECT_EQ(arithmeticOp(code), sqlOperator ? row.op : ExactOp::Add) << row.name;
        const Expected* expected = nullptr;
        for (const Expected& e : arithmetic)
            if (e.op == row.op) expected = &e;
        EXPECT_EQ(expected != nullptr, row.kind == ExactOpKind::Arithmetic) << row.name;
        ExactOperation o;
        o.op = row.op;
        o.left = o.right = o.result = numericType(10, 0);
        const auto whole = [&](std::int64_t l) {
            return wholeArithmetic(row.op, tsql::SqlType::Base::BigInt, WholeOperand{true, l, 0}, WholeOperand{true, 2, 0});
        };
        const auto floated = [&](double l) {
            return wholeArithmetic(row.op, tsql::SqlType::Base::BigInt, WholeOperand{false, 0, l}, WholeOperand{true, 2, 0});
        };
        if (expected) {
            for (const auto& [l, r] : {std::pair{7, expected->of7and2}, std::pair{-7, expected->ofMinus7and2}}) {
                EXPECT_EQ(whole(l), r) << row.name << " " << l;
                EXPECT_EQ(floated(l), r) << row.name << " " << l << " as a float";
                EXPECT_TRUE(exactCompute(o, l, 2) == r) << row.name << " " << l << " exactly";
            }
        } else {
            const std::string named = "The number operation " + std::string(row.name);
            for (const auto& run : std::initializer_list<std::function<void()>>{
                     [&] { whole(7); }, [&] { floated(7); }, [&] { exactCompute(o, 7, 2); }}) {
                try {
                    run();
                    ADD_FAILURE() << row.name << " computed a number";
                } catch (const tsql::Error& e) {
                    EXPECT_EQ(std::string(e.what()).rfind(named, 0), 0u) << e.what();
                }
            }
        }
    }
}
}  // namespace
