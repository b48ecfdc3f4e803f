/*
 * Checks that the signature reader accepts well-formed Mach-O images and reports a damaged one as
 * absent. The tests build a good image in memory, confirm that it reads, then apply one named
 * change at a time to a fresh copy and expect a refusal. They work from the outside in: image
 * header and load commands, then the signature's super blob and its directories, then universal
 * files that hold several images. The changes write straight to byte offsets, so they depend on
 * the layout that the builders produce.
 */
#include "MachO.hpp"
#include "OstrelPlatform/CodeSignature.hpp"
#include "TestSupport/MachOBuilder.hpp"

#include <functional>
#include <gtest/gtest.h>

using namespace ostrel::testing::macho;
using ostrel::platform::locateCodeSignature;
using ostrel::platform::MemoryByteSource;
using ostrel::platform::readCodeSignature;

namespace {

const std::string identifier = "com.example.tool";

// The span points into the caller's string, so that string must stay alive and keep its size while
// the span is in use.
MemoryByteSource sourceOf(const std::string& bytes) {
    return MemoryByteSource(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Folds the outcome into yes or no, so a refusal does not say which check caused it. A new case
// should therefore break one thing only.
bool reads(const std::string& bytes) {
    auto source = sourceOf(bytes);
    return readCodeSignature(source, std::nullopt, identifier).has_value();
}

// Returns a fresh object, so a test can add hashes or entitlements without changing the options of
// other images.
SignatureOptions adhoc() {
    SignatureOptions options;
    options.flags = 0x2;
    return options;
}

// Offsets in a 64-bit image made by `buildImage`.
constexpr std::size_t commandCountAt = 16;
constexpr std::size_t commandBytesAt = 20;
constexpr std::size_t firstCommandAt = 32;
// The 32-byte header is followed by a 24-byte command, which puts the signature command at 56. It
// takes 16 bytes, so the two commands fill 40 bytes and end at 72.
constexpr std::size_t signatureCommandAt = 32 + 24;

} // namespace

// Width and processor vary independently, giving six images, some of them unusual pairs such as
// arm64 with a 32-bit header. The processor must be reported as written, and a thin image's slice
// starts at offset 0.
TEST(MachO, ThinImagesOfBothWidthsRead) {
    for (bool is64 : {true, false}) {
        for (std::uint32_t cpu : {cpuArm64, cpuX86_64, cpuI386}) {
            SCOPED_TRACE(std::to_string(cpu) + (is64 ? " 64" : " 32"));
            ImageOptions image;
            image.is64 = is64;
            image.cpuType = cpu;
            BuiltImage built = buildImage(adhoc(), image);
            auto source = sourceOf(built.bytes);
            auto location = locateCodeSignature(source);
            ASSERT_TRUE(location.has_value());
            EXPECT_EQ(location->sliceOffset, 0u);
            EXPECT_EQ(location->cpuType, cpu);
            EXPECT_EQ(location->signatureOffset, built.signatureOffset);
            EXPECT_TRUE(reads(built.bytes));
        }
    }
}

TEST(MachO, MalformedImagesReadAsAbsent) {
    const BuiltImage good = buildImage(adhoc());
    // If the untouched image did not read, every refusal below would pass for the wrong reason.
    ASSERT_TRUE(reads(good.bytes));
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
    };
    // Several values sit just beyond a limit set by the 40 command bytes. Six commands of at least
    // 8 bytes need 48, so that count is impossible from the header alone, while three need only 24
    // and fail once the walk runs out of commands. A first command of 48 bytes overruns the 40,
    // and 26 is not a multiple of 8. A signature offset of 40 falls between 32 and 72, among the
    // commands. An offset of 0xFFFFFFF0 plus a size of 0x100 would wrap to 0xF0 in 32 bits and
    // look valid.
    const Case cases[] = {
        {"empty file", [](std::string& b) { b.clear(); }},
        {"short header", [](std::string& b) { b.resize(20); }},
        {"big-endian magic", [](std::string& b) { setBig32(b, 0, 0xFEEDFACF); }},
        {"unknown magic", [](std::string& b) { setLittle32(b, 0, 0x7F454C46); }},
        {"load commands past the file",
         [](std::string& b) { setLittle32(b, commandBytesAt, static_cast<std::uint32_t>(b.size())); }},
        {"load commands over 1 MiB",
         [](std::string& b) {
             // The file grows to 4 MiB so that the commands still fit inside it, leaving their
             // size as the reason to refuse.
             setLittle32(b, commandBytesAt, (1u << 20) + 8);
             b.resize(4u << 20, '\0');
         }},
        {"more commands than their bytes hold", [](std::string& b) { setLittle32(b, commandCountAt, 6); }},
        {"one command more than present", [](std::string& b) { setLittle32(b, commandCountAt, 3); }},
        {"command of size zero", [](std::string& b) { setLittle32(b, firstCommandAt + 4, 0); }},
        {"command past the command bytes", [](std::string& b) { setLittle32(b, firstCommandAt + 4, 48); }},
        {"misaligned command size", [](std::string& b) { setLittle32(b, firstCommandAt + 4, 26); }},
        {"code signature command of wrong size",
         [](std::string& b) { setLittle32(b, signatureCommandAt + 4, 24); }},
        {"signature past the file", [](std::string& b) { b.resize(b.size() - 100); }},
        {"signature over 16 MiB",
         [](std::string& b) {
             // Here too the file is enlarged, to 18 MiB, so the oversized signature does not
             // simply run off its end.
             setLittle32(b, signatureCommandAt + 12, (16u << 20) + 16);
             b.resize((18u << 20), '\0');
         }},
        {"signature too small", [](std::string& b) { setLittle32(b, signatureCommandAt + 12, 8); }},
        {"signature inside the load commands",
         [](std::string& b) { setLittle32(b, signatureCommandAt + 8, 40); }},
        {"signature offset overflowing",
         [](std::string& b) { setLittle32(b, signatureCommandAt + 8, 0xFFFFFFF0); }},
        {"two code signature commands",
         [](std::string& b) {
             // A copy of the code-signature command first, then an eight-byte filler, then the original.
             b.replace(firstCommandAt, 16, b.substr(signatureCommandAt, 16));
             // The filler keeps the walk in step: 16 + 8 + 16 is still 40 bytes, so the command
             // byte total stays right and only the count rises to 3.
             setLittle32(b, firstCommandAt + 16, 0x1B);
             setLittle32(b, firstCommandAt + 20, 8);
             setLittle32(b, commandCountAt, 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good.bytes;
        c.change(bytes);
        EXPECT_FALSE(reads(bytes));
    }
    // The last option leaves the signature command out, so the image is sound but unsigned.
    EXPECT_FALSE(
        reads(buildImage(adhoc(), ImageOptions{cpuArm64, 0, true, false}).bytes)); // no LC_CODE_SIGNATURE
}

TEST(MachO, MalformedSuperBlobsReadAsAbsent) {
    SignatureOptions options = adhoc();
    // Two hash kinds give a primary and an alternate directory, and the entitlements add another
    // blob, so the index has several entries to damage.
    options.hashes = {Hash::sha1, Hash::sha256};
    options.entitlements = groupEntitlements({"a.group"});
    const BuiltImage good = buildImage(options);
    ASSERT_TRUE(reads(good.bytes));
    // Offsets within the super blob count from its own start; add s to reach the same byte in the
    // whole file.
    const std::size_t s = good.signatureOffset;
    const std::string& super = good.signature.bytes;
    const std::uint32_t count = getBig32(super, 8);
    const std::uint32_t primary = getBig32(super, 16); // the first index entry is the primary directory
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
    };
    // The index starts at byte 12 with 8 bytes per entry, kind first and then offset, so entry 0
    // has its kind at 12 and its offset at 16, and the last kind is at 12 + 8 * (count - 1). The
    // primary directory uses SHA-1 with 20-byte hashes, so a size of 32 contradicts its kind.
    // Special slots lie below the hash offset and code slots above it: 1000 of either need 20,000
    // bytes, which overruns the directory on that side.
    const Case cases[] = {
        {"wrong super blob magic", [&](std::string& b) { setBig32(b, s, 0xFADE0CC1); }},
        {"super blob longer than the signature", [&](std::string& b) { setBig32(b, s + 4, 1u << 24); }},
        {"more than 64 blobs", [&](std::string& b) { setBig32(b, s + 8, 65); }},
        {"index past the super blob", [&](std::string& b) { setBig32(b, s + 8, 100); }},
        {"blob offset inside the index", [&](std::string& b) { setBig32(b, s + 16, 12); }},
        {"blob offset past the end",
         [&](std::string& b) { setBig32(b, s + 16, static_cast<std::uint32_t>(super.size())); }},
        {"blob longer than the super blob", [&](std::string& b) { setBig32(b, s + primary + 4, 1u << 20); }},
        {"blob shorter than its header", [&](std::string& b) { setBig32(b, s + primary + 4, 4); }},
        {"two primary directories", [&](std::string& b) { setBig32(b, s + 12 + 8 * (count - 1), 0); }},
        {"no primary directory", [&](std::string& b) { setBig32(b, s + 12, 0x1004); }},
        {"alternate slot holding another blob", [&](std::string& b) { setBig32(b, s + 12 + 8, 0x1001); }},
        {"directory with a wrong magic", [&](std::string& b) { setBig32(b, s + primary, 0xFADE0C03); }},
        {"unknown hash kind", [&](std::string& b) { b[s + primary + 37] = 9; }},
        {"hash size not of its kind", [&](std::string& b) { b[s + primary + 36] = 32; }},
        {"identifier offset past the directory",
         [&](std::string& b) { setBig32(b, s + primary + 20, 1u << 20); }},
        {"identifier offset inside the header", [&](std::string& b) { setBig32(b, s + primary + 20, 8); }},
        {"identifier without its end",
         [&](std::string& b) {
             std::uint32_t length = getBig32(b, s + primary + 4);
             // The identifier now starts at the directory's last byte, and overwriting that byte
             // leaves no terminating zero before the end.
             setBig32(b, s + primary + 20, length - 1);
             b[s + primary + length - 1] = 'x';
         }},
        {"special slots before the header", [&](std::string& b) { setBig32(b, s + primary + 24, 1000); }},
        {"code slots past the directory", [&](std::string& b) { setBig32(b, s + primary + 28, 1000); }},
        {"hash offset past the directory", [&](std::string& b) { setBig32(b, s + primary + 16, 1u << 20); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good.bytes;
        c.change(bytes);
        EXPECT_FALSE(reads(bytes));
    }
}

TEST(MachO, UniversalFilesAreBounded) {
    const std::string arm = buildImage(adhoc(), ImageOptions{cpuArm64, 0, true, true}).bytes;
    const std::string armE =
        buildImage(adhoc(), ImageOptions{cpuArm64, subtypeArm64e, true, true, 900}).bytes;
    const std::string intel = buildImage(adhoc(), ImageOptions{cpuX86_64, 3, true, true}).bytes;
    auto locate = [](const std::string& bytes) {
        auto source = sourceOf(bytes);
        return locateCodeSignature(source);
    };
    // Plain arm64 is preferred to arm64e; an arm64e slice alone is still Apple silicon's.
    auto both =
        locate(buildFat({{cpuArm64, subtypeArm64e, armE}, {cpuArm64, 0, arm}, {cpuX86_64, 3, intel}}));
    ASSERT_TRUE(both.has_value());
    // 2 << 14 is 32768, where the second listed slice starts. Plain arm64 is chosen although
    // arm64e comes first, so list order does not decide.
    EXPECT_EQ(both->sliceOffset, 2u << 14);
    auto onlyE = locate(buildFat({{cpuX86_64, 3, intel}, {cpuArm64, subtypeArm64e, armE}}));
    ASSERT_TRUE(onlyE.has_value());
    EXPECT_EQ(onlyE->sliceOffset, 2u << 14);

    const std::string good = buildFat({{cpuX86_64, 3, intel}, {cpuArm64, 0, arm}});
    ASSERT_TRUE(reads(good));
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
    };
    // The table starts at byte 8 with 20 bytes per entry, so 8 + 20 is the arm64 entry, with its
    // offset at +8 and its size at +12. Damage there must refuse the whole file, even though the
    // x86_64 slice is intact. Two entries need 48 bytes, so a cut at 30 splits the second.
    const Case cases[] = {
        {"no architectures", [](std::string& b) { setBig32(b, 4, 0); }},
        {"more than 64 architectures", [](std::string& b) { setBig32(b, 4, 65); }},
        {"a huge count", [](std::string& b) { setBig32(b, 4, 0x00340000); }},
        {"slice past the file", [](std::string& b) { setBig32(b, 8 + 20 + 12, 1u << 24); }},
        {"slice offset past the file", [](std::string& b) { setBig32(b, 8 + 20 + 8, 1u << 30); }},
        {"slice over the header", [](std::string& b) { setBig32(b, 8 + 20 + 8, 0); }},
        {"slice of another processor than listed",
         [](std::string& b) {
             // Swapping the two processor types leaves both slices readable but makes each entry
             // disagree with the image it points to.
             setBig32(b, 8 + 20, cpuX86_64);
             setBig32(b, 8, cpuArm64);
         }},
        {"no arm64 or x86_64 slice",
         [](std::string& b) {
             // A thin i386 image is accepted above, but a universal file offering only i386 is
             // not.
             setBig32(b, 8, cpuI386);
             setBig32(b, 8 + 20, cpuI386);
         }},
        {"a universal file inside", [](std::string& b) { setBig32(b, 2u << 14, 0xCAFEBABE); }},
        {"truncated table", [](std::string& b) { b.resize(30); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.change(bytes);
        EXPECT_FALSE(reads(bytes));
    }
    EXPECT_TRUE(reads(buildFat({{cpuX86_64, 3, intel}, {cpuArm64, 0, arm}}, true)));
    std::string fat64 = buildFat({{cpuX86_64, 3, intel}, {cpuArm64, 0, arm}}, true);
    // Entries are 32 bytes here and this sets the upper half of the big-endian offset. A reader
    // keeping only the lower half would still find the good slice.
    setBig32(fat64, 8 + 32 + 8, 0xFFFFFFFF); // a 64-bit slice offset far past the file
    EXPECT_FALSE(reads(fat64));
}
