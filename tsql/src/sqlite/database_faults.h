// The failures of a database itself rather than of a statement: the SQLite result codes that
// tell them, and what keeps this process from the files of a database.
#pragma once

#include <filesystem>
#include <string>

namespace tsql::detail {

// The result codes by which SQLite tells that the database itself cannot be used: its file
// cannot be read or written, or holds no sound database. No statement and no value is at
// fault, and every further statement would fail alike.
bool isDatabaseFault(int code);

// What keeps this process from the files of the database: the file itself, the -wal and
// -shm files that SQLite keeps beside it (it gives them the database's mode when it makes
// them, and a run of another user leaves them that user's), or the folder in which it
// makes them. Empty when nothing does.
std::string whatKeepsFrom(const std::filesystem::path& file);

// The file of the database (or its -wal or -journal) that has grown to within a page of this
// process's file-size limit (`ulimit -f`), which makes SQLite's next write fail with EFBIG:
// "the file F has reached this process's file-size limit of N bytes", the system's error for
// its callers to tell. Empty when none has.
std::string reachedSizeLimit(const std::filesystem::path& file);

}  // namespace tsql::detail
