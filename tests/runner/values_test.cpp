// Script values handed to destination columns as a script transformation with
// TransformFlags 63 hands them, and database values as the scripts see them.
#include <gtest/gtest.h>

#include "runner/values.h"

namespace {

using namespace quarn::runner;

ColumnMeta col(int type, int size = 0, bool nullable = true, int scale = 0) {
    return {"COL", type, size, 18, scale, nullable};
}

TEST(DestinationValues, ConvertByTheColumnsMetadata) {
    struct Case {
        const char* what;
        vbs::Value in;
        ColumnMeta column;
        std::string expected;  // the value as the database shows it
    };
    const Case cases[] = {
        {"text cut to the column's size", vbs::Value("ABCDEFGHIJ"), col(130, 4), "ABCD"},
        {"blanks beyond the column's size dropped", vbs::Value("ABCD   "), col(130, 4), "ABCD"},
        {"text of the column's size", vbs::Value("ABCD"), col(129, 4), "ABCD"},
        {"characters, not bytes, are counted", vbs::Value("\xc3\xa4\xc3\xb6\xc3\xbc"), col(130, 3),
         "\xc3\xa4\xc3\xb6\xc3\xbc"},
        {"a byte that begins no UTF-8 character is one", vbs::Value("\xc3\xa4\xa4\xc3\xb6"), col(130, 2), "\xc3\xa4\xa4"},
        {"a number written as text", vbs::Value(std::int32_t{42}), col(130, 10), "42"},
        {"decimals dropped for an integer column", vbs::Value(3.99), col(3), "3"},
        {"a numeric text for an integer column", vbs::Value(" 12 "), col(2), "12"},
        {"a number for numeric(18,0) rounded", vbs::Value(7.8), col(131), "8"},
        {"a half for numeric(18,0) rounded away from zero", vbs::Value(-2.5), col(131), "-3"},
        {"a price for numeric(18,4) as it was written", vbs::Value(1.13), col(131, 0, true, 4), "1.1300"},
        {"another one", vbs::Value(19.99), col(131, 0, true, 4), "19.9900"},
        {"a negative one", vbs::Value(-0.29), col(131, 0, true, 4), "-0.2900"},
        {"digits beyond the scale rounded", vbs::Value(12.34567), col(131, 0, true, 4), "12.3457"},
        {"rounded down below the half", vbs::Value(12.34564), col(131, 0, true, 4), "12.3456"},
        {"a text price rounded", vbs::Value("1.23456789"), col(131, 0, true, 4), "1.2346"},
        {"a text exactly half, away from zero", vbs::Value("2.00005"), col(131, 0, true, 4), "2.0001"},
        {"a negative text exactly half", vbs::Value("-2.00005"), col(131, 0, true, 4), "-2.0001"},
        {"a text just below the half", vbs::Value("2.0000499999999999999"), col(131, 0, true, 4), "2.0000"},
        {"a text with blanks around it", vbs::Value(" 12.34565 "), col(131, 0, true, 4), "12.3457"},
        {"a double of 2.00005, held below the half, as written", vbs::Value(2.00005), col(131, 0, true, 4), "2.0001"},
        {"a negative double exactly half", vbs::Value(-2.00005), col(131, 0, true, 4), "-2.0001"},
        {"a double written just below the half", vbs::Value(2.00004999999), col(131, 0, true, 4), "2.0000"},
        {"a Decimal with more decimals", vbs::Value::decimal(123456789, 8), col(131, 0, true, 4), "1.2346"},
        {"a Decimal exactly half", vbs::Value::decimal(-1234565, 6), col(14, 0, true, 4), "-1.2346"},
        {"a Currency for two decimals", vbs::Value::currencyScaled(12350), col(131, 0, true, 2), "1.24"},
        {"a Currency column keeps four", vbs::Value(1.234567), col(6), "1.2346"},
        {"a scale of six", vbs::Value("0.1234565"), col(131, 0, true, 6), "0.123457"},
        {"a text with thousands separators keeps every digit", vbs::Value("1,234,567,890.0123456789"),
         col(131, 0, true, 10), "1234567890.0123456789"},
        {"a text with the currency symbol", vbs::Value("$1,000.50"), col(131, 0, true, 4), "1000.5000"},
        {"a text of more digits than a double holds, rounded by them",
         vbs::Value("12345678901234567890.12345678904999999999"), col(131, 0, true, 10), "12345678901234567890.1234567890"},
        {"a text whose rounding carries", vbs::Value("-9,999.99995"), col(131, 0, true, 4), "-10000.0000"},
        {"a text with an exponent", vbs::Value("1.23456789E3"), col(131, 0, true, 4), "1234.5679"},
        {"a text with a negative exponent", vbs::Value("5E-5"), col(131, 0, true, 4), "0.0001"},
        {"a text far below the scale", vbs::Value("4E-300"), col(131, 0, true, 4), "0.0000"},
        {"a Decimal for numeric(18,0)", vbs::Value::decimal(123456789012345, 0), col(131), "123456789012345"},
        {"a boolean", vbs::Value(true), col(11), "1"},
        {"Empty is Null", vbs::Value(), col(130, 5), "NULL"},
    };
    for (const auto& c : cases) {
        tsql::Value v = toDestination(c.in, c.column);
        EXPECT_EQ(v.isNull() ? "NULL" : v.toString(), c.expected) << c.what;
    }
}

// Text is read as a number, and a number written as text, as English writes them: the exports
// write numbers with "." in every locale, and the destination connections convert in English.
TEST(DestinationValues, TextAndNumbersAsTheExportsWriteThem) {
    struct Case {
        vbs::Value in;
        ColumnMeta column;
        std::string expected;
    };
    const Case cases[] = {
        {vbs::Value("1,5"), col(131, 0, true, 4), "15.0000"},
        {vbs::Value("1.5"), col(131, 0, true, 4), "1.5000"},
        {vbs::Value("7.5"), col(5), "7.5"},
        {vbs::Value("1,234.5"), col(5), "1234.5"},
        {vbs::Value("2.5"), col(3), "2"},
        {vbs::Value("(1,000.50)"), col(131, 0, true, 2), "-1000.50"},
        {vbs::Value(1.5), col(130, 10), "1.5"},
        {vbs::Value::currencyScaled(15000), col(130, 10), "1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toString());
        EXPECT_EQ(toDestination(c.in, c.column).toString(), c.expected);
    }
    for (const char* german : {"1.234,5", "1.000,50 \xE2\x82\xAC"}) {
        EXPECT_THROW(toDestination(vbs::Value(german), col(131, 0, true, 4)), std::runtime_error) << german;
    }
}

// Text longer than a key column would be stored as another key: refused there, cut
// everywhere else.
TEST(DestinationValues, TextLongerThanAKeyColumnIsRefused) {
    ColumnMeta code{"WORKCENTERCODE", 130, 6, 0, 0, false, true};
    EXPECT_EQ(toDestination(vbs::Value("TOOLON"), code).asText(), "TOOLON");
    EXPECT_EQ(toDestination(vbs::Value("TOOLON   "), code).asText(), "TOOLON") << "blanks beyond change no key";
    EXPECT_EQ(toDestination(vbs::Value("\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc"), code).asText(),
              "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc")
        << "characters, not bytes";
    for (const char* longer : {"TOOLONG", "TOOLON  X", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbcx"}) {
        try {
            toDestination(vbs::Value(longer), code);
            ADD_FAILURE() << longer << " was not refused";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "value longer than column WORKCENTERCODE: '" + std::string(longer) +
                                                 "' has more than the 6 characters of this key column");
        }
    }
    code.key = false;
    EXPECT_EQ(toDestination(vbs::Value("TOOLONG"), code).asText(), "TOOLON");
}

// A column that the row was looked up by is refused the same way: text longer than it
// that equals a text the row's lookups were run with (as the database compares text,
// without trailing blanks and in either case) would store another key. Other text, and
// text no longer than the column, is cut and taken as before.
TEST(DestinationValues, TextLongerThanAColumnTheRowIsLookedUpByIsRefused) {
    const ColumnMeta company{"COMPANYNR", 130, 3, 0, 0, true};
    const std::vector<std::string> keys = {"A1", "1000", "M\xc3\xbcnchen"};
    struct Case {
        const char* what;
        vbs::Value in;
        std::string stored;  // empty: refused
    };
    const Case cases[] = {
        {"a looked-up text too long", vbs::Value("1000"), ""},
        {"in another case, with trailing blanks", vbs::Value("m\xc3\xbcnchen  "), ""},
        {"a number written as a looked-up text", vbs::Value(std::int32_t{1000}), ""},
        {"a looked-up text that fits", vbs::Value("A1"), "A1"},
        {"blanks beyond change no key", vbs::Value("A1     "), "A1 "},
        {"a text no lookup was run with is cut", vbs::Value("1001"), "100"},
        {"a longer text that starts with a key is cut", vbs::Value("1000X"), "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored.empty()) {
            try {
                toDestination(c.in, company, keys);
                ADD_FAILURE() << "not refused";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "value longer than column COMPANYNR: '" + c.in.toString() +
                                                     "' has more than the 3 characters of this column, by which the "
                                                     "row is looked up");
            }
            if (c.in.isString()) {
                EXPECT_THROW(destinationText(c.in, company, keys), std::runtime_error);
            }
        } else {
            EXPECT_EQ(toDestination(c.in, company, keys).asText(), c.stored);
            if (c.in.isString()) {
                EXPECT_EQ(destinationText(c.in, company, keys), c.stored);
            }
        }
    }
    EXPECT_EQ(toDestination(vbs::Value("1000"), company).asText(), "100") << "no lookup: cut";
}

// A text for a numeric column is read by every digit it has: a whole number of 38 digits
// fills numeric(38,0) and one more digit leaves it; a half rounds up, carrying into a new
// first digit where every digit kept is a 9; a number beyond a double's range is no number,
// as the script's conversions read it.
TEST(DestinationValues, TextForANumericColumnAtTheEdgesOfItsRange) {
    const std::string nines38(38, '9');
    struct Case {
        const char* text;
        int scale;
        std::string stored;  // what the database shows, or the reason of the refusal
    };
    const Case cases[] = {
        {"99999999999999999999999999999999999999", 0, nines38},
        {"-99999999999999999999999999999999999999", 0, "-" + nines38},
        {"9.9999999999999999999999999999999999999E37", 0, nines38},
        {"10000000000000000000000000000000000000", 0, "10000000000000000000000000000000000000"},
        {"999999999999999999999999999999999999999", 0, "the number is out of the column's range"},
        {"100000000000000000000000000000000000000", 0, "the number is out of the column's range"},
        {"99999999999999999999999999999999999999.5", 0, "the number is out of the column's range"},
        {"9.5", 0, "10"},
        {"-9.5", 0, "-10"},
        {"99.5", 0, "100"},
        {"0.5", 0, "1"},
        {"0.49", 0, "0"},
        {"9.95", 1, "10.0"},
        {"0.05", 1, "0.1"},
        {"1E400", 4, "it is not a number"},
        {"-1E400", 4, "it is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at scale " + std::to_string(c.scale));
        const ColumnMeta column{"COL", 131, 0, 38, c.scale, true};
        try {
            EXPECT_EQ(toDestination(vbs::Value(c.text), column).toString(), c.stored);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "cannot convert '" + std::string(c.text) + "' for the destination column COL: " + c.stored);
        }
    }
}

TEST(DestinationValues, RefuseWhatCannotBeConverted) {
    EXPECT_THROW(toDestination(vbs::Value("abc"), col(3)), std::runtime_error);
    EXPECT_THROW(toDestination(vbs::Value(40000.0), col(2)), std::runtime_error);
    EXPECT_THROW(toDestination(vbs::Value("1.5.5"), col(131, 0, true, 4)), std::runtime_error);
    EXPECT_THROW(toDestination(vbs::Value(1e40), col(131, 0, true, 4)), std::runtime_error);
    EXPECT_THROW(toDestination(vbs::Value("1E40"), col(131, 0, true, 4)), std::runtime_error);
    EXPECT_THROW(toDestination(vbs::Value("1E1000"), col(131, 0, true, 4)), std::runtime_error);
    EXPECT_THROW(toDestination(vbs::Value("12,345,678,901,234,567,890,123,456,789"), col(131, 0, true, 10)),
                 std::runtime_error);
    EXPECT_THROW(toDestination(vbs::Value::null(), col(130, 5, false)), std::runtime_error);
    try {
        toDestination(vbs::Value("x"), {"PAYMENTPERIOD", 2, 0, 0, 0, true});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot convert 'x' for the destination column PAYMENTPERIOD: it is not a number");
    }
}

// Each integer column takes its type's whole range and refuses one beyond either end:
// tinyint (UI1) 0 to 255, the one-byte signed type (I1) -128 to 127, smallint (I2), int (I4) and bigint (I8). A bigint comes to a
// script as a whole Decimal, which goes back exactly.
TEST(DestinationValues, IntegerColumnsTakeTheirWholeRangeAndNoMore) {
    struct Case {
        int type;
        vbs::Value in;
        std::string stored;  // "" when the value is refused
    };
    const Case cases[] = {
        {17, vbs::Value(std::int32_t{0}), "0"},
        {17, vbs::Value(std::int32_t{255}), "255"},
        {17, vbs::Value(std::int32_t{-1}), ""},
        {17, vbs::Value(std::int32_t{256}), ""},
        {16, vbs::Value(std::int32_t{-128}), "-128"},
        {16, vbs::Value(std::int32_t{127}), "127"},
        {16, vbs::Value(std::int32_t{-129}), ""},
        {16, vbs::Value(std::int32_t{128}), ""},
        {2, vbs::Value(std::int32_t{-32768}), "-32768"},
        {2, vbs::Value(std::int32_t{32767}), "32767"},
        {2, vbs::Value(std::int32_t{-32769}), ""},
        {2, vbs::Value(std::int32_t{32768}), ""},
        {3, vbs::Value(std::int32_t{-2147483647 - 1}), "-2147483648"},
        {3, vbs::Value(std::int32_t{2147483647}), "2147483647"},
        {3, vbs::Value(-2147483649.0), ""},
        {3, vbs::Value(2147483648.0), ""},
        {20, vbs::Value::decimal(-9223372036854775807LL - 1, 0), "-9223372036854775808"},
        {20, vbs::Value::decimal(9223372036854775807LL, 0), "9223372036854775807"},
        {20, vbs::Value(-9223372036854775808.0), "-9223372036854775808"},
        {20, vbs::Value(9210000000000000000.0), "9210000000000000000"},
        {20, vbs::Value(9223372036854775808.0), ""},
        {20, vbs::Value(-9223372036854777856.0), ""},  // the next double below -2^63
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + ": " + c.in.toString());
        if (c.stored.empty()) {
            EXPECT_THROW(toDestination(c.in, col(c.type)), std::runtime_error);
        } else {
            EXPECT_EQ(toDestination(c.in, col(c.type)).toString(), c.stored);
        }
    }
}

TEST(ScriptValues, DatabaseTypesBecomeTheirVariants) {
    tsql::Value key = tsql::Value::integer(12);
    key.setType({tsql::SqlType::Base::Numeric, 0, 18, 0});
    EXPECT_EQ(toScript(key).type(), vbs::Type::Decimal);
    tsql::Value number = tsql::Value::integer(5);
    number.setType({tsql::SqlType::Base::Int});
    EXPECT_EQ(toScript(number).type(), vbs::Type::Long);
    EXPECT_EQ(toScript(tsql::Value::bit(true)).type(), vbs::Type::Boolean);
    EXPECT_TRUE(toScript(tsql::Value::null()).isNull());
    EXPECT_EQ(toScript(tsql::Value::text("DE ")).str(), "DE ");
}

}  // namespace
