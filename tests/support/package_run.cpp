#include "tests/support/package_run.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace quarn::testing {

PackageRun::PackageRun() {
    addLogin(srv, "hyuser", "hy-pw");
    logFolder = srv.dir.path().string();
    for (char& c : logFolder)
        if (c == '/') c = '\\';
    logFolder += "\\logs";
}

std::vector<std::string> PackageRun::commandLine() const {
    std::vector<std::string> args = {"/DBSERVER:" + srv.folder.string(), "/USER:sa", "/PWD:" + srv.password,
                                     "/HYCOMMON:HYCommon", "/HYCOMMONUSER:hyuser", "/HYCOMMONPWD:hy-pw"};
    args.insert(args.end(), generatorOptions.begin(), generatorOptions.end());
    if (exchangeOption) args.push_back("/EXCHANGE:" + (srv.dir / "exchange").string());
    args.insert(args.end(), {"/LOG:" + logFolder, "/VER:2.6", "/WEBSERVER:web01"});
    return args;
}

void PackageRun::generate(const std::filesystem::path& program) {
    const auto r = runProgram(program, commandLine());
    ASSERT_EQ(r.status, 0) << program << ": " << r.err;
}

ProgramResult PackageRun::run(const std::string& package, const std::vector<std::string>& options) const {
    std::vector<std::string> args = {srv.folder.string(), "sa", package};
    args.insert(args.end(), options.begin(), options.end());
    auto r = runProgram(QUARN_RUN_BIN, args, srv.password + "\n");
    expectEveryRowAccountedFor(r.out);
    return r;
}

void expectEveryRowAccountedFor(const std::string& summary) {
    static const std::regex counts(
        "^(?:package .*, )?step .*: succeeded, ([0-9]+) read, ([0-9]+) written, ([0-9]+) failed"
        "(?:, ([0-9]+) skipped by the script)?(?:, |$)");
    std::istringstream in(summary);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        // An SQL task reads no row and counts the rows its statements changed as written.
        if (!std::regex_search(line, m, counts) || m[1].str() == "0") continue;
        const long skipped = m[4].matched ? std::stol(m[4].str()) : 0;
        EXPECT_EQ(std::stol(m[1].str()), std::stol(m[2].str()) + std::stol(m[3].str()) + skipped)
            << "a row read is neither written, failed nor skipped: " << line;
    }
}

void PackageRun::editStored(const std::string& package, const std::string& from, const std::string& to) const {
    std::string text = storedText(srv, package);
    std::size_t replaced = 0;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        ++replaced;
    }
    EXPECT_GT(replaced, 0u) << "the package " << package << " holds no " << from;
    replaceStoredText(srv, package, text);
}

void PackageRun::generateAndRun(const std::filesystem::path& program, const std::string& package) {
    generate(program);
    const auto r = run(package);
    EXPECT_EQ(r.status, 0) << r.err;
}

void PackageRun::writeErp(const std::string& table, const std::vector<std::string>& rows) const {
    std::string text;
    for (const auto& r : rows) text += r + "\r\n";
    writeFile(srv.dir / "exchange" / table, text);
}

std::filesystem::path PackageRun::logs(const std::string& package) const { return srv.dir / "logs" / package; }

std::string PackageRun::logFile(const std::string& package, const std::string& name) const {
    return readFile(logs(package) / name);
}

std::vector<std::string> PackageRun::logFiles(const std::string& package) const {
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(logs(package))) files.push_back(f.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

PackageRun::Rows PackageRun::rows(const std::string& sql, const std::string& db) const { return query(srv, db, sql); }

void expectStepsInOrder(const std::string& masterlog, const std::vector<std::string>& steps) {
    std::size_t at = 0;
    for (const auto& step : steps) {
        const auto next = masterlog.find("Step " + step + " (", at);
        ASSERT_NE(next, std::string::npos) << "step " << step << " is missing or out of order:\n" << masterlog;
        at = next;
    }
}

}  // namespace quarn::testing
