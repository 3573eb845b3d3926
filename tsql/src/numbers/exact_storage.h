// The exact digits of numeric and money values: read from text and from doubles, rounded
// from one scale to another, written as text, and carried through SQLite in the storage
// class that keeps them whole.
#pragma once

#include "types/decimal_facts.h"
#include "types/stored.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_value;

namespace tsql::detail {

// An exact decimal number: its digits unscaled and the count of them after the point.
struct Decimal {
    Int128 unscaled = 0;
    int scale = 0;
};

// Text of digits with an optional sign and point (blanks around them ignored) as its decimal;
// false for other text and for more than 38 digits.
bool parseDecimal(std::string_view text, Decimal& out);
// The same text of any number of digits, with an exponent too ("-1234.5", "1.5e-7", "2E+3"),
// unscaled at `scale` (0 to 38) decimals, rounded half away from zero by every digit it is
// written with: the digits down to the scale, one more where the next is 5 or more. False for
// other text and where the result leaves 38 digits.
bool parseDecimalAt(std::string_view text, int scale, Int128& out);
// A double as the decimal number of its `digits` significant digits; by default the
// kDoubleDigits it holds for certain. 2.00005, which the binary form holds as
// 2.0000499999999998..., is 2.00005 here, so a value rounded from it lands where the number
// as written lands.
Decimal heldDecimal(double f, int digits = kDoubleDigits);
// The double nearest a decimal of any scale.
double decimalDouble(const Decimal& d);

// The decimal unscaled at `scale`: rounded half away from zero where it has more decimals,
// false where the added ones take it beyond 38 digits.
bool atScale(const Decimal& d, int scale, Int128& out);
// An unscaled number at `from` decimals brought to `to` decimals: rounded half away from zero
// when digits go (the caller keeps added digits within 38).
Int128 rescale(Int128 v, int from, int to);
// v * 10^n, false when the result leaves 38 digits.
bool scaledUp(Int128 v, int n, Int128& out);

// How an exact number (numeric, money) travels through SQLite: a whole number as an integer,
// another as the double that reads back as the same digits, and a number of more digits
// than a double holds as the text of its digits. exactStored() gives the form of a value of
// `type` (unscaled at its scale); exactFromSqlite() reads any of the forms back, unscaled at
// the type's scale, false when it leaves what the type can carry (more than 38 digits).
// Money travels as its ten-thousandths in a 64-bit integer, whose order is SQLite's own, so
// that a money column's index serves its compares; a file written before keeps doubles and
// the text of digits, which read as the money values they stood for.
Stored exactStored(Int128 unscaled, const SqlType& type);
bool exactFromSqlite(sqlite3_value* v, const SqlType& type, Int128& unscaled);
// The digits of a number within money's range as written in text ("-12.3456"; no blanks,
// no exponent), as ten-thousandths; false for any other text.
bool moneyDigitsText(std::string_view text, Int128& ticks);
// The message that refuses a text or blob held where a money value belongs; `where` names the
// place it is stored at ("in row 3 of column 'M' of table 'T'") where that is known.
std::string notMoneyMessage(std::string_view stored, bool blob, const std::string& where = {});
// Whether a message is notMoneyMessage's for a value whose place it does not name.
bool unplacedNotMoney(std::string_view message);
// The exact value of a double at `scale` decimals (0 to 18), rounded to the nearest and a
// tie to even, as printf's "%.*f" rounds it, where that has at most kDoubleDigits digits;
// beyond them the shortest decimal that reads back as f, rounded at the scale. False when
// that leaves 64 bits or f is no finite number. This is how
// a money or numeric(<=18) column's double reads as its digits.
bool scaledFromDouble(double f, int scale, std::int64_t& unscaled);
// "-12.30": the digits of an unscaled number at a scale.
std::string exactText(Int128 unscaled, int scale);
// The same written into `buf` (at least kExactTextSize characters), without a terminator;
// returns the number of characters.
inline constexpr std::size_t kExactTextSize = 48;
std::size_t writeExactText(Int128 unscaled, int scale, char* buf);

}  // namespace tsql::detail
