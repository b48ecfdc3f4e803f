/*
 * Finds where the embedded code signature of a Mach-O file lies and reads its bytes.
 * locateCodeSignature reads the magic, lets chooseSlice pick an image when the file is universal,
 * and walks that image's load commands; readCodeSignatureBytes then takes the location and checks
 * it against the file again. Fat headers are read as big-endian and images as little-endian.
 * Counts and sizes are checked before memory is set aside for them.
 */
#include "MachO.hpp"

#include <array>

namespace ostrel::platform {

namespace {

constexpr std::uint32_t fatMagic32 = 0xCAFEBABE;
constexpr std::uint32_t fatMagic64 = 0xCAFEBABF;
constexpr std::uint32_t machMagic32 = 0xFEEDFACE;
constexpr std::uint32_t machMagic64 = 0xFEEDFACF;
constexpr std::uint32_t loadCommandCodeSignature = 0x1D;
// Covers the top byte, which holds capability flags and is cleared before comparing: 0x80000002
// still counts as arm64e.
constexpr std::uint32_t cpuSubtypeMask = 0xFF000000;
constexpr std::uint32_t cpuSubtypeArm64e = 2;

// Built from single bytes, so neither the pointer's alignment nor the host's byte order matters.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint64_t bigEndian64(const std::uint8_t* p) {
    return (std::uint64_t{bigEndian32(p)} << 32) | bigEndian32(p + 4);
}

std::uint32_t littleEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

struct Slice {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t cpuType = 0;
    std::uint32_t cpuSubtype = 0;
};

// The image a universal file offers for this platform: arm64 (plain before arm64e), else x86_64.
std::optional<Slice> chooseSlice(const ByteSource& file, std::uint32_t magic, const MachOLimits& limits) {
    std::array<std::uint8_t, 8> header{};
    if (!file.read(0, header)) {
        return std::nullopt;
    }
    std::uint32_t count = bigEndian32(header.data() + 4);
    // The 64-bit entry has 8-byte offset and size fields and a reserved word at the end, hence 32
    // bytes instead of 20.
    const std::size_t entrySize = magic == fatMagic64 ? 32 : 20;
    // The sum is taken in 64 bits so that it cannot wrap. Two 32-bit entries need 8 + 2 * 20 = 48
    // bytes of file.
    if (count == 0 || count > limits.maxArchitectures || 8 + std::uint64_t{count} * entrySize > file.size()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> table(count * entrySize);
    if (!file.read(8, table)) {
        return std::nullopt;
    }
    std::optional<Slice> arm64;
    std::optional<Slice> arm64e;
    std::optional<Slice> x86;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = table.data() + i * entrySize;
        Slice slice;
        slice.cpuType = bigEndian32(entry);
        slice.cpuSubtype = bigEndian32(entry + 4);
        if (magic == fatMagic64) {
            slice.offset = bigEndian64(entry + 8);
            slice.size = bigEndian64(entry + 16);
        } else {
            slice.offset = bigEndian32(entry + 8);
            slice.size = bigEndian32(entry + 12);
        }
        if (slice.cpuType == machCpuTypeArm64) {
            auto& target = (slice.cpuSubtype & ~cpuSubtypeMask) == cpuSubtypeArm64e ? arm64e : arm64;
            // The first entry of each kind wins and later duplicates are ignored.
            if (!target) {
                target = slice;
            }
        } else if (slice.cpuType == machCpuTypeX86_64 && !x86) {
            x86 = slice;
        }
    }
    std::optional<Slice> chosen = arm64 ? arm64 : arm64e ? arm64e : x86;
    const std::uint64_t tableEnd = 8 + std::uint64_t{count} * entrySize;
    // The image must start after the table and end within the file. The offset is tested first, so
    // the subtraction cannot go below zero, and comparing with the remainder avoids a sum that
    // could wrap.
    if (!chosen || chosen->offset < tableEnd || chosen->offset > file.size() ||
        chosen->size > file.size() - chosen->offset) {
        return std::nullopt;
    }
    return chosen;
}

} // namespace

std::optional<MachOSignatureLocation> locateCodeSignature(const ByteSource& file, const MachOLimits& limits) {
    std::array<std::uint8_t, 4> magicBytes{};
    if (!file.read(0, magicBytes)) {
        return std::nullopt;
    }
    // A thin file is treated as one slice that covers the whole file.
    Slice slice{0, file.size(), 0, 0};
    std::optional<std::uint32_t> fatCpuType;
    std::uint32_t fat = bigEndian32(magicBytes.data());
    if (fat == fatMagic32 || fat == fatMagic64) {
        auto chosen = chooseSlice(file, fat, limits);
        if (!chosen) {
            return std::nullopt;
        }
        slice = *chosen;
        fatCpuType = chosen->cpuType;
    }

    std::array<std::uint8_t, 32> header{};
    // The first 28 bytes hold every field used here; a 64-bit header only adds a reserved word.
    if (slice.size < 28 || !file.read(slice.offset, std::span(header).first(28))) {
        return std::nullopt;
    }
    std::uint32_t magic = littleEndian32(header.data());
    if (magic != machMagic32 && magic != machMagic64) {
        return std::nullopt;
    }
    const std::uint64_t headerSize = magic == machMagic64 ? 32 : 28;
    std::uint32_t cpuType = littleEndian32(header.data() + 4);
    std::uint32_t commandCount = littleEndian32(header.data() + 16);
    std::uint32_t commandBytes = littleEndian32(header.data() + 20);
    // The fat table and the image must name the same CPU type. A load command takes at least 8
    // bytes, so 100 command bytes allow 12 commands at most.
    if ((fatCpuType && *fatCpuType != cpuType) || commandBytes > limits.maxLoadCommandBytes ||
        headerSize + commandBytes > slice.size || commandCount > commandBytes / 8) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> commands(commandBytes);
    if (!file.read(slice.offset + headerSize, commands)) {
        return std::nullopt;
    }

    std::optional<MachOSignatureLocation> found;
    std::size_t position = 0;
    for (std::uint32_t i = 0; i < commandCount; ++i) {
        // position never passes the end, because each size is checked against what is left before
        // it is added, so this subtraction cannot wrap.
        if (commands.size() - position < 8) {
            return std::nullopt;
        }
        std::uint32_t command = littleEndian32(commands.data() + position);
        std::uint32_t size = littleEndian32(commands.data() + position + 4);
        // The minimum of 8 also keeps the walk moving: a size of 0 would read the same command
        // again.
        if (size < 8 || size % 4 != 0 || size > commands.size() - position) {
            return std::nullopt;
        }
        if (command == loadCommandCodeSignature) {
            // A second signature command is refused rather than choosing between the two. The 16
            // bytes are the command, its size, and the offset and size of the signature.
            if (found || size != 16) {
                return std::nullopt;
            }
            MachOSignatureLocation location;
            location.sliceOffset = slice.offset;
            location.sliceSize = slice.size;
            location.cpuType = cpuType;
            location.signatureOffset = littleEndian32(commands.data() + position + 8);
            location.signatureSize = littleEndian32(commands.data() + position + 12);
            found = location;
        }
        position += size;
    }
    // The signature must begin after the load commands and end within the image. In an image of
    // 5000 bytes, offset 4000 with size 1000 just fits and size 1001 does not.
    if (!found || found->signatureSize < 12 || found->signatureSize > limits.maxSignatureBytes ||
        found->signatureOffset < headerSize + commandBytes ||
        std::uint64_t{found->signatureOffset} + found->signatureSize > slice.size) {
        return std::nullopt;
    }
    return found;
}

std::optional<std::vector<std::uint8_t>> readCodeSignatureBytes(const ByteSource& file,
                                                                const MachOSignatureLocation& location) {
    // The location is a plain struct that may be paired with another file, so its bounds are
    // tested again before anything is allocated. Each offset is checked before it is subtracted.
    if (location.signatureOffset > location.sliceSize ||
        location.signatureSize > location.sliceSize - location.signatureOffset ||
        location.sliceOffset > file.size() || location.sliceSize > file.size() - location.sliceOffset) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(location.signatureSize);
    // Signature offsets count from the image: an image at 16384 with its signature at 4000 is read
    // from 20384.
    if (!file.read(location.sliceOffset + location.signatureOffset, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace ostrel::platform
