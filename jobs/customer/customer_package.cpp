/*
 * Assembles the customer import package and the two helpers its transformation scripts share. The
 * package holds thirteen connections: HYCommon SQL connections plus flat-file connections for
 * tccom110 and tccom111, each task reaching them by its own ids. Its seven constraints chain the
 * eight steps: log file, postal addresses, delivery addresses, sold-to and ship-to partners,
 * sold-to and ship-to customers, then closing the log file. Addresses are therefore written before
 * the partner tasks look them up, and partners before the customer tasks. customerScript and
 * endInsertOrUpdate are the common frame of each task's script.
 */
#include "jobs/customer/customer_package.h"

#include "shell/data_tasks.h"
#include "shell/log_tasks.h"

namespace quarn::jobs::customer {

using namespace shell;
using CT = ConnectionTemplate;

// Built once on first call as a function-local static, so the returned reference stays valid for
// the rest of the program. The task list follows the Task_Sub numbering, not the order in which
// the steps run.
const PackageDefinition& customerPackage() {
    static const PackageDefinition def = {
        .jobLiteral = "Quarn_2.6_2_ImportCustomerData",
        .globalVariables = importGlobalVariables(),
        .connections =
            {
                // ID, name, template, ERP table, "General Timeout"
                {2, "HYCommon Lookup", CT::FullSql},
                {27, "HYCommon (Addresses)", CT::FullSql, {}, true},
                {59, "HYCommon (Addresses) (2)", CT::FullSql},
                {54, "HYCommon (BusinessPartners)", CT::FullSql},
                {65, "HYCommon (BusinessPartners) (2)", CT::FullSql},
                {70, "HYCommon (Customers)", CT::FullSql},
                {74, "HYCommon (Customers) (2)", CT::FullSql},
                {55, "tccom110 (Customers / Sold-to BPs)", CT::FlatFile, "tccom110"},
                {61, "tccom111 (Customers / Shipped-to BPs)", CT::FlatFile, "tccom111"},
                {57, "tccom110 (Customers / Sold-to BPs) (2)", CT::FlatFile, "tccom110"},
                {66, "tccom111 (Customers / Ship-to BPs) (2)", CT::FlatFile, "tccom111"},
                {68, "tccom110 (Customers / Sold-to BPs) (3)", CT::FlatFile, "tccom110"},
                {72, "tccom111 (Customers / Ship-to BPs) (3)", CT::FlatFile, "tccom111"},
            },
        .steps =
            {
                {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1"},
                {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2"},
                {"Import_Customer_Postal_Addresses", "Import Customer Postal Addresses",
                 "DTSTask_DTSDataDrivenQueryTask_1"},
                {"Import_Sold-to_BusinessPartners", "Import Sold-to BusinessPartners",
                 "DTSTask_DTSDataDrivenQueryTask_3"},
                {"Import_Customer_Delivery_Addresses", "Import Customer Delivery Addresses",
                 "DTSTask_DTSDataDrivenQueryTask_2"},
                {"Import_Ship-to_BusinessPartners", "Import Ship-to BusinessPartners",
                 "DTSTask_DTSDataDrivenQueryTask_4"},
                {"Import_Customers_(Sold-to_BPs)", "Import Customers (Sold-to BPs)",
                 "DTSTask_DTSDataDrivenQueryTask_5"},
                {"Import_Customers_(Ship-to_BPs)", "Import Customers (Ship-to BPs)",
                 "DTSTask_DTSDataDrivenQueryTask_6"},
            },
        .constraints =
            {
                {"CloseLogFile", "Import_Customers_(Ship-to_BPs)"},
                {"Import_Customer_Postal_Addresses", "CreateLogFile"},
                {"Import_Sold-to_BusinessPartners", "Import_Customer_Delivery_Addresses"},
                {"Import_Customer_Delivery_Addresses", "Import_Customer_Postal_Addresses"},
                {"Import_Ship-to_BusinessPartners", "Import_Sold-to_BusinessPartners"},
                {"Import_Customers_(Sold-to_BPs)", "Import_Ship-to_BusinessPartners"},
                {"Import_Customers_(Ship-to_BPs)", "Import_Customers_(Sold-to_BPs)"},
            },
        .tasks =
            {
                createLogFileTask(1),                               // Task_Sub1
                closeLogFileTask(2, "CloseLogFile", {1}, "LogObj"), // Task_Sub2
                dataDrivenQueryTask(postalAddressTask()),           // Task_Sub3
                dataDrivenQueryTask(soldToBusinessPartnerTask()),   // Task_Sub4
                dataDrivenQueryTask(deliveryAddressTask()),         // Task_Sub5
                dataDrivenQueryTask(shipToBusinessPartnerTask()),   // Task_Sub6
                dataDrivenQueryTask(soldToCustomerTask()),          // Task_Sub7
                dataDrivenQueryTask(shipToCustomerTask()),          // Task_Sub8
            },
    };
    return def;
}

// Every customer script has banners on and library indents of 3, 7 and 11. The step text becomes
// the script's DTS_STEP, the value its LogException calls pass.
ScriptDef customerScript(std::string_view step, Lines main) {
    return {.step = step, .main = std::move(main), .functionBanners = true, .libraryIndent = {3, 7, 11}};
}

// For example, "lFound" yields "\tIf lFound Then" followed by update, else insert. The variable
// must already hold a Boolean in Main. Because the lines end with "End Function", they must be
// appended last.
Lines endInsertOrUpdate(std::string_view foundVariable) {
    return {"\tIf " + std::string(foundVariable) + " Then",
            "\t\tMain = DTSTransformstat_UpdateQuery",
            "\tElse",
            "\t\tMain = DTSTransformstat_InsertQuery",
            "\tEnd If",
            "End Function"};
}

}  // namespace quarn::jobs::customer
