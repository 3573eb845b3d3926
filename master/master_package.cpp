#include "master/master_package.h"

#include <algorithm>
#include <array>
#include <string>

#include "shell/log_tasks.h"

namespace quarn::master {

using namespace shell;
using dts::Value;

namespace {

constexpr ScriptIndent kNarrow = {1, 5};  // members 1 to 8
constexpr ScriptIndent kWide = {3, 7};    // members 9 to 14

// Builder, task, description, switch, package-name prefix, indentation.
// The work-centre prefix and switch are spelled "Workcenter", where its generator
// names its package "WorkCenter": the load finds it only where the server compares
// package names without regard to case. No generator stores the service package.
constexpr std::array<RunMember, 14> kRunMembers = {{
    /* Task_Sub1  */ {1, "Import Common Data", "RunImportCommonData", "Quarn_2.6_2_ImportCommonData_", kNarrow},
    /* Task_Sub2  */ {3, "Import Product Data", "RunImportProductData", "Quarn_2.6_2_ImportProductData_", kNarrow},
    /* Task_Sub3  */ {6, "Import Product Price Data", "RunImportProductPriceData", "Quarn_2.6_2_ImportProductPriceData_", kNarrow},
    /* Task_Sub4  */ {4, "Import Supplier Data", "RunImportSupplierData", "Quarn_2.6_2_ImportSupplierData_", kNarrow},
    /* Task_Sub5  */ {5, "Import Customer Data", "RunImportCustomerData", "Quarn_2.6_2_ImportCustomerData_", kNarrow},
    /* Task_Sub6  */ {7, "Import Business Partner Data", "RunImportBPData", "Quarn_2.6_2_ImportBPData_", kNarrow},
    /* Task_Sub7  */ {8, "Import Currency Data", "RunImportCurrencyData", "Quarn_2.6_2_ImportCurrencyData_", kNarrow},
    /* Task_Sub8  */ {2, "Import Address Data", "RunImportAddressData", "Quarn_2.6_2_ImportAddressData_", kNarrow},
    /* Task_Sub9  */ {9, "Import Commodity Data", "RunImportCommodityData", "Quarn_2.6_2_ImportCommodityData_", kWide},
    /* Task_Sub10 */ {11, "Import Service Data", "RunImportServiceData", "Quarn_2.6_2_ImportServiceData_", kWide},
    /* Task_Sub11 */ {12, "Import Warehouse Data", "RunImportWarehouseData", "Quarn_2.6_2_ImportWarehouseData_", kWide},
    /* Task_Sub12 */ {13, "Import Work Center Data", "RunImportWorkcenterData", "Quarn_2.6_2_ImportWorkcenterData_", kWide},
    /* Task_Sub13 */ {14, "Import Employee Data", "RunImportEmployeeData", "Quarn_2.6_2_ImportEmployeeData_", kWide},
    /* Task_Sub14 */ {15, "Import Terms Data", "RunImportTermsData", "Quarn_2.6_2_ImportTermsData_", kWide},
}};

// The switches hold the 16-bit integer 1 when on and the Boolean False when off.
Value on() { return Value::VarI2(1); }
Value off() { return Value::VarBool(false); }

std::vector<GlobalVariableDef> masterGlobalVariables() {
    return {
        // The password with which every run task loads its package; stored empty.
        {"SaPassword", Value::VarText("")},
        {"RunImportCustomerData", on()},
        {"RunImportProductData", on()},
        {"RunImportProductPriceData", off()},
        {"RunImportSupplierData", on()},
        {"RunImportCommonData", on()},
        {"RunImportBPData", on()},
        {"RunImportCurrencyData", on()},
        {"RunImportAddressData", on()},
        {"RunImportCommodityData", on()},
        {"RunImportServiceData", off()},
        {"RunImportWarehouseData", on()},
        {"RunImportWorkcenterData", on()},
        {"RunImportEmployeeData", on()},
        {"RunImportTermsData", on()},
    };
}

// Two chains of seven steps, each step waiting for its predecessor's completion:
//   A: Common, Currency, Business Partner, Commodity, Supplier, Customer, Address
//   B: Product, Product Price, Service, Warehouse, Work Center, Employee, Terms
std::vector<ConstraintDef> masterConstraints() {
    return {
        // Step that waits, predecessor
        {"Import_Product_Price_Data", "Import_Product_Data"},
        {"Import_Supplier_Data", "Import_Commodity_Data"},
        {"Import_Customer_Data", "Import_Supplier_Data"},
        {"Import_Business_Partner_Data", "Import_Currency_Data"},
        {"Import_Currency_Data", "Import_Common_Data"},
        {"Import_Address_Data", "Import_Customer_Data"},
        {"Import_Commodity_Data", "Import_Business_Partner_Data"},
        {"Import_Service_Data", "Import_Product_Price_Data"},
        {"Import_Warehouse_Data", "Import_Service_Data"},
        {"Import_Work_Center_Data", "Import_Warehouse_Data"},
        {"Import_Employee_Data", "Import_Work_Center_Data"},
        {"Import_Terms_Data", "Import_Employee_Data"},
    };
}

std::string underscored(std::string_view description) {
    std::string name(description);
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::string taskName(int number) { return "DTSTask_DTSActiveScriptTask_" + std::to_string(number); }

// One step for each member, in the members' order. Every step is set to
// DTSStepExecStat_Completed where the step template has Waiting.
std::vector<StepDef> masterSteps() {
    // The step definitions refer to these names; they live as long as the program.
    static const auto names = [] {
        std::array<std::pair<std::string, std::string>, kRunMembers.size()> out;
        for (std::size_t i = 0; i < kRunMembers.size(); ++i)
            out[i] = {underscored(kRunMembers[i].description), taskName(kRunMembers[i].taskNumber)};
        return out;
    }();
    std::vector<StepDef> steps;
    for (std::size_t i = 0; i < kRunMembers.size(); ++i)
        steps.push_back({.name = names[i].first,
                         .description = kRunMembers[i].description,
                         .taskName = names[i].second,
                         .executionStatus = 4});
    return steps;
}

// `Task_Sub1` to `Task_Sub14`: one builder for each member, in the members' order.
std::vector<TaskBuilder> runTaskBuilders() {
    std::vector<TaskBuilder> builders;
    for (const RunMember& member : kRunMembers)
        builders.push_back([&member](dts::Object& package, const GeneratorSettings& settings) {
            addActiveScriptTask(package, member.taskNumber, member.description, runTaskScript(member, settings));
        });
    return builders;
}

}  // namespace

Lines runTaskScript(const RunMember& member, const GeneratorSettings& settings) {
    const std::string body(static_cast<std::size_t>(member.indent.body), ' ');
    const std::string call(static_cast<std::size_t>(member.indent.call), ' ');
    const std::string packageName =
        std::string(member.packagePrefix) + settings.KelvorVersion + "_" + text(settings.HostName);
    // The load: server, login, the password read at run time, false (a SQL Server login),
    // package password, package id and version id left empty, the name, no host storage.
    const std::string load = "lPack.LoadFromSQLServer " + vbsString(text(settings.DbServer)) + ", " +
                             vbsString(text(settings.DbUser)) + ", lSaPassword, false, , , , iPackName, nothing";
    return {
        "Function Main()",
        body + "If DTSGlobalVariables(" + vbsString(member.switchName) + ").Value Then",
        call + "RunPackage " + vbsString(packageName),
        body + "End If",
        body + "Main = DTSTaskExecResult_Success",
        "End Function",
        "",
        "Sub RunPackage( iPackName )",
        body + "Dim lPack, lSaPassword",
        body + "Set lPack = CreateObject(\"DTS.Package\")",
        body + "lSaPassword = DTSGlobalVariables(\"SaPassword\").Value",
        body + load,
        body + "lPack.Execute",
        "End Sub",
    };
}

const PackageDefinition& masterPackage() {
    static const PackageDefinition def = {
        .jobLiteral = "Quarn_2.6_2_Master",
        .globalVariables = masterGlobalVariables(),
        .connections = {},
        .steps = masterSteps(),
        .constraints = masterConstraints(),
        .tasks = runTaskBuilders(),
    };
    return def;
}

}  // namespace quarn::master
