// The server database's connection, statements and layout (server_database.h).
#include "store/server_database.h"
#include "store/passwords.h"
#include "tsql/sqlite_failure.h"
#include "tsql/sqlite_files.h"
#include "tsql/sqlite_setup.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

namespace quarn::store {

namespace fs = std::filesystem;

namespace {

// Why this process may not write in the folder ("Permission denied", "Read-only file
// system"); empty where it may.
std::string whyNotWritable(const fs::path& folder) {
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return {};
    return std::strerror(errno);
}

bool present(const fs::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The file as a URI that SQLite opens as an immutable database: read without locks and
// without the files that it keeps beside a database in WAL mode.
std::string immutableUri(const fs::path& file) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : file.string()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
            c == '_' || c == '-') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

Db::Db(const fs::path& file, Mode mode, const fs::path& shown) : file_(shown.empty() ? file : shown) {
    // The file as named is what the message counts, where that is too long already.
    std::string why = tsql::pathTooLongForSqlite(file_);
    if (why.empty()) why = tsql::pathTooLongForSqlite(file);
    if (!why.empty()) throw StoreError("cannot open " + file_.string() + ": " + why);
    tsql::prepareSqlite();
    const int flags = SQLITE_OPEN_FULLMUTEX | (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string msg = error();
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open " + file_.string() + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 30000);
    if (mode == Mode::ReadOnly) {
        // The first read opens what a reader needs beside the file (of a database in WAL
        // mode): where that fails, the file cannot be opened, as a writer's open says.
        if (sqlite3_exec(db_, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::string msg = error();
            sqlite3_close(db_);
            db_ = nullptr;
            openInFolderNotWritten(file);
            if (db_) return;
            throw StoreError("cannot open " + file_.string() + ": " + msg);
        }
        return;
    }
    // Switching a folder of the first layout to WAL takes an exclusive lock. Two processes
    // that try at once both hold a shared lock, and SQLite answers one of them "busy" at
    // once instead of waiting (the wait could never end): that one tries again.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_BUSY &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    try {
        exec("PRAGMA journal_mode=WAL");
    } catch (const StoreError&) {
        // A read-only server folder, for one: SQLite makes its -wal and -shm files beside it.
        std::string msg = error();
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open " + file_.string() + ": " + msg);
    }
}

// A reader of a database in WAL mode needs its -shm file beside it, which SQLite makes where it
// is missing: in a folder that this process may not write (of mode 555, on a read-only mount)
// it cannot. Where nothing waits in a -wal file either, the database file alone holds every
// write, and it is read as an immutable file; where a write that a stopped process left waits
// in the -wal file, it cannot be read, and the line says so and how to mend it.
void Db::openInFolderNotWritten(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const std::string notWritable = whyNotWritable(folder);
    if (notWritable.empty()) return;
    const std::string wal = file.string() + "-wal", shm = file.string() + "-shm";
    const std::string shownWal = file_.string() + "-wal", shownShm = file_.string() + "-shm";
    if (present(wal) && !present(shm))
        throw StoreError("cannot open " + file_.string() + ": the write that a stopped process left in " + shownWal +
                         " cannot be read: SQLite reads it through " + shownShm + ", which it cannot make, as the folder " +
                         (file_.has_parent_path() ? file_.parent_path() : fs::path(".")).string() + " cannot be written (" + notWritable +
                         "); open the server once where its folder can be written (as its owner, on a writable mount) "
                         "with a command that writes it (quarn_server query, quarn_run), which folds that write into " +
                         file_.filename().string());
    if (present(wal) || present(shm)) return;
    const std::string uri = immutableUri(file);
    if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db_, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) == SQLITE_OK)
        return;
    sqlite3_close(db_);
    db_ = nullptr;
}

Db::~Db() { sqlite3_close(db_); }

void Db::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = tsql::fileSystemCause(db_, file_);
        if (msg.empty()) {
            msg = err ? err : "unknown error";
            if (const std::string cause = tsql::systemCause(db_, file_); !cause.empty()) msg += " (" + cause + ")";
        }
        sqlite3_free(err);
        throw StoreError(prefix() + msg);
    }
}

void Db::rollback() noexcept { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

std::string Db::error() const { return tsql::sqliteFailure(db_, file_); }

Stmt::Stmt(const Db& db, const char* sql)
    : SqliteQuery(db.get(), sql, [&db](sqlite3*) { throw StoreError(db.prefix() + db.error()); }) {}

// The layout of server.db is counted in PRAGMA user_version: 0 is the first layout (logins
// without rights), 1 adds the administrator flag and the hash that an unknown login's
// password is checked against.

void createSchema(Db& db) {
    db.exec(
        "CREATE TABLE IF NOT EXISTS logins ("
        "  name TEXT PRIMARY KEY COLLATE NOCASE,"
        "  password_hash TEXT NOT NULL,"
        "  createdate TEXT NOT NULL,"
        "  is_admin INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS unknown_login ("
        "  password_hash TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS sysdtspackages ("
        "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
        "  name TEXT NOT NULL COLLATE NOCASE,"
        "  id TEXT NOT NULL,"
        "  versionid TEXT NOT NULL UNIQUE,"
        "  createdate TEXT NOT NULL,"
        "  owner TEXT NOT NULL,"
        "  packagedata BLOB NOT NULL);"
        "CREATE INDEX IF NOT EXISTS sysdtspackages_name ON sysdtspackages(name);"
        "PRAGMA user_version = 1;");
}

// The layout as the header of the database file counts it, read without SQLite, where the file
// alone holds the database (no -wal file beside it: nothing written is waiting there) and is
// a SQLite database; otherwise nothing. A reading that refuses a folder of the first layout so
// leaves even the files that SQLite would make beside a database in WAL mode unmade.
std::optional<int> layoutInHeader(const fs::path& file) {
    struct stat st{};
    if (::lstat((file.string() + "-wal").c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    unsigned char header[100];
    const ssize_t n = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return std::nullopt;
    // PRAGMA user_version: four bytes, big-endian, at offset 60.
    return static_cast<int>((std::uint32_t{header[60]} << 24) | (std::uint32_t{header[61]} << 16) |
                            (std::uint32_t{header[62]} << 8) | std::uint32_t{header[63]});
}

int schemaVersion(const Db& db) {
    Stmt q(db, "PRAGMA user_version");
    return q.step() ? std::stoi(q.text(0)) : 0;
}

// Brings a server folder of the first layout up to date, once, whichever process opens it
// first. The login that created the server becomes its administrator: `create` inserts it
// into the empty table and no command removes a login, so it holds the smallest rowid
// (creation dates could tie or follow a clock set back). Every other login stays a plain one.
void upgradeSchema(Db& db) {
    if (schemaVersion(db) >= 1) return;
    const std::string dummy = unknownLoginHash();  // the slow part, before the write lock
    db.exec("BEGIN IMMEDIATE");
    try {
        if (schemaVersion(db) < 1) {
            db.exec(
                "ALTER TABLE logins ADD COLUMN is_admin INTEGER NOT NULL DEFAULT 0;"
                "UPDATE logins SET is_admin = 1 WHERE rowid = (SELECT MIN(rowid) FROM logins);"
                "CREATE TABLE IF NOT EXISTS unknown_login (password_hash TEXT NOT NULL);");
            Stmt ins(db, "INSERT INTO unknown_login(password_hash) VALUES (?)");
            ins.bind(1, dummy).step();
            db.exec("PRAGMA user_version = 1");
        }
        db.exec("COMMIT");
    } catch (...) {
        db.rollback();
        throw;
    }
}

}  // namespace quarn::store
