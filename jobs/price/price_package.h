#pragma once
// The product price package: it reads the ERP's item sales file and appends a row to the
// Quendra price history whenever a product's sales price differs from the latest price
// stored for it in the home currency.
#include <vector>

#include "shell/command_line.h"
#include "shell/data_tasks.h"
#include "shell/definition.h"

namespace quarn::jobs::price {

// Quarn_2.6_2_ImportProductPriceData: the price package.
const shell::PackageDefinition& pricePackage();

// The price generator's option beyond the common ones: /QUENDRA, the Quendra database.
std::vector<shell::ExtraOption> priceOptions();

// Task_Sub1: the product price data pump, with its lookups and its transformation.
shell::DataTaskDef productPriceTask();

// The scripts of the package's ActiveX-script tasks, after their three header lines.
// Task_Sub2: sets HomeCurrency back to "<none>" at the start of every run.
shell::Lines resetGlobalsScript();
// Task_Sub3: empties or creates the log folder (two levels at most) and opens the
// exception log into LogObj.
shell::Lines priceLogFileScript(const shell::GeneratorSettings& settings);

}  // namespace quarn::jobs::price
