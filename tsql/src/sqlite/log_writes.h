// The write-ahead log's writes gathered into few write calls.
#pragma once

namespace tsql::detail {

// The name of the SQLite file system that the layer's connections open their files through:
// the system's own, except that the frames a transaction appends to a database's write-ahead
// log are gathered in memory and written with one call, at the latest when the transaction's
// commit frame is written. SQLite writes each frame as two calls (its header and its page), so
// a commit of three pages took six calls and a transaction of a million rows hundreds of
// thousands, each call costing more than the bytes it carries on pages of 1 KiB.
//
// What a reader sees is what it saw before: a frame becomes visible to other connections only
// through the commit that follows it, and the commit frame is in the file before the commit
// returns (a write that fails fails the commit, with SQLite's own error). A frame that is read
// back while gathered is read from memory. Frames of a transaction that ends without commit are
// written before the connection lets go of the log (as SQLite would have written them), so that
// they never land later over another connection's. A process that dies loses only frames of a
// transaction that had not committed, which SQLite would have dropped on recovery all the same.
// Registered on the first call; every other file goes to the system's file system unchanged.
const char* gatheringFileSystem();

}  // namespace tsql::detail
