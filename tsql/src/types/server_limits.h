// The limits of SQL Server's types that the layer keeps as the server keeps them, stated once.
#pragma once

#include "tsql/value.h"

namespace tsql::detail {

// The most digits of a numeric (decimal): its precision, and the digits an exact result keeps.
inline constexpr int kMaxPrecision = 38;

// The most characters text of a type that is not (max) holds: 8000 bytes, which varchar's code
// page fills with as many characters and nvarchar's UTF-16 with half as many.
inline constexpr int kTextMost = 8000;
inline constexpr int kTextMostUnicode = 4000;

// The most characters (UTF-16 units) of a name: a table, column, constraint, index or alias.
inline constexpr std::size_t kMaxNameLength = 128;

// The most rows one INSERT ... VALUES writes.
inline constexpr std::size_t kMaxInsertRows = 1000;

// The most levels CASE expressions nest in one another (SQL Server's message 125).
inline constexpr int kMaxCaseNesting = 10;

// The most characters of a text type of a length (char, varchar, nchar, nvarchar).
inline int textMost(const SqlType& t) { return t.isUnicodeText() ? kTextMostUnicode : kTextMost; }

}  // namespace tsql::detail
