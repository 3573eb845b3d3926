#include "files/regular_file.h"

#include "files/file_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarn::files {

namespace {

constexpr const char* kLink = "a symbolic link stands in its place, and a link is not followed";

}  // namespace

const char* notARegularFile(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISLNK(mode)) return kLink;
    if (S_ISDIR(mode)) return "a folder stands in its place";
    if (S_ISFIFO(mode)) return "a named pipe stands in its place";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device stands in its place";
    if (S_ISSOCK(mode)) return "a socket stands in its place";
    return "it is no regular file";
}

std::string whyNotARegularFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    const char* what = notARegularFile(st.st_mode);
    return what ? what : std::string();
}

int openRegularFile(int dirFd, const std::string& path, int flags, mode_t mode, std::string& why) {
    why.clear();
    // O_NOFOLLOW: a link in the file's place fails the open instead of being followed.
    // O_NONBLOCK: a named pipe without a reader fails at once instead of waiting for one.
    int fd;
    do fd = ::openat(dirFd, path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        const bool seen = ::fstatat(dirFd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (error == ELOOP && seen && S_ISLNK(st.st_mode))
            why = kLink;
        else if (error == EISDIR)
            why = notARegularFile(S_IFDIR);
        else if (error == ENXIO && seen && S_ISFIFO(st.st_mode))
            why = notARegularFile(S_IFIFO);
        else
            why = "it could not be opened: " + fileError(dirFd, path, error);
        errno = error;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::string("it could not be opened: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (const char* what = notARegularFile(st.st_mode)) {
        why = what;
        ::close(fd);
        return -1;
    }
    if (const int f = ::fcntl(fd, F_GETFL); f >= 0) ::fcntl(fd, F_SETFL, f & ~O_NONBLOCK);
    return fd;
}

}  // namespace quarn::files
