// Conversion of values to what a column of a given SQL Server type stores, with
// SQL Server's refusals (too long, Null, overflow, unconvertible text).
#pragma once

#include "types/decimal_facts.h"
#include "types/server_limits.h"
#include "types/stored.h"
#include "text/utf8.h"
#include "tsql/value.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3_value;
struct sqlite3_context;

namespace tsql::detail {

enum class Purpose {
    Compare,  // compared with a column: converted, never refused for length
    Assign,   // written to a column: padded, refused when it does not fit
    Convert,  // CAST / CONVERT: text cut to the length, no Null check
};

struct Target {
    SqlType type;
    Purpose purpose = Purpose::Compare;
    bool nullable = true;
    bool update = false;  // the statement is an UPDATE (for the Null message)
    std::string column;
    std::string table;    // "catalog.dbo.TABLE" as SQL Server names it in messages
    // The SQL Server type of the value, when the statement tells it (a column, a literal, a
    // CAST, an expression of a known type, converted or written into a column); Unknown for a
    // caller's value. It decides what SQL Server's rules decide by the type: a number is read
    // as that type, money is rounded to a whole number where another fraction is cut, a
    // datetime becomes the server's text.
    SqlType from;
    // The value comes from exact arithmetic scaled, as the exact functions hand numbers on
    // (its digits at the scale of `from`; see ExactOperation).
    bool scaled = false;
};

// A number as text, as the server makes text of it wherever a statement converts one (CAST,
// CONVERT, a number written into a text column, a number taken by a text function): whole
// numbers and decimals with their digits at their scale ("-1.50"), money with two decimals
// rounded, float and real in six significant digits ("1.23457e+006"). A caller's float of no
// declared type keeps the fifteen digits the provider gives it.
std::string numberText(const Value& v);

// Whether the character is one of the currency signs that money reads before its number (in
// text and in a money constant, `$12`): $, ¢, £, ¤, ¥, the signs U+20A0 to U+20B1 (€ among
// them) and the other signs the server's table of currency symbols lists.
bool currencySign(char32_t c);

// Throws tsql::Error with SQL Server's message when the value cannot become the target.
Stored store(const Value& value, const Target& target);

// Null for the target, as store() takes it: throws as store() does for a column that
// does not allow nulls.
void storeNull(const Target& target);

// Text for a target of no type or a text type, written into `out` (whose buffer is reused)
// as store() would give it; false, with nothing written, for targets of other types.
// Throws as store() does.
bool storeText(std::string_view text, const Target& target, std::string& out);

// A value as SQLite gives it, read as `type` (Unknown: by its storage class).
Value fromSqlite(sqlite3_value* v, const SqlType& type);
// A stored value as the result of an SQL function.
void resultStored(sqlite3_context* ctx, const Stored& s);

// Number of characters of UTF-8 text, and the byte offset of character n, by the rule that
// the script host and the runner count by as well (text/utf8.h).
using quarn::text::byteOfChar;
using quarn::text::charCount;
// The same as a text type counts: Unicode text in UTF-16 code units (text/utf8.h).
using quarn::text::byteOfUnit;
using quarn::text::unitCount;

// Target encoded into one text (for the SQL functions that coerce expressions) and back.
std::string encodeTarget(const Target& t);
Target decodeTarget(const std::string& s);

// ROUND(value, length) of a value of `type` (Unknown: by its storage class), half away from
// zero, a negative length left of the point; the result keeps the type and its scale. Throws
// SQL Server's overflow error when the type cannot hold the result.
// With `truncate` the digits beyond the length are cut instead (ROUND's third argument).
Stored roundNumber(sqlite3_value* value, std::int64_t length, const SqlType& type, bool truncate = false);

// Text read as a datetime as SQL Server reads it (language us_english, month before day);
// throws tsql::Error with the server's message for text that is no date, or a date beyond
// datetime's range or the calendar.
DateTime readDateTime(std::string_view text);

// A datetime made smalldatetime, in place: rounded to the minute (29.998 seconds down, 29.999
// up); false when that leaves the type's range, 1900-01-01 00:00 to 2079-06-06 23:59.
bool toSmallDateTime(DateTime& dt);

// The refusal of an OBJECTPROPERTY property that the layer does not carry (it carries IsUserTable).
std::string objectPropertyRefused(std::string_view property);

// SQL literal text of a stored value.
std::string sqlLiteral(const Stored& s);

}  // namespace tsql::detail
