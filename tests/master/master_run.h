#pragma once
// Generating the master package into a test server and reading it back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace quarn::testing {

// Runs the master generator with the arguments, expecting it to succeed with the warning lines
// given (none by default), and returns the stored package of that name.
inline dts::Json generateMaster(const TestServer& server, const std::vector<std::string>& args,
                                const std::string& packageName, const std::string& warnings = "") {
    ProgramResult run = runProgram(QUARN_MASTER_BIN, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, warnings);
    return storedPackage(server, packageName);
}

// The ActiveX script of the task of that name, split at CR LF.
inline std::vector<std::string> scriptLines(const dts::Json& package, const std::string& taskName) {
    return crlfLines(prop(customTask(package, taskName), "ActiveXScript").get<std::string>());
}

}  // namespace quarn::testing
