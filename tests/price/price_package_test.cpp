// Quarn_2.6_2_ImportProductPriceData: what its command line does to the stored package (the
// package itself: tests/jobs/stored_packages_test.cpp, against the copies in stored/).
#include <gtest/gtest.h>

#include <algorithm>

#include "jobs/price/price_package.h"
#include "shell/frame.h"
#include "tests/support/package_expect.h"

namespace quarn::reference_test {
namespace {

using dts::Json;
using Lines = std::vector<std::string>;

const std::string kLiteral = "Quarn_2.6_2_ImportProductPriceData";
const std::string kTavelin = "Tav_Db";
const std::string kQuendra = "Price History";  // a blank inside: passed as one argument

// The Tavelin and Pyrrin options and /QUENDRA, after the common ones.
std::vector<std::string> priceOptions() {
    return {"/TAVELIN:" + kTavelin, "/PYRRIN:PyrDb", "/PYRRINUSER:pyr_user", "/PYRRINPWD:pyr-pass",
            "/QUENDRA:" + kQuendra};
}

// The command line of the common options, the Tavelin and Pyrrin ones and /QUENDRA.
std::vector<std::string> priceCommandLine(const Settings& s) {
    auto args = commandLine(s);  // /TAVELIN:TavelinDb among them
    const auto more = priceOptions();
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

void generatePrice(Generated& g, std::vector<std::string> extra = {}) {
    auto options = priceOptions();
    options.insert(options.end(), extra.begin(), extra.end());
    generate(g, QUARN_PRICE_BIN, kLiteral, options);
}

// The unsealed values of the package hold neither the Tavelin nor the Pyrrin login: no
// connection takes them (the reviewed copy of the package shows its secrets masked).
TEST(PriceCommandLine, KeepsNeitherTheTavelinNorThePyrrinLogin) {
    Generated g;
    generatePrice(g);
    const auto values = allUnsealedValues(g);
    for (const char* unused : {"tav-pass", "pyr-pass", "pyr_user", "tav_user", "PyrDb"})
        EXPECT_EQ(std::count(values.begin(), values.end(), unused), 0) << unused;
}

// The Quendra database of a package generated with the options after the usual ones:
// the catalog of both Quendra connections, which must agree, and the destination.
std::string quendraOf(const Generated& g) {
    const Json& lookup = testing::itemNamed(g.package, "Connections", "Quendra Lookup");
    const Json& dest = testing::itemNamed(g.package, "Connections", "Quendra (Product Prices)");
    EXPECT_EQ(prop(lookup, "Catalog"), prop(dest, "Catalog"));
    const std::string db = prop(dest, "Catalog");
    EXPECT_EQ(prop(testing::customTask(g.package, "DTSTask_DTSDataPumpTask_4"), "DestinationObjectName"),
              "[" + db + "].[dbo].[PRODUCTPRICE]");
    return db;
}

TEST(PriceCommandLine, QuendraOptionByTheShellsTokenRules) {
    struct Case {
        const char* why;
        std::vector<std::string> args;  // after the usual options, /QUENDRA:Price History among them
        std::string quendra;
    };
    const Case cases[] = {
        {"a later value wins", {"/QUENDRA:Second"}, "Second"},
        {"without a colon: the empty text", {"/QUENDRA"}, ""},
        {"a colon and nothing after it", {"/QUENDRA:"}, ""},
        {"later colons belong to the name", {"/QUENDRA:a:b"}, "a:b"},
        {"another case matches nothing", {"/quendra:lower", "/Quendra:Mixed"}, kQuendra},
        {"quoted across tokens", {"/QUENDRA:\"Price  Db\""}, "Price  Db"},
        {"an unknown option changes nothing", {"/QUENDRADB:Other"}, kQuendra},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Generated g;
        generatePrice(g, c.args);
        EXPECT_EQ(quendraOf(g), c.quendra);
    }
}

TEST(PriceCommandLine, UnusedLoginsAndPyrrinOptionsLeaveThePackageAsItIs) {
    Generated with, without;
    generatePrice(with);
    // The same command line without the Tavelin login and the Pyrrin options.
    useServer(without);
    std::vector<std::string> args;
    for (const auto& a : priceCommandLine(without.settings))
        if (!a.starts_with("/PYRRIN") && !a.starts_with("/TAVELINUSER") && !a.starts_with("/TAVELINPWD"))
            args.push_back(a);
    ASSERT_EQ(testing::runProgram(QUARN_PRICE_BIN, args).status, 0);
    without.packageName = with.packageName;
    without.package = testing::storedPackage(without.server, without.packageName);
    // The server folder is the one thing that differs between the two packages.
    std::string a = with.package.dump(), b = without.package.dump();
    for (auto* text : {&a, &b}) {
        const std::string folder = text == &a ? with.settings.dbServer : without.settings.dbServer;
        for (std::size_t at; (at = text->find(folder)) != std::string::npos;) text->replace(at, folder.size(), "SERVER");
    }
    EXPECT_EQ(a, b);
}

// Missing options leave their settings empty and the package is built with them.
TEST(PriceCommandLine, MissingOptionsGiveEmptyValuesWhereTheyAreUsed) {
    shell::GeneratorSettings s;
    shell::ParseCommandString("/VER:2.6 /HYCOMMONUSER:hy", s, quarn::jobs::price::priceOptions());
    s.PackageName = shell::composePackageName(kLiteral, s);
    ASSERT_EQ(s.PackageName, "Quarn_2.6_2_ImportProductPriceData_2.6_");
    const dts::ObjectPtr pkg = shell::BuildPackageObject(quarn::jobs::price::pricePackage(), s);

    EXPECT_EQ(pkg->get("LogFileName").asText(), "\\" + s.PackageName + "\\Masterlog.txt");
    auto& conns = pkg->collection("Connections");
    EXPECT_EQ(conns.Item("tdisa001 (Products - Sales)")->get("DataSource").asText(), "\\tdisa001");
    EXPECT_EQ(conns.Item("tiitm001 (Products) (3)")->get("DataSource").asText(), "\\tiitm001");
    for (const char* name : {"HYCommon Lookup", "Quendra Lookup", "Tavelin Lookup", "Quendra (Product Prices)"}) {
        SCOPED_TRACE(name);
        auto conn = conns.Item(name);
        // Without /DBSERVER the variant holds nothing; DataSource takes it as empty text.
        EXPECT_EQ(conn->collection("ConnectionProperties").Item("Data Source")->get("Value"), dts::Value::VarEmpty());
        EXPECT_EQ(conn->get("DataSource"), dts::Value::Text(""));
        EXPECT_EQ(conn->get("Catalog"), dts::Value::Text(""));
        EXPECT_EQ(conn->get("Password"), dts::Value::Text(""));
        EXPECT_EQ(conn->get("UserID"), dts::Value::Text("hy"));
    }
    EXPECT_EQ(conns.Item("Tavelin Lookup")->collection("ConnectionProperties").Item("Initial Catalog")->get("Value"),
              dts::Value::VarEmpty());
    EXPECT_EQ(conns.Item("Quendra Lookup")->collection("ConnectionProperties").Item("Initial Catalog")->get("Value"),
              dts::Value::Text(""));

    auto pump = pkg->collection("Tasks").items().at(0)->child("CustomTask");
    EXPECT_EQ(pump->get("DestinationObjectName").asText(), "[].[dbo].[PRODUCTPRICE]");
    EXPECT_EQ(pump->get("SourceObjectName").asText(), "\\tdisa001");
    EXPECT_EQ(pump->get("ExceptionFileName").asText(), "\\" + s.PackageName + "\\ImportProductPrices.txt");

    const Lines script = quarn::jobs::price::priceLogFileScript(s);
    EXPECT_EQ(script.front(), "Const PATH = \"\\" + s.PackageName + "\"");
    EXPECT_TRUE(hasStatement(script, "If Not lFso.FolderExists(\"\") Then"));
    EXPECT_TRUE(hasStatement(script, "lFso.CreateFolder \"\""));
}

TEST(PriceCommandLine, WithoutDbServerNothingIsStored) {
    testing::TestServer srv;
    const auto run = testing::runProgram(QUARN_PRICE_BIN, {"/USER:sa", "/PWD:" + srv.password, "/VER:2.6",
                                                           "/WEBSERVER:web01", "/QUENDRA:Quendra"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("package Quarn_2.6_2_ImportProductPriceData_2.6_web01 not stored: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

}  // namespace
}  // namespace quarn::reference_test
