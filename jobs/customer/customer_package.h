#pragma once
#include "shell/data_tasks.h"
#include "shell/definition.h"

namespace quarn::jobs::customer {

// The customer import package: addresses, business partners and customers.
const shell::PackageDefinition& customerPackage();

// A transformation script of the customer package: the step constant, `Main` (with any
// functions of its own), then CheckRequiredFields and LogException, each behind its
// comment lines and indented 3, 7 and 11 blanks by nesting level.
shell::ScriptDef customerScript(std::string_view step, shell::Lines main);

// The end of a `Main` that writes a row found by a lookup: the update query when the
// flag variable is True, else the insert query; then "End Function".
shell::Lines endInsertOrUpdate(std::string_view foundVariable);

// The six data tasks, by their builders.
shell::DataTaskDef postalAddressTask();            // Task_Sub3
shell::DataTaskDef soldToBusinessPartnerTask();    // Task_Sub4
shell::DataTaskDef deliveryAddressTask();          // Task_Sub5
shell::DataTaskDef shipToBusinessPartnerTask();    // Task_Sub6
shell::DataTaskDef soldToCustomerTask();           // Task_Sub7
shell::DataTaskDef shipToCustomerTask();           // Task_Sub8

}  // namespace quarn::jobs::customer
