/*
 * Wraps OpenSSL for Ed25519 keys and signatures, SHA-256 and hex text. A private key is held as
 * its 32-byte seed, and the OpenSSL key object is rebuilt from it for each signature, public key
 * or PEM text. Bad input from outside gives false or nullopt, while a failure inside OpenSSL when
 * making, using or writing a key, or when hashing, throws.
 */
#include "OstrelPlatform/Ed25519.hpp"

#include <fcntl.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::platform {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// Never returns null, so callers can use the result unchecked.
Key privateKey(const Ed25519Seed& seed) {
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    if (!key) {
        throw std::runtime_error("The signing key could not be made.");
    }
    return key;
}

} // namespace

// A wrong length, a malformed key and a signature that does not match all give the same false.
bool ed25519Verify(const Ed25519PublicKey& publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature) {
    if (signature.size() != 64) {
        return false;
    }
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    DigestContext context(EVP_MD_CTX_new());
    // No digest is named because Ed25519 hashes the message itself; OpenSSL therefore takes the
    // whole message in one call, not in updates.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

Ed25519PrivateKey Ed25519PrivateKey::generate() {
    Ed25519Seed seed{};
    if (RAND_bytes(seed.data(), static_cast<int>(seed.size())) != 1) {
        throw std::runtime_error("No random bytes are available for a new key.");
    }
    Ed25519PrivateKey key(seed);
    // The key object now holds its own copy, so the local seed is wiped before its stack memory is
    // reused.
    OPENSSL_cleanse(seed.data(), seed.size());
    return key;
}

std::optional<Ed25519PrivateKey> Ed25519PrivateKey::fromSeed(std::span<const std::uint8_t> seed) {
    if (seed.size() != 32) {
        return std::nullopt;
    }
    Ed25519Seed bytes{};
    std::copy(seed.begin(), seed.end(), bytes.begin());
    return Ed25519PrivateKey(bytes);
}

// Opens first and then checks the open descriptor, so the type, mode and size examined belong to
// the very file that is read. On failure `error` gets a text for the user and the result is
// nullopt.
std::optional<Ed25519PrivateKey> Ed25519PrivateKey::readPemFile(const std::string& path, std::string& error) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; the regular file test
    // below then refuses it. O_NOFOLLOW refuses a link as the last path component.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "The private key “" + path + "” could not be opened.";
        return std::nullopt;
    }
    struct stat status {};
    std::string text;
    bool readable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= 64 * 1024;
    // Any group or other permission bit is enough to refuse: 0640 & 0077 leaves 0040, while 0600
    // leaves 0.
    if (readable && (status.st_mode & 0077) != 0) {
        ::close(fd);
        error = "The private key “" + path + "” can be read by others; make it private (chmod 600) first.";
        return std::nullopt;
    }
    if (readable) {
        text.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            // A read of 0 means the file ended before the size fstat gave, so the text would be
            // incomplete.
            if (n <= 0) {
                readable = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!readable) {
        error = "The private key “" + path + "” is not a readable regular file.";
        return std::nullopt;
    }
    Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // The PEM text holds the secret, so it is wiped as soon as it is parsed, before any return
    // below.
    OPENSSL_cleanse(text.data(), text.size());
    Ed25519Seed seed{};
    std::size_t length = seed.size();
    // PEM can hold other key types, such as RSA, so the type is checked before the raw seed is
    // taken. `length` goes in as the buffer's capacity and comes back as the bytes written.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519 ||
        EVP_PKEY_get_raw_private_key(key.get(), seed.data(), &length) != 1 || length != seed.size()) {
        error = "The file “" + path + "” does not hold an Ed25519 private key.";
        return std::nullopt;
    }
    Ed25519PrivateKey result(seed);
    OPENSSL_cleanse(seed.data(), seed.size());
    return result;
}

Ed25519PrivateKey::~Ed25519PrivateKey() {
    OPENSSL_cleanse(seed_.data(), seed_.size());
}

// Derived anew from the seed on each call; nothing is cached.
Ed25519PublicKey Ed25519PrivateKey::publicKey() const {
    Key key = privateKey(seed_);
    Ed25519PublicKey out{};
    std::size_t length = out.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &length) != 1 || length != out.size()) {
        throw std::runtime_error("The public key could not be derived.");
    }
    return out;
}

Ed25519Signature Ed25519PrivateKey::sign(std::span<const std::uint8_t> message) const {
    Key key = privateKey(seed_);
    DigestContext context(EVP_MD_CTX_new());
    Ed25519Signature out{};
    std::size_t length = out.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), out.data(), &length, message.data(), message.size()) != 1 ||
        length != out.size()) {
        throw std::runtime_error("The message could not be signed.");
    }
    return out;
}

std::string Ed25519PrivateKey::pem() const {
    Key key = privateKey(seed_);
    Bio bio(BIO_new(BIO_s_mem()));
    // No cipher is passed, so the text carries the key unencrypted.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw std::runtime_error("The key could not be written.");
    }
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    // `data` points into the BIO's own buffer, so the text is copied before the BIO is freed on
    // return.
    return std::string(data, static_cast<std::size_t>(size));
}

struct Sha256::Context {
    DigestContext digest{EVP_MD_CTX_new()};
};

Sha256::Sha256() : context_(new Context) {
    if (!context_->digest || EVP_DigestInit_ex(context_->digest.get(), EVP_sha256(), nullptr) != 1) {
        // A constructor that throws never gets its destructor run, so the context must be freed
        // here.
        delete context_;
        throw std::runtime_error("SHA-256 is not available.");
    }
}

Sha256::~Sha256() {
    delete context_;
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    // An empty span may have a null pointer and adds nothing to the digest, so it is skipped.
    if (!bytes.empty() && EVP_DigestUpdate(context_->digest.get(), bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("SHA-256 failed.");
    }
}

// Finalizing ends the context and nothing here starts it again, so call this once, after the last
// update.
Sha256Digest Sha256::finish() {
    Sha256Digest out{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->digest.get(), out.data(), &length) != 1 || length != out.size()) {
        throw std::runtime_error("SHA-256 failed.");
    }
    return out;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.finish();
}

// High half first, two lowercase digits per byte: 0x0A becomes "0a".
std::string hexText(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

} // namespace ostrel::platform
