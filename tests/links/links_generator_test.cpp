// Quarn_ImportAddressData: the stored address-link package, held against the tables of
// its definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "store/server.h"
#include "tests/support/package_expect.h"

namespace quarn::reference_test {
namespace {

using dts::Json;

constexpr const char* kJob = "Quarn_2.6_2_ImportAddressData";

struct AddressJob {
    static constexpr const char* program = QUARN_LINKS_BIN;
    static constexpr const char* literal = kJob;
};
using AddressLinkPackage = GeneratedPackage<AddressJob>;

TEST_F(AddressLinkPackage, GlobalVariablesLogObjAndVersionOnly) {
    const Json& globals = items(pkg(), "GlobalVariables");
    ASSERT_EQ(globals.size(), 2u);
    expectProps(globals[0], {Text("Name", "LogObj"), VarText("Value", "<not displayable>")}, "LogObj");
    expectProps(globals[1], {Text("Name", "Version"), VarText("Value", "2.6.0")}, "Version");
}

TEST_F(AddressLinkPackage, FiveSqlConnectionsToHYCommonAndNoFlatFile) {
    expectConnections(*g_, {
                               {2, "HYCommon Lookup", Kind::FullSql},
                               {40, "HYCommon (BusinessPartner)", Kind::FullSql},
                               {38, "HYCommon (BusinessPartnerAddress)", Kind::FullSql},
                               {43, "HYCommon (BusinessPartner) (2)", Kind::FullSql},
                               {44, "HYCommon (BusinessPartnerAddress) (2)", Kind::FullSql},
                           });
    // The exchange folder reaches no object of the package.
    for (const auto& value : allUnsealedValues(*g_)) EXPECT_EQ(value.find("ERP Exchange"), std::string::npos) << value;
}

TEST_F(AddressLinkPackage, FourStepsChainedFromCreateLogFile) {
    // The step list begins with the postal step; the run begins with CreateLogFile.
    expectSteps(pkg(), {
                           {"Import_Postal_BusinessPartnerAddresses", "Import Postal BusinessPartnerAddresses",
                            "DTSTask_DTSDataPumpTask_5", false, "CreateLogFile"},
                           {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_1", false, ""},
                           {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_2", false,
                            "Import_Delivery_BusinessPartnerAddresses"},
                           {"Import_Delivery_BusinessPartnerAddresses", "Import Delivery BusinessPartnerAddresses",
                            "DTSTask_DTSDataPumpTask_1", false, "Import_Postal_BusinessPartnerAddresses"},
                       });
}

TEST_F(AddressLinkPackage, TasksInBuilderOrderAndTheCloseScriptIndentedFiveBlanks) {
    expectTasks(*g_,
                {
                    {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_5"},          // Task_Sub1
                    {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_1"},  // Task_Sub2
                    {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_2"},  // Task_Sub3
                    {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_1"},          // Task_Sub4
                },
                "CloseLogFile");
    const auto close = testing::crlfLines(prop(customTask(pkg(), "DTSTask_DTSActiveScriptTask_2"), "ActiveXScript"));
    ASSERT_EQ(close.size(), 3u + 6u);
    EXPECT_EQ(close[3], "Function Main()");
    for (std::size_t i = 4; i < 8; ++i) {
        EXPECT_TRUE(close[i].starts_with("     ") && close[i][5] != ' ' && close[i][5] != '\t') << close[i];
    }
    EXPECT_EQ(close[8], "End Function");
}

// What the two link tasks differ in.
struct LinkTaskRow {
    std::string name, description;
    int sourceId, destinationId;
    std::string exceptionFile, addressColumn;
};

const std::vector<LinkTaskRow> kLinkTasks = {
    {"DTSTask_DTSDataPumpTask_5", "Import Postal BusinessPartnerAddresses", 40, 38, "ImportPostalBPAddresses.txt",
     "POSTALADDRESSID"},
    {"DTSTask_DTSDataPumpTask_1", "Import Delivery BusinessPartnerAddresses", 43, 44, "ImportDeliveryBPAddresses.txt",
     "SHIPPINGADDRESSID"},
};

// Main of the link script as the document writes it, for the address column.
std::vector<std::string> expectedMain(const std::string& addressColumn) {
    const std::string in1(3, ' '), in2(11, ' ');
    return {"Function Main()",
            in1 + "Dim lBpID, lAddrID",
            in1 + "lBpID = DTSSource(\"BUSINESSPARTNERID\")",
            in1 + "lAddrID = DTSSource(\"" + addressColumn + "\")",
            in1 + "if IsNull(lAddrID) then",
            in2 + "' Skip this row",
            in2 + "Main = DTSTransformStat_SkipRow",
            in2 + "Exit Function",
            in1 + "end if",
            in1 + "' Search for the BusinesPartnerAddress",
            in1 + "Dim lResult",
            in1 + "lResult = DTSLookups(\"FindKey\").Execute(lBpID,lAddrID)",
            in1 + "if not IsArray(lResult) then",
            in2 + "' BusinessPartnerAddress does not exist, add it",
            in2 + "DTSDestination(\"BUSINESSPARTNERID\") = lBpID",
            in2 + "DTSDestination(\"ADDRESSID\") = lAddrID",
            in2 + "Main = DTSTransformStat_OK",
            in1 + "else",
            in2 + "' BusinessPartnerAddress already exists, skip this row",
            in2 + "Main = DTSTransformStat_SkipRow",
            in1 + "end if",
            "End Function"};
}

TEST_F(AddressLinkPackage, LinkTasksReadBusinessPartnerAndWriteTheLinkTable) {
    for (const auto& row : kLinkTasks) {
        SCOPED_TRACE(row.description);
        const Json& custom = customTask(pkg(), row.name);
        EXPECT_EQ(custom.at("class"), "DTSDataPumpTask");
        Props expected = dataPumpTask({row.name, row.description, row.sourceId, "", row.destinationId,
                                       "BUSINESSPARTNERADDRESS", row.exceptionFile},
                                      settings(), g_->packageName);
        expected[3] = Text("SourceObjectName", "[HYC_Db].[dbo].[BUSINESSPARTNER]");
        expectProps(custom, expected, row.name);
        expectLookups(custom,
                      {{"FindKey",
                        2,
                        {"SELECT BUSINESSPARTNERID, ADDRESSID ", "FROM dbo.BUSINESSPARTNERADDRESS ",
                         "WHERE BUSINESSPARTNERID = ? AND ADDRESSID = ?"}}},
                      row.name);

        const Json& transformations = items(custom, "Transformations");
        ASSERT_EQ(transformations.size(), 1u);
        const Json& t = transformations[0];
        expectProps(t, transformation("DTS.DataPumpTransformScript.1"), "transformation");
        expectColumns(items(t, "SourceColumns"),
                      {{"BUSINESSPARTNERID", 1, 16, 0, 131, 18, 0, false}, {row.addressColumn, 2, 120, 0, 131, 18, 0, true}},
                      "source");
        expectColumns(items(t, "DestinationColumns"),
                      {{"BUSINESSPARTNERID", 1, 24, 0, 131, 18, 0, false}, {"ADDRESSID", 2, 24, 0, 131, 18, 0, false}},
                      "destination");
        for (const auto& c : custom.at("collections"))
            if (c.at("name") == "InsertQueryColumns" || c.at("name") == "UpdateQueryColumns") {
                EXPECT_TRUE(c.at("items").empty()) << c.at("name");
            }
    }
}

TEST_F(AddressLinkPackage, LinkScriptsHeaderStepMainAndTheLibraryUnderBanners) {
    for (const auto& row : kLinkTasks) {
        SCOPED_TRACE(row.description);
        const auto lines = taskScript(pkg(), row.name);
        ASSERT_GT(lines.size(), 28u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), transformHeader(false));
        EXPECT_EQ(lines[5], "Const DTS_STEP = \"" + row.description + "\"");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.begin() + 28), expectedMain(row.addressColumn));

        const std::string banner = "' " + std::string(78, '-');
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 28, lines.begin() + 32),
                  (std::vector<std::string>{banner, "' Function CheckRequiredFields", "'",
                                            "Function CheckRequiredFields(iFields)"}));
        const auto logException = std::find(lines.begin(), lines.end(),
                                             "Function LogException(iTaskName, iErrorDesc, iErrorLevel, iNotes)");
        ASSERT_NE(logException, lines.end());
        EXPECT_EQ(std::vector<std::string>(logException - 3, logException),
                  (std::vector<std::string>{banner, "' Function LogException", "'"}));
        EXPECT_EQ(lines.back(), "End Function");

        // The library's nesting levels stand 3, 11 and 19 blanks deep; no tab is left.
        std::set<std::size_t> depths;
        for (auto it = lines.begin() + 32; it != lines.end(); ++it) {
            EXPECT_EQ(it->find('\t'), std::string::npos) << *it;
            depths.insert(it->find_first_not_of(' '));
        }
        EXPECT_EQ(depths, (std::set<std::size_t>{0, 3, 11, 19}));
        EXPECT_TRUE(hasStatement(lines, "LogException DTS_STEP, iFields(lIndex + 1) & \" is empty\", 1, \"\""));
        EXPECT_TRUE(hasStatement(lines, "lLogFile.WriteLine \"Severity: 1 (skip the row - do not add)\""));
    }
}

TEST_F(AddressLinkPackage, TheTwoScriptsDifferInTheStepAndTheAddressColumnAlone) {
    const auto postal = taskScript(pkg(), "DTSTask_DTSDataPumpTask_5");
    const auto delivery = taskScript(pkg(), "DTSTask_DTSDataPumpTask_1");
    ASSERT_EQ(postal.size(), delivery.size());
    std::vector<std::pair<std::string, std::string>> differences;
    for (std::size_t i = 0; i < postal.size(); ++i)
        if (postal[i] != delivery[i]) differences.emplace_back(postal[i], delivery[i]);
    EXPECT_EQ(differences,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Const DTS_STEP = \"Import Postal BusinessPartnerAddresses\"",
                   "Const DTS_STEP = \"Import Delivery BusinessPartnerAddresses\""},
                  {"   lAddrID = DTSSource(\"POSTALADDRESSID\")", "   lAddrID = DTSSource(\"SHIPPINGADDRESSID\")"}}));
}

// The options that no object of the package uses leave the stored package unchanged.
TEST(AddressLinkGenerator, UnusedOptionsLeaveThePackageAsItIs) {
    const std::vector<std::vector<std::string>> unused = {
        {},
        {"/EXCHANGE:C:\\exchange", "/TAVELIN:Tav", "/TAVELINUSER:tav", "/TAVELINPWD:tav-pw", "/PYRRIN:Pyr",
         "/PYRRINUSER:pyr", "/PYRRINPWD:pyr-pw"},
        {"/EXCHANGE:\"D:\\other exchange\"", "/TAVELIN:", "/PYRRIN:x"},
    };
    std::vector<Json> stored;
    for (const auto& extra : unused) {
        testing::TestServer srv;
        std::vector<std::string> args = {"/DBSERVER:" + srv.folder.string(), "/USER:sa", "/PWD:" + srv.password,
                                         "/HYCOMMON:HYC", "/HYCOMMONUSER:hy", "/HYCOMMONPWD:hy-pw",
                                         "/LOG:C:\\logs", "/VER:2.6", "/WEBSERVER:web01"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = testing::runProgram(QUARN_LINKS_BIN, args);
        ASSERT_EQ(r.status, 0) << r.err;
        stored.push_back(testing::storedPackage(srv, "Quarn_2.6_2_ImportAddressData_2.6_web01"));
    }
    EXPECT_EQ(stored[0], stored[1]);
    EXPECT_EQ(stored[0], stored[2]);
}

TEST(AddressLinkGenerator, AFailedStoreLeavesNoPackageAndSaysWhy) {
    testing::TestServer srv;
    const auto r = testing::runProgram(QUARN_LINKS_BIN, {"/DBSERVER:" + srv.folder.string(), "/USER:sa",
                                                         "/PWD:wrong", "/HYCOMMON:HYC", "/VER:2.6",
                                                         "/WEBSERVER:web01"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Quarn_2.6_2_ImportAddressData_2.6_web01"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(store::Server(srv.folder).listPackages().empty());
}

}  // namespace
}  // namespace quarn::reference_test
