/*
 * Builds, signs and checks the update feed and picks the release to offer from it. A feed is an
 * outer JSON document with a base64 payload and a signature over a context line plus the payload
 * bytes; readSignedFeed checks that signature first and parses the payload afterwards. Each
 * release carries a second signature over build version, length and archive hash, to be checked
 * once the archive has arrived. Signing and checking build the same byte strings, so both sides
 * must change together.
 */
#include "OstrelDesktop/UpdateFeed.hpp"

#include "OstrelPlatform/Base64.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace ostrel {

namespace {

// Goes in front of the payload both when signing and when checking. It differs from the first line
// of a release message, so a signature made for one kind does not fit the other; changing it
// invalidates feeds signed before.
constexpr std::string_view feedContext = "ostrel-update-feed-v1\n";

// The span points into the text and copies nothing, so the text must outlive it; a temporary
// passed straight into a call lives long enough.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

UpdateFeedReading refused(std::string sentence) {
    return UpdateFeedReading{{}, std::move(sentence)};
}

std::optional<std::string> stringField(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::optional<UpdateRelease> readRelease(const nlohmann::json& entry) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    UpdateRelease release;
    auto build = stringField(entry, "buildVersion");
    auto display = stringField(entry, "displayVersion");
    auto url = stringField(entry, "url");
    auto signature = stringField(entry, "signature");
    auto length = entry.find("length");
    if (!build || !display || !url || !signature || length == entry.end() || !length->is_number_unsigned()) {
        return std::nullopt;
    }
    release.length = length->get<std::uint64_t>();
    auto signatureBytes = platform::base64Decode(*signature);
    // Comparing with "0" only tests that the build version can be parsed; the outcome is not used.
    // A version that passes is digits with single dots between them, so it holds no slash and
    // cannot be ".." when it later names a folder. The size of 64 must hold before the copy into
    // the fixed signature array.
    if (!compareBuildVersions(*build, "0") || display->empty() || !isHttpsAddress(*url) ||
        release.length == 0 || release.length > maximumArchiveBytes || !signatureBytes ||
        signatureBytes->size() != 64) {
        return std::nullopt;
    }
    release.buildVersion = std::move(*build);
    release.displayVersion = std::move(*display);
    release.url = std::move(*url);
    std::copy(signatureBytes->begin(), signatureBytes->end(), release.signature.begin());
    return release;
}

// Splits at the dots: "1.10" gives 1 and 10, while "", "1." and "1..2" each contain an empty part
// and give nothing.
std::optional<std::vector<std::uint64_t>> versionNumbers(std::string_view text) {
    std::vector<std::uint64_t> numbers;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('.', start);
        std::string_view part =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Eighteen digits stay below 10^18, which fits in 64 bits, so the conversion below cannot
        // overflow and its result needs no check.
        if (part.empty() || part.size() > 18 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        numbers.push_back(value);
        if (end == std::string_view::npos) {
            return numbers;
        }
        start = end + 1;
    }
}

} // namespace

UpdateFeedReading readSignedFeed(std::string_view document, const platform::Ed25519PublicKey& key) {
    if (document.size() > maximumFeedBytes) {
        return refused("The update feed is larger than allowed.");
    }
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object
    // and so ends in the refusal below.
    nlohmann::json outer = nlohmann::json::parse(document, nullptr, false);
    if (!outer.is_object()) {
        return refused("The update feed is not a feed document.");
    }
    auto payloadText = stringField(outer, "payload");
    auto signatureText = stringField(outer, "signature");
    auto payload = payloadText ? platform::base64Decode(*payloadText) : std::nullopt;
    auto signature = signatureText ? platform::base64Decode(*signatureText) : std::nullopt;
    if (!payload || !signature) {
        return refused("The update feed is not a feed document.");
    }
    std::vector<std::uint8_t> message(feedContext.begin(), feedContext.end());
    message.insert(message.end(), payload->begin(), payload->end());
    // The signature covers the decoded payload bytes as they stand, so the check does not depend
    // on JSON layout or field order.
    if (!platform::ed25519Verify(key, message, *signature)) {
        return refused("The update feed’s signature is not valid.");
    }
    nlohmann::json inner = nlohmann::json::parse(payload->begin(), payload->end(), nullptr, false);
    auto format = inner.is_object() ? inner.find("format") : inner.end();
    auto list = inner.is_object() ? inner.find("releases") : inner.end();
    if (format == inner.end() || !format->is_number_unsigned() || format->get<std::uint64_t>() != 1 ||
        list == inner.end() || !list->is_array()) {
        return refused("The update feed has a format this version does not read.");
    }
    UpdateFeedReading reading;
    for (const auto& entry : *list) {
        auto release = readRelease(entry);
        if (!release) {
            // One incomplete entry refuses the whole feed, so the caller gets no partial list.
            return refused("The update feed lists a release it does not describe completely.");
        }
        reading.releases.push_back(std::move(*release));
    }
    return reading;
}

// The ordered JSON type keeps the fields in the order they are added, so equal lists give equal
// bytes. The names must match those readRelease looks for.
std::string feedPayload(const std::vector<UpdateRelease>& releases) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& release : releases) {
        nlohmann::ordered_json entry;
        entry["buildVersion"] = release.buildVersion;
        entry["displayVersion"] = release.displayVersion;
        entry["url"] = release.url;
        entry["length"] = release.length;
        entry["signature"] = platform::base64Encode(release.signature);
        list.push_back(std::move(entry));
    }
    nlohmann::ordered_json payload;
    payload["format"] = 1;
    payload["releases"] = std::move(list);
    return payload.dump(2);
}

std::string signFeed(const std::string& payload, const platform::Ed25519PrivateKey& key) {
    std::string message(feedContext);
    message += payload;
    nlohmann::ordered_json document;
    document["payload"] = platform::base64Encode(bytesOf(payload));
    document["signature"] = platform::base64Encode(key.sign(bytesOf(message)));
    return document.dump(2) + "\n";
}

// The display version and the address are not part of this message; within a feed, the feed's own
// signature covers them.
std::string releaseSigningMessage(std::string_view buildVersion, std::uint64_t length,
                                  const platform::Sha256Digest& digest) {
    std::string message = "ostrel-update-release-v1\nbuild:";
    message += buildVersion;
    message += "\nlength:" + std::to_string(length);
    message += "\nsha256:" + platform::hexText(digest) + "\n";
    return message;
}

UpdateRelease signRelease(std::string buildVersion, std::string displayVersion, std::string url,
                          std::span<const std::uint8_t> archive, const platform::Ed25519PrivateKey& key) {
    UpdateRelease release;
    release.length = archive.size();
    // This has to come before buildVersion is moved into the release below.
    release.signature =
        key.sign(bytesOf(releaseSigningMessage(buildVersion, archive.size(), platform::sha256(archive))));
    release.buildVersion = std::move(buildVersion);
    release.displayVersion = std::move(displayVersion);
    release.url = std::move(url);
    return release;
}

bool releaseSignatureHolds(const UpdateRelease& release, std::uint64_t length,
                           const platform::Sha256Digest& digest, const platform::Ed25519PublicKey& key) {
    if (length != release.length) {
        return false;
    }
    return platform::ed25519Verify(key, bytesOf(releaseSigningMessage(release.buildVersion, length, digest)),
                                   release.signature);
}

// Missing parts count as zero, so "1.2" equals "1.2.0", and parts compare as numbers, so "1.10" is
// above "1.9". The result is empty if either side cannot be parsed.
std::optional<int> compareBuildVersions(std::string_view left, std::string_view right) {
    auto a = versionNumbers(left);
    auto b = versionNumbers(right);
    if (!a || !b) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < std::max(a->size(), b->size()); ++i) {
        std::uint64_t x = i < a->size() ? (*a)[i] : 0;
        std::uint64_t y = i < b->size() ? (*b)[i] : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

std::optional<UpdateRelease> newestRelease(const std::vector<UpdateRelease>& releases,
                                           std::string_view currentBuild) {
    std::optional<UpdateRelease> newest;
    for (const auto& release : releases) {
        auto aboveCurrent = compareBuildVersions(release.buildVersion, currentBuild);
        if (!aboveCurrent || *aboveCurrent <= 0) {
            continue;
        }
        // Only a strictly higher build replaces the candidate, so the first of two equal builds in
        // the list stays.
        if (!newest || compareBuildVersions(release.buildVersion, newest->buildVersion).value_or(0) > 0) {
            newest = release;
        }
    }
    return newest;
}

bool isHttpsAddress(std::string_view text) {
    constexpr std::string_view scheme = "https://";
    if (!text.starts_with(scheme)) {
        return false;
    }
    std::string_view rest = text.substr(scheme.size());
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    if (host.starts_with('[')) {
        // A bracketed address needs something between its brackets: in "[]" the closing one is at
        // index 1. The second test is needed because npos is also greater than 1.
        return host.find(']') > 1 && host.find(']') != std::string_view::npos;
    }
    host = host.substr(0, host.find(':'));
    return !host.empty() && std::none_of(host.begin(), host.end(), [](unsigned char c) { return c <= ' '; });
}

} // namespace ostrel
