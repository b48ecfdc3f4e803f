#pragma once

#include "OstrelPlatform/Ed25519.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

/// One published release of the application, as the update feed lists it. The signature is the
/// Ed25519 signature of `releaseSigningMessage` for the release's build version, length and the
/// SHA-256 of its archive, so a signature made for one release does not hold for another.
struct UpdateRelease {
    std::string buildVersion;
    std::string displayVersion;
    std::string url;
    std::uint64_t length = 0;
    platform::Ed25519Signature signature{};

    friend bool operator==(const UpdateRelease&, const UpdateRelease&) = default;
};

/// The largest feed document and release archive accepted.
inline constexpr std::uint64_t maximumFeedBytes = 1024 * 1024;
inline constexpr std::uint64_t maximumArchiveBytes = 4ull * 1024 * 1024 * 1024;

/// The feed is a JSON document `{"payload": <Base64>, "signature": <Base64>}` whose payload is
/// the JSON text `{"format": 1, "releases": [...]}`, each release an object with the fields of
/// `UpdateRelease` ("signature" in Base64). The document's signature covers "ostrel-update-feed-v1"
/// and a line feed followed by the payload bytes, so neither the list nor any entry can be changed
/// or replaced by entries of another feed.
struct UpdateFeedReading {
    std::vector<UpdateRelease> releases;
    /// Why the document was refused; releases are empty then.
    std::optional<std::string> error;
};
UpdateFeedReading readSignedFeed(std::string_view document, const platform::Ed25519PublicKey& key);

/// The payload text of a list of releases.
std::string feedPayload(const std::vector<UpdateRelease>& releases);
/// The signed feed document of a payload.
std::string signFeed(const std::string& payload, const platform::Ed25519PrivateKey& key);

/// The text a release signature covers.
std::string releaseSigningMessage(std::string_view buildVersion, std::uint64_t length,
                                  const platform::Sha256Digest& digest);
/// Signs an archive's bytes as the release `buildVersion`.
UpdateRelease signRelease(std::string buildVersion, std::string displayVersion, std::string url,
                          std::span<const std::uint8_t> archive, const platform::Ed25519PrivateKey& key);

/// Whether a release signature holds for an archive of `length` bytes with `digest`.
bool releaseSignatureHolds(const UpdateRelease& release, std::uint64_t length,
                           const platform::Sha256Digest& digest, const platform::Ed25519PublicKey& key);

/// Build versions are one or more non-negative decimal numbers joined by "." ("42", "1.2.10");
/// they compare number by number, a missing number counting as 0. Nothing for a malformed one.
std::optional<int> compareBuildVersions(std::string_view left, std::string_view right);
/// The release with the highest build version above `currentBuild`, if any.
std::optional<UpdateRelease> newestRelease(const std::vector<UpdateRelease>& releases,
                                           std::string_view currentBuild);

/// Whether a text is an address with the scheme "https" (exactly, lower case) and a host.
bool isHttpsAddress(std::string_view text);

} // namespace ostrel
