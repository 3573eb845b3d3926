// The server's key file and the sealing of secrets with it (secrets.h).
#include "store/secrets.h"
#include "store/server_impl.h"
#include "files/owner_rights.h"

#include <sodium.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarn::store {

namespace fs = std::filesystem;

void writeKey(const fs::path& into, const fs::path& shown) {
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
}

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

Secrets::~Secrets() { sodium_memzero(key_.data(), key_.size()); }

std::string Secrets::seal(std::string_view plain) const {
    std::vector<unsigned char> buf(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = buf.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(buf.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, key_.data());
    std::string out(sodium_base64_ENCODED_LEN(buf.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), buf.data(), buf.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::string Secrets::unseal(std::string_view sealed) const {
    std::vector<unsigned char> buf(sealed.size());
    std::size_t len = 0;
    if (sodium_base642bin(buf.data(), buf.size(), sealed.data(), sealed.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        throw StoreError("a sealed secret of the stored package is damaged");
    std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   buf.data() + crypto_secretbox_NONCEBYTES, len - crypto_secretbox_NONCEBYTES,
                                   buf.data(), key_.data()) != 0)
        throw StoreError("a sealed secret of the stored package cannot be opened with this server's key");
    return plain;
}

dts::SecretCodec Secrets::codec() const {
    return {[this](std::string_view p) { return seal(p); }, [this](std::string_view s) { return unseal(s); }};
}

}  // namespace quarn::store
