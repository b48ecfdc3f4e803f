/*
 * Parses the signature blob embedded in a Mach-O file into an index of typed blobs and a list of
 * code directories, and computes the digests used to compare them. parse checks every offset and
 * length before it returns an object, and the accessors rely on those checks. Blobs and
 * directories keep offsets into the owned bytes, so spans handed out are valid only as long as the
 * object they came from. Nothing here verifies a hash or the CMS signature; that is left to the
 * caller.
 */
#include "OstrelPlatform/EmbeddedSignature.hpp"

#include <algorithm>
#include <openssl/evp.h>

namespace ostrel::platform {

namespace {

// The caller must have checked that four bytes exist at `offset`.
std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const std::uint8_t* p = bytes.data() + offset;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

const EVP_MD* algorithm(CodeHashType type) {
    switch (type) {
    case CodeHashType::sha1:
        return EVP_sha1();
    case CodeHashType::sha256:
    case CodeHashType::sha256Truncated:
        return EVP_sha256();
    case CodeHashType::sha384:
        return EVP_sha384();
    }
    return nullptr;
}

// Ranks hash types for strongest. The truncated SHA-256 still ranks above SHA-1, though both store
// 20 bytes.
int strength(CodeHashType type) {
    switch (type) {
    case CodeHashType::sha384:
        return 4;
    case CodeHashType::sha256:
        return 3;
    case CodeHashType::sha256Truncated:
        return 2;
    case CodeHashType::sha1:
        return 1;
    }
    return 0;
}

// The magic a blob of this type must carry; nullopt for a type not known here, which parse then
// accepts with any magic.
std::optional<std::uint32_t> expectedMagic(std::uint32_t type) {
    using namespace signature;
    if (type == codeDirectorySlot || (type >= firstAlternateCodeDirectorySlot &&
                                      type < firstAlternateCodeDirectorySlot + alternateCodeDirectoryCount)) {
        return codeDirectoryMagic;
    }
    switch (type) {
    case requirementsSlot:
        return requirementsMagic;
    case entitlementsSlot:
        return entitlementsMagic;
    case derEntitlementsSlot:
        return derEntitlementsMagic;
    case cmsSignatureSlot:
        return cmsWrapperMagic;
    default:
        return std::nullopt;
    }
}

// Fields of a code directory, by offset from its start.
constexpr std::size_t directoryFixedSize = 44;

std::optional<CodeDirectory> parseDirectory(std::span<const std::uint8_t> blob, std::uint32_t slot,
                                            std::size_t offset) {
    // Covers all the fixed fields read below, the last of them at byte 37.
    if (blob.size() < directoryFixedSize) {
        return std::nullopt;
    }
    CodeDirectory directory;
    directory.slot = slot;
    directory.offset = offset;
    directory.length = blob.size();
    directory.version = bigEndian32(blob, 8);
    directory.flags = bigEndian32(blob, 12);
    directory.hashOffset = bigEndian32(blob, 16);
    std::uint32_t identifierOffset = bigEndian32(blob, 20);
    directory.specialSlotCount = bigEndian32(blob, 24);
    directory.codeSlotCount = bigEndian32(blob, 28);
    std::uint8_t hashSize = blob[36];
    std::uint8_t hashType = blob[37];
    // The hash type must be checked before the cast below, so that it names a real enumerator.
    if (directory.version < 0x20001 || directory.version >= 0x30000 || hashType < 1 || hashType > 4) {
        return std::nullopt;
    }
    directory.hashType = static_cast<CodeHashType>(hashType);
    directory.hashSize = hashSize;
    if (hashSize != codeHashSize(directory.hashType)) {
        return std::nullopt;
    }
    // Widened to 64 bits because a 32-bit count times the hash size can overflow 32 bits.
    const std::uint64_t specialBytes = std::uint64_t{directory.specialSlotCount} * hashSize;
    const std::uint64_t codeBytes = std::uint64_t{directory.codeSlotCount} * hashSize;
    // Special hashes lie just before hashOffset and code hashes start at it. With hashOffset 200
    // and 32-byte hashes, four special slots start at 72 and pass; five would start at 40, inside
    // the fixed fields, and are refused.
    if (specialBytes > directory.hashOffset || directory.hashOffset - specialBytes < directoryFixedSize ||
        directory.hashOffset + codeBytes > blob.size()) {
        return std::nullopt;
    }
    if (identifierOffset < directoryFixedSize || identifierOffset >= blob.size()) {
        return std::nullopt;
    }
    auto text = blob.subspan(identifierOffset);
    // The identifier must end with a zero byte inside the blob, or the text would run past its
    // end.
    auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
    if (end == text.end()) {
        return std::nullopt;
    }
    directory.identifier.assign(text.begin(), end);
    return directory;
}

} // namespace

std::size_t codeHashSize(CodeHashType type) {
    switch (type) {
    case CodeHashType::sha1:
    case CodeHashType::sha256Truncated:
        return 20;
    case CodeHashType::sha256:
        return 32;
    case CodeHashType::sha384:
        return 48;
    }
    return 0;
}

// Returns the full digest, so sha256Truncated gives 32 bytes here and the caller cuts them to 20.
// Empty when hashing fails.
std::vector<std::uint8_t> codeDigest(CodeHashType type, std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, algorithm(type), nullptr) != 1) {
        return {};
    }
    digest.resize(length);
    return digest;
}

// Reads the 12-byte header, then `count` index entries of 8 bytes (type, offset), then the blobs
// they point to. One bad entry rejects the whole signature.
std::optional<EmbeddedSignature> EmbeddedSignature::parse(std::vector<std::uint8_t> bytes) {
    using namespace signature;
    std::span<const std::uint8_t> all(bytes);
    if (all.size() < 12 || bigEndian32(all, 0) != superBlobMagic) {
        return std::nullopt;
    }
    std::uint32_t length = bigEndian32(all, 4);
    std::uint32_t count = bigEndian32(all, 8);
    // With count 3 the index ends at 12 + 24 = 36, which must fit in `length`. Bytes after
    // `length` are tolerated but never used.
    if (length < 12 || length > all.size() || count > maxBlobs || 12 + std::uint64_t{count} * 8 > length) {
        return std::nullopt;
    }
    EmbeddedSignature result;
    const std::size_t indexEnd = 12 + std::size_t{count} * 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        SignatureBlob blob;
        blob.type = bigEndian32(all, 12 + i * 8);
        std::uint32_t offset = bigEndian32(all, 16 + i * 8);
        // A blob may not overlap the index and needs 8 bytes for its magic and length. The test
        // against `length` comes before the subtraction, which would wrap otherwise.
        if (offset < indexEnd || offset > length || length - offset < 8) {
            return std::nullopt;
        }
        blob.offset = offset;
        blob.magic = bigEndian32(all, offset);
        blob.length = bigEndian32(all, offset + 4);
        if (blob.length < 8 || blob.length > length - offset) {
            return std::nullopt;
        }
        auto known = expectedMagic(blob.type);
        // A repeated type is refused because blob() finds only the first, which would leave the
        // second unnoticed.
        if ((known && *known != blob.magic) || result.blob(blob.type) != nullptr) {
            return std::nullopt;
        }
        result.blobs_.push_back(blob);
    }
    auto addDirectory = [&](std::uint32_t slot) {
        const SignatureBlob* blob = result.blob(slot);
        if (blob == nullptr) {
            return slot != codeDirectorySlot; // the primary one must be there
        }
        auto directory = parseDirectory(all.subspan(blob->offset, blob->length), slot, blob->offset);
        if (!directory) {
            return false;
        }
        result.directories_.push_back(std::move(*directory));
        return true;
    };
    // The primary directory goes in first, so it is the front of the list that strongest starts
    // from.
    if (!addDirectory(codeDirectorySlot)) {
        return std::nullopt;
    }
    // Alternates are optional and may have gaps, since an absent slot counts as success.
    for (std::uint32_t k = 0; k < alternateCodeDirectoryCount; ++k) {
        if (!addDirectory(firstAlternateCodeDirectorySlot + k)) {
            return std::nullopt;
        }
    }
    // Moved last, because `all` views this vector while the blobs and directories are parsed.
    result.bytes_ = std::move(bytes);
    return result;
}

// The pointer refers into this object's list; null when the type is absent.
const SignatureBlob* EmbeddedSignature::blob(std::uint32_t type) const {
    for (const auto& blob : blobs_) {
        if (blob.type == type) {
            return &blob;
        }
    }
    return nullptr;
}

// `blob` must come from this same object, as its offset is not checked again.
std::span<const std::uint8_t> EmbeddedSignature::blobBytes(const SignatureBlob& blob) const {
    return std::span<const std::uint8_t>(bytes_).subspan(blob.offset, blob.length);
}

std::span<const std::uint8_t> EmbeddedSignature::blobPayload(const SignatureBlob& blob) const {
    // Drops the magic and length fields; parse has made sure that each blob has these 8 bytes.
    return blobBytes(blob).subspan(8);
}

const CodeDirectory& EmbeddedSignature::strongest() const {
    const CodeDirectory* best = &directories_.front();
    for (const auto& directory : directories_) {
        // A strict comparison keeps the earlier directory on a tie, so the primary wins over an
        // equal alternate.
        if (strength(directory.hashType) > strength(best->hashType)) {
            best = &directory;
        }
    }
    return *best;
}

// Includes the blob header, since digests of a directory are taken over the whole blob.
std::span<const std::uint8_t> EmbeddedSignature::directoryBytes(const CodeDirectory& directory) const {
    return std::span<const std::uint8_t>(bytes_).subspan(directory.offset, directory.length);
}

std::span<const std::uint8_t> EmbeddedSignature::specialSlotHash(const CodeDirectory& directory,
                                                                 std::uint32_t slot) const {
    if (slot == 0 || slot > directory.specialSlotCount) {
        return {};
    }
    // Special slots count backwards from hashOffset: with 200 and 32-byte hashes, slot 1 starts at
    // 168 and slot 4 at 72. Slot 0 and slots above the count gave an empty span above, so this
    // cannot go below the range parseDirectory checked.
    std::size_t start = directory.hashOffset - std::size_t{slot} * directory.hashSize;
    return directoryBytes(directory).subspan(start, directory.hashSize);
}

std::vector<std::uint8_t> EmbeddedSignature::uniqueHash(const CodeDirectory& directory) const {
    auto digest = codeDigest(directory.hashType, directoryBytes(directory));
    // Cut to 20 bytes whatever the hash type: a 48-byte SHA-384 digest keeps its first 20, a SHA-1
    // digest stays whole, and a failed digest stays empty.
    digest.resize(std::min<std::size_t>(digest.size(), 20));
    return digest;
}

} // namespace ostrel::platform
