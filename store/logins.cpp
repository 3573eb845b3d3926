// The server's logins: their names, their passwords checked (passwords.h), the rights of an
// administrator, and the adding of a login.
#include "store/passwords.h"
#include "store/server_impl.h"

namespace quarn::store {

void validateLoginName(const std::string& login) {
    if (login.empty()) throw StoreError("a login name must not be empty");
    for (unsigned char c : login)
        if (c < 0x20 || c == 0x7f) throw StoreError("login name " + quoted(login) + " holds a control character");
}

void Server::checkLoginName(const std::string& login) { validateLoginName(login); }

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

}  // namespace quarn::store
