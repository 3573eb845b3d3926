#include "jobs/product/product_package.h"

#include "shell/log_tasks.h"

namespace quarn::jobs::product {

using namespace shell;
using CT = ConnectionTemplate;

namespace {

// A full SQL connection to the Tavelin database; it logs in with the HYCommon login.
ConnectionDef tavelin(std::int32_t id, std::string_view name) {
    return {.id = id, .name = name, .kind = CT::FullSql, .database = Database::Tavelin};
}

}  // namespace

const PackageDefinition& productPackage() {
    static const PackageDefinition def = {
        .jobLiteral = "Quarn_2.6_2_ImportProductData",
        .logServerName = "(local)",
        .logServerFlags = 256,
        // The package stores LogObj's placeholder without its closing ">".
        .globalVariables = {{"LogObj", dts::Value::VarText("<not displayable")},
                            {"Version", dts::Value::VarText("2.6.0")}},
        .connections =
            {
                {26, "HYCommon Lookup", CT::FullSql},
                tavelin(12, "Tavelin Lookup"),
                tavelin(13, "Tavelin (Units)"),
                tavelin(14, "Tavelin (Manufacturers)"),
                tavelin(18, "Tavelin (Products)"),
                tavelin(33, "Tavelin (Products) (2)"),
                tavelin(38, "Tavelin (Products) (3)"),
                {9, "tcmcs001 (Units)", CT::FlatFile, "tcmcs001"},
                {27, "tcibd001 (Products - General)", CT::FlatFile, "tcibd001"},
                {31, "tdisa001 (Products - Sales)", CT::FlatFile, "tdisa001"},
                {36, "tdipu001 (Products - Purchase)", CT::FlatFile, "tdipu001"},
                {29, "tcibd001 (Products - General) (2)", CT::FlatFile, "tcibd001"},
            },
        // Created in this order; they run in the order of the constraints below.
        .steps =
            {
                {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_2"},
                {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_3"},
                {"Import_Manufacturers", "Import Manufacturers", "DTSTask_DTSDataDrivenQueryTask_1"},
                {"Import_Products", "Import Product details", "DTSTask_DTSDataDrivenQueryTask_2"},
                {"Import_Units", "Import Units", "DTSTask_DTSDataDrivenQueryTask_3"},
                {"Import_Product_Units", "Import Sales products", "DTSTask_DTSDataDrivenQueryTask_4"},
                {"Set_Product_Supplier", "Import Purchase products", "DTSTask_DTSDataDrivenQueryTask_5"},
            },
        // One chain: log file, units, manufacturers, sales products, purchase products,
        // product details, closing the log.
        .constraints =
            {
                {"CloseLogFile", "Import_Products"},
                {"Import_Manufacturers", "Import_Units"},
                {"Import_Products", "Set_Product_Supplier"},
                {"Import_Units", "CreateLogFile"},
                {"Import_Product_Units", "Import_Manufacturers"},
                {"Set_Product_Supplier", "Import_Product_Units"},
            },
        .tasks =
            {
                createLogFileTask(2),                              // Task_Sub1
                closeLogFileTask(3),                               // Task_Sub2
                dataDrivenQueryTask(manufacturersTask()),          // Task_Sub3
                dataDrivenQueryTask(productDetailsTask()),         // Task_Sub4
                dataDrivenQueryTask(unitsTask()),                  // Task_Sub5
                dataDrivenQueryTask(salesProductsTask()),          // Task_Sub6
                dataDrivenQueryTask(purchaseProductsTask()),       // Task_Sub7
            },
    };
    return def;
}

}  // namespace quarn::jobs::product
