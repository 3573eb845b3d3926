// The command line rules that every generator shares, held once over all of them: no
// arguments stores nothing, and an option left out leaves its part of every path, name
// and catalog empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "store/server.h"
#include "tests/jobs/generators.h"
#include "tests/support/test_support.h"

namespace {

using namespace quarn::testing;

TEST(GeneratorCommandLine, WithoutArgumentsEveryGeneratorSaysSoAndStopsWithAFailure) {
    const auto programs = generators();
    EXPECT_EQ(programs.size(), 14u);
    for (const auto& program : programs) {
        const auto run = runProgram(program, {});
        EXPECT_EQ(run.status, 2) << program;
        EXPECT_EQ(run.err, "Command line arguments are not entered\n") << program;
        EXPECT_EQ(run.out, "") << program;
    }
}

// A value that the generator cannot carry whole is refused by every generator in one line
// naming the option, status 1, and nothing is stored: one argument with blanks and a double
// quote inside (never cut at its first blank), a value that is not UTF-8 (shown escaped).
// A misspelt option is still ignored and the package stored with its defaults.
TEST(GeneratorCommandLine, AValueThatCannotBeCarriedWholeIsRefusedAndNothingStored) {
    TestServer srv;
    const std::vector<std::string> store = {"/DBSERVER:" + srv.folder.string(), "/USER:sa", "/PWD:" + srv.password,
                                            "/VER:2.6", "/WEBSERVER:w"};
    struct Case {
        std::string option, err;
    };
    const Case cases[] = {
        {"/EXCHANGE:/srv/erp exports \"new\"",
         "cannot take option /EXCHANGE: its value holds blanks and a double quote other than one pair around all of "
         "it, which the generator's command line would cut at a blank; nothing stored\n"},
        {"/LOG:/srv/\xE9t\xE9\x1b[2J",
         "cannot take option /LOG: its value '/srv/<0xE9>t<0xE9><U+001B>[2J' is not UTF-8 text; nothing stored\n"},
    };
    for (const auto& program : generators()) {
        for (const auto& c : cases) {
            std::vector<std::string> args = store;
            args.push_back(c.option);
            const auto run = runProgram(program, args);
            EXPECT_EQ(run.status, 1) << program;
            EXPECT_EQ(run.err, c.err) << program;
            EXPECT_EQ(run.out, "") << program;
        }
    }
    EXPECT_TRUE(quarn::store::Server(srv.folder).listPackages().empty());
    std::vector<std::string> args = store;
    args.push_back("/EXCHANG:/srv/erp exports \"new\"");
    const auto run = runProgram(generators().front(), args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with("warning: ignored the option /EXCHANG and its value: ")) << run.err;
    EXPECT_EQ(quarn::store::Server(srv.folder).listPackages().size(), 1u);
}

// A misspelt option is ignored with its value, and so the package is stored exactly as
// without it; the generator names each option that it ignores, and each folder that the
// package takes from the command line and finds empty, in one warning line on standard
// error, and never shows a value. A generator whose package reads no export file (the
// master) has no word for /EXCHANGE.
TEST(GeneratorCommandLine, AnIgnoredOptionOrAnEmptyFolderIsNamedInAWarningAndThePackageStoredAsItIs) {
    TestServer srv;
    const std::vector<std::string> all = generators();
    auto generator = [&](const std::string& name) {
        return *std::find_if(all.begin(), all.end(), [&](const std::string& p) { return p.ends_with("/" + name); });
    };
    const std::string customer = generator("Quarn_ImportCustomerData"), master = generator("Quarn_Master");
    const std::string name = "Quarn_2.6_2_ImportCustomerData_2.6_w";
    const std::vector<std::string> store = {"/DBSERVER:" + srv.folder.string(), "/USER:sa", "/PWD:" + srv.password,
                                            "/VER:2.6", "/WEBSERVER:w"};
    const std::string exchange = "/EXCHANGE:/srv/erp", log = "/LOG:/srv/logs";
    const std::string noExchange =
        "warning: the option /EXCHANGE is empty or not given: the package reads its export files at the file "
        "system's root (/tccom110, ...)\n";
    const std::string noLog = "warning: the option /LOG is empty or not given: the package writes its log folder at "
                              "the file system's root (/" + name + ")\n";
    auto ignored = [](const std::string& option, const std::string& program, const std::string& meant = "") {
        return "warning: ignored the option " + option + " and its value: " + program + " has no such option" +
               (meant.empty() ? "" : " (names are compared exactly: the option is written " + meant + ")") + "\n";
    };
    struct Case {
        std::string program;
        std::vector<std::string> given;   // after the store's options
        std::vector<std::string> same;    // the command line that stores the same package, without a warning
        std::string err;
    };
    const std::vector<Case> cases = {
        {customer, {exchange, log}, {exchange, log}, ""},
        {customer, {"/EXCHNGE:/srv/erp", log}, {log}, ignored("/EXCHNGE", "Quarn_ImportCustomerData") + noExchange},
        {customer, {exchange, "/log:/srv/logs"}, {exchange}, ignored("/log", "Quarn_ImportCustomerData", "/LOG") + noLog},
        {customer, {exchange, "/LOG:"}, {exchange, "/LOG:"}, noLog},
        {customer, {exchange, log, "/hycommonpwd:secret", "", ":x"}, {exchange, log},
         ignored("/hycommonpwd", "Quarn_ImportCustomerData", "/HYCOMMONPWD") +
             "warning: ignored an argument that names no option before its colon\n"},
        {master, {log}, {log}, ""},
        {master, {"/Log:/srv/logs"}, {}, ignored("/Log", "Quarn_Master", "/LOG") +
             "warning: the option /LOG is empty or not given: the package writes its log folder at the file system's "
             "root (/Quarn_2.6_2_Master_2.6_w)\n"},
    };
    for (const auto& c : cases) {
        const std::string program = std::filesystem::path(c.program).filename().string();
        const std::string package = program == "Quarn_Master" ? "Quarn_2.6_2_Master_2.6_w" : name;
        SCOPED_TRACE(program + " " + c.given.front());
        auto with = [&](const std::vector<std::string>& more) {
            std::vector<std::string> args = store;
            args.insert(args.end(), more.begin(), more.end());
            return args;
        };
        const auto warned = runProgram(c.program, with(c.given));
        EXPECT_EQ(warned.status, 0);
        EXPECT_EQ(warned.err, c.err);
        EXPECT_EQ(warned.err.find("secret"), std::string::npos);
        EXPECT_EQ(warned.out, "");
        const dts::Json stored = storedPackage(srv, package);
        const auto plain = runProgram(c.program, with(c.same));
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(storedPackage(srv, package).dump(), stored.dump());
    }
}

// --version prints the one version of the product, the same for every program, and stores
// or runs nothing.
TEST(GeneratorCommandLine, EveryProgramPrintsTheOneVersionOfTheProduct) {
    TestServer srv;
    std::vector<std::string> programs = generators();
    programs.insert(programs.end(), {QUARN_SERVER_BIN, QUARN_RUN_BIN, QUARN_NIGHT_BIN, QUARN_VBS_BIN});
    for (const auto& program : programs) {
        const std::string name = std::filesystem::path(program).filename().string();
        const auto run = runProgram(program, {"--version"});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.out, name + " (Quarn) " QUARN_VERSION "\n");
        EXPECT_EQ(run.err, "") << name;
    }
    const auto generator = runProgram(generators().front(), {"/DBSERVER:" + srv.folder.string(), "/USER:sa",
                                                             "/PWD:" + srv.password, "--version"});
    EXPECT_EQ(generator.status, 0);
    EXPECT_TRUE(quarn::store::Server(srv.folder).listPackages().empty());
}

// "--help" or "-h" prints the generator's usage on standard output with status 0 and
// stores nothing, also among other options; the usage lists every option that the
// generator reads, the price generator's /QUENDRA with them.
TEST(GeneratorCommandLine, HelpPrintsTheUsageWithEveryOptionAndStoresNothing) {
    TestServer srv;
    const std::vector<std::string> options = {"/DBSERVER:", "/USER:", "/PWD:", "/WEBSERVER:", "/VER:", "/HYCOMMON:",
                                              "/HYCOMMONUSER:", "/HYCOMMONPWD:", "/TAVELIN:", "/TAVELINUSER:",
                                              "/TAVELINPWD:", "/PYRRIN:", "/PYRRINUSER:", "/PYRRINPWD:",
                                              "/EXCHANGE:", "/LOG:", "--help, -h", "--version"};
    const std::vector<std::vector<std::string>> commandLines = {
        {"--help"},
        {"-h"},
        {"/DBSERVER:" + srv.folder.string(), "/USER:sa", "/PWD:" + srv.password, "/VER:2.6", "-h"},
    };
    for (const auto& program : generators()) {
        const std::string name = std::filesystem::path(program).filename().string();
        const bool price = name.find("ProductPrice") != std::string::npos;
        for (const auto& args : commandLines) {
            const auto run = runProgram(program, args);
            EXPECT_EQ(run.status, 0) << name << " " << args.back();
            EXPECT_EQ(run.err, "") << name;
            EXPECT_TRUE(run.out.starts_with("usage: " + name + " /OPTION:VALUE ...\n")) << run.out;
            for (const auto& option : options)
                EXPECT_NE(run.out.find("\n  " + option), std::string::npos) << name << ": " << option;
            EXPECT_EQ(run.out.find("\n  /QUENDRA:DATABASE ") != std::string::npos, price) << name;
            EXPECT_NE(run.out.find("\nExit status 0 when the package is stored; 2 when no argument is given"),
                      std::string::npos)
                << name;
        }
    }
    EXPECT_TRUE(quarn::store::Server(srv.folder).listPackages().empty());
}

// Each generator's job literal, and the SQL connections whose "Initial Catalog" holds no
// value at all when its database option is left out (the others hold the empty text).
struct LeftOut {
    std::string literal;
    std::set<std::string> catalogWithoutValue;
};

const std::vector<LeftOut>& leftOut() {
    static const std::vector<LeftOut> all = {
        {"Quarn_2.6_2_ImportCommonData", {}},
        {"Quarn_2.6_2_ImportTermsData", {}},
        {"Quarn_2.6_2_ImportCurrencyData", {}},
        {"Quarn_2.6_2_ImportBPData", {}},
        {"Quarn_2.6_2_ImportSupplierData", {}},
        {"Quarn_2.6_2_ImportCustomerData", {}},
        {"Quarn_2.6_2_ImportAddressData", {}},
        {"Quarn_2.6_2_ImportProductData",
         {"Tavelin (Manufacturers)", "Tavelin (Products)", "Tavelin (Products) (2)", "Tavelin (Products) (3)",
          "Tavelin (Units)", "Tavelin Lookup"}},
        {"Quarn_2.6_2_ImportProductPriceData", {"Tavelin Lookup"}},
        {"Quarn_2.6_2_ImportEmployeeData", {}},
        {"Quarn_2.6_2_ImportWorkCenterData", {}},
        {"Quarn_2.6_2_ImportWarehouseData", {}},
        {"Quarn_2.6_2_ImportCommodityData", {"Tavelin (Commodity Codes)"}},
        {"Quarn_2.6_2_Master", {}},
    };
    return all;
}

// Each generator run with the store's options alone: the package is stored under the job
// literal and two underscores, its log folder is "\" and that name, every ERP file lies
// right below "\", every catalog, login and password is empty.
TEST(GeneratorCommandLine, OptionsLeftOutLeaveTheirPartsEmpty) {
    TestServer srv;
    for (const auto& program : generators()) {
        const auto run =
            runProgram(program, {"/DBSERVER:" + srv.folder.string(), "/USER:sa", "/PWD:" + srv.password});
        ASSERT_EQ(run.status, 0) << program << ": " << run.err;
    }
    quarn::store::Server server(srv.folder);
    std::vector<std::string> stored;
    for (const auto& info : server.listPackages()) stored.push_back(info.name);
    std::vector<std::string> expected;
    for (const auto& e : leftOut()) expected.push_back(e.literal + "__");
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(stored, expected);

    for (const auto& e : leftOut()) {
        const std::string name = e.literal + "__";
        SCOPED_TRACE(name);
        const auto pkg = server.loadPackage(name, "sa", srv.password);
        const std::string folder = "\\" + name + "\\";
        EXPECT_EQ(pkg->get("LogFileName").asText(), folder + "Masterlog.txt");

        std::set<std::string> withoutValue;
        std::set<std::int64_t> flatFiles;
        for (const auto& c : pkg->collection("Connections").items()) {
            const std::string conn = c->get("Name").asText();
            const std::string provider = c->get("ProviderID").asText();
            auto& oleDb = c->collection("ConnectionProperties");
            if (provider.starts_with("DTSFlatFile")) {
                flatFiles.insert(c->get("ID").asNumber());
                const std::string file = c->get("DataSource").asText();
                EXPECT_TRUE(file.starts_with("\\") && file.find('\\', 1) == std::string::npos) << conn << ": " << file;
                EXPECT_EQ(oleDb.Item("Data Source")->get("Value").asText(), file) << conn;
                continue;
            }
            EXPECT_EQ(c->get("Catalog"), dts::Value::Text("")) << conn;
            EXPECT_EQ(c->get("UserID"), dts::Value::Text("")) << conn;
            EXPECT_EQ(c->get("Password"), dts::Value::Text("")) << conn;
            const dts::Value catalog = oleDb.Item("Initial Catalog")->get("Value");
            if (catalog == dts::Value::VarEmpty()) withoutValue.insert(conn);
            else EXPECT_EQ(catalog, dts::Value::Text("")) << conn;
        }
        EXPECT_EQ(withoutValue, e.catalogWithoutValue);

        for (const auto& task : pkg->collection("Tasks").items()) {
            const auto custom = task->child("CustomTask");
            const std::string taskName = custom->get("Name").asText();
            if (custom->className() == "DTSDataPumpTask" || custom->className() == "DTSDataDrivenQueryTask") {
                const std::string source = custom->get("SourceObjectName").asText();
                if (flatFiles.contains(custom->get("SourceConnectionID").asNumber()))
                    EXPECT_TRUE(source.starts_with("\\") && source.find('\\', 1) == std::string::npos) << taskName;
                else
                    EXPECT_TRUE(source.starts_with("[].[dbo].[")) << taskName << ": " << source;
                EXPECT_TRUE(custom->get("DestinationObjectName").asText().starts_with("[].[dbo].[")) << taskName;
                const std::string exceptions = custom->get("ExceptionFileName").asText();
                EXPECT_TRUE(exceptions.starts_with(folder) && exceptions.find('\\', folder.size()) == std::string::npos)
                    << taskName << ": " << exceptions;
            }
            if (custom->get("Description").asText() == "CreateLogFile") {
                const std::string script = custom->get("ActiveXScript").asText();
                const auto at = script.find("Const PATH =");
                ASSERT_NE(at, std::string::npos) << taskName;
                const std::string line = script.substr(at, script.find("\r\n", at) - at);
                EXPECT_TRUE(line.ends_with(" \"\\" + name + "\"")) << line;
            }
        }
    }
}

}  // namespace
