#pragma once

#include "OstrelPlatform/ByteSource.hpp"
#include "OstrelPlatform/CodeSigningRoots.hpp"
#include "OstrelPlatform/EmbeddedSignature.hpp"
#include "OstrelPlatform/PropertyList.hpp"
#include "OstrelPlatform/Url.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::platform {

/// What the embedded code signature of a bundle's main executable says, once it passed the basic
/// validity check: the structure of the executable and its signature, the identifier, the special
/// slots it binds and, unless it is ad hoc, the CMS signature over its code directory with its
/// certificate chain up to a pinned root (`CodeSigningRoots`). The executable's pages and the
/// bundle's sealed resources are not checked.
struct CodeSignatureInfo {
    /// The signing identifier, equal to the expected one.
    std::string identifier;
    /// The code directory hash: the first 20 bytes of the digest of the strongest code directory.
    std::vector<std::uint8_t> uniqueHash;
    /// `uniqueHash` in standard Base64 without line breaks.
    std::string uniqueHashBase64;
    CodeHashType hashType = CodeHashType::sha1;
    /// Ad hoc or linker-signed: no CMS signature was required or checked.
    bool adhoc = false;
    /// The entitlements dictionary, when the signature binds an entitlements blob that reads as a
    /// property-list dictionary.
    std::optional<PropertyList> entitlements;
    /// The entitlement "com.apple.security.application-groups" when it is a list of texts (in its
    /// order, unfiltered), else empty.
    std::vector<std::string> applicationGroups;
};

/// The size bound of an Info.plist read for its signature slot.
inline constexpr std::size_t codeSignatureInfoPlistLimit = 1u << 20;

/// Reads and checks the code signature of an executable held by a byte source. `infoPlist` is the
/// bundle's Info.plist file as it lies on disk (nothing when there is none); a signature that binds
/// it must match it. Nothing comes back for any failure; this never throws.
std::optional<CodeSignatureInfo>
readCodeSignature(const ByteSource& executable, std::optional<std::string_view> infoPlist,
                  std::string_view expectedIdentifier,
                  const CodeSigningRoots& roots = CodeSigningRoots::vendor()) noexcept;

/// Reads the code signature of a bundle's main executable. `infoRelativePath` is "Contents/Info.plist"
/// (the executable is "Contents/MacOS/" followed by `CFBundleExecutable`) or "Info.plist" for a flat
/// bundle (the executable lies at the top). `CFBundleExecutable` must be one path component. No link
/// is followed on the way to either file, both must be regular files, and of the executable only the
/// headers, load commands and signature are read. Nothing comes back for any failure; this never
/// throws.
std::optional<CodeSignatureInfo>
readBundleCodeSignature(const Url& bundle, std::string_view infoRelativePath,
                        std::string_view expectedIdentifier,
                        const CodeSigningRoots& roots = CodeSigningRoots::vendor()) noexcept;

/// As above, with the Info.plist found the way bundles lay it out: "Contents/Info.plist" when the
/// bundle has a "Contents" entry, "Info.plist" when it has none.
std::optional<CodeSignatureInfo>
readBundleCodeSignature(const Url& bundle, std::string_view expectedIdentifier,
                        const CodeSigningRoots& roots = CodeSigningRoots::vendor()) noexcept;

} // namespace ostrel::platform
