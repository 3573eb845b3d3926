// Unique indexes across a change of the rules that compare text.
//
// When a database file is brought to a newer order of its collations (collation_migration.h),
// keys that were different under the former rules may compare equal under the new ones
// (N'Strasse' and N'Straße' once ß became ss). Such a unique index cannot be rebuilt in the new
// order; it is rebuilt under its former rule instead, so that the file opens with every row
// kept, and stays so until the keys are mended: then, the next time the file is opened, it is
// rebuilt under the rule of its columns.
#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace tsql::detail {

// Rebuilds every index of the file in the collations' current order; a unique index whose
// keys now compare equal is rebuilt under its former rule: its Unicode text columns compared
// as text that is not Unicode (the rule before TSQL_N), or where that finds equal keys too,
// its text compared byte for byte. Runs inside the caller's transaction; throws Error.
void rebuildIndexesInOrder(sqlite3* db);

// Each unique index kept under a former rule is rebuilt under its columns' rule once its keys
// allow it; for each that cannot be yet, one line naming the table, the index and the keys
// that compare equal, so that they can be mended. `catalog` names the database in the lines.
std::vector<std::string> mendKeptIndexes(sqlite3* db, const std::string& catalog);

}  // namespace tsql::detail
