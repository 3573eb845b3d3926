#include "files/regular_file.h"

#include "files/file_error.h"
#include "files/owner_rights.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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
    const int always = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // A file that may be made is made apart (O_EXCL), so that a file made here, and only such
    // a one, gets its owner's rights whatever the umask; one that stands there already is
    // opened as it is.
    const bool mayMake = (flags & O_CREAT) != 0 && (flags & O_EXCL) == 0;
    int fd;
    do fd = ::openat(dirFd, path.c_str(), flags | (mayMake ? O_EXCL : 0) | always, mode);
    while (fd < 0 && errno == EINTR);
    const bool made = fd >= 0 && (flags & O_CREAT) != 0;
    // It stands there: opened with the flags given, O_CREAT kept, so that the system's guard
    // of a file that another user put into a shared folder (fs.protected_regular) applies.
    if (fd < 0 && mayMake && errno == EEXIST) {
        do fd = ::openat(dirFd, path.c_str(), flags | always, mode);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        const bool seen = ::fstatat(dirFd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::error_code ec;
        if (error == ELOOP && seen && S_ISLNK(st.st_mode)) {
            why = kLink;
        } else if (error == EISDIR) {
            why = notARegularFile(S_IFDIR);
        } else if (error == ENXIO && seen && S_ISFIFO(st.st_mode)) {
            why = notARegularFile(S_IFIFO);
        } else if (error == ENOENT && dirFd == AT_FDCWD && !folder.empty() &&
                   !std::filesystem::is_directory(folder, ec)) {
            // Its folder was never made: where it could not have been, as it would lie on a
            // read-only mount, that is the cause.
            why = missingFolder(folder);
        } else {
            why = "it could not be opened: " + fileError(dirFd, path, error);
            if (error == EACCES && dirFd == AT_FDCWD)
                if (const std::string own = ownerRightsMissing(path); !own.empty()) why += "; " + own;
        }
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
    if (made && !giveOwnerRights(fd)) {
        why = std::string("its owner's rights could not be given to it: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (const int f = ::fcntl(fd, F_GETFL); f >= 0) ::fcntl(fd, F_SETFL, f & ~O_NONBLOCK);
    return fd;
}

}  // namespace quarn::files
