#include "store/server.h"
#include "tsql/sqlite_failure.h"
#include "tsql/sqlite_files.h"
#include "tsql/sqlite_setup.h"
#include "files/file_error.h"
#include "files/owner_rights.h"
#include "files/regular_file.h"

#include <sodium.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace quarn::store {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDbFile = "server.db";
constexpr const char* kKeyFile = "server.key";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

void initSodium() {
    static const int rc = sodium_init();
    if (rc < 0) throw StoreError("cannot start the crypto library (libsodium)");
}

// A small RAII wrapper over one SQLite connection and its statements.
class Db {
public:
    // How the file is opened: to read and write it, the same and made where it is missing, or
    // only to read it (SQLite writes nothing into it, and its journal mode stays as it is).
    enum class Mode { ReadWrite, Create, ReadOnly };
    // `shown`: the file as messages name it, where that is not the file opened (a server
    // folder being made under another name).
    Db(const fs::path& file, Mode mode, const fs::path& shown = {}) : file_(shown.empty() ? file : shown) {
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
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const char* sql) {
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
    sqlite3* get() const { return db_; }
    // SQLite's reason for what it has just refused, or the full file system that caused it.
    std::string error() const { return tsql::sqliteFailure(db_, file_); }
    // What an error of the server database begins with: the database and its file.
    std::string prefix() const { return "server database " + file_.string() + ": "; }

private:
    fs::path file_;
    sqlite3* db_ = nullptr;
};

class Stmt {
public:
    Stmt(const Db& db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db.get(), sql, -1, &st_, nullptr) != SQLITE_OK)
            throw StoreError(db.prefix() + db.error());
    }
    ~Stmt() { sqlite3_finalize(st_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, const std::string& s) {
        sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, int v) {
        sqlite3_bind_int(st_, i, v);
        return *this;
    }
    bool step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreError(db_.prefix() + db_.error());
    }
    std::string text(int col) const {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string();
    }

private:
    const Db& db_;
    sqlite3_stmt* st_ = nullptr;
};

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

std::string nowUtc() {
    auto now = std::chrono::system_clock::now();
    auto secs = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

// A random id in the usual 8-4-4-4-12 form of the platform's GUIDs.
std::string newGuid() {
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char out[40];
    std::snprintf(out, sizeof out,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

// The memory that the password hash works in, as its lines name it ("64 MiB").
std::string hashMemory(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string hashPassword(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw StoreError("cannot hash the password: out of memory (the password hash needs " +
                         hashMemory(crypto_pwhash_MEMLIMIT_INTERACTIVE) + ")");
    return out;
}

// The memory that checking a password against the stored hash works in: the hash's own
// "m=" (in KiB), or what every hash here is made with.
std::size_t verifyMemory(const std::string& hash) {
    const auto at = hash.find("$m=");
    if (at != std::string::npos) {
        std::size_t kib = 0;
        for (std::size_t i = at + 3; i < hash.size() && hash[i] >= '0' && hash[i] <= '9' && kib < (std::size_t{1} << 40); ++i)
            kib = kib * 10 + static_cast<std::size_t>(hash[i] - '0');
        if (kib > 0) return kib << 10;
    }
    return crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

// Whether the machine gives this process `bytes` of memory at once, as the password hash
// asks for it: taken and given back, never touched.
bool memoryAvailable(std::size_t bytes) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    ::munmap(block, bytes);
    return true;
}

// A hash of a random password that nobody knows, made like every login's hash: an unknown
// login's password is checked against it, so that it costs the same work as a wrong one.
std::string unknownLoginHash() {
    unsigned char secret[32];
    randombytes_buf(secret, sizeof secret);
    std::string password(reinterpret_cast<const char*>(secret), sizeof secret);
    sodium_memzero(secret, sizeof secret);
    std::string hash = hashPassword(password);
    sodium_memzero(password.data(), password.size());
    return hash;
}

std::atomic<unsigned long> verifications{0};

// The logins whose password this process has verified, so that a run whose connections
// name the same login many times pays the slow hash once. An entry is a keyed digest of
// the login as given, the stored hash and the password (the password is not kept): a
// changed password has another stored hash and misses. The digests are compared in
// constant time, all of them each time; a password that fails is never entered.
class VerifiedLogins {
public:
    using Digest = std::array<unsigned char, crypto_generichash_BYTES>;

    static VerifiedLogins& instance() {
        static VerifiedLogins verified;
        return verified;
    }
    Digest digest(const std::string& login, const std::string& hash, const std::string& password) const {
        crypto_generichash_state state;
        crypto_generichash_init(&state, key_.data(), key_.size(), crypto_generichash_BYTES);
        for (const std::string* part : {&login, &hash, &password}) {
            const std::uint64_t size = part->size();
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&size), sizeof size);
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(part->data()), part->size());
        }
        Digest d;
        crypto_generichash_final(&state, d.data(), d.size());
        sodium_memzero(&state, sizeof state);
        return d;
    }
    bool contains(const Digest& d) const {
        std::lock_guard lock(mutex_);
        bool found = false;
        for (const Digest& e : entries_) found |= sodium_memcmp(e.data(), d.data(), d.size()) == 0;
        return found;
    }
    void add(const Digest& d) {
        std::lock_guard lock(mutex_);
        if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin());
        entries_.push_back(d);
    }

private:
    static constexpr std::size_t kMaxEntries = 64;
    VerifiedLogins() { randombytes_buf(key_.data(), key_.size()); }
    std::array<unsigned char, crypto_generichash_KEYBYTES> key_;
    mutable std::mutex mutex_;
    std::vector<Digest> entries_;
};

// Verifies the password against the stored hash, or finds that this process has done so.
// A check that fails tells a wrong password from a hash that found no memory by asking for
// that memory once more: the library answers both alike. A wrong password and an unknown
// login pay that alike too.
bool passwordMatches(const std::string& login, const std::string& hash, const std::string& password,
                     const std::string& server) {
    VerifiedLogins& verified = VerifiedLogins::instance();
    const VerifiedLogins::Digest d = verified.digest(login, hash, password);
    if (verified.contains(d)) return true;
    verifications.fetch_add(1, std::memory_order_relaxed);
    if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0) {
        if (const std::size_t needed = verifyMemory(hash); !memoryAvailable(needed))
            throw StoreError("cannot check the password of login " + quoted(login) + " on server " + quoted(server) +
                             ": out of memory (the password hash needs " + hashMemory(needed) + ")");
        return false;
    }
    verified.add(d);
    return true;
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
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The SQL expression of the owner of the package that `name` names now: the login of its
// newest version that an administrator stored, otherwise the login that stored its first
// version. Names compare without regard to case (the column's collation), and so do logins.
std::string ownerOf(const std::string& name) {
    return "COALESCE((SELECT a.owner FROM sysdtspackages a JOIN logins l ON l.name = a.owner"
           " WHERE a.name = " + name + " AND l.is_admin = 1 ORDER BY a.seq DESC LIMIT 1),"
           " (SELECT f.owner FROM sysdtspackages f WHERE f.name = " + name + " ORDER BY f.seq LIMIT 1))";
}

void validateLoginName(const std::string& login) {
    if (login.empty()) throw StoreError("a login name must not be empty");
    for (unsigned char c : login)
        if (c < 0x20 || c == 0x7f) throw StoreError("login name " + quoted(login) + " holds a control character");
}

}  // namespace

struct Server::Impl {
    Impl(const fs::path& folder, Opening openedTo)
        : db(folder / kDbFile, openedTo == Opening::ToRead ? Db::Mode::ReadOnly : Db::Mode::ReadWrite),
          opening(openedTo) {}
    Db db;
    Opening opening;
    std::vector<unsigned char> key;
    std::string unknownLoginHash;

    std::string seal(std::string_view plain) const {
        std::vector<unsigned char> buf(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
        unsigned char* nonce = buf.data();
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(buf.data() + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, key.data());
        std::string out(sodium_base64_ENCODED_LEN(buf.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(out.data(), out.size(), buf.data(), buf.size(), sodium_base64_VARIANT_ORIGINAL);
        out.resize(std::char_traits<char>::length(out.c_str()));
        return out;
    }

    std::string unseal(std::string_view sealed) const {
        std::vector<unsigned char> buf(sealed.size());
        std::size_t len = 0;
        if (sodium_base642bin(buf.data(), buf.size(), sealed.data(), sealed.size(), nullptr, &len, nullptr,
                              sodium_base64_VARIANT_ORIGINAL) != 0 ||
            len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
            throw StoreError("a sealed secret of the stored package is damaged");
        std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                       buf.data() + crypto_secretbox_NONCEBYTES, len - crypto_secretbox_NONCEBYTES,
                                       buf.data(), key.data()) != 0)
            throw StoreError("a sealed secret of the stored package cannot be opened with this server's key");
        return plain;
    }

    dts::SecretCodec codec() const {
        return {[this](std::string_view p) { return seal(p); }, [this](std::string_view s) { return unseal(s); }};
    }
};

void Server::checkLoginName(const std::string& login) { validateLoginName(login); }

std::string Server::whyNotAPackageName(const std::string& name) {
    if (name.empty()) return "is empty";
    if (name == "." || name == "..") return "is '" + name + "'";
    if (name.find('/') != std::string::npos) return "holds '/'";
    if (name.find('\\') != std::string::npos) return "holds '\\'";
    if (name.find('\0') != std::string::npos) return "holds a NUL character";
    return {};
}

namespace {

// The rest of the line that refuses a package of a name that is no name.
std::string notAName(const std::string& why) {
    return "its name " + why + ", and a package name is a name, never a path (its log folder is named after it)";
}

// Refuses to run the package of that name, when the name is no package name.
void requireRunnableName(const std::string& name) {
    if (const std::string why = Server::whyNotAPackageName(name); !why.empty())
        throw StoreError("package " + quoted(name) + " was not run: " + notAName(why));
}

}  // namespace

void Server::checkCanCreate(const fs::path& folder, const std::string& login) {
    validateLoginName(login);
    std::error_code ec;
    if (fs::exists(folder, ec) && (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec)))
        throw StoreError("cannot create server " + quoted(folder.string()) +
                         ": the path exists and is not an empty folder");
}

namespace {

// Makes the content of a new server in the empty folder `into`: its databases folder, its key,
// and its database with its tables and first login, closed again. `shown`: the server folder
// as messages name it.
void makeServer(const fs::path& into, const fs::path& shown, const std::string& login, const std::string& password) {
    if (const int e = files::makeFolder(into / "databases"); e != 0)
        throw StoreError("its folder " + (shown / "databases").string() + " could not be made: " + std::strerror(e));

    unsigned char key[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(key);
    const int fd = ::open((into / kKeyFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : 0;
    // Mode 600 whatever the umask: readable by its owner, by no one else.
    if (fd >= 0 && !files::giveOwnerRights(fd)) error = errno;
    if (fd >= 0 && !error) {
        if (::write(fd, key, sizeof key) != static_cast<ssize_t>(sizeof key)) error = errno ? errno : ENOSPC;
        if (!error && ::fsync(fd) != 0) error = errno;
        if (::close(fd) != 0 && !error) error = errno;
    }
    sodium_memzero(key, sizeof key);
    if (error)
        throw StoreError("its key file " + (shown / kKeyFile).string() + " could not be written: " + std::strerror(error));

    // Made before SQLite opens it, with its owner's rights whatever the umask (SQLite makes the
    // database's -wal and -shm files with the database's mode).
    if (const int e = files::makeFileIfMissing(into / kDbFile); e != 0)
        throw StoreError("its file " + (shown / kDbFile).string() + " could not be made: " + files::fileError(into / kDbFile, e));
    Db db(into / kDbFile, Db::Mode::Create, shown / kDbFile);
    createSchema(db);
    Stmt dummy(db, "INSERT INTO unknown_login(password_hash) VALUES (?)");
    dummy.bind(1, unknownLoginHash()).step();
    // The login that creates the server is its administrator.
    Stmt ins(db, "INSERT INTO logins(name, password_hash, createdate, is_admin) VALUES (?, ?, ?, 1)");
    ins.bind(1, login).bind(2, hashPassword(password)).bind(3, nowUtc()).step();
}

}  // namespace

void Server::create(const fs::path& folder, const std::string& login, const std::string& password) {
    initSodium();
    checkCanCreate(folder, login);
    auto cannot = [&](const std::string& why) {
        return StoreError("cannot create server " + quoted(folder.string()) + ": " + why);
    };
    const fs::path target = folder.has_filename() ? folder : folder.parent_path();
    std::error_code ec;
    const bool existed = fs::exists(target, ec);
    // A server folder is made whole or not at all. A new one is made under a name of its own
    // beside its place and renamed into it once complete, so that no half-made server stands at
    // the path at any moment; an empty folder that the caller gave is filled in place, and
    // emptied again when that fails.
    fs::path building = target;
    if (existed) {
        fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace, ec);
    } else {
        const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
        if (!fs::exists(parent, ec))
            if (const std::error_code made = files::makeFolders(parent)) throw cannot(made.message());
        std::string name = (parent / ("." + target.filename().string() + ".being-made-XXXXXX")).string();
        if (!::mkdtemp(name.data())) throw cannot(std::string("its folder could not be made: ") + std::strerror(errno));
        building = name;
        // Mode 700 whatever the umask, as mkdtemp means it.
        if (::chmod(building.c_str(), 0700) != 0) {
            const int error = errno;
            fs::remove(building, ec);
            throw cannot(std::string("its folder could not be made: ") + std::strerror(error));
        }
        // SQLite opens a database only by a path of limited length: where the name of its own
        // is too long for server.db and the folder's place is not, the folder is made at its
        // place and filled there (and removed again when that fails).
        if (!tsql::pathTooLongForSqlite(building / kDbFile).empty() && tsql::pathTooLongForSqlite(target / kDbFile).empty()) {
            fs::remove(building, ec);
            if (const int e = files::makeFolder(target, 0700); e != 0)
                throw cannot(std::string("its folder could not be made: ") + std::strerror(e));
            building = target;
        }
    }
    try {
        makeServer(building, target, login, password);
        if (!existed && building != target && ::rename(building.c_str(), target.c_str()) != 0)
            throw StoreError(std::string("the finished folder could not take its name: ") + std::strerror(errno));
    } catch (const std::exception& e) {
        if (existed) {
            for (fs::directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec)) {
                std::error_code ignored;
                fs::remove_all(it->path(), ignored);
            }
        } else {
            fs::remove_all(building, ec);
        }
        throw cannot(e.what());
    }
}

namespace {

// The key of a server folder, read before anything else of the folder is touched. Each
// line names the key file and why it cannot be used: missing, unreadable (with the
// system's reason), open to others, or not a key.
std::vector<unsigned char> readKey(const fs::path& folder) {
    const fs::path keyFile = folder / kKeyFile;
    const std::string where = "server " + quoted(folder.string()) + ": its key file " + keyFile.string();
    const std::string travels = " (the key travels with the folder: see the README's backup section)";
    const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) throw StoreError(where + " is missing" + travels);
        throw StoreError(where + " cannot be read: " + std::strerror(error) + travels);
    }
    std::vector<unsigned char> key(crypto_secretbox_KEYBYTES);
    struct stat st{};
    std::string problem;
    if (::fstat(fd, &st) != 0) {
        problem = std::string(" cannot be read: ") + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = " cannot be read: it is not a regular file";
    } else if ((st.st_mode & 077) != 0) {
        ::close(fd);
        throw StoreError("server " + quoted(folder.string()) +
                         " refused: its key file must be readable by its owner only (chmod 600 " + keyFile.string() +
                         ")");
    } else {
        // A key is exactly its bytes: a file of another length is no key that create wrote.
        std::size_t got = 0;
        unsigned char extra = 0;
        while (problem.empty() && got <= key.size()) {
            unsigned char* into = got < key.size() ? key.data() + got : &extra;
            const ssize_t n = ::read(fd, into, got < key.size() ? key.size() - got : 1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) problem = std::string(" cannot be read: ") + std::strerror(errno);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (problem.empty() && got != key.size())
            problem = " is damaged: it holds " +
                      (got > key.size() ? "more than " + std::to_string(key.size()) : std::to_string(got)) +
                      " bytes, not the " + std::to_string(key.size()) + " of a key";
    }
    ::close(fd);
    if (!problem.empty()) {
        sodium_memzero(key.data(), key.size());
        throw StoreError(where + problem + travels);
    }
    return key;
}

}  // namespace

Server::Server(const fs::path& folder, Opening opening) : folder_(folder), impl_(nullptr) {
    initSodium();
    // SQLite would write through a link in the place of the server's database or of a file that
    // it keeps beside it: such a folder is refused, and the link left as it is.
    for (const char* beside : {"", "-wal", "-shm", "-journal"}) {
        const std::string path = (folder / kDbFile).string() + beside;
        if (const std::string why = files::whyNotARegularFile(path); !why.empty())
            throw StoreError("server " + quoted(folder.string()) + " refused: its file " + path + " cannot be used: " + why);
    }
    std::error_code ec;
    if (!fs::is_regular_file(folder / kDbFile, ec)) {
        // Another login's folder of mode 700 is there, but this user may not look into it.
        if (const std::string denied = files::folderDenied(folder / kDbFile); !denied.empty())
            throw StoreError("server " + quoted(folder.string()) + " cannot be read: " + denied);
        throw StoreError("server " + quoted(folder.string()) + " does not exist (no server folder at that path)");
    }
    std::vector<unsigned char> key = readKey(folder);
    try {
        const auto firstLayout = [&] {
            return StoreError("server " + quoted(folder.string()) +
                             " was made before logins had rights (the store's first layout) and must be brought up "
                             "to date before it can be read, which a reading does not do: open it once with a "
                             "command that writes it (quarn_server add-login, create-db or query, quarn_run, or a "
                             "generator), and it is brought up to date");
        };
        if (opening == Opening::ToRead)
            if (const auto layout = layoutInHeader(folder / kDbFile); layout && *layout < 1) throw firstLayout();
        auto impl = std::make_unique<Impl>(folder, opening);
        if (opening == Opening::ToWrite)
            upgradeSchema(impl->db);
        else if (schemaVersion(impl->db) < 1)
            throw firstLayout();
        {
            Stmt q(impl->db, "SELECT password_hash FROM unknown_login LIMIT 1");
            if (!q.step()) throw StoreError("server " + quoted(folder.string()) + ": its login table is damaged");
            impl->unknownLoginHash = q.text(0);
        }
        impl->key = std::move(key);
        impl_ = impl.release();
    } catch (...) {
        sodium_memzero(key.data(), key.size());
        throw;
    }
}

Server::~Server() {
    if (impl_) sodium_memzero(impl_->key.data(), impl_->key.size());
    delete impl_;
}

bool Server::verifyLogin(const std::string& login, const std::string& password) const {
    Stmt q(impl_->db, "SELECT password_hash, is_admin FROM logins WHERE name = ?");
    q.bind(1, login);
    const bool known = q.step();
    // An unknown login costs the same work as a wrong password, and gets the same answer as
    // a server gives it: neither the time nor the message tells which logins exist.
    const bool matches =
        passwordMatches(login, known ? q.text(0) : impl_->unknownLoginHash, password, folder_.string());
    if (!known || !matches)
        throw StoreError("login failed for user " + quoted(login) + " on server " + quoted(folder_.string()));
    return q.text(1) == "1";
}

void Server::checkLogin(const std::string& login, const std::string& password) const { verifyLogin(login, password); }

void Server::checkAdministrator(const std::string& login, const std::string& password,
                                const std::string& action) const {
    if (!verifyLogin(login, password))
        throw StoreError("login " + quoted(login) + " may not " + action + " on server " + quoted(folder_.string()) +
                         ": only an administrator may");
}

void Server::requireOpenedToWrite(const char* member) const {
    if (impl_->opening != Opening::ToWrite)
        throw std::logic_error(std::string("Server::") + member + " on server " + quoted(folder_.string()) +
                               ", which was opened to read it");
}

void Server::addLogin(const std::string& asLogin, const std::string& asPassword, const std::string& newLogin,
                      const std::string& newPassword, bool administrator) {
    requireOpenedToWrite("addLogin");
    checkAdministrator(asLogin, asPassword, "add logins");
    validateLoginName(newLogin);
    Stmt exists(impl_->db, "SELECT 1 FROM logins WHERE name = ?");
    exists.bind(1, newLogin);
    if (exists.step()) throw StoreError("cannot add login " + quoted(newLogin) + ": it exists already");
    Stmt ins(impl_->db, "INSERT INTO logins(name, password_hash, createdate, is_admin) VALUES (?, ?, ?, ?)");
    ins.bind(1, newLogin).bind(2, hashPassword(newPassword)).bind(3, nowUtc()).bind(4, administrator ? 1 : 0).step();
}

PackageInfo Server::savePackage(const dts::Object& package, const std::string& login, const std::string& password) {
    requireOpenedToWrite("savePackage");
    PackageInfo info;
    info.name = package.get("Name").asText();
    if (info.name.empty()) throw StoreError("cannot store a package without a name");
    if (const std::string why = whyNotAPackageName(info.name); !why.empty()) throw StoreError(notAName(why));
    const bool administrator = verifyLogin(login, password);
    const std::string data = dts::toJson(package, dts::SecretMode::Seal, impl_->codec()).dump();
    info.versionId = newGuid();
    info.owner = info.storedBy = login;

    impl_->db.exec("BEGIN IMMEDIATE");
    try {
        // A package belongs to the login that stored its first version, until an administrator
        // stores a version of it: that administrator owns it from then on. Only its owner or an
        // administrator stores another version. The names compare as a load finds them,
        // without regard to case, and so do the logins.
        Stmt current(impl_->db, ("SELECT owner, owner = ?1 COLLATE NOCASE FROM (SELECT " + ownerOf("?2") +
                                 " AS owner) WHERE owner IS NOT NULL").c_str());
        const std::string& name = info.name;
        current.bind(1, login).bind(2, name);
        if (current.step() && current.text(1) != "1") {
            if (!administrator)
                throw StoreError("login " + quoted(login) + " may not store a new version of package " + quoted(name) +
                                 " on server " + quoted(folder_.string()) + ": it belongs to login " +
                                 quoted(current.text(0)) + ", and only its owner or an administrator may");
            info.previousOwner = current.text(0);
        }
        Stmt prev(impl_->db, "SELECT id FROM sysdtspackages WHERE name = ? ORDER BY seq DESC LIMIT 1");
        prev.bind(1, info.name);
        info.id = prev.step() ? prev.text(0) : newGuid();
        info.createDate = nowUtc();
        Stmt ins(impl_->db,
                 "INSERT INTO sysdtspackages(name, id, versionid, createdate, owner, packagedata) "
                 "VALUES (?, ?, ?, ?, ?, ?)");
        ins.bind(1, info.name).bind(2, info.id).bind(3, info.versionId).bind(4, info.createDate).bind(5, login);
        ins.bind(6, data).step();
        impl_->db.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(impl_->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return info;
}

dts::ObjectPtr Server::loadPackage(const std::string& name, const std::string& login,
                                   const std::string& password) const {
    requireRunnableName(name);
    checkLogin(login, password);
    Stmt q(impl_->db, "SELECT packagedata FROM sysdtspackages WHERE name = ? ORDER BY seq DESC LIMIT 1");
    q.bind(1, name);
    if (!q.step())
        throw StoreError("package " + quoted(name) + " does not exist on server " + quoted(folder_.string()));
    auto package = readStored(name, q.text(0));
    // The name that the run goes by (its lock, its summary) is the one stored in the package.
    requireRunnableName(package->get("Name").asText());
    return package;
}

void Server::requirePackage(const std::string& name) const {
    requireRunnableName(name);
    Stmt q(impl_->db, "SELECT 1 FROM sysdtspackages WHERE name = ? LIMIT 1");
    q.bind(1, name);
    if (!q.step())
        throw StoreError("package " + quoted(name) + " does not exist on server " + quoted(folder_.string()));
}

dts::ObjectPtr Server::readStored(const std::string& name, const std::string& data) const {
    try {
        return dts::fromJson(dts::parseStored(data), impl_->codec());
    } catch (const dts::DamagedPackage& e) {
        throw StoreError("package " + quoted(name) + " on server " + quoted(folder_.string()) +
                         " is damaged: " + e.reason());
    } catch (const StoreError& e) {
        throw StoreError("package " + quoted(name) + " on server " + quoted(folder_.string()) +
                         " cannot be read: " + e.what());
    }
}

std::vector<PackageInfo> Server::listPackages() const {
    // The owner once each version was stored, as ownerOf tells it, in one pass over the
    // versions in order: `admins` counts a package's versions stored by an administrator up to
    // each one, and the first version of each such run is the administrator's version that
    // owns it (before the first, the package's first version). A query per version would read
    // every earlier version of its package again.
    Stmt q(impl_->db,
           "SELECT name, id, versionid, createdate,"
           " FIRST_VALUE(owner) OVER (PARTITION BY name, admins ORDER BY seq), owner FROM ("
           "  SELECT p.seq, p.name, p.id, p.versionid, p.createdate, p.owner,"
           "   COUNT(l.name) OVER (PARTITION BY p.name ORDER BY p.seq ROWS UNBOUNDED PRECEDING) AS admins"
           "  FROM sysdtspackages p LEFT JOIN logins l ON l.name = p.owner AND l.is_admin = 1)"
           " ORDER BY name, seq");
    std::vector<PackageInfo> out;
    while (q.step()) out.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5), ""});
    return out;
}

dts::Json Server::showPackage(const std::string& name, const std::optional<std::string>& versionId) const {
    std::string data;
    if (versionId) {
        Stmt q(impl_->db, "SELECT packagedata FROM sysdtspackages WHERE name = ? AND versionid = ?");
        q.bind(1, name).bind(2, *versionId);
        if (!q.step())
            throw StoreError("package " + quoted(name) + " has no version " + quoted(*versionId) + " on server " +
                             quoted(folder_.string()));
        data = q.text(0);
    } else {
        Stmt q(impl_->db, "SELECT packagedata FROM sysdtspackages WHERE name = ? ORDER BY seq DESC LIMIT 1");
        q.bind(1, name);
        if (!q.step())
            throw StoreError("package " + quoted(name) + " does not exist on server " + quoted(folder_.string()));
        data = q.text(0);
    }
    // Read back and written again without the sealed values: nothing secret leaves the store.
    auto pkg = readStored(name, data);
    return dts::toJson(*pkg, dts::SecretMode::Mask, {});
}

PackageInfo SaveToSQLServer(const dts::Object& package, const std::string& server, const std::string& login,
                     const std::string& password, int storageFlags, const std::string& /*ownerPassword*/,
                     const std::string& /*operatorPassword*/, const std::string& /*categoryId*/,
                     const dts::Value& /*hostStorage*/, bool /*reusePasswords*/) {
    if (storageFlags != 0)
        throw StoreError("SaveToSQLServer: only a server login (storage flags 0) is available here");
    return Server(server).savePackage(package, login, password);
}

dts::ObjectPtr LoadFromSQLServer(const std::string& server, const std::string& login, const std::string& password,
                                 int storageFlags, const std::string& /*packagePassword*/,
                                 const std::string& /*packageGuid*/, const std::string& /*packageVersionGuid*/,
                                 const std::string& packageName) {
    if (storageFlags != 0)
        throw StoreError("LoadFromSQLServer: only a server login (storage flags 0) is available here");
    return Server(server, Server::Opening::ToRead).loadPackage(packageName, login, password);
}

unsigned long passwordHashVerifications() { return verifications.load(std::memory_order_relaxed); }

}  // namespace quarn::store
