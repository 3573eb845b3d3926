// quarn_run's options as a user types them: a value that is wrong is named with its option
// on one line, before anything runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/database_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;

TEST(RunOptions, AWrongValueIsNamedWithItsOption) {
    TestServer srv;
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    const Case cases[] = {
        {{"--commit-every", "abc"}, "option --commit-every: 'abc' is not a whole number from 1 to 9223372036854775807"},
        {{"--commit-every", "0"}, "option --commit-every: '0' is not a whole number from 1 to 9223372036854775807"},
        {{"--commit-every", "12x"}, "option --commit-every: '12x' is not a whole number from 1 to 9223372036854775807"},
        {{"--commit-every", "99999999999999999999"},
         "option --commit-every: '99999999999999999999' is not a whole number from 1 to 9223372036854775807"},
        {{"--global-int", "X=abc"},
         "option --global-int X: 'abc' is not a whole number from -2147483648 to 2147483647"},
        {{"--global-int", "RunImportCommonData=2147483648"},
         "option --global-int RunImportCommonData: '2147483648' is not a whole number from -2147483648 to 2147483647"},
        {{"--global-int", "X="}, "option --global-int X: '' is not a whole number from -2147483648 to 2147483647"},
        {{"--global-int", "X"}, "option --global-int takes NAME=VALUE, not 'X'"},
        {{"--locale", "xyz"}, "option --locale: 'xyz' is not a locale of the scripts (1033 English (US), 1031 German)"},
        {{"--locale", "1036"}, "option --locale: '1036' is not a locale of the scripts (1033 English (US), 1031 German)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {srv.folder.string(), "sa", "Any_Package"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Nothing is read: the options are checked before the password is asked for. A wrong
        // value is a wrong command line: status 2, with the hint to --help.
        const auto r = runProgram(QUARN_RUN_BIN, args);
        EXPECT_EQ(r.status, 2) << c.options[0];
        EXPECT_EQ(r.err, "quarn_run: " + c.err + " (quarn_run --help tells more)\n");
        EXPECT_EQ(r.out, "");
    }
    // The values it takes get as far as the package, which does not exist.
    const auto r = runProgram(QUARN_RUN_BIN,
                              {srv.folder.string(), "sa", "Any_Package", "--commit-every", "5", "--global-int", "X=-7",
                               "--locale", "1031"},
                              srv.password + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("package 'Any_Package' does not exist"), std::string::npos) << r.err;
}

// --help prints the usage on standard output with status 0; a word that quarn_run does not
// know, an argument or an option's value that is missing is named in one line with status 2;
// a server or package that does not exist is named before any password is asked for; a
// password file that cannot be read is named with the reason.
TEST(RunOptions, HelpUnknownOptionsAndPasswordFiles) {
    TestServer srv;
    const std::string usage = runProgram(QUARN_RUN_BIN, {"--help"}).out;
    ASSERT_TRUE(usage.starts_with("usage: quarn_run SERVER LOGIN PACKAGE [options]\n")) << usage;
    EXPECT_NE(usage.find("  --help, -h"), std::string::npos) << usage;
    // The statuses that the cases below end with, as the usage tells them.
    EXPECT_NE(usage.find("Exit status 0 when every step succeeded"), std::string::npos) << usage;
    EXPECT_NE(usage.find("2 when the command line is wrong"), std::string::npos) << usage;
    const std::string server = srv.folder.string();
    const std::string empty = (srv.dir / "empty").string();
    writeFile(empty, "");
    const std::string more = " (quarn_run --help tells more)\n";
    // A stored package, for the password files.
    ASSERT_EQ(runProgram(QUARN_COMMON_BIN, {"/DBSERVER:" + srv.folder.string(), "/USER:sa", "/PWD:" + srv.password,
                                            "/VER:2.6", "/WEBSERVER:w"})
                  .status,
              0);
    const std::string common = "Quarn_2.6_2_ImportCommonData_2.6_w";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{server, "sa", "Any_Package", "--commit-every", "5", "--help"}, 0, usage, ""},
        {{server, "sa"}, 2, "",
         "quarn_run: the argument PACKAGE is missing; usage: quarn_run SERVER LOGIN PACKAGE [options]" + more},
        {{}, 2, "",
         "quarn_run: the arguments SERVER LOGIN PACKAGE are missing; usage: quarn_run SERVER LOGIN PACKAGE [options]" +
             more},
        {{"--bogus"}, 2, "", "quarn_run: unknown option --bogus" + more},
        {{server, "--bogus", "Any_Package"}, 2, "", "quarn_run: unknown option --bogus" + more},
        {{server, "sa", "Any_Package", "--secret-globl", "SaPassword"}, 2, "",
         "quarn_run: unknown option --secret-globl" + more},
        {{server, "sa", "Any_Package", "-x"}, 2, "", "quarn_run: unknown option -x" + more},
        {{"-q", server, "sa", "Any_Package"}, 2, "", "quarn_run: unknown option -q" + more},
        {{server, "sa", "Any_Package", "extra"}, 2, "",
         "quarn_run: unexpected argument extra after SERVER LOGIN PACKAGE" + more},
        {{"--secret-global", "SaPassword", server, "sa", "Any_Package"}, 2, "",
         "quarn_run: SERVER LOGIN PACKAGE come before the options, not --secret-global" + more},
        {{server, "sa", "Any_Package", "--commit-every"}, 2, "", "quarn_run: the option --commit-every needs a value" + more},
        {{server, "sa", "Any_Package", "--quiet", "--password-file"}, 2, "",
         "quarn_run: the option --password-file needs a value" + more},
        {{server, "sa", "Any_Package", "--password-file", "--quiet"}, 2, "",
         "quarn_run: the option --password-file needs a value, not the option --quiet" + more},
        {{server, "sa", "Any_Package", "--password-file", "", "--quiet"}, 2, "",
         "quarn_run: the option --password-file is given an empty value" + more},
        {{server, "sa", "Any_Package", "--global", ""}, 2, "", "quarn_run: the option --global is given an empty value" + more},
        // No password is given (no input): these are named before the prompt.
        {{(srv.dir / "nowhere").string(), "sa", "Any_Package"}, 1, "",
         "quarn_run: server '" + (srv.dir / "nowhere").string() + "' does not exist (no server folder at that path)\n"},
        {{server, "sa", "Any_Package"}, 1, "",
         "quarn_run: package 'Any_Package' does not exist on server '" + server + "'\n"},
        {{server, "sa", common, "--password-file", (srv.dir / "missing").string()}, 1, "",
         "quarn_run: cannot read a password from " + (srv.dir / "missing").string() + ": No such file or directory\n"},
        {{server, "sa", common, "--password-file", srv.dir.path().string()}, 1, "",
         "quarn_run: cannot read a password from " + srv.dir.path().string() + ": Is a directory\n"},
        {{server, "sa", common, "--password-file", empty}, 1, "",
         "quarn_run: cannot read a password from " + empty + ": the file is empty\n"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        const auto r = runProgram(QUARN_RUN_BIN, c.args);
        EXPECT_EQ(r.status, c.status) << line;
        EXPECT_EQ(r.out, c.out) << line;
        EXPECT_EQ(r.err, c.err) << line;
    }
}

// A password file that its group or others may read still gives the password, with one line
// of warning on standard error naming the file and its mode; one that only its owner reads
// gives none. Either way the run goes on.
TEST(RunOptions, APasswordFileThatOthersMayReadIsWarnedAbout) {
    TestServer srv;
    ASSERT_EQ(runProgram(QUARN_COMMON_BIN, {"/DBSERVER:" + srv.folder.string(), "/USER:sa", "/PWD:" + srv.password,
                                            "/LOG:" + (srv.dir / "logs").string(), "/VER:2.6", "/WEBSERVER:w"})
                  .status,
              0);
    const std::string package = "Quarn_2.6_2_ImportCommonData_2.6_w";
    const std::string file = (srv.dir / "sa.password").string();
    writeFile(file, srv.password + "\n");
    struct Case {
        fs::perms mode;
        std::string warning;
    };
    const Case cases[] = {
        {static_cast<fs::perms>(0644), "644"},
        {static_cast<fs::perms>(0640), "640"},
        {static_cast<fs::perms>(0602), "602"},
        {static_cast<fs::perms>(0600), ""},
        {static_cast<fs::perms>(0400), ""},
    };
    for (const auto& c : cases) {
        fs::permissions(file, c.mode);
        const auto r = runProgram(QUARN_RUN_BIN, {srv.folder.string(), "sa", package, "--quiet", "--password-file", file});
        const std::string warning = "quarn_run: warning: the password file " + file +
                                    " may be read or changed by others (mode " + c.warning + "); chmod 600 " + file + "\n";
        if (c.warning.empty()) EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        else EXPECT_TRUE(r.err.starts_with(warning)) << r.err;
        EXPECT_NE(r.out.find("package " + package + ": "), std::string::npos) << "the run went on: " << r.err;
    }
}

// A global variable given for the run must be one that the package declares or that a
// script of it names (in any letter case, as the scripts name it); another name is an
// error naming it, before any step runs.
TEST(RunOptions, AGlobalVariableThatThePackageDoesNotDeclareIsNamed) {
    TestServer srv;
    const auto g = runProgram(QUARN_COMMON_BIN, {"/DBSERVER:" + srv.folder.string(), "/USER:sa", "/PWD:" + srv.password,
                                                 "/LOG:" + (srv.dir / "logs").string(), "/VER:2.6", "/WEBSERVER:w"});
    ASSERT_EQ(g.status, 0) << g.err;
    const std::string package = "Quarn_2.6_2_ImportCommonData_2.6_w";
    auto undeclared = [&](const std::string& name) {
        return "quarn_run: package '" + package + "' declares no global variable '" + name +
               "' and no script of it names one; a run sets only the global variables that its package knows\n";
    };
    struct Case {
        std::vector<std::string> options;
        std::string input;  // after the password
        std::string err;    // empty: the global is taken and the package runs
    };
    const Case cases[] = {
        {{"--global", "Verison=2.7"}, "", undeclared("Verison")},
        {{"--global-int", "RunImportCommonData=0"}, "", undeclared("RunImportCommonData")},
        {{"--secret-global", "SaPassword"}, "secret\n", undeclared("SaPassword")},
        {{"--global", "Version=2.6.0", "--global", "Nope=1"}, "", undeclared("Nope")},
        {{"--global", "VERSION=2.6.0"}, "", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {srv.folder.string(), "sa", package};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto r = runProgram(QUARN_RUN_BIN, args, srv.password + "\n" + c.input);
        if (c.err.empty()) {
            EXPECT_EQ(r.err.find("declares no global variable"), std::string::npos) << r.err;
            EXPECT_NE(r.out.find("package " + package + ": "), std::string::npos) << r.out;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.options[1];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(srv.dir / "logs" / package)) << "a step ran";
    }
}

}  // namespace
