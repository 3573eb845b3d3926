// Process-wide settings of SQLite, made once before SQLite starts. Every part of the
// product that opens a SQLite database calls prepareSqlite() first.
#pragma once

namespace tsql {

// Turns SQLite's memory statistics off (they take a global mutex on every allocation,
// which holds back databases used side by side) and starts SQLite. Safe to call from any
// thread, any number of times.
void prepareSqlite();

}  // namespace tsql
