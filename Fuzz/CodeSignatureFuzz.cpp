// The executable of an application bundle is outside input: any bytes read as an executable, or as
// an embedded signature on their own, must never crash the reader or make it read out of bounds.
#include "MachO.hpp"
#include "OstrelPlatform/CodeSignature.hpp"
#include "OstrelPlatform/EmbeddedSignature.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace ostrel::platform;

namespace {

// The Info.plist the seeds were signed with.
constexpr std::string_view infoPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.example.tool</string>"
    "<key>CFBundleExecutable</key><string>Tool</string><key>CFBundleName</key><string>Tool</string></dict></"
    "plist>\n";

constexpr std::string_view identifier = "com.example.tool";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource executable(std::span(data, size));
    if (auto location = locateCodeSignature(executable)) {
        if (location->sliceOffset + location->signatureOffset + location->signatureSize > size) {
            std::abort();
        }
    }
    if (auto info = readCodeSignature(executable, infoPlist, identifier)) {
        if (info->identifier != identifier || info->uniqueHash.size() != 20 ||
            info->uniqueHashBase64.size() != 28) {
            std::abort();
        }
    }
    (void)readCodeSignature(executable, std::nullopt, identifier);

    // The same bytes as a bare super blob reach the blob and code-directory parser directly.
    if (auto signature = EmbeddedSignature::parse(std::vector<std::uint8_t>(data, data + size))) {
        const CodeDirectory& strongest = signature->strongest();
        if (signature->uniqueHash(strongest).size() != 20) {
            std::abort();
        }
        for (std::uint32_t slot = 1; slot <= strongest.specialSlotCount && slot <= 8; ++slot) {
            if (signature->specialSlotHash(strongest, slot).size() != strongest.hashSize) {
                std::abort();
            }
        }
    }
    return 0;
}
