// A unique key holds one Null at most, as the server's unique constraints and indexes do:
// SQLite's unique index takes any number of keys with a Null in them, so every connection
// refuses a second one with temporary triggers of its own (nothing in the file changes, and a
// file whose keys already hold two Nulls opens as before).
#pragma once

#include "catalog/catalog.h"

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tsql::detail {

// The server's message for a row whose key a unique key or index of the table holds already:
// "Violation of PRIMARY KEY constraint 'PK_T'. Cannot insert duplicate key in object 'dbo.T'."
// (and UNIQUE KEY), or "Cannot insert duplicate key row in object 'dbo.T' with unique index 'X'.".
std::string duplicateKeyMessage(const IndexInfo& index, std::string_view table);

// Brings the connection's triggers to the unique keys and indexes that the catalogue holds: for
// each one of a column that takes Nulls, an INSERT or an UPDATE of its columns that writes a
// key with a Null that another row holds fails with duplicateKeyMessage(). Triggers of keys
// gone are dropped; the others are left as they are.
void keepNullKeysUnique(sqlite3* db, Catalog& catalog);
// The same for the keys of the named tables alone (those that a statement made, changed or
// dropped): the work does not grow with the tables that it did not touch.
void keepNullKeysUnique(sqlite3* db, Catalog& catalog, const std::vector<std::string>& tables);

// Drops the triggers of the table's keys (for an UPDATE that checks its keys once it is done,
// which keepNullKeysUnique() makes again after).
void dropNullKeyChecks(sqlite3* db, std::string_view table);

// Throws tsql::Error with duplicateKeyMessage() when a unique key of the table holds a key
// with a Null twice.
void checkNullKeys(sqlite3* db, Catalog& catalog, std::string_view table);

}  // namespace tsql::detail
