// Every package of the demo generated as the demo generates it and run twice in a row on
// the sample exports: the second run leaves every table of every database exactly as the
// first run left it, and its exception files refuse the same rows, in English and in German.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

const std::vector<std::string> kDatabases = {"HYCommon", "Tavelin", "Quendra"};

struct Package {
    fs::path program;
    std::string name;
};

// In the order of the master's chains, so that each package finds what the ones
// before it stored.
const std::vector<Package> kPackages = {
    {QUARN_COMMON_BIN, "Quarn_2.6_2_ImportCommonData_2.6_web01"},
    {QUARN_CURRENCY_BIN, "Quarn_2.6_2_ImportCurrencyData_2.6_web01"},
    {QUARN_BP_BIN, "Quarn_2.6_2_ImportBPData_2.6_web01"},
    {QUARN_COMMODITY_BIN, "Quarn_2.6_2_ImportCommodityData_2.6_web01"},
    {QUARN_SUPPLIER_BIN, "Quarn_2.6_2_ImportSupplierData_2.6_web01"},
    {QUARN_CUSTOMER_BIN, "Quarn_2.6_2_ImportCustomerData_2.6_web01"},
    {QUARN_ADDRESS_BIN, "Quarn_2.6_2_ImportAddressData_2.6_web01"},
    {QUARN_PRODUCT_BIN, "Quarn_2.6_2_ImportProductData_2.6_web01"},
    {QUARN_PRICE_BIN, "Quarn_2.6_2_ImportProductPriceData_2.6_web01"},
    {QUARN_WAREHOUSE_BIN, "Quarn_2.6_2_ImportWarehouseData_2.6_web01"},
    {QUARN_WORKCENTER_BIN, "Quarn_2.6_2_ImportWorkCenterData_2.6_web01"},
    {QUARN_EMPLOYEE_BIN, "Quarn_2.6_2_ImportEmployeeData_2.6_web01"},
    {QUARN_TERMS_BIN, "Quarn_2.6_2_ImportTermsData_2.6_web01"},
};

// Every table of every database with its full contents, rows sorted.
using Contents = std::map<std::string, Rows>;

class DemoTwice : public PackageRun {
protected:
    void SetUp() override {
        // The demo's server: the databases from sql/, the staged addresses of the samples,
        // the sample exports in the exchange folder.
        for (const auto& db : kDatabases) {
            std::string folder = db;
            std::transform(folder.begin(), folder.end(), folder.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::vector<std::string> files;
            for (const auto& f : fs::directory_iterator(ddlFolder() / folder))
                if (f.path().extension() == ".sql") files.push_back(folder + "/" + f.path().filename().string());
            std::sort(files.begin(), files.end());
            createDatabase(srv, db, files);
        }
        const fs::path samples = ddlFolder().parent_path() / "samples";
        for (const auto& f : fs::directory_iterator(samples))
            if (f.path().extension() == ".sql") runSql(srv, "HYCommon", readFile(f.path()));
        fs::create_directories(srv.dir / "exchange");
        for (const auto& f : fs::directory_iterator(samples / "erp"))
            fs::copy_file(f.path(), srv.dir / "exchange" / f.path().filename());
        generatorOptions = {"/TAVELIN:Tavelin", "/QUENDRA:Quendra"};
    }

    // Every table and the exception files of every package's log folder.
    struct State {
        Contents tables;
        std::map<std::string, std::map<std::string, std::string>> exceptions;
        bool operator==(const State&) const = default;
    };
    State state() const {
        State st{contents(), {}};
        for (const auto& p : kPackages) st.exceptions[p.name] = exceptionFiles(p.name);
        return st;
    }

    Contents contents() const {
        Contents all;
        for (const auto& db : kDatabases)
            for (const auto& table : rows("SELECT name FROM sysobjects WHERE xtype = 'U'", db)) {
                Rows r = rows("SELECT * FROM dbo.[" + table.at(0) + "]", db);
                std::sort(r.begin(), r.end());
                all[db + "." + table.at(0)] = std::move(r);
            }
        return all;
    }

    // The task exception files of the package's log folder (the package log and the
    // scripts' exception log are written anew each run with their own times and notes).
    std::map<std::string, std::string> exceptionFiles(const std::string& package) const {
        std::map<std::string, std::string> files;
        if (!fs::exists(logs(package))) return files;
        for (const auto& name : logFiles(package))
            if (name != "Masterlog.txt" && name != "ExceptionLog.txt") files[name] = logFile(package, name);
        return files;
    }
};

// A difference between two snapshots, table by table, for the failure message.
std::string differences(const Contents& first, const Contents& second) {
    std::string out;
    auto show = [](const std::vector<std::string>& row) {
        std::string s;
        for (const auto& v : row) s += (s.empty() ? "" : " | ") + v;
        return s;
    };
    for (const auto& [table, rows] : second) {
        const auto it = first.find(table);
        const Rows before = it == first.end() ? Rows{} : it->second;
        if (before == rows) continue;
        out += "\n  " + table + ":";
        for (const auto& r : before)
            if (std::find(rows.begin(), rows.end(), r) == rows.end()) out += "\n    - " + show(r);
        for (const auto& r : rows)
            if (std::find(before.begin(), before.end(), r) == before.end()) out += "\n    + " + show(r);
    }
    return out;
}

// Each package run once in English, then again as it was, then in German: the exports write
// their numbers with "." whatever the run's locale, so neither later run changes a table.
TEST_F(DemoTwice, EveryPackageLeavesItsTablesAsItsFirstRunLeftThemInEitherLocale) {
    for (const auto& p : kPackages) {
        SCOPED_TRACE(p.name);
        generate(p.program);
        const Contents before = contents();
        const auto first = run(p.name, {"--locale", "1033"});
        const Contents afterFirst = contents();
        const auto firstExceptions = exceptionFiles(p.name);
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_NE(afterFirst, before) << "the first run stored nothing";
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--locale", "1031"}}) {
            SCOPED_TRACE(options.empty() ? "run again" : "run again with --locale 1031");
            const auto again = run(p.name, options);
            const Contents afterAgain = contents();
            EXPECT_EQ(again.status, first.status) << again.err;
            EXPECT_TRUE(afterAgain == afterFirst) << "the run changed:" << differences(afterFirst, afterAgain);
            EXPECT_EQ(exceptionFiles(p.name), firstExceptions);
        }
    }
}

// The demo's own way: every package and the master generated, the master run (it runs
// the switched-on packages in its two chains, side by side), and run again.
TEST_F(DemoTwice, TheMasterRunTwiceLeavesEveryTableAsItsFirstRunLeftThem) {
    for (const auto& p : kPackages) generate(p.program);
    generate(QUARN_MASTER_BIN);
    fs::create_directories(logs("Quarn_2.6_2_Master_2.6_web01"));
    auto runMaster = [this] {
        return runProgram(QUARN_RUN_BIN,
                          {srv.folder.string(), "sa", "Quarn_2.6_2_Master_2.6_web01", "--secret-global", "SaPassword"},
                          srv.password + "\n" + srv.password + "\n");
    };
    const Contents before = contents();
    const auto first = runMaster();
    const State afterFirst = state();
    const auto second = runMaster();
    const State afterSecond = state();
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    // The summary: every step of every package that the master ran, then the master's.
    for (const auto& p : kPackages) {
        if (p.name.find("ProductPrice") != std::string::npos) continue;  // switched off as stored
        EXPECT_NE(first.out.find("package " + p.name + ": succeeded, "), std::string::npos) << p.name << first.out;
        EXPECT_NE(first.out.find("package " + p.name + ", step "), std::string::npos) << p.name << first.out;
    }
    for (const char* step : {"Import_Common_Data", "Import_Terms_Data", "Import_Address_Data"})
        EXPECT_NE(first.out.find(std::string("\nstep ") + step + ": succeeded, 0 read, 0 written, 0 failed\n"),
                  std::string::npos)
            << step << first.out;
    EXPECT_NE(first.out.find("\npackage Quarn_2.6_2_Master_2.6_web01: succeeded, 14 of 14 steps succeeded\n"),
              std::string::npos)
        << first.out;
    EXPECT_NE(afterFirst.tables, before) << "the first run stored nothing";
    EXPECT_TRUE(afterSecond.tables == afterFirst.tables)
        << "the second run changed:" << differences(afterFirst.tables, afterSecond.tables);
    EXPECT_EQ(afterSecond.exceptions, afterFirst.exceptions);
}

}  // namespace
