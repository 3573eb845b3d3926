// The one line with which quarn_run and quarn_night end where their work throws, and its
// status: a wrong command line, another failure, and no memory, also where the line of another
// failure finds none to be written. Each case runs in a child process of its own, its standard
// error read as a caller reads it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "terminal/terminal_output.h"
#include "tests/support/test_support.h"
#include "tools/exit_status.h"

namespace {

using quarn::testing::ProgramMemoryLimit;

struct Ended {
    int status = -1;
    std::string err;
};

// Runs exitStatusOf("quarn_test", "work", work) in a child whose standard error is a pipe; the
// child exits with the status that it returns. `before` runs in the child first.
Ended endOf(const std::function<int()>& work, const std::function<void()>& before = [] {}) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        before();
        _exit(quarn::tools::exitStatusOf("quarn_test", "work", work));
    }
    close(pipeEnds[1]);
    Ended ended;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) ended.err.append(buffer, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ended;
}

TEST(ExitStatus, EachFailureEndsInOneLineAndItsStatus) {
    struct Case {
        std::string what;
        std::function<int()> work;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"the work's own status", [] { return 3; }, 3, ""},
        {"a wrong command line", []() -> int { throw quarn::terminal::UsageError("unknown option --x"); }, 2,
         "quarn_test: unknown option --x (quarn_test --help tells more)\n"},
        {"another failure", []() -> int { throw std::runtime_error("cannot read F: Permission denied"); }, 1,
         "quarn_test: cannot read F: Permission denied\n"},
        {"no memory", []() -> int { throw std::bad_alloc(); }, 1,
         "quarn_test: the work ended: the machine gave it no more memory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ended ended = endOf(c.work);
        EXPECT_EQ(ended.status, c.status);
        EXPECT_EQ(ended.err, c.err);
    }
}

// A failure whose line finds no memory left to be written (a long reason under a memory limit):
// the line of no memory, never the program ended by an exception that nothing caught.
TEST(ExitStatus, ALineThatFindsNoMemoryEndsAsNoMemory) {
    if (!ProgramMemoryLimit::applies()) GTEST_SKIP() << "a sanitizer's shadow memory allows no memory limit";
    const std::exception_ptr failure = std::make_exception_ptr(std::runtime_error(std::string(64 << 20, 'x')));
    const Ended ended = endOf([&]() -> int { std::rethrow_exception(failure); },
                              [] {
                                  // The address space in use now, and 16 MiB more: the line of
                                  // 64 MiB finds no room.
                                  long pages = 0;
                                  std::ifstream("/proc/self/statm") >> pages;
                                  const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
                                  const rlimit limit{now + (16 << 20), now + (16 << 20)};
                                  setrlimit(RLIMIT_AS, &limit);
                              });
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, "quarn_test: the work ended: the machine gave it no more memory\n");
}

}  // namespace
