// The currency package: global variables, connections, steps, the chain of constraints
// and the task builders. Steps are created in an order other than the run order; the
// constraints alone make the chain log file, flag reset, company settings, currencies,
// sales rates, expiry dates, log close. Every constraint fires on completion, so a
// failed step does not stop the chain.
#include "jobs/currency/currency_package.h"

#include "shell/log_tasks.h"

namespace quarn::jobs::currency {

using namespace shell;
using CT = ConnectionTemplate;
using dts::Value;

namespace {

constexpr std::int32_t kLookupConnection = 2;  // "HYCommon Lookup"

std::vector<GlobalVariableDef> globalVariables() {
    auto shared = importGlobalVariables();  // LogObj, Version
    return {
        shared.front(),
        {"HomeCurrency", Value::VarText("<none>")},
        {"EuroCurrency", Value::VarText("<none>")},
        {"SalesRateType", Value::VarText("<none>")},
        shared.back(),
    };
}

}  // namespace

Lines flagResetStatement() { return {"UPDATE CURRENCY SET HOMECURRENCY=0, EURO=0"}; }

// Every open rate (no expiry date yet, or the open end 2099-12-31) ends the day before
// the next later rate of its currency, or stays open; a closed rate keeps its date.
Lines expiryDateStatement() {
    return {
        "UPDATE CURRENCYRATE SET EXPIRYDATE =",
        "CASE",
        "WHEN (EXPIRYDATE IS NULL) OR (EXPIRYDATE = '20991231') THEN",
        "   CASE WHEN EXISTS",
        "       (SELECT EXPIRYDATE FROM CURRENCYRATE cr",
        "        WHERE cr.CURRENCYCODE = CURRENCYRATE.CURRENCYCODE AND",
        "                  cr.EFFECTIVEDATE > CURRENCYRATE.EFFECTIVEDATE)",
        "   THEN",
        "       (SELECT MIN(EFFECTIVEDATE)-1 FROM CURRENCYRATE cr2",
        "        WHERE cr2.CURRENCYCODE = CURRENCYRATE.CURRENCYCODE AND",
        "                  cr2.EFFECTIVEDATE > CURRENCYRATE.EFFECTIVEDATE)",
        "   ELSE",
        "       '20991231'",
        "   END ",
        "ELSE",
        "   EXPIRYDATE",
        "END",
    };
}

const PackageDefinition& currencyPackage() {
    static const PackageDefinition def = {
        .jobLiteral = "Quarn_2.6_2_ImportCurrencyData",
        .globalVariables = globalVariables(),
        .connections =
            {
                // ID, name, template, ERP table
                {2, "HYCommon Lookup", CT::FullSql},  // every lookup, both ExecuteSQL tasks
                {23, "HYCommon (Currencies - Dummy connection)", CT::FullSql},  // the company pump writes no row
                {6, "HYCommon (Currencies)", CT::FullSql},
                {9, "HYCommon (Currency Rates)", CT::FullSql},
                {20, "tcemm170 (Companies)", CT::FlatFile, "tcemm170"},
                {4, "tcmcs002 (Currencies)", CT::FlatFile, "tcmcs002"},
                {10, "tcmcs008 (Currency Rates)", CT::FlatFile, "tcmcs008"},
            },
        .steps =
            {
                // name, description, task, CloseConnection
                {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1"},
                {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2"},
                {"Import_Currency_Rates", "Import Currency Rates", "DTSTask_DTSDataDrivenQueryTask_1"},
                {"Import_Company_data", "Import Company data", "DTSTask_DTSDataPumpTask_4", true},
                {"Import_Currencies", "Import Currencies", "DTSTask_DTSDataDrivenQueryTask_2"},
                {"DTSStep_DTSExecuteSQLTask_1", "Set expiry dates", "DTSTask_DTSExecuteSQLTask_1"},
                {"DTSStep_DTSExecuteSQLTask_2", "Clear Home/Euro flags", "DTSTask_DTSExecuteSQLTask_2"},
            },
        .constraints =
            {
                // waiting step, the step that completes first
                {"CloseLogFile", "DTSStep_DTSExecuteSQLTask_1"},
                {"Import_Currency_Rates", "Import_Currencies"},
                {"Import_Company_data", "DTSStep_DTSExecuteSQLTask_2"},
                {"Import_Currencies", "Import_Company_data"},
                {"DTSStep_DTSExecuteSQLTask_1", "Import_Currency_Rates"},
                {"DTSStep_DTSExecuteSQLTask_2", "CreateLogFile"},
            },
        .tasks =
            {
                createLogFileTask(1),                                              // Task_Sub1
                closeLogFileTask(2),                                               // Task_Sub2
                dataDrivenQueryTask(salesRateTask()),                              // Task_Sub3
                dataPumpTask(companySettingsTask()),                               // Task_Sub4
                dataDrivenQueryTask(currencyTableTask()),                          // Task_Sub5
                executeSqlTask(1, "Set expiry dates", kLookupConnection, expiryDateStatement()),      // Task_Sub6
                executeSqlTask(2, "Clear Home/Euro flags", kLookupConnection, flagResetStatement()),  // Task_Sub7
            },
    };
    return def;
}

}  // namespace quarn::jobs::currency
