/*
 * Helpers shared by the tests: folder paths under QUARN_SOURCE_DIR, sorted listings of DDL scripts
 * and stored package files, generator settings for a test server, and access to a server's
 * catalogs through tsql::Database for scripts and queries. Query results come back as rows of
 * text, with SQL NULL spelled "NULL", which is the form the run tests compare against. File reads
 * and writes are binary, so CRLF text passes through unchanged.
 */
#include "tests/support/database_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "store/server.h"
#include "tsql/database.h"

namespace quarn::testing {

std::filesystem::path ddlFolder() { return std::filesystem::path(QUARN_SOURCE_DIR) / "sql"; }
std::filesystem::path testsFolder() { return std::filesystem::path(QUARN_SOURCE_DIR) / "tests"; }
std::filesystem::path fixtureFolder() { return testsFolder() / "fixtures"; }

// Looks exactly two levels deep, at sql/<database>/<table>.sql, and skips plain files at the top
// level. Sorting makes the order independent of directory iteration order.
std::vector<std::filesystem::path> ddlTableFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& db : std::filesystem::directory_iterator(ddlFolder()))
        if (db.is_directory())
            for (const auto& table : std::filesystem::directory_iterator(db.path()))
                if (table.path().extension() == ".sql") files.push_back(table.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Takes every file of any extension in each test folder's stored subfolder; folders without one
// are skipped.
std::vector<std::filesystem::path> storedFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& job : std::filesystem::directory_iterator(testsFolder()))
        if (std::filesystem::is_directory(job.path() / "stored"))
            for (const auto& file : std::filesystem::directory_iterator(job.path() / "stored"))
                files.push_back(file.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::filesystem::path> storedCopies() {
    std::vector<std::filesystem::path> copies;
    // Keeps only the .json files, in the sorted order of storedFiles.
    for (const auto& file : storedFiles())
        if (file.extension() == ".json") copies.push_back(file);
    return copies;
}

void addLogin(const TestServer& server, const std::string& login, const std::string& password) {
    store::Server(server.folder).addLogin(server.login, server.password, login, password);
}

// Puts the exchange and log folders under the server's folder, where the run tests write the ERP
// file and read the logs.
shell::GeneratorSettings testRunSettings(const TestServer& server, const std::string& packageName) {
    shell::GeneratorSettings settings;
    settings.HYCommonDb = "HYCommon";
    settings.HYCommonDbUser = "hyuser";
    settings.HYCommonPwd = "hy-pw";
    settings.SchemeFolder = (server.dir / "exchange").string();
    settings.LogFolder = (server.dir / "logs").string();
    settings.PackageName = packageName;
    return settings;
}

void runSql(const TestServer& server, const std::string& catalog, const std::string& script) {
    // CreateIfMissing lets a script run against a catalog that does not exist yet.
    tsql::Database db(server.folder, catalog, tsql::Database::Mode::CreateIfMissing);
    db.executeScript(script);
}

void createDatabase(const TestServer& server, const std::string& catalog, const std::vector<std::string>& ddlFiles) {
    tsql::Database db(server.folder, catalog, tsql::Database::Mode::CreateIfMissing);
    // Scripts run in the order given, so a table must come after anything it depends on; a missing
    // file throws from readFile.
    for (const auto& f : ddlFiles) db.executeScript(readFile(ddlFolder() / f));
}

std::vector<std::vector<std::string>> query(const TestServer& server, const std::string& catalog,
                                            const std::string& sql) {
    tsql::Database db(server.folder, catalog);
    tsql::Statement st(db, sql);
    std::vector<std::vector<std::string>> rows;
    while (st.step()) {
        std::vector<std::string> row;
        for (int c = 0; c < st.columnCount(); ++c) {
            tsql::Value v = st.column(c);
            // A NULL and the stored text "NULL" produce the same string here.
            row.push_back(v.isNull() ? "NULL" : v.toString());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    // Creates missing parent folders first; trunc replaces any earlier content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // The stream is checked only after writing, so a failure to open or to write both throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writePasswordFile(const std::filesystem::path& path, const std::string& password) {
    writeFile(path, password + "\n");
    // replace leaves owner read and write as the only permissions on the file.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // Reads the whole file unchanged; a file that cannot be opened throws instead of returning an
    // empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace quarn::testing
