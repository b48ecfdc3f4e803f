#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel::platform {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Seed = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;
using Sha256Digest = std::array<std::uint8_t, 32>;

/// Whether `signature` is a valid Ed25519 signature of `message` under `publicKey`.
bool ed25519Verify(const Ed25519PublicKey& publicKey, std::span<const std::uint8_t> message,
                   std::span<const std::uint8_t> signature);

/// An Ed25519 private key held in memory, wiped when released.
class Ed25519PrivateKey {
public:
    /// A fresh random key.
    static Ed25519PrivateKey generate();
    /// A key from its 32-byte seed.
    static std::optional<Ed25519PrivateKey> fromSeed(std::span<const std::uint8_t> seed);
    /// Reads a PEM file (PKCS #8, as `openssl genpkey -algorithm ed25519` writes it). A link, a
    /// file that is not regular, or one that others can read is refused with a sentence in `error`.
    static std::optional<Ed25519PrivateKey> readPemFile(const std::string& path, std::string& error);

    Ed25519PrivateKey(const Ed25519PrivateKey& other) = default;
    Ed25519PrivateKey& operator=(const Ed25519PrivateKey& other) = default;
    ~Ed25519PrivateKey();

    Ed25519PublicKey publicKey() const;
    Ed25519Signature sign(std::span<const std::uint8_t> message) const;
    /// The PEM text of the key (PKCS #8).
    std::string pem() const;

private:
    explicit Ed25519PrivateKey(const Ed25519Seed& seed) : seed_(seed) {}
    Ed25519Seed seed_{};
};

/// SHA-256 fed in pieces.
class Sha256 {
public:
    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();
    void update(std::span<const std::uint8_t> bytes);
    Sha256Digest finish();

private:
    struct Context;
    Context* context_;
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
std::string hexText(std::span<const std::uint8_t> bytes);

} // namespace ostrel::platform
