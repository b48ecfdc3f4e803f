#include "OstrelPlatform/CodeSignature.hpp"

#include "MachO.hpp"
#include "NoFollowFiles.hpp"
#include "OstrelPlatform/Base64.hpp"
#include "OstrelPlatform/FileStatus.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "SignatureCms.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <openssl/obj_mac.h>

namespace ostrel::platform {

namespace {

constexpr std::string_view applicationGroupsEntitlement = "com.apple.security.application-groups";

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool allZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// A slot keeps the digest cut to the directory's hash size.
bool slotMatches(std::span<const std::uint8_t> slot, const std::vector<std::uint8_t>& digest) {
    return digest.size() >= slot.size() && std::equal(slot.begin(), slot.end(), digest.begin());
}

bool binds(const EmbeddedSignature& signature, const CodeDirectory& directory, std::uint32_t slot) {
    auto hash = signature.specialSlotHash(directory, slot);
    return !hash.empty() && !allZero(hash);
}

// The special slots this reader checks: a slot whose hash is all zeros binds nothing; a bound slot
// must match the Info.plist (slot 1) or the blob of its own number (requirements, entitlements, DER
// entitlements). The resource directory (slot 3) seals the bundle's resources, which the basic check
// leaves out; the application-specific and representation slots (4, 6) have nothing to compare with
// in a bundle's executable; higher slots are not defined.
bool specialSlotsMatch(const EmbeddedSignature& signature, const CodeDirectory& directory,
                       std::optional<std::string_view> infoPlist) {
    using namespace signature;
    std::uint32_t last = std::min<std::uint32_t>(directory.specialSlotCount, derEntitlementsSlot);
    for (std::uint32_t slot = 1; slot <= last; ++slot) {
        if (!binds(signature, directory, slot)) {
            continue;
        }
        auto hash = signature.specialSlotHash(directory, slot);
        if (slot == infoSlot) {
            if (!infoPlist || !slotMatches(hash, codeDigest(directory.hashType, asBytes(*infoPlist)))) {
                return false;
            }
        } else if (slot == requirementsSlot || slot == entitlementsSlot || slot == derEntitlementsSlot) {
            const SignatureBlob* blob = signature.blob(slot);
            if (blob == nullptr ||
                !slotMatches(hash, codeDigest(directory.hashType, signature.blobBytes(*blob)))) {
                return false;
            }
        }
    }
    return true;
}

int digestAlgorithm(CodeHashType type) {
    switch (type) {
    case CodeHashType::sha1:
        return NID_sha1;
    case CodeHashType::sha256:
    case CodeHashType::sha256Truncated:
        return NID_sha256;
    case CodeHashType::sha384:
        return NID_sha384;
    }
    return NID_undef;
}

// The CMS signature covers the primary code directory; an alternate one is covered only through the
// hashes the signer's signed attributes list.
bool vouchedFor(const CmsVouchedHashes& vouched, const EmbeddedSignature& signature,
                const CodeDirectory& directory) {
    auto unique = signature.uniqueHash(directory);
    if (std::find(vouched.truncated.begin(), vouched.truncated.end(), unique) != vouched.truncated.end()) {
        return true;
    }
    auto digest = codeDigest(directory.hashType, signature.directoryBytes(directory));
    int algorithm = digestAlgorithm(directory.hashType);
    return std::any_of(
        vouched.digests.begin(), vouched.digests.end(),
        [&](const CmsVouchedHashes::Digest& d) { return d.algorithm == algorithm && d.value == digest; });
}

bool validExecutableName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The folder of the bundle at `relative` ("" for the bundle's top), walked without following a
// link; `holder` keeps a folder that had to be opened. Returns the descriptor, or -1.
int bundleFolder(int bundleFd, std::string_view relative, UniqueFd& holder) {
    if (relative.empty()) {
        return bundleFd;
    }
    holder = openBeneathNoFollow(bundleFd, relative, O_PATH | O_DIRECTORY);
    return holder.get();
}

// Throws `FileStoreError` for a file that is missing, no regular file, a link or too large.
std::optional<CodeSignatureInfo> readInBundle(int bundleFd, std::string_view infoRelativePath,
                                              std::string_view expectedIdentifier,
                                              const CodeSigningRoots& roots) {
    std::string_view infoFolder;
    std::string_view executableFolder;
    if (infoRelativePath == "Contents/Info.plist") {
        infoFolder = "Contents";
        executableFolder = "Contents/MacOS";
    } else if (infoRelativePath != "Info.plist") {
        return std::nullopt;
    }
    const SystemCalls& calls = *SystemCalls::system();
    UniqueFd infoHolder;
    const int infoFd = bundleFolder(bundleFd, infoFolder, infoHolder);
    if (infoFd < 0) {
        return std::nullopt;
    }
    const std::string info = readFileBounded(calls, infoFd, "Info.plist", codeSignatureInfoPlistLimit).data;
    if (info.empty()) {
        return std::nullopt;
    }
    PropertyListLimits limits;
    limits.maxBytes = codeSignatureInfoPlistLimit;
    auto values = PropertyList::parse(info, limits);
    if (!values || values->asDictionary() == nullptr) {
        return std::nullopt;
    }
    auto name = values->string("CFBundleExecutable");
    if (!name || !validExecutableName(*name)) {
        return std::nullopt;
    }
    UniqueFd executableHolder;
    const int executableFd = bundleFolder(bundleFd, executableFolder, executableHolder);
    if (executableFd < 0) {
        return std::nullopt;
    }
    // Only the headers, load commands and signature are read, at their offsets, so the file is
    // opened but not read whole; it is examined before it is opened all the same.
    OpenFile executable =
        openFileBounded(calls, executableFd, *name, std::numeric_limits<std::size_t>::max());
    FileByteSource source(executable.fd.get(), static_cast<std::uint64_t>(executable.status.size));
    return readCodeSignature(source, info, expectedIdentifier, roots);
}

// Calls `read` with the bundle folder, opened without following a link anywhere on its path;
// nothing for any failure.
template <typename Read>
std::optional<CodeSignatureInfo> readOpenedBundle(const Url& bundle, Read read) noexcept {
    try {
        if (!bundle.isFile()) {
            return std::nullopt;
        }
        UniqueFd folder = openFolderHandleNoFollow(bundle.path());
        if (!folder) {
            return std::nullopt;
        }
        return read(folder.get());
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::optional<CodeSignatureInfo> readCodeSignature(const ByteSource& executable,
                                                   std::optional<std::string_view> infoPlist,
                                                   std::string_view expectedIdentifier,
                                                   const CodeSigningRoots& roots) noexcept {
    try {
        using namespace signature;
        auto location = locateCodeSignature(executable);
        if (!location) {
            return std::nullopt;
        }
        auto bytes = readCodeSignatureBytes(executable, *location);
        if (!bytes) {
            return std::nullopt;
        }
        auto parsed = EmbeddedSignature::parse(std::move(*bytes));
        if (!parsed) {
            return std::nullopt;
        }
        const EmbeddedSignature& embedded = *parsed;
        for (const auto& directory : embedded.codeDirectories()) {
            if (directory.identifier != expectedIdentifier ||
                !specialSlotsMatch(embedded, directory, infoPlist)) {
                return std::nullopt;
            }
        }
        const CodeDirectory& chosen = embedded.strongest();
        const bool adhoc = (chosen.flags & (adhocFlag | linkerSignedFlag)) != 0;
        if (!adhoc) {
            const SignatureBlob* cms = embedded.blob(cmsSignatureSlot);
            if (cms == nullptr) {
                return std::nullopt;
            }
            auto vouched = verifyDetachedCms(embedded.blobPayload(*cms),
                                             embedded.directoryBytes(embedded.primary()), roots);
            if (!vouched || (&chosen != &embedded.primary() && !vouchedFor(*vouched, embedded, chosen))) {
                return std::nullopt;
            }
        }

        CodeSignatureInfo info;
        info.identifier = chosen.identifier;
        info.uniqueHash = embedded.uniqueHash(chosen);
        info.uniqueHashBase64 = base64Encode(info.uniqueHash);
        info.hashType = chosen.hashType;
        info.adhoc = adhoc;
        if (binds(embedded, chosen, entitlementsSlot)) {
            auto payload = embedded.blobPayload(*embedded.blob(entitlementsSlot));
            auto entitlements = PropertyList::parse(
                std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
            if (entitlements && entitlements->asDictionary() != nullptr) {
                info.applicationGroups =
                    entitlements->strings(applicationGroupsEntitlement).value_or(std::vector<std::string>{});
                info.entitlements = std::move(entitlements);
            }
        }
        return info;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<CodeSignatureInfo> readBundleCodeSignature(const Url& bundle, std::string_view infoRelativePath,
                                                         std::string_view expectedIdentifier,
                                                         const CodeSigningRoots& roots) noexcept {
    return readOpenedBundle(bundle, [&](int folder) {
        return readInBundle(folder, infoRelativePath, expectedIdentifier, roots);
    });
}

std::optional<CodeSignatureInfo> readBundleCodeSignature(const Url& bundle,
                                                         std::string_view expectedIdentifier,
                                                         const CodeSigningRoots& roots) noexcept {
    return readOpenedBundle(bundle, [&](int folder) -> std::optional<CodeSignatureInfo> {
        FileStatus contents;
        int error = fstatAtNoFollow(folder, "Contents", contents);
        if (error != 0 && error != ENOENT) {
            return std::nullopt;
        }
        return readInBundle(folder, error == ENOENT ? "Info.plist" : "Contents/Info.plist",
                            expectedIdentifier, roots);
    });
}

} // namespace ostrel::platform
