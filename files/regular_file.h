#pragma once
// A file that the product writes stands in its folder as a regular file of its own: a
// symbolic link in its place is never followed (neither to a file elsewhere nor to one that
// does not exist yet), and a named pipe, a device, a socket or a folder is refused, never
// opened or waited on.
#include <sys/types.h>

#include <string>

namespace quarn::files {

// What stands in a file's place instead of a regular file, as a phrase ("a named pipe stands
// in its place"); nullptr for a regular file.
const char* notARegularFile(mode_t mode);

// The same for the entry at the path itself (a link is not followed): empty when the path
// holds a regular file or nothing at all, otherwise why no file may be opened there ("a
// symbolic link stands in its place, and a link is not followed").
std::string whyNotARegularFile(const std::string& path);

// Opens the file at the path (relative to the folder `dirFd`, or AT_FDCWD) with the flags
// given (O_WRONLY or O_RDWR, O_CREAT, O_APPEND), only as a regular file: never through a
// symbolic link, never waiting for the reader of a named pipe. Nothing is emptied here: a
// caller empties the file once it holds what makes that safe (its lock). Returns the
// descriptor, blocking as usual, or -1 with `why` set to a phrase ("a symbolic link stands
// in its place, and a link is not followed", "it could not be opened: Permission denied", a
// full file system named as files::fileError names it) and errno to the open's error.
int openRegularFile(int dirFd, const std::string& path, int flags, mode_t mode, std::string& why);

}  // namespace quarn::files
