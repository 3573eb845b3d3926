#include "tsql/sqlite_files.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "files/file_error.h"
#include "tsql/sqlite_setup.h"

namespace tsql {

namespace fs = std::filesystem;

namespace {

// What SQLite's pager keeps beyond a database's path within the longest path of its file
// system layer: the suffix of its rollback journal and the byte that ends the name.
constexpr std::size_t kPagerSuffix = 8;

// The places SQLite takes its temporary folder from, in its order: a variable of the
// environment (`variable`) or a folder itself.
struct Candidate {
    const char* name;
    bool variable;
};
constexpr Candidate kCandidates[] = {{"SQLITE_TMPDIR", true}, {"TMPDIR", true}, {"/var/tmp", false},
                                     {"/usr/tmp", false},     {"/tmp", false},  {".", false}};

// The folder of SQLite's temporary files and what named it (empty for a default folder).
std::pair<std::string, std::string> sqliteTemporaryFolder() {
    if (sqlite3_temp_directory) return {sqlite3_temp_directory, "sqlite3_temp_directory"};
    for (const Candidate& candidate : kCandidates) {
        const char* folder = candidate.variable ? std::getenv(candidate.name) : candidate.name;
        struct stat st {};
        if (!folder || ::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || ::access(folder, W_OK | X_OK) != 0) continue;
        return {folder, candidate.variable ? candidate.name : ""};
    }
    return {};
}

// The temporary folder with the variable that named it: "the temporary folder /x (TMPDIR)".
std::string temporaryFolderWords(std::string folder, const std::string& variable) {
    if (folder.empty()) folder = ".";
    return "the temporary folder " + folder + (variable.empty() ? std::string() : " (" + variable + ")");
}

}  // namespace

std::size_t longestDatabasePath() {
    prepareSqlite();
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    const int longest = vfs ? vfs->mxPathname : 512;
    return static_cast<std::size_t>(longest) - kPagerSuffix;
}

std::string pathTooLongForSqlite(const fs::path& file) {
    std::error_code ec;
    fs::path full = fs::weakly_canonical(file, ec);
    if (ec) full = fs::absolute(file, ec);
    if (ec) full = file;
    const std::size_t length = full.native().size(), longest = longestDatabasePath();
    if (length <= longest) return {};
    return "its path is " + std::to_string(length) + " bytes long, longer than the " + std::to_string(longest) +
           " bytes that SQLite takes for a database file (move the server folder to a shorter path)";
}

std::string temporaryFolderPath() { return sqliteTemporaryFolder().first; }

std::string temporaryFolderCandidates() {
    std::string words;
    for (const Candidate& candidate : kCandidates) {
        if (!words.empty()) words += ", ";
        words += std::string_view(candidate.name) == "." ? "the current folder" : candidate.name;
    }
    return words;
}

std::string temporaryFolderFull(const fs::path& file) {
    const auto [folder, variable] = sqliteTemporaryFolder();
    if (folder.empty()) return {};
    const std::string full = quarn::files::fileSystemFull(folder);
    if (full.empty() || !quarn::files::fileSystemFull(file).empty()) return {};
    return temporaryFolderWords(folder, variable) +
           ", where SQLite keeps its sorts and a query's intermediate results, is full: " + full;
}

}  // namespace tsql
