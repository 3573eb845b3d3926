// quarn_server as a user runs it: passwords on standard input, one line of error.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <sqlite3.h>

#include "store/server.h"
#include "tests/store/server_commands.h"
#include "tests/support/test_support.h"

namespace {

using namespace quarn::testing;

// The commands that the usage of --help shows, each with the line typed ("quarn_server NAME
// ARGUMENTS..."): the lines "  quarn_server NAME ...", without the options --help and --version.
std::vector<std::pair<std::string, std::string>> helpCommands(const std::string& usage) {
    std::vector<std::pair<std::string, std::string>> commands;
    std::istringstream lines(usage);
    const std::string program = "  quarn_server ";
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(program) || line.compare(program.size(), 1, "-") == 0) continue;
        const std::string typed = line.substr(2, line.find("  ", 2) - 2);
        commands.emplace_back(typed.substr(program.size() - 2, typed.find(' ', program.size() - 2) - (program.size() - 2)),
                              typed);
    }
    return commands;
}

// The number of password prompts in what the program wrote.
std::size_t promptsIn(const std::string& text) {
    std::size_t n = 0;
    for (const char* prompt : {"Password for ", "Type it again: "})
        for (std::size_t at = text.find(prompt); at != std::string::npos; at = text.find(prompt, at + 1)) ++n;
    return n;
}

// Runs quarn_server on a terminal of its own (a pseudo-terminal) and types `lines`, each
// once its prompt stands and the terminal no longer echoes; what it writes to the
// terminal (standard output and error) is returned as `out`.
ProgramResult runOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& lines) {
    TerminalProgram t(QUARN_SERVER_BIN, args);
    for (std::size_t typed = 0; typed < lines.size(); ++typed) {
        if (!t.waitFor([&](const std::string& shown) { return promptsIn(shown) > typed; }, 30)) break;
        t.type(lines[typed] + "\n");
    }
    ProgramResult result;
    const int status = t.wait(30);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = t.shown();
    return result;
}

TEST(ServerCommand, CreatesAServerADatabaseAndAnswersQueries) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    auto r = runProgram(QUARN_SERVER_BIN, {"create", server, "sa"}, "pw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = runProgram(QUARN_SERVER_BIN, {"create", server, "sa"}, "pw\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarn_server: cannot create server '" + server + "': the path exists and is not an empty folder\n");

    const std::string ddl = (dir / "t.sql").string();
    {
        std::ofstream out(ddl);
        out << "CREATE TABLE dbo.T (CODE nchar(3) NOT NULL, NAME nvarchar(10) NULL)\nGO\n"
               "INSERT INTO dbo.T (CODE, NAME) VALUES ('ab', NULL)\nGO\n";
    }
    r = runProgram(QUARN_SERVER_BIN, {"create-db", server, "sa", "Shop", ddl}, "pw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = runProgram(QUARN_SERVER_BIN, {"query", server, "sa", "Shop", "SELECT CODE, NAME FROM dbo.T WHERE CODE = 'AB'"},
                   "pw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "CODE\tNAME\nab \tNULL\n");

    r = runProgram(QUARN_SERVER_BIN, {"query", server, "sa", "Shop", "SELECT 1"}, "wrong\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarn_server: login failed for user 'sa' on server '" + server + "'\n");
    r = runProgram(QUARN_SERVER_BIN, {"query", server, "sa", "Other", "SELECT 1"}, "pw\n");
    EXPECT_EQ(r.err, "quarn_server: database Other does not exist on server " + server + "\n");
    r = runProgram(QUARN_SERVER_BIN, {"list", (dir / "missing").string()});
    EXPECT_EQ(r.err, "quarn_server: server '" + (dir / "missing").string() +
                         "' does not exist (no server folder at that path)\n");
}

// A server folder whose key cannot be used: quarn_server and quarn_run name the key file and
// the reason (missing, unreadable with the system's reason, no key) in one line, status 1,
// and point to where the README tells that the key travels with the folder. The key is
// unreadable to its owner only when that owner is not root: the programs run as the
// unprivileged user, who owns the folder.
TEST(ServerCommand, AKeyThatCannotBeUsedIsNamedWithItsReason) {
    namespace fs = std::filesystem;
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.T (CODE nchar(3) NOT NULL)\nGO\n"));
    const fs::path server = dir / "srv", keyFile = server / "server.key";
    std::string key;
    {
        std::ifstream in(keyFile, std::ios::binary);
        key.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(key.size(), 32u);
    const auto writeKey = [&](const std::string& bytes) {
        fs::remove_all(keyFile);
        std::ofstream(keyFile, std::ios::binary) << bytes;
        fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    };
    const std::string where = "server '" + server.string() + "': its key file " + keyFile.string();
    const std::string travels = " (the key travels with the folder: see the README's backup section)";
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string error;
    };
    const Case cases[] = {
        {"removed", [&] { fs::remove(keyFile); }, where + " is missing" + travels},
        {"no rights for its owner", [&] { fs::permissions(keyFile, fs::perms::none, fs::perm_options::replace); },
         where + " cannot be read: Permission denied" + travels},
        {"cut short", [&] { writeKey(key.substr(0, 5)); },
         where + " is damaged: it holds 5 bytes, not the 32 of a key" + travels},
        {"longer than a key", [&] { writeKey(key + "\n"); },
         where + " is damaged: it holds more than 32 bytes, not the 32 of a key" + travels},
        {"a folder in its place",
         [&] {
             fs::remove(keyFile);
             fs::create_directory(keyFile);
             fs::permissions(keyFile, fs::perms::owner_all, fs::perm_options::replace);
         },
         where + " cannot be read: it is not a regular file" + travels},
    };
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {QUARN_SERVER_BIN, {"list", server.string()}},
        {QUARN_RUN_BIN, {server.string(), "sa", "Any_Package"}},
    };
    for (const auto& c : cases) {
        c.damage();
        ASSERT_NO_FATAL_FAILURE(handOver(dir.path()));
        for (const auto& [program, args] : commands) {
            SCOPED_TRACE(std::string(c.what) + ": " + fs::path(program).filename().string());
            TerminalProgram t(program, args, true);
            const int status = t.wait();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            EXPECT_EQ(t.shown(), fs::path(program).filename().string() + ": " + c.error + "\r\n");
        }
        writeKey(key);
        ASSERT_NO_FATAL_FAILURE(handOver(dir.path()));
        TerminalProgram t(QUARN_SERVER_BIN, {"list", server.string()}, true);
        EXPECT_EQ(t.wait(), 0) << c.what << ": " << t.shown();
    }
}

// GETDATE in a query is the machine's clock, as in a run: the machine's time zone, whatever
// TZ the caller has.
TEST(ServerCommand, GetDateInAQueryIsTheMachinesLocalTimeWhateverTheCallersZone) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.T (CODE nchar(3) NOT NULL)\nGO\n"));
    struct Case {
        const char *machine, *caller;
        long ahead;  // seconds the machine's local time is ahead of UTC
    } cases[] = {{"UTC0", "ABC-14", 0}, {"UTC0", "XYZ+11", 0}, {"XYZ+5", "UTC0", -5 * 3600}, {"ABC-3", "", 3 * 3600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " / " + c.caller);
        MachineTimeZone machine(c.machine);
        CallerTimeZone caller(c.caller);
        const auto r = runProgram(QUARN_SERVER_BIN, {"query", server, "sa", "Shop", "SELECT GETDATE() AS NOW"}, "pw\n");
        ASSERT_EQ(r.status, 0) << r.err;
        std::tm tm{};
        ASSERT_EQ(std::sscanf(r.out.c_str(), "NOW\n%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                              &tm.tm_hour, &tm.tm_min, &tm.tm_sec),
                  6)
            << r.out;
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        const long shown = static_cast<long>(timegm(&tm));
        EXPECT_LE(std::labs(shown - c.ahead - static_cast<long>(std::time(nullptr))), 120) << r.out;
    }
}

// An administrator's hand queries compare text as the server does, wherever they compare it:
// a char code joined with a varchar one, a simple CASE, the largest of accented words.
TEST(ServerCommand, HandQueriesCompareTextAsTheServerDoes) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir,
                                       "CREATE TABLE dbo.CUR (CODE char(3) NOT NULL, NAME nvarchar(20) NULL)\nGO\n"
                                       "INSERT INTO dbo.CUR (CODE, NAME) VALUES ('EU', N'éclair')\nGO\n"
                                       "INSERT INTO dbo.CUR (CODE, NAME) VALUES ('USD', N'egg')\nGO\n"
                                       "CREATE TABLE dbo.RATE (CUR varchar(5) NOT NULL, RATE int NULL)\nGO\n"
                                       "INSERT INTO dbo.RATE (CUR, RATE) VALUES ('eu', 2)\nGO\n"));
    const CommandCase cases[] = {
        {{"query", server, "sa", "Shop", "SELECT c.CODE, r.RATE FROM CUR c JOIN RATE r ON c.CODE = r.CUR"}, "pw\n", 0,
         "CODE\tRATE\nEU \t2\n", ""},
        {{"query", server, "sa", "Shop", "SELECT CASE CODE WHEN 'usd' THEN 1 ELSE 0 END AS X FROM CUR ORDER BY CODE"},
         "pw\n", 0, "X\n0\n1\n", ""},
        {{"query", server, "sa", "Shop", "SELECT MAX(NAME) AS M, UPPER(MIN(NAME)) AS U FROM CUR"}, "pw\n", 0,
         "M\tU\negg\tÉCLAIR\n", ""},
    };
    expectCommands(cases);
}

// Unicode text compares by the server's Windows rules (hyphens and apostrophes weigh last,
// ß is ss), text that is not Unicode character by character, and the two together as Unicode.
TEST(ServerCommand, HandQueriesCompareUnicodeTextByItsOwnRules) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir,
                                       "CREATE TABLE dbo.P (N nvarchar(20) NOT NULL PRIMARY KEY, V varchar(20) NULL)\nGO\n"
                                       "INSERT INTO dbo.P (N, V) VALUES (N'car-s', 'car-s')\nGO\n"
                                       "INSERT INTO dbo.P (N, V) VALUES (N'cars', 'cars')\nGO\n"
                                       "INSERT INTO dbo.P (N, V) VALUES (N'carps', 'carps')\nGO\n"
                                       "INSERT INTO dbo.P (N, V) VALUES (N'Straße', 'Straße')\nGO\n"));
    auto q = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "sa", "Shop", sql}; };
    const std::string dup =
        "quarn_server: Violation of PRIMARY KEY constraint 'PK_P'. Cannot insert duplicate key in object 'dbo.P'.\n";
    const CommandCase cases[] = {
        {q("SELECT CASE WHEN N'car-s' > N'carps' THEN 1 ELSE 0 END AS U, CASE WHEN 'car-s' > 'carps' THEN 1 ELSE 0 END AS V"),
         "pw\n", 0, "U\tV\n1\t0\n", ""},
        {q("SELECT CASE WHEN N'Straße' = N'Strasse' THEN 1 ELSE 0 END AS U, CASE WHEN 'ß' = 'ss' THEN 1 ELSE 0 END AS V,"
           " CASE WHEN N'ß' = 'ss' THEN 1 ELSE 0 END AS M"),
         "pw\n", 0, "U\tV\tM\n1\t0\t1\n", ""},
        {q("SELECT N FROM dbo.P WHERE N LIKE 'car%' ORDER BY N"), "pw\n", 0, "N\ncarps\ncars\ncar-s\n", ""},
        {q("SELECT V FROM dbo.P WHERE V LIKE 'car%' ORDER BY V"), "pw\n", 0, "V\ncar-s\ncarps\ncars\n", ""},
        {q("SELECT COUNT(*) AS C FROM dbo.P WHERE N = 'STRASSE'"), "pw\n", 0, "C\n1\n", ""},
        {q("SELECT COUNT(*) AS C FROM dbo.P WHERE V = 'STRASSE'"), "pw\n", 0, "C\n0\n", ""},
        {q("INSERT INTO dbo.P (N, V) VALUES (N'Strasse', 'Strasse')"), "pw\n", 1, "", dup},
    };
    expectCommands(cases);
}

// Bytes that are no part of a UTF-8 character, as a plain login's statement brings them: each
// one a character of its own, never read as another with the bytes beside it (the output
// shows it as <0xB2>).
TEST(ServerCommand, TextThatIsNotUtf8ComparesByItsBytes) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.K (V varchar(10) NOT NULL PRIMARY KEY, N nvarchar(10) NULL)\nGO\n"
                                            "INSERT INTO dbo.K (V, N) VALUES ('m2', N'm2')\nGO\n"));
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "plain"}, "pw\nlp\n").status, 0);
    auto q = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "plain", "Shop", sql}; };
    const CommandCase cases[] = {
        {q("SELECT CASE WHEN 'm\xB2' = 'm2' THEN 1 ELSE 0 END AS A, CASE WHEN 'A\xA0" "B' = 'A B' THEN 1 ELSE 0 END AS B,"
           " CASE WHEN N'm\xB2' = N'm2' THEN 1 ELSE 0 END AS C, CASE WHEN 'M\xB2' = 'm\xB2' THEN 1 ELSE 0 END AS D"),
         "lp\n", 0, "A\tB\tC\tD\n0\t0\t0\t1\n", ""},
        {q("SELECT UPPER('caf\xE9 ab') AS U, LOWER(N'CAF\xE9 AB') AS L"), "lp\n", 0,
         "U\tL\nCAF<0xE9> AB\tcaf<0xE9> ab\n", ""},
        {q("SELECT CASE WHEN 'm\xB2' LIKE 'm2' THEN 1 ELSE 0 END AS A, CASE WHEN 'm\xB2' LIKE 'M\xB2' THEN 1 ELSE 0 END AS B,"
           " CASE WHEN 'A\xA0" "B' LIKE 'A B' THEN 1 ELSE 0 END AS C"),
         "lp\n", 0, "A\tB\tC\n0\t1\t0\n", ""},
        {q("SELECT REPLACE('m\xB2', '2', 'x') AS A, REPLACE('m\xB2', '\xB2', '2') AS B, REPLACE('caf\xE9 ab', ' A', '-') AS C"),
         "lp\n", 0, "A\tB\tC\nm<0xB2>\tm2\tcaf<0xE9>-b\n", ""},
        // a key beside the text it was once read as, and ordered after every character
        {q("INSERT INTO dbo.K (V, N) VALUES ('m\xB2', N'm\xB2')"), "lp\n", 0, "1 row(s) affected\n", ""},
        {q("INSERT INTO dbo.K (V, N) VALUES ('mz', N'mz')"), "lp\n", 0, "1 row(s) affected\n", ""},
        {q("SELECT V, N FROM dbo.K ORDER BY V"), "lp\n", 0, "V\tN\nm2\tm2\nmz\tmz\nm<0xB2>\tm<0xB2>\n", ""},
        {q("SELECT COUNT(*) AS C FROM dbo.K WHERE N = N'M\xB2'"), "lp\n", 0, "C\n1\n", ""},
    };
    expectCommands(cases);
}

// LEN, SUBSTRING, LEFT, RIGHT and a column's length take a byte that is no part of a UTF-8
// character as a character of its own.
TEST(ServerCommand, TextFunctionsCountAByteOfNoCharacterAsOne) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.K (V varchar(2) NULL)\nGO\n"));
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "plain"}, "pw\nlp\n").status, 0);
    auto q = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "plain", "Shop", sql}; };
    const CommandCase cases[] = {
        {q("SELECT LEN('m\xB2') AS A, LEN('A\xA0" "B ') AS B, LEN(N'\xC3\xA9t\xC3\xA9') AS C,"
           " SUBSTRING('a\xB2\xB3" "b', 2, 2) AS D, LEFT('\xC3\xA9\xB2x', 2) AS E, RIGHT('x\xB2\xA0', 2) AS F"),
         "lp\n", 0, "A\tB\tC\tD\tE\tF\n2\t3\t3\t<0xB2><0xB3>\t\xC3\xA9<0xB2>\t<0xB2><0xA0>\n", ""},
        {q("INSERT INTO dbo.K (V) SELECT LEFT('m\xB2xy', 3)"), "lp\n", 1, "", "quarn_server: String or binary data would be truncated.\n"},
        {q("INSERT INTO dbo.K (V) VALUES ('m\xB2')"), "lp\n", 0, "1 row(s) affected\n", ""},
        {q("SELECT LEN(V) AS L FROM dbo.K"), "lp\n", 0, "L\n2\n", ""},
        // An overlong form (E0 80 80 would be U+0000 in three bytes) is no character: three bytes.
        {q("SELECT LEN('x' + '\xE0\x80\x80" "' + 'y') AS L"), "lp\n", 0, "L\n5\n", ""},
    };
    expectCommands(cases);
}

// Nested REPLACEs that grow their text stop at the server's length of REPLACE's type, 8000
// characters of varchar and 4000 of nvarchar, in a 1 GB address space and at once; what the
// server refuses or would not cut is refused in one line.
TEST(ServerCommand, ReplaceStopsAtItsTypesLengthInBoundedMemory) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.D (T text NULL)\nGO\n"));
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "plain"}, "pw\nlp\n").status, 0);
    auto q = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "plain", "Shop", sql}; };
    std::string grow = "'abcdefghijklmnopqrstuvwxyz'", growN = "N'abcdefghijklmnopqrstuvwxyz'";
    for (int i = 0; i < 14; ++i) {
        grow = "REPLACE(" + grow + ", 'a', 'aaaa')";
        growN = "REPLACE(" + growN + ", 'a', 'aaaa')";
    }
    const std::string longText(8001, 'b');
    const CommandCase cases[] = {
        {q("SELECT LEN(" + grow + ") AS L, LEN(" + growN + ") AS N, RIGHT(" + grow + ", 2) AS R"), "lp\n", 0,
         "L\tN\tR\n8000\t4000\taa\n", ""},
        {q("SELECT REPLACE(T, 'a', 'b') AS R FROM dbo.D"), "lp\n", 1, "",
         "quarn_server: Cannot translate statement \"SELECT REPLACE(T, 'a', 'b') AS R FROM dbo.D\": Argument data type "
         "text is invalid for argument 1 of replace function.\n"},
        {q("SELECT LEN(REPLACE('" + longText + "', 'bb', 'b')) AS L"), "lp\n", 0, "L\n4001\n", ""},
        // Text beyond the type's length whose result is exactly that long is no error.
        {q("SELECT LEN(REPLACE('" + std::string(7999, 'a') + "bc', 'bc', 'd')) AS L"), "lp\n", 0, "L\n8000\n", ""},
        {q("SELECT REPLACE('" + longText + "', 'b', 'bb') AS R"), "lp\n", 1, "",
         "quarn_server: The result of the replace function is longer than 8000 characters: text written longer than "
         "that is varchar(max), which is not supported\n"},
    };
    const auto started = std::chrono::steady_clock::now();
    {
        ProgramMemoryLimit gigabyte(rlim_t{1} << 30);
        expectCommands(cases);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(ServerCommand, OnlyAdministratorsAddLoginsAndCreateDatabasesEveryLoginQueries) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    const std::string ddl = (dir / "t.sql").string();
    {
        std::ofstream out(ddl);
        out << "CREATE TABLE dbo.T (CODE nchar(3) NOT NULL)\nGO\nINSERT INTO dbo.T (CODE) VALUES ('ab')\nGO\n";
    }
    const std::string on = " on server '" + server + "'\n";
    auto notAdmin = [&](const std::string& login, const std::string& action) {
        return "quarn_server: login '" + login + "' may not " + action + " on server '" + server +
               "': only an administrator may\n";
    };
    const CommandCase cases[] = {
        {{"create", server, "sa"}, "sa-pw\n", 0, "created server " + server + " with login sa\n", ""},
        {{"add-login", server, "sa", "hyuser"}, "sa-pw\nhy-pw\n", 0, "added login hyuser\n", ""},
        // A plain login neither adds logins nor creates databases; nothing is left behind.
        {{"add-login", server, "hyuser", "mine"}, "hy-pw\nx\n", 1, "",
         notAdmin("hyuser", "add logins")},
        {{"add-login", server, "hyuser", "mine", "--admin"}, "hy-pw\nx\n", 1, "",
         notAdmin("hyuser", "add logins")},
        {{"create-db", server, "hyuser", "Shop", ddl}, "hy-pw\n", 1, "",
         notAdmin("hyuser", "create databases")},
        {{"query", server, "sa", "Shop", "SELECT 1"}, "sa-pw\n", 1, "",
         "quarn_server: database Shop does not exist on server " + server + "\n"},
        {{"add-login", server, "mine", "x"}, "x\nx\n", 1, "", "quarn_server: login failed for user 'mine'" + on},
        // The administrator adds another administrator, who adds logins and creates databases.
        {{"add-login", server, "sa", "boss", "--admin"}, "sa-pw\nboss-pw\n", 0, "added login boss, an administrator\n",
         ""},
        {{"add-login", server, "boss", "etl"}, "boss-pw\netl-pw\n", 0, "added login etl\n", ""},
        {{"create-db", server, "boss", "Shop", ddl}, "boss-pw\n", 0,
         "database Shop on " + server + ": ran 1 file(s)\n", ""},
        {{"create-db", server, "etl", "Shop", ddl}, "etl-pw\n", 1, "",
         notAdmin("etl", "create databases")},
        // Every login queries the databases.
        {{"query", server, "hyuser", "Shop", "SELECT CODE FROM dbo.T"}, "hy-pw\n", 0, "CODE\nab \n", ""},
        {{"query", server, "etl", "Shop", "SELECT COUNT(*) AS N FROM dbo.T"}, "etl-pw\n", 0, "N\n1\n", ""},
        // An unknown login and a wrong password read alike.
        {{"create-db", server, "nobody", "Shop", ddl}, "boss-pw\n", 1, "",
         "quarn_server: login failed for user 'nobody'" + on},
        {{"create-db", server, "boss", "Shop", ddl}, "wrong\n", 1, "", "quarn_server: login failed for user 'boss'" + on},
    };
    expectCommands(cases);
    // An option add-login does not know is a usage error, before any password is read.
    const auto r = runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "x", "--administrator"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("add-login SERVER LOGIN NEWLOGIN [--admin]"), std::string::npos);
}

// A name is only ever a name, whatever a plain login puts into it: an index named to end
// its quotes and run SQL of its own is dropped and built anew by name when an UPDATE moves the
// keys of its table, and the UPDATE does what it says. The same for a table, its column and
// its constraint holding a double quote through a refused INSERT, which moves the identity on.
TEST(ServerCommand, ANameThatAPlainLoginGivesIsOnlyEverAName) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.T (CODE nchar(3) NOT NULL)\nGO\n"));
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "hyuser"}, "pw\nhy-pw\n").status, 0);
    const auto query = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "hyuser", "Shop", sql}; };
    const std::string index = "x\" ; SELECT tsql_fail('INJECTED ' || (SELECT COUNT(*) FROM __columns)) ; --";
    const std::string done = "0 row(s) affected\n";
    const CommandCase cases[] = {
        {query("CREATE TABLE dbo.M3 (A int NOT NULL)"), "hy-pw\n", 0, done, ""},
        {query("CREATE INDEX x ON dbo.M3 (A)"), "hy-pw\n", 0, done, ""},
        {query("CREATE UNIQUE INDEX [" + index + "] ON dbo.M3 (A)"), "hy-pw\n", 0, done, ""},
        {query("CREATE INDEX [q\"\"'] ON dbo.M3 (A)"), "hy-pw\n", 0, done, ""},
        {query("INSERT INTO dbo.M3 (A) VALUES (1)"), "hy-pw\n", 0, "1 row(s) affected\n", ""},
        {query("INSERT INTO dbo.M3 (A) VALUES (2)"), "hy-pw\n", 0, "1 row(s) affected\n", ""},
        {query("UPDATE dbo.M3 SET A = A + 1"), "hy-pw\n", 0, "2 row(s) affected\n", ""},
        {query("SELECT A FROM dbo.M3 ORDER BY A"), "hy-pw\n", 0, "A\n2\n3\n", ""},
        {query("UPDATE dbo.M3 SET A = 3"), "hy-pw\n", 1, "",
         "quarn_server: Cannot insert duplicate key row in object 'dbo.M3' with unique index '" + index + "'.\n"},
        {query("SELECT A FROM dbo.M3 ORDER BY A"), "hy-pw\n", 0, "A\n2\n3\n", ""},
        {query("DROP INDEX M3.[" + index + "]"), "hy-pw\n", 0, done, ""},
        {query("UPDATE dbo.M3 SET A = 4 - A"), "hy-pw\n", 0, "2 row(s) affected\n", ""},
        {query("SELECT A FROM dbo.M3 ORDER BY A"), "hy-pw\n", 0, "A\n1\n2\n", ""},
        {query("CREATE TABLE dbo.[M\"4] ([A\"] int IDENTITY(1,1) NOT NULL, B int NOT NULL,"
               " CONSTRAINT [U\"'] UNIQUE (B))"), "hy-pw\n", 0, done, ""},
        {query("INSERT INTO dbo.[M\"4] (B) VALUES (1)"), "hy-pw\n", 0, "1 row(s) affected\n", ""},
        {query("INSERT INTO dbo.[M\"4] (B) VALUES (1)"), "hy-pw\n", 1, "",
         "quarn_server: Violation of UNIQUE KEY constraint 'U\"''. Cannot insert duplicate key in object 'dbo.M\"4'.\n"},
        {query("INSERT INTO dbo.[M\"4] (B) VALUES (2)"), "hy-pw\n", 0, "1 row(s) affected\n", ""},
        {query("UPDATE dbo.[M\"4] SET B = 3 - B"), "hy-pw\n", 0, "2 row(s) affected\n", ""},
        {query("SELECT [A\"] AS [the \"id\"], B FROM dbo.[M\"4] ORDER BY [the \"id\"]"), "hy-pw\n", 0,
         "the \"id\"\tB\n1\t2\n3\t1\n", ""},
        {query("SELECT name FROM sysobjects ORDER BY name"), "hy-pw\n", 0, "name\nM\"4\nM3\nT\nU\"'\n", ""},
    };
    expectCommands(cases);
}

// smalldatetime holds 1900-01-01 00:00 to 2079-06-06 23:59; a value beyond it, converted or
// written into a column, is refused in the server's words for the kind of value.
TEST(ServerCommand, SmallDatetimeHoldsItsRangeAndRefusesBeyondIt) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.S (D smalldatetime NULL)\nGO\n"));
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "hyuser"}, "pw\nhy-pw\n").status, 0);
    const auto query = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "hyuser", "Shop", sql}; };
    const std::string text =
        "quarn_server: The conversion of char data type to smalldatetime data type resulted in an out-of-range "
        "smalldatetime value.\n";
    const CommandCase cases[] = {
        {query("SELECT CAST('20790607' AS smalldatetime)"), "hy-pw\n", 1, "", text},
        {query("SELECT CAST('18991231' AS smalldatetime)"), "hy-pw\n", 1, "", text},
        {query("SELECT CAST('20790606 23:59:30' AS smalldatetime)"), "hy-pw\n", 1, "", text},
        {query("SELECT CAST(CAST('2079-06-07' AS datetime) AS smalldatetime)"), "hy-pw\n", 1, "",
         "quarn_server: The conversion from datetime data type to smalldatetime data type resulted in a smalldatetime "
         "overflow error.\n"},
        {query("SELECT CAST(65536 AS smalldatetime)"), "hy-pw\n", 1, "",
         "quarn_server: Arithmetic overflow error converting expression to data type smalldatetime.\n"},
        {query("SELECT CAST('19000101' AS smalldatetime) AS L, CAST('20790606 23:59:29' AS smalldatetime) AS H"),
         "hy-pw\n", 0, "L\tH\n1900-01-01 00:00:00.000\t2079-06-06 23:59:00.000\n", ""},
        {query("INSERT INTO dbo.S (D) SELECT CAST('18991231' AS varchar(8))"), "hy-pw\n", 1, "", text},
        {query("INSERT INTO dbo.S (D) VALUES ('20790606 23:59')"), "hy-pw\n", 0, "1 row(s) affected\n", ""},
        {query("SELECT D FROM dbo.S"), "hy-pw\n", 0, "D\n2079-06-06 23:59:00.000\n", ""},
    };
    expectCommands(cases);
}

// A smalldatetime with a number, and DATEADD of one, stay smalldatetime: rounded to the minute,
// refused beyond the type's range in DATEADD's words.
TEST(ServerCommand, SmallDatetimeArithmeticStaysSmallDatetime) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.S (D smalldatetime NULL)\nGO\n"
                                            "INSERT INTO dbo.S (D) VALUES ('20030102 10:00')\nGO\n"));
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "hyuser"}, "pw\nhy-pw\n").status, 0);
    const auto query = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "hyuser", "Shop", sql}; };
    const std::string overflow = "quarn_server: Adding a value to a 'smalldatetime' column caused overflow.\n";
    const CommandCase cases[] = {
        {query("SELECT D + 1 AS A, D + 0.0001 AS B, D - 1 AS C, DATEADD(day, 2, D) AS E, D + 0.0004 AS F FROM dbo.S"),
         "hy-pw\n", 0,
         "A\tB\tC\tE\tF\n2003-01-03 10:00:00.000\t2003-01-02 10:00:00.000\t2003-01-01 10:00:00.000\t"
         "2003-01-04 10:00:00.000\t2003-01-02 10:01:00.000\n",
         ""},
        {query("SELECT DATEADD(day, 1, CAST('20790606' AS smalldatetime))"), "hy-pw\n", 1, "", overflow},
        {query("SELECT CAST('20790606 23:59' AS smalldatetime) + 0.0004"), "hy-pw\n", 1, "", overflow},
        {query("SELECT DATEADD(day, -1, CAST('19000101' AS smalldatetime))"), "hy-pw\n", 1, "", overflow},
        {query("SELECT DATEADD(day, 1, CAST('20790606' AS datetime)) AS X"), "hy-pw\n", 0,
         "X\n2079-06-07 00:00:00.000\n", ""},
    };
    expectCommands(cases);
}

// A number of more days than datetime holds is an arithmetic overflow, as the server names it
// for a number (text beyond the range keeps the words of a char conversion).
TEST(ServerCommand, ANumberBeyondDatetimeIsAnArithmeticOverflow) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.S (D datetime NULL)\nGO\n"));
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "hyuser"}, "pw\nhy-pw\n").status, 0);
    const auto query = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "hyuser", "Shop", sql}; };
    const std::string overflow = "quarn_server: Arithmetic overflow error converting expression to data type datetime.\n";
    const CommandCase cases[] = {
        {query("SELECT CAST(1E300 AS datetime)"), "hy-pw\n", 1, "", overflow},
        {query("SELECT CAST(-1000000000 AS datetime)"), "hy-pw\n", 1, "", overflow},
        {query("INSERT INTO dbo.S (D) VALUES (CAST(3000000 AS bigint))"), "hy-pw\n", 1, "", overflow},
        {query("SELECT CAST('99991232' AS datetime)"), "hy-pw\n", 1, "",
         "quarn_server: The conversion of a char data type to a datetime data type resulted in an out-of-range "
         "datetime value.\n"},
        {query("SELECT CAST(2958463 AS datetime) AS X"), "hy-pw\n", 0, "X\n9999-12-31 00:00:00.000\n", ""},
        // DATEADD's number is an int; a float beyond the whole types is no other message.
        {query("SELECT DATEADD(day, 1E300, '20030101')"), "hy-pw\n", 1, "",
         "quarn_server: Arithmetic overflow error converting expression to data type int.\n"},
        {query("SELECT DATEADD(day, 2147483648, '20030101')"), "hy-pw\n", 1, "",
         "quarn_server: Arithmetic overflow error converting expression to data type int.\n"},
        {query("SELECT DATEADD(day, -1.9, '20030101') AS X, DATEADD(day, '3', '20030101') AS Y"), "hy-pw\n", 0,
         "X\tY\n2002-12-31 00:00:00.000\t2003-01-04 00:00:00.000\n", ""},
        {query("SELECT CAST(1E300 AS bigint)"), "hy-pw\n", 1, "",
         "quarn_server: Arithmetic overflow error converting expression to data type bigint.\n"},
        {query("SELECT CAST(1E38 AS decimal(38,0))"), "hy-pw\n", 1, "",
         "quarn_server: Arithmetic overflow error converting float to data type numeric.\n"},
        {query("SELECT CAST(1E300 AS bit) AS X"), "hy-pw\n", 0, "X\n1\n", ""},
    };
    expectCommands(cases);
}

TEST(ServerCommand, AQueryThatCannotRunFailsWithOneLineNamingWhy) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.T (CODE nchar(3) NOT NULL)\nGO\n"));
    struct Case {
        std::string sql;
        std::string err;
    };
    const std::string deep = "SELECT " + std::string(10000, '(') + "1" + std::string(10000, ')');
    const Case cases[] = {
        {deep, "Cannot translate statement \"" + deep.substr(0, 80) +
                   "\": the statement is nested more than 128 levels deep near '" + std::string(20, '(') + "'"},
        {"SELECT 2147483647 + 1", "Arithmetic overflow error converting expression to data type int."},
        {"SELECT CAST(7777000000 AS bigint) * CAST(7777000000 AS bigint)",
         "Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT 1E999", "Cannot translate statement \"SELECT 1E999\": the number 1E999 is out of the range of data type float"},
        {"SELECT CAST(CODE AS varchar(99999999999)) FROM dbo.T",
         "Cannot translate statement \"SELECT CAST(CODE AS varchar(99999999999)) FROM dbo.T\": the length 99999999999 of "
         "varchar is not a whole number from 1 to 8000 near '99999999999)) FROM d'"},
        {"SELECT CAST(5 AS numeric(18,2))/0", "Divide by zero error encountered."},
        {"SELECT CAST(1e308 AS float)*10", "Arithmetic overflow error converting expression to data type float."},
        {"SELECT CAST(123456.5 AS varchar(3))", "Arithmetic overflow error converting numeric to data type varchar."},
        {"SELECT 123456789012345678901234567890123456789",
         "Cannot translate statement \"SELECT 123456789012345678901234567890123456789\": The number "
         "'123456789012345678901234567890123456789' is out of the range for numeric representation (maximum "
         "precision 38)."},
    };
    for (const auto& c : cases) {
        const auto r = runProgram(QUARN_SERVER_BIN, {"query", server, "sa", "Shop", c.sql}, "pw\n");
        EXPECT_EQ(r.status, 1) << c.sql;
        EXPECT_EQ(r.err, "quarn_server: " + c.err + "\n") << c.sql;
        EXPECT_EQ(r.out, "") << "nothing half-written: " << c.sql;
    }
    // What the server answers is answered, a second row of a subquery used as a value refused.
    for (const char* insert : {"INSERT INTO dbo.T (CODE) VALUES ('A')", "INSERT INTO dbo.T (CODE) VALUES ('B')"})
        ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"query", server, "sa", "Shop", insert}, "pw\n").status, 0);
    const CommandCase answers[] = {
        {{"query", server, "sa", "Shop", "SELECT (SELECT CODE FROM dbo.T)"}, "pw\n", 1, "",
         "quarn_server: Subquery returned more than 1 value. This is not permitted when the subquery follows "
         "=, !=, <, <= , >, >= or when the subquery is used as an expression.\n"},
        {{"query", server, "sa", "Shop",
          "SELECT REPLACE('aXbx','x','-') AS R, ROUND(123.456,-1) AS N, CAST(CAST(2.5 AS money) AS int) AS I,"
          " CASE WHEN 'abc ' LIKE 'abc' THEN 1 ELSE 0 END AS L"},
         "pw\n", 0, "R\tN\tI\tL\na-b-\t120.000\t3\t1\n", ""},
        // Numbers as the server computes them: exact, at its precision and scale.
        {{"query", server, "sa", "Shop",
          "SELECT 0.1 + 0.2 AS S, CAST(7 AS numeric(18,2))/2 AS Q, CAST(1 AS money) / 3 * 3 AS M,"
          " COALESCE(CAST(NULL AS int), 2.7) AS C, CAST(99999999999999999999 AS numeric(38,0)) + 1 AS W"},
         "pw\n", 0, "S\tQ\tM\tC\tW\n0.3\t3.5000000000000\t0.9999\t2.7\t100000000000000000000\n", ""},
    };
    expectCommands(answers);
}

// SET options: SET to the value that the statements run by is taken and changes nothing; any
// other value, and any option not carried, is refused in one line naming it, alone or in a
// list, and the statement after it answers as before. NOCOUNT takes either value: it changes
// only whether the row counts are printed.
TEST(ServerCommand, SetOptionsAreTakenAtTheirOwnValueAndRefusedAtAnyOther) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.T (A int NULL)\nGO\n"));
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "clerk"}, "pw\nck\n").status, 0);
    const auto query = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "clerk", "Shop", sql}; };
    const auto refused = [](const std::string& sql, const std::string& why) {
        return "quarn_server: Cannot translate statement \"" + sql + "\": " + why + "\n";
    };
    const auto notCarried = [&](const std::string& sql, const std::string& set, const std::string& runsWith,
                                const std::string& why) {
        return CommandCase{query(sql), "ck\n", 1, "",
                           refused(sql, "SET " + set + " is not supported: the statements run with " + runsWith + " (" +
                                            why + ")")};
    };
    const CommandCase cases[] = {
        {query("SET ANSI_NULLS ON"), "ck\n", 0, "0 row(s) affected\n", ""},
        {query("SET ANSI_NULLS, QUOTED_IDENTIFIER, CONCAT_NULL_YIELDS_NULL, ANSI_WARNINGS, ARITHABORT ON"), "ck\n", 0,
         "0 row(s) affected\n", ""},
        {query("SET NOCOUNT OFF"), "ck\n", 0, "0 row(s) affected\n", ""},
        notCarried("SET ANSI_NULLS OFF", "ANSI_NULLS OFF", "ANSI_NULLS ON", "a comparison with Null is unknown"),
        notCarried("SET CONCAT_NULL_YIELDS_NULL OFF", "CONCAT_NULL_YIELDS_NULL OFF", "CONCAT_NULL_YIELDS_NULL ON",
                   "text joined with Null is Null"),
        notCarried("set ansi_warnings off", "ANSI_WARNINGS OFF", "ANSI_WARNINGS ON",
                   "an overflow, a division by zero and text too long for its column fail"),
        notCarried("SET QUOTED_IDENTIFIER OFF", "QUOTED_IDENTIFIER OFF", "QUOTED_IDENTIFIER ON",
                   "text in double quotes is a name"),
        notCarried("SET ARITHABORT OFF", "ARITHABORT OFF", "ARITHABORT ON",
                   "an overflow or a division by zero ends the statement"),
        // NOCOUNT changes no answer: ON is taken, and no count of rows is printed after it.
        {query("SET NOCOUNT ON"), "ck\n", 0, "", ""},
        {query("set nocount, ansi_nulls on"), "ck\n", 0, "", ""},
        {query("BEGIN SET NOCOUNT ON INSERT INTO dbo.T (A) VALUES (1) UPDATE dbo.T SET A = 2 END"), "ck\n", 0, "", ""},
        {query("BEGIN SET NOCOUNT ON SET NOCOUNT OFF UPDATE dbo.T SET A = 3 END"), "ck\n", 0, "1 row(s) affected\n", ""},
        {query("IF 1 = 1 SET NOCOUNT ON"), "ck\n", 0, "", ""},
        {query("BEGIN SET NOCOUNT ON SELECT A FROM dbo.T END"), "ck\n", 0, "A\n3\n", ""},
        {query("DELETE FROM dbo.T"), "ck\n", 0, "1 row(s) affected\n", ""},
        notCarried("SET QUOTED_IDENTIFIER, ANSI_NULLS OFF", "QUOTED_IDENTIFIER OFF", "QUOTED_IDENTIFIER ON",
                   "text in double quotes is a name"),
        notCarried("IF 1 = 1 SET ANSI_NULLS OFF", "ANSI_NULLS OFF", "ANSI_NULLS ON", "a comparison with Null is unknown"),
        {query("SET ANSI_NULLS, ANSI_PADDING ON"), "ck\n", 1, "",
         refused("SET ANSI_NULLS, ANSI_PADDING ON", "SET ANSI_PADDING is not supported")},
        {query("SET DATEFORMAT dmy"), "ck\n", 1, "", refused("SET DATEFORMAT dmy", "SET DATEFORMAT is not supported")},
        // What the refused options would change answers as the server answers with them ON.
        {query("INSERT INTO dbo.T (A) VALUES (NULL)"), "ck\n", 0, "1 row(s) affected\n", ""},
        {query("SELECT COUNT(*) AS N, CASE WHEN NULL = NULL THEN 1 ELSE 0 END AS E, 'a' + NULL AS J FROM dbo.T "
               "WHERE A = NULL"),
         "ck\n", 0, "N\tE\tJ\n0\t0\tNULL\n", ""},
        {query("SELECT 1 / 0"), "ck\n", 1, "", "quarn_server: Divide by zero error encountered.\n"},
    };
    expectCommands(cases);
}

// A COLLATE clause: a column may name the database's own collation; any other collation, and
// COLLATE in an expression, is refused naming it, never compared otherwise unsaid.
TEST(ServerCommand, CollateIsRefusedWhereItWouldCompareOtherwise) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.T (A varchar(5) COLLATE SQL_Latin1_General_CP1_CI_AS NULL,"
                                            " B nvarchar(5) COLLATE database_default NULL)\nGO\n"
                                            "INSERT INTO dbo.T (A, B) VALUES ('a', N'b')\nGO\n"));
    const auto query = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "sa", "Shop", sql}; };
    const std::string caseWhen = "SELECT CASE WHEN 'a' = 'A' COLLATE Latin1_General_CS_AS THEN 1 ELSE 0 END";
    const std::string orderBy = "SELECT A FROM dbo.T ORDER BY A COLLATE Latin1_General_BIN";
    const std::string column = "CREATE TABLE dbo.U (A varchar(5) COLLATE Latin1_General_CS_AS NULL)";
    const std::string number = "CREATE TABLE dbo.U (A int COLLATE database_default NULL)";
    const std::string inExpression = "COLLATE is not supported in an expression: text compares by the database's "
                                     "collation SQL_Latin1_General_CP1_CI_AS near ";
    const CommandCase cases[] = {
        {query("SELECT COUNT(*) AS N FROM dbo.T WHERE A = 'A' AND B = N'B'"), "pw\n", 0, "N\n1\n", ""},
        {query(caseWhen), "pw\n", 1, "",
         "quarn_server: Cannot translate statement \"" + caseWhen + "\": " + inExpression + "'COLLATE Latin1_Gener'\n"},
        {query(orderBy), "pw\n", 1, "",
         "quarn_server: Cannot translate statement \"" + orderBy + "\": " + inExpression + "'COLLATE Latin1_Gener'\n"},
        {query(column), "pw\n", 1, "",
         "quarn_server: Cannot translate statement \"" + column + "\": COLLATE Latin1_General_CS_AS is not supported: "
         "text compares by the database's collation SQL_Latin1_General_CP1_CI_AS near 'COLLATE Latin1_Gener'\n"},
        {query(number), "pw\n", 1, "",
         "quarn_server: Cannot translate statement \"" + number + "\": COLLATE is valid only for a column of text near "
         "'COLLATE database_def'\n"},
    };
    expectCommands(cases);
}

// Translation takes time in proportion to the statement: forty nested REPLACE, CASE over
// exact comparisons, IN and BETWEEN nested ten deep are answered or refused at once. What the
// database's own limits refuse is refused in the layer's words naming the construct, never
// with SQLite's text or the translation.
TEST(ServerCommand, DeepAndWideStatementsAreAnsweredOrRefusedAtOnceInTheLayersWords) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.T (V varchar(20) NULL, N nvarchar(20) NULL,"
                                            " D numeric(18,2) NULL, W numeric(38,10) NULL)\nGO\n"
                                            "INSERT INTO dbo.T (V, N, D, W) VALUES ('abc', N'abc', 1.5, 2.5)\nGO\n"));
    const auto query = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "sa", "Shop", sql}; };
    const auto nested = [](int levels, const std::string& inner, const std::function<std::string(const std::string&)>& wrap) {
        std::string x = inner;
        for (int i = 0; i < levels; ++i) x = wrap(x);
        return x;
    };
    const auto replace = [](const std::string& x) { return "REPLACE(" + x + ", 'a', 'a')"; };
    const auto replaceN = [](const std::string& x) { return "REPLACE(" + x + ", N'b', 'b')"; };
    const auto caseCompare = [](const std::string& x) { return "CASE WHEN (" + x + ") > W - 10 THEN W ELSE W * 2 END"; };
    const auto inList = [](const std::string& x) { return "CASE WHEN (" + x + ") IN (W, 2.5, 3) THEN W ELSE D END"; };
    const auto between = [](const std::string& x) { return "CASE WHEN (" + x + ") BETWEEN D AND W THEN W ELSE D END"; };
    const std::string deep = "SELECT " + nested(40, "V", replace) + " FROM dbo.T";
    const std::string deeper = "SELECT " + nested(60, "N", replaceN) + " FROM dbo.T";
    const std::string caseDeep = "SELECT " + nested(40, "W", caseCompare) + " FROM dbo.T";
    std::string tables = "T AS t1";
    for (int i = 2; i <= 65; ++i) tables += ", T AS t" + std::to_string(i);
    const std::string join = "SELECT COUNT(*) FROM " + tables;
    std::string items = "1";
    for (int i = 2; i <= 2001; ++i) items += ", 1";
    std::string columns = "C1 int NULL";
    for (int i = 2; i <= 1025; ++i) columns += ", C" + std::to_string(i) + " int NULL";
    const auto refused = [](const std::string& sql, const std::string& why) {
        return "quarn_server: Cannot translate statement \"" + sql.substr(0, 80) + "\": " + why + "\n";
    };
    const std::string parser = "(it takes about 30 levels of functions, fewer of CASE expressions, comparisons and subqueries)";
    const auto started = std::chrono::steady_clock::now();
    const CommandCase cases[] = {
        {query("SELECT " + nested(20, "V", replace) + " AS R FROM dbo.T"), "pw\n", 0, "R\nabc\n", ""},
        {query("SELECT " + nested(8, "W", caseCompare) + " AS R FROM dbo.T"), "pw\n", 0, "R\n2.500000\n", ""},
        {query("SELECT " + nested(10, "W", inList) + " AS R FROM dbo.T"), "pw\n", 0, "R\n2.5000000000\n", ""},
        {query("SELECT " + nested(10, "W", between) + " AS R FROM dbo.T"), "pw\n", 0, "R\n2.5000000000\n", ""},
        {query(deep), "pw\n", 1, "",
         refused(deep, "the statement nests too deeply for the database's parser: REPLACE nested 40 levels deep " + parser)},
        {query(deeper), "pw\n", 1, "",
         refused(deeper, "the statement nests too deeply for the database's parser: REPLACE nested 60 levels deep " + parser)},
        {query(caseDeep), "pw\n", 1, "",
         refused(caseDeep, "Case expressions may only be nested to level 10.")},
        {query("SELECT V FROM dbo.T ORDER BY -1"), "pw\n", 1, "",
         refused("SELECT V FROM dbo.T ORDER BY -1",
                 "The ORDER BY position number -1 is out of range of the number of items in the select list.")},
        {query("SELECT V FROM dbo.T ORDER BY 1.5"), "pw\n", 1, "",
         refused("SELECT V FROM dbo.T ORDER BY 1.5",
                 "A constant expression was encountered in the ORDER BY list, position 1.")},
        {query("SELECT V, COUNT(*) FROM dbo.T GROUP BY 1"), "pw\n", 1, "",
         refused("SELECT V, COUNT(*) FROM dbo.T GROUP BY 1",
                 "Each GROUP BY expression must contain at least one column that is not an outer reference.")},
        {query(join), "pw\n", 1, "",
         refused(join, "a query of more than 64 tables (its joins and subqueries together) is not supported")},
        {query("SELECT " + items), "pw\n", 1, "",
         refused("SELECT " + items, "a query of more than 2000 columns in its select list is not supported")},
        {query("CREATE TABLE dbo.WIDE (" + columns + ")"), "pw\n", 1, "",
         refused("CREATE TABLE dbo.WIDE (" + columns + ")",
                 "CREATE TABLE failed because column 'C1025' in table 'WIDE' exceeds the maximum of 1024 columns.")},
    };
    expectCommands(cases);
    // Each took a moment: the time of a translation once doubled with each level of nesting.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

// A database file that an earlier build wrote opens whatever the rules of text comparison
// became since: every row is kept, and a unique index whose keys now compare equal (N'Strasse'
// and N'Straße' since ß became ss; keys that differed only by a byte that is no part of a
// UTF-8 character) keeps its former rule, named with its keys on every open until they are
// mended; the next open then gives it the current rule.
TEST(ServerCommand, AnEarlierFileOpensAndNamesTheKeysThatNowCompareEqual) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.N (K nvarchar(20) NOT NULL CONSTRAINT PK_N PRIMARY KEY,"
                                            " V int NULL)\n"
                                            "CREATE TABLE dbo.B (K varchar(20) NOT NULL, V int NULL)\n"
                                            "CREATE UNIQUE INDEX UX_B ON dbo.B (K)\nGO\n"));
    // As the build before the Unicode rules left the file: N's key declared in the collation of
    // all text, which took ß apart from ss and a stray byte as a character with the byte after it.
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "srv" / "databases" / "Shop.db").c_str(), &raw), SQLITE_OK);
        const auto earlier = [](void*, int na, const void* a, int nb, const void* b) {
            const int n = std::memcmp(a, b, static_cast<std::size_t>(std::min(na, nb)));
            return n != 0 ? n : na - nb;
        };
        sqlite3_create_collation(raw, "TSQL", SQLITE_UTF8, nullptr, earlier);
        sqlite3_create_collation(raw, "TSQL_N", SQLITE_UTF8, nullptr, earlier);
        const int rc = sqlite3_exec(raw,
                                    "PRAGMA writable_schema = ON;"
                                    "UPDATE sqlite_master SET sql = replace(sql, 'TSQL_N', 'TSQL') WHERE name = 'N';"
                                    "PRAGMA writable_schema = OFF;"
                                    "INSERT INTO N (K, V) VALUES ('Strasse', 1), ('Straße', 2), ('Weg', 3);"
                                    "INSERT INTO B (K, V) VALUES (CAST(X'6DC341' AS TEXT), 1), (CAST(X'6DC361' AS TEXT), 2);"
                                    "REINDEX; PRAGMA user_version = 1;",
                                    nullptr, nullptr, nullptr);
        sqlite3_close(raw);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    const auto query = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "sa", "Shop", sql}; };
    const std::string notices =
        "quarn_server: Database 'Shop': table 'N' holds keys that the current rules of text comparison take as equal: "
        "(Strasse) = (Straße); its unique index 'PK_N' keeps its former rule until all but one of each are changed or "
        "deleted\n"
        "quarn_server: Database 'Shop': table 'B' holds keys that the current rules of text comparison take as equal: "
        "(m<0xC3>A) = (m<0xC3>a); its unique index 'UX_B' keeps its former rule until all but one of each are changed or "
        "deleted\n";
    const std::string file = (dir / "t.sql").string();
    std::ofstream(file) << "INSERT INTO dbo.N (K, V) VALUES (N'Gasse', 4)\nGO\n";
    const CommandCase cases[] = {
        {{"create-db", server, "sa", "Shop", file}, "pw\n", 0, "database Shop on " + server + ": ran 1 file(s)\n", notices},
        {query("SELECT COUNT(*) AS N, SUM(V) AS S FROM dbo.N"), "pw\n", 0, "N\tS\n4\t10\n", notices},
        {query("SELECT V FROM dbo.N WHERE K = N'STRASSE' ORDER BY V"), "pw\n", 0, "V\n1\n2\n", notices},
        // The former rule still refuses what it refused: case is ignored.
        {query("INSERT INTO dbo.N (K, V) VALUES (N'STRASSE', 5)"), "pw\n", 1, "",
         notices + "quarn_server: Violation of PRIMARY KEY constraint 'PK_N'. Cannot insert duplicate key in object "
                   "'dbo.N'.\n"},
        // Mended: the rows told apart by another column.
        {query("UPDATE dbo.N SET K = N'Strasse 2' WHERE V = 2"), "pw\n", 0, "1 row(s) affected\n", notices},
        {query("DELETE FROM dbo.B WHERE V = 2"), "pw\n", 0, "1 row(s) affected\n",
         notices.substr(notices.find('\n') + 1)},
        // The next open gives both indexes the current rule, which refuses ß beside ss.
        {query("INSERT INTO dbo.N (K, V) VALUES (N'Straße', 6)"), "pw\n", 1, "",
         "quarn_server: Violation of PRIMARY KEY constraint 'PK_N'. Cannot insert duplicate key in object 'dbo.N'.\n"},
        {query("SELECT COUNT(*) AS N, SUM(V) AS S FROM dbo.N"), "pw\n", 0, "N\tS\n4\t10\n", ""},
    };
    expectCommands(cases);
}

// Answers of hand queries as the server gives them: a number taken as text keeps the digits
// CAST gives it, a SELECT inside IF returns its rows (and a block after a SELECT without rows
// runs on), COALESCE of Null constants alone and text that is no number are refused in the
// server's words, a failed insert consumes its identity value, CASE is as long as its longest
// value, and one of decimal and float branches compares as float.
TEST(ServerCommand, HandQueriesGetTheServersAnswers) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(
        createShop(dir, "CREATE TABLE dbo.T (ID int IDENTITY(1,1) NOT NULL, NAME varchar(5) NOT NULL UNIQUE)\nGO\n"));
    const auto query = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "sa", "Shop", sql}; };
    const CommandCase cases[] = {
        {query("SELECT LEN(-1.50) AS L, UPPER(CAST(2 AS money)) AS M"), "pw\n", 0, "L\tM\n5\t2.00\n", ""},
        {query("IF 1 = 1 SELECT 'x' AS r"), "pw\n", 0, "r\nx\n", ""},
        {query("IF NULL = NULL SELECT 'eq' AS r ELSE SELECT 'ne' AS r"), "pw\n", 0, "r\nne\n", ""},
        {query("IF 1 = 0 SELECT 'x' AS r"), "pw\n", 0, "0 row(s) affected\n", ""},
        {query("SELECT COALESCE(NULL, NULL)"), "pw\n", 1, "",
         "quarn_server: Cannot translate statement \"SELECT COALESCE(NULL, NULL)\": At least one of the arguments to "
         "COALESCE must be an expression that is not the NULL constant.\n"},
        {query("SELECT N'abc' + 1"), "pw\n", 1, "",
         "quarn_server: Cannot translate statement \"SELECT N'abc' + 1\": Syntax error converting the nvarchar value "
         "'abc' to a column of data type int.\n"},
        {query("INSERT INTO dbo.T (NAME) VALUES ('a')"), "pw\n", 0, "1 row(s) affected\n", ""},
        {query("INSERT INTO dbo.T (NAME) VALUES ('A')"), "pw\n", 1, "",
         "quarn_server: Violation of UNIQUE KEY constraint 'UQ_T_NAME'. Cannot insert duplicate key in object 'dbo.T'.\n"},
        {query("INSERT INTO dbo.T (NAME) VALUES ('b')"), "pw\n", 0, "1 row(s) affected\n", ""},
        {query("SELECT ID, NAME FROM dbo.T ORDER BY ID"), "pw\n", 0, "ID\tNAME\n1\ta\n3\tb\n", ""},
        {query("IF 1=1 BEGIN SELECT ID FROM dbo.T WHERE 1=0; INSERT INTO dbo.T (NAME) VALUES ('c') END"), "pw\n", 0,
         "ID\n", ""},
        {query("SELECT ID, NAME FROM dbo.T WHERE NAME = 'c'"), "pw\n", 0, "ID\tNAME\n4\tc\n", ""},
        {query("SELECT COUNT(*) AS N FROM dbo.T WHERE CASE WHEN ID = 1 THEN CAST(1 AS decimal(38,20)) / 3 "
               "ELSE CAST(0.5 AS float) END < 0.4"),
         "pw\n", 0, "N\n1\n", ""},
        {query("SELECT ISNULL(CASE WHEN 1=0 THEN 'a' WHEN 1=0 THEN 'abcde' END, 'xyz12') AS C"), "pw\n", 0,
         "C\nxyz12\n", ""},
    };
    expectCommands(cases);
}

// The rows of a query keep TAB between their columns; a value's own control characters (a TAB,
// a line break, an escape sequence) are shown escaped, so that a row stays one line of its
// columns.
TEST(ServerCommand, AQueryShowsTheControlCharactersOfItsValuesEscaped) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.T (CODE nvarchar(40) NOT NULL)\nGO\n"));
    const CommandCase cases[] = {
        {{"query", server, "sa", "Shop", "INSERT INTO dbo.T (CODE) VALUES ('a\tb\x1b]0;owned\x07\r\nc')"}, "pw\n", 0,
         "1 row(s) affected\n", ""},
        {{"query", server, "sa", "Shop", "SELECT CODE AS [the\tcode], 2 AS N, NULL AS Z FROM dbo.T"}, "pw\n", 0,
         "the<U+0009>code\tN\tZ\na<U+0009>b<U+001B>]0;owned<U+0007><U+000D><U+000A>c\t2\tNULL\n", ""},
    };
    expectCommands(cases);
}

// The command line is checked before any password is read: --help prints the usage on
// standard output; an unknown command or option, or a missing command, is named in one line
// with status 2; what needs no password (the folder, the login's name, the files, the
// database) is checked before the prompt; an empty password is refused for a new login.
TEST(ServerCommand, HelpUnknownCommandsAndOptionsAndEmptyPasswords) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    const std::string fresh = (dir / "fresh").string();
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"create", server, "sa"}, "sa-pw\n").status, 0);
    const std::string usage = runProgram(QUARN_SERVER_BIN, {"--help"}).out;
    ASSERT_TRUE(usage.starts_with("usage:\n  quarn_server create SERVER LOGIN")) << usage;
    // The commands in the order that --help shows them.
    std::string names;
    for (const auto& [name, synopsis] : helpCommands(usage)) names += (names.empty() ? "" : ", ") + name;
    EXPECT_TRUE(names.starts_with("create, ")) << names;
    const std::string commands = "; the commands: " + names + " (quarn_server --help tells more)\n";
    const std::string more = " (quarn_server --help tells more)\n";
    const CommandCase cases[] = {
        {{"--help"}, "", 0, usage, ""},
        {{"-h"}, "", 0, usage, ""},
        {{"add-login", server, "sa", "x", "--help"}, "", 0, usage, ""},
        {{}, "", 2, "", "quarn_server: no command given" + commands},
        {{"lst", server}, "", 2, "", "quarn_server: unknown command lst" + commands},
        {{"--verbose", "list", server}, "", 2, "", "quarn_server: unknown option --verbose" + commands},
        {{"add-login", server, "sa", "x", "--administrator"}, "", 2, "",
         "quarn_server: add-login: unknown option --administrator; usage: quarn_server add-login SERVER LOGIN NEWLOGIN "
         "[--admin] [--password-file FILE]" + more},
        {{"list", server, "--all"}, "", 2, "",
         "quarn_server: list: unknown option --all; usage: quarn_server list SERVER" + more},
        {{"show", server}, "", 2, "",
         "quarn_server: show: the argument PACKAGE is missing; usage: quarn_server show SERVER PACKAGE [VERSIONID]" +
             more},
        {{"create-db", server}, "", 2, "",
         "quarn_server: create-db: the arguments LOGIN DATABASE FILE.sql are missing; usage: quarn_server create-db "
         "SERVER LOGIN DATABASE FILE.sql... [--password-file FILE]" + more},
        {{"create", fresh, "sa", "extra"}, "", 2, "",
         "quarn_server: create: unexpected argument extra; usage: quarn_server create SERVER LOGIN [--password-file FILE]" +
             more},
        {{"query", server, "sa", "Shop", "SELECT 1", "x\x1b[2J"}, "", 2, "",
         "quarn_server: query: unexpected argument x<U+001B>[2J; usage: quarn_server query SERVER LOGIN DATABASE SQL "
         "[--password-file FILE]" + more},
        // No password is given (no input): each of these is refused before the prompt.
        {{"create", server, "sa"}, "", 1, "",
         "quarn_server: cannot create server '" + server + "': the path exists and is not an empty folder\n"},
        {{"create", fresh, "bad\x1b]0;t\x07"}, "", 1, "",
         "quarn_server: login name 'bad<U+001B>]0;t<U+0007>' holds a control character\n"},
        {{"add-login", server, "sa", "bad\nname"}, "", 1, "",
         "quarn_server: login name 'bad<U+000A>name' holds a control character\n"},
        {{"create-db", server, "sa", "Shop", server + "/no-such.sql"}, "", 1, "",
         "quarn_server: cannot read " + server + "/no-such.sql: No such file or directory\n"},
        {{"create-db", server, "sa", "bad/name", server + "/no-such.sql"}, "", 1, "",
         "quarn_server: Invalid database name 'bad/name': a database name cannot be empty or hold '/', '\\' or ':'\n"},
        {{"query", server, "sa", "Nowhere", "SELECT 1"}, "", 1, "",
         "quarn_server: database Nowhere does not exist on server " + server + "\n"},
        {{"create", fresh, "sa"}, "\n", 1, "",
         "quarn_server: cannot create server '" + fresh + "' with login 'sa': the password typed is empty\n"},
        {{"add-login", server, "sa", "hyuser"}, "sa-pw\n\n", 1, "",
         "quarn_server: cannot add login 'hyuser': the password typed is empty\n"},
        {{"add-login", server, "sa", "hyuser"}, "sa-pw\r\n\r\n", 1, "",
         "quarn_server: cannot add login 'hyuser': the password typed is empty\n"},
        {{"add-login", server, "sa", "--admin", "boss"}, "sa-pw\nb\n", 0, "added login boss, an administrator\n", ""},
        // A table script that cannot be read is named with the system's reason.
        {{"create-db", server, "sa", "Shop", server + "/no-such.sql"}, "sa-pw\n", 1, "",
         "quarn_server: cannot read " + server + "/no-such.sql: No such file or directory\n"},
        {{"create-db", server, "sa", "Shop", server}, "sa-pw\n", 1, "",
         "quarn_server: cannot read " + server + ": Is a directory\n"},
    };
    expectCommands(cases);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    // The login refused for its empty password was not added: the name is still free.
    const auto r = runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "hyuser"}, "sa-pw\nhy-pw\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

// Each command that --help shows names its usage, as --help writes it, in a usage error: the
// usage that the help shows and the one of an error are the same command line.
TEST(ServerCommand, AUsageErrorNamesTheCommandAsHelpShowsIt) {
    const auto commands = helpCommands(runProgram(QUARN_SERVER_BIN, {"--help"}).out);
    ASSERT_FALSE(commands.empty());
    for (const auto& [name, synopsis] : commands) {
        const auto r = runProgram(QUARN_SERVER_BIN, {name, "--no-such-option"});
        EXPECT_EQ(r.status, 2) << name;
        const std::string line = "quarn_server: " + name + ": unknown option --no-such-option; usage: " + synopsis;
        EXPECT_TRUE(r.err.starts_with(line)) << r.err << "\ndoes not begin with\n" << line;
        // Past the help's synopsis only the options with a value, which the help tells of below.
        const std::string rest = r.err.substr(std::min(line.size(), r.err.size()));
        EXPECT_TRUE(rest == " (quarn_server --help tells more)\n" ||
                    rest == " [--password-file FILE] (quarn_server --help tells more)\n")
            << name << ": " << rest;
    }
}

// Every command that asks for LOGIN's password takes it from the first line of the file of
// --password-file instead, as quarn_run and quarn_night do (create: the first login's, which may
// not be empty); the new login's password of add-login is still read as passwords are. An
// option whose value is missing, empty or another option is named in one line.
TEST(ServerCommand, APasswordFileGivesLoginsPasswordToEveryCommand) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    const std::string pw = (dir / "sa.password").string(), wrong = (dir / "wrong.password").string();
    const std::string blank = (dir / "blank.password").string(), table = (dir / "t.sql").string();
    const auto writeFile = [](const std::string& path, const std::string& text) { std::ofstream(path) << text; };
    writeFile(pw, "sa-pw\n");
    writeFile(wrong, "not-it\n");
    writeFile(blank, "\n");
    writeFile(table, "CREATE TABLE dbo.T (A int)\n");
    for (const auto& f : {pw, wrong, blank}) std::filesystem::permissions(f, std::filesystem::perms::owner_read);
    const std::string usage = "; usage: quarn_server query SERVER LOGIN DATABASE SQL [--password-file FILE]"
                              " (quarn_server --help tells more)\n";
    const CommandCase cases[] = {
        {{"create", (dir / "other").string(), "sa", "--password-file", blank}, "", 1, "",
         "quarn_server: cannot create server '" + (dir / "other").string() + "' with login 'sa': the password in " +
             blank + " is empty\n"},
        {{"create", server, "sa", "--password-file", pw}, "", 0, "created server " + server + " with login sa\n", ""},
        {{"add-login", server, "sa", "hyuser", "--password-file", pw}, "hy-pw\n", 0, "added login hyuser\n", ""},
        {{"create-db", server, "sa", "Shop", table, "--password-file", pw}, "", 0, "database Shop on " + server +
             ": ran 1 file(s)\n", ""},
        // The option stands before the statement or after it.
        {{"query", server, "sa", "Shop", "--password-file", pw, "SELECT 1 AS One"}, "", 0, "One\n1\n", ""},
        {{"query", server, "hyuser", "Shop", "SELECT 2 AS Two", "--password-file", pw}, "", 1, "",
         "quarn_server: login failed for user 'hyuser' on server '" + server + "'\n"},
        {{"query", server, "sa", "Shop", "SELECT 1", "--password-file", wrong}, "", 1, "",
         "quarn_server: login failed for user 'sa' on server '" + server + "'\n"},
        {{"query", server, "sa", "Shop", "SELECT 1", "--password-file", (dir / "missing").string()}, "", 1, "",
         "quarn_server: cannot read a password from " + (dir / "missing").string() + ": No such file or directory\n"},
        {{"query", server, "sa", "Shop", "SELECT 1", "--password-file"}, "", 2, "",
         "quarn_server: query: the option --password-file needs a value" + usage},
        {{"query", server, "sa", "Shop", "SELECT 1", "--password-file", ""}, "", 2, "",
         "quarn_server: query: the option --password-file is given an empty value" + usage},
        {{"query", server, "sa", "Shop", "--password-file", "--password-file", pw, "SELECT 1"}, "", 2, "",
         "quarn_server: query: the option --password-file needs a value, not the option --password-file" + usage},
    };
    expectCommands(cases);
}

// Passwords on standard input are read one line each, exactly: two commands that read one
// pipe or one file in turn (a shell's `{ a; b; } < file`) each take their own lines, and
// each login opens with the password of its line.
TEST(ServerCommand, PasswordsFromStandardInputTakeOneLineEachAndNoMore) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"create", server, "sa"}, "sa-pw\n").status, 0);
    const std::string lines = "sa-pw\nfirst-pw\nsa-pw\r\nsecond-pw";
    {
        std::ofstream(dir / "lines") << lines;
    }
    struct Case {
        std::string input, redirect, first, second;
    };
    const Case cases[] = {
        {lines, "", "p1", "p2"},                                    // one pipe
        {"", " < '" + (dir / "lines").string() + "'", "f1", "f2"},  // one file
    };
    for (const auto& c : cases) {
        const auto r = runProgram("/bin/sh",
                                  {"-c", "{ \"$0\" add-login \"$1\" sa " + c.first + "; \"$0\" add-login \"$1\" sa " +
                                             c.second + "; }" + c.redirect,
                                   QUARN_SERVER_BIN, server},
                                  c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "added login " + c.first + "\nadded login " + c.second + "\n");
        // A plain login that opens is told that it may not add logins; a wrong password is
        // a failed login.
        for (const auto& [login, pw] : {std::pair{c.first, "first-pw"}, std::pair{c.second, "second-pw"}}) {
            const auto opened = runProgram(QUARN_SERVER_BIN, {"add-login", server, login, "x"}, std::string(pw) + "\nx\n");
            EXPECT_EQ(opened.err, "quarn_server: login '" + login + "' may not add logins on server '" + server +
                                      "': only an administrator may\n");
        }
    }
    // Input that ends before a password's line is named in one line.
    const auto r = runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "p3"}, "sa-pw\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "quarn_server: no password given: standard input ended before the line of 'Password for the new login p3'\n");
}

// Exact numbers in a plain login's hand queries: a number of up to 38 digits keeps them
// whatever its scale, a result that fits its type is computed however many digits its
// operands take on the way, and the values of CASE, COALESCE and ISNULL are held alike.
TEST(ServerCommand, ExactNumbersKeepEveryDigitAndOverflowOnlyBeyondTheirType) {
    TempDir dir;
    createShop(dir,
               "CREATE TABLE dbo.T (QTY int NOT NULL, Y numeric(38,30) NULL, Z numeric(38,0) NULL)\nGO\n"
               "INSERT INTO dbo.T (QTY, Y, Z) VALUES (1, 0.000000000000000000000000000001, 60000000000000000000000000000000)\n"
               "GO\n"
               "INSERT INTO dbo.T (QTY, Y, Z) VALUES (2, -0.000000000000000000000000000001, 60000000000000000000000000000000)\n"
               "GO\n");
    const std::string server = (dir / "srv").string();
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "clerk"}, "pw\nclerk-pw\n").status, 0);
    const auto q = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "clerk", "Shop", sql}; };
    const std::string overflow = "quarn_server: Arithmetic overflow error converting expression to data type numeric.\n";
    const std::string tenth = "0.1000000000000000000000000000000000000";
    const CommandCase cases[] = {
        // Digits below 1E-24.
        {q("SELECT CAST(1e-25 AS decimal(38,38)) AS V"), "clerk-pw\n", 0, "V\n0.00000000000000000000000010000000000000\n",
         ""},
        {q("SELECT QTY, Y FROM dbo.T WHERE Y > 0"), "clerk-pw\n", 0, "QTY\tY\n1\t0.000000000000000000000000000001\n", ""},
        {q("SELECT QTY FROM dbo.T WHERE Y < 0"), "clerk-pw\n", 0, "QTY\n2\n", ""},
        // Results that fit, whatever their operands take on the way.
        {q("SELECT CAST(1 AS decimal(38,20)) * CAST(1 AS decimal(38,20)) AS V"), "clerk-pw\n", 0, "V\n1.000000\n", ""},
        {q("SELECT CAST(1 AS decimal(38,10)) / CAST(0.5 AS decimal(38,38)) AS V"), "clerk-pw\n", 0, "V\n2.000000\n", ""},
        {q("SELECT CAST(5 AS decimal(38,0)) % CAST(0.3 AS decimal(38,38)) AS V"), "clerk-pw\n", 0,
         "V\n0.20000000000000000000000000000000000000\n", ""},
        {q("SELECT CAST(2.5 AS money) * CAST(1.00005 AS decimal(38,37)) AS V"), "clerk-pw\n", 0,
         "V\n2.500125000000000000000\n", ""},
        {q("SELECT AVG(Z) AS V FROM dbo.T"), "clerk-pw\n", 0, "V\n60000000000000000000000000000000.000000\n", ""},
        {q("SELECT CAST(1E30 AS decimal(38,0)) AS V"), "clerk-pw\n", 0, "V\n1000000000000000000000000000000\n", ""},
        {q("SELECT CAST(5 AS decimal(38,0)) + CAST(0.3 AS decimal(38,38)) AS V"), "clerk-pw\n", 0, "V\n5\n", ""},
        // A result beyond its type overflows still.
        {q("SELECT CAST(99999999999999999999999999999999999999 AS decimal(38,0)) * 10 AS V"), "clerk-pw\n", 1, "",
         overflow},
        {q("SELECT SUM(Z) * 10000000 AS V FROM dbo.T"), "clerk-pw\n", 1, "", overflow},
        // Equal values of CASE, COALESCE and ISNULL are one.
        {q("SELECT DISTINCT COALESCE(CASE WHEN QTY = 1 THEN NULL ELSE CAST(0.1 AS decimal(38,37)) END, "
           "CAST(0.1 AS decimal(18,17))) AS V FROM T"),
         "clerk-pw\n", 0, "V\n" + tenth + "\n", ""},
        {q("SELECT DISTINCT ISNULL(CASE WHEN QTY = 1 THEN NULL ELSE CAST(0.1 AS decimal(38,37)) END, "
           "CAST(0.1 AS decimal(18,17))) AS V FROM T"),
         "clerk-pw\n", 0, "V\n" + tenth + "\n", ""},
        {q("SELECT DISTINCT CASE WHEN QTY = 1 THEN CAST(0.1 AS decimal(18,17)) ELSE CAST(0.1 AS decimal(38,37)) END "
           "AS V FROM T"),
         "clerk-pw\n", 0, "V\n" + tenth + "\n", ""},
        // A money or numeric(<=18) column keeps a value of up to fifteen significant digits
        // whatever its scale; one of more digits than its double carries is refused.
        {q("CREATE TABLE dbo.N (B decimal(18,17) NULL, M money NULL)"), "clerk-pw\n", 0, "0 row(s) affected\n", ""},
        {q("INSERT INTO dbo.N (B, M) VALUES (0.1, 100000000000.5)"), "clerk-pw\n", 0, "1 row(s) affected\n", ""},
        {q("SELECT B, M, B * 2 AS B2, M + 0.0001 AS M1 FROM dbo.N WHERE B = 0.1 AND M = 100000000000.5"),
         "clerk-pw\n", 0, "B\tM\tB2\tM1\n0.10000000000000000\t100000000000.5000\t0.20000000000000000\t100000000000.5001\n",
         ""},
        {q("INSERT INTO dbo.N (B) VALUES (0.12345678901234567)"), "clerk-pw\n", 1, "",
         "quarn_server: Cannot translate statement \"INSERT INTO dbo.N (B) VALUES (0.12345678901234567)\": The value "
         "0.12345678901234567 has more digits than column 'B' of table 'Shop.dbo.N' (numeric(18,17)) stores exactly; a "
         "numeric column of a precision above 18 keeps them.\n"},
    };
    expectCommands(cases);
}

// Two numbers of different types compare as the server compares them, by its data-type
// precedence, in every construct of a plain login's hand queries: a float meets a decimal of
// more than 18 digits (held as the text of its digits), a bigint beyond a double's digits or a
// whole literal as the float that the other becomes.
TEST(ServerCommand, NumbersOfDifferentTypesCompareByTheServersPrecedence) {
    TempDir dir;
    createShop(dir,
               "CREATE TABLE dbo.P2 (ID int NOT NULL, AMT numeric(28,10) NULL, B bigint NULL, F float NULL,"
               " D38 decimal(38,0) NULL)\nGO\n"
               "INSERT INTO dbo.P2 (ID, AMT, B, F, D38) VALUES (1, -123456789012345678.5, 9007199254740993,"
               " 9007199254740992E0, -99999999999999999999999999999999999999)\nGO\n"
               "INSERT INTO dbo.P2 (ID, AMT, B, F, D38) VALUES (2, 5, 3, 2.5, 7)\nGO\n");
    const std::string server = (dir / "srv").string();
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "clerk"}, "pw\nclerk-pw\n").status, 0);
    const auto q = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "clerk", "Shop", sql}; };
    const std::string first = "ID\n1\n", second = "ID\n2\n", both = "ID\n1\n2\n";
    const CommandCase cases[] = {
        {q("SELECT CASE WHEN CAST(-12345678901234567890 AS decimal(38,0)) > 1E0 THEN 1 ELSE 0 END AS A,"
           " CASE WHEN CAST(9007199254740993 AS bigint) = CAST(9007199254740993 AS float) THEN 1 ELSE 0 END AS B,"
           " CASE WHEN 9007199254740993 = 9007199254740992E0 THEN 1 ELSE 0 END AS C,"
           " CASE WHEN CAST(1 AS decimal(38,0)) / 3 < 1E0 THEN 1 ELSE 0 END AS D"),
         "clerk-pw\n", 0, "A\tB\tC\tD\n0\t1\t1\t1\n", ""},
        {q("SELECT ID FROM dbo.P2 WHERE AMT > 1E0"), "clerk-pw\n", 0, second, ""},
        {q("SELECT ID FROM dbo.P2 WHERE D38 > 0E0"), "clerk-pw\n", 0, second, ""},
        {q("SELECT ID FROM dbo.P2 WHERE D38 < 0E0"), "clerk-pw\n", 0, first, ""},
        {q("SELECT ID FROM dbo.P2 WHERE B = F"), "clerk-pw\n", 0, first, ""},
        {q("SELECT a.ID FROM dbo.P2 a JOIN dbo.P2 b ON a.B = b.F"), "clerk-pw\n", 0, first, ""},
        {q("SELECT ID FROM dbo.P2 WHERE B IN (9007199254740992E0, 1E0)"), "clerk-pw\n", 0, first, ""},
        {q("SELECT ID FROM dbo.P2 WHERE AMT NOT IN (1E0, 2) ORDER BY ID"), "clerk-pw\n", 0, both, ""},
        {q("SELECT ID FROM dbo.P2 WHERE B IN (SELECT F FROM dbo.P2)"), "clerk-pw\n", 0, first, ""},
        {q("SELECT ID FROM dbo.P2 WHERE AMT BETWEEN -1E0 AND 1E1"), "clerk-pw\n", 0, second, ""},
        {q("SELECT ID FROM dbo.P2 WHERE D38 BETWEEN -1E0 AND 10"), "clerk-pw\n", 0, second, ""},
        {q("SELECT ID, CASE AMT WHEN 5E0 THEN 'five' ELSE 'other' END AS K FROM dbo.P2 ORDER BY ID"), "clerk-pw\n", 0,
         "ID\tK\n1\tother\n2\tfive\n", ""},
        {q("SELECT ID FROM dbo.P2 ORDER BY COALESCE(AMT, F) DESC"), "clerk-pw\n", 0, "ID\n2\n1\n", ""},
        {q("SELECT COUNT(DISTINCT CASE WHEN b.ID = 1 THEN a.B ELSE a.F END) AS N FROM dbo.P2 a, dbo.P2 b WHERE a.ID = 1"),
         "clerk-pw\n", 0, "N\n1\n", ""},
        {q("SELECT ID FROM dbo.P2 WHERE CASE WHEN ID = 1 THEN D38 ELSE 1E0 END = (SELECT MIN(CASE WHEN ID = 1 THEN D38"
           " ELSE F END) FROM dbo.P2)"),
         "clerk-pw\n", 0, first, ""},
        {q("DELETE FROM dbo.P2 WHERE AMT > 1E0"), "clerk-pw\n", 0, "1 row(s) affected\n", ""},
        {q("SELECT ID FROM dbo.P2"), "clerk-pw\n", 0, first, ""},
    };
    expectCommands(cases);
}

// SUM and AVG of whole numbers add in the type of the sum and fail beyond it in the server's
// words; AVG of bigint is exact; a bit is refused by SUM, AVG, MIN and MAX.
TEST(ServerCommand, AggregatesOfWholeNumbersAndBitsGetTheServersAnswers) {
    TempDir dir;
    createShop(dir,
               "CREATE TABLE dbo.A (I int NULL, G bigint NULL, T tinyint NULL, BT bit NULL)\nGO\n"
               "INSERT INTO dbo.A (I, G, T, BT) VALUES (2147483647, 9007199254740993, 200, 1)\nGO\n"
               "INSERT INTO dbo.A (I, G, T, BT) VALUES (2147483647, 9007199254740993, 101, 0)\nGO\n"
               "INSERT INTO dbo.A (I, G, T, BT) VALUES (NULL, NULL, NULL, NULL)\nGO\n");
    const std::string server = (dir / "srv").string();
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "clerk"}, "pw\nclerk-pw\n").status, 0);
    const auto q = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "clerk", "Shop", sql}; };
    const auto overflow = [](const char* type) {
        return std::string("quarn_server: Arithmetic overflow error converting expression to data type ") + type + ".\n";
    };
    const auto bit = [](const std::string& sql, const char* op) {
        return "quarn_server: Cannot translate statement \"" + sql + "\": Operand data type bit is invalid for " + op +
               " operator.\n";
    };
    const CommandCase cases[] = {
        {q("SELECT AVG(G) AS A, SUM(G) AS S, AVG(DISTINCT G) AS D FROM dbo.A"), "clerk-pw\n", 0,
         "A\tS\tD\n9007199254740993\t18014398509481986\t9007199254740993\n", ""},
        {q("SELECT SUM(T) AS S, AVG(T) AS A, AVG(100 - T) AS N, AVG(CAST(I AS bigint)) AS B FROM dbo.A"), "clerk-pw\n", 0,
         "S\tA\tN\tB\n301\t150\t-50\t2147483647\n", ""},
        {q("SELECT AVG(I) AS A FROM dbo.A"), "clerk-pw\n", 1, "", overflow("int")},
        {q("SELECT SUM(I) AS S FROM dbo.A"), "clerk-pw\n", 1, "", overflow("int")},
        {q("SELECT SUM(G * 512) AS S FROM dbo.A"), "clerk-pw\n", 1, "", overflow("bigint")},
        {q("SELECT AVG(G * 1024) AS S FROM dbo.A"), "clerk-pw\n", 1, "", overflow("bigint")},
        {q("SELECT SUM(BT) AS S FROM dbo.A"), "clerk-pw\n", 1, "", bit("SELECT SUM(BT) AS S FROM dbo.A", "sum")},
        {q("SELECT AVG(BT) AS S FROM dbo.A"), "clerk-pw\n", 1, "", bit("SELECT AVG(BT) AS S FROM dbo.A", "avg")},
        {q("SELECT MAX(BT) AS S FROM dbo.A"), "clerk-pw\n", 1, "", bit("SELECT MAX(BT) AS S FROM dbo.A", "max")},
        {q("SELECT MIN(BT) AS S FROM dbo.A"), "clerk-pw\n", 1, "", bit("SELECT MIN(BT) AS S FROM dbo.A", "min")},
        {q("SELECT SUM(CAST(BT AS int)) AS S, COUNT(BT) AS C FROM dbo.A"), "clerk-pw\n", 0, "S\tC\n1\t2\n", ""},
    };
    expectCommands(cases);
}

// IN and NOT IN over a subquery of numbers of more than 18 digits in a plain login's hand
// queries: values compare by value whatever their types, with the server's Nulls; and a
// subquery that could find more than one row reads its one value, or fails for a second.
TEST(ServerCommand, InOverWideNumbersAndSubqueriesOfManyRowsGetTheServersAnswers) {
    TempDir dir;
    createShop(dir,
               "CREATE TABLE dbo.T (ID int NOT NULL, A decimal(38,37) NULL, B decimal(18,17) NULL, C decimal(38,0) NULL)\n"
               "GO\n"
               "INSERT INTO dbo.T (ID, A, B, C) VALUES (1, 0.1, 0.1, 12345678901234567890123)\nGO\n"
               "INSERT INTO dbo.T (ID, A, B, C) VALUES (2, NULL, 0.2, NULL)\nGO\n"
               "INSERT INTO dbo.T (ID, A, B, C) VALUES (3, 0.3, NULL, 5)\nGO\n");
    const std::string server = (dir / "srv").string();
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "clerk"}, "pw\nclerk-pw\n").status, 0);
    const auto q = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "clerk", "Shop", sql}; };
    const CommandCase cases[] = {
        {q("SELECT COUNT(*) AS N FROM dbo.T WHERE A IN (SELECT B FROM dbo.T)"), "clerk-pw\n", 0, "N\n1\n", ""},
        {q("SELECT ID FROM dbo.T WHERE A IN (SELECT B FROM dbo.T)"), "clerk-pw\n", 0, "ID\n1\n", ""},
        // A Null among the values: a value not found is unknown, so NOT IN finds no row.
        {q("SELECT COUNT(*) AS N FROM dbo.T WHERE A NOT IN (SELECT B FROM dbo.T)"), "clerk-pw\n", 0, "N\n0\n", ""},
        {q("SELECT ID FROM dbo.T WHERE A NOT IN (SELECT B FROM dbo.T WHERE B IS NOT NULL)"), "clerk-pw\n", 0,
         "ID\n3\n", ""},
        // No value: IN is false and NOT IN true, for a Null operand too.
        {q("SELECT COUNT(*) AS N FROM dbo.T WHERE A IN (SELECT B FROM dbo.T WHERE ID > 9)"), "clerk-pw\n", 0,
         "N\n0\n", ""},
        {q("SELECT COUNT(*) AS N FROM dbo.T WHERE A NOT IN (SELECT B FROM dbo.T WHERE ID > 9)"), "clerk-pw\n", 0,
         "N\n3\n", ""},
        {q("SELECT ID FROM dbo.T WHERE C IN (SELECT ID + 2 FROM dbo.T) OR C IN (SELECT C FROM dbo.T WHERE ID = 1)"),
         "clerk-pw\n", 0, "ID\n1\n3\n", ""},
        {q("SELECT ID FROM dbo.T WHERE ID NOT IN (SELECT C FROM dbo.T WHERE C IS NOT NULL)"), "clerk-pw\n", 0,
         "ID\n1\n2\n3\n", ""},
        // A subquery that could find more than one row.
        {q("SELECT (SELECT DISTINCT (SELECT DISTINCT B FROM dbo.T WHERE ID = 2) FROM dbo.T) AS V"), "clerk-pw\n", 0,
         "V\n0.20000000000000000\n", ""},
        {q("SELECT (SELECT DISTINCT B FROM dbo.T) AS V"), "clerk-pw\n", 1, "",
         "quarn_server: Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, "
         "<= , >, >= or when the subquery is used as an expression.\n"},
    };
    expectCommands(cases);
}

// A new password typed on a terminal is asked twice; two that differ store nothing.
TEST(ServerCommand, ANewPasswordTypedOnATerminalIsAskedTwice) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    auto r = runOnTerminal({"create", server, "sa"}, {"pw-one", "pw-two"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Password for sa: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Type it again: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("quarn_server: cannot create server '" + server +
                         "' with login 'sa': the two passwords typed differ"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("pw-one"), std::string::npos) << "echoed: " << r.out;
    EXPECT_FALSE(std::filesystem::exists(server));

    r = runOnTerminal({"create", server, "sa"}, {"sa-pw", "sa-pw"});
    ASSERT_EQ(r.status, 0) << r.out;
    r = runOnTerminal({"add-login", server, "sa", "hyuser"}, {"sa-pw", "hy-pw", "hy-px"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("quarn_server: cannot add login 'hyuser': the two passwords typed differ"), std::string::npos)
        << r.out;
    r = runOnTerminal({"add-login", server, "sa", "hyuser"}, {"sa-pw", ""});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("quarn_server: cannot add login 'hyuser': the password typed is empty"), std::string::npos)
        << r.out;
    r = runOnTerminal({"add-login", server, "sa", "hyuser"}, {"sa-pw", "hy-pw", "hy-pw"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The passwords typed twice are the logins' passwords: hyuser's opens it (a plain
    // login, which may not add logins), a wrong one does not.
    auto piped = runProgram(QUARN_SERVER_BIN, {"add-login", server, "hyuser", "x"}, "hy-pw\nx\n");
    EXPECT_EQ(piped.err, "quarn_server: login 'hyuser' may not add logins on server '" + server +
                             "': only an administrator may\n");
    piped = runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "x"}, "pw-one\nx\n");
    EXPECT_EQ(piped.err, "quarn_server: login failed for user 'sa' on server '" + server + "'\n");
}

}  // namespace

// Long chains of operators and long argument lists, as a plain login types them: a sum of
// forty columns, text joined from a hundred parts, COALESCE of three hundred values and 999
// terms in a row give the server's answers (its types, overflow checks and Null rules), and
// a longer row of operators is refused in one line, as the parser refuses it.
TEST(ServerCommand, LongChainsOfOperatorsAndArgumentListsGetTheServersAnswers) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    std::string columns, values;
    for (int i = 1; i <= 40; ++i) {
        columns += "C" + std::to_string(i) + " int NULL, ";
        values += std::to_string(i) + ", ";
    }
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.W (" + columns +
                                                "X int NULL, D numeric(38,10) NULL, N numeric(18,4) NULL,"
                                                " S varchar(5) NULL, U nvarchar(5) NULL)\nGO\n"));
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "clerk"}, "pw\nclerk-pw\n").status, 0);
    const auto query = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "clerk", "Shop", sql}; };
    const auto terms = [](const std::function<std::string(int)>& term, const std::string& between, int n) {
        std::string r = term(1);
        for (int i = 2; i <= n; ++i) r += between + term(i);
        return r;
    };
    const auto column = [](int i) { return "C" + std::to_string(i); };
    const auto same = [](const std::string& t) { return [t](int) { return t; }; };
    const std::string sum1001 = "SELECT " + terms(same("C1"), " + ", 1001) + " FROM dbo.W";
    const CommandCase cases[] = {
        {query("INSERT INTO dbo.W VALUES (" + values +
               "NULL, 12345678901234567890.0123456789, 2.5, 'ab', N'é')"),
         "clerk-pw\n", 0, "1 row(s) affected\n", ""},
        {query("SELECT " + terms(column, " + ", 40) + " AS S FROM dbo.W"), "clerk-pw\n", 0, "S\n820\n", ""},
        {query("SELECT " + terms(same("C1"), " + ", 999) + " AS S FROM dbo.W"), "clerk-pw\n", 0, "S\n999\n", ""},
        {query("SELECT 2147483600 + " + terms(column, " + ", 40) + " FROM dbo.W"), "clerk-pw\n", 1, "",
         "quarn_server: Arithmetic overflow error converting expression to data type int.\n"},
        {query("SELECT " + terms(column, " + ", 20) + " + X + " + terms(column, " * ", 10) + " AS S FROM dbo.W"),
         "clerk-pw\n", 0, "S\nNULL\n", ""},
        // Exact numbers keep every digit at their type's scale.
        {query("SELECT " + terms(same("D"), " + ", 40) + " AS E FROM dbo.W"), "clerk-pw\n", 0,
         "E\n493827156049382715600.4938271560\n", ""},
        {query("SELECT " + terms(same("0.1"), " + ", 40) + " AS E"), "clerk-pw\n", 0, "E\n4.0\n", ""},
        {query("SELECT " + terms(same("N"), " * ", 3) + " * " + terms(same("D"), " * ", 3) + " AS E FROM dbo.W"), "clerk-pw\n", 1, "",
         "quarn_server: Arithmetic overflow error converting expression to data type numeric.\n"},
        // Text joined from a hundred parts; a Null part makes it Null.
        {query("SELECT " + terms(same("S"), " + ", 100) + " AS T FROM dbo.W"), "clerk-pw\n", 0,
         "T\n" + terms(same("ab"), "", 100) + "\n", ""},
        {query("SELECT LEN(" + terms(same("U + S"), " + ", 50) + ") AS L, " + terms(same("S"), " + ", 99) +
               " + CAST(NULL AS varchar(1)) AS T FROM dbo.W"),
         "clerk-pw\n", 0, "L\tT\n150\tNULL\n", ""},
        {query("SELECT COALESCE(" + terms(same("CAST(NULL AS int)"), ", ", 299) + ", N) AS C FROM dbo.W"), "clerk-pw\n",
         0, "C\n2.5000\n", ""},
        {query("SELECT COUNT(*) AS N FROM dbo.W WHERE " +
               terms([](int i) { return "C" + std::to_string(i % 40 + 1) + " = " + std::to_string(i % 40 + 2); }, " OR ",
                     300) +
               " OR C40 = 40"),
         "clerk-pw\n", 0, "N\n1\n", ""},
        {query(sum1001), "clerk-pw\n", 1, "",
         "quarn_server: Cannot translate statement \"" + sum1001.substr(0, 80) +
             "\": the expression is nested more than 1000 levels deep near 'FROM dbo.W'\n"},
    };
    expectCommands(cases);
}

// Text bounded by its type, as a login's hand queries meet it: text joined by + is cut at 8000
// characters of varchar and 4000 of nvarchar (so a full column joined with itself still fits
// it), nvarchar counts UTF-16 units wherever it counts, SUBSTRING takes text alone, and money
// reads a currency sign.
TEST(ServerCommand, TextIsBoundedByItsType) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(
        dir, "CREATE TABLE dbo.V (ID int NOT NULL, V varchar(8000) NULL, N nvarchar(4000) NULL, S nvarchar(3) NULL)\nGO\n"));
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "plain"}, "pw\nlp\n").status, 0);
    auto q = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "plain", "Shop", sql}; };
    const std::string x8000(8000, 'x'), y4000(4000, 'y');
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units
    const CommandCase cases[] = {
        {q("INSERT INTO dbo.V (ID, V, N) VALUES (1, '" + x8000 + "', N'" + y4000 + "')"), "lp\n", 0,
         "1 row(s) affected\n", ""},
        {q("SELECT LEN(V + V) AS A, LEN(N + N) AS B, LEN(V + N) AS C, LEN(V + 'abc' + V) AS D, RIGHT(V + 'abc', 3) AS E,"
           " LEN(LEFT(V, 10) + 'abc') AS F FROM dbo.V"),
         "lp\n", 0, "A\tB\tC\tD\tE\tF\n8000\t4000\t4000\t8000\txxx\t13\n", ""},
        // Text written longer than its type's most is (max): it is not cut.
        {q("SELECT LEN('" + x8000 + "z' + 'a') AS L"), "lp\n", 0, "L\n8002\n", ""},
        {q("UPDATE dbo.V SET V = V + V, N = N + 'z' WHERE ID = 1"), "lp\n", 0, "1 row(s) affected\n", ""},
        {q("SELECT LEN(V) AS A, LEN(N) AS B, RIGHT(N, 1) AS C FROM dbo.V"), "lp\n", 0, "A\tB\tC\n8000\t4000\ty\n", ""},
        {q("SELECT LEN(N'" + smile + "') AS A, LEN(N'a" + smile + "b ') AS B, LEFT(N'" + smile + "ab', 3) AS C,"
           " RIGHT(N'a" + smile + "', 2) AS D, SUBSTRING(N'a" + smile + "b', 2, 3) AS E, LEFT(N'a" + smile + "', 2) AS F"),
         "lp\n", 0, "A\tB\tC\tD\tE\tF\n2\t4\t" + smile + "a\t" + smile + "\t" + smile + "b\ta\n", ""},
        {q("INSERT INTO dbo.V (ID, S) VALUES (2, N'a" + smile + "')"), "lp\n", 0, "1 row(s) affected\n", ""},
        {q("INSERT INTO dbo.V (ID, S) VALUES (3, N'ab" + smile + "')"), "lp\n", 1, "",
         "quarn_server: Cannot translate statement \"INSERT INTO dbo.V (ID, S) VALUES (3, N'ab" + smile +
             "')\": String or binary data would be truncated.\n"},
        {q("UPDATE dbo.V SET S = LEFT(N'" + smile + "b', 2) + N'a' WHERE ID = 2"), "lp\n", 0, "1 row(s) affected\n", ""},
        {q("UPDATE dbo.V SET S = LEFT(N'" + smile + "b', 2) + N'" + smile + "' WHERE ID = 2"), "lp\n", 1, "",
         "quarn_server: String or binary data would be truncated.\n"},
        {q("SELECT SUBSTRING(123456, 2, 3) AS S"), "lp\n", 1, "",
         "quarn_server: Cannot translate statement \"SELECT SUBSTRING(123456, 2, 3) AS S\": Argument data type int is "
         "invalid for argument 1 of substring function.\n"},
        {q("SELECT SUBSTRING(GETDATE(), 1, 3) AS S"), "lp\n", 1, "",
         "quarn_server: Cannot translate statement \"SELECT SUBSTRING(GETDATE(), 1, 3) AS S\": Argument data type "
         "datetime is invalid for argument 1 of substring function.\n"},
        {q("SELECT CAST('$12' AS money) AS A, CAST('-$1.5' AS money) AS B, CAST('\xE2\x82\xAC" "3' AS money) AS C,"
           " CAST(' \xC2\xA3-7 ' AS money) AS D"),
         "lp\n", 0, "A\tB\tC\tD\n12.0000\t-1.5000\t3.0000\t-7.0000\n", ""},
        {q("SELECT CAST('$12' AS decimal(5,2)) AS A"), "lp\n", 1, "",
         "quarn_server: Error converting data type varchar to numeric.\n"},
    };
    expectCommands(cases);
}

// A table's rules as the server keeps them: a unique key or index holds one Null at most
// (checked once an UPDATE is done, and when an index is built over rows), DEFAULT as a value
// stores the column's default, and the VALUES clause's count of values is named rightly.
TEST(ServerCommand, TableRulesAreTheServers) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir,
                                       "CREATE TABLE dbo.UQ (ID int NOT NULL, U varchar(5) NULL, A int NULL, B int NULL,"
                                       " CONSTRAINT UQ_UQ_U UNIQUE (U))\nGO\n"
                                       "CREATE UNIQUE INDEX UX_AB ON dbo.UQ (A, B)\nGO\n"
                                       "CREATE TABLE dbo.N2 (X int NULL)\nGO\n"
                                       "CREATE TABLE dbo.DF (A int NOT NULL, B int NULL, C varchar(10) NULL DEFAULT 'dflt',"
                                       " D int NOT NULL DEFAULT 5)\nGO\n"));
    ASSERT_EQ(runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "plain"}, "pw\nlp\n").status, 0);
    auto q = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "plain", "Shop", sql}; };
    const std::string one = "1 row(s) affected\n";
    const std::string uniqueKey =
        "quarn_server: Violation of UNIQUE KEY constraint 'UQ_UQ_U'. Cannot insert duplicate key in object 'dbo.UQ'.\n";
    const std::string uniqueIndex =
        "quarn_server: Cannot insert duplicate key row in object 'dbo.UQ' with unique index 'UX_AB'.\n";
    const std::string counts = " The number of values in the VALUES clause must match the number of columns specified "
                               "in the INSERT statement.\n";
    const CommandCase cases[] = {
        {q("INSERT INTO dbo.UQ (ID, U, A, B) VALUES (1, NULL, 1, NULL)"), "lp\n", 0, one, ""},
        {q("INSERT INTO dbo.UQ (ID, U, A, B) VALUES (2, NULL, 2, NULL)"), "lp\n", 1, "", uniqueKey},
        {q("INSERT INTO dbo.UQ (ID, U, A, B) VALUES (3, 'a', 1, NULL)"), "lp\n", 1, "", uniqueIndex},
        {q("INSERT INTO dbo.UQ (ID, U, A, B) VALUES (4, 'b', 2, NULL), (5, 'c', NULL, NULL)"), "lp\n", 0,
         "2 row(s) affected\n", ""},
        {q("INSERT INTO dbo.UQ (ID, U, A, B) VALUES (6, 'd', NULL, NULL)"), "lp\n", 1, "", uniqueIndex},
        {q("UPDATE dbo.UQ SET U = NULL WHERE ID = 4"), "lp\n", 1, "", uniqueKey},
        {q("UPDATE dbo.UQ SET B = NULL, A = 1 WHERE ID = 4"), "lp\n", 1, "", uniqueIndex},
        // The keys are checked once every row is written: the Null moves from one row to another.
        {q("UPDATE dbo.UQ SET U = CASE WHEN U IS NULL THEN 'e' ELSE NULL END WHERE ID IN (1, 4)"), "lp\n", 0,
         "2 row(s) affected\n", ""},
        {q("UPDATE dbo.UQ SET U = NULL"), "lp\n", 1, "", uniqueKey},
        {q("SELECT ID, U FROM dbo.UQ ORDER BY ID"), "lp\n", 0, "ID\tU\n1\te\n4\tNULL\n5\tc\n", ""},
        {q("INSERT INTO dbo.N2 (X) VALUES (NULL), (NULL)"), "lp\n", 0, "2 row(s) affected\n", ""},
        {q("CREATE UNIQUE INDEX UX_X ON dbo.N2 (X)"), "lp\n", 1, "",
         "quarn_server: The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object "
         "name 'dbo.N2' and the index name 'UX_X'. The duplicate key value is (NULL).\n"},
        {q("INSERT INTO dbo.DF (A, B, C) VALUES (7, 8, DEFAULT)"), "lp\n", 0, one, ""},
        {q("INSERT INTO dbo.DF VALUES (1, DEFAULT, DEFAULT, DEFAULT), (2, 3, 'x', 4)"), "lp\n", 0,
         "2 row(s) affected\n", ""},
        {q("SELECT A, B, C, D FROM dbo.DF ORDER BY A"), "lp\n", 0, "A\tB\tC\tD\n1\tNULL\tdflt\t5\n2\t3\tx\t4\n7\t8\tdflt\t5\n",
         ""},
        {q("INSERT INTO dbo.DF (A, D) VALUES (DEFAULT, 1)"), "lp\n", 1, "",
         "quarn_server: Cannot insert the value NULL into column 'A', table 'Shop.dbo.DF'; column does not allow nulls. "
         "INSERT fails.\n"},
        {q("INSERT INTO dbo.DF (A, B) VALUES (1)"), "lp\n", 1, "",
         "quarn_server: Cannot translate statement \"INSERT INTO dbo.DF (A, B) VALUES (1)\": There are more columns in the "
         "INSERT statement than values specified in the VALUES clause." + counts},
        {q("INSERT INTO dbo.DF (A) VALUES (1, 2)"), "lp\n", 1, "",
         "quarn_server: Cannot translate statement \"INSERT INTO dbo.DF (A) VALUES (1, 2)\": There are fewer columns in "
         "the INSERT statement than values specified in the VALUES clause." + counts},
        // The constant 2147483648 is a decimal, and so is its negation.
        {q("SELECT ABS(-2147483648) AS A, -2147483648 - 1 AS B"), "lp\n", 0, "A\tB\n2147483648\t-2147483649\n", ""},
    };
    expectCommands(cases);
}

// A file whose unique key already holds two Nulls (written before the key kept to one) opens
// and keeps its rows; the key refuses a further Null.
TEST(ServerCommand, AFileWhoseUniqueKeyHoldsTwoNullsOpens) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.OLD (X int NULL, CONSTRAINT UQ_OLD UNIQUE (X))\nGO\n"));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / "srv" / "databases" / "Shop.db").string().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "INSERT INTO OLD (X) VALUES (NULL), (NULL), (1)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto q = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "sa", "Shop", sql}; };
    const CommandCase cases[] = {
        {q("SELECT COUNT(*) AS N, COUNT(X) AS X FROM dbo.OLD"), "pw\n", 0, "N\tX\n3\t1\n", ""},
        {q("INSERT INTO dbo.OLD (X) VALUES (NULL)"), "pw\n", 1, "",
         "quarn_server: Violation of UNIQUE KEY constraint 'UQ_OLD'. Cannot insert duplicate key in object 'dbo.OLD'.\n"},
        {q("INSERT INTO dbo.OLD (X) VALUES (2)"), "pw\n", 0, "1 row(s) affected\n", ""},
    };
    expectCommands(cases);
}

// Dates as the server reads them: a number for DATEADD's date is days since 1900-01-01, and
// text in the documented forms (thousandths after a colon, the month by its name without a
// day, with a year of two digits, or after the year).
TEST(ServerCommand, DatesAreReadAsTheServerReadsThem) {
    TempDir dir;
    const std::string server = (dir / "srv").string();
    ASSERT_NO_FATAL_FAILURE(createShop(dir, "CREATE TABLE dbo.D (D datetime NULL)\nGO\n"));
    auto q = [&](const std::string& sql) { return std::vector<std::string>{"query", server, "sa", "Shop", sql}; };
    const CommandCase cases[] = {
        {q("SELECT DATEADD(day, 37620, 0) AS A, CAST('01/01/2000 14:30:20:999' AS datetime) AS B,"
           " CAST('April 2003' AS datetime) AS C, CAST('Apr 15, 03' AS datetime) AS D,"
           " CAST('2003 15 apr' AS datetime) AS E, CAST('2003 APR 15' AS datetime) AS F"),
         "pw\n", 0,
         "A\tB\tC\tD\tE\tF\n2003-01-01 00:00:00.000\t2000-01-01 14:30:21.000\t2003-04-01 00:00:00.000\t"
         "2003-04-15 00:00:00.000\t2003-04-15 00:00:00.000\t2003-04-15 00:00:00.000\n",
         ""},
        {q("INSERT INTO dbo.D (D) VALUES ('15 April, 2003'), ('Apr 2003 15 10:30PM'), ('2003 apr')"), "pw\n", 0,
         "3 row(s) affected\n", ""},
        {q("SELECT D FROM dbo.D WHERE D >= 'Apr 2003' ORDER BY D"), "pw\n", 0,
         "D\n2003-04-01 00:00:00.000\n2003-04-15 00:00:00.000\n2003-04-15 22:30:00.000\n", ""},
        {q("SELECT CAST('Apr 15' AS datetime) AS D"), "pw\n", 1, "",
         "quarn_server: Syntax error converting datetime from character string.\n"},
    };
    expectCommands(cases);
}

namespace {

// The bytes of a file.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// `create` makes a server folder whole or not at all: on a disk that fills up midway (a
// file size limit stands in for it) it fails with one line and leaves no server folder, no
// key and no half-made database, neither at the path nor beside it; an empty folder given to
// it stays empty. Once there is room, `create` makes the server and `list` opens it.
TEST(ServerCommand, CreateMakesTheServerFolderWholeOrNotAtAll) {
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path server = dir / "srv";
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "an empty folder given" : "no folder at the path");
        if (given) fs::create_directory(server);
        {
            FileSizeLimit full(16 * 1024);
            const auto r = runProgram(QUARN_SERVER_BIN, {"create", server.string(), "sa"}, "pw\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.err.starts_with("quarn_server: cannot create server '" + server.string() +
                                          "': server database " + (server / "server.db").string() + ": ") &&
                        r.err.find('\n') == r.err.size() - 1)
                << r.err;
        }
        EXPECT_EQ(namesIn(dir.path()), given ? std::vector<std::string>{"srv"} : std::vector<std::string>{});
        if (given) {
            EXPECT_TRUE(fs::is_empty(server));
        }
        auto r = runProgram(QUARN_SERVER_BIN, {"create", server.string(), "sa"}, "pw\n");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(namesIn(server), (std::vector<std::string>{"databases", "server.db", "server.key"}));
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"srv"});
        r = runProgram(QUARN_SERVER_BIN, {"list", server.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        fs::remove_all(server);
    }
}

// `list` reads each version's owner in one pass: 3000 versions of a plain login's package
// are listed in well under the seconds that a look through every earlier version for each
// one took, with their owners: the plain login until an administrator's version, the
// administrator from then on.
TEST(ServerCommand, ListingThousandsOfVersionsOfAPlainLoginsPackageTakesASecondOrTwo) {
    TestServer srv;
    quarn::store::Server(srv.folder).addLogin("sa", srv.password, "ops", "ops-pw");
    storeLoaderPackage(srv, "Nightly");
    const std::string text = withPackageName(storedText(srv, "Loader"), "Ops_Package");
    insertStoredVersions(srv, "Ops_Package", text, "ops", 1500);
    insertStoredVersions(srv, "Ops_Package", text, "sa", 1);
    insertStoredVersions(srv, "Ops_Package", text, "OPS", 1499);
    const auto start = std::chrono::steady_clock::now();
    const auto r = runProgram(QUARN_SERVER_BIN, {"list", srv.folder.string()});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(took.count(), 5.0);
    std::vector<std::string> owners;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) owners.push_back(line.substr(line.rfind('\t') + 1));
    ASSERT_EQ(owners.size(), 3001u);
    EXPECT_EQ(owners[0], "sa");  // Loader
    EXPECT_EQ(std::count(owners.begin() + 1, owners.begin() + 1501, "ops"), 1500);
    EXPECT_EQ(std::count(owners.begin() + 1501, owners.end(), "sa"), 1500);
}

// A password line longer than any password (4096 bytes), such as a device that never ends
// a line gives, is refused at once with one line, from standard input and from a password
// file alike; a password of 4096 bytes is taken.
TEST(ServerCommand, APasswordLineLongerThanAnyPasswordIsRefusedAtOnce) {
    TestServer srv;
    storeLoaderPackage(srv, "Nightly");
    const std::string server = srv.folder.string();
    const std::string longLine = (srv.dir / "long").string();
    {
        std::ofstream(longLine) << std::string(4097, 'x') << '\n';
    }
    const std::string runsOn = ": the line runs on past 4096 bytes, longer than any password\n";
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string input;  // the file that standard input reads
        std::string err;
    };
    const Case cases[] = {
        {QUARN_RUN_BIN, {server, "sa", "Loader", "--password-file", "/dev/zero"}, "/dev/null",
         "quarn_run: cannot read a password from /dev/zero" + runsOn},
        {QUARN_RUN_BIN, {server, "sa", "Loader", "--password-file", longLine}, "/dev/null",
         "quarn_run: cannot read a password from " + longLine + runsOn},
        {QUARN_RUN_BIN, {server, "sa", "Loader"}, "/dev/zero",
         "quarn_run: cannot read a password from standard input" + runsOn},
        {QUARN_SERVER_BIN, {"add-login", server, "sa", "ops"}, longLine,
         "quarn_server: cannot read a password from standard input" + runsOn},
        {QUARN_SERVER_BIN, {"create", (srv.dir / "new").string(), "sa"}, "/dev/zero",
         "quarn_server: cannot read a password from standard input" + runsOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back() + " < " + c.input);
        std::vector<std::string> args = {"-c", "exec timeout 60 \"$0\" \"$@\" < '" + c.input + "'", c.program};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto start = std::chrono::steady_clock::now();
        const auto r = runProgram("/bin/sh", args);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_LT(took.count(), 10.0);
    }
    EXPECT_FALSE(std::filesystem::exists(srv.dir / "new"));
    const std::string longest(4096, 'p');
    auto r = runProgram(QUARN_SERVER_BIN, {"add-login", server, "sa", "ops"}, srv.password + "\n" + longest + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    r = runProgram(QUARN_SERVER_BIN, {"add-login", server, "ops", "x"}, longest + "\nx\n");
    EXPECT_EQ(r.err, "quarn_server: login 'ops' may not add logins on server '" + server + "': only an administrator may\n");
}

// A symbolic link in the place of the server's database, or of a file that SQLite keeps
// beside it, is refused with one line and left as it is: SQLite would write through it.
TEST(ServerCommand, AServerWhoseDatabaseFileIsALinkIsRefused) {
    namespace fs = std::filesystem;
    TestServer srv;
    const fs::path database = srv.folder / "server.db", elsewhere = srv.dir / "elsewhere.db";
    fs::copy_file(database, elsewhere);
    const std::string bytes = bytesOf(elsewhere);
    for (const std::string beside : {"", "-wal", "-shm", "-journal"}) {
        SCOPED_TRACE("server.db" + beside);
        const fs::path link = database.string() + beside;
        if (beside.empty()) fs::rename(database, srv.dir / "kept.db");
        fs::create_symlink(elsewhere, link);
        const auto r = runProgram(QUARN_SERVER_BIN, {"list", srv.folder.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "quarn_server: server '" + srv.folder.string() + "' refused: its file " + link.string() +
                             " cannot be used: a symbolic link stands in its place, and a link is not followed\n");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(bytesOf(elsewhere), bytes);
        fs::remove(link);
        if (beside.empty()) fs::rename(srv.dir / "kept.db", database);
    }
    EXPECT_EQ(runProgram(QUARN_SERVER_BIN, {"list", srv.folder.string()}).status, 0);
}

// What `quarn_server list` reads of a server database that a stopped writer left: the write
// waiting in its -wal file counts (a header of the first layout that the write brings up to
// date is listed), a folder of the first layout is refused as such also while a write waits,
// and the list leaves the waiting write where it is.
TEST(ServerCommand, ListReadsTheWriteThatAStoppedWriterLeftInItsLog) {
    namespace fs = std::filesystem;
    TestServer srv;
    const fs::path database = srv.folder / "server.db", wal = database.string() + "-wal";
    const std::string server = srv.folder.string();
    execOn(database, "PRAGMA user_version = 0");
    leaveWriteInWal(database, "PRAGMA user_version = 1");
    const std::string bytes = bytesOf(database), walBytes = bytesOf(wal);
    auto r = runProgram(QUARN_SERVER_BIN, {"list", server});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(bytesOf(database), bytes);
    EXPECT_EQ(bytesOf(wal), walBytes);

    TestServer first;
    toFirstLayout(first.folder);
    leaveWriteInWal(first.folder / "server.db", "CREATE TABLE waiting (x)");
    r = runProgram(QUARN_SERVER_BIN, {"list", first.folder.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quarn_server: server '" + first.folder.string() +
                         "' was made before logins had rights (the store's first layout) and must be brought up to "
                         "date before it can be read, which a reading does not do: open it once with a command that "
                         "writes it (quarn_server add-login, create-db or query, quarn_run, or a generator), and it is "
                         "brought up to date\n");
}

// A server folder that its login may read but not write (mode 555): a clean one is listed; one
// where a stopped writer left a write in server.db-wal and no server.db-shm is refused in a line
// that says why (the folder cannot be written, so the log cannot be read) and how to mend it.
// As another login when the tests run as root, whom the mode does not stop.
TEST(ServerCommand, AFolderThatCannotBeWrittenIsListedOrRefusedWithTheTrueCause) {
    namespace fs = std::filesystem;
    TestServer srv;
    const fs::path database = srv.folder / "server.db";
    const std::string server = srv.folder.string();
    const auto list = [&] {
        return asUnprivilegedUser([&] {
            const auto r = runProgram(QUARN_SERVER_BIN, {"list", server});
            return std::to_string(r.status) + " " + r.err;
        });
    };
    handOver(srv.dir.path());
    fs::permissions(srv.folder, fs::perms(0555));
    EXPECT_EQ(list(), "0 ");
    EXPECT_FALSE(fs::exists(database.string() + "-wal"));
    EXPECT_FALSE(fs::exists(database.string() + "-shm"));

    fs::permissions(srv.folder, fs::perms(0755));
    leaveWriteInWal(database, "CREATE TABLE waiting (x)");
    fs::remove(database.string() + "-shm");
    handOver(srv.dir.path());
    fs::permissions(srv.folder, fs::perms(0555));
    EXPECT_EQ(list(), "1 quarn_server: cannot open " + database.string() + ": the write that a stopped process left in " +
                          database.string() + "-wal cannot be read: SQLite reads it through " + database.string() +
                          "-shm, which it cannot make, as the folder " + server +
                          " cannot be written (Permission denied); open the server once where its folder can be "
                          "written (as its owner, on a writable mount) with a command that writes it (quarn_server "
                          "query, quarn_run), which folds that write into server.db\n");
    fs::permissions(srv.folder, fs::perms(0755));
}
