// The night's checks as an operator meets them on shops laid out otherwise: the checks read the
// packages as their runs read them, so that a healthy shop passes and a night that would stop
// half way is refused before a row moves, each refusal saying how to go on; a failed night's
// line on standard error carries its cause.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <regex>
#include <set>

#include "store/server.h"
#include "tests/night/night_fixture.h"
#include "tests/support/database_support.h"
#include "tests/support/test_support.h"
#include "tests/support/waiting_package.h"

namespace {

using namespace quarn;
using namespace quarn::testing;
namespace fs = std::filesystem;

// Every text of the object and of the objects below it with `from` replaced by `to`.
void replaceText(dts::Object& object, const std::string& from, const std::string& to) {
    for (const dts::Property& p : std::vector<dts::Property>(object.properties())) {
        if (p.value.type != dts::ValueType::Text) continue;
        std::string text = p.value.text;
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
        if (text == p.value.text) continue;
        dts::Value value = p.value;
        value.text = text;
        object.put(p.name, value);
    }
    for (const auto& c : object.collections())
        for (const auto& item : c->items()) replaceText(*item, from, to);
    for (const auto& [name, child] : object.children()) replaceText(*child, from, to);
}

class NightChecks : public NightFixture {
protected:
    NightChecks() : NightFixture(false) {}

    // The stored package with `from` replaced by `to` in all its texts, as if generated so.
    void regenerate(const std::string& name, const std::string& from, const std::string& to) const {
        store::Server server(srv.folder);
        auto package = server.loadPackage(name, "sa", srv.password);
        replaceText(*package, from, to);
        server.savePackage(*package, "sa", srv.password);
    }
    // The night's arguments without --exchange and --logs: the folders are the packages'.
    std::vector<std::string> plainArgs() const {
        std::vector<std::string> a = args();
        a.erase(a.begin() + 6, a.begin() + 10);
        return a;
    }
    std::string exchange() const { return (srv.dir / "exchange").string(); }
    std::string logs() const { return (srv.dir / "logs").string(); }
    fs::path masterLog() const { return srv.dir / "logs" / "Master" / "Masterlog.txt"; }

    // A night refused by a check: status 1, the line after the first, the same line on standard
    // error, nothing run, no row, no archive.
    void expectRefused(const ProgramResult& r, const std::string& line) const {
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        const std::string id = idOf(r.out);
        EXPECT_EQ(r.out, "night " + id + ": started\nnight " + id + ": " + line + "; nothing ran\nnight " + id +
                             ": failed\n");
        EXPECT_EQ(r.err, "quarn_night: night " + id + " failed: " + line + "; nothing ran\n");
        EXPECT_EQ(items(), "0");
        EXPECT_TRUE(archived().empty());
        EXPECT_FALSE(fs::exists(masterLog()));
    }
};

// A server folder whose path holds a line feed: the master's script writes it as
// "…" & Chr(10) & "…", and the checks read it as the run does, through the script host. The
// night runs.
TEST_F(NightChecks, AServerFolderWithALineFeedIsReadAsTheRunReadsIt) {
    const fs::path folder = srv.dir / "server\nnight";
    fs::rename(srv.folder, folder);
    srv.folder = folder;
    storeLoader("Prices");
    store::Server server(srv.folder);
    auto loader = server.loadPackage("Loader", "sa", srv.password);
    auto custom = loader->collection("Tasks").items().front()->child("CustomTask");
    const std::string name = folder.string(), at = "\"" + name + "\"";
    std::string script = custom->get("ActiveXScript").asText();
    const std::size_t feed = name.find('\n');
    script.replace(script.find(at), at.size(),
                   "\"" + name.substr(0, feed) + "\" & Chr(10) & \"" + name.substr(feed + 1) + "\"");
    custom->put("ActiveXScript", dts::Value::Text(script));
    server.savePackage(*loader, "sa", srv.password);

    std::vector<std::string> a = args(srv.folder, srv.dir / "exchange");
    a[2] = "Loader";
    const auto r = runProgram(QUARN_NIGHT_BIN, a);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(items(), "6");
    // quarn_run of the master runs on the same shop: the check and the run agree.
    const auto run = runProgram(QUARN_RUN_BIN, {srv.folder.string(), "sa", "Loader", "--password-file",
                                                passwordFile().string(), "--secret-global", "SaPassword"},
                                srv.password + "\n");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// /EXCHANGE and /LOG written as BASE/cur/../exchange where cur is a link: the system follows
// the link before "..", and so do the checks. The night runs, and archives the log folder that
// its runs wrote, not a folder that stands at the path read on paper (BASE/logs).
TEST_F(NightChecks, ALinkBeforeDotDotIsFollowedAsTheRunsFollowIt) {
    const fs::path real = srv.dir / "real";
    fs::create_directories(real / "sub");
    fs::rename(srv.dir / "exchange", real / "exchange");
    fs::rename(srv.dir / "logs", real / "logs");
    fs::create_directory_symlink(real / "sub", srv.dir / "cur");
    for (const char* package : {"Master", "Prices"}) {
        regenerate(package, exchange(), (srv.dir / "cur" / ".." / "exchange").string());
        regenerate(package, logs(), (srv.dir / "cur" / ".." / "logs").string());
    }
    const auto first = runProgram(QUARN_NIGHT_BIN, plainArgs());
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(items(), "6");

    // A folder at the path on paper: the night archives the folder that its runs wrote.
    writeFile(srv.dir / "logs" / "other.txt", "not the night's\n");
    const auto second = runProgram(QUARN_NIGHT_BIN, plainArgs());
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    const std::string id = idOf(second.out);
    EXPECT_TRUE(fs::exists(archive() / id / "Master" / "Masterlog.txt"));
    EXPECT_FALSE(fs::exists(archive() / id / "other.txt"));
    // The log folder given on paper is another folder than the packages': refused.
    std::vector<std::string> a = plainArgs();
    a.insert(a.end(), {"--logs", logs()});
    const auto other = runProgram(QUARN_NIGHT_BIN, a);
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.out.find("the option --logs names the folder " + logs()), std::string::npos) << other.out;
}

// A master whose script loads a package from another server folder, an old copy in the
// store's first layout: the night is refused, naming that folder, and the copy is left as it
// was, byte for byte (its database neither opened to write nor brought up to date), whether
// root runs the night and the copy is another login's, or that login runs it.
TEST_F(NightChecks, AnotherServerFolderThatAScriptLoadsFromIsRefusedUnopened) {
    const fs::path old = srv.dir / "old-server";
    fs::copy(srv.folder, old, fs::copy_options::recursive);
    ASSERT_NO_THROW(toFirstLayout(old));
    storeLoader("Prices");
    regenerate("Loader", srv.folder.string(), old.string());
    const std::map<std::string, std::string> before = filesBelow(old);
    std::vector<std::string> a = args();
    a[2] = "Loader";
    const std::string line = "package Loader names the server folder " + old.string() +
                             " in the script of its task 'Load', not the night's server folder " + srv.folder.string() +
                             " (a copy of the server folder, say): its runs would write there; generate the "
                             "packages again with /DBSERVER:" + srv.folder.string();
    // As the test's user (root, the copy another login's), then as that other login.
    if (getuid() == 0) {
        ASSERT_NO_FATAL_FAILURE(handOver(old));
    }
    expectRefused(runProgram(QUARN_NIGHT_BIN, a), line);
    EXPECT_TRUE(filesBelow(old) == before) << "the night's checks changed the other server folder";
    if (getuid() != 0) return;
    ASSERT_NO_FATAL_FAILURE(handOver(srv.dir.path()));
    const std::string said = asUnprivilegedUser([&] {
        const auto p = runProgram(QUARN_NIGHT_BIN, a);
        return std::to_string(p.status) + "\x1f" + p.out + "\x1f" + p.err;
    });
    const auto one = said.find('\x1f'), two = said.find('\x1f', one + 1);
    ASSERT_NE(two, std::string::npos) << said;
    ProgramResult r;
    r.status = std::stoi(said.substr(0, one));
    r.out = said.substr(one + 1, two - one - 1);
    r.err = said.substr(two + 1);
    expectRefused(r, line);
    EXPECT_TRUE(filesBelow(old) == before) << "the night's checks changed the other server folder";
}

// An exchange folder that the night's login may enter but not list (mode 711, another login's;
// mode 311 where the tests do not run as root), its files readable: the runs read every file,
// and the checks ask no more than that.
TEST_F(NightChecks, AnExchangeFolderThatCanBeEnteredButNotListedServes) {
    const fs::path folder = srv.dir / "exchange";
    std::string said;
    if (getuid() == 0) {
        ASSERT_NO_FATAL_FAILURE(handOver(srv.dir.path()));
        ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
        ASSERT_EQ(chown((folder / "items").c_str(), 0, 0), 0);
        fs::permissions(folder, fs::perms(0711));
        fs::permissions(folder / "items", fs::perms(0644));
        said = asUnprivilegedUser([&] {
            const auto r = runProgram(QUARN_NIGHT_BIN, args());
            return std::to_string(r.status) + "\n" + r.out + r.err;
        });
    } else {
        fs::permissions(folder, fs::perms(0311));
        const auto r = runProgram(QUARN_NIGHT_BIN, args());
        said = std::to_string(r.status) + "\n" + r.out + r.err;
        fs::permissions(folder, fs::perms(0755));
    }
    EXPECT_TRUE(said.starts_with("0\n")) << said;
    EXPECT_EQ(items(), "6");
}

// A log folder that the night's login may not write (root's, mode 700 or 755; the package's
// own log folder root's): refused before a row moves, naming the folder, its mode and owner.
// Where the tests do not run as root, the folder is the test's own without the right to write.
TEST_F(NightChecks, ALogFolderThatTheNightsLoginMayNotWriteIsRefused) {
    struct Case {
        std::string what;
        fs::path folder;
        unsigned mode;
        std::string why;  // the words after "cannot be written by the login that runs the night: "
    };
    const bool root = getuid() == 0;
    const std::string owner = root ? "root" : std::to_string(getuid());
    const fs::path master = srv.dir / "logs" / "Master";
    std::vector<Case> cases;
    if (root) {
        cases = {{"root's, 700", srv.dir / "logs", 0700,
                  "this user (nobody) may not enter the folder " + logs() + " (mode 700, owner root): permission denied"},
                 {"root's, 755", srv.dir / "logs", 0755,
                  "this user (nobody) may not write in the folder " + logs() + " (mode 755, owner root): permission denied"},
                 {"the master's own, root's 755", master, 0755,
                  "this user (nobody) may not write in the folder " + master.string() +
                      " (mode 755, owner root): permission denied"}};
        ASSERT_NO_FATAL_FAILURE(handOver(srv.dir.path()));
    } else {
        cases = {{"without the right to write", srv.dir / "logs", 0555, ""}};
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (root) {
            ASSERT_EQ(chown(c.folder.c_str(), 0, 0), 0);
        }
        fs::permissions(c.folder, fs::perms(c.mode));
        ProgramResult r;
        if (root) {
            const std::string said = asUnprivilegedUser([&] {
                const auto p = runProgram(QUARN_NIGHT_BIN, args());
                return std::to_string(p.status) + "\x1f" + p.out + "\x1f" + p.err;
            });
            const auto one = said.find('\x1f'), two = said.find('\x1f', one + 1);
            ASSERT_NE(two, std::string::npos) << said;
            r.status = std::stoi(said.substr(0, one));
            r.out = said.substr(one + 1, two - one - 1);
            r.err = said.substr(two + 1);
        } else {
            r = runProgram(QUARN_NIGHT_BIN, args());
        }
        if (root) {
            expectRefused(r, "the log folder " + c.folder.string() +
                                 " cannot be written by the login that runs the night: " + c.why +
                                 "; its runs would lose their log lines and exception files: give the log folder, "
                                 "with everything in it, to that login (chown -R), or run the night as the login "
                                 "that owns it");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.out.find("the log folder " + c.folder.string() + " cannot be written by the login that runs "
                                 "the night: this user ("),
                      std::string::npos)
                << r.out;
            EXPECT_EQ(items(), "0");
        }
        if (root) {
            ASSERT_EQ(chown(c.folder.c_str(), kUnprivilegedUser, kUnprivilegedUser), 0);
        }
        fs::permissions(c.folder, fs::perms(0755));
    }
}

// An export that is a folder or a named pipe: quarn_run refuses it when its step opens it,
// after the steps before have committed; the checks open it as the run does and refuse it in
// the run's words.
TEST_F(NightChecks, AnExportThatIsAFolderOrANamedPipeIsRefusedInTheRunsWords) {
    const fs::path file = srv.dir / "exchange" / "items";
    struct Case {
        std::string what;
        std::function<void()> make;
        std::string words;
    };
    const std::vector<Case> cases = {
        {"a folder", [&] { fs::create_directory(file); }, "cannot read the source file '" + file.string() + "': Is a directory"},
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); },
         "cannot read the source file '" + file.string() + "': it is a named pipe, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        c.make();
        const auto run = runProgram(QUARN_RUN_BIN, {srv.folder.string(), "sa", "Prices", "--password-file",
                                                    passwordFile().string(), "--quiet"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("step Load failed: " + c.words), std::string::npos) << run.err;
        expectRefused(runProgram(QUARN_NIGHT_BIN, args()), "package Master cannot read its export file: " + c.words);
        fs::remove(file);
        writeFile(file, "A\r\nB\r\nC\r\n");
    }
}

// A package that the night would load and that the store does not give: the master or the price
// package misspelt, a package that the master's step loads removed. Refused, named, before
// anything runs; a step with a switch may be switched off instead.
TEST_F(NightChecks, APackageThatTheNightWouldLoadAndIsNotStoredIsRefused) {
    const std::string server = srv.folder.string();
    std::vector<std::string> a = args();
    a[2] = "Mastr";
    expectRefused(runProgram(QUARN_NIGHT_BIN, a),
                  "package 'Mastr' does not exist on server '" + server + "' (the night's master package); mend its "
                  "name (quarn_server list " + server + " shows the stored packages) or generate it");
    a[2] = "Master";
    a[3] = "Prizes";
    expectRefused(runProgram(QUARN_NIGHT_BIN, a),
                  "package 'Prizes' does not exist on server '" + server + "' (the night's price package); mend its "
                  "name (quarn_server list " + server + " shows the stored packages) or generate it");

    storeLoader("Gone");
    a = args();
    a[2] = "Loader";
    const std::string gone = "package Loader loads the package Gone in the script of its task 'Load', which the night "
                             "cannot load: package 'Gone' does not exist on server '" + server +
                             "'; generate that package again";
    expectRefused(runProgram(QUARN_NIGHT_BIN, a), gone);
    storeLoader("Gone", true);
    expectRefused(runProgram(QUARN_NIGHT_BIN, a),
                  gone + ", or, where the shop does not use that import, switch it off with --global RunStep=0");
    // Switched off, as the line says: the master's step loads nothing and says so.
    a.insert(a.end(), {"--global", "RunStep=0"});
    const auto off = runProgram(QUARN_NIGHT_BIN, a);
    EXPECT_EQ(off.status, 0) << off.out << off.err;
    EXPECT_NE(off.out.find("step Load_Step: skipped by its switch RunStep, which is off"), std::string::npos) << off.out;
    EXPECT_EQ(items(), "3");
}

// A shop that does not use an import: its export never comes. The refusal names the switch that
// turns that import off; with --global it set so, the master's run gets it, the checks ask for
// none of that package's files, and the night runs the rest. A --global that the master does
// not know is refused.
TEST_F(NightChecks, ASwitchedOffImportIsNotAskedForItsFiles) {
    auto step = itemsPackage(srv, "Step", std::nullopt);
    replaceText(*step, exchange() + "\\items", exchange() + "\\tcmcs065");
    replaceText(*step, exchange() + "/items", exchange() + "/tcmcs065");
    store::Server(srv.folder).savePackage(*step, "sa", srv.password);
    storeLoader("Step", true);
    std::vector<std::string> a = args();
    a[2] = "Loader";
    expectRefused(runProgram(QUARN_NIGHT_BIN, a),
                  "an export file that the packages read is missing from the exchange folder " + exchange() +
                      ": tcmcs065 (package Step); where the shop does not use that import, switch it off with "
                      "--global RunStep=0");
    a.insert(a.end(), {"--global", "RunStep=0"});
    const auto off = runProgram(QUARN_NIGHT_BIN, a);
    EXPECT_EQ(off.status, 0) << off.out << off.err;
    EXPECT_EQ(off.out.find("package Step"), std::string::npos) << off.out;
    EXPECT_EQ(items(), "3");

    a.back() = "RunStp=0";
    const auto unknown = runProgram(QUARN_NIGHT_BIN, a);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("package 'Loader' declares no global variable 'RunStp' and no script of it names one; "
                               "a run sets only the global variables that its package knows; mend the option "
                               "--global; nothing ran"),
              std::string::npos)
        << unknown.err;
    EXPECT_EQ(items(), "3");
}

// Packages generated without /LOG or /EXCHANGE read and write at the file system's root: the
// refusal says so, and that the packages are to be generated again with the option.
TEST_F(NightChecks, PackagesGeneratedWithoutLogOrExchangeAreToldSo) {
    for (const char* package : {"Master", "Prices"}) regenerate(package, logs(), "");
    expectRefused(runProgram(QUARN_NIGHT_BIN, plainArgs()),
                  "package Master was generated without /LOG: it writes its log folder at the file system's root "
                  "(/Master); generate the packages again with /LOG:FOLDER, the log folder that the night archives");
    for (const char* package : {"Master", "Prices"}) {
        regenerate(package, "\\Master\\", logs() + "\\Master\\");
        regenerate(package, "\\Prices\\", logs() + "\\Prices\\");
        regenerate(package, exchange(), "");
    }
    expectRefused(runProgram(QUARN_NIGHT_BIN, plainArgs()),
                  "package Master was generated without /EXCHANGE: it reads its export files at the file system's "
                  "root (/items, ...); generate the packages again with /EXCHANGE:FOLDER, the folder into which the "
                  "ERP writes its exports");
}

// A night whose step fails says on standard error, in its one line, which step of which package
// failed first and where that package's log is.
TEST_F(NightChecks, AFailedNightsLineNamesTheFirstStepThatFailedAndItsLog) {
    // The table that the step Load writes is gone: the step fails in both packages.
    runSql(srv, "HYCommon", "DROP TABLE dbo.ITEM");
    const auto r = runProgram(QUARN_NIGHT_BIN, args());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const std::string id = idOf(r.out);
    EXPECT_EQ(r.err, "quarn_night: night " + id + " failed: step Load of package Master failed; its log: " +
                         masterLog().string() + "\n");
    EXPECT_NE(r.out.find("step Load failed: "), std::string::npos) << r.out;

    // In a package that the master's step ran.
    storeLoader("Step");
    store::Server(srv.folder).savePackage(*itemsPackage(srv, "Step", std::nullopt), "sa", srv.password);
    std::vector<std::string> a = args();
    a[2] = "Loader";
    const auto launched = runProgram(QUARN_NIGHT_BIN, a);
    EXPECT_EQ(launched.status, 1);
    EXPECT_EQ(launched.err, "quarn_night: night " + idOf(launched.out) + " failed: step Load of package Step failed; "
                            "its log: " + (srv.dir / "logs" / "Step" / "Masterlog.txt").string() + "\n");
}

}  // namespace
