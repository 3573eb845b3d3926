// The server's key and the secrets sealed with it: the key file server.key, written once when
// the server is made and readable by its owner only, read before anything else of the folder;
// and the sealing and opening of a stored package's secret values with that key (libsodium's
// secretbox). Apart from the server's database, which never holds the key.
#pragma once

#include "model/package_json.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::store {

inline constexpr const char* kKeyFile = "server.key";

// Writes a new key into the folder `into` (StoreError naming the key file as `shown` names the
// folder).
void writeKey(const std::filesystem::path& into, const std::filesystem::path& shown);

// The key of a server folder. Each failure names the key file and why it cannot be used:
// missing, unreadable (with the system's reason), open to others, or not a key (StoreError).
std::vector<unsigned char> readKey(const std::filesystem::path& folder);

// A server's key, wiped from memory with it, and what seals and opens a secret with it.
class Secrets {
public:
    Secrets() = default;
    ~Secrets();
    Secrets(const Secrets&) = delete;
    Secrets& operator=(const Secrets&) = delete;

    void setKey(std::vector<unsigned char> key) { key_ = std::move(key); }
    std::string seal(std::string_view plain) const;
    // StoreError when the sealed text is damaged or was sealed with another key.
    std::string unseal(std::string_view sealed) const;
    // Sealing and opening, as the package's stored form takes them.
    dts::SecretCodec codec() const;

private:
    std::vector<unsigned char> key_;
};

}  // namespace quarn::store
