// Settings as the generators carry them into the packages, run as a user runs them: line
// breaks in the values that the scripts hold as literals arrive exactly, a value in double
// quotes reads as one value also when a shell split it at its blanks, and an argument whose
// double quote would swallow the options after it is refused with nothing stored.
#include <gtest/gtest.h>

#include "store/server.h"
#include "tests/support/package_run.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;

const std::string kCommon = "Quarn_2.6_2_ImportCommonData_2.6_";
const std::string kLogHead = "Package Version: 2.6.0\r\n\r\n";

class SettingsRun : public PackageRun {
protected:
    void SetUp() override {
        createDatabase(srv, "HYCommon", {"hycommon/COUNTRY.sql", "hycommon/TRANSPORTCARRIER.sql"});
        writeErp("tcmcs010", {"DE\tGermany"});
        writeErp("tcmcs080", {});
    }

    // The standard command line, then the options given (the last of an option wins).
    ProgramResult generateWith(const fs::path& program, const std::vector<std::string>& options) const {
        std::vector<std::string> args = commandLine();
        args.insert(args.end(), options.begin(), options.end());
        return runProgram(program, args);
    }

    std::size_t storedCount() const { return quarn::store::Server(srv.folder).listPackages().size(); }
};

TEST_F(SettingsRun, LineBreaksInTheLogFolderAndTheHostNameReachTheLogFolderExactly) {
    struct Case {
        const char* what;
        std::string logSuffix;  // after the log root's last folder name
        std::string host;
    };
    const Case cases[] = {
        {"a CR at the end of /LOG, as a line of a CR LF file leaves it", "\r", "web01"},
        {"LF inside /LOG", "\nb", "web02"},
        {"CR LF and a blank inside /LOG", " x\r\ny", "web03"},
        {"LF inside /WEBSERVER, so in the package's name", "", "web\n04"},
        {"CR inside /WEBSERVER", "", "web\r05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto g = generateWith(QUARN_COMMON_BIN, {"/LOG:" + logFolder + c.logSuffix, "/WEBSERVER:" + c.host});
        ASSERT_EQ(g.status, 0) << g.err;
        const std::string package = kCommon + c.host;
        const auto r = run(package);
        EXPECT_EQ(r.status, 0) << r.err;
        const fs::path folder = srv.dir / ("logs" + c.logSuffix) / package;
        EXPECT_EQ(readFile(folder / "ExceptionLog.txt"), kLogHead);
        EXPECT_TRUE(fs::exists(folder / "Masterlog.txt"));
    }
    EXPECT_EQ(rows("SELECT COUNTRYCODE FROM dbo.COUNTRY"), (Rows{{"DE "}}));
}

TEST_F(SettingsRun, TheMasterLoadsFromAServerWhosePathHoldsALineBreak) {
    // The server folder's own path holds an LF; the host name a CR.
    const fs::path moved = srv.dir / "server\nA";
    fs::rename(srv.folder, moved);
    srv.folder = moved;
    const std::string host = "web\r01";
    for (const char* program : {QUARN_COMMON_BIN, QUARN_MASTER_BIN}) {
        const auto g = generateWith(program, {"/WEBSERVER:" + host});
        ASSERT_EQ(g.status, 0) << program << ": " << g.err;
    }
    const std::string master = "Quarn_2.6_2_Master_2.6_" + host;
    fs::create_directories(srv.dir / "logs" / master);  // nothing creates the master's own log folder

    const auto r = runProgram(QUARN_RUN_BIN,
                              {srv.folder.string(), "sa", master, "--secret-global", "SaPassword", "--global-int",
                               "RunImportCommonData=1"},
                              srv.password + "\n" + srv.password + "\n");
    // The members that no generator stored here fail; the common data package ran.
    EXPECT_NE(r.err.find("step Import_Terms_Data failed"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("step Import_Common_Data failed"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(srv.dir / "logs" / (kCommon + host) / "ExceptionLog.txt"), kLogHead);
    EXPECT_EQ(rows("SELECT COUNTRYCODE FROM dbo.COUNTRY"), (Rows{{"DE "}}));
}

// Words split at every blank, as a shell splits an unquoted variable that holds a
// Windows-style command line.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t blank; (blank = line.find(' ', start)) != std::string::npos; start = blank + 1)
        out.push_back(line.substr(start, blank - start));
    out.push_back(line.substr(start));
    return out;
}

TEST_F(SettingsRun, AnArgumentWhoseDoubleQuoteWouldSwallowOptionsIsRefusedWithNothingStored) {
    auto takesIn = [](const std::string& option, const std::string& taken) {
        return "cannot take option " + option + ": the double quote in its value opens a quoted value that would take "
               "in the option " + taken + " after it; nothing stored\n";
    };
    struct Case {
        fs::path program;
        std::vector<std::string> args;  // put before the standard command line
        std::string err;
    };
    const Case cases[] = {
        // The password swallowed the options after it.
        {QUARN_COMMON_BIN, {"/PWD:ab\"c", "/LOG:x", "/VER:1", "/WEBSERVER:w"}, takesIn("/PWD", "/LOG")},
        {QUARN_COMMON_BIN, {"/LOG:\"x\""}, takesIn("/LOG", "/DBSERVER")},
        {QUARN_COMMON_BIN, {"/EXCHANGE:\"x\" /VER:p2 /WEBSERVER:\"h\""}, takesIn("/EXCHANGE", "/VER")},
        {QUARN_COMMON_BIN, {"/HYCOMMONPWD:pw\" with blanks"}, takesIn("/HYCOMMONPWD", "/DBSERVER")},
        {QUARN_MASTER_BIN, {"/LOG:\"C:\\my", "/VER:2"}, takesIn("/LOG", "/VER")},
        {QUARN_MASTER_BIN, {"/NOTANOPTION:\""}, takesIn("/NOTANOPTION", "/DBSERVER")},
        {QUARN_MASTER_BIN, {"/WEBSERVER:\"a\"b c\""},
         "cannot take option /WEBSERVER: its value holds a double quote elsewhere than at its start and its end, "
         "which the generator's command line cannot carry; nothing stored\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        const auto standard = commandLine();
        args.insert(args.end(), standard.begin(), standard.end());
        const auto r = runProgram(c.program, args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // A quote that no later argument closes, at the end of the command line.
    auto r = generateWith(QUARN_COMMON_BIN, {"/LOG:\"" + logFolder + "\\my", "logs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cannot take option /LOG: no later argument closes the double quote in its value; nothing stored\n");
    EXPECT_EQ(storedCount(), 0u);
}

// A value in double quotes reads as the text between them, whether it arrives as one
// argument or split at its blanks; the package then logs into that folder.
TEST_F(SettingsRun, AQuotedValueReadsAsOneValueAlsoWhenAShellSplitItAtItsBlanks) {
    struct Case {
        std::vector<std::string> args;  // after the standard command line
        std::string host;
    };
    const Case cases[] = {
        {{"/LOG:\"" + logFolder + "\\my logs\"", "/WEBSERVER:web01"}, "web01"},
        {words("/LOG:\"" + logFolder + "\\my logs\" /WEBSERVER:web02"), "web02"},
        {words("/WEBSERVER:web03 /LOG:\"" + logFolder + "\\my  logs\""), "web03"},  // two blanks, an empty word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const auto g = generateWith(QUARN_COMMON_BIN, c.args);
        ASSERT_EQ(g.status, 0) << g.err;
        const std::string package = kCommon + c.host;
        const std::string folder = c.host == "web03" ? "my  logs" : "my logs";
        EXPECT_EQ(prop(storedPackage(srv, package), "LogFileName"),
                  logFolder + "\\" + folder + "\\" + package + "\\Masterlog.txt");
        const auto r = run(package);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(srv.dir / "logs" / folder / package / "ExceptionLog.txt"), kLogHead);
    }
    EXPECT_EQ(rows("SELECT COUNTRYCODE FROM dbo.COUNTRY"), (Rows{{"DE "}}));
}

// A package name is a name, never a path: a /WEBSERVER or /VER that would make it hold '/' or
// '\' (and so lead its log folder out of /LOG) is refused at generation with one line, and
// nothing is stored. A package of such a name that stands in the store all the same (put there
// by a hand at the server's database, its scripts and logs aimed at the folder that its name
// leads to) is refused at run with one line before it deletes or writes anything: that folder
// keeps its files and gets none, and no log folder is made.
TEST_F(SettingsRun, APackageNameThatIsAPathIsRefusedAtGenerationAndAtRun) {
    const std::string rest = ", and a package name is a name, never a path (its log folder is named after it)\n";
    struct Generated {
        std::string option, name, why;
    };
    const Generated generated[] = {
        {"/WEBSERVER:t\\..\\..\\victim", kCommon + "t\\..\\..\\victim", "holds '\\'"},
        {"/WEBSERVER:../../victim", kCommon + "../../victim", "holds '/'"},
        {"/VER:2.6/..", "Quarn_2.6_2_ImportCommonData_2.6/.._web01", "holds '/'"},
    };
    for (const auto& g : generated) {
        SCOPED_TRACE(g.option);
        const auto r = generateWith(QUARN_COMMON_BIN, {g.option});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "package " + g.name + " not stored: its name " + g.why + rest);
    }
    EXPECT_EQ(storedCount(), 0u);

    generate(QUARN_COMMON_BIN);
    // The stored package as a generator without the refusal would have stored it.
    const std::string hostile = kCommon + "t\\..\\..\\victim";
    std::string text = storedText(srv, kCommon + "web01");
    for (auto at = text.find("_web01"); at != std::string::npos; at = text.find("_web01", at))
        text.replace(at, 6, "_t\\\\..\\\\..\\\\victim");
    ASSERT_NE(text.find("t\\\\..\\\\..\\\\victim\\\\Masterlog.txt"), std::string::npos);
    const fs::path victim = srv.dir / "victim";
    writeFile(victim / "kept.txt", "kept");
    struct Stored {
        std::string row, name, why;  // the name in the row, and the name in the package
    };
    const Stored stored[] = {
        {hostile, hostile, "holds '\\'"},
        {"Renamed", hostile, "holds '\\'"},
        {"..", "..", "is '..'"},
        {"", "", "is empty"},
    };
    for (const auto& c : stored) {
        SCOPED_TRACE(c.row);
        insertStoredVersions(srv, c.row, withPackageName(text, c.name), "sa");
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto r = run(c.row);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "quarn_run: package '" + c.name + "' was not run: its name " + c.why + rest);
        }
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(victim)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(readFile(victim / "kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(srv.dir / "logs" / (kCommon + "t")));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM dbo.COUNTRY"), (Rows{{"0"}}));
}

}  // namespace
