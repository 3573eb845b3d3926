// Values and SQL Server column types as the SQL layer hands them to its callers.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tsql {

// A whole number of up to 38 decimal digits: the unscaled digits of a numeric value.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// Every failure of the SQL layer: one line naming what failed and why.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure of the database itself, not of the statement or of its values: its file cannot
// be read or written (read-only, an I/O error, a full disk, a damaged page, a file that is
// no database, no memory). Every further statement on it would fail alike. The message
// names the database, its file and why.
class DatabaseFault : public Error {
public:
    using Error::Error;
};

// A SQL Server data type with its length (characters) or precision/scale.
struct SqlType {
    enum class Base {
        Unknown,
        Bit, TinyInt, SmallInt, Int, BigInt,
        Numeric, Money, Float, Real,
        Char, NChar, VarChar, NVarChar, Text, NText,
        DateTime, SmallDateTime,
    };
    Base base = Base::Unknown;
    int length = 0;     // characters, for the text types
    int precision = 0;  // numeric / money
    int scale = 0;

    bool isText() const;
    bool isFixedText() const { return base == Base::Char || base == Base::NChar; }
    // Unicode text (nchar, nvarchar, ntext, an N'' literal): its characters count in UTF-16
    // code units, and the collation compares it by its Unicode rules (TSQL_N). Text of the
    // other types met by it is converted to it, as the server converts varchar to nvarchar.
    bool isUnicodeText() const { return base == Base::NChar || base == Base::NVarChar || base == Base::NText; }
    bool isInteger() const;   // bit, tinyint ... bigint
    bool isExact() const { return base == Base::Numeric || base == Base::Money; }
    bool isApprox() const { return base == Base::Float || base == Base::Real; }
    bool isNumber() const { return isInteger() || isExact() || isApprox(); }
    bool isDateTime() const { return base == Base::DateTime || base == Base::SmallDateTime; }
    bool known() const { return base != Base::Unknown; }
    // "numeric(18,0)", "nchar(3)", "int" ...
    std::string name() const;
    // The type of a name as T-SQL writes it ("nvarchar", "NUMERIC", "datetime"), nullopt when unknown.
    static std::optional<Base> baseFromName(std::string_view name);
    friend bool operator==(const SqlType&, const SqlType&) = default;
};

// A moment as SQL Server's datetime keeps it: milliseconds in steps of 1/300 s.
struct DateTime {
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;

    // "YYYY-MM-DD HH:MM:SS.fff": the form the database stores, which sorts as the moments do.
    std::string text() const;
    // Reads text as SQL Server reads it with its default language (us_english, month first):
    // 'YYYYMMDD', 'YYYY-MM-DD' (also with '/' or '.'), 'M/D/YYYY' and 'M/D/YY' (also with '-'
    // or '.'; a two-digit year is 1950 to 2049), and the month by its name in the server's
    // alphabetic forms ('Jan 2 2003', 'January 2, 2003', '2 Jan 03', 'April 2003' on the 1st,
    // '2003 APR 15', '2003 15 apr'), each optionally followed by a time 'h:mm[:ss[.fff]]' (or
    // ':fff', thousandths) with or without AM/PM (or 'T' and the time after 'YYYY-MM-DD'); a
    // time alone is on 1900-01-01, and so is empty text (midnight).
    enum class Reading { Ok, Syntax, OutOfRange };
    // Syntax: no date as written; OutOfRange: a date as written, but not in the calendar
    // or not within 1753-01-01 .. 9999-12-31.
    static Reading read(std::string_view text, DateTime& out);
    // read() when the text is a valid moment, nullopt otherwise.
    static std::optional<DateTime> parse(std::string_view text);
    // Days since 1899-12-30 with the time as fraction (an OLE Automation date).
    double toOleDate() const;
    static DateTime fromOleDate(double oleDate);
    // Whole days added (negative: earlier), time of day kept.
    DateTime addDays(std::int64_t days) const;
    DateTime addMilliseconds(std::int64_t ms) const;
    // Now, in local time.
    static DateTime now();
    bool valid() const;  // a real calendar moment within 1753-01-01 .. 9999-12-31
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// One value read from or bound to a statement. A value read from a table column
// carries that column's SQL Server type; other values carry SqlType::Base::Unknown.
class Value {
public:
    enum class Kind { Null, Integer, Float, Decimal, Text, DateTime, Bit };

    Value() = default;
    static Value null() { return {}; }
    static Value integer(std::int64_t v);
    static Value real(double v);
    // unscaled / 10^scale, e.g. decimal(12345, 2) is 123.45
    static Value decimal(std::int64_t unscaled, int scale);
    // The same for up to 38 digits (the numeric results of arithmetic and SUM).
    static Value wideDecimal(Int128 unscaled, int scale);
    static Value text(std::string v);
    static Value dateTime(const tsql::DateTime& v);
    static Value bit(bool v);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    const SqlType& type() const { return type_; }
    void setType(const SqlType& t) { type_ = t; }

    // Integer, Bit (0/1), Decimal (unscaled, when it fits)
    std::int64_t asInteger() const { return static_cast<std::int64_t>(n_); }
    Int128 unscaled() const { return n_; }          // Decimal: all its digits; Integer, Bit: the number
    int decimalScale() const { return scale_; }
    double asDouble() const;                        // any number
    const std::string& asText() const { return s_; }
    const tsql::DateTime& asDateTime() const { return dt_; }
    bool asBit() const { return n_ != 0; }
    // Text of the value as SQL Server would show it: "123.45", "2003-01-31 00:00:00.000", "1".
    std::string toString() const;

    friend bool operator==(const Value&, const Value&);

private:
    Kind kind_ = Kind::Null;
    SqlType type_{};
    Int128 n_ = 0;  // Integer, Bit: the number; Decimal: its digits unscaled
    int scale_ = 0;
    double f_ = 0;
    std::string s_;
    tsql::DateTime dt_{};
};

// The number at `scale` decimals, rounded half away from zero as a value written to a
// numeric column is rounded (1.23456789 at scale 4 is 1.2346, -2.00005 is -2.0001):
// integers, decimals and text written as a decimal number by their exact digits (text by
// every digit it has, however many, and an exponent: "1.5e-7"), a double by the 15
// significant digits it holds. Nullopt for text that is no decimal number, for other kinds,
// and for a result beyond 38 digits.
std::optional<Value> roundDecimal(const Value& v, int scale);

// Comparison as SQL Server's default collation makes it: case ignored, trailing blanks ignored,
// accents counted after the letters ("eclair" < "éclair" < "egg").
int compareText(std::string_view a, std::string_view b);

// The same for Unicode text (nchar, nvarchar, ntext, N'' literals, and text compared with
// them), as the server compares it by the Windows rules: a hyphen or an apostrophe weighs
// only where the letters and their accents agree ("coop" < "co-op" < "coops"), and ß, æ and
// œ compare as ss, ae and oe ("Straße" = "strasse").
int compareUnicodeText(std::string_view a, std::string_view b);

// Text of decimal digits after an optional minus, and nothing else, as a whole number from
// `lo` to `hi`. Nullopt for any other text (empty, blanks, a sign of plus, a fraction).
std::optional<long long> wholeNumber(std::string_view text, long long lo, long long hi);

}  // namespace tsql
