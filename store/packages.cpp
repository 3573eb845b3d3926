// The packages on a server: their names, each save a new version with its owner, loading,
// listing and showing them, and the platform's calls that save and load them.
#include "store/server_impl.h"

#include <sodium.h>

#include <cstdio>

namespace quarn::store {

namespace {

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

// The SQL expression of the owner of the package that `name` names now: the login of its
// newest version that an administrator stored, otherwise the login that stored its first
// version. Names compare without regard to case (the column's collation), and so do logins.
std::string ownerOf(const std::string& name) {
    return "COALESCE((SELECT a.owner FROM sysdtspackages a JOIN logins l ON l.name = a.owner"
           " WHERE a.name = " + name + " AND l.is_admin = 1 ORDER BY a.seq DESC LIMIT 1),"
           " (SELECT f.owner FROM sysdtspackages f WHERE f.name = " + name + " ORDER BY f.seq LIMIT 1))";
}

}  // namespace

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

PackageInfo Server::savePackage(const dts::Object& package, const std::string& login, const std::string& password) {
    requireOpenedToWrite("savePackage");
    PackageInfo info;
    info.name = package.get("Name").asText();
    if (info.name.empty()) throw StoreError("cannot store a package without a name");
    if (const std::string why = whyNotAPackageName(info.name); !why.empty()) throw StoreError(notAName(why));
    const bool administrator = verifyLogin(login, password);
    const std::string data = dts::toJson(package, dts::SecretMode::Seal, impl_->secrets.codec()).dump();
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
        impl_->db.rollback();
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
        return dts::fromJson(dts::parseStored(data), impl_->secrets.codec());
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

}  // namespace quarn::store
