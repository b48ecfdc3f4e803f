/*
 * Pins down how paths are compared and how entries on disk are examined. keltoContains looks at
 * path text alone, keltoUnlinked walks real entries in a temporary folder, and KeltoStamp::read is
 * checked against what lstat reports for the same entry. The last test needs no disk: it edits
 * copies of one stamp to separate full equality from mere identity.
 */
#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "TestSupport/TempDir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;
using ostrel::testing::TempDir;

// A shared prefix is not enough; the match has to end at a component boundary. "/a/b" begins
// "/a/bc", but the next byte is "c" and not "/", so the answer is false. The empty outer path
// holds "/x" because the byte after the empty prefix is "/".
TEST(KeltoContains, ComparesPlainBytes) {
    struct Case {
        std::string_view outer, inner;
        bool expected;
    } cases[] = {
        {"/a/b", "/a/b", true},
        {"/a/b", "/a/b/c", true},
        {"/a/b/", "/a/b/c", true},
        {"/a/b/", "/a/b/", true},
        {"/a/b", "/a/bc", false},
        {"/a/b", "/a", false},
        {"/a/b", "/A/b/c", false},
        {"/a/b", "/a/b/../c", true}, // nothing is standardized
        {"/a/b/", "/a/b", false},
        {"/", "/x", true},
        {"", "/x", true},
        {"/a/\xFF", "/a/\xFF/x", true},
        {"/caf\xC3\xA9", "/cafe\xCC\x81/x", false}, // canonically equal, but other bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keltoContains(c.outer, c.inner), c.expected) << c.outer << " / " << c.inner;
    }
}

TEST(KeltoUnlinked, RefusesEveryLinkAndOddPath) {
    TempDir dir;
    dir.write("real/file", "x");
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    // symlink stores its target as text without checking it, so a link to nothing and a link to
    // itself can both be made.
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "loop").c_str(), (dir / "loop").c_str()), 0);
    // A relative target is resolved from the link's own folder, so this one leads to the same
    // "real" directory.
    ASSERT_EQ(::symlink("real", (dir / "relative").c_str()), 0);

    // True means that no link was met, not that the path exists. Paths with "." or ".." are
    // refused even where no link is involved, as are relative and empty ones. The length 11 keeps
    // the NUL byte in the last case: a C string would end at "/real", which exists and is no link.
    struct Case {
        std::string path;
        bool expected;
    } cases[] = {
        {dir.path(), true},
        {dir / "real/file", true},
        {dir / "real//file", true},
        {dir / "real/file/", true},
        {dir / "real/missing", true}, // a missing tail ends the walk
        {dir / "real/missing/deeper/still", true},
        {dir / "real/file/below", true}, // ENOTDIR below a file
        {dir / "link", false},           // the last component is a link
        {dir / "link/file", false},      // a linked parent
        {dir / "link/missing", false},   // a linked parent of a path that does not exist yet
        {dir / "dangling", false},
        {dir / "dangling/missing", false},
        {dir / "loop/x", false}, // a loop of links
        {dir / "relative/file", false},
        {dir / "real/./file", false},
        {dir / "real/../real/file", false},
        {dir / "real/..", false},
        {"/", true},
        {"relative/path", false},
        {"", false},
        {dir.path() + std::string("/real\0/file", 11), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keltoUnlinked(Url::file(c.path)), c.expected) << c.path;
    }
    EXPECT_FALSE(keltoUnlinked(Url::other("https://example.com/a")));
}

TEST(KeltoStamp, ReadsTheEntryItselfNeverTheTarget) {
    TempDir dir;
    std::string file = dir.write("file", "hello");
    ASSERT_EQ(::symlink(file.c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);

    KeltoStamp regular = KeltoStamp::read(Url::file(file));
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(regular.isRegular());
    EXPECT_EQ(regular.device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(regular.inode, static_cast<std::uint64_t>(st.st_ino));
    EXPECT_EQ(regular.mode, static_cast<std::uint16_t>(st.st_mode));
    EXPECT_EQ(regular.size, 5);
    EXPECT_EQ(regular.flags, 0U);
    EXPECT_EQ(regular.msec, st.st_mtim.tv_sec);
    EXPECT_EQ(regular.mnsec, st.st_mtim.tv_nsec);
    EXPECT_EQ(regular.csec, st.st_ctim.tv_sec);
    EXPECT_EQ(regular.cnsec, st.st_ctim.tv_nsec);
    EXPECT_FALSE(regular.isDataless());

    // Following the link would give the file's own inode, and for the dangling one it would find
    // nothing at all.
    KeltoStamp link = KeltoStamp::read(Url::file(dir / "link"));
    EXPECT_TRUE(link.isLink());
    EXPECT_NE(link.inode, regular.inode);
    EXPECT_TRUE(KeltoStamp::read(Url::file(dir / "dangling")).isLink());
    EXPECT_TRUE(KeltoStamp::read(Url::file(dir.path())).isDirectory());

    // The last path is an existing file followed by a NUL byte and "x". Cut off at the NUL it
    // would name that file, so it has to fail like a missing one.
    for (const Url& url : {Url::file(dir / "missing"), Url::other("https://example.com"), Url::file(""),
                           Url::file(file + std::string("\0x", 2))}) {
        try {
            KeltoStamp::read(url);
            ADD_FAILURE() << url.path();
        } catch (const KeltoFailure& failure) {
            EXPECT_STREQ(failure.what(), "This item is no longer available. Analyze again.");
        }
    }
}

// Equality notices a changed time alone, while identity rests on device, inode and the file type
// within `mode`. Going from 0755 to 0700 keeps the identity; going from S_IFDIR to S_IFREG with
// the same inode ends it.
TEST(KeltoStamp, EqualityAndIdentity) {
    KeltoStamp a;
    a.device = 1;
    a.inode = 2;
    a.mode = S_IFDIR | 0755;
    KeltoStamp b = a;
    b.csec = 9;
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.sameIdentity(b));
    b = a;
    b.mode = S_IFDIR | 0700;
    b.size = 4;
    b.flags = 1;
    EXPECT_TRUE(a.sameIdentity(b));
    b = a;
    b.mode = S_IFREG | 0755;
    EXPECT_FALSE(a.sameIdentity(b));
    b = a;
    b.inode = 3;
    EXPECT_FALSE(a.sameIdentity(b));
    b = a;
    b.device = 7;
    EXPECT_FALSE(a.sameIdentity(b));

    KeltoStamp cloud = a;
    // Only `flags` differs from `a`, so the answer comes from that field.
    cloud.flags = 0x40000000;
    EXPECT_TRUE(cloud.isDataless());
}
