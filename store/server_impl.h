// What the files of the server share: its state once opened (the connection to its database,
// what it was opened for, its key) and the small pieces of its messages and rows. Not for use
// outside store/.
#pragma once

#include "store/secrets.h"
#include "store/server.h"
#include "store/server_database.h"

#include <filesystem>
#include <string>

namespace quarn::store {

struct Server::Impl {
    Impl(const std::filesystem::path& folder, Opening openedTo)
        : db(folder / kDbFile, openedTo == Opening::ToRead ? Db::Mode::ReadOnly : Db::Mode::ReadWrite),
          opening(openedTo) {}
    Db db;
    Opening opening;
    Secrets secrets;
    std::string unknownLoginHash;
};

inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The time now in UTC as the rows keep it, "YYYY-MM-DD HH:MM:SS.mmm".
std::string nowUtc();

// Refuses a login's name that is empty or holds a control character (StoreError).
void validateLoginName(const std::string& login);

}  // namespace quarn::store
