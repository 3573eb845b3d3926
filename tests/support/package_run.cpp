#include "tests/support/package_run.h"

#include <algorithm>
#include <string_view>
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

namespace {

// `text` as a regular expression that matches it alone.
std::string literal(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string summaryCountsPattern() {
    std::string pattern = "^(?:package .*, )?step .*: succeeded, ";
    bool first = true;
    for (const auto& k : runner::rowKinds()) {
        const std::string words = "([0-9]+) (?:" + literal(k.word) + "|" + literal(k.wordForOne) + ")" + literal(k.after);
        pattern += k.toldWhenNone ? (first ? "" : ", ") + words : "(?:, " + words + ")?";
        first = false;
    }
    return pattern + "(?:, |$)";
}

std::optional<std::vector<long>> summaryCounts(const std::string& line) {
    static const std::regex counts(summaryCountsPattern());
    std::smatch m;
    if (!std::regex_search(line, m, counts)) return std::nullopt;
    std::vector<long> out;
    for (std::size_t i = 1; i < m.size(); ++i) out.push_back(m[i].matched ? std::stol(m[i].str()) : 0);
    return out;
}

void expectEveryRowAccountedFor(const std::string& summary) {
    const auto kinds = runner::rowKinds();
    std::istringstream in(summary);
    for (std::string line; std::getline(in, line);) {
        const auto counts = summaryCounts(line);
        if (!counts) continue;
        long read = 0, outcomes = 0;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (kinds[i].role == runner::RowRole::Read) read += (*counts)[i];
            if (kinds[i].role == runner::RowRole::Outcome) outcomes += (*counts)[i];
        }
        // An SQL task reads no row and counts the rows its statements changed as written.
        if (read == 0) continue;
        EXPECT_EQ(read, outcomes) << "a row read is neither written, failed nor skipped: " << line;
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
