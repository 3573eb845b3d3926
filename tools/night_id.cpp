#include "tools/night_id.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace quarn::tools {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIdFileName = "quarn_night.ids";
// Folders of the machine that every login may write, with the sticky bit: /dev/shm is seen
// also by a service with a private /tmp.
constexpr const char* kIdFolders[] = {"/dev/shm", "/run/lock", "/tmp"};

// Opens the ID file in the folder, making it where it is missing: never through a link, only
// a regular file. -1 where it cannot be used.
int openIdFile(const fs::path& folder) {
    const fs::path file = folder / kIdFileName;
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // An existing file is opened without O_CREAT: in a sticky folder the system refuses
        // O_CREAT on another login's file (fs.protected_regular).
        int fd = ::open(file.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(file.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
            // Every login's nights write it, whatever the umask of the night that made it.
            if (fd >= 0 && ::fchmod(fd, 0666) != 0) {
                ::close(fd);
                return -1;
            }
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) return -1;
        // A file of other names too (a hard link to a file of the user's) is never written.
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    return -1;
}

// Takes the file's lock, waiting at most about two seconds for a night that holds it (a
// holder that never lets it go leaves the night its second's own ID).
bool lockIdFile(int fd) {
    for (int tries = 0; tries < 200; ++tries) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        ::usleep(10 * 1000);
    }
    return false;
}

}  // namespace

std::string nightId(const std::string& before, const fs::path& archive, const std::time_t now) {
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H%M%S", &tm);
    const std::string second = buf;
    auto id = [&](long n) { return n <= 1 ? second : second + "-" + std::to_string(n); };
    long n = 1;
    if (before == second) n = 2;
    else if (before.starts_with(second + "-")) n = std::atol(before.c_str() + second.size() + 1) + 1;
    std::error_code ec;
    while (fs::exists(archive / id(n), ec) || fs::exists(archive / (id(n) + ".copying"), ec)) ++n;
    return id(n);
}

std::string nightIdWithoutLock(const fs::path& archive) {
    for (const char* folder : kIdFolders) {
        const int fd = openIdFile(folder);
        if (fd < 0) continue;
        if (!lockIdFile(fd)) {
            ::close(fd);
            break;
        }
        // The last such night's ID: one short line.
        char buf[64];
        ssize_t n;
        do n = ::pread(fd, buf, sizeof buf, 0);
        while (n < 0 && errno == EINTR);
        std::string before(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (const auto end = before.find('\n'); end != std::string::npos) before.resize(end);
        const std::string id = nightId(before, archive);
        const std::string line = id + "\n";
        // Kept for the next night (a file system without room keeps nothing).
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(fd, line.data(), line.size(), 0);
        }
        ::close(fd);  // frees the lock
        return id;
    }
    return nightId("", archive);
}

}  // namespace quarn::tools
