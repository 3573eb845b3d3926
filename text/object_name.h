#pragma once
// An object's name written as text, read as the server reads it where a function takes a
// name (OBJECT_ID('[dbo].[T]')) and where a package names a table: up to four parts
// (server.database.schema.object) apart by '.', each in brackets ("]]" for a "]" of the
// name), in double quotes ('""' for a '"'), or as it stands up to the next '.'.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::text {

// The parts of a name, its object last: "[HYCommon]..[ADDRESS]" gives "HYCommon", "",
// "ADDRESS" (a part left out is empty). Nullopt for text that is no name: a bracket or a
// quote not closed, anything but '.' after one that closes, more than four parts, or no
// object part.
std::optional<std::vector<std::string>> objectNameParts(std::string_view name);

}  // namespace quarn::text
