// quarn_run's options as a user types them: a value that is wrong is named with its option
// on one line, before anything runs.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using namespace quarn::testing;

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
        {{"--commit-every"}, "option --commit-every needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {srv.folder.string(), "sa", "Any_Package"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Nothing is read: the options are checked before the password is asked for.
        const auto r = runProgram(QUARN_RUN_BIN, args);
        EXPECT_EQ(r.status, 1) << c.options[0];
        EXPECT_EQ(r.err, "quarn_run: " + c.err + "\n");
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

}  // namespace
