#pragma once
// The embedded server: a folder that stores packages and databases.
//
//   SERVER/server.db      logins (salted, slow password hashes; administrator or not) and the
//                         package table
//   SERVER/server.key     the key that seals secrets in stored packages (owner-only)
//   SERVER/databases/     the server's databases, one SQLite file each
//   SERVER/locks/         one file per package that has run: the lock of its runs; and the
//                         nights' lock (run_lock.h)
//
// The server name that packages and commands use is the folder's path.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/object.h"
#include "model/package_json.h"

namespace quarn::store {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PackageInfo {
    std::string name;
    std::string id;         // the package's id, kept across its versions
    std::string versionId;  // new with every save
    std::string createDate; // UTC, "YYYY-MM-DD HH:MM:SS.mmm"
    std::string owner;      // the package's owner once this version was stored
    std::string storedBy;   // the login that saved this version
    // savePackage: the owner before this version, when an administrator's version took the
    // package from another login; otherwise empty.
    std::string previousOwner;
};

class Server {
public:
    // Creates a server folder with its first login, the server's administrator. The folder
    // must not exist or be empty. It is made whole or not at all: a folder that did not exist
    // is made under another name beside it and takes its name once complete; an empty one is
    // left empty again when the making fails (a full disk, say).
    static void create(const std::filesystem::path& folder, const std::string& login, const std::string& password);
    // What create checks before it writes anything, for a caller to check before it asks for the
    // password: the login's name, and a path that is missing or an empty folder (StoreError).
    static void checkCanCreate(const std::filesystem::path& folder, const std::string& login);
    // A login's name: not empty, no control character (StoreError).
    static void checkLoginName(const std::string& login);
    // A package name is a name, never a path: the package's log folder is named after it below
    // its log folder (/LOG). Why the name cannot be one, as the end of a sentence about it
    // ("holds '/'", "is '..'", "is empty"); empty when it can. A package of such a name is
    // neither stored (StoreError "its name holds ..., and a package name is a name, never a
    // path ...") nor loaded or run ("package '...' was not run: its name holds ...").
    static std::string whyNotAPackageName(const std::string& name);
    // What a command opens a server folder for. To write it (store packages, add logins, run
    // packages there): a folder written before logins had rights is brought up to date first.
    // To read it (load, list or show packages, check a login): SQLite opens server.db read-only
    // and nothing of the folder is written or brought up to date; a folder of that first layout
    // is refused, naming it and the commands that bring it up to date, as it cannot be read
    // before. (Of a database in WAL mode, SQLite may make its -wal and -shm files beside it, as
    // any reader does; they hold nothing of the folder's own.)
    enum class Opening { ToWrite, ToRead };
    // Opens an existing server folder (StoreError when there is none at that path, and when its
    // key file is missing, cannot be read, may be read by others or is no key). Opened to
    // write, a folder written before logins had rights is brought up to date: its first login
    // becomes its administrator, the others plain logins.
    explicit Server(const std::filesystem::path& folder, Opening opening = Opening::ToWrite);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // Throws StoreError "login failed for user '...'" unless the password is right. An unknown
    // login gets the same message after the same work (one password hash verified). A login
    // and password that this process verified before against the same stored hash pass
    // without a second hash.
    // Every login may load and run packages, store packages of its own and query the
    // databases.
    void checkLogin(const std::string& login, const std::string& password) const;
    // As checkLogin, and then throws StoreError "login '...' may not <action> ..." unless
    // the login is an administrator. Only administrators add logins and create databases.
    void checkAdministrator(const std::string& login, const std::string& password, const std::string& action) const;
    // Adds a login, an administrator when `administrator` is set; the caller authenticates
    // as an administrator first.
    void addLogin(const std::string& asLogin, const std::string& asPassword, const std::string& newLogin,
                  const std::string& newPassword, bool administrator = false);

    // Stores the package under its Name as a new version, in one transaction. A package
    // belongs to the login that stored its first version, until an administrator stores a
    // version of it: that administrator owns it from then on (previousOwner names the login
    // that the package passed from, when it was another one). Names compare without regard to
    // case. Another version is stored by the owner or an administrator only; anyone else gets
    // StoreError "login '...' may not store a new version of package '...' ...", naming the
    // owner, and nothing is stored.
    PackageInfo savePackage(const dts::Object& package, const std::string& login, const std::string& password);
    // The newest version of the package of that name (names compared without regard to case).
    // A stored document that cannot be read back (not a package document, nested deeper than
    // dts::kMaxDocumentDepth, a number beyond its type) is StoreError
    // "package '...' on server '...' is damaged: ...".
    dts::ObjectPtr loadPackage(const std::string& name, const std::string& login, const std::string& password) const;
    // Throws StoreError "package '...' does not exist on server '...'" as loadPackage does, without
    // a login: the names of the stored packages are no secret (listPackages shows them).
    void requirePackage(const std::string& name) const;

    // Every stored version, by name and then in the order stored, each with the package's owner
    // once it was stored (the newest version's: the owner now).
    std::vector<PackageInfo> listPackages() const;
    // The stored document of the newest version (or of the version given), secrets masked;
    // a damaged one is reported as loadPackage reports it.
    dts::Json showPackage(const std::string& name, const std::optional<std::string>& versionId = {}) const;

private:
    // The login's administrator flag, after its password was verified (StoreError as checkLogin).
    bool verifyLogin(const std::string& login, const std::string& password) const;
    // Throws std::logic_error when the folder was opened to read it: the members that write
    // are for a folder opened to write.
    void requireOpenedToWrite(const char* member) const;
    // A stored version read back into a package, its damage reported naming the package.
    dts::ObjectPtr readStored(const std::string& name, const std::string& data) const;

    struct Impl;
    std::filesystem::path folder_;
    Impl* impl_;
};

// How many password hashes this process has verified: one for every login checked, whether
// the login exists or not, except a login and password verified before.
unsigned long passwordHashVerifications();

// The platform's calls, as the generators and the package scripts make them.
// Stores the package as Server::savePackage does.
PackageInfo SaveToSQLServer(const dts::Object& package, const std::string& server, const std::string& login,
                     const std::string& password, int storageFlags, const std::string& ownerPassword,
                     const std::string& operatorPassword, const std::string& categoryId,
                     const dts::Value& hostStorage, bool reusePasswords);

// Loads the package as Server::loadPackage does, the server folder opened to read it.
dts::ObjectPtr LoadFromSQLServer(const std::string& server, const std::string& login, const std::string& password,
                                 int storageFlags, const std::string& packagePassword,
                                 const std::string& packageGuid, const std::string& packageVersionGuid,
                                 const std::string& packageName);

}  // namespace quarn::store
