#include "tsql/lock_wait.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tsql {

namespace fs = std::filesystem;

namespace {

std::function<void(const LockWait&)>& notice() {
    static std::function<void(const LockWait&)> n;
    return n;
}

// The bytes whose write lock a writer of a SQLite database holds: the first lock of the WAL
// index (its -shm file) in WAL mode, the reserved byte of the database file otherwise.
constexpr long long kWalWriteByte = 120, kReservedByte = 0x40000001;

// The process other than this one that holds a POSIX write lock on `byte` of the file,
// from /proc/locks ("1: POSIX  ADVISORY  WRITE 1234 08:01:5678 120 120"). The file is not
// opened here: closing a descriptor of it would free this process's own locks on it.
pid_t writeLockHolder(const fs::path& file, long long byte) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return 0;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string number, kind, advisory, type, device, start, end;
        long pid = 0;
        if (!(in >> number >> kind)) continue;
        if (kind == "->") in >> kind;  // a lock that waits for this one
        if (!(in >> advisory >> type >> pid >> device >> start >> end)) continue;
        if (kind != "POSIX" || type != "WRITE" || pid <= 0 || pid == ::getpid()) continue;
        // The inode alone: the device that the table names is the file system's own, which a
        // stacked file system (overlayfs) does not show in stat().
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3 || inode != st.st_ino) continue;
        const long long first = std::stoll(start), last = end == "EOF" ? -1 : std::stoll(end);
        if (first <= byte && (last < 0 || byte <= last)) return static_cast<pid_t>(pid);
    }
    return 0;
}

// The process other than this one that holds the write lock of the SQLite database `file`
// (the lock of its WAL index, or of its file in a rollback journal's mode), as the system's
// table of locks (/proc/locks) names it; 0 when none does or that table cannot be read.
pid_t databaseWriter(const fs::path& file) {
    if (const pid_t pid = writeLockHolder(file.string() + "-shm", kWalWriteByte)) return pid;
    return writeLockHolder(file, kReservedByte);
}

}  // namespace

void setLockWaitNotice(std::function<void(const LockWait&)> n) { notice() = std::move(n); }

namespace detail {

bool lockWaitNoticeSet() { return static_cast<bool>(notice()); }

void tellLockWait(const std::string& catalog, const fs::path& file) {
    if (notice()) notice()(LockWait{catalog, file, databaseWriter(file)});
}

}  // namespace detail

}  // namespace tsql
