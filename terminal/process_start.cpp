// The first call of every program's main (see process_start.h): a closed standard stream
// opened on the null device, so that no file that the program opens takes its number, and
// SIGXFSZ ignored, so that a file grown past the file-size limit fails its write with a cause
// that the program names instead of ending the program without a word.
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

void openClosedStreamsOnNullAndIgnoreSigxfsz() noexcept {
    openClosedStandardStreams();
    failWritesPastTheFileSizeLimit();
}

}  // namespace quarn::terminal
