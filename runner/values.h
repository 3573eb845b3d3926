#pragma once
// Values crossing between the scripts and the databases.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tsql/value.h"
#include "vbs/vbs.h"

namespace quarn::runner {

// A database value as a script sees it: numeric -> Decimal, int -> Long, bit -> Boolean,
// datetime -> Date, text -> String, NULL -> Null.
vbs::Value toScript(const tsql::Value& v);

// A destination column's metadata, as the transformation declares it.
struct ColumnMeta {
    std::string name;
    std::int32_t dataType = 0;  // OLE DB type indicator
    std::int32_t size = 0;      // characters, for text
    std::int32_t precision = 0;
    std::int32_t numericScale = 0;
    bool nullable = true;
    bool key = false;  // belongs to the destination table's primary key or a unique index
    // The destination table's column holds Unicode text (nchar, nvarchar): its size counts
    // UTF-16 code units, as the database checks it, so a character beyond U+FFFF takes two.
    bool unicode = false;
};

// Converts a script value for a destination column as a script transformation with
// TransformFlags 63 does: text longer than the column is cut to its size, decimals of a
// number bound to an integer column are dropped, a number for a numeric column is rounded
// to the column's scale half away from zero (as the database rounds), values take the
// column's type. Text is read as a number or a date, and a number or a date written as text,
// as English (1033) writes them, whatever the run's locale and whatever thread converts: the
// ERP's exports write numbers with "." and the destination connections read and write values
// in that locale ("Locale Identifier" 1033), so that a run in German stores what a run in
// English stores. A script's own conversions (CDbl) follow the run's locale (the packages'
// StrToNum reads an export's "." under either).
// A conversion that fails throws std::runtime_error naming the column.
// Text too long for a column by which rows are found is refused instead of cut, since the
// cut would store another key: a key column, or a column given a text that the row's
// lookups were run with (`lookupKeys`; the task finds its rows by it, as the product
// tasks find a product by part number and company).
tsql::Value toDestination(const vbs::Value& v, const ColumnMeta& column, std::span<const std::string> lookupKeys = {});

// What toDestination gives for a String bound to a text column, without a copy: a view of
// the script value's own text (cut to the column's size, refused as there). Nullopt for
// other values and columns, which toDestination converts.
std::optional<std::string_view> destinationText(const vbs::Value& v, const ColumnMeta& column,
                                                std::span<const std::string> lookupKeys = {});

// A script value for a query parameter or lookup key, by its own type.
tsql::Value toParameter(const vbs::Value& v);

// A source field as a script sees it (text, or Null when empty), written into the value that
// the source row holds: its text buffer serves row after row.
inline void setFieldValue(vbs::Value& value, bool null, const std::string& text) {
    if (null) value.setNull();
    else value.setText(text);
}

}  // namespace quarn::runner
