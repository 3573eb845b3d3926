// Money columns: a database file whose money columns keep the forms of before (doubles, and
// the text of the digits that no double carries) brought to money's form of now, its
// ten-thousandths in an integer, once, when the file is first opened; and a stored value that
// is no money value named where it stands.
#pragma once

#include "connection/database_impl.h"

namespace tsql {

// Declares each money column still declared REAL anew and writes each of its values as
// its ten-thousandths, its DEFAULT too, in one transaction; nothing for a file without such
// columns. A stored value that is no money value is kept as it is (reading it fails, naming it).
void keepMoneyAsTenThousandths(Database::Impl& impl);

}  // namespace tsql
