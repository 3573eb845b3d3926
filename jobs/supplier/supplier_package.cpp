// The supplier package: its global variables, connections, steps, constraints and task
// builders. Each data task reads tccom120 through a flat-file connection of its own.
#include "jobs/supplier/supplier_package.h"

#include "shell/log_tasks.h"

namespace quarn::jobs::supplier {

using namespace shell;
using CT = ConnectionTemplate;
using dts::Value;

const PackageDefinition& supplierPackage() {
    static const PackageDefinition def = {
        .jobLiteral = "Quarn_2.6_2_ImportSupplierData",
        .globalVariables =
            {
                // Stored without the closing angle bracket, as this package always had it.
                {"LogObj", Value::VarText("<not displayable")},
                {"Version", Value::VarText("2.6.0")},
            },
        .connections =
            {
                // ID, name, template, ERP table, "General Timeout"
                {2, "HYCommon Lookup", CT::FullSql},
                {27, "HYCommon (Addresses)", CT::FullSql, {}, true},
                {54, "HYCommon (BusinessPartners)", CT::FullSql},
                {50, "tccom120 (Suppliers)", CT::FlatFile, "tccom120"},
                {52, "tccom120 (Suppliers) (2)", CT::FlatFile, "tccom120"},
            },
        .steps =
            {
                {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1"},
                {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2"},
                {"Import_Supplier_Addresses", "Import Supplier Addresses", "DTSTask_DTSDataDrivenQueryTask_1"},
                {"Import_Supplier_BusinessPartners", "Import Supplier BusinessPartners",
                 "DTSTask_DTSDataDrivenQueryTask_3"},
            },
        .constraints =
            {
                // waiting step, the step that completes first
                {"CloseLogFile", "Import_Supplier_BusinessPartners"},
                {"Import_Supplier_Addresses", "CreateLogFile"},
                {"Import_Supplier_BusinessPartners", "Import_Supplier_Addresses"},
            },
        .tasks =
            {
                createLogFileTask(1),                               // Task_Sub1
                closeLogFileTask(2, "CloseLogFile", {1}, "LogObj"), // Task_Sub2: body one blank in, its stream named LogObj
                dataDrivenQueryTask(supplierAddressTask()),         // Task_Sub3
                dataDrivenQueryTask(supplierBusinessPartnerTask()), // Task_Sub4
            },
    };
    return def;
}

}  // namespace quarn::jobs::supplier
