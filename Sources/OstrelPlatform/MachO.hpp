#pragma once

#include "OstrelPlatform/ByteSource.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel::platform {

inline constexpr std::uint32_t machCpuTypeX86_64 = 0x01000007;
inline constexpr std::uint32_t machCpuTypeArm64 = 0x0100000C;

/// Where the embedded code signature of one Mach-O image lies.
struct MachOSignatureLocation {
    std::uint64_t sliceOffset = 0; // where the image starts in the file (0 for a thin file)
    std::uint64_t sliceSize = 0;
    std::uint32_t cpuType = 0;
    std::uint32_t signatureOffset = 0; // within the image, as `LC_CODE_SIGNATURE` gives it
    std::uint32_t signatureSize = 0;
};

struct MachOLimits {
    std::uint32_t maxArchitectures = 64;
    std::uint32_t maxLoadCommandBytes = 1u << 20;
    std::uint32_t maxSignatureBytes = 16u << 20;
};

/// Finds the code signature of an executable: a thin Mach-O image (32 or 64 bits, little-endian)
/// or, from a universal file (32- or 64-bit fat header), the arm64 image as Apple silicon runs it
/// (plain arm64 before arm64e), else the x86_64 one. Reads only the headers and load commands;
/// nothing comes back for a malformed file, a file beyond the limits or an image without
/// `LC_CODE_SIGNATURE`.
std::optional<MachOSignatureLocation> locateCodeSignature(const ByteSource& file,
                                                          const MachOLimits& limits = {});

/// Reads the signature bytes at a location found by `locateCodeSignature`.
std::optional<std::vector<std::uint8_t>> readCodeSignatureBytes(const ByteSource& file,
                                                                const MachOSignatureLocation& location);

} // namespace ostrel::platform
