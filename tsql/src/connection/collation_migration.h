// A database file of an earlier order of the collations brought to this one, once, when it is
// first opened (see kCollationOrder in collation_migration.cpp).
#pragma once

#include "connection/database_impl.h"

namespace tsql {

// Declares the Unicode text columns in their collation and rebuilds the indexes of a file whose
// order is older than this layer's, in one transaction; nothing for a file of this order.
void rebuildIndexesOfAnOlderOrder(Database::Impl& impl);

}  // namespace tsql
