#pragma once
// The HYCommon table ADDRESS as every task that writes it declares it: its destination
// columns, its insert and update queries with their query columns, and the lookups that
// find an address.
#include <vector>

#include "shell/data_tasks.h"

namespace quarn::shell::address {

std::vector<ColumnDef> destinationColumns();
Lines insertQuery();
Lines updateQuery();
std::vector<std::string_view> insertQueryColumns();
std::vector<std::string_view> updateQueryColumns();

// GetTargetAddress, GetSourceAddress and GetTargetAddressAlt, on the given connection.
std::vector<LookupDef> lookups(std::int32_t connectionId);

}  // namespace quarn::shell::address
