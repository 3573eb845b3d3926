#include "files/output_file.h"
#include "files/file_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarn::files {

namespace {

// What stands at the path instead of a regular file, where it is none.
const char* notAFile(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "a folder stands in its place";
    if (S_ISFIFO(mode)) return "a named pipe stands in its place";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device stands in its place";
    if (S_ISSOCK(mode)) return "a socket stands in its place";
    return "it is no regular file";
}

}  // namespace

OutputFile::~OutputFile() { close(); }

std::string OutputFile::reason(const std::string& path, int error) {
    std::string full = fileSystemFull(path, error);
    deviceFull_ = !full.empty();
    return deviceFull_ ? full : std::strerror(error);
}

bool OutputFile::open(const std::string& path, OpenMode mode) {
    close();
    error_.clear();
    deviceFull_ = false;
    // O_NOFOLLOW: a link in the file's place fails the open instead of being followed.
    // O_NONBLOCK: a named pipe without a reader fails at once instead of waiting for one.
    // The file is emptied only once it is known to be a regular file.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (mode == OpenMode::Append ? O_APPEND : 0);
    int fd;
    do fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    path_ = path;
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        if (error == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            error_ = "a symbolic link stands in its place, and a link is not followed";
        else if (error == EISDIR)
            error_ = notAFile(S_IFDIR);
        else if (error == ENXIO && ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
            error_ = notAFile(S_IFIFO);
        else
            error_ = "it could not be opened: " + reason(path, error);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error_ = std::string("it could not be opened: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (const char* what = notAFile(st.st_mode)) {
        error_ = what;
        ::close(fd);
        return false;
    }
    if (mode == OpenMode::Truncate && ::ftruncate(fd, 0) != 0) {
        error_ = std::string("it could not be emptied: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (const int f = ::fcntl(fd, F_GETFL); f >= 0) ::fcntl(fd, F_SETFL, f & ~O_NONBLOCK);
    fd_ = fd;
    return true;
}

bool OutputFile::write(std::string_view bytes) {
    if (fd_ < 0) {
        if (error_.empty()) error_ = "it is not open";
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = "writing to it failed: " + reason(path_, errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void OutputFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace quarn::files
