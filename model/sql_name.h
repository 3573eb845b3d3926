#pragma once
// Names that a package writes into the SQL text of its tasks: a database, table or column
// name in brackets, as T-SQL reads a name whatever characters it holds.
#include <string>
#include <string_view>

namespace dts {

// "[name]", each "]" of the name doubled, so the name reads back whole and never as SQL.
std::string bracketed(std::string_view name);

// The last part of an object name such as "[HYCommon].[dbo].[ADDRESS]" or "dbo.ADDRESS",
// without its brackets ("ADDRESS"); a doubled "]" inside brackets is one "]".
std::string lastNamePart(std::string_view objectName);

}  // namespace dts
