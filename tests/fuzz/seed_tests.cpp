// The fuzz seeds copied from the sources, held against them: the table definitions of sql/
// (fuzz/corpus/tsql/ddl-<TABLE>.sql), the sample export files (fuzz/corpus/flat_file/erp-*),
// and the statements, scripts and one whole package of the generators' stored packages
// (tests/<job>/stored/: fuzz/corpus/tsql/package-statement-NN.sql,
// fuzz/corpus/vbs/package-script-NN.vbs, fuzz/corpus/package/warehouse-package). A seed that no
// longer matches its source fails, named; run the test with QUARN_REFRESH_FUZZ_SEEDS=1 to
// write every such seed again from its source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/database_support.h"

namespace fs = std::filesystem;
using quarn::testing::ddlTableFiles;
using quarn::testing::readFile;
using quarn::testing::storedCopies;

namespace {

const fs::path kSource = QUARN_SOURCE_DIR;
const fs::path kCorpus = kSource / "fuzz" / "corpus";

bool refreshing() {
    const char* v = std::getenv("QUARN_REFRESH_FUZZ_SEEDS");
    return v && std::string(v) == "1";
}

// The seeds a corpus folder should hold (file name: bytes) beside the ones written by hand.
using Seeds = std::map<std::string, std::string>;

// Each derived seed as its source makes it: a missing or stale one fails naming it, and so does
// a seed of the derived names (`derived` says which) that no source makes any more. Refreshing
// writes them instead.
void holdSeeds(const fs::path& folder, const Seeds& expected, bool (*derived)(const std::string&),
               const std::string& source) {
    for (const auto& [name, bytes] : expected) {
        const fs::path p = folder / name;
        if (refreshing()) {
            std::ofstream(p, std::ios::binary) << bytes;
            continue;
        }
        EXPECT_TRUE(fs::exists(p)) << "the fuzz seed " << p.lexically_relative(kSource).string() << " of " << source
                                   << " is missing (QUARN_REFRESH_FUZZ_SEEDS=1 writes it)";
        if (fs::exists(p)) {
            EXPECT_TRUE(readFile(p) == bytes)
                << "the fuzz seed " << p.lexically_relative(kSource).string() << " is stale: it no longer matches "
                << source << " (QUARN_REFRESH_FUZZ_SEEDS=1 writes it again)";
        }
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!derived(name) || expected.count(name)) continue;
        if (refreshing()) {
            fs::remove(entry.path());
            continue;
        }
        ADD_FAILURE() << "the fuzz seed " << entry.path().lexically_relative(kSource).string()
                      << " is stale: " << source << " makes it no more (QUARN_REFRESH_FUZZ_SEEDS=1 removes it)";
    }
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The statements and the scripts of the stored packages, each once, in the order of the
// copies' file names and of each copy's text.
struct PackageTexts {
    std::vector<std::string> statements, scripts;
    void add(std::vector<std::string>& to, const std::string& text) {
        if (!text.empty() && std::find(to.begin(), to.end(), text) == to.end()) to.push_back(text);
    }
    void walk(const nlohmann::json& j) {
        if (j.is_object()) {
            if (j.contains("properties") && j["properties"].is_array()) {
                const auto& props = j["properties"];
                bool scriptText = false;
                for (const auto& p : props)
                    if (p.value("name", "") == "Name" && p.contains("value") && p["value"] == "Text") scriptText = true;
                for (const auto& p : props) {
                    if (!p.contains("value") || !p["value"].is_string()) continue;
                    const std::string name = p.value("name", "");
                    const std::string value = p["value"].get<std::string>();
                    if (name == "InsertQuery" || name == "UpdateQuery" || name == "Query" || name == "SQLStatement")
                        add(statements, value);
                    else if (name == "ActiveXScript" || (scriptText && name == "Value")) add(scripts, value);
                }
            }
            for (const auto& [key, value] : j.items()) walk(value);
        } else if (j.is_array()) {
            for (const auto& v : j) walk(v);
        }
    }
};

std::string numbered(const std::string& stem, std::size_t n, const std::string& ext) {
    const std::string digits = std::to_string(n);
    return stem + (digits.size() < 2 ? "0" : "") + digits + ext;
}

}  // namespace

// The first byte of a tsql seed chooses how the rest runs (tsql_fuzz.cpp): 'S', odd, as a
// script; 'T', even, as one statement.
TEST(FuzzSeeds, TheTableDefinitionsAreThoseOfSql) {
    Seeds expected;
    for (const auto& table : ddlTableFiles()) expected["ddl-" + table.filename().string()] = "S" + readFile(table);
    ASSERT_FALSE(expected.empty());
    holdSeeds(
        kCorpus / "tsql", expected, [](const std::string& n) { return startsWith(n, "ddl-"); }, "sql/<db>/<TABLE>.sql");
}

// The first four bytes of a flat-file seed choose its format (flat_file_fuzz.cpp): "0003",
// the export files' tab-separated rows.
TEST(FuzzSeeds, TheExportFilesAreTheSamples) {
    Seeds expected;
    for (const auto& entry : fs::directory_iterator(kCorpus / "flat_file")) {
        const std::string name = entry.path().filename().string();
        if (!startsWith(name, "erp-")) continue;
        const fs::path sample = kSource / "samples" / "erp" / name.substr(4);
        if (fs::exists(sample)) expected[name] = "0003" + readFile(sample);
    }
    ASSERT_FALSE(expected.empty());
    holdSeeds(
        kCorpus / "flat_file", expected, [](const std::string& n) { return startsWith(n, "erp-"); },
        "its file in samples/erp/");
}

TEST(FuzzSeeds, ThePackageTextsAreThoseOfTheStoredPackages) {
    PackageTexts texts;
    for (const auto& copy : storedCopies()) texts.walk(nlohmann::json::parse(readFile(copy)));
    ASSERT_FALSE(texts.statements.empty());
    ASSERT_FALSE(texts.scripts.empty());
    Seeds statements, scripts;
    for (std::size_t i = 0; i < texts.statements.size(); ++i)
        statements[numbered("package-statement-", i + 1, ".sql")] = "T" + texts.statements[i];
    for (std::size_t i = 0; i < texts.scripts.size(); ++i)
        scripts[numbered("package-script-", i + 1, ".vbs")] = texts.scripts[i];
    const std::string source = "the statements and scripts of tests/<job>/stored/";
    holdSeeds(
        kCorpus / "tsql", statements, [](const std::string& n) { return startsWith(n, "package-statement-"); }, source);
    holdSeeds(
        kCorpus / "vbs", scripts, [](const std::string& n) { return startsWith(n, "package-script-"); }, source);
    const std::string warehouse = "tests/codes/stored/Quarn_2.6_2_ImportWarehouseData_7.1_web01.json";
    holdSeeds(
        kCorpus / "package", {{"warehouse-package", readFile(kSource / warehouse)}},
        [](const std::string& n) { return n == "warehouse-package"; }, warehouse);
}
