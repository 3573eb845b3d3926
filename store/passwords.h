// The logins' passwords: each stored as a salted, slow hash (libsodium's crypto_pwhash), and
// checked against it at the same cost whether the login exists or not; a login and password
// that this process verified once pass again without the slow hash. Apart from the logins
// themselves (logins.cpp) as the one place that touches a password.
#pragma once

#include <string>

namespace quarn::store {

// Starts libsodium, which the passwords and the sealed secrets use (StoreError when it cannot).
void initSodium();

// The hash of a password as a login stores it (StoreError when the hash finds no memory).
std::string hashPassword(const std::string& password);

// A hash of a random password that nobody knows, made like every login's hash: an unknown
// login's password is checked against it, so that it costs the same work as a wrong one.
std::string unknownLoginHash();

// Whether the password matches the stored hash of the login (or of the unknown login), or this
// process has found so before; StoreError, naming the login and `server`, when the check
// could not tell for want of memory.
bool passwordMatches(const std::string& login, const std::string& hash, const std::string& password,
                     const std::string& server);

}  // namespace quarn::store
