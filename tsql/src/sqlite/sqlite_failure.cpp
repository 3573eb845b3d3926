#include "tsql/sqlite_failure.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include "files/file_error.h"
#include "sqlite/database_faults.h"
#include "tsql/sqlite_files.h"

namespace tsql {

std::string fileSystemCause(sqlite3* db, const std::filesystem::path& file) {
    if (!db) return {};
    switch (sqlite3_extended_errcode(db) & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
        // A sort or a temporary result that found no room in SQLite's temporary folder,
        // which may lie on another file system than the database.
        if (std::string temporary = temporaryFolderFull(file); !temporary.empty()) return temporary;
        [[fallthrough]];
    case SQLITE_CANTOPEN:
        return quarn::files::fileSystemFull(file, sqlite3_system_errno(db));
    default:
        return {};
    }
}

std::string systemCause(sqlite3* db, const std::filesystem::path& file) {
    if (!db) return {};
    switch (sqlite3_extended_errcode(db) & 0xff) {
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_PERM:
        // SQLite opens a database read-only where it may not write it, and then fails at the
        // -wal or -shm file that it cannot make: the last call it made may have failed for
        // another reason (a missing -wal) than the one that matters.
        if (std::string readOnly = quarn::files::readOnlyFileSystem(file); !readOnly.empty()) return readOnly;
        // SQLite tells a write cut by the file-size limit as a bare "disk I/O error" or
        // "database or disk is full", the system's error of it lost.
        if (const std::string limit = detail::reachedSizeLimit(file); !limit.empty())
            return std::strerror(EFBIG) + (": " + limit);
        if (const int error = sqlite3_system_errno(db); error != 0) return std::strerror(error);
        return {};
    default:
        return {};
    }
}

std::string sqliteFailure(sqlite3* db, const std::filesystem::path& file) {
    if (!db) return "out of memory";
    if (std::string cause = fileSystemCause(db, file); !cause.empty()) return cause;
    std::string message = sqlite3_errmsg(db);
    if (const std::string cause = systemCause(db, file); !cause.empty()) message += " (" + cause + ")";
    return message;
}

}  // namespace tsql
