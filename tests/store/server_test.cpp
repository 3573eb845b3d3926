// The embedded server: logins and their rights, versions, case-insensitive loads, sealed secrets,
// and the upgrade of server folders of an earlier layout.
#include <gtest/gtest.h>

#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>
#include <thread>

#include "store/server.h"
#include "tests/support/test_support.h"

namespace {

using dts::Value;
using quarn::store::Server;
using quarn::store::StoreError;
using quarn::testing::TempDir;
using quarn::testing::replaceStoredText;
using quarn::testing::storedText;
using quarn::testing::TestServer;
using quarn::testing::withConnectionId;
using quarn::testing::withNestedChildren;

dts::ObjectPtr samplePackage(const std::string& name, const std::string& password) {
    auto pkg = dts::Object::newPackage();
    pkg->put("Name", Value::Text(name));
    auto& conns = pkg->collection("Connections");
    auto conn = conns.New("SQLOLEDB.1");
    conn->put("Name", Value::Text("HYCommon Lookup"));
    conn->put("ID", Value::I4(1));
    conn->put("Password", Value::Text(password));
    conns.Add(conn);
    return pkg;
}

std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(Store, RefusesWrongPasswordUnknownLoginAndMissingServerStoringNothing) {
    TestServer srv;
    Server server(srv.folder);
    auto pkg = samplePackage("P", "x");
    EXPECT_NE(errorOf([&] { server.savePackage(*pkg, "sa", "wrong"); }).find("login failed for user 'sa'"),
              std::string::npos);
    EXPECT_NE(errorOf([&] { server.savePackage(*pkg, "nobody", srv.password); }).find("login failed"),
              std::string::npos);
    EXPECT_TRUE(server.listPackages().empty());
    TempDir dir;
    EXPECT_NE(errorOf([&] { Server missing(dir / "nothing-here"); }).find("does not exist"), std::string::npos);
    EXPECT_THROW(quarn::store::SaveToSQLServer(*pkg, (dir / "nothing-here").string(), "sa", "x", 0, "", "", "",
                                               Value::VarText(""), true),
                 StoreError);
}

// A server folder that cannot be written (SQLite keeps its -wal and -shm files beside
// server.db): the one line names the file. The system lets root write anyway: the folder is
// opened as the unprivileged user, who owns it.
TEST(Store, AServerFolderThatCannotBeWrittenIsNamedInOneLine) {
    TestServer srv;
    namespace fs = std::filesystem;
    ASSERT_NO_FATAL_FAILURE(quarn::testing::handOver(srv.dir.path()));
    fs::permissions(srv.folder, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string error = quarn::testing::asUnprivilegedUser([&] {
        return errorOf([&] { Server readOnly(srv.folder); });
    });
    fs::permissions(srv.folder, fs::perms::owner_all);
    EXPECT_TRUE(error.starts_with("cannot open " + (srv.folder / "server.db").string() + ": ")) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(Store, EachSaveAddsAVersionAndALoadTakesTheNewestWithoutRegardToCase) {
    TestServer srv;
    Server server(srv.folder);
    auto first = server.savePackage(*samplePackage("Quarn_2.6_2_ImportWorkCenterData_v_h", "one"), "sa", srv.password);
    auto second = server.savePackage(*samplePackage("Quarn_2.6_2_ImportWorkCenterData_v_h", "two"), "sa", srv.password);
    EXPECT_EQ(first.id, second.id);
    EXPECT_NE(first.versionId, second.versionId);
    ASSERT_EQ(server.listPackages().size(), 2u);
    EXPECT_EQ(server.listPackages()[0].owner, "sa");

    auto loaded = server.loadPackage("quarn_2.6_2_ImportWorkcenterData_v_h", "SA", srv.password);
    EXPECT_EQ(loaded->collection("Connections").items().at(0)->get("Password"), Value::Text("two"));
    EXPECT_THROW(server.loadPackage("Quarn_Other", "sa", srv.password), StoreError);
    EXPECT_THROW(server.loadPackage("quarn_2.6_2_importworkcenterdata_v_h", "sa", "bad"), StoreError);

    auto old = server.showPackage("Quarn_2.6_2_ImportWorkCenterData_v_h", first.versionId);
    EXPECT_EQ(old["package"]["properties"][0]["value"], "Quarn_2.6_2_ImportWorkCenterData_v_h");
}

TEST(Store, SecretsAreNeitherInTheFilesNorInWhatIsShown) {
    TestServer srv;
    {
        Server server(srv.folder);
        server.savePackage(*samplePackage("P", "Tr0ub4dor&3-unique"), "sa", srv.password);
        std::string shown = server.showPackage("P").dump();
        EXPECT_EQ(shown.find("Tr0ub4dor"), std::string::npos);
        EXPECT_NE(shown.find("\"secret\":true"), std::string::npos);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(srv.folder)) {
        if (!entry.is_regular_file()) continue;
        std::string content = fileText(entry.path());
        EXPECT_EQ(content.find("Tr0ub4dor"), std::string::npos) << entry.path();
        EXPECT_EQ(content.find(srv.password), std::string::npos) << entry.path();
    }
    struct stat st{};
    ASSERT_EQ(stat((srv.folder / "server.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST(Store, AKeyFileOthersCanReadIsRefused) {
    TestServer srv;
    std::filesystem::permissions(srv.folder / "server.key", std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::add);
    EXPECT_NE(errorOf([&] { Server s(srv.folder); }).find("readable by its owner only"), std::string::npos);
}

TEST(Store, LoginsAreAddedByAnExistingLoginOnly) {
    TestServer srv;
    Server server(srv.folder);
    EXPECT_THROW(server.addLogin("sa", "bad", "etl", "etl-pw"), StoreError);
    server.addLogin("sa", srv.password, "etl", "etl-pw");
    EXPECT_NO_THROW(server.checkLogin("etl", "etl-pw"));
    EXPECT_THROW(server.addLogin("sa", srv.password, "ETL", "x"), StoreError);
    EXPECT_THROW(Server::create(srv.folder, "sa", "x"), StoreError);  // not an empty folder
}

// A login attempt and the time it took.
struct Attempt {
    std::string error;
    unsigned long hashes = 0;
    double seconds = 0;
};

Attempt attemptLogin(const Server& server, const std::string& login, const std::string& password) {
    Attempt a;
    const unsigned long before = quarn::store::passwordHashVerifications();
    const auto start = std::chrono::steady_clock::now();
    a.error = errorOf([&] { server.checkLogin(login, password); });
    a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    a.hashes = quarn::store::passwordHashVerifications() - before;
    return a;
}

TEST(Store, AnUnknownLoginCostsTheSameWorkAndGetsTheSameAnswerAsAWrongPassword) {
    TestServer srv;
    Server server(srv.folder);
    const std::string refused = "login failed for user '{}' on server '" + srv.folder.string() + "'";
    auto refusal = [&](const std::string& login) {
        std::string r = refused;
        return r.replace(r.find("{}"), 2, login);
    };
    struct Case {
        const char* what;
        std::string login, password, error;
    };
    const Case cases[] = {
        {"right password", "sa", srv.password, ""},
        {"login in other case", "SA", srv.password, ""},
        {"wrong password", "sa", "wrong", refusal("sa")},
        {"empty password", "sa", "", refusal("sa")},
        {"unknown login", "nobody", "wrong", refusal("nobody")},
        {"unknown login with a real password", "nobody", srv.password, refusal("nobody")},
        {"empty login", "", srv.password, refusal("")},
    };
    for (const auto& c : cases) {
        const Attempt a = attemptLogin(server, c.login, c.password);
        EXPECT_EQ(a.error, c.error) << c.what;
        EXPECT_EQ(a.hashes, 1u) << c.what;  // one slow hash verified, known login or not
    }

    // The same work shows in the time: the fastest of a few unknown-login attempts takes
    // about as long as the fastest wrong password (a loose bound; before, the unknown login
    // took a tenth of it).
    double unknown = 1e9, wrong = 1e9;
    for (int i = 0; i < 3; ++i) {
        unknown = std::min(unknown, attemptLogin(server, "nobody", "wrong").seconds);
        wrong = std::min(wrong, attemptLogin(server, "sa", "wrong").seconds);
    }
    EXPECT_GT(unknown, wrong / 3) << "unknown " << unknown << " s, wrong password " << wrong << " s";
    EXPECT_GT(wrong, unknown / 3) << "unknown " << unknown << " s, wrong password " << wrong << " s";
}

// A run whose connections name one login many times pays the slow hash once: the process
// keeps what it verified, for that login, password and stored hash only.
TEST(Store, ALoginVerifiedOnceIsNotHashedAgainByTheSameProcess) {
    TestServer srv;
    const std::string refused = "login failed for user 'sa' on server '" + srv.folder.string() + "'";
    struct Step {
        const char* what;
        std::string login, password, error;
        unsigned long hashes;
    };
    const Step steps[] = {
        {"first check", "sa", srv.password, "", 1},
        {"same login and password again", "sa", srv.password, "", 0},
        {"wrong password after the right one", "sa", "wrong", refused, 1},
        {"the wrong password again", "sa", "wrong", refused, 1},
        {"the right one once more", "sa", srv.password, "", 0},
    };
    for (const auto& step : steps) {
        Server server(srv.folder);  // a new object each time: the process remembers, not the object
        const Attempt a = attemptLogin(server, step.login, step.password);
        EXPECT_EQ(a.error, step.error) << step.what;
        EXPECT_EQ(a.hashes, step.hashes) << step.what;
    }
    // Another server with the same login and password has its own stored hash.
    TestServer other;
    ASSERT_EQ(other.password, srv.password);
    EXPECT_EQ(attemptLogin(Server(other.folder), "sa", other.password).hashes, 1u);
}

TEST(Store, OnlyAdministratorsAddLoginsAndCreateDatabasesEveryLoginStoresAndLoadsPackages) {
    TestServer srv;  // "sa" created the server: its administrator
    Server server(srv.folder);
    server.addLogin("sa", srv.password, "hyuser", "hy-pw");
    server.addLogin("sa", srv.password, "boss", "boss-pw", true);
    server.addLogin("boss", "boss-pw", "etl", "etl-pw");
    const std::string where = " on server '" + srv.folder.string() + "'";
    auto notAdmin = [&](const std::string& login, const std::string& action) {
        return "login '" + login + "' may not " + action + where + ": only an administrator may";
    };
    struct Case {
        std::string login, password;
        bool administrator;
    };
    const Case cases[] = {
        {"sa", srv.password, true},
        {"boss", "boss-pw", true},
        {"hyuser", "hy-pw", false},
        {"etl", "etl-pw", false},  // added by an administrator who was added as one
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string added = "new" + std::to_string(++n);
        EXPECT_EQ(errorOf([&] { server.addLogin(c.login, c.password, added, "x"); }),
                  c.administrator ? "" : notAdmin(c.login, "add logins"))
            << c.login;
        EXPECT_EQ(errorOf([&] { server.checkAdministrator(c.login, c.password, "create databases"); }),
                  c.administrator ? "" : notAdmin(c.login, "create databases"))
            << c.login;
        EXPECT_EQ(errorOf([&] { server.checkLogin(added, "x"); }),
                  c.administrator ? "" : "login failed for user '" + added + "'" + where)
            << c.login;
        // Every login stores packages of its own and loads and runs any package.
        EXPECT_EQ(errorOf([&] { server.savePackage(*samplePackage("P_" + c.login, "p"), c.login, c.password); }), "")
            << c.login;
        EXPECT_EQ(errorOf([&] { server.loadPackage("P_sa", c.login, c.password); }), "") << c.login;
        // A wrong password is refused before any right is looked at.
        EXPECT_EQ(errorOf([&] { server.checkAdministrator(c.login, "bad", "create databases"); }),
                  "login failed for user '" + c.login + "'" + where)
            << c.login;
    }
    // A login added by a plain login would have been an administrator: still not there.
    EXPECT_NE(errorOf([&] { server.addLogin("hyuser", "hy-pw", "rogue", "r", true); }), "");
    EXPECT_NE(errorOf([&] { server.checkLogin("rogue", "r"); }), "");
}

// A server folder as the store wrote it before logins had rights: logins without an
// administrator flag, no hash for unknown logins, layout 0.
void writeFirstLayout(const std::filesystem::path& folder, const std::vector<std::pair<std::string, std::string>>& logins) {
    std::filesystem::create_directories(folder / "databases");
    {
        std::ofstream key(folder / "server.key", std::ios::binary);
        unsigned char bytes[crypto_secretbox_KEYBYTES];
        randombytes_buf(bytes, sizeof bytes);
        key.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    std::filesystem::permissions(folder / "server.key", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "server.db").c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE logins (name TEXT PRIMARY KEY COLLATE NOCASE, password_hash TEXT NOT NULL,"
        "  createdate TEXT NOT NULL);"
        "CREATE TABLE sysdtspackages (seq INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL COLLATE NOCASE,"
        "  id TEXT NOT NULL, versionid TEXT NOT NULL UNIQUE, createdate TEXT NOT NULL, owner TEXT NOT NULL,"
        "  packagedata BLOB NOT NULL);"
        "CREATE INDEX sysdtspackages_name ON sysdtspackages(name);";
    for (const auto& [login, password] : logins) {
        char hash[crypto_pwhash_STRBYTES];
        ASSERT_EQ(crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                    crypto_pwhash_MEMLIMIT_INTERACTIVE),
                  0);
        // One creation date for all: the order of insertion alone tells the first login.
        sql += "INSERT INTO logins VALUES ('" + login + "', '" + hash + "', '2026-01-01 00:00:00.000');";
    }
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

TEST(Store, AServerFolderOfTheFirstLayoutMakesItsFirstLoginTheAdministrator) {
    ASSERT_GE(sodium_init(), 0);
    TempDir dir;
    const auto folder = dir / "old";
    // "zed" sorts last and was created first: the order of creation decides, not the name.
    writeFirstLayout(folder, {{"zed", "zed-pw"}, {"hyuser", "hy-pw"}, {"abe", "abe-pw"}});

    // Several processes may open it first at once: each sees the finished layout.
    std::vector<std::string> errors(4);
    {
        std::vector<std::thread> openers;
        for (auto& e : errors) openers.emplace_back([&] { e = errorOf([&] { Server s(folder); }); });
        for (auto& t : openers) t.join();
    }
    for (const auto& e : errors) EXPECT_EQ(e, "");

    Server server(folder);
    EXPECT_EQ(errorOf([&] { server.checkAdministrator("zed", "zed-pw", "create databases"); }), "");
    EXPECT_NE(errorOf([&] { server.checkAdministrator("hyuser", "hy-pw", "create databases"); }), "");
    EXPECT_NE(errorOf([&] { server.checkAdministrator("abe", "abe-pw", "create databases"); }), "");
    EXPECT_NO_THROW(server.checkLogin("abe", "abe-pw"));
    const Attempt unknown = attemptLogin(server, "nobody", "x");
    EXPECT_EQ(unknown.error, "login failed for user 'nobody' on server '" + folder.string() + "'");
    EXPECT_EQ(unknown.hashes, 1u);
    server.addLogin("zed", "zed-pw", "etl", "etl-pw");
    server.savePackage(*samplePackage("P", "p"), "etl", "etl-pw");
    EXPECT_EQ(server.listPackages().at(0).owner, "etl");

    // Upgraded once: the layout holds one hash for unknown logins.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "server.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT (SELECT COUNT(*) FROM unknown_login), (SELECT SUM(is_admin) FROM logins)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    EXPECT_EQ(sqlite3_column_int(st, 1), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// What only reads a server folder (a script's load, listing and showing packages, checking a
// login) opens it read-only: a folder of the first layout is refused in one line that names it
// and how to bring it up to date, and is left as it was, byte for byte. Opened to write once, it
// is brought up to date; then the same readings read it and leave its database as it is.
TEST(Store, AReadingNeverWritesAServerFolderNorBringsItUpToDate) {
    ASSERT_GE(sodium_init(), 0);
    TestServer srv;
    Server(srv.folder).savePackage(*samplePackage("P", "p"), "sa", srv.password);
    quarn::testing::toFirstLayout(srv.folder);
    const auto before = quarn::testing::filesBelow(srv.folder);
    struct Reading {
        const char* what;
        std::function<void()> read;
    };
    const Server::Opening toRead = Server::Opening::ToRead;
    const std::vector<Reading> readings = {
        {"a script's load",
         [&] { quarn::store::LoadFromSQLServer(srv.folder.string(), "sa", srv.password, 0, "", "", "", "P"); }},
        {"a list", [&] { Server(srv.folder, toRead).listPackages(); }},
        {"a show", [&] { Server(srv.folder, toRead).showPackage("P"); }},
        {"a login checked", [&] { Server(srv.folder, toRead).checkLogin("sa", srv.password); }},
    };
    const std::string refused =
        "server '" + srv.folder.string() +
        "' was made before logins had rights (the store's first layout) and must be brought up to date before it "
        "can be read, which a reading does not do: open it once with a command that writes it (quarn_server "
        "add-login, create-db or query, quarn_run, or a generator), and it is brought up to date";
    for (const Reading& r : readings) {
        EXPECT_EQ(errorOf(r.read), refused) << r.what;
        EXPECT_TRUE(quarn::testing::filesBelow(srv.folder) == before) << r.what << ": the folder was changed";
    }

    Server(srv.folder).checkLogin("sa", srv.password);  // opened to write: brought up to date
    const std::string upgraded = fileText(srv.folder / "server.db");
    EXPECT_NE(upgraded, before.at("server.db"));
    for (const Reading& r : readings) {
        EXPECT_EQ(errorOf(r.read), "") << r.what;
        EXPECT_TRUE(fileText(srv.folder / "server.db") == upgraded) << r.what << ": the database was changed";
    }
    EXPECT_THROW(Server(srv.folder, toRead).savePackage(*samplePackage("Q", "q"), "sa", srv.password),
                 std::logic_error);
}

// A package belongs to the login that stored its first version, until an administrator
// stores a version of it: that administrator owns it from then on. Its owner or an
// administrator stores the next version; anyone else, the owner before included, is refused
// in one line naming the owner, and nothing is stored. A save says when the package passed to
// another owner. Names compare as a load finds them, without regard to case.
TEST(Store, OnlyTheOwnerOfAPackageOrAnAdministratorStoresANewVersionOfIt) {
    TestServer srv;  // "sa" created the server: its administrator
    Server server(srv.folder);
    server.addLogin("sa", srv.password, "hyuser", "hy-pw");
    server.addLogin("sa", srv.password, "etl", "etl-pw");
    server.addLogin("sa", srv.password, "boss", "boss-pw", true);
    const std::string where = " on server '" + srv.folder.string() + "'";
    auto refused = [&](const std::string& login, const std::string& name, const std::string& owner) {
        return "login '" + login + "' may not store a new version of package '" + name + "'" + where +
               ": it belongs to login '" + owner + "', and only its owner or an administrator may";
    };
    const std::map<std::string, std::string> passwords = {
        {"sa", srv.password}, {"SA", srv.password}, {"hyuser", "hy-pw"}, {"etl", "etl-pw"}, {"boss", "boss-pw"}};
    struct Step {
        const char* what;
        std::string login, name, error;
        std::string newest;    // the login whose version the package's newest is afterwards
        std::string owner;     // the package's owner afterwards, as listed
        std::string previous;  // the owner that the save says the package passed from
    };
    const std::string kWarehouses = "Quarn_2.6_2_ImportWarehouseData_2.6_web01";
    const Step steps[] = {
        {"an administrator stores a new package", "sa", kWarehouses, "", "sa", "sa", ""},
        {"a plain login stores a new package", "hyuser", "HyPackage", "", "hyuser", "hyuser", ""},
        {"a plain login on an administrator's package", "hyuser", kWarehouses, refused("hyuser", kWarehouses, "sa"),
         "sa", "sa", ""},
        {"the name in another case", "hyuser", "QUARN_2.6_2_IMPORTWAREHOUSEDATA_2.6_WEB01",
         refused("hyuser", "QUARN_2.6_2_IMPORTWAREHOUSEDATA_2.6_WEB01", "sa"), "sa", "sa", ""},
        {"the owner in another case", "SA", "quarn_2.6_2_importwarehousedata_2.6_web01", "", "SA", "SA", ""},
        {"another administrator", "boss", kWarehouses, "", "boss", "boss", "SA"},
        {"the owner before it", "sa", kWarehouses, "", "sa", "sa", "boss"},
        {"the owner of a plain login's package", "hyuser", "hypackage", "", "hyuser", "hyuser", ""},
        {"an administrator on a plain login's package", "sa", "HyPackage", "", "sa", "sa", "hyuser"},
        {"the owner after an administrator's version", "hyuser", "hypackage", refused("hyuser", "hypackage", "sa"),
         "sa", "sa", ""},
        {"another plain login on an administrator's package", "etl", "HyPackage", refused("etl", "HyPackage", "sa"),
         "sa", "sa", ""},
        {"a plain login's package of its own", "etl", "EtlPackage", "", "etl", "etl", ""},
        {"another plain login on a plain login's package", "hyuser", "EtlPackage",
         refused("hyuser", "EtlPackage", "etl"), "etl", "etl", ""},
    };
    int n = 0;
    for (const auto& step : steps) {
        const std::string marker = "version-" + std::to_string(++n);
        const std::size_t before = server.listPackages().size();
        std::string previous;
        EXPECT_EQ(errorOf([&] {
                      previous = server.savePackage(*samplePackage(step.name, marker), step.login,
                                                    passwords.at(step.login)).previousOwner;
                  }),
                  step.error)
            << step.what;
        EXPECT_EQ(previous, step.previous) << step.what;
        EXPECT_EQ(server.listPackages().size(), before + (step.error.empty() ? 1 : 0)) << step.what;
        // The newest version of that name, as the next load finds it, and the owner listed with it.
        std::string newest, owner;
        for (const auto& p : server.listPackages())
            if (dts::equalNoCase(p.name, step.name)) newest = p.storedBy, owner = p.owner;
        EXPECT_EQ(newest, step.newest) << step.what;
        EXPECT_EQ(owner, step.owner) << step.what;
        const auto loaded = server.loadPackage(step.name, "sa", srv.password);
        EXPECT_EQ(loaded->collection("Connections").items().at(0)->get("Password") == Value::Text(marker),
                  step.error.empty())
            << step.what;
    }
    // The versions listed keep the owner that each had: HyPackage was hyuser's until sa's version.
    std::vector<std::string> hyOwners;
    for (const auto& p : server.listPackages())
        if (p.name == "HyPackage" || p.name == "hypackage") hyOwners.push_back(p.storedBy + ">" + p.owner);
    EXPECT_EQ(hyOwners, (std::vector<std::string>{"hyuser>hyuser", "hyuser>hyuser", "sa>sa"}));
    // A wrong password is refused as before, whoever owns the package.
    EXPECT_EQ(errorOf([&] { server.savePackage(*samplePackage("HyPackage", "x"), "hyuser", "wrong"); }),
              "login failed for user 'hyuser'" + where);
}

// A store written before an administrator's version made the owner: the plain login stored
// again after the administrator. The administrator owns the package all the same, and the
// plain login is refused from now on.
TEST(Store, AnAdministratorsVersionInAnEarlierHistoryStillMakesTheOwner) {
    TestServer srv;
    Server server(srv.folder);
    server.addLogin("sa", srv.password, "hyuser", "hy-pw");
    server.savePackage(*samplePackage("P", "one"), "hyuser", "hy-pw");
    server.savePackage(*samplePackage("P", "two"), "sa", srv.password);
    // The plain login's third version, as the store once took it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((srv.folder / "server.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO sysdtspackages(name, id, versionid, createdate, owner, packagedata) "
                           "SELECT name, id, versionid || '-3', createdate, 'hyuser', packagedata FROM sysdtspackages "
                           "WHERE seq = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::vector<std::string> owners;
    for (const auto& p : server.listPackages()) owners.push_back(p.storedBy + ">" + p.owner);
    EXPECT_EQ(owners, (std::vector<std::string>{"hyuser>hyuser", "sa>sa", "hyuser>sa"}));
    EXPECT_EQ(errorOf([&] { server.savePackage(*samplePackage("P", "four"), "hyuser", "hy-pw"); }),
              "login 'hyuser' may not store a new version of package 'P' on server '" + srv.folder.string() +
                  "': it belongs to login 'sa', and only its owner or an administrator may");
    EXPECT_EQ(server.savePackage(*samplePackage("P", "five"), "sa", srv.password).previousOwner, "");
}

// A change to the stored text of a package, and the reason the store reports for it.
struct Damage {
    const char* what;
    std::function<std::string(const std::string& stored)> damage;
    std::string reason;  // empty: the text is still a package
};

TEST(Store, ADamagedStoredPackageIsReportedAndNeverFollowed) {
    TestServer srv;
    Server server(srv.folder);
    server.savePackage(*samplePackage("P", "p"), "sa", srv.password);
    const std::string stored = storedText(srv, "P");
    const std::string i4 = "beyond its type i4 (-2147483648 to 2147483647)";
    const std::string i2 = "beyond its type i2 (-32768 to 32767)";
    const Damage cases[] = {
        {"child objects 100,000 deep", [](const std::string& s) { return withNestedChildren(s, 100000); },
         "it nests deeper than 256 levels"},
        {"arrays 100,000 deep in a value",
         [](const std::string& s) {
             std::string t = s;
             const std::string root = R"("package":{)";
             t.insert(t.find(root) + root.size(), R"("x":)" + std::string(100000, '[') + std::string(100000, ']') + ",");
             return t;
         },
         "it nests deeper than 256 levels"},
        {"a connection ID beyond i4", [](const std::string& s) { return withConnectionId(s, "i4", "4294967298"); },
         "Connection.ID holds 4294967298, " + i4},
        {"a connection ID below i4", [](const std::string& s) { return withConnectionId(s, "i4", "-2147483649"); },
         "Connection.ID holds -2147483649, " + i4},
        {"the largest unsigned number", [](const std::string& s) { return withConnectionId(s, "i4", "18446744073709551615"); },
         "Connection.ID holds 18446744073709551615, " + i4},
        {"an i2 beyond its type", [](const std::string& s) { return withConnectionId(s, "i2", "32768"); },
         "Connection.ID holds 32768, " + i2},
        {"a format version that wraps to 1",
         [](const std::string& s) {
             dts::Json doc = dts::Json::parse(s);
             doc["formatVersion"] = 4294967297ull;
             return doc.dump();
         },
         "its format version is not supported"},
        {"not JSON", [](const std::string& s) { return s.substr(0, s.size() / 2); }, "[json.exception.parse_error"},
        // At the edges of their types, numbers are read as they are.
        {"the largest i4", [](const std::string& s) { return withConnectionId(s, "i4", "2147483647"); }, ""},
        {"the smallest i4", [](const std::string& s) { return withConnectionId(s, "i4", "-2147483648"); }, ""},
        {"the smallest i2", [](const std::string& s) { return withConnectionId(s, "i2", "-32768"); }, ""},
        // Within the bound, the reader finds what is wrong with it.
        {"child objects 40 deep", [](const std::string& s) { return withNestedChildren(s, 40); },
         "cannot set 'CustomTask' on "},
    };
    const std::string damaged = "package 'P' on server '" + srv.folder.string() + "' is damaged: ";
    for (const auto& c : cases) {
        replaceStoredText(srv, "P", c.damage(stored));
        const std::string loadError = errorOf([&] { server.loadPackage("P", "sa", srv.password); });
        const std::string showError = errorOf([&] { server.showPackage("P"); });
        if (c.reason.empty()) {
            EXPECT_EQ(loadError, "") << c.what;
            EXPECT_EQ(showError, "") << c.what;
            continue;
        }
        EXPECT_EQ(loadError.substr(0, damaged.size() + c.reason.size()), damaged + c.reason) << c.what;
        EXPECT_EQ(showError, loadError) << c.what;
        EXPECT_EQ(loadError.find('\n'), std::string::npos) << c.what;
    }
    // The numbers at the edges of their types are read back as stored.
    for (const auto& [type, number, expected] :
         {std::tuple{"i4", "2147483647", Value::I4(2147483647)}, std::tuple{"i2", "-32768", Value::I2(-32768)}}) {
        replaceStoredText(srv, "P", withConnectionId(stored, type, number));
        EXPECT_EQ(server.loadPackage("P", "sa", srv.password)->collection("Connections").items().at(0)->get("ID"),
                  expected);
    }
}

}  // namespace
