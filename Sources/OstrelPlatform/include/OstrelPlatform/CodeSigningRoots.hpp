#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace ostrel::platform {

/// The root certificates a CMS code signature's certificate chain must end in, each named by the
/// SHA-256 digest of its DER encoding.
class CodeSigningRoots {
public:
    using Fingerprint = std::array<std::uint8_t, 32>;

    CodeSigningRoots() = default;
    explicit CodeSigningRoots(std::set<Fingerprint> fingerprints) : fingerprints_(std::move(fingerprints)) {}

    /// The platform vendor's public roots that code-signing certificates chain to: "Apple Root
    /// CA", "Apple Root CA - G2" and "Apple Root CA - G3".
    static const CodeSigningRoots& vendor();

    /// A fingerprint written as 64 hexadecimal digits (either case, optionally separated by ":" or
    /// spaces); nothing for any other text.
    static std::optional<Fingerprint> parseFingerprint(std::string_view text);

    bool contains(const Fingerprint& fingerprint) const { return fingerprints_.count(fingerprint) != 0; }
    bool empty() const { return fingerprints_.empty(); }

private:
    std::set<Fingerprint> fingerprints_;
};

} // namespace ostrel::platform
