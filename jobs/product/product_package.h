#pragma once
// The product import package: units, manufacturers, sales and purchase products and
// the product details, written into the Tavelin database.
#include "shell/data_tasks.h"
#include "shell/definition.h"

namespace quarn::jobs::product {

const shell::PackageDefinition& productPackage();

// The data tasks, by their builders.
shell::DataTaskDef manufacturersTask();    // Task_Sub3
shell::DataTaskDef productDetailsTask();   // Task_Sub4
shell::DataTaskDef unitsTask();            // Task_Sub5
shell::DataTaskDef salesProductsTask();    // Task_Sub6
shell::DataTaskDef purchaseProductsTask(); // Task_Sub7

}  // namespace quarn::jobs::product
