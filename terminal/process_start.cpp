#include "terminal/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace quarn::terminal {

namespace {

void openClosedStandardStreams() noexcept {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one: the ones below it are open by now.
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

void failWritesPastTheFileSizeLimit() noexcept { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace

void takeTheProcessAsGiven() noexcept {
    openClosedStandardStreams();
    failWritesPastTheFileSizeLimit();
}

}  // namespace quarn::terminal
