// The passwords' hashes and their checks (passwords.h).
#include "store/passwords.h"
#include "store/server_impl.h"

#include <sodium.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quarn::store {

void initSodium() {
    static const int rc = sodium_init();
    if (rc < 0) throw StoreError("cannot start the crypto library (libsodium)");
}

namespace {

// The memory that the password hash works in, as its lines name it ("64 MiB").
std::string hashMemory(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

std::string hashPassword(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw StoreError("cannot hash the password: out of memory (the password hash needs " +
                         hashMemory(crypto_pwhash_MEMLIMIT_INTERACTIVE) + ")");
    return out;
}

namespace {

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

}  // namespace

std::string unknownLoginHash() {
    unsigned char secret[32];
    randombytes_buf(secret, sizeof secret);
    std::string password(reinterpret_cast<const char*>(secret), sizeof secret);
    sodium_memzero(secret, sizeof secret);
    std::string hash = hashPassword(password);
    sodium_memzero(password.data(), password.size());
    return hash;
}

namespace {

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

}  // namespace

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

unsigned long passwordHashVerifications() { return verifications.load(std::memory_order_relaxed); }

}  // namespace quarn::store
