/*
 * Tests the reader of embedded code signatures on executables made for the purpose. Most tests set
 * options, build an image in memory and pass its bytes to the reader together with test roots; the
 * rest write a bundle to disk or use executables signed by a real linker. A refusal always shows
 * as an empty result and gives no reason, so a test of a refusal changes one thing about an image
 * that otherwise reads. Tests that need linked executables skip themselves when none were built.
 */
#include "OstrelPlatform/CodeSignature.hpp"
#include "TestSupport/MachOBuilder.hpp"
#include "TestSupport/TempDir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel::testing::macho;
using ostrel::Url;
using ostrel::platform::CodeHashType;
using ostrel::platform::CodeSignatureInfo;
using ostrel::platform::MemoryByteSource;
using ostrel::platform::readBundleCodeSignature;
using ostrel::platform::readCodeSignature;

namespace {

const std::string identifier = "com.example.tool";

// An absent info means that the reader is told there is no Info.plist, which is not the same as
// passing an empty text. The test roots are always used, so tests about other roots call the
// reader directly.
std::optional<CodeSignatureInfo> readImage(const std::string& bytes, std::optional<std::string> info,
                                           const std::string& expected = identifier) {
    // The source only views the bytes, so they must outlive it; here the caller's string does.
    MemoryByteSource source(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (info) {
        return readCodeSignature(source, std::string_view(*info), expected, SigningIdentity::testRoots());
    }
    return readCodeSignature(source, std::nullopt, expected, SigningIdentity::testRoots());
}

// The reader returns hashes as bytes while the builder returns them as strings, so one side has to
// be converted before comparing.
std::string hashText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A "Developer ID"-style signature: SHA-1 primary, SHA-256 alternate, CMS, every slot bound.
SignatureOptions developerSigned(const std::string& info) {
    SignatureOptions options;
    // The first hash makes the primary code directory and the others make alternates, in this
    // order. Index 1 among the built directories is therefore the SHA-256 one.
    options.hashes = {Hash::sha1, Hash::sha256};
    options.flags = 0x10000; // hardened runtime, not ad hoc
    options.infoPlist = info;
    // Listed with b before a, so that a reader which sorts the groups is noticed.
    options.entitlements = groupEntitlements({"TEAM123.group.b", "TEAM123.group.a"});
    options.derEntitlements = std::string("\x70\x03\x02\x01\x01", 5);
    options.cms = true;
    return options;
}

#ifdef OSTREL_MACHO_FIXTURES
// A file that cannot be opened gives an empty string instead of an error, which is why the caller
// asserts that the text is not empty.
std::string linkedExecutable(const std::string& arch) {
    std::ifstream in(std::string(OSTREL_MACHO_FIXTURES) + "/" + arch + "/com.example.tool", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
#endif

// Exists in both configurations so that the test bodies compile without fixtures. The empty result
// is not used then, because the tests skip before they call this.
std::string linkedOrSkip(const std::string& arch) {
#ifdef OSTREL_MACHO_FIXTURES
    return linkedExecutable(arch);
#else
    (void)arch;
    return {};
#endif
}

#ifdef OSTREL_MACHO_FIXTURES
#define REQUIRE_LINKED_FIXTURES()
#else
// The skip returns from the function it stands in, so the macro must be used directly in a test
// body and before any fixture is read.
#define REQUIRE_LINKED_FIXTURES() GTEST_SKIP() << "clang or ld64.lld was not found when this was built"
#endif

} // namespace

TEST(CodeSignature, LinkerSignedExecutablesReadAsAdhocSigned) {
    REQUIRE_LINKED_FIXTURES();
    for (const std::string arch : {"arm64", "x86_64"}) {
        SCOPED_TRACE(arch);
        const std::string executable = linkedOrSkip(arch);
        ASSERT_FALSE(executable.empty());
        // Found by searching the raw bytes rather than through the reader under test, which makes
        // it an independent value to compare with.
        auto expectedHash = firstCdhashIn(executable);
        ASSERT_TRUE(expectedHash.has_value());
        for (bool flat : {false, true}) {
            ostrel::testing::TempDir dir;
            std::string bundle = writeBundle(dir, "Tool", infoPlist(identifier), executable, "Tool", flat);
            auto info = readBundleCodeSignature(Url::file(bundle), identifier);
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(info->identifier, identifier);
            // A linker's signature carries no certificate, so it reads with the default roots and
            // is reported as ad hoc.
            EXPECT_TRUE(info->adhoc);
            EXPECT_EQ(info->hashType, CodeHashType::sha256);
            EXPECT_EQ(hashText(info->uniqueHash), *expectedHash);
            EXPECT_EQ(info->uniqueHashBase64, base64(*expectedHash));
            EXPECT_TRUE(info->applicationGroups.empty());
            EXPECT_FALSE(info->entitlements.has_value());
            // The layout given explicitly reads the same; the other layout finds no files.
            auto explicitLayout = readBundleCodeSignature(
                Url::file(bundle), flat ? "Info.plist" : "Contents/Info.plist", identifier);
            ASSERT_TRUE(explicitLayout.has_value());
            EXPECT_EQ(explicitLayout->uniqueHash, info->uniqueHash);
            EXPECT_FALSE(readBundleCodeSignature(Url::file(bundle),
                                                 flat ? "Contents/Info.plist" : "Info.plist", identifier));
            // An unrelated identifier, a longer one and one cut short by a letter are all refused:
            // the comparison is of the whole text, not of a prefix.
            EXPECT_FALSE(readBundleCodeSignature(Url::file(bundle), "com.example.other"));
            EXPECT_FALSE(readBundleCodeSignature(Url::file(bundle), "com.example.tool.helper"));
            EXPECT_FALSE(readBundleCodeSignature(Url::file(bundle), "com.example.too"));
        }
    }
}

// The arm64 slice wins wherever it stands in the file, and x86_64 is used when there is no arm64.
TEST(CodeSignature, UniversalFileReadsTheArm64Slice) {
    REQUIRE_LINKED_FIXTURES();
    const std::string arm = linkedOrSkip("arm64");
    const std::string intel = linkedOrSkip("x86_64");
    auto armHash = firstCdhashIn(arm);
    auto intelHash = firstCdhashIn(intel);
    ASSERT_TRUE(armHash && intelHash);
    // If both slices had the same hash, the cases below could not show which one was read.
    ASSERT_NE(*armHash, *intelHash);
    struct Case {
        const char* name;
        std::vector<FatSlice> slices;
        std::string expected;
    };
    // The i386 slice is 64 zero bytes and no valid executable. The last case reads only because
    // that slice is passed over.
    const Case cases[] = {
        {"x86_64 then arm64", {{cpuX86_64, 3, intel}, {cpuArm64, 0, arm}}, *armHash},
        {"arm64 then x86_64", {{cpuArm64, 0, arm}, {cpuX86_64, 3, intel}}, *armHash},
        {"x86_64 only", {{cpuX86_64, 3, intel}}, *intelHash},
        {"i386 and x86_64", {{cpuI386, 3, std::string(64, '\0')}, {cpuX86_64, 3, intel}}, *intelHash},
    };
    for (const auto& c : cases) {
        // The slice table has a 32-bit and a 64-bit form, and the choice of slice must not depend
        // on which is used.
        for (bool fat64 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (fat64 ? " (64-bit header)" : ""));
            ostrel::testing::TempDir dir;
            std::string bundle = writeBundle(dir, "Tool", infoPlist(identifier), buildFat(c.slices, fat64));
            auto info = readBundleCodeSignature(Url::file(bundle), identifier);
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(hashText(info->uniqueHash), c.expected);
        }
    }
}

TEST(CodeSignature, DeveloperSignedExecutableReadsWithGroups) {
    const std::string info = infoPlist(identifier);
    BuiltImage image = buildImage(developerSigned(info));
    ostrel::testing::TempDir dir;
    std::string bundle = writeBundle(dir, "Tool", info, image.bytes);
    // The same bundle is refused with the default roots and reads with the test roots, so trust
    // comes from the roots that are passed and not from the signature being well formed.
    EXPECT_FALSE(readBundleCodeSignature(Url::file(bundle), identifier))
        << "the test root is not the vendor's";
    auto read = readBundleCodeSignature(Url::file(bundle), identifier, SigningIdentity::testRoots());
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->adhoc);
    EXPECT_EQ(read->identifier, identifier);
    EXPECT_EQ(read->hashType, CodeHashType::sha256); // the alternate beats the SHA-1 primary
    // The expected hash is computed from the built SHA-256 directory itself. Taking the primary
    // directory instead would give the SHA-1 value and fail here.
    EXPECT_EQ(hashText(read->uniqueHash), cdhash(Hash::sha256, image.signature.directories[1]));
    EXPECT_EQ(read->uniqueHashBase64, base64(cdhash(Hash::sha256, image.signature.directories[1])));
    EXPECT_EQ(read->applicationGroups, (std::vector<std::string>{"TEAM123.group.b", "TEAM123.group.a"}));
    ASSERT_TRUE(read->entitlements.has_value());
    EXPECT_EQ(read->entitlements->value("com.apple.security.app-sandbox")->asBoolean(), true);
}

// The strongest hash type wins regardless of position: with SHA-1, SHA-384 and SHA-256 in that
// order, SHA-384 is chosen from the middle, and it also wins when it is the primary. Truncated
// SHA-256 ranks above SHA-1 and below full SHA-256.
TEST(CodeSignature, StrongestCodeDirectoryGivesTheHash) {
    struct Case {
        std::vector<Hash> hashes;
        CodeHashType expected;
    };
    const Case cases[] = {
        {{Hash::sha1}, CodeHashType::sha1},
        {{Hash::sha1, Hash::sha256Truncated}, CodeHashType::sha256Truncated},
        {{Hash::sha256Truncated, Hash::sha256}, CodeHashType::sha256},
        {{Hash::sha1, Hash::sha384, Hash::sha256}, CodeHashType::sha384},
        {{Hash::sha384, Hash::sha1}, CodeHashType::sha384},
    };
    for (const auto& c : cases) {
        for (bool cms : {false, true}) {
            // Puts both loop values into one number: the tens and up are the expected type, the
            // last digit is 1 with a CMS signature and 0 without.
            SCOPED_TRACE(static_cast<int>(c.expected) * 10 + cms);
            SignatureOptions options;
            options.hashes = c.hashes;
            // Without CMS the image must carry the ad hoc flag, or it would be refused before the
            // choice of hash could be seen.
            options.flags = cms ? 0 : 0x2;
            options.cms = cms;
            BuiltImage image = buildImage(options);
            auto read = readImage(image.bytes, std::nullopt);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->hashType, c.expected);
            EXPECT_EQ(read->adhoc, !cms);
            EXPECT_EQ(hashText(read->uniqueHash), image.strongestCdhash());
        }
    }
}

// The CMS signature covers the primary directory directly. An alternate counts only if the signed
// attributes name its hash, otherwise a stronger directory could be added to a signed file. Either
// form of the attribute is enough by itself; with neither, the image is refused and does not fall
// back to the primary.
TEST(CodeSignature, SignedAttributesMustVouchForAnAlternateDirectory) {
    const std::string info = infoPlist(identifier);
    struct Case {
        Agility agility;
        bool reads;
    };
    for (const Case& c : {Case{Agility::both, true}, Case{Agility::hashList, true},
                          Case{Agility::hashDigests, true}, Case{Agility::none, false}}) {
        SCOPED_TRACE(static_cast<int>(c.agility));
        SignatureOptions options = developerSigned(info);
        options.agility = c.agility;
        EXPECT_EQ(readImage(buildImage(options).bytes, info).has_value(), c.reads);
    }
    // With the primary directory alone the CMS signature covers it directly.
    SignatureOptions single = developerSigned(info);
    single.hashes = {Hash::sha256};
    single.agility = Agility::none;
    EXPECT_TRUE(readImage(buildImage(single).bytes, info).has_value());
}

TEST(CodeSignature, BrokenSignaturesReadAsAbsent) {
    const std::string info = infoPlist(identifier);
    const SigningIdentity otherSigner("Developer ID Application: Someone Else (OTHER12345)");
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture and receive what
        // they need as arguments.
        void (*change)(SignatureOptions&, const SigningIdentity&);
    };
    const Case cases[] = {
        {"primary directory changed after signing",
         [](SignatureOptions& o, const SigningIdentity&) { o.tamperDirectoryAfterSigning = 0; }},
        {"alternate directory changed after signing",
         [](SignatureOptions& o, const SigningIdentity&) { o.tamperDirectoryAfterSigning = 1; }},
        {"signature over other bytes",
         [](SignatureOptions& o, const SigningIdentity&) { o.cmsOverOtherContent = true; }},
        {"not ad hoc and no CMS blob", [](SignatureOptions& o, const SigningIdentity&) { o.cms = false; }},
        {"not ad hoc and an empty CMS wrapper",
         [](SignatureOptions& o, const SigningIdentity&) {
             o.cms = false;
             o.emptyCmsWrapper = true;
         }},
        {"unsupported code directory version",
         [](SignatureOptions& o, const SigningIdentity&) { o.version = 0x30000; }},
        {"too old code directory version",
         [](SignatureOptions& o, const SigningIdentity&) { o.version = 0x20000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same valid signature, so only the changed option can cause
        // the refusal.
        SignatureOptions options = developerSigned(info);
        c.change(options, otherSigner);
        EXPECT_FALSE(readImage(buildImage(options).bytes, info).has_value());
    }
    // A valid signature by a certificate that does not chain to a trusted root reads as absent.
    SignatureOptions other = developerSigned(info);
    // The options keep a pointer to the signer, which therefore has to live until the image is
    // built.
    other.signer = &otherSigner;
    const std::string otherImage = buildImage(other).bytes;
    EXPECT_FALSE(readImage(otherImage, info).has_value());
    MemoryByteSource source(
        std::span(reinterpret_cast<const std::uint8_t*>(otherImage.data()), otherImage.size()));
    // Trusts the fingerprint of the signer's own certificate. The same bytes that were just
    // refused now read, so the refusal above was about trust alone.
    const ostrel::platform::CodeSigningRoots trusted({otherSigner.fingerprint()});
    EXPECT_TRUE(readCodeSignature(source, std::string_view(info), identifier, trusted).has_value())
        << "a self-signed root that is trusted is a chain of one";
}

TEST(CodeSignature, EveryCertificateOfTheChainIsChecked) {
    const std::string info = infoPlist(identifier);
    const BuiltImage image = buildImage(developerSigned(info));
    ASSERT_TRUE(readImage(image.bytes, info).has_value());
    // A byte flipped inside one certificate of the chain that the signature carries: in its
    // subject name (the part its issuer signed) or in its signature value (the last byte). The
    // signature over the code directory itself stays valid: only the chain can tell.
    struct Case {
        const char* name;
        // A reference to an identity shared by all tests: its bytes must be exactly those that the
        // built image carries.
        const SigningIdentity& certificate;
        bool inSignature;
    };
    const Case cases[] = {
        {"signer's name", SigningIdentity::shared(), false},
        {"signer's certificate signature", SigningIdentity::shared(), true},
        {"intermediate's name", SigningIdentity::intermediate(), false},
        {"intermediate's certificate signature", SigningIdentity::intermediate(), true},
        {"root's name", SigningIdentity::root(), false},
        {"root's certificate signature", SigningIdentity::root(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string der = c.certificate.der();
        // The certificate is located by its full encoding and must occur exactly once, or the
        // flipped byte might land in a copy that the reader never looks at.
        const std::size_t at = image.bytes.find(der);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(image.bytes.find(der, at + 1), std::string::npos);
        // The signature value ends the encoding of a certificate, so the last byte belongs to it.
        std::size_t flip = der.size() - 1;
        if (!c.inSignature) {
            // The common name's text in the subject, which comes after the issuer's name.
            const std::string name = c.certificate.commonName();
            // Searching from the end matters most for the root, where issuer and subject have the
            // same name and the first match would be the issuer's.
            flip = der.rfind(name);
            ASSERT_NE(flip, std::string::npos);
            // A letter in the middle of the name changes content only. The lengths in the encoding
            // still fit, so the certificate parses and just its signature is wrong. A name of 20
            // letters found at 300 gives 310.
            flip += name.size() / 2;
        }
        std::string bytes = image.bytes;
        bytes[at + flip] ^= 0x01;
        EXPECT_FALSE(readImage(bytes, info).has_value());
    }
    // The chain must reach a trusted root: the intermediate is not one, and nor is a chain whose
    // root is missing from the signature.
    MemoryByteSource source(
        std::span(reinterpret_cast<const std::uint8_t*>(image.bytes.data()), image.bytes.size()));
    // The intermediate is a real link of this chain, but the chain goes on to a root that is not
    // in the set, so the result is a refusal.
    const ostrel::platform::CodeSigningRoots intermediateOnly(
        {SigningIdentity::intermediate().fingerprint()});
    EXPECT_FALSE(readCodeSignature(source, std::string_view(info), identifier, intermediateOnly).has_value());
    EXPECT_FALSE(readCodeSignature(source, std::string_view(info), identifier,
                                   ostrel::platform::CodeSigningRoots::vendor())
                     .has_value());
}

TEST(CodeSigningRoots, TheVendorsRootsAreParsedFingerprints) {
    using ostrel::platform::CodeSigningRoots;
    const auto appleRoot = CodeSigningRoots::parseFingerprint(
        "B0:B1:73:0E:CB:C7:FF:45:05:14:2C:49:F1:29:5E:6E:DA:6B:CA:ED:7E:2C:68:C5:BE:"
        "91:B5:A1:10:01:F0:24");
    ASSERT_TRUE(appleRoot);
    EXPECT_TRUE(CodeSigningRoots::vendor().contains(*appleRoot));
    // The first and last of the 32 bytes show that the colons are skipped and that the order of
    // the text is kept.
    EXPECT_EQ((*appleRoot)[0], 0xB0);
    EXPECT_EQ((*appleRoot)[31], 0x24);
    // Rejected in turn: no text, 2 bytes instead of 32, the right length with letters that are not
    // hexadecimal, and 33 bytes.
    for (const char* text : {"", "B0B1",
                             "zz"
                             "B1730ECBC7FF4505142C49F1295E6EDA6BCAED7E2C68C5BE91B5A11001F024",
                             "B0B1730ECBC7FF4505142C49F1295E6EDA6BCAED7E2C68C5BE91B5A11001F02400"}) {
        EXPECT_FALSE(CodeSigningRoots::parseFingerprint(text)) << text;
    }
}

TEST(CodeSignature, TamperedCmsBytesReadAsAbsent) {
    const std::string info = infoPlist(identifier);
    BuiltImage image = buildImage(developerSigned(info));
    ASSERT_TRUE(readImage(image.bytes, info).has_value());
    // The CMS blob is the last one of the super blob: flip bytes of its signature value (the last
    // 256 bytes), of its signed attributes (just before) and of its DER header. (The certificates
    // it carries are the chain test's.)
    const std::string& super = image.signature.bytes;
    std::uint32_t count = getBig32(super, 8);
    // A super blob starts with 12 bytes of header, the count being at 8, followed by index entries
    // of 8 bytes: a type and an offset. With 5 blobs the last entry begins at 12 + 8 * 4 = 44 and
    // its offset field at 48.
    std::uint32_t cmsOffset = getBig32(super, 12 + 8 * (count - 1) + 4);
    // Each blob begins with its magic number and then its length, header included, so offsets from
    // the end of the blob can be taken from this value.
    std::uint32_t cmsLength = getBig32(super, cmsOffset + 4);
    ASSERT_EQ(getBig32(super, cmsOffset), 0xFADE0B01u);
    // The first two positions fall in the signature value, the next two in the signed attributes.
    // Position 9 is just past the 8-byte blob header, at the second byte of the DER data.
    for (std::size_t at : {std::size_t{cmsLength - 1}, std::size_t{cmsLength - 40},
                           std::size_t{cmsLength - 320}, std::size_t{cmsLength - 400}, std::size_t{9}}) {
        SCOPED_TRACE(at);
        std::string bytes = image.bytes;
        // Three offsets add up: the signature within the file, the CMS blob within the signature
        // and the position within the blob.
        bytes[image.signatureOffset + cmsOffset + at] ^= 0x20;
        EXPECT_FALSE(readImage(bytes, info).has_value());
    }
}

TEST(CodeSignature, BoundSlotsMustMatch) {
    const std::string info = infoPlist(identifier);
    const std::string otherInfo = infoPlist(identifier, "Other");
    struct Case {
        const char* name;
        bool adhoc;
        // What the reader is given, as opposed to what was signed. An absent value stands for a
        // missing Info.plist, which is refused because the slot is bound.
        std::optional<std::string> infoGiven;
        bool reads;
    };
    const Case cases[] = {
        {"ad hoc, Info.plist as signed", true, info, true},
        {"ad hoc, Info.plist changed", true, otherInfo, false},
        {"ad hoc, Info.plist missing", true, std::nullopt, false},
        {"CMS, Info.plist as signed", false, info, true},
        {"CMS, Info.plist changed", false, otherInfo, false},
        {"CMS, Info.plist missing", false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignatureOptions options = developerSigned(info);
        // Both kinds of signature obey the same rule, so the slots are checked even where no
        // certificate is involved.
        options.cms = !c.adhoc;
        options.flags = c.adhoc ? 0x2 : 0;
        EXPECT_EQ(readImage(buildImage(options).bytes, c.infoGiven).has_value(), c.reads);
    }

    // A blob that differs from its bound slot: rewrite one byte of the blob in place, keeping its size.
    struct BlobCase {
        const char* name;
        std::uint32_t magic;
        // Counted from the start of the blob and at least 8, which leaves the magic number and
        // length intact. Only the content, and so its hash, changes.
        std::size_t offsetInBlob;
    };
    const BlobCase blobs[] = {
        {"requirements", 0xFADE0C01, 8},
        {"entitlements", 0xFADE7171, 60},
        {"DER entitlements", 0xFADE7172, 9},
    };
    for (const auto& b : blobs) {
        SCOPED_TRACE(b.name);
        SignatureOptions options = developerSigned(info);
        // Ad hoc, so that no CMS signature is involved and a refusal comes from the slot hash.
        options.cms = false;
        options.flags = 0x2;
        BuiltImage image = buildImage(options);
        ASSERT_TRUE(readImage(image.bytes, info).has_value());
        std::string magic;
        putBig32(magic, b.magic);
        // The search starts at the signature, so equal bytes in the code before it cannot match.
        std::size_t at = image.bytes.find(magic, image.signatureOffset);
        ASSERT_NE(at, std::string::npos);
        image.bytes[at + b.offsetInBlob] ^= 0x01;
        EXPECT_FALSE(readImage(image.bytes, info).has_value());
    }
}

TEST(CodeSignature, ZeroSlotsBindNothing) {
    const std::string info = infoPlist(identifier);
    SignatureOptions options = developerSigned(info);
    // An all-zero slot says that nothing was bound, so the signature stays valid whatever is
    // given. In return, nothing unbound is reported: the entitlements are in the file but do not
    // appear in the result.
    options.zeroInfoSlot = true;
    options.bindEntitlements = false;
    BuiltImage image = buildImage(options);
    // The Info.plist may be anything or missing, and the unbound entitlements are not trusted.
    for (const std::optional<std::string>& given :
         {std::optional<std::string>(info), std::optional<std::string>("changed"),
          std::optional<std::string>()}) {
        auto read = readImage(image.bytes, given);
        ASSERT_TRUE(read.has_value());
        EXPECT_FALSE(read->entitlements.has_value());
        EXPECT_TRUE(read->applicationGroups.empty());
    }
}

// Either flag, ad hoc or linker-signed, is enough, and an empty CMS wrapper next to it does no
// harm. An empty wrapper without a flag is refused, since nothing then says that a real signature
// was not expected.
TEST(CodeSignature, AdhocKinds) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool emptyWrapper;
        bool reads;
    };
    const Case cases[] = {
        {"ad hoc flag", 0x2, false, true},
        {"ad hoc flag with an empty CMS wrapper", 0x2, true, true},
        {"linker-signed flag", 0x20000, false, true},
        {"ad hoc and linker-signed", 0x20002, true, true},
        {"neither flag", 0x0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignatureOptions options;
        options.flags = c.flags;
        options.emptyCmsWrapper = c.emptyWrapper;
        auto read = readImage(buildImage(options).bytes, std::nullopt);
        ASSERT_EQ(read.has_value(), c.reads);
        if (read) {
            EXPECT_TRUE(read->adhoc);
        }
    }
}

TEST(CodeSignature, ApplicationGroupsAreTheListOfTexts) {
    struct Case {
        const char* name;
        std::string entitlements;
        // Order and duplicates are kept as signed. A single element that is not text empties the
        // whole list rather than being dropped from it.
        std::vector<std::string> groups;
        // Whether the entitlements themselves are returned. A dictionary with unusable groups is
        // still returned; a list or unreadable text is not.
        bool dictionary;
    };
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    const Case cases[] = {
        {"list of texts, kept as listed",
         groupEntitlements({"b.group", "a.group", "a.group", "bad"}),
         {"b.group", "a.group", "a.group", "bad"},
         true},
        {"empty list", groupEntitlements({}), {}, true},
        {"text instead of a list",
         head +
             "<dict><key>com.apple.security.application-groups</key><string>a.group</string></dict></plist>",
         {},
         true},
        {"list with a number",
         head + "<dict><key>com.apple.security.application-groups</key><array><string>a.group</string>"
                "<integer>1</integer></array></dict></plist>",
         {},
         true},
        {"no groups key", head + "<dict><key>other</key><true/></dict></plist>", {}, true},
        {"not a dictionary", head + "<array><string>a.group</string></array></plist>", {}, false},
        {"not a property list", "garbage", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignatureOptions options;
        options.flags = 0x2;
        options.entitlements = c.entitlements;
        auto read = readImage(buildImage(options).bytes, std::nullopt);
        ASSERT_TRUE(read.has_value()); // entitlements never make a signature invalid
        EXPECT_EQ(read->applicationGroups, c.groups);
        EXPECT_EQ(read->entitlements.has_value(), c.dictionary);
    }
}

TEST(CodeSignature, IdentifierMustMatchExactly) {
    SignatureOptions options;
    options.flags = 0x2;
    options.hashes = {Hash::sha1, Hash::sha256};
    BuiltImage image = buildImage(options);
    EXPECT_TRUE(readImage(image.bytes, std::nullopt, identifier).has_value());
    // Differences in case, a trailing space or line break, a shorter prefix and an empty text are
    // all refused.
    for (const std::string other :
         {"com.example.Tool", "com.example.tool ", "com.example", "", "com.example.tool\n"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(readImage(image.bytes, std::nullopt, other).has_value());
    }
    // Every code directory must carry the identifier, not only the chosen one.
    std::string bytes = image.bytes;
    // The primary directory comes before the alternate, so the first match after the start of the
    // signature is its identifier.
    std::size_t first = bytes.find(identifier, image.signatureOffset);
    ASSERT_NE(first, std::string::npos);
    // Turns the last letter into 'x' without changing the length. The SHA-256 alternate, which
    // would be chosen, still has the right identifier, and the image is ad hoc, so there is no CMS
    // signature to break. The refusal comes from the primary directory's identifier.
    bytes[first + identifier.size() - 1] = 'x'; // the primary (SHA-1) directory
    EXPECT_FALSE(readImage(bytes, std::nullopt).has_value());
}
