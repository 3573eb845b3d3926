#pragma once
// Why a file could not be made, grown or written, in the words an operator acts on: a file
// system that has run out of space or of inodes is named as such, whatever the failing call
// made of it (SQLite calls it a "disk I/O error", a file that cannot be made for want of an
// inode "unable to open" or even "No such file or directory").
#include <filesystem>
#include <string>

namespace quarn::files {

// "no space left on the device", "no free inodes on the device" (or both) when the file
// system that holds `path` (or the nearest folder above it that exists) has run out of that
// for this user (root may use the blocks that a file system keeps for it); empty otherwise.
// `error` is the system's error of the failed operation where it is known, 0 where not:
// ENOSPC with space and inodes left is a write larger than the space that remains, EDQUOT
// the user's quota ("the disk quota of this user is used up").
std::string fileSystemFull(const std::filesystem::path& path, int error = 0);
// The same for the file `name` in the folder open as `dirFd` (AT_FDCWD: `name` is a path).
std::string fileSystemFull(int dirFd, const std::filesystem::path& name, int error = 0);

// The reason of a failed operation on the file at `path` with the system's `error`:
// fileSystemFull where that names the cause, the system's text of the error otherwise.
std::string fileError(const std::filesystem::path& path, int error);
std::string fileError(int dirFd, const std::filesystem::path& name, int error);

}  // namespace quarn::files
