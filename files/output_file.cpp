#include "files/output_file.h"
#include "files/file_error.h"
#include "files/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarn::files {

OutputFile::~OutputFile() { close(); }

bool OutputFile::open(const std::string& path, OpenMode mode) {
    close();
    error_.clear();
    path_ = path;
    // The file is emptied only once it is known to be a regular file.
    const int fd = openRegularFile(AT_FDCWD, path, O_WRONLY | O_CREAT | (mode == OpenMode::Append ? O_APPEND : 0),
                                   0666, error_);
    deviceFull_ = fd < 0 && (errno == ENOSPC || errno == EDQUOT);
    if (fd < 0) return false;
    if (mode == OpenMode::Truncate && ::ftruncate(fd, 0) != 0) {
        error_ = std::string("it could not be emptied: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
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
            deviceFull_ = errno == ENOSPC || errno == EDQUOT;
            error_ = "writing to it failed: " + fileError(path_, errno);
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
