// Where SQLite keeps the files of a database and its temporary files, and the limits of
// those places that SQLite itself words poorly.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tsql {

// The longest path of a database file that SQLite opens: its unix file system layer takes
// paths of at most 512 bytes (SQLITE_MAX_PATHNAME), and keeps room for the "-journal" that
// it puts after the name of the database, so that a database of a longer path is "unable to
// open" even though the system would take it.
std::size_t longestDatabasePath();

// Empty when SQLite can open the database at `file`; otherwise why not, in one phrase: "its
// path is 530 bytes long, longer than the 504 bytes that SQLite takes for a database file
// (move the server folder to a shorter path)". The path is counted as SQLite counts it:
// made absolute, with the symbolic links of its existing folders followed.
std::string pathTooLongForSqlite(const std::filesystem::path& file);

// The folder in which SQLite makes its temporary files (a sort too large for memory, the
// intermediate results of a query), chosen as SQLite chooses it: SQLITE_TMPDIR, then TMPDIR,
// then /var/tmp, /usr/tmp, /tmp and the current folder, the first that is a folder this
// process may write into; empty where none of them is.
std::string temporaryFolderPath();

// The places that folder is chosen from, in their order, in words: "SQLITE_TMPDIR, TMPDIR,
// /var/tmp, /usr/tmp, /tmp, the current folder".
std::string temporaryFolderCandidates();

// When the file system of SQLite's temporary folder has no space or no inodes left while the
// one of the database `file` has both: that cause, "the temporary folder /x (TMPDIR), where
// SQLite keeps its sorts and a query's intermediate results, is full: no space left on the
// device".
// Empty otherwise.
std::string temporaryFolderFull(const std::filesystem::path& file);

}  // namespace tsql
