#pragma once
// A package that loads the rows of the export file "items" into HYCommon's ITEM, and can wait
// in a first step until the test lets it go: a run that is known to be working while the
// test starts another, sends a signal or types Ctrl-C.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/object.h"
#include "shell/definition.h"
#include "tests/support/test_support.h"

namespace quarn::testing {

// The files through which a waiting package and its test meet: the package writes `started`
// when its step Wait begins, and waits until `release` exists (failing after a minute).
struct WaitFiles {
    std::filesystem::path started, release;
};

// Waits until the package has begun its step Wait (the file `started` exists); false when
// that has not come within a minute.
bool waitUntilStarted(const WaitFiles& files);

// The package `name` (built for the server as testRunSettings builds it): its step Load pumps
// each row of the export file "items" into ITEM (CODE nvarchar(5)) and commits every row;
// with `waits`, its step Wait comes first. `globals` are its global variables.
dts::ObjectPtr itemsPackage(const TestServer& server, const std::string& name, const std::optional<WaitFiles>& waits,
                            const std::vector<shell::GlobalVariableDef>& globals = {});

}  // namespace quarn::testing
