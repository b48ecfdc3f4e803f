#pragma once

#include "OstrelPlatform/CodeSigningRoots.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostrel::platform {

/// The code-directory hashes the signer's signed attributes list besides the signed content: the
/// 20-byte hashes of the property-list attribute ("cdhashes") and the digests of the attribute that
/// names its digest algorithm (by OpenSSL's numeric identifier).
struct CmsVouchedHashes {
    std::vector<std::vector<std::uint8_t>> truncated;
    struct Digest {
        int algorithm = 0;
        std::vector<std::uint8_t> value;
    };
    std::vector<Digest> digests;
};

/// Checks that `der` is a CMS signed-data structure with exactly one signer whose signature over the
/// detached `content` is valid, with the signer's certificate taken from the structure, and whose
/// certificate chain, made of the certificates the structure carries, ends in one of `roots`: every
/// certificate from the signer's up is signed by the next one, and the last is a root of `roots`
/// that signed itself. There is no time check (a signature made while its certificate was valid
/// stays valid), and no purpose or revocation check. Nothing comes back for anything else;
/// OpenSSL's error queue is left empty.
std::optional<CmsVouchedHashes> verifyDetachedCms(std::span<const std::uint8_t> der,
                                                  std::span<const std::uint8_t> content,
                                                  const CodeSigningRoots& roots = CodeSigningRoots::vendor());

} // namespace ostrel::platform
