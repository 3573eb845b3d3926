#pragma once
// What quarn_night checks before it runs anything: the login, and the folders that the stored
// packages name (the master, the price package, and the packages that the master's steps
// load: the stored packages that their scripts name, unless the script reads a switch stored
// off). A night that one of these checks refuses changes nothing: no run, no row, no archive.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace quarn::tools {

// Why the night runs nothing, as one line (without the night's "night ID: ").
class NightRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct NightCheckInput {
    std::filesystem::path server;
    std::string login, password;
    std::string master, price;
    // The folders of --exchange and --logs, where given (empty: not given).
    std::filesystem::path exchange, logs;
    std::filesystem::path archive;
};

// Checks the login, then the packages' folders:
//   - every server folder that the packages name (a connection's data source other than
//     "(local)", the server from which a script loads a package) is the night's;
//   - their log folder (the one folder in which each writes its own log folder) is one, is
//     the --logs folder where that is given, exists, and does not hold the archive;
//   - their exchange folders are the --exchange folder where that is given, exist and can be
//     read, and hold every export file that a data task of the packages reads.
// A package that is not stored or cannot be read is left to its run, which names it.
// Returns the log folder that the night copies into the archive; throws NightRefused.
std::filesystem::path checkNight(const NightCheckInput& in);

// The one folder: the same file (through links, or spelt otherwise), or, where either is
// missing, the same path once made absolute and normal.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quarn::tools
