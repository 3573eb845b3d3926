// A connection that waits for a database that another connection holds waits as long as that
// one holds it (a statement of the server waits without a time limit). After a few seconds of
// one wait, a program that set a notice is told once who holds the database, so that it can
// say what it waits for (the holder may be a run that was stopped and holds it for good).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace tsql {

struct LockWait {
    std::string catalog;          // the database waited for
    std::filesystem::path file;   // its file
    pid_t holder = 0;             // the process that holds its write lock; 0 where that is not known
};

// How long a connection waits for a database before the notice is called.
inline constexpr int kLockWaitNoticeSeconds = 3;

// Sets the notice that every connection of the process calls once in a wait that has lasted
// kLockWaitNoticeSeconds (from the thread that waits; the wait goes on after it). Set it once,
// before any database is opened; an empty function sets none (the default).
void setLockWaitNotice(std::function<void(const LockWait&)> notice);

}  // namespace tsql
