#pragma once
// One run of a package at a time on a server folder, and one night at a time.
//
//   SERVER/locks/<package name in lower case>.lock
//   SERVER/locks/night          (quarn_night's: no package's lock file lacks ".lock")
//
// (a name too long for a file name on the folder's file system is cut and ends in a digest
// of the whole name).
//
// A run holds the lock of its package's file while it works, and the file names the run:
// its process id and its start time. The lock belongs to the open file, not to the
// process or its thread: the system frees it when the run ends or its process dies, and two
// runs in one process exclude each other as two processes do.
#include <filesystem>
#include <functional>
#include <string>

#include "store/server.h"

namespace quarn::store {

// A run refused because another run of the package holds its lock.
class PackageRunning : public StoreError {
public:
    using StoreError::StoreError;
};

// The lock of one file in the server folder's locks/ folder, taken at once or not at all.
// While it is held, the file holds one line that names its holder; one that finds it held
// reads that line. The lock belongs to the open file, not to the process or its thread.
class ServerLock {
public:
    // The lock file's name, given the longest name that the locks folder's file system takes.
    using FileName = std::function<std::string(std::size_t longest)>;
    // The holder's line, given the line that the file held before (the last holder's; empty
    // for a new file).
    using Holder = std::function<std::string(const std::string& before)>;

    // Takes the lock at once and writes the holder's line into the file; when another holds
    // it, held() is false and heldBy() is that other's line (empty while it could not be
    // read). StoreError "REFUSED: its lock FILE could not be taken: WHY" when the folder or
    // the file cannot be made.
    ServerLock(const std::filesystem::path& serverFolder, const FileName& fileName, const std::string& refused,
               const Holder& holder);
    ~ServerLock();
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;

    bool held() const { return fd_ >= 0; }
    const std::string& heldBy() const { return heldBy_; }

    // The machine's local time now, "YYYY-MM-DD HH:MM:SS", as holders' lines name it.
    static std::string now();

private:
    int fd_ = -1;
    std::string heldBy_;
};

class PackageRunLock {
public:
    // Takes the lock of the package (its name compared without regard to case) on the server
    // folder at once, or throws PackageRunning "package '...' was not run: it is running on
    // server '...' in process N, started YYYY-MM-DD HH:MM:SS". StoreError when the lock's
    // file cannot be made.
    PackageRunLock(const std::filesystem::path& serverFolder, const std::string& packageName);

private:
    ServerLock lock_;
};

// The run of a stored package on the server folder that the process `pid` is, as the lock
// of its package names it: "the run of package NAME (process N, started YYYY-MM-DD
// HH:MM:SS)"; "process N" when no package's lock names that process.
std::string runOfProcess(const std::filesystem::path& serverFolder, long pid);

}  // namespace quarn::store
