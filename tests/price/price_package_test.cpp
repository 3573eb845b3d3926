// Quarn_2.6_2_ImportProductPriceData: the stored price package, generated with a real
// command line, held against the tables of its definition.
#include <gtest/gtest.h>

#include <algorithm>

#include "jobs/price/price_package.h"
#include "shell/frame.h"
#include "tests/support/package_expect.h"
#include "tests/support/script_library.h"

namespace quarn::reference_test {
namespace {

using dts::Json;
using Lines = std::vector<std::string>;
namespace library = testing::library;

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

class PricePackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_ = new Generated;
        generatePrice(*g_);
    }
    static void TearDownTestSuite() {
        delete g_;
        g_ = nullptr;
    }
    static const Json& pkg() { return g_->package; }
    static const Settings& settings() { return g_->settings; }
    static std::string logFolder() { return settings().log + "\\" + g_->packageName; }
    static inline Generated* g_ = nullptr;
};

TEST_F(PricePackage, FourGlobalVariablesHomeCurrencyFirst) {
    const Json& globals = items(pkg(), "GlobalVariables");
    ASSERT_EQ(globals.size(), 4u);
    const P procurement{"Value", "bool", true, true};
    expectProps(globals[0], {Text("Name", "HomeCurrency"), VarText("Value", "<none>")}, "HomeCurrency");
    expectProps(globals[1], {Text("Name", "LogObj"), VarText("Value", "<not displayable>")}, "LogObj");
    expectProps(globals[2], {Text("Name", "ProcurementEnabled"), procurement}, "ProcurementEnabled");
    expectProps(globals[3], {Text("Name", "Version"), VarText("Value", "2.6.0")}, "Version");
}

// The flat-file template with the connection's own column delimiter.
Props flatOleDb(const std::string& file, const std::string& columnDelimiter) {
    Props out = flatFileOleDb(file, true, false);
    for (auto& p : out)
        if (p.name == "Column Delimiter") p.value = columnDelimiter;
    return out;
}

TEST_F(PricePackage, FlatFilesOfTiitm001AndTdisa001WithTheirDelimiters) {
    const Json& conns = items(pkg(), "Connections");
    ASSERT_EQ(conns.size(), 6u);
    struct Flat {
        std::size_t at;
        int id;
        std::string name, provider, table, delimiter;
    };
    for (const Flat& f : {Flat{0, 28, "tiitm001 (Products) (3)", "DTSFlatFile.1", "tiitm001", "|"},
                          Flat{1, 31, "tdisa001 (Products - Sales)", "DTSFlatFile", "tdisa001", "\t"}}) {
        const std::string file = settings().exchange + "\\" + f.table;
        expectProps(conns[f.at], flatFileConnection(f.provider, f.name, f.id, file), f.name);
        expectOleDbProperties(conns[f.at], flatOleDb(file, f.delimiter), f.name);
    }
}

TEST_F(PricePackage, SqlConnectionsOnTheDbServerWithTheHYCommonLogin) {
    const Json& conns = items(pkg(), "Connections");
    ASSERT_EQ(conns.size(), 6u);
    const Settings& s = settings();
    struct Sql {
        std::size_t at;
        int id;
        std::string name, database;
        bool variantCatalog;  // "Initial Catalog" holds TavelinDb as the generator keeps it
    };
    for (const Sql& c : {Sql{2, 26, "HYCommon Lookup", s.hyDb, false}, Sql{3, 24, "Quendra Lookup", kQuendra, false},
                         Sql{4, 12, "Tavelin Lookup", kTavelin, true},
                         Sql{5, 30, "Quendra (Product Prices)", kQuendra, false}}) {
        expectProps(conns[c.at],
                    {Text("ProviderID", "SQLOLEDB"), Text("Name", c.name), I4("ID", c.id), Bool("Reusable", true),
                     Bool("ConnectImmediate", false), Text("DataSource", s.dbServer), Text("UserID", s.hyUser),
                     Secret("Password"), I4("ConnectionTimeout", 60), Text("Catalog", c.database),
                     Bool("UseTrustedConnection", false), Bool("UseDSL", false)},
                    c.name);
        expectOleDbProperties(conns[c.at],
                              {Bool("Persist Security Info", true), Text("User ID", s.hyUser),
                               c.variantCatalog ? VarText("Initial Catalog", c.database)
                                                : Text("Initial Catalog", c.database),
                               VarText("Data Source", s.dbServer), Text("Application Name", "DTS Designer")},
                              c.name);
    }
}

TEST_F(PricePackage, KeepsNeitherTheTavelinNorThePyrrinLogin) {
    const auto values = allUnsealedValues(*g_);
    for (const char* unused : {"tav-pass", "pyr-pass", "pyr_user", "tav_user", "PyrDb"})
        EXPECT_EQ(std::count(values.begin(), values.end(), unused), 0) << unused;
}

TEST_F(PricePackage, StepsCreatedInTheirOrderAndChainedOnCompletion) {
    expectSteps(pkg(), {
                           {"Import_Product_Prices", "Import Product Prices", "DTSTask_DTSDataPumpTask_4", true,
                            "Initialize_Global_Variables"},
                           {"Initialize_Global_Variables", "Initialize Global Variables",
                            "DTSTask_DTSActiveScriptTask_1", false, "CreateLogFile"},
                           {"CreateLogFile", "CreateLogFile", "DTSTask_DTSActiveScriptTask_2", false, ""},
                           {"CloseLogFile", "CloseLogFile", "DTSTask_DTSActiveScriptTask_3", false,
                            "Import_Product_Prices"},
                       });
}

TEST_F(PricePackage, FourTasksEachNamedOnTheTaskAndItsCustomTask) {
    const Json& tasks = items(pkg(), "Tasks");
    struct Task {
        std::string customClass, name, description;
    };
    const std::vector<Task> expected = {
        {"DTSDataPumpTask", "DTSTask_DTSDataPumpTask_4", "Import Product Prices"},              // Task_Sub1
        {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_1", "Initialize Global Variables"},  // Task_Sub2
        {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_2", "CreateLogFile"},                // Task_Sub3
        {"DTSActiveScriptTask", "DTSTask_DTSActiveScriptTask_3", "CloseLogFile"},                 // Task_Sub4
    };
    ASSERT_EQ(tasks.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Task& t = expected[i];
        expectProps(tasks[i], {Text("Name", t.name)}, "task object " + t.name);
        const Json& custom = testing::child(tasks[i], "CustomTask");
        EXPECT_EQ(custom.at("class"), t.customClass) << t.name;
        if (t.customClass != "DTSActiveScriptTask") continue;
        expectProps(custom,
                    {Text("Name", t.name), Text("Description", t.description), AnyText("ActiveXScript"),
                     Text("FunctionName", "Main"), Text("ScriptLanguage", "VBScript"),
                     Bool("AddGlobalVariables", true)},
                    t.name);
    }
}

const std::vector<Column> kDestination = {
    {"PRODUCTID", 1, 24, 0, 131, 18, 0, false},   {"EFFECTIVEDATE", 2, 24, 0, 135, 0, 0, false},
    {"CURRENCYCODE", 3, 24, 3, 129, 0, 0, false}, {"EXPIRYDATE", 4, 120, 0, 135, 0, 0, true},
    {"PRICE", 5, 24, 0, 131, 18, 4, false},       {"DISCOUNTPERC", 6, 120, 0, 131, 5, 2, true},
    {"DISCOUNTAMOUNT", 7, 120, 0, 131, 18, 4, true},
};

const std::vector<Lookup> kLookups = {
    {"FindCurrentPrice",
     24,
     {"SELECT p.PRICE ", "FROM PRODUCTPRICE p ", "WHERE p.PRODUCTID = ? AND p.CURRENCYCODE = ? AND p.EFFECTIVEDATE ",
      "= (SELECT MAX(pp.EFFECTIVEDATE) ", "FROM PRODUCTPRICE pp ",
      "WHERE pp.PRODUCTID = p.PRODUCTID AND pp.CURRENCYCODE = p.CURRENCYCODE)"}},
    {"FindProduct",
     12,
     {"SELECT PRODUCTID ", "FROM dbo.PRODUCT ",
      "WHERE PARTNUMBER = ? AND (COMPANYNR = ? OR COMPANYNR IS NULL OR COMPANYNR = '') ",
      "ORDER BY COMPANYNR DESC, PRODUCTID"}},
    {"FindHomeCurrency", 26, {"SELECT CURRENCYCODE ", "FROM dbo.CURRENCY ", "WHERE HOMECURRENCY = 1"}},
};

TEST_F(PricePackage, ProductPriceDataPumpIntoTheQuendraPriceHistory) {
    const Json& custom = testing::customTask(pkg(), "DTSTask_DTSDataPumpTask_4");
    EXPECT_EQ(custom.at("class"), "DTSDataPumpTask");
    // The template's properties, with the destination in the Quendra database.
    Settings quendra = settings();
    quendra.hyDb = kQuendra;
    expectProps(custom,
                dataPumpTask({"DTSTask_DTSDataPumpTask_4", "Import Product Prices", 31, "tdisa001", 30, "PRODUCTPRICE",
                              "ImportProductPrices.txt", 9999, 1},
                             quendra, g_->packageName),
                "product price task");
    EXPECT_EQ(prop(custom, "DestinationObjectName"), "[Price History].[dbo].[PRODUCTPRICE]");
    EXPECT_EQ(prop(custom, "ExceptionFileName"), "D:\\Quarn Logs\\" + g_->packageName + "\\ImportProductPrices.txt");

    const Json& transformations = items(custom, "Transformations");
    ASSERT_EQ(transformations.size(), 1u);
    expectProps(transformations[0], transformation("DTS.DataPumpTransformScript.1"), "transformation");
    // The part number, the unit (not read), the price and the company.
    std::vector<Column> source = erpColumns(3);
    source.push_back({"Col005", 4, 32, 255, 129, 0, 0, true});
    expectColumns(items(transformations[0], "SourceColumns"), source, "source");
    expectColumns(items(transformations[0], "DestinationColumns"), kDestination, "destination");
    expectLookups(custom, kLookups, "product price task");
    // The transformation stands before the lookups.
    std::vector<std::string> collections;
    for (const auto& c : custom.at("collections"))
        if (!c.at("items").empty()) collections.push_back(c.at("name"));
    EXPECT_EQ(collections, (std::vector<std::string>{"Transformations", "Lookups"}));
}

// The lines of `part` stand in `lines` from `at` on.
bool standsAt(const Lines& lines, std::size_t at, const Lines& part) {
    return at + part.size() <= lines.size() && std::equal(part.begin(), part.end(), lines.begin() + static_cast<long>(at));
}

TEST_F(PricePackage, PriceScriptMainThenStrToNumCheckRequiredFieldsAndLogException) {
    const Lines lines = taskScript(pkg(), "DTSTask_DTSDataPumpTask_4");
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5), transformHeader(false));
    EXPECT_EQ(lines[5], "Const DTS_STEP = \"Import Product Prices\"");
    EXPECT_EQ(lines[6], "Function Main()");
    for (const auto& l : lines) EXPECT_FALSE(l.empty());

    // The carried functions, each under its comment block, in this order, at the end.
    Lines tail = library::strToNum();
    const Lines rest = library::carried();
    tail.insert(tail.end(), rest.begin(), rest.end());
    ASSERT_GT(lines.size(), tail.size());
    const std::size_t mainEnd = lines.size() - tail.size();
    EXPECT_TRUE(standsAt(lines, mainEnd, tail));
    EXPECT_EQ(lines[mainEnd - 1], "End Function");
    // Main, then the script's own RoundToScale; what they do, the runs show.
    std::vector<std::string> heads;
    for (std::size_t i = 0; i < mainEnd; ++i)
        if (lines[i].starts_with("Function ")) heads.push_back(lines[i]);
    EXPECT_EQ(heads, (Lines{"Function Main()", "Function RoundToScale( iNumber, iScale )"}));

    // What a run cannot show: the home currency is asked for with the empty text as its one
    // argument, and CheckRequiredFields, though carried, is never called.
    const Lines main(lines.begin() + 6, lines.begin() + static_cast<long>(mainEnd));
    EXPECT_TRUE(hasStatement(main, "lHomeCurrency = DTSLookups(\"FindHomeCurrency\").Execute(\"\")"));
    for (const auto& l : main) EXPECT_EQ(l.find("CheckRequiredFields"), std::string::npos) << l;
}

Lines activeXScript(const Json& package, const std::string& taskName) {
    const std::string text = prop(testing::customTask(package, taskName), "ActiveXScript");
    EXPECT_FALSE(text.ends_with("\r\n")) << taskName;
    return testing::crlfLines(text);
}

TEST_F(PricePackage, ResetScriptOfTenLinesSetsHomeCurrencyBackToNone) {
    const Lines lines = activeXScript(pkg(), "DTSTask_DTSActiveScriptTask_1");
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), activeXHeader());
    EXPECT_EQ(lines[3], "Function Main()");
    for (std::size_t i = 4; i < 7; ++i) EXPECT_TRUE(lines[i].starts_with(" ' ")) << lines[i];
    EXPECT_EQ(lines[7], " DTSGlobalVariables(\"HomeCurrency\").Value = \"<none>\"");
    EXPECT_EQ(lines[8], " Main = DTSTaskExecResult_Success");
    EXPECT_EQ(lines[9], "End Function");
}

TEST_F(PricePackage, CreateLogFileNamesThePackageFolderAndTheLogFolderAlone) {
    const Lines lines = activeXScript(pkg(), "DTSTask_DTSActiveScriptTask_2");
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), activeXHeader());
    EXPECT_EQ(lines[3], "Const PATH = \"D:\\Quarn Logs\\" + g_->packageName + "\"");
    EXPECT_EQ(lines[4], "Function Main()");
    EXPECT_EQ(lines.back(), "End Function");
    for (const auto& l : lines) EXPECT_FALSE(l.empty());
    EXPECT_TRUE(hasStatement(lines, "If Not lFso.FolderExists(\"D:\\Quarn Logs\") Then"));
    EXPECT_TRUE(hasStatement(lines, "lFso.CreateFolder \"D:\\Quarn Logs\""));
    EXPECT_TRUE(hasStatement(lines, "lFso.CreateFolder PATH"));
    EXPECT_TRUE(hasStatement(lines, "lFso.DeleteFile PATH & \"\\*.txt\""));
    EXPECT_TRUE(hasStatement(lines, "Set DTSGlobalVariables(\"LogObj\").Value = lLogObj"));
}

TEST_F(PricePackage, CloseLogFileIsTheShellsScript) {
    Lines expected = activeXHeader();
    const Lines body = library::closeLogFile();
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(expected.size(), 9u);
    EXPECT_EQ(activeXScript(pkg(), "DTSTask_DTSActiveScriptTask_3"), expected);
}

// ---- the command line ----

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
