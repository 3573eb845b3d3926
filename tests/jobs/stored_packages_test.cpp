// Every generator's stored package held against the reviewed copy of it beside its job's
// tests, tests/<job>/stored/<package name>.json: the package as `quarn_server show` prints
// it (secrets masked), with the two values that differ from one machine or run to the next
// put in words: the test server's folder and the machine's name ("Workstation ID"). A
// difference fails the test with a unified diff of the copy and the package, each line of
// a script on a line of its own. scripts/update-stored-packages.sh writes the copies anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>

#include "tests/jobs/generators.h"
#include "tests/support/database_support.h"
#include "tests/support/package_expect.h"

namespace {

namespace fs = std::filesystem;
using quarn::reference_test::Settings;
using quarn::testing::runProgram;
using quarn::testing::TestServer;
using dts::Json;

// One generator run whose package has a reviewed copy.
struct StoredCopy {
    std::string test;     // the test's name
    std::string folder;   // the job's folder below tests/, which keeps the copy in stored/
    std::string program;  // the generator's file name
    std::string literal;  // its job literal
    // The tests' usual command line (Settings), or the store's three options alone, which
    // leaves every other setting, the ERP version and the web host among them, empty.
    bool storeOptionsOnly = false;
    std::vector<std::string> extra = {};  // options after those
};

// How the test's lines name a copy: by its test's name, not its bytes.
void PrintTo(const StoredCopy& copy, std::ostream* out) { *out << copy.test; }

// The price generator's own options, /QUENDRA with a blank inside, and the Tavelin and
// Pyrrin logins that no package keeps.
const std::vector<std::string> kPriceOptions = {"/TAVELIN:Tav_Db", "/PYRRIN:PyrDb", "/PYRRINUSER:pyr_user",
                                                "/PYRRINPWD:pyr-pass", "/QUENDRA:Price History"};

const std::vector<StoredCopy> kCopies = {
    {"Common", "reference", "Quarn_ImportCommonData", "Quarn_2.6_2_ImportCommonData"},
    {"Terms", "reference", "Quarn_ImportTermsData", "Quarn_2.6_2_ImportTermsData"},
    {"Currency", "currency", "Quarn_ImportCurrencyData", "Quarn_2.6_2_ImportCurrencyData"},
    {"Staging", "staging", "Quarn_ImportBPData", "Quarn_2.6_2_ImportBPData"},
    {"Commodity", "codes", "Quarn_ImportCommodityData", "Quarn_2.6_2_ImportCommodityData"},
    {"Warehouse", "codes", "Quarn_ImportWarehouseData", "Quarn_2.6_2_ImportWarehouseData"},
    {"WorkCenter", "codes", "Quarn_ImportWorkCenterData", "Quarn_2.6_2_ImportWorkCenterData"},
    {"Employee", "codes", "Quarn_ImportEmployeeData", "Quarn_2.6_2_ImportEmployeeData"},
    {"Supplier", "supplier", "Quarn_ImportSupplierData", "Quarn_2.6_2_ImportSupplierData"},
    {"Customer", "customer", "Quarn_ImportCustomerData", "Quarn_2.6_2_ImportCustomerData"},
    {"AddressLinks", "links", "Quarn_ImportAddressData", "Quarn_2.6_2_ImportAddressData"},
    {"Product", "product", "Quarn_ImportProductData", "Quarn_2.6_2_ImportProductData"},
    {"Price", "price", "Quarn_2.6_2_ImportProductPriceData", "Quarn_2.6_2_ImportProductPriceData", false,
     kPriceOptions},
    {"PriceWithStoreOptionsOnly", "price", "Quarn_2.6_2_ImportProductPriceData", "Quarn_2.6_2_ImportProductPriceData",
     true},
    {"Master", "master", "Quarn_Master", "Quarn_2.6_2_Master"},
    {"MasterWithStoreOptionsOnly", "master", "Quarn_Master", "Quarn_2.6_2_Master", true},
};

// The package's name, from the job literal, the ERP version and the web host.
std::string packageName(const StoredCopy& row) {
    const Settings s;
    return row.literal + (row.storeOptionsOnly ? "__" : "_" + s.version + "_" + s.host);
}

// The copy's place below tests/.
std::string copyPlace(const StoredCopy& row) { return row.folder + "/stored/" + packageName(row) + ".json"; }

// What the copy puts in words for the values that differ between runs and machines.
const std::string kServerFolder = "<test server folder>";
const std::string kWorkstation = "<the generating machine>";

// The value of the property of that name among an object's properties, or null.
Json* propertyValue(Json& object, const std::string& name) {
    if (!object.is_object() || !object.contains("properties")) return nullptr;
    for (auto& p : object["properties"])
        if (p.value("name", "") == name && p.contains("value")) return &p["value"];
    return nullptr;
}

// Puts the server folder and the machine's name in words, everywhere in the document.
void normalise(Json& j, const std::string& serverFolder) {
    if (j.is_string()) {
        std::string text = j.get<std::string>();
        for (std::size_t at = 0; (at = text.find(serverFolder, at)) != std::string::npos; at += kServerFolder.size())
            text.replace(at, serverFolder.size(), kServerFolder);
        j = text;
        return;
    }
    if (const Json* name = propertyValue(j, "Name"); name && *name == "Workstation ID")
        if (Json* value = propertyValue(j, "Value")) *value = kWorkstation;
    if (j.is_structured())
        for (auto& child : j) normalise(child, serverFolder);
}

// The text for reviewing: a line break after each CR LF inside a text, so that a script
// shows as its lines.
std::string reviewForm(const std::string& json) {
    std::string out;
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json.compare(i, 4, "\\r\\n") == 0) {
            out += "\\r\\n\n";
            i += 3;
        } else {
            out += json[i];
        }
    }
    return out;
}

fs::path programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && fs::exists(fs::path(folder) / name)) return fs::path(folder) / name;
    return "/usr/bin/" + name;
}

// The name of the task or step that the line of that number (from 1) of the text belongs
// to: the nearest such name at or above it, or "" before the first.
std::string taskOrStepAt(const std::vector<std::string>& lines, std::size_t number) {
    for (std::size_t i = std::min(number, lines.size()); i-- > 0;) {
        const std::size_t at = lines[i].find("\"value\": \"DTS");
        if (at != std::string::npos && (lines[i].find("DTSTask_", at) != std::string::npos ||
                                        lines[i].find("DTSStep_", at) != std::string::npos))
            return lines[i].substr(at + 10, lines[i].size() - at - 11);
    }
    return "";
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A unified diff of the reviewed copy against the package, at most 200 lines of it, each
// part headed by the task or step that it lies in.
std::string difference(const std::string& copyName, const std::string& copy, const std::string& package) {
    quarn::testing::TempDir dir;
    const std::string copyText = reviewForm(copy);
    quarn::testing::writeFile(dir / "copy", copyText);
    quarn::testing::writeFile(dir / "package", reviewForm(package));
    const auto diff = runProgram(programOnPath("diff"), {"-u", "--label", copyName, "--label", "stored package",
                                                         (dir / "copy").string(), (dir / "package").string()});
    const auto copyLines = linesOf(copyText);
    std::string shown;
    std::size_t count = 0;
    for (std::string line : linesOf(diff.out + diff.err)) {
        if (line.starts_with("@@ -")) {
            const std::string place = taskOrStepAt(copyLines, std::stoul(line.substr(4)));
            if (!place.empty()) line += " in " + place;
        }
        if (++count <= 200) shown += line + "\n";
    }
    if (count > 200) shown += "... and " + std::to_string(count - 200) + " more lines of difference\n";
    return shown;
}

class StoredPackage : public ::testing::TestWithParam<StoredCopy> {};

TEST_P(StoredPackage, IsItsReviewedCopy) {
    const StoredCopy& row = GetParam();
    TestServer server;
    Settings s;
    s.dbServer = server.folder.string();
    s.dbUser = server.login;
    s.dbPwd = server.password;
    std::vector<std::string> args = {"/DBSERVER:" + s.dbServer, "/USER:" + s.dbUser, "/PWD:" + s.dbPwd};
    if (!row.storeOptionsOnly) args = quarn::reference_test::commandLine(s);
    args.insert(args.end(), row.extra.begin(), row.extra.end());
    const auto generated = runProgram(quarn::testing::generatorNamed(row.program), args);
    ASSERT_EQ(generated.status, 0) << generated.err;

    const std::string name = packageName(row);
    const auto shown = runProgram(QUARN_SERVER_BIN, {"show", server.folder.string(), name});
    ASSERT_EQ(shown.status, 0) << shown.err;
    Json package = Json::parse(shown.out);
    normalise(package, server.folder.string());
    const std::string text = package.dump(2) + "\n";

    const fs::path copy = quarn::testing::testsFolder() / copyPlace(row);
    const std::string copyName = "tests/" + copyPlace(row);
    if (std::getenv("QUARN_UPDATE_STORED_PACKAGES")) {
        quarn::testing::writeFile(copy, text);
        return;
    }
    ASSERT_TRUE(fs::exists(copy)) << "no reviewed copy " << copyName
                                  << " of the stored package; scripts/update-stored-packages.sh writes it";
    const std::string reviewed = quarn::testing::readFile(copy);
    if (reviewed != text)
        ADD_FAILURE() << "the stored package " << name << " differs from its reviewed copy " << copyName
                      << " (if the change is meant, scripts/update-stored-packages.sh writes the copy anew):\n"
                      << difference(copyName, reviewed, text);
}

INSTANTIATE_TEST_SUITE_P(Generators, StoredPackage, ::testing::ValuesIn(kCopies),
                         [](const auto& copy) { return copy.param.test; });

TEST(StoredPackages, EveryGeneratorHasAReviewedCopy) {
    std::set<std::string> built, copied;
    for (const auto& p : quarn::testing::generators()) built.insert(fs::path(p).filename().string());
    for (const auto& row : kCopies) copied.insert(row.program);
    EXPECT_EQ(built, copied);
}

// A copy that no row writes any more (a package renamed, a row removed) is not left behind.
TEST(StoredPackages, EveryCopyBelongsToARow) {
    std::set<std::string> expected, found;
    for (const auto& row : kCopies) expected.insert(copyPlace(row));
    for (const auto& file : quarn::testing::storedFiles())
        found.insert(file.lexically_relative(quarn::testing::testsFolder()).string());
    EXPECT_EQ(found, expected);
}

}  // namespace
