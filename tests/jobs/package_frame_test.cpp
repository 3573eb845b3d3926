// What every import package shares, held once over all thirteen of them: stored under its
// job literal, the ERP version and the web host, with the frame's package properties, and
// the HYCommon password kept once in each SQL connection while the store's password stays
// out of the package.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "store/server.h"
#include "tests/jobs/generators.h"
#include "tests/support/package_expect.h"

namespace {

using namespace quarn::reference_test;

struct FrameRow {
    std::string program;  // the generator's file name
    std::string literal;  // its job literal
    bool logServer;       // the package logs to the server
    long sqlConnections;  // the SQL connections, each with the HYCommon password
};

const std::vector<FrameRow> kPackages = {
    {"Quarn_ImportCurrencyData", "Quarn_2.6_2_ImportCurrencyData", false, 4},
    {"Quarn_ImportCommonData", "Quarn_2.6_2_ImportCommonData", false, 5},
    {"Quarn_ImportTermsData", "Quarn_2.6_2_ImportTermsData", true, 2},
    {"Quarn_ImportBPData", "Quarn_2.6_2_ImportBPData", false, 3},
    {"Quarn_ImportWorkCenterData", "Quarn_2.6_2_ImportWorkCenterData", false, 1},  // its capital C kept
    {"Quarn_ImportWarehouseData", "Quarn_2.6_2_ImportWarehouseData", false, 1},
    {"Quarn_ImportEmployeeData", "Quarn_2.6_2_ImportEmployeeData", false, 1},
    {"Quarn_ImportCommodityData", "Quarn_2.6_2_ImportCommodityData", false, 1},
    {"Quarn_ImportSupplierData", "Quarn_2.6_2_ImportSupplierData", false, 3},
    {"Quarn_ImportCustomerData", "Quarn_2.6_2_ImportCustomerData", false, 7},
    {"Quarn_ImportAddressData", "Quarn_2.6_2_ImportAddressData", false, 5},
    {"Quarn_ImportProductData", "Quarn_2.6_2_ImportProductData", true, 7},
    {"Quarn_2.6_2_ImportProductPriceData", "Quarn_2.6_2_ImportProductPriceData", false, 4},
};

TEST(PackageFrame, TheTableHoldsEveryGeneratorButTheMaster) {
    std::set<std::string> built, listed;
    for (const auto& p : quarn::testing::generators()) built.insert(std::filesystem::path(p).filename().string());
    for (const auto& row : kPackages) listed.insert(row.program);
    listed.insert("Quarn_Master");
    EXPECT_EQ(built, listed);
}

TEST(PackageFrame, EachPackageIsStoredUnderItsNameWithTheFramePropertiesAndTheHYCommonPasswordOnly) {
    for (const auto& row : kPackages) {
        SCOPED_TRACE(row.program);
        Generated g;
        generate(g, quarn::testing::generatorNamed(row.program), row.literal);
        if (::testing::Test::HasFatalFailure()) return;
        // The one package of the store, under the job literal, "7.1" and "web01".
        const auto stored = quarn::store::Server(g.server.folder).listPackages();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].name, row.literal + "_7.1_web01");
        expectProps(g.package, packageProperties(g.settings, g.packageName, row.logServer), "package");
        expectPasswords(g, row.sqlConnections);
    }
}

// The "?" markers of a T-SQL text: those outside string literals, bracketed names and
// comments.
std::size_t parameterMarkers(const std::string& sql) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '?') {
            ++count;
        } else if (c == '\'' || c == '[' || c == '"') {
            const char close = c == '[' ? ']' : c;
            for (++i; i < sql.size(); ++i)
                if (sql[i] == close) {
                    if (i + 1 < sql.size() && sql[i + 1] == close) ++i;  // doubled: the character itself
                    else break;
                }
        } else if (sql.compare(i, 2, "--") == 0) {
            i = std::min(sql.find('\n', i), sql.size());
        } else if (sql.compare(i, 2, "/*") == 0) {
            i = std::min(sql.find("*/", i + 2), sql.size()) + 1;
        }
    }
    return count;
}

// The runner refuses a data-driven query whose column list and "?" markers differ in
// count: every query that the generators store has one column for each of its markers.
TEST(PackageFrame, EveryDataDrivenQueryNamesOneColumnForEachMarkerOfItsQuery) {
    std::size_t queries = 0;
    for (const auto& row : kPackages) {
        SCOPED_TRACE(row.program);
        Generated g;
        generate(g, quarn::testing::generatorNamed(row.program), row.literal);
        if (::testing::Test::HasFatalFailure()) return;
        namespace t = quarn::testing;
        for (const auto& task : t::items(g.package, "Tasks")) {
            const auto& custom = t::child(task, "CustomTask");
            if (custom.at("class") != "DTSDataDrivenQueryTask") continue;
            for (const std::string query : {"InsertQuery", "UpdateQuery"}) {
                const auto& sql = t::prop(custom, query);
                if (sql.is_null() || sql.get<std::string>().empty()) continue;
                ++queries;
                EXPECT_EQ(t::items(custom, query + "Columns").size(), parameterMarkers(sql.get<std::string>()))
                    << t::prop(custom, "Name") << " " << query;
            }
        }
    }
    EXPECT_GT(queries, 20u);
}

}  // namespace
