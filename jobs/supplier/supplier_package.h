#pragma once
// The supplier import package: the supplier addresses and business partners of the ERP
// export file tccom120, completed from the staged addresses and partners.
#include "shell/data_tasks.h"
#include "shell/definition.h"

namespace quarn::jobs::supplier {

// Quarn_ImportSupplierData: the package definition.
const shell::PackageDefinition& supplierPackage();

// Task_Sub3: the supplier addresses into ADDRESS.
shell::DataTaskDef supplierAddressTask();
// Task_Sub4: the supplier business partners into BUSINESSPARTNER.
shell::DataTaskDef supplierBusinessPartnerTask();

}  // namespace quarn::jobs::supplier
