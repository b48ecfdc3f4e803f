/*
 * Checks the fingerprints that let a later step tell whether a folder or file is still the one
 * that was reviewed. The helpers rebuild the expected digest independently: one line per entry
 * from its own lstat, joined in byte order of the relative paths and hashed with SHA-256. The
 * folder tests compare that with KeltoTree::capture, then change, move or refuse real trees. Races
 * and unreadable entries are staged through KeltoProbe, whose hooks replace the inspection of an
 * entry or the reading of its stamp. Single files go through KeltoTree::file, which has its own
 * plain-text digest.
 */
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "TestSupport/TempDir.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;
using ostrel::testing::TempDir;

namespace {

// Two digits per byte turn the 32-byte digest into 64 characters; the buffer of three holds both
// digits and the terminating zero.
std::string sha256Hex(const std::string& input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string out;
    char hex[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

/// The line of one entry, built from its own `lstat`.
std::string lineOf(const std::string& path, const std::string& relative, bool root) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // The length before the path keeps a name that contains "|" or a line break from being read as
    // other fields. An entry "/a" gives
    // "2:/a|device|inode|mode|size|mtime|nanoseconds|ctime|nanoseconds". The root writes "0|0" for
    // its status change, because renaming it may move that time.
    return std::to_string(relative.size()) + ":" + relative + "|" + std::to_string(st.st_dev) + "|" +
           std::to_string(st.st_ino) + "|" + std::to_string(st.st_mode) + "|" + std::to_string(st.st_size) +
           "|" + std::to_string(st.st_mtim.tv_sec) + "|" + std::to_string(st.st_mtim.tv_nsec) + "|" +
           (root ? std::string("0|0")
                 : std::to_string(st.st_ctim.tv_sec) + "|" + std::to_string(st.st_ctim.tv_nsec)) +
           "\n";
}

// An existing file is truncated and rewritten in place, so it keeps its inode; only a new name
// makes a new object.
void put(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// Only a KeltoFailure becomes text. An unrelated error passes through and fails the test, which is
// why scan errors and cancellation are checked separately.
std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const KeltoFailure& failure) {
        return failure.what();
    }
    return "(no failure)";
}

KeltoTree capture(const std::string& path) {
    return KeltoTree::capture(Url::file(path), StorageCancellation::never());
}

} // namespace

TEST(KeltoTreeCapture, EmptyFolderIsTheDigestOfItsRootLine) {
    TempDir dir;
    std::string folder = dir.mkdir("empty");
    KeltoTree tree = capture(folder);
    std::string line = lineOf(folder, "", true);
    // The root's relative path is empty, hence length 0 and nothing between ":" and "|".
    ASSERT_EQ(line.substr(0, 3), "0:|");
    EXPECT_EQ(line.substr(line.size() - 5), "|0|0\n");
    EXPECT_EQ(tree.digest, sha256Hex(line));
    EXPECT_EQ(tree.root, KeltoStamp::read(Url::file(folder)));
    EXPECT_EQ(tree.bytes, 0U);
    EXPECT_FALSE(tree.protectedData);
}

TEST(KeltoTreeCapture, KnownAnswerForATinyFolder) {
    TempDir dir;
    std::string folder = dir.mkdir("tiny");
    // Written out of order on purpose, so that creation order cannot pass for sorted order.
    dir.write("tiny/b.txt", "12345");
    dir.write("tiny/a dir/c", "xy");
    dir.write("tiny/a", "");
    ASSERT_EQ(::symlink("b.txt", (dir / "tiny/link").c_str()), 0);
    // Byte order: "/a" < "/a dir" < "/a dir/c" < "/b.txt" < "/link".
    std::string expected =
        lineOf(folder, "", true) + lineOf(folder + "/a", "/a", false) +
        lineOf(folder + "/a dir", "/a dir", false) + lineOf(folder + "/a dir/c", "/a dir/c", false) +
        lineOf(folder + "/b.txt", "/b.txt", false) + lineOf(folder + "/link", "/link", false);
    KeltoTree tree = capture(folder);
    EXPECT_EQ(tree.digest, sha256Hex(expected));
    // Folders add nothing to the sum and "a" is empty, so the total is 12.
    EXPECT_EQ(tree.bytes, 5U + 2U + 5U); // the link counts its own size ("b.txt")
    EXPECT_EQ(capture(folder), tree);
    EXPECT_EQ(capture(dir.path() + "//tiny/"), tree); // the same folder spelled differently

    // Names that continue a folder's name with bytes below and above "/" sort around its entries.
    dir.write("tiny/a dir-2", "");
    dir.write("tiny/a dir0", "");
    dir.write("tiny/a dir/c.d", "");
    // The whole path is compared byte by byte, with "-" before "/" and "/" before "0". So "/a
    // dir-2" comes between the folder "/a dir" and its own child "/a dir/c", and "/a dir0" follows
    // the children. A walk that lists each folder with its contents in one go would give another
    // order and another digest.
    expected = lineOf(folder, "", true) + lineOf(folder + "/a", "/a", false) +
               lineOf(folder + "/a dir", "/a dir", false) + lineOf(folder + "/a dir-2", "/a dir-2", false) +
               lineOf(folder + "/a dir/c", "/a dir/c", false) +
               lineOf(folder + "/a dir/c.d", "/a dir/c.d", false) +
               lineOf(folder + "/a dir0", "/a dir0", false) + lineOf(folder + "/b.txt", "/b.txt", false) +
               lineOf(folder + "/link", "/link", false);
    EXPECT_EQ(capture(folder).digest, sha256Hex(expected));
}

TEST(KeltoTreeCapture, MovingTheFolderKeepsTheDigest) {
    TempDir dir;
    std::string folder = dir.mkdir("one/item");
    dir.write("one/item/file", "abc");
    dir.write("one/item/sub/deeper", "d");
    dir.mkdir("two");
    KeltoTree before = capture(folder);
    EXPECT_EQ(capture(folder).digest, before.digest);

    std::string moved = dir / "two/renamed";
    // The lines hold paths relative to the root, so neither the new parent nor the new name
    // reaches the digest, and the inner entries are not touched by the rename.
    ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::chown(moved.c_str(), ::getuid(), ::getgid()), 0); // its own status-change time moves
    KeltoTree after = capture(moved);
    EXPECT_EQ(after.digest, before.digest);
    // A rename within one file system keeps the inode, which ties the moved folder to the one
    // captured before.
    EXPECT_EQ(after.root.inode, before.root.inode);
}

TEST(KeltoTreeCapture, ChangesInsideAlterTheDigest) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        bool alters;
    } cases[] = {
        {"nothing but the folder's own times", [](const std::string&) {}, false},
        {"content size", [](const std::string& f) { put(f + "/file", "abcd"); }, true},
        {"modification time",
         [](const std::string& f) {
             // UTIME_OMIT leaves the access time alone; only the modification time is set, to a
             // fixed value far from the present.
             struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
             ASSERT_EQ(::utimensat(AT_FDCWD, (f + "/file").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
         },
         true},
        {"permission", [](const std::string& f) { ASSERT_EQ(::chmod((f + "/file").c_str(), 0600), 0); },
         true},
        {"status change of an inner entry",
         [](const std::string& f) { ASSERT_EQ(::chown((f + "/file").c_str(), ::getuid(), ::getgid()), 0); },
         true},
        {"added entry", [](const std::string& f) { put(f + "/new", ""); }, true},
        {"removed entry", [](const std::string& f) { ASSERT_EQ(::unlink((f + "/other").c_str()), 0); }, true},
        {"file replaced by a copy",
         [](const std::string& f) {
             // The old times are saved so that the copy can be given them. With the same content,
             // size and modification time, the copy still differs in its inode and status-change
             // time, and the digest must show it.
             struct stat st {};
             ASSERT_EQ(::lstat((f + "/file").c_str(), &st), 0);
             put(f + "/copy", "abc");
             ASSERT_EQ(::rename((f + "/copy").c_str(), (f + "/file").c_str()), 0);
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, (f + "/file").c_str(), times, 0), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string folder = dir.mkdir("item");
        dir.write("item/file", "abc");
        dir.write("item/other", "d");
        struct stat st {};
        // Read before the change, since adding, removing or renaming an entry updates the folder's
        // modification time.
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        KeltoTree before = capture(folder);
        c.change(folder);
        // Put the folder's own modification time back, so only the entries' lines can differ; this
        // moves the folder's status-change time, which the digest leaves out.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
        KeltoTree after = capture(folder);
        EXPECT_EQ(after.digest != before.digest, c.alters) << c.name;
    }
}

TEST(KeltoTreeCapture, ProtectedData) {
    // The names are matched without regard to case and as a whole: "Models" counts, "modelsx" does
    // not. For files the extension decides, so "x.pem" counts while a file called just "pem" does
    // not.
    struct Case {
        const char* entry;
        bool folder;
        bool expected;
    } cases[] = {
        {"models", true, true},
        {"Models", true, true},
        {"x.pem", false, true},
        {"clip.MOV", false, true},
        {"weights.safetensors", false, true},
        {".ssh", true, true},
        {"Keychains", true, true},
        {"notes.txt", false, false},
        {"modelsx", true, false},
        {"pem", false, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string folder = dir.mkdir("item");
        // The tested entry goes one level further down, into "deep", so the capture has to look
        // through the whole tree and not only at the folder's direct children.
        dir.write("item/plain.txt", "x");
        if (c.folder) {
            dir.mkdir(std::string("item/deep/") + c.entry);
        } else {
            dir.write(std::string("item/deep/") + c.entry, "x");
        }
        EXPECT_EQ(capture(folder).protectedData, c.expected) << c.entry;
        // The same answer must come from the path alone, without a capture.
        EXPECT_EQ(KeltoTree::isProtectedData(Url::file(folder + "/deep/" + c.entry)), c.expected) << c.entry;
    }
    TempDir dir;
    EXPECT_TRUE(capture(dir.mkdir("Recordings")).protectedData); // the folder itself counts
}

TEST(KeltoTreeCapture, Refusals) {
    TempDir dir;
    std::string folder = dir.mkdir("real");
    dir.write("real/file", "x");
    ASSERT_EQ(::symlink(folder.c_str(), (dir / "link").c_str()), 0);
    std::string nested = dir.mkdir("deep");
    // Builds a chain of 97 folders below "deep", deeper than the scan accepts. The refusal covers
    // the whole folder; no partial fingerprint is returned.
    for (int i = 0; i < 97; ++i) {
        nested += "/d";
    }
    std::filesystem::create_directories(nested);

    EXPECT_EQ(failureOf([&] { capture(dir / "link"); }), "Links are kept. Choose the original location.");
    // "real" has no "sub", yet the answer names the link: a link in the middle of the path is
    // refused before the missing item is noticed.
    EXPECT_EQ(failureOf([&] { capture(dir / "link/sub"); }), "Links are kept. Choose the original location.");
    EXPECT_EQ(failureOf([&] { capture(dir / "real/file"); }), "This folder cannot be reviewed.");
    EXPECT_EQ(failureOf([&] { capture(dir / "missing"); }),
              "This item is no longer available. Analyze again.");
    EXPECT_EQ(failureOf([&] { capture(dir / "deep"); }),
              "Incomplete analysis. Nothing in this folder is selected for removal.");

    StorageCancellation cancelled;
    // A token cancelled before the call ends in the failure for an incomplete analysis. Cancelling
    // later, while the stamps are being read, raises CancellationError instead.
    cancelled.cancel();
    EXPECT_EQ(failureOf([&] { KeltoTree::capture(Url::file(folder), cancelled); }),
              "Incomplete analysis. Nothing in this folder is selected for removal.");

    // An entry the scan cannot read.
    KeltoProbe unreadable;
    // The hook throws for one name instead of relying on file permissions, which would not stop a
    // test run as root.
    unreadable.scanner.inspect = [](const StorageMetadata& metadata, const Url& url) {
        if (url.lastPathComponent() == "file") {
            throw SystemError(EACCES);
        }
        return metadata;
    };
    EXPECT_EQ(
        failureOf([&] { KeltoTree::capture(Url::file(folder), StorageCancellation::never(), unreadable); }),
        "Incomplete analysis. Nothing in this folder is selected for removal.");
}

TEST(KeltoTreeCapture, EntryLimit) {
    TempDir dir;
    std::string folder = dir.mkdir("many");
    for (int i = 0; i < 40000; ++i) { // with the folder itself, 40001 entries
        put(folder + "/" + std::to_string(i), "");
    }
    EXPECT_EQ(failureOf([&] { capture(folder); }),
              "Incomplete analysis. Nothing in this folder is selected for removal.");
    // One file fewer leaves 39,999 files and the folder itself, 40,000 entries in all, which is
    // still accepted. The limit therefore counts the root and includes its last value.
    ASSERT_EQ(::unlink((folder + "/0").c_str()), 0);
    EXPECT_EQ(capture(folder).digest.size(), 64U);
}

TEST(KeltoTreeCapture, ChangesNoticedWhileFingerprinting) {
    TempDir dir;
    std::string folder = dir.mkdir("item");
    dir.write("item/a", "1");
    dir.write("item/b", "2");
    const Url root = Url::file(folder);

    // An entry that is another object by the time its stamp is read again.
    KeltoProbe replaced;
    // The real stamp is read and then shifted by one inode, as if "b" had been replaced between
    // the scan and this read.
    replaced.readStamp = [](const Url& url) {
        KeltoStamp stamp = KeltoStamp::read(url);
        if (url.lastPathComponent() == "b") {
            stamp.inode += 1;
        }
        return stamp;
    };
    EXPECT_EQ(failureOf([&] { KeltoTree::capture(root, StorageCancellation::never(), replaced); }),
              "An item changed during analysis. Analyze again.");

    // The folder's own stamp differs at the end.
    int rootReads = 0;
    KeltoProbe touched;
    touched.readStamp = [&](const Url& url) {
        KeltoStamp stamp = KeltoStamp::read(url);
        // The root is read more than once during a capture. The first two reads stay true so that
        // the run gets as far as its closing comparison, and only the third differs. If capture
        // reads the root more or fewer times, this number has to change with it.
        if (url == root && ++rootReads == 3) {
            stamp.cnsec += 1;
        }
        return stamp;
    };
    EXPECT_EQ(failureOf([&] { KeltoTree::capture(root, StorageCancellation::never(), touched); }),
              "This folder changed during analysis. Analyze again.");

    // Cancellation between two entries.
    StorageCancellation token;
    KeltoProbe canceling;
    canceling.readStamp = [&](const Url& url) {
        // The read of "a" itself still succeeds, so the error can only come from a check of the
        // token after it.
        if (url.lastPathComponent() == "a") {
            token.cancel();
        }
        return KeltoStamp::read(url);
    };
    EXPECT_THROW(KeltoTree::capture(root, token, canceling), CancellationError);

    // A scan refusal passes through unchanged: here the folder is not the object first read.
    KeltoProbe stale;
    stale.readStamp = [&](const Url& url) {
        KeltoStamp stamp = KeltoStamp::read(url);
        // Every read is shifted, the first one included, so the scan meets a folder whose inode is
        // not the expected one and refuses before any entry is compared.
        stamp.inode += 1;
        return stamp;
    };
    // Caught by its own type to show that the scan's error and sentence are not rewrapped as an
    // incomplete analysis.
    try {
        KeltoTree::capture(root, StorageCancellation::never(), stale);
        ADD_FAILURE();
    } catch (const StorageScanError& error) {
        EXPECT_STREQ(error.what(), "This folder is no longer available. Choose it again.");
    }
}

TEST(KeltoTreeFile, DigestAndRefusals) {
    TempDir dir;
    std::string file = dir.write("weights.GGUF", "12345");
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    KeltoTree tree = KeltoTree::file(Url::file(file));
    // A file's digest is readable text and not a hash: "file", device, inode, size and
    // modification time. Mode and status-change time are left out, so a later chown does not alter
    // it.
    EXPECT_EQ(tree.digest, "file|" + std::to_string(st.st_dev) + "|" + std::to_string(st.st_ino) + "|5|" +
                               std::to_string(st.st_mtim.tv_sec) + "|" + std::to_string(st.st_mtim.tv_nsec));
    EXPECT_EQ(tree.bytes, 5U);
    // The upper-case extension ".GGUF" is recognised too.
    EXPECT_TRUE(tree.protectedData);
    EXPECT_EQ(tree.root, KeltoStamp::read(Url::file(file)));
    EXPECT_EQ(KeltoTree::file(Url::file(file)), tree);

    ASSERT_EQ(::chown(file.c_str(), ::getuid(), ::getgid()), 0); // status change alone: same digest
    EXPECT_EQ(KeltoTree::file(Url::file(file)).digest, tree.digest);
    // One second is added while the size stays at 5, so the modification time alone must make the
    // difference.
    struct timespec times[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // Kept for the next comparison, which has to start from the digest after the time change and
    // not from the first one.
    std::string touched = KeltoTree::file(Url::file(file)).digest;
    EXPECT_NE(touched, tree.digest);
    put(file, "123456");
    EXPECT_NE(KeltoTree::file(Url::file(file)).digest, touched);

    dir.write("sub/plain", "x");
    ASSERT_EQ(::symlink(file.c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "linked").c_str()), 0);
    // Four refusals: a folder, a link to a regular file, a regular file reached through a linked
    // folder, and a device. The third shows that the whole path counts, not only its last
    // component.
    for (const std::string& path :
         {dir / "sub", dir / "link", dir / "linked/plain", std::string("/dev/null")}) {
        EXPECT_EQ(failureOf([&] { KeltoTree::file(Url::file(path)); }),
                  "Only the original regular file can be reviewed.")
            << path;
    }
    EXPECT_EQ(failureOf([&] { KeltoTree::file(Url::file(dir / "missing")); }),
              "This item is no longer available. Analyze again.");

    // States Linux never reports: a cloud-only file and a negative size.
    auto cloudOnly = [](const Url& url) {
        KeltoStamp stamp = KeltoStamp::read(url);
        // The flag is added to the real stamp, so everything else still describes an ordinary
        // regular file and the flag alone causes the refusal.
        stamp.flags |= platform::datalessFlag;
        return stamp;
    };
    EXPECT_EQ(failureOf([&] { KeltoTree::file(Url::file(file), cloudOnly); }),
              "Only the original regular file can be reviewed.");
    auto negative = [](const Url& url) {
        KeltoStamp stamp = KeltoStamp::read(url);
        stamp.size = -4;
        return stamp;
    };
    // The byte count is held at 0, since a negative size turned into an unsigned number would
    // become enormous. The digest keeps the raw "-4".
    KeltoTree odd = KeltoTree::file(Url::file(file), negative);
    EXPECT_EQ(odd.bytes, 0U);
    EXPECT_NE(odd.digest.find("|-4|"), std::string::npos);
}

TEST(KeltoTreeCapture, ManyEntriesReadTogether) {
    TempDir dir;
    // Enough entries that the names are sorted and the stamps read on several threads.
    std::string folder = dir.mkdir("wide");
    char name[16];
    for (int i = 0; i < 9000; ++i) {
        // Four padded digits make numeric order equal byte order, so the loop below can build the
        // expected text without sorting. Unpadded, "/f10" would come before "/f9".
        std::snprintf(name, sizeof name, "/f%04d", i);
        put(folder + name, std::to_string(i));
    }
    std::string expected = lineOf(folder, "", true);
    for (int i = 0; i < 9000; ++i) {
        std::snprintf(name, sizeof name, "/f%04d", i);
        expected += lineOf(folder + name, name, false);
    }
    const Url root = Url::file(folder);
    EXPECT_EQ(capture(folder).digest, sha256Hex(expected));

    // Of several failed reads, the first entry in path order decides.
    KeltoProbe failing;
    // Reads may run on several threads at once, so this hook keeps no state of its own and decides
    // by name alone.
    failing.readStamp = [](const Url& url) {
        std::string name = url.lastPathComponent();
        if (name == "f2999" || name == "f2000" || name == "f1200") {
            throw KeltoFailure("Failed at " + name + ".");
        }
        return KeltoStamp::read(url);
    };
    // Repeated because the threads may finish in a different order each time. Whichever of the
    // three reads fails first, "f1200" is the earliest path and must be the one reported.
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_EQ(failureOf([&] { KeltoTree::capture(root, StorageCancellation::never(), failing); }),
                  "Failed at f1200.");
    }

    // A failed read and an entry that is another object, far apart: the earlier one decides.
    struct Case {
        std::string failed;
        std::string replaced;
        std::string expected;
    };
    // In the first case "f0300" is the replaced entry and precedes the failed "f2500", so the
    // change is reported; in the second the roles are swapped and the failed read wins. Neither
    // kind of error takes precedence over the other, only the position counts.
    for (const Case& c : {Case{"f2500", "f0300", "An item changed during analysis. Analyze again."},
                          Case{"f0300", "f2500", "Failed at f0300."}}) {
        KeltoProbe mixed;
        mixed.readStamp = [&c](const Url& url) {
            std::string name = url.lastPathComponent();
            if (name == c.failed) {
                throw KeltoFailure("Failed at " + name + ".");
            }
            KeltoStamp stamp = KeltoStamp::read(url);
            // Only the named entry is shifted by one inode; all the others keep their true stamp.
            stamp.inode += name == c.replaced ? 1 : 0;
            return stamp;
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_EQ(failureOf([&] { KeltoTree::capture(root, StorageCancellation::never(), mixed); }),
                      c.expected);
        }
    }

    StorageCancellation token;
    KeltoProbe canceling;
    canceling.readStamp = [&token](const Url& url) {
        // The token is cancelled from inside a read in the middle of the list, while other reads
        // may be under way. The capture must end in CancellationError and not in a digest of the
        // entries read so far.
        if (url.lastPathComponent() == "f1700") {
            token.cancel();
        }
        return KeltoStamp::read(url);
    };
    EXPECT_THROW(KeltoTree::capture(root, token, canceling), CancellationError);
}
