#pragma once
// The business-partner staging package: each run drops and re-creates the HYCommon
// staging tables tempBUSINESSPARTNER and tempADDRESS, then loads every business partner
// of tccom100 and every address of tccom130 into them. The supplier, customer and
// product packages look partners and addresses up there by their ERP codes.
#include "shell/data_tasks.h"
#include "shell/definition.h"

namespace quarn::jobs::staging {

// Quarn_ImportBPData: the staging package.
const shell::PackageDefinition& stagingPackage();

// The SQL texts of the two create-table tasks (Task_Sub3 and Task_Sub5), four batches
// each, separated by lines "GO".
shell::Lines tempBusinessPartnerTable();
shell::Lines tempAddressTable();

// The two loads: Task_Sub4 (tccom100 into tempBUSINESSPARTNER) and Task_Sub6 (tccom130
// into tempADDRESS).
shell::DataTaskDef businessPartnerLoad();
shell::DataTaskDef addressLoad();

}  // namespace quarn::jobs::staging
