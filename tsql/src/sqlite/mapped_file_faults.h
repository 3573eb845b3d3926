// What a connection's reads from a database file mapped into memory do when the file fails.
#pragma once

namespace tsql::detail {

// A connection reads its database file through a memory map (see database.cpp). Where a read
// through the map cannot be served (the file was cut shorter than the map by another program
// while the connection read it, or the disk could not read the page), the system sends the
// process SIGBUS instead of failing a read call, and SQLite cannot turn that into an error of
// the statement. From the first call on, such a fault writes one line on standard error,
// "PROGRAM: Cannot read the database file FILE: ...", naming the mapped file, and then ends
// the process as before (by SIGBUS, or through the handler that was set before this one): a
// transaction that it left open is rolled back by the next connection, as after any crash.
// A SIGBUS that is not from such a map is left to that same action without a line.
void sayWhichFileFailsAMappedRead();

}  // namespace tsql::detail
