// The command-line parser's rules, one case a row.
#include <gtest/gtest.h>

#include "shell/command_line.h"

namespace {

using quarn::shell::commandLineFromArgs;
using quarn::shell::GeneratorSettings;
using quarn::shell::ParseCommandString;

struct Case {
    const char* line;
    const char* logFolder;       // expected LogFolder
    const char* exchange;        // expected SchemeFolder
    const char* host;            // expected HostName, or nullptr for unset
    const char* version;         // expected KelvorVersion
};

class ParserCase : public ::testing::TestWithParam<Case> {};

TEST_P(ParserCase, FillsTheSettings) {
    const Case& c = GetParam();
    GeneratorSettings s;
    ParseCommandString(c.line, s);
    EXPECT_EQ(s.LogFolder, c.logFolder) << c.line;
    EXPECT_EQ(s.SchemeFolder, c.exchange) << c.line;
    if (c.host) {
        EXPECT_EQ(s.HostName, std::optional<std::string>(c.host)) << c.line;
    } else {
        EXPECT_FALSE(s.HostName.has_value()) << c.line;
    }
    EXPECT_EQ(s.KelvorVersion, c.version) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ParserCase,
    ::testing::Values(
        // plain options
        Case{"/LOG:L /EXCHANGE:E /WEBSERVER:W /VER:2.6", "L", "E", "W", "2.6"},
        // a quoted value across two tokens keeps the one blank
        Case{"/LOG:\"C:\\my logs\" /VER:1", "C:\\my logs", "", nullptr, "1"},
        // two blanks inside a quoted value are both kept
        Case{"/LOG:\"a  b\"", "a  b", "", nullptr, ""},
        // both quotes in one token: the next tokens up to one with a quote are taken too
        Case{"/LOG:\"x\" /VER:1 /EXCHANGE:\"e\"", "x\" /VER:1 /EXCHANGE:\"e", "", nullptr, ""},
        // a drive letter keeps its colon: only the first colon splits
        Case{"/EXCHANGE:C:\\exchange /LOG:D:\\logs", "D:\\logs", "C:\\exchange", nullptr, ""},
        // option names are compared exactly
        Case{"/log:L /Log:M", "", "", nullptr, ""},
        // a name without a colon sets the field to empty text
        Case{"/WEBSERVER", "", "", "", ""},
        // the last occurrence wins, also when it is empty
        Case{"/LOG:first /LOG:second /VER:1 /VER:", "second", "", nullptr, ""},
        // several blanks between options have no effect
        Case{"/LOG:L    /VER:3", "L", "", nullptr, "3"},
        // blanks only: every token is empty and ignored
        Case{"   ", "", "", nullptr, ""},
        // a tab belongs to its token
        Case{"/LOG:a\tb", "a\tb", "", nullptr, ""},
        // an unclosed quoted value ends at the last token
        Case{"/VER:1 /LOG:\"open ended", "open ende", "", nullptr, "1"},
        // a value of one quote becomes empty
        Case{"/LOG:\" /VER:5\"", " /VER:5", "", nullptr, ""},
        // unknown options are ignored with their values
        Case{"/FOO:bar /LOG:L", "L", "", nullptr, ""}));

TEST(Parser, FillsEveryOptionOfTheTable) {
    GeneratorSettings s;
    ParseCommandString(
        "/DBSERVER:a /USER:b /PWD:c /WEBSERVER:d /HYCOMMON:e /HYCOMMONUSER:f /HYCOMMONPWD:g /TAVELIN:h "
        "/TAVELINUSER:i /TAVELINPWD:j /PYRRIN:k /PYRRINUSER:l /PYRRINPWD:m /EXCHANGE:n /LOG:o /VER:p",
        s);
    EXPECT_EQ(s.DbServer, "a");
    EXPECT_EQ(s.DbUser, "b");
    EXPECT_EQ(s.DbPwd, "c");
    EXPECT_EQ(s.HostName, "d");
    EXPECT_EQ(s.HYCommonDb, "e");
    EXPECT_EQ(s.HYCommonDbUser, "f");
    EXPECT_EQ(s.HYCommonPwd, "g");
    EXPECT_EQ(s.TavelinDb, "h");
    EXPECT_EQ(s.TavelinDbUser, "i");
    EXPECT_EQ(s.TavelinPwd, "j");
    EXPECT_EQ(s.PyrrinDb, "k");
    EXPECT_EQ(s.PyrrinDbUser, "l");
    EXPECT_EQ(s.PyrrinPwd, "m");
    EXPECT_EQ(s.SchemeFolder, "n");
    EXPECT_EQ(s.LogFolder, "o");
    EXPECT_EQ(s.KelvorVersion, "p");
}

TEST(Parser, ExtraOptionsAreTestedAfterTheCommonOnes) {
    GeneratorSettings s;
    ParseCommandString("/QUENDRA:q /LOG:l", s, {{"/QUENDRA", &GeneratorSettings::QuendraDb}});
    EXPECT_EQ(s.QuendraDb, "q");
    EXPECT_EQ(s.LogFolder, "l");
}

TEST(CommandLineFromArgs, QuotesValuesThatHoldBlanksSoTheySurviveTheShell) {
    const char* argv[] = {"prog", "/LOG:C:\\my logs", "/VER:2.6", "/EXCHANGE:\"already quoted\"", "/WEBSERVER:w"};
    std::string line = commandLineFromArgs(5, argv);
    EXPECT_EQ(line, "/LOG:\"C:\\my logs\" /VER:2.6 /EXCHANGE:\"already quoted\" /WEBSERVER:w");
    GeneratorSettings s;
    ParseCommandString(line, s);
    EXPECT_EQ(s.LogFolder, "C:\\my logs");
    EXPECT_EQ(s.KelvorVersion, "2.6");
    EXPECT_EQ(s.SchemeFolder, "already quoted");
    const char* none[] = {"prog"};
    EXPECT_EQ(commandLineFromArgs(1, none), "");
}

// Arguments that the shell has split: a value holding a double quote cannot be carried by
// the rebuilt line (it would swallow or split the options around it) and is refused.
TEST(CommandLineFromArgs, RefusesAValueWithADoubleQuoteNamingItsOption) {
    struct ArgsCase {
        std::vector<const char*> args;
        std::string refused;  // the option named, or empty when the line is built
    };
    const ArgsCase cases[] = {
        {{"/PWD:ab\"c", "/LOG:x", "/VER:1", "/WEBSERVER:w"}, "/PWD"},
        {{"/LOG:x", "/HYCOMMONPWD:\"", "/VER:1"}, "/HYCOMMONPWD"},
        {{"/LOG:\"x\"", "/VER:1"}, "/LOG"},              // quoted, but one token: it would swallow /VER
        {{"/WEBSERVER:a\"b c"}, "/WEBSERVER"},            // a blank and a quote inside
        {{"/EXCHANGE:\"a\" \"b\""}, "/EXCHANGE"},          // more quotes than the two ends
        {{"/FOO:\"bar", "/LOG:x"}, "/FOO"},               // unknown options' values swallow too
        {{"/LOG:\"my logs\"", "/VER:1"}, ""},             // quoted whole with a blank: read back as quoted
        {{"/LOG:C:\\my logs", "/VER:1"}, ""},
        {{"say\"what", "/VER:1"}, ""},                     // no option: no value to carry
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"prog"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const std::string line = c.args.front();
        if (c.refused.empty()) {
            EXPECT_NO_THROW(commandLineFromArgs(static_cast<int>(argv.size()), argv.data())) << line;
            continue;
        }
        try {
            commandLineFromArgs(static_cast<int>(argv.size()), argv.data());
            ADD_FAILURE() << line << ": not refused";
        } catch (const quarn::shell::CommandLineError& e) {
            EXPECT_EQ(std::string(e.what()), "cannot take option " + c.refused +
                                                 ": its value holds a double quote, which the generator's command "
                                                 "line cannot carry; nothing stored")
                << line;
        }
    }
}

}  // namespace
