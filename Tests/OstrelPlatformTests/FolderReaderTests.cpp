/*
 * Checks folder listing and folder opening against a real temporary directory. One test lists a
 * folder through a reader whose buffer is far smaller than the listing and compares the result
 * with the names it made; the other covers what must be refused. A reader is given an open
 * descriptor by start, next is called until it returns false, and only then does error tell a
 * finished listing from a failed one.
 */
#include "OstrelPlatform/FolderReader.hpp"
#include "TestSupport/TempDir.hpp"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

namespace platform = ostrel::platform;

TEST(FolderReader, ReadsEveryNameOnceAcrossManyBatches) {
    ostrel::testing::TempDir dir;
    std::set<std::string> made;
    for (int i = 0; i < 600; ++i) {
        // Names are 121 to 123 bytes long, so 600 of them take over 72,000 bytes, at least 71
        // fills of the 1024-byte buffer.
        std::string name(120, 'n');
        name += std::to_string(i);
        dir.write(name);
        made.insert(name);
    }
    platform::UniqueFd fd;
    ASSERT_EQ(platform::openFolderNoFollow(dir.path(), fd), 0);
    // A small buffer makes the listing take many reads.
    platform::FolderReader reader(1024);
    for (int round = 0; round < 2; ++round) {
        // Listing moves the descriptor's own position, so the second round has to rewind it before
        // the same reader starts again.
        ASSERT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
        reader.start(fd.get());
        // A multiset keeps repeated names that a set would hide; the size check below depends on
        // that.
        std::multiset<std::string> seen;
        std::string_view name;
        while (reader.next(name)) {
            seen.emplace(name);
        }
        EXPECT_EQ(reader.error(), 0);
        EXPECT_EQ(seen.count("."), 1u);
        EXPECT_EQ(seen.count(".."), 1u);
        seen.erase(".");
        seen.erase("..");
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), made);
        EXPECT_EQ(seen.size(), made.size());
    }
}

TEST(FolderReader, OpensFoldersOnlyWithoutFollowingLinks) {
    ostrel::testing::TempDir dir;
    dir.mkdir("real");
    dir.write("file", "x");
    ASSERT_EQ(::symlink("real", (dir / "link").c_str()), 0);
    platform::UniqueFd fd;
    // The link leads to a real folder, so its target is no reason for the refusal.
    EXPECT_NE(platform::openFolderNoFollow(dir / "link", fd), 0);
    EXPECT_EQ(platform::openFolderNoFollow(dir / "file", fd), ENOTDIR);
    EXPECT_EQ(platform::openFolderNoFollow(dir / "missing", fd), ENOENT);
    EXPECT_FALSE(fd.valid());
    ASSERT_EQ(platform::openFolderNoFollow(dir.path(), fd), 0);
    platform::UniqueFd sub;
    EXPECT_EQ(platform::openFolderAtNoFollow(fd.get(), "real", sub), 0);
    EXPECT_TRUE(sub.valid());
    platform::UniqueFd refused;
    EXPECT_NE(platform::openFolderAtNoFollow(fd.get(), "link", refused), 0);
    EXPECT_FALSE(refused.valid());

    // Reading a descriptor that is not a folder fails and says why.
    platform::UniqueFd notFolder(::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC));
    platform::FolderReader reader;
    reader.start(notFolder.get());
    std::string_view name;
    EXPECT_FALSE(reader.next(name));
    EXPECT_EQ(reader.error(), ENOTDIR);
}
