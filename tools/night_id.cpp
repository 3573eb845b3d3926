#include "tools/night_id.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <vector>

namespace quarn::tools {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIdFileName = "quarn_night.ids";
// Folders of the machine that every login may write, with the sticky bit: /dev/shm is seen
// also by a service with a private /tmp.
constexpr const char* kIdFolders[] = {"/dev/shm", "/run/lock", "/tmp"};

// Opens the ID file in the folder, making it where it is missing if `make` says so: never
// through a link, only a regular file. -1 where it cannot be used.
int openIdFile(const fs::path& folder, bool make) {
    const fs::path file = folder / kIdFileName;
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // An existing file is opened without O_CREAT: in a sticky folder the system refuses
        // O_CREAT on another login's file (fs.protected_regular).
        int fd = ::open(file.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT && make) {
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
// holder that never lets it go leaves the file to the nights after it).
bool lockIdFile(int fd) {
    for (int tries = 0; tries < 200; ++tries) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        ::usleep(10 * 1000);
    }
    return false;
}

// The ID that the file keeps: one short line.
std::string keptId(int fd) {
    char buf[64];
    ssize_t n;
    do n = ::pread(fd, buf, sizeof buf, 0);
    while (n < 0 && errno == EINTR);
    std::string id(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (const auto end = id.find('\n'); end != std::string::npos) id.resize(end);
    return id;
}

// Keeps the ID in the file, for the next night. Written over the ID before, then the file cut
// to it: a file that held an ID keeps its space on a file system that has run out of it. False
// where the file did not take it whole (a full file system), and the next file is to keep it.
bool keepId(int fd, const std::string& id) {
    const std::string line = id + "\n";
    ssize_t written;
    do written = ::pwrite(fd, line.data(), line.size(), 0);
    while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(line.size()) && ::ftruncate(fd, static_cast<off_t>(line.size())) == 0;
}

// The machine's files of the night IDs, each taken under its lock, in the order of kIdFolders
// (so that two nights never wait for each other's): the first that can be used, made where it
// is missing, and those after it that exist, which kept the IDs of nights while an earlier one
// could not take them. Each file's ID is read as it is taken.
class MachineIdFiles {
public:
    MachineIdFiles() {
        for (std::size_t i = 0; i < std::size(kIdFolders); ++i) take(i, held_.empty());
    }
    ~MachineIdFiles() {
        for (const int fd : fds_)
            if (fd >= 0) ::close(fd);  // frees its lock
    }
    MachineIdFiles(const MachineIdFiles&) = delete;
    MachineIdFiles& operator=(const MachineIdFiles&) = delete;

    const std::vector<std::string>& ids() const { return ids_; }
    // Keeps the ID in the first file taken that takes it.
    bool keep(const std::string& id) const {
        for (const int fd : held_)
            if (keepId(fd, id)) return true;
        return false;
    }
    // Takes the next file that is not taken yet, made where it is missing; false where none is left.
    bool takeAnother() {
        for (std::size_t i = 0; i < std::size(kIdFolders); ++i)
            if (take(i, true)) return true;
        return false;
    }

private:
    // Each folder's file is tried once: where it opened, or where it could not be made.
    bool take(std::size_t i, bool make) {
        if (tried_[i]) return false;
        const int fd = openIdFile(kIdFolders[i], make);
        if (fd < 0) {
            tried_[i] = make;
            return false;
        }
        tried_[i] = true;
        if (!lockIdFile(fd)) {
            ::close(fd);
            return false;
        }
        fds_[i] = fd;
        held_.push_back(fd);
        ids_.push_back(keptId(fd));
        return true;
    }

    int fds_[std::size(kIdFolders)] = {-1, -1, -1};  // each folder's file, where it is taken
    bool tried_[std::size(kIdFolders)] = {};
    std::vector<int> held_;  // the files taken, in the order of kIdFolders
    std::vector<std::string> ids_;
};

// The number of the night after `before` within the second (1 for the second's own ID).
long nextNumber(const std::string& before, const std::string& second) {
    if (before == second) return 2;
    if (before.starts_with(second + "-")) return std::atol(before.c_str() + second.size() + 1) + 1;
    return 1;
}

}  // namespace

std::string nightId(const std::vector<std::string>& before, const fs::path& archive, const std::time_t now) {
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d_%H%M%S", &tm);
    const std::string second = buf;
    auto id = [&](long n) { return n <= 1 ? second : second + "-" + std::to_string(n); };
    long n = 1;
    for (const std::string& last : before) n = std::max(n, nextNumber(last, second));
    std::error_code ec;
    while (fs::exists(archive / id(n), ec) || fs::exists(archive / (id(n) + ".copying"), ec)) ++n;
    return id(n);
}

std::string machineNightId(const std::string& before, const fs::path& archive) {
    MachineIdFiles files;
    std::vector<std::string> lasts = files.ids();
    lasts.push_back(before);
    std::string id = nightId(lasts, archive);
    // No file taken took it (a full /dev/shm, say): the next folder's file keeps it, its own
    // ID, where it held one, counted too.
    while (!files.keep(id) && files.takeAnother()) {
        lasts = files.ids();
        lasts.push_back(before);
        id = nightId(lasts, archive);
    }
    return id;
}

}  // namespace quarn::tools
