#pragma once
#include "shell/data_tasks.h"
#include "shell/definition.h"

namespace quarn::jobs::customer {

// The customer import package: addresses, business partners and customers.
const shell::PackageDefinition& customerPackage();

// Task_Sub3: the customer postal addresses.
shell::DataTaskDef postalAddressTask();

}  // namespace quarn::jobs::customer
