#pragma once
// Names that a package writes into the SQL text of its tasks: a database, table or column
// name in brackets, as T-SQL reads a name whatever characters it holds.
#include <string>
#include <string_view>

namespace dts {

// "[name]", each "]" of the name doubled, so the name reads back whole and never as SQL.
std::string bracketed(std::string_view name);

// The last part of an object name such as "[HYCommon].[dbo].[ADDRESS]" or "dbo.ADDRESS",
// without its brackets ("ADDRESS"), read as the server reads a name (quarn::text::objectNameParts);
// text that reads as no name is taken whole, so that what fails on it names it as written.
std::string lastNamePart(std::string_view objectName);

}  // namespace dts
