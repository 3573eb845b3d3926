#pragma once
// The files that a run writes: the package log, the data tasks' exception files and the
// scripts' text files. Each is written only as a regular file in its folder: a symbolic
// link that stands in its place is not followed (neither to a file outside the folder nor
// to one that does not exist yet), and a named pipe or a device is refused, never waited on.
#include <string>
#include <string_view>

namespace quarn::files {

enum class OpenMode {
    Append,    // writes go behind what the file holds
    Truncate,  // the file is emptied first
};

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the file at this path (as this system names it), creating it where it is
    // missing. Returns false when it cannot be opened; error() then tells why.
    bool open(const std::string& path, OpenMode mode);
    bool isOpen() const { return fd_ >= 0; }
    // Writes every byte; false when a write fails (error() tells why).
    bool write(std::string_view bytes);
    void close();
    // Why the last open or write failed, as a phrase: "a folder stands in its place",
    // "it could not be opened: Permission denied", "writing to it failed: no space left on the
    // device" (a full file system named as files::fileError names it).
    const std::string& error() const { return error_; }
    // Whether the last open or write failed because the file system has run out of space or
    // of inodes (or the user's quota).
    bool deviceFull() const { return deviceFull_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string error_;
    bool deviceFull_ = false;
};

}  // namespace quarn::files
