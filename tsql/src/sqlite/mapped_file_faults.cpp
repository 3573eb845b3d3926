// The line of a read that failed in a database file mapped into memory (see mapped_file_faults.h).
#include "sqlite/mapped_file_faults.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace tsql::detail {

namespace {

struct sigaction actionBefore{};

void writeText(const char* text) {
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, strlen(text));
}

std::uintptr_t hexAt(const char*& p, const char* end) {
    std::uintptr_t value = 0;
    for (; p < end; ++p) {
        const char c = *p;
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) break;
        value = value * 16 + static_cast<std::uintptr_t>(digit);
    }
    return value;
}

// Whether the line of /proc/self/maps (without its newline) is a file mapped shared, as SQLite
// maps a database, that holds `address`; then `path` points at the file's name in the line.
bool mapsFileAt(const char* line, const char* end, std::uintptr_t address, const char*& path) {
    const char* p = line;
    const std::uintptr_t from = hexAt(p, end);
    if (p >= end || *p != '-') return false;
    ++p;
    const std::uintptr_t to = hexAt(p, end);
    if (address < from || address >= to) return false;
    // "r--s 00000000 08:01 1234      /the/file": the permissions' last letter, then three
    // fields, then the name.
    if (end - p < 5 || p[4] != 's') return false;
    int field = 0;
    for (; p < end && field < 4; ++field) {
        while (p < end && *p == ' ') ++p;
        while (p < end && *p != ' ') ++p;
    }
    while (p < end && *p == ' ') ++p;
    if (p >= end || *p != '/') return false;
    path = p;
    return true;
}

// Writes the line for the mapped file that holds `address`, when there is one. Only
// async-signal-safe calls, no allocation: the maps are read a block at a time.
void sayFileAt(std::uintptr_t address) {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[8192];  // on the faulting thread's stack: two threads that fault at once each have their own
    std::size_t held = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer + held, sizeof buffer - 1 - held);
        if (got <= 0) break;
        held += static_cast<std::size_t>(got);
        std::size_t start = 0;
        for (std::size_t i = 0; i < held; ++i) {
            if (buffer[i] != '\n') continue;
            const char* path = nullptr;
            if (mapsFileAt(buffer + start, buffer + i, address, path)) {
                buffer[i] = '\0';
                writeText(program_invocation_short_name);
                writeText(": Cannot read the database file ");
                writeText(path);
                writeText(": it was made shorter by another program while this one read it, or the disk could not "
                          "read it (SIGBUS)\n");
                ::close(fd);
                return;
            }
            start = i + 1;
        }
        // The part of a line that the block ended in goes to the front; a line longer than
        // the buffer is skipped.
        if (start == 0 && held == sizeof buffer - 1) held = 0;
        else {
            memmove(buffer, buffer + start, held - start);
            held -= start;
        }
    }
    ::close(fd);
}

extern "C" void onBusError(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    if (info && info->si_code > 0) sayFileAt(reinterpret_cast<std::uintptr_t>(info->si_addr));
    // The action before this one takes over: the access that faulted faults again once this
    // handler returns; a SIGBUS sent by a program is raised again for it.
    sigaction(SIGBUS, &actionBefore, nullptr);
    if (!info || info->si_code <= 0) raise(signal);
    errno = savedErrno;
}

}  // namespace

void sayWhichFileFailsAMappedRead() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction handler{};
        handler.sa_sigaction = onBusError;
        handler.sa_flags = SA_SIGINFO;
        sigemptyset(&handler.sa_mask);
        sigaction(SIGBUS, &handler, &actionBefore);
    });
}

}  // namespace tsql::detail
