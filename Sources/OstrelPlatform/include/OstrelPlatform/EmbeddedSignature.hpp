#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel::platform {

/// The hash kinds a code directory can use, by their number in the format.
enum class CodeHashType : std::uint8_t { sha1 = 1, sha256 = 2, sha256Truncated = 3, sha384 = 4 };

/// The bytes a code directory keeps of one hash of its kind (20, 32, 20 or 48).
std::size_t codeHashSize(CodeHashType type);
/// The full digest of the kind's algorithm (SHA-256 truncated gives the whole SHA-256).
std::vector<std::uint8_t> codeDigest(CodeHashType type, std::span<const std::uint8_t> bytes);

namespace signature {
inline constexpr std::uint32_t superBlobMagic = 0xFADE0CC0;
inline constexpr std::uint32_t codeDirectoryMagic = 0xFADE0C02;
inline constexpr std::uint32_t requirementsMagic = 0xFADE0C01;
inline constexpr std::uint32_t entitlementsMagic = 0xFADE7171;
inline constexpr std::uint32_t derEntitlementsMagic = 0xFADE7172;
inline constexpr std::uint32_t cmsWrapperMagic = 0xFADE0B01;

// Slots: the type of a blob in the super blob's index, and for 1 to 7 also the special slot of a
// code directory that holds the hash of that blob (or, for 1 and 3, of a file of the bundle).
inline constexpr std::uint32_t codeDirectorySlot = 0;
inline constexpr std::uint32_t infoSlot = 1;
inline constexpr std::uint32_t requirementsSlot = 2;
inline constexpr std::uint32_t resourceDirectorySlot = 3;
inline constexpr std::uint32_t applicationSlot = 4;
inline constexpr std::uint32_t entitlementsSlot = 5;
inline constexpr std::uint32_t representationSlot = 6;
inline constexpr std::uint32_t derEntitlementsSlot = 7;
inline constexpr std::uint32_t firstAlternateCodeDirectorySlot = 0x1000;
inline constexpr std::uint32_t alternateCodeDirectoryCount = 5;
inline constexpr std::uint32_t cmsSignatureSlot = 0x10000;

// Code directory flags.
inline constexpr std::uint32_t adhocFlag = 0x00000002;
inline constexpr std::uint32_t linkerSignedFlag = 0x00020000;
} // namespace signature

/// One code directory of an embedded signature.
struct CodeDirectory {
    std::uint32_t slot = 0; // 0 for the primary one, 0x1000 to 0x1004 for alternates
    std::size_t offset = 0; // of the blob within the signature bytes
    std::size_t length = 0;
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    CodeHashType hashType = CodeHashType::sha1;
    std::size_t hashSize = 0;
    std::uint32_t hashOffset = 0;
    std::uint32_t specialSlotCount = 0;
    std::uint32_t codeSlotCount = 0;
    std::string identifier;
};

/// A blob of the super blob's index.
struct SignatureBlob {
    std::uint32_t type = 0;
    std::uint32_t magic = 0;
    std::size_t offset = 0; // within the signature bytes, header included
    std::size_t length = 0;
};

/// The embedded signature of one Mach-O image (the super blob of `LC_CODE_SIGNATURE`), checked in
/// structure: every offset and length within bounds, the blobs of known slots with their magic,
/// every code directory readable with a known hash kind.
class EmbeddedSignature {
public:
    static constexpr std::uint32_t maxBlobs = 64;

    static std::optional<EmbeddedSignature> parse(std::vector<std::uint8_t> bytes);

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    const SignatureBlob* blob(std::uint32_t type) const;
    std::span<const std::uint8_t> blobBytes(const SignatureBlob& blob) const;
    /// A blob's contents after its eight-byte header.
    std::span<const std::uint8_t> blobPayload(const SignatureBlob& blob) const;

    /// The primary code directory first, then the alternates in slot order.
    const std::vector<CodeDirectory>& codeDirectories() const { return directories_; }
    const CodeDirectory& primary() const { return directories_.front(); }
    /// The code directory with the strongest hash: SHA-384, SHA-256, SHA-256 truncated, SHA-1 (the
    /// first of equals).
    const CodeDirectory& strongest() const;
    std::span<const std::uint8_t> directoryBytes(const CodeDirectory& directory) const;
    /// The hash a code directory keeps in special slot `slot` (1 and up); empty beyond its count.
    std::span<const std::uint8_t> specialSlotHash(const CodeDirectory& directory, std::uint32_t slot) const;
    /// The code directory hash: the first 20 bytes of its digest.
    std::vector<std::uint8_t> uniqueHash(const CodeDirectory& directory) const;

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<SignatureBlob> blobs_;
    std::vector<CodeDirectory> directories_;
};

} // namespace ostrel::platform
