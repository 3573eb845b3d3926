#pragma once
// Databases for run-time tests: a server with the HYCommon login and databases made
// from the project's DDL files, and reading tables back as text.
#include <filesystem>
#include <string>
#include <vector>

#include "shell/settings.h"
#include "tests/support/test_support.h"

namespace quarn::testing {

// The folder of the project's DDL files (sql/ of the source tree).
std::filesystem::path ddlFolder();
// The folder of the project's own test fixtures (tests/fixtures).
std::filesystem::path fixtureFolder();
// The tests' folder of the source tree (tests/).
std::filesystem::path testsFolder();
// The table definitions sql/<db>/<TABLE>.sql, sorted.
std::vector<std::filesystem::path> ddlTableFiles();
// Every file of the folders tests/<job>/stored/ (the reviewed copies of the generators'
// stored packages), sorted; storedCopies() the packages among them (.json).
std::vector<std::filesystem::path> storedFiles();
std::vector<std::filesystem::path> storedCopies();

// Adds the login that the packages' connections use.
void addLogin(const TestServer& server, const std::string& login, const std::string& password);
// The settings of a package built by a test for a run on the server: HYCommon through the
// login hyuser (password "hy-pw", which the test adds with addLogin), the export files in the
// folder exchange and the logs in the folder logs of the server's test folder, and its name.
shell::GeneratorSettings testRunSettings(const TestServer& server, const std::string& packageName);
// Creates the database (if missing) and runs the T-SQL scripts in it (text, not files).
void runSql(const TestServer& server, const std::string& catalog, const std::string& script);
// Creates the database and runs the DDL files, named relative to ddlFolder().
void createDatabase(const TestServer& server, const std::string& catalog, const std::vector<std::string>& ddlFiles);

// The rows of a query, each value as text ("NULL" for a null).
std::vector<std::vector<std::string>> query(const TestServer& server, const std::string& catalog, const std::string& sql);

// Writes a file (creating its folder), exactly as given.
void writeFile(const std::filesystem::path& path, const std::string& content);
// Writes a password file as the programs' --password-file takes it: the password and a line
// end, readable and writable by its owner alone (mode 600).
void writePasswordFile(const std::filesystem::path& path, const std::string& password);
std::string readFile(const std::filesystem::path& path);

}  // namespace quarn::testing
