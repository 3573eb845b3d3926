#pragma once
// The currency package: it clears the home and Euro flags of the currencies, takes the
// home currency, the Euro currency and the sales rate type from the ERP company file,
// inserts or updates the currencies and the home currency's sales rates, and derives
// the expiry date of every open rate.
#include "shell/data_tasks.h"
#include "shell/definition.h"

namespace quarn::jobs::currency {

// Quarn_ImportCurrencyData: the currency package.
const shell::PackageDefinition& currencyPackage();

// Task_Sub3: the sales rates of the home currency (tcmcs008 into CURRENCYRATE).
shell::DataTaskDef salesRateTask();
// Task_Sub4: the company settings (tcemm170 into the global variables).
shell::DataTaskDef companySettingsTask();
// Task_Sub5: the currencies (tcmcs002 into CURRENCY).
shell::DataTaskDef currencyTableTask();

// The statements of the two ExecuteSQL tasks, line by line.
shell::Lines expiryDateStatement();
shell::Lines flagResetStatement();

}  // namespace quarn::jobs::currency
