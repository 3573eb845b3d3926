// Folders that the programs make for their owner: several made at once below one new folder,
// and a script's folder in a folder whose owner took away its own rights.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "files/owner_rights.h"
#include "tests/support/database_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace quarn::testing;
namespace fs = std::filesystem;

// Server folders made at once, each deep below one new folder (three `quarn_server create`
// started together, several nights' logs): the folders above are made by whichever comes
// first, and each maker takes a folder made meanwhile by another as made. Threads started
// together meet there far more often than programs do: every maker succeeds, round after round.
TEST(FolderRights, FoldersMadeAtOnceBelowOneNewFolderAllSucceed) {
    TempDir dir;
    constexpr int kRounds = 200, kAtOnce = 8;
    int failed = 0;
    std::string said;
    for (int round = 0; round < kRounds; ++round) {
        const fs::path base = dir.path() / ("r" + std::to_string(round)) / "a" / "b" / "c" / "d" / "e" / "f";
        std::vector<std::error_code> errors(kAtOnce);
        std::latch start(kAtOnce);
        std::vector<std::thread> threads;
        for (int i = 0; i < kAtOnce; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                errors[i] = quarn::files::makeFolders(base / ("s" + std::to_string(i)));
            });
        for (auto& t : threads) t.join();
        for (const auto& e : errors) {
            if (!e) continue;
            ++failed;
            if (said.empty()) said = e.message();
        }
    }
    EXPECT_EQ(failed, 0) << "the first failure: " << said;
}

// A script that makes a folder in a folder of its own login of mode 000: run-time error 70, whose
// line says which rights the owner lacks and how to give them back.
TEST(FolderRights, AFolderMadeInAnOwnFolderOfMode000NamesTheMissingRights) {
    TempDir dir;
    const fs::path locked = dir.path() / "locked", script = dir.path() / "make.vbs";
    fs::create_directories(locked);
    writeFile(script, "Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\nfso.CreateFolder \"" +
                          (locked / "sub").string() + "\"\r\n");
    handOver(dir.path());
    fs::permissions(locked, fs::perms::none);
    // Root may write in any folder: the script runs as another login.
    const std::string said = asUnprivilegedUser([&] {
        const auto r = runProgram(QUARN_VBS_BIN, {script.string()});
        return std::to_string(r.status) + "\n" + r.err;
    });
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_FALSE(said.starts_with("0\n")) << said;
    EXPECT_NE(said.find("run-time error 70"), std::string::npos) << said;
    EXPECT_NE(said.find("the folder " + locked.string() + " (mode 000, owner "), std::string::npos) << said;
    EXPECT_NE(said.find("lacks its owner's rights: chmod u+rwx " + locked.string()), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(locked / "sub"));
}

}  // namespace
