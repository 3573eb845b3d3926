// The night job in the process that cron, a shell or a hostile environment gives it: standard
// streams closed, a file-size limit that the archive copy meets, a descriptor limit. The night
// hands its runs the streams it has (a closed one as the null device), never dies by a signal
// without a word, ends with its last line, and leaves no half copy in the archive.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "store/server.h"
#include "tests/night/night_fixture.h"
#include "tests/support/database_support.h"
#include "tests/support/waiting_package.h"

namespace {

using namespace quarn;
using namespace quarn::testing;
namespace fs = std::filesystem;

class NightLimits : public NightFixture {
protected:
    NightLimits() : NightFixture(false) {}

    // The night's own file in the server's locks: the one line that names the night.
    std::string lockFile() const { return readFile(srv.folder / "locks" / "night"); }
};

// Standard output closed, or all three streams closed: neither the password file nor the lock
// takes a stream's number. Both runs start and succeed (the price run's standard error is the
// night's standard output, the null device), the lock holds its one line, the password file
// stays as it was, and the night's folder is archived.
TEST_F(NightLimits, ClosedStreamsAreHandedToTheRunsAsTheNullDevice) {
    struct Case {
        const char* what;
        Output err;
        Input in;
    };
    const Case cases[] = {{"standard output closed", Output::Read, Input::Fed},
                          {"all three closed", Output::Closed, Input::Closed}};
    int nights = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = runProgram(QUARN_NIGHT_BIN, args(), "", Output::Closed, c.err, c.in);
        ++nights;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(items(), std::to_string(6 * nights));
        const std::string lock = lockFile();
        EXPECT_LE(std::count(lock.begin(), lock.end(), '\n'), 1) << lock;
        EXPECT_FALSE(contains(lock, "package")) << lock;
        EXPECT_EQ(readFile(passwordFile()), srv.password + "\n");
        EXPECT_EQ(archived().size(), static_cast<std::size_t>(nights));
    }
}

// A file-size limit (`ulimit -f`) that the archive copy meets: the night does not die by
// SIGXFSZ; it names "File too large", removes its half copy (no ID.copying), and ends with its
// last line, failed.
TEST_F(NightLimits, AFileSizeLimitDuringTheCopyLeavesNoHalfCopy) {
    writeFile(srv.dir / "logs" / "Prices" / "large.txt", std::string(std::size_t{3} << 20, 'x'));
    ProgramResourceLimit fileSize(RLIMIT_FSIZE, std::size_t{2} << 20);
    const auto r = runProgram(QUARN_NIGHT_BIN, args());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(items(), "6") << r.out;
    const auto out = lines(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(out.back().ends_with(": failed")) << r.out;
    EXPECT_TRUE(contains(r.out, "was not copied into")) << r.out;
    EXPECT_TRUE(contains(r.out, "File too large")) << r.out;
    EXPECT_EQ(archived(), std::set<std::string>{});
}

// A descriptor limit (`ulimit -n 5`): the runs name "Too many open files", never a bare
// "unable to open database file"; the copy fails for want of descriptors and leaves no half
// copy; the night ends with its last line, failed.
TEST_F(NightLimits, ADescriptorLimitIsNamedAndLeavesNoHalfCopy) {
    // A sanitizer's runtime takes descriptors of its own (it tries whether memory can be read
    // through a pipe), and under so few it reports faults that are none.
    if (!ProgramMemoryLimit::applies()) GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
    ProgramResourceLimit descriptors(RLIMIT_NOFILE, 5);
    const auto r = runProgram(QUARN_NIGHT_BIN, args());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const auto out = lines(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(out.back().ends_with(": failed")) << r.out;
    EXPECT_TRUE(contains(r.out, "Too many open files")) << r.out;
    EXPECT_FALSE(contains(r.out, "unable to open database file\n")) << r.out;
    for (const auto& name : archived()) EXPECT_FALSE(name.ends_with(".copying")) << name;
}

}  // namespace
