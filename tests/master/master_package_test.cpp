// The master package as stored by the generator: properties, switches, steps, the two
// chains and the run tasks with their scripts.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/server.h"
#include "tests/master/master_run.h"

namespace quarn::testing {
namespace {

using dts::Json;

const std::string kPackage = "Quarn_2.6_2_Master_7.4_web01";

// One run task as the master must hold it.
struct Member {
    std::string taskName;
    std::string description;
    std::string stepName;
    std::string switchName;
    std::string loads;  // the package name that the task loads, for /VER:7.4 /WEBSERVER:web01
    int bodyIndent;
    int callIndent;
};

// In the order of the builders Task_Sub1 .. Task_Sub14.
const std::vector<Member> kMembers = {
    {"DTSTask_DTSActiveScriptTask_1", "Import Common Data", "Import_Common_Data", "RunImportCommonData",
     "Quarn_2.6_2_ImportCommonData_7.4_web01", 1, 5},
    {"DTSTask_DTSActiveScriptTask_3", "Import Product Data", "Import_Product_Data", "RunImportProductData",
     "Quarn_2.6_2_ImportProductData_7.4_web01", 1, 5},
    {"DTSTask_DTSActiveScriptTask_6", "Import Product Price Data", "Import_Product_Price_Data",
     "RunImportProductPriceData", "Quarn_2.6_2_ImportProductPriceData_7.4_web01", 1, 5},
    {"DTSTask_DTSActiveScriptTask_4", "Import Supplier Data", "Import_Supplier_Data", "RunImportSupplierData",
     "Quarn_2.6_2_ImportSupplierData_7.4_web01", 1, 5},
    {"DTSTask_DTSActiveScriptTask_5", "Import Customer Data", "Import_Customer_Data", "RunImportCustomerData",
     "Quarn_2.6_2_ImportCustomerData_7.4_web01", 1, 5},
    {"DTSTask_DTSActiveScriptTask_7", "Import Business Partner Data", "Import_Business_Partner_Data",
     "RunImportBPData", "Quarn_2.6_2_ImportBPData_7.4_web01", 1, 5},
    {"DTSTask_DTSActiveScriptTask_8", "Import Currency Data", "Import_Currency_Data", "RunImportCurrencyData",
     "Quarn_2.6_2_ImportCurrencyData_7.4_web01", 1, 5},
    {"DTSTask_DTSActiveScriptTask_2", "Import Address Data", "Import_Address_Data", "RunImportAddressData",
     "Quarn_2.6_2_ImportAddressData_7.4_web01", 1, 5},
    {"DTSTask_DTSActiveScriptTask_9", "Import Commodity Data", "Import_Commodity_Data", "RunImportCommodityData",
     "Quarn_2.6_2_ImportCommodityData_7.4_web01", 3, 7},
    {"DTSTask_DTSActiveScriptTask_11", "Import Service Data", "Import_Service_Data", "RunImportServiceData",
     "Quarn_2.6_2_ImportServiceData_7.4_web01", 3, 7},
    {"DTSTask_DTSActiveScriptTask_12", "Import Warehouse Data", "Import_Warehouse_Data", "RunImportWarehouseData",
     "Quarn_2.6_2_ImportWarehouseData_7.4_web01", 3, 7},
    {"DTSTask_DTSActiveScriptTask_13", "Import Work Center Data", "Import_Work_Center_Data",
     "RunImportWorkcenterData", "Quarn_2.6_2_ImportWorkcenterData_7.4_web01", 3, 7},
    {"DTSTask_DTSActiveScriptTask_14", "Import Employee Data", "Import_Employee_Data", "RunImportEmployeeData",
     "Quarn_2.6_2_ImportEmployeeData_7.4_web01", 3, 7},
    {"DTSTask_DTSActiveScriptTask_15", "Import Terms Data", "Import_Terms_Data", "RunImportTermsData",
     "Quarn_2.6_2_ImportTermsData_7.4_web01", 3, 7},
};

class MasterPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new TestServer;
        package_ = new Json(generateMaster(*server_,
                                           {"/DBSERVER:" + server_->folder.string(), "/USER:sa", "/PWD:sa-secret",
                                            "/WEBSERVER:web01", "/VER:7.4", "/LOG:C:\\Quarn Logs", "/EXCHANGE:D:\\x",
                                            "/HYCOMMON:HY", "/HYCOMMONUSER:hyuser", "/HYCOMMONPWD:hy-secret"},
                                           kPackage));
    }
    static void TearDownTestSuite() {
        delete package_;
        delete server_;
    }
    static const Json& pkg() { return *package_; }

    static TestServer* server_;
    static Json* package_;
};

TestServer* MasterPackage::server_ = nullptr;
Json* MasterPackage::package_ = nullptr;

TEST_F(MasterPackage, HasTheFramePropertiesAndNoOthers) {
    const std::vector<std::pair<std::string, Json>> expected = {
        {"Name", kPackage},
        {"WriteCompletionStatusToNTEventLog", false},
        {"LogFileName", "C:\\Quarn Logs\\" + kPackage + "\\Masterlog.txt"},
        {"FailOnError", false},
        {"PackagePriorityClass", 2},
        {"MaxConcurrentSteps", 4},
        {"LineageOptions", 0},
        {"UseTransaction", true},
        {"TransactionIsolationLevel", 4096},
        {"AutoCommitTransaction", true},
        {"RepositoryMetadataOptions", 0},
        {"UseOLEDBServiceComponents", true},
        {"LogToSQLServer", false},
        {"LogServerFlags", 0},
        {"FailPackageOnLogFailure", false},
        {"ExplicitGlobalVariables", false},
        {"PackageType", 0},
    };
    std::vector<std::string> names;
    for (const auto& [name, value] : expected) {
        names.push_back(name);
        EXPECT_EQ(prop(pkg(), name), value) << name;
    }
    EXPECT_EQ(propertyNames(pkg()), names);
}

TEST_F(MasterPackage, HoldsFifteenTypedGlobalVariables) {
    struct Expected {
        std::string name;
        std::string type;
        Json value;
    };
    const std::vector<Expected> expected = {
        {"SaPassword", "text", nullptr},  // a secret: checked below
        {"RunImportCustomerData", "i2", 1},
        {"RunImportProductData", "i2", 1},
        {"RunImportProductPriceData", "bool", false},
        {"RunImportSupplierData", "i2", 1},
        {"RunImportCommonData", "i2", 1},
        {"RunImportBPData", "i2", 1},
        {"RunImportCurrencyData", "i2", 1},
        {"RunImportAddressData", "i2", 1},
        {"RunImportCommodityData", "i2", 1},
        {"RunImportServiceData", "bool", false},
        {"RunImportWarehouseData", "i2", 1},
        {"RunImportWorkcenterData", "i2", 1},
        {"RunImportEmployeeData", "i2", 1},
        {"RunImportTermsData", "i2", 1},
    };
    const Json& globals = items(pkg(), "GlobalVariables");
    ASSERT_EQ(globals.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(prop(globals[i], "Name"), expected[i].name);
        const Json& value = globals[i]["properties"][1];
        EXPECT_EQ(value["name"], "Value");
        EXPECT_EQ(value["type"], expected[i].type);
        EXPECT_EQ(value["variant"], true);
        if (i > 0) {
            EXPECT_EQ(value["value"], expected[i].value);
        }
    }
    // SaPassword is stored as the empty string in a variant.
    auto loaded = store::Server(server_->folder).loadPackage(kPackage, "sa", "sa-secret");
    EXPECT_EQ(loaded->collection("GlobalVariables").Item("SaPassword")->get("Value"), dts::Value::VarText(""));
}

TEST_F(MasterPackage, HasNoConnectionAndKeepsNoPassword) {
    EXPECT_TRUE(items(pkg(), "Connections").empty());
    const std::string stored = store::Server(server_->folder).showPackage(kPackage).dump();
    EXPECT_EQ(stored.find("sa-secret"), std::string::npos);
    EXPECT_EQ(stored.find("hy-secret"), std::string::npos);
}

TEST_F(MasterPackage, HasFourteenCompletedStepsOnTheStepTemplate) {
    const Json& steps = items(pkg(), "Steps");
    ASSERT_EQ(steps.size(), kMembers.size());
    const std::vector<std::string> templateOrder = {
        "Name",          "Description",          "ExecutionStatus",    "TaskName",
        "CommitSuccess", "RollbackFailure",      "ScriptLanguage",     "AddGlobalVariables",
        "RelativePriority", "CloseConnection",   "ExecuteInMainThread", "IsPackageDSORowset",
        "JoinTransactionIfPresent", "DisableStep", "FailPackageOnError"};
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        const Json& step = steps[i];
        SCOPED_TRACE(kMembers[i].stepName);
        EXPECT_EQ(propertyNames(step), templateOrder);
        EXPECT_EQ(prop(step, "Name"), kMembers[i].stepName);
        EXPECT_EQ(prop(step, "Description"), kMembers[i].description);
        EXPECT_EQ(prop(step, "TaskName"), kMembers[i].taskName);
        EXPECT_EQ(prop(step, "ExecutionStatus"), 4);
        EXPECT_EQ(prop(step, "CommitSuccess"), false);
        EXPECT_EQ(prop(step, "RollbackFailure"), false);
        EXPECT_EQ(prop(step, "ScriptLanguage"), "VBScript");
        EXPECT_EQ(prop(step, "AddGlobalVariables"), true);
        EXPECT_EQ(prop(step, "RelativePriority"), 3);
        for (const char* off : {"CloseConnection", "ExecuteInMainThread", "IsPackageDSORowset",
                                "JoinTransactionIfPresent", "DisableStep", "FailPackageOnError"})
            EXPECT_EQ(prop(step, off), false) << off;
    }
}

TEST_F(MasterPackage, ChainsItsStepsInTwoChainsOnCompletion) {
    // Every constraint on completion; at most one on each step.
    std::map<std::string, std::string> predecessor;
    std::size_t count = 0;
    for (const auto& step : items(pkg(), "Steps")) {
        const Json& constraints = items(step, "PrecedenceConstraints");
        ASSERT_LE(constraints.size(), 1u);
        for (const auto& pc : constraints) {
            ++count;
            const std::string waiting = prop(step, "Name");
            predecessor[waiting] = prop(pc, "StepName").get<std::string>();
            EXPECT_EQ(prop(pc, "PrecedenceBasis"), 0) << waiting;
            EXPECT_EQ(prop(pc, "Value"), 4) << waiting;
            EXPECT_EQ(pc["properties"].back()["type"], "i2");
            EXPECT_EQ(pc["properties"].back()["variant"], true);
        }
    }
    EXPECT_EQ(count, 12u);

    const std::vector<std::vector<std::string>> chains = {
        {"Import_Common_Data", "Import_Currency_Data", "Import_Business_Partner_Data", "Import_Commodity_Data",
         "Import_Supplier_Data", "Import_Customer_Data", "Import_Address_Data"},
        {"Import_Product_Data", "Import_Product_Price_Data", "Import_Service_Data", "Import_Warehouse_Data",
         "Import_Work_Center_Data", "Import_Employee_Data", "Import_Terms_Data"},
    };
    std::map<std::string, std::string> expected;
    for (const auto& chain : chains) {
        EXPECT_FALSE(predecessor.contains(chain.front())) << chain.front() << " is a head";
        for (std::size_t i = 1; i < chain.size(); ++i) expected[chain[i]] = chain[i - 1];
    }
    EXPECT_EQ(predecessor, expected);
    std::set<std::string> predecessors;
    for (const auto& [waiting, first] : predecessor) predecessors.insert(first);
    EXPECT_FALSE(predecessors.contains("Import_Address_Data"));
    EXPECT_FALSE(predecessors.contains("Import_Terms_Data"));
}

TEST_F(MasterPackage, HoldsFourteenRunTasksWithoutTaskTen) {
    const Json& tasks = items(pkg(), "Tasks");
    ASSERT_EQ(tasks.size(), kMembers.size());
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        const Json& custom = child(tasks[i], "CustomTask");
        SCOPED_TRACE(kMembers[i].taskName);
        EXPECT_EQ(custom["class"], "DTSActiveScriptTask");
        EXPECT_EQ(propertyNames(custom), (std::vector<std::string>{"Name", "Description", "ActiveXScript",
                                                                   "FunctionName", "ScriptLanguage",
                                                                   "AddGlobalVariables"}));
        EXPECT_EQ(prop(custom, "Name"), kMembers[i].taskName);
        EXPECT_EQ(prop(custom, "Description"), kMembers[i].description);
        EXPECT_EQ(prop(custom, "FunctionName"), "Main");
        EXPECT_EQ(prop(custom, "ScriptLanguage"), "VBScript");
        EXPECT_EQ(prop(custom, "AddGlobalVariables"), true);
        EXPECT_NE(prop(custom, "Name"), "DTSTask_DTSActiveScriptTask_10");
    }
}

// The script of the first member, in full.
TEST_F(MasterPackage, WritesTheRunScriptLineByLine) {
    const std::string server = "\"" + server_->folder.string() + "\"";
    const std::vector<std::string> expected = {
        "'**********************************************************************",
        "'  Visual Basic ActiveX Script",
        "'************************************************************************",
        "Function Main()",
        " If DTSGlobalVariables(\"RunImportCommonData\").Value Then",
        "     RunPackage \"Quarn_2.6_2_ImportCommonData_7.4_web01\"",
        " End If",
        " Main = DTSTaskExecResult_Success",
        "End Function",
        "",
        "Sub RunPackage( iPackName )",
        " Dim lPack, lSaPassword",
        " Set lPack = CreateObject(\"DTS.Package\")",
        " lSaPassword = DTSGlobalVariables(\"SaPassword\").Value",
        " lPack.LoadFromSQLServer " + server + ", \"sa\", lSaPassword, false, , , , iPackName, nothing",
        " lPack.Execute",
        "End Sub",
    };
    const std::string text = prop(customTask(pkg(), "DTSTask_DTSActiveScriptTask_1"), "ActiveXScript");
    EXPECT_EQ(crlfLines(text), expected);
    EXPECT_TRUE(text.ends_with("\r\nEnd Sub"));
}

// Every member's script: 17 lines joined by CR LF, the member's own switch and package
// name, its indentation group, and otherwise the text of the first member.
TEST_F(MasterPackage, WritesEveryMembersScriptInItsIndentationGroup) {
    const std::vector<std::string> first = scriptLines(pkg(), kMembers[0].taskName);
    ASSERT_EQ(first.size(), 17u);
    // 0-based: the lines inside Main and RunPackage but the call, which is the same in
    // every member but for the indentation.
    const std::vector<std::size_t> sameBodyLines = {6, 7, 11, 12, 13, 14, 15};
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.taskName);
        const std::string text = prop(customTask(pkg(), m.taskName), "ActiveXScript");
        std::vector<std::string> lines = crlfLines(text);
        ASSERT_EQ(lines.size(), 17u);
        EXPECT_EQ(lines.back(), "End Sub");
        EXPECT_FALSE(text.ends_with("\r\n"));
        const std::string body(static_cast<std::size_t>(m.bodyIndent), ' ');
        const std::string call(static_cast<std::size_t>(m.callIndent), ' ');
        EXPECT_EQ(lines[4], body + "If DTSGlobalVariables(\"" + m.switchName + "\").Value Then");
        EXPECT_EQ(lines[5], call + "RunPackage \"" + m.loads + "\"");
        for (std::size_t i : sameBodyLines) EXPECT_EQ(lines[i], body + first[i].substr(1)) << "line " << i + 1;
        for (std::size_t i : {0u, 1u, 2u, 3u, 8u, 9u, 10u, 16u}) EXPECT_EQ(lines[i], first[i]) << "line " << i + 1;
    }
}

TEST_F(MasterPackage, AsksForTheWorkCentrePackageWithALowerCaseC) {
    const auto lines = scriptLines(pkg(), "DTSTask_DTSActiveScriptTask_13");
    EXPECT_NE(lines[5].find("\"Quarn_2.6_2_ImportWorkcenterData_7.4_web01\""), std::string::npos);
    EXPECT_EQ(lines[5].find("WorkCenter"), std::string::npos);
    EXPECT_NE(lines[4].find("\"RunImportWorkcenterData\""), std::string::npos);
}

TEST_F(MasterPackage, KeepsTheServiceMemberThatNoGeneratorStores) {
    const Json& step = itemNamed(pkg(), "Steps", "Import_Service_Data");
    EXPECT_EQ(prop(step, "TaskName"), "DTSTask_DTSActiveScriptTask_11");
    const auto lines = scriptLines(pkg(), "DTSTask_DTSActiveScriptTask_11");
    EXPECT_EQ(lines[5], "       RunPackage \"Quarn_2.6_2_ImportServiceData_7.4_web01\"");
}

TEST(MasterPackageName, LeavesVersionAndHostEmptyWhenNotGiven) {
    TestServer server;
    const Json pkg = generateMaster(server, {"/DBSERVER:" + server.folder.string(), "/USER:sa", "/PWD:sa-secret"},
                                    "Quarn_2.6_2_Master__",
                                    "warning: the option /LOG is empty or not given: the package writes its log "
                                    "folder at the file system's root (/Quarn_2.6_2_Master__)\n");
    EXPECT_EQ(prop(pkg, "Name"), "Quarn_2.6_2_Master__");
    EXPECT_EQ(prop(pkg, "LogFileName"), "\\Quarn_2.6_2_Master__\\Masterlog.txt");
    const auto lines = scriptLines(pkg, "DTSTask_DTSActiveScriptTask_1");
    EXPECT_EQ(lines[5], "     RunPackage \"Quarn_2.6_2_ImportCommonData__\"");
}

}  // namespace
}  // namespace quarn::testing
