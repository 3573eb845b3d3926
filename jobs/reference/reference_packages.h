#pragma once
// The two reference data packages: common data (countries and transport carriers) and
// terms (payment and delivery terms). Each import only adds rows whose key is new.
#include "shell/data_tasks.h"
#include "shell/definition.h"

namespace quarn::jobs::reference {

// Quarn_ImportCommonData: the common reference data package.
const shell::PackageDefinition& commonDataPackage();
// Its Task_Sub3 and Task_Sub4.
shell::DataTaskDef countryTask();
shell::DataTaskDef transportCarrierTask();

// Quarn_ImportTermsData: the terms package.
const shell::PackageDefinition& termsPackage();
// Its Task_Sub2 and Task_Sub4.
shell::DataTaskDef paymentTermTask();
shell::DataTaskDef deliveryTermTask();

}  // namespace quarn::jobs::reference
