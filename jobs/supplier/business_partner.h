#pragma once
// The HYCommon table BUSINESSPARTNER as every package that binds it declares it: the
// column definitions of its writers (the supplier, sold-to and ship-to tasks) and of the
// address-link tasks that read it, and the lookup queries that find a partner's row by
// its ERP code. The supplier import defines the table; the customer and address-link
// packages take their columns and queries from here.
#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/data_tasks.h"

namespace quarn::jobs::business_partner {

// The table's name, as a data task's destination or source table.
inline constexpr std::string_view kTable = "BUSINESSPARTNER";

// The tasks that write the table. Each declares its own list of destination columns:
// its own set, its own order and, for the sold-to task, Unicode text (130) where the
// others declare text (129).
enum class Writer { Supplier, SoldTo, ShipTo };

// The destination columns of the writer, in its order (ordinals from 1).
std::vector<shell::ColumnDef> destinationColumns(Writer writer);

// The source columns of an address-link task: BUSINESSPARTNERID, then the address id
// column that it links ("POSTALADDRESSID" or "SHIPPINGADDRESSID").
std::vector<shell::ColumnDef> linkSourceColumns(std::string_view addressIdColumn);

// The key conditions of the lookups that find a partner's BUSINESSPARTNERID.
inline constexpr std::string_view kBySupplierCode = "WHERE KVQSUPPLIERCODE = ?";      // GetTargetBP (suppliers)
inline constexpr std::string_view kByCustomerCode = "WHERE KVQCUSTOMERCODE = ?";      // GetTargetBP, FindCustomerBP
inline constexpr std::string_view kBySupplierCodeInParens = "WHERE (KVQSUPPLIERCODE = ?)";  // FindSupplierBP

// "SELECT BUSINESSPARTNERID ", "FROM dbo.BUSINESSPARTNER ", then the key condition.
shell::Lines idQuery(std::string_view condition);

// The staged name and currency of a partner, by its ERP code (GetSourceBP, FindTempBP).
shell::Lines stagedPartnerQuery();

}  // namespace quarn::jobs::business_partner
