// Reading a bundle's information property list.
#include "KeltoInspectFixtures.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "TestSupport/FaultInjection.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Only KeltoFailure is turned into text; another exception escapes and fails the test. Success
// gives a text that matches none of the expected messages.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const KeltoFailure& failure) {
        return failure.message();
    }
    return "no failure";
}

std::string metadataFailure(const std::string& bundle, const KeltoInspectReads& reads = {}) {
    return failureOf([&] { KeltoInspect::appMetadata(Url::file(bundle), reads); });
}

/// An XML property list of exactly `size` bytes.
std::string plistOfSize(std::size_t size) {
    std::string head =
        "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.example.tool</string>"
        "<key>Filler</key><string>";
    std::string tail = "</string></dict></plist>\n";
    // The filler takes up what head and tail leave over. `size` must be at least their combined
    // length, since the unsigned subtraction would otherwise wrap to a huge count.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

} // namespace

// The same entries are stored in two formats and two layouts and must read alike. Only the
// relative path differs, and it follows from whether the bundle has a Contents folder.
TEST(KeltoMetadata, ReadsXmlBinaryAndFlatBundles) {
    AppsFolder folder;
    struct Case {
        const char* name;
        std::string plist;
        bool flat;
        const char* relative;
    } cases[] = {
        {"xml", xmlPlist(toolEntries()), false, "Contents/Info.plist"},
        {"binary", binaryPlist(toolEntries()), false, "Contents/Info.plist"},
        {"flat xml", xmlPlist(toolEntries()), true, "Info.plist"},
        {"flat binary", binaryPlist(toolEntries()), true, "Info.plist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bundle = folder.bundle(std::string(c.name) + ".app", c.plist, c.flat);
        KeltoMetadata metadata = KeltoInspect::appMetadata(Url::file(bundle));
        EXPECT_EQ(metadata.relative, c.relative);
        // The stamp is that of the property list itself, not of the bundle folder.
        EXPECT_EQ(metadata.stamp, KeltoStamp::read(Url::file(bundle + "/" + c.relative)));
        EXPECT_EQ(metadata.text("CFBundleIdentifier"), "com.example.tool");
        EXPECT_EQ(metadata.text("CFBundleShortVersionString"), "2.1");
        EXPECT_EQ(metadata.dictionary().size(), 4u);
    }
}

// Three messages are kept apart: no file to be found, a file refused before parsing because of its
// kind or size, and content that does not parse to a dictionary. The path named in each depends on
// the layout, and an empty file falls under the size limit.
TEST(KeltoMetadata, RefusesMissingLinkedSizedAndUnreadableFiles) {
    AppsFolder folder;
    const std::string plist = xmlPlist(toolEntries());
    const std::string limit = " is linked, unavailable or outside the metadata size limit.";
    struct Case {
        const char* name;
        // Run inside the loop, so each bundle is built just before it is read. All cases share one
        // folder, hence the different bundle names.
        std::function<std::string()> make; // returns the bundle path
        std::string expected;
    } cases[] = {
        {"Contents without Info.plist",
         [&] {
             folder.dir.mkdir("Applications/NoPlist.app/Contents/MacOS");
             return folder.apps + "/NoPlist.app";
         },
         "Contents/Info.plist is missing or unreadable."},
        {"flat bundle without Info.plist",
         [&] {
             folder.dir.mkdir("Applications/Empty.app");
             return folder.apps + "/Empty.app";
         },
         "Info.plist is missing or unreadable."},
        {"Contents is a file",
         [&] {
             // A plain file called Contents is enough to select the nested layout, so the message
             // names the nested path.
             folder.dir.write("Applications/FileContents.app/Contents", "x");
             return folder.apps + "/FileContents.app";
         },
         "Contents/Info.plist is missing or unreadable."},
        {"empty", [&] { return folder.bundle("Zero.app", ""); }, "Contents/Info.plist" + limit},
        {"one byte over", [&] { return folder.bundle("Large.app", plistOfSize(1'048'577)); },
         "Contents/Info.plist" + limit},
        {"linked file",
         [&] {
             // The target is a valid property list, so the refusal can only be due to the link.
             std::string real = folder.dir.write("elsewhere/Info.plist", plist);
             folder.dir.mkdir("Applications/Linked.app/Contents");
             std::filesystem::create_symlink(real, folder.apps + "/Linked.app/Contents/Info.plist");
             return folder.apps + "/Linked.app";
         },
         "Contents/Info.plist" + limit},
        {"linked Contents",
         [&] {
             folder.dir.write("elsewhere/Contents/Info.plist", plist);
             folder.dir.mkdir("Applications/LinkedContents.app");
             // Here the last part of the path is a regular file and the link sits in the middle,
             // so checking the file alone would not notice it.
             std::filesystem::create_symlink(folder.dir / "elsewhere/Contents",
                                             folder.apps + "/LinkedContents.app/Contents");
             return folder.apps + "/LinkedContents.app";
         },
         "Contents/Info.plist" + limit},
        {"FIFO",
         [&] {
             // Opening a FIFO for reading can block until a writer appears, so it has to be
             // recognised before it is opened.
             folder.dir.mkdir("Applications/Fifo.app/Contents");
             ::mkfifo((folder.apps + "/Fifo.app/Contents/Info.plist").c_str(), 0600);
             return folder.apps + "/Fifo.app";
         },
         "Contents/Info.plist" + limit},
        {"folder",
         [&] {
             // The comma operator discards the result of mkdir and returns the bundle path.
             return folder.dir.mkdir("Applications/Dir.app/Contents/Info.plist"), folder.apps + "/Dir.app";
         },
         "Contents/Info.plist" + limit},
        {"top level is a list",
         [&] {
             // This is well-formed, but the top level has to be a dictionary.
             return folder.bundle("List.app",
                                  "<plist version=\"1.0\"><array><string>a</string></array></plist>");
         },
         "Contents/Info.plist is not a readable property list."},
        {"not a property list", [&] { return folder.bundle("Text.app", "hello"); },
         "Contents/Info.plist is not a readable property list."},
        {"flat, damaged", [&] { return folder.bundle("FlatBad.app", "bplist00garbage", true); },
         "Info.plist is not a readable property list."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(metadataFailure(c.make()), c.expected);
    }

    // Exactly the limit is read.
    std::string largest = folder.bundle("Largest.app", plistOfSize(1'048'576));
    // 1,048,576 bytes are accepted and 1,048,577 were refused above, which fixes the limit to the
    // byte.
    EXPECT_EQ(KeltoInspect::appMetadata(Url::file(largest)).text("CFBundleIdentifier"), "com.example.tool");
}

TEST(KeltoMetadata, CloudOnlyAndUnreadableLayoutComeThroughTheReads) {
    AppsFolder folder;
    std::string bundle = folder.bundle("Tool.app", xmlPlist(toolEntries()));

    KeltoInspectReads dataless;
    dataless.readStamp = [](const Url& url) {
        KeltoStamp stamp = KeltoStamp::read(url);
        // The file is present and valid; the added flag alone makes it count as unavailable.
        stamp.flags |= platform::datalessFlag;
        return stamp;
    };
    EXPECT_EQ(metadataFailure(bundle, dataless),
              "Contents/Info.plist is linked, unavailable or outside the metadata size limit.");

    FaultInjector faults;
    // The first fstatat looks at the bundle's layout. An I/O error there must not be taken for a
    // missing Contents folder, which would send the reader on to the flat path.
    faults.failCall("fstatat", 1, EIO);
    KeltoInspectReads failing;
    failing.calls = faults.calls();
    EXPECT_EQ(metadataFailure(bundle, failing), "The application layout could not be read.");
}

// The file is changed immediately before a chosen system call, which makes each race repeatable.
// Whatever took the file's place, the reader must report the change and return no data.
TEST(KeltoMetadata, ASwappedFifoOrChangedFileNeverFoolsTheReader) {
    AppsFolder folder;
    const std::string plist = xmlPlist(toolEntries());
    // Valid as well, so a reader that missed the swap would succeed with the wrong identifier and
    // the case would give "no failure".
    const std::string other = xmlPlist(toolEntries("com.example.other"));
    const std::string changed = "Application metadata changed during inspection.";
    struct Case {
        const char* name;
        const char* operation; // the call before which the file changes
        std::size_t number;
        std::function<void(const std::string& info)> change;
    } cases[] = {
        // After the stamp, before the file is examined and opened.
        {"another file renamed over it", "fstatat", 2,
         [&](const std::string& info) {
             std::string replacement = folder.dir.write("replacement.plist", other);
             // The rename puts a different file under the same path in one step, with no moment at
             // which the path is missing.
             std::filesystem::rename(replacement, info);
         }},
        {"a FIFO in its place", "fstatat", 2,
         [](const std::string& info) {
             std::filesystem::remove(info);
             ::mkfifo(info.c_str(), 0600);
         }},
        {"a link in its place", "fstatat", 2,
         [&](const std::string& info) {
             std::string real = folder.dir.write("real.plist", other);
             std::filesystem::remove(info);
             std::filesystem::create_symlink(real, info);
         }},
        // Opened and checked; it changes while it is read.
        {"touched while read", "read", 1, [](const std::string& info) { touch(info); }},
        {"grown while read", "read", 1,
         [](const std::string& info) {
             // The first bytes stay as they were and only the length grows. The touched file above
             // keeps even its length, so neither case can be noticed from the bytes first read.
             std::ofstream out(info, std::ios::app);
             out << "<!-- more -->";
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils its bundle, so the next one gets a new bundle under a new number.
        std::string bundle = folder.bundle("Swap" + std::to_string(index++) + ".app", plist);
        std::string info = bundle + "/Contents/Info.plist";
        FaultInjector faults;
        // Calls are counted by this case's own injector, so the numbers in the table start again
        // at one for each case.
        faults.beforeCall(c.operation, c.number, [&] { c.change(info); });
        KeltoInspectReads reads;
        reads.calls = faults.calls();
        EXPECT_EQ(metadataFailure(bundle, reads), changed);
        // Nothing that took the file's place was opened: a FIFO would wait for a writer.
        for (const auto& call : faults.log()) {
            // Applies to the three swaps before fstatat. In the two read cases the original file
            // has rightly been opened by the time it changes.
            EXPECT_FALSE(call.operation == "openat" && call.argument == info &&
                         std::string(c.operation) == "fstatat")
                << "opened " << call.argument;
        }
    }
}
