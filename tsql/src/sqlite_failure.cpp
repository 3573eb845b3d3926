#include "tsql/sqlite_failure.h"

#include <sqlite3.h>

#include "files/file_error.h"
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

std::string sqliteFailure(sqlite3* db, const std::filesystem::path& file) {
    if (!db) return "out of memory";
    if (std::string cause = fileSystemCause(db, file); !cause.empty()) return cause;
    return sqlite3_errmsg(db);
}

}  // namespace tsql
