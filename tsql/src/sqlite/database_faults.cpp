// The failures of a database itself (see database_faults.h).
#include "sqlite/database_faults.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tsql::detail {

namespace fs = std::filesystem;

bool isDatabaseFault(int code) {
    switch (code & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
        return true;
    default:
        return false;
    }
}

namespace {

std::string ownerName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
    return std::to_string(uid);
}

// Why this process may not use the file or folder as SQLite needs it (a file read and
// written, a folder written into), with its mode and owner; empty when nothing keeps it.
std::string accessProblem(const fs::path& path, const std::string& what, bool folder) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {};
    const bool read = folder || faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
    const bool write = faccessat(AT_FDCWD, path.c_str(), folder ? W_OK | X_OK : W_OK, AT_EACCESS) == 0;
    const int writeErrno = errno;
    if (read && write) return {};
    if (read && writeErrno == EROFS) return what + " " + path.string() + " lies on a file system mounted read-only";
    char mode[16];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 07777));
    const char* may = !read && !write ? "neither read nor write" : !read ? "not read" : folder ? "not write into" : "not write";
    return "this user (" + ownerName(geteuid()) + ") may " + may + " " + what + " " + path.string() + " (mode " + mode +
           ", owner " + ownerName(st.st_uid) + ")";
}

}  // namespace

// The file of the database (or its -wal or -journal) that has grown to within a page of this
// process's file-size limit, which makes SQLite's next write fail with EFBIG, told as the
// phrase about the file alone; empty when none has. SQLite reports such a failed write of a commit as a bare "disk I/O error".
std::string reachedSizeLimit(const fs::path& file) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
    constexpr std::uintmax_t kLargestPage = 65536;
    for (const char* suffix : {"", "-wal", "-journal"}) {
        const fs::path p = file.string() + suffix;
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(p, ec);
        if (!ec && size + kLargestPage > limit.rlim_cur)
            return "the file " + p.string() + " has reached this process's file-size limit of " +
                   std::to_string(limit.rlim_cur) + " bytes";
    }
    return {};
}

std::string whatKeepsFrom(const fs::path& file) {
    if (auto p = accessProblem(file, "the file", false); !p.empty()) return p;
    bool missing = false;
    for (const char* suffix : {"-wal", "-shm"}) {
        const fs::path beside = file.string() + suffix;
        std::error_code ec;
        if (!fs::exists(beside, ec)) missing = true;
        else if (auto p = accessProblem(beside, "the file", false); !p.empty()) return p + " beside it";
    }
    if (missing && file.has_parent_path())
        if (auto p = accessProblem(file.parent_path(), "its folder", true); !p.empty())
            return p + ", where SQLite makes its -wal and -shm files";
    if (auto p = reachedSizeLimit(file); !p.empty()) return p + " (File too large)";
    return {};
}

}  // namespace tsql::detail
