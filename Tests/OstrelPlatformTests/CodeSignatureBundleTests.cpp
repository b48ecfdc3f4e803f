// The code-signature reader on bundles on disk: how it finds the files and what it refuses to open.
#include "OstrelPlatform/CodeSignature.hpp"
#include "TestSupport/MachOBuilder.hpp"
#include "TestSupport/TempDir.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel::testing::macho;
using ostrel::Url;
using ostrel::platform::readBundleCodeSignature;

namespace {

// Signed into the image, written to Info.plist and passed to the reader; a bundle reads only if
// all of these agree.
const std::string identifier = "com.example.tool";

// A signed bundle whose Info.plist is bound in slot 1.
struct SignedBundle {
    // The bundle lies inside this directory, so its path is good for as long as the struct lives.
    ostrel::testing::TempDir dir;
    std::string info = infoPlist(identifier);
    BuiltImage image;
    std::string path;

    explicit SignedBundle(bool flat = false) {
        SignatureOptions options;
        // The ad hoc flag lets the image read without a certificate, so no trusted roots have to
        // be passed.
        options.flags = 0x2;
        options.infoPlist = info;
        image = buildImage(options);
        // The same Info.plist text is bound by the signature and written to disk. With flat set,
        // the files go to the top of the bundle instead of a Contents folder.
        path = writeBundle(dir, "Tool", info, image.bytes, "Tool", flat);
    }
    // Reads from disk on each call, using the current path, so a case may change the files or
    // point the path elsewhere and ask again.
    bool reads() const { return readBundleCodeSignature(Url::file(path), identifier).has_value(); }
};

} // namespace

TEST(CodeSignatureBundle, FindsTheFilesOfBothLayouts) {
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "flat" : "Contents");
        SignedBundle bundle(flat);
        auto read = readBundleCodeSignature(Url::file(bundle.path), identifier);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->uniqueHashBase64, base64(bundle.image.strongestCdhash()));
        // Other spellings of a layout are refused, even where they could resolve to an existing
        // Info.plist.
        EXPECT_FALSE(readBundleCodeSignature(Url::file(bundle.path), "Contents/../Info.plist", identifier));
        EXPECT_FALSE(readBundleCodeSignature(Url::file(bundle.path), "Info.plist/", identifier));
    }
    // A "Contents" entry of any kind decides the layout: with a stray "Contents" file, a flat
    // bundle's files are not looked for at the top.
    SignedBundle flat(true);
    flat.dir.write("Tool.app/Contents", "x");
    EXPECT_FALSE(flat.reads());
}

// Each case makes one change to a bundle that was just shown to read, so the refusal can only come
// from that change.
TEST(CodeSignatureBundle, RefusesLinksFifosAndOtherKindsOfFile) {
    struct Case {
        const char* name;
        std::function<void(SignedBundle&)> change;
    };
    // The real file or folder stays next to the link with its content untouched. Following the
    // link would find a valid bundle, so the refusal is about the link itself.
    auto replaceWithLink = [](const std::string& path) {
        std::string target = path + ".real";
        std::filesystem::rename(path, target);
        ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    };
    const Case cases[] = {
        {"executable is a link", [&](SignedBundle& b) { replaceWithLink(b.path + "/Contents/MacOS/Tool"); }},
        {"executable folder is a link",
         [&](SignedBundle& b) { replaceWithLink(b.path + "/Contents/MacOS"); }},
        {"Contents is a link", [&](SignedBundle& b) { replaceWithLink(b.path + "/Contents"); }},
        {"Info.plist is a link", [&](SignedBundle& b) { replaceWithLink(b.path + "/Contents/Info.plist"); }},
        {"bundle is a link", [&](SignedBundle& b) { replaceWithLink(b.path); }},
        {"folder above the bundle is a link",
         [&](SignedBundle& b) {
             // The bundle keeps its content and is no link; only a folder on the way to it is. The
             // path has to be replaced so that the next read goes through that link.
             b.dir.mkdir("real");
             std::filesystem::rename(b.path, b.dir / "real/Tool.app");
             ASSERT_EQ(::symlink((b.dir / "real").c_str(), (b.dir / "via").c_str()), 0);
             b.path = b.dir / "via/Tool.app";
         }},
        {"executable is a FIFO",
         [](SignedBundle& b) {
             // Opening a FIFO for reading normally waits for a writer, and none comes here. The
             // reader must turn it down without blocking, or the test would hang.
             std::string exe = b.path + "/Contents/MacOS/Tool";
             std::filesystem::remove(exe);
             ASSERT_EQ(::mkfifo(exe.c_str(), 0600), 0);
         }},
        {"Info.plist is a FIFO",
         [](SignedBundle& b) {
             std::string info = b.path + "/Contents/Info.plist";
             std::filesystem::remove(info);
             ASSERT_EQ(::mkfifo(info.c_str(), 0600), 0);
         }},
        {"executable is a folder",
         [](SignedBundle& b) {
             std::string exe = b.path + "/Contents/MacOS/Tool";
             std::filesystem::remove(exe);
             std::filesystem::create_directory(exe);
         }},
        {"executable is missing",
         [](SignedBundle& b) { std::filesystem::remove(b.path + "/Contents/MacOS/Tool"); }},
        {"Info.plist is missing",
         [](SignedBundle& b) { std::filesystem::remove(b.path + "/Contents/Info.plist"); }},
        {"Info.plist is empty", [](SignedBundle& b) { b.dir.write("Tool.app/Contents/Info.plist", ""); }},
        {"Info.plist over 1 MiB",
         [](SignedBundle& b) {
             // The 6 is the length of "<dict>", so the padding lands just inside the dictionary
             // and the file stays well-formed. The 1,048,576 letters plus the rest put it over 1
             // MiB.
             std::string big = b.info;
             big.insert(big.find("<dict>") + 6,
                        "<key>Padding</key><string>" + std::string(1u << 20, 'a') + "</string>");
             b.dir.write("Tool.app/Contents/Info.plist", big);
         }},
        {"Info.plist changed after signing",
         [](SignedBundle& b) { b.dir.write("Tool.app/Contents/Info.plist", b.info + "\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignedBundle bundle;
        // Without this check a bundle that never read would make every case pass.
        ASSERT_TRUE(bundle.reads());
        c.change(bundle);
        EXPECT_FALSE(bundle.reads());
    }
}

// The name from Info.plist must name a file directly in the executable folder. An absent name is
// refused as well, although a file with the bundle's own name exists, so there is no fallback to
// it.
TEST(CodeSignatureBundle, ExecutableNameIsOnePathComponent) {
    struct Case {
        const char* name;
        std::string infoBody; // the CFBundleExecutable entry
    };
    const Case cases[] = {
        {"name with a slash", "<key>CFBundleExecutable</key><string>MacOS/Tool</string>"},
        {"name going up", "<key>CFBundleExecutable</key><string>..</string>"},
        {"name of the folder itself", "<key>CFBundleExecutable</key><string>.</string>"},
        {"empty name", "<key>CFBundleExecutable</key><string></string>"},
        {"absolute name", "<key>CFBundleExecutable</key><string>/bin/sh</string>"},
        {"name that is not text", "<key>CFBundleExecutable</key><integer>1</integer>"},
        {"no name", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel::testing::TempDir dir;
        // Written out by hand so that each case controls the whole executable entry, including
        // leaving it out.
        const std::string info =
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
            identifier + "</string>" + c.infoBody + "</dict></plist>";
        SignatureOptions options;
        options.flags = 0x2;
        std::string executable = buildImage(options).bytes;
        // Put a signed executable wherever a careless reader would look.
        dir.write("Tool.app/Contents/Info.plist", info);
        dir.write("Tool.app/Contents/MacOS/Tool", executable);
        dir.write("Tool.app/Contents/Tool", executable);
        EXPECT_FALSE(readBundleCodeSignature(Url::file(dir / "Tool.app"), identifier));
    }
    // Info.plist whose top level is not a dictionary.
    ostrel::testing::TempDir dir;
    // With a list at the top there are no keys to look up, so the reader has neither an identifier
    // nor an executable name.
    dir.write("Tool.app/Contents/Info.plist", "<plist><array><string>Tool</string></array></plist>");
    dir.write("Tool.app/Contents/MacOS/Tool", buildImage(SignatureOptions{}).bytes);
    EXPECT_FALSE(readBundleCodeSignature(Url::file(dir / "Tool.app"), identifier));
}
