#include "OstrelPlatform/FileStatus.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/UniqueFd.hpp"
#include "TestSupport/TempDir.hpp"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace platform = ostrel::platform;
using ostrel::testing::TempDir;

// Every stat wrapper, and the real system-call table, comes down to `fstatAt` or `fstatFd`.
TEST(FileStatus, WrappersFollowALinkOnlyWhenAsked) {
    TempDir dir;
    dir.write("file", "12345");
    ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
    platform::UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
    const auto& calls = *platform::SystemCalls::system();

    platform::FileStatus target;
    ASSERT_EQ(platform::fstatAt(folder.get(), "link", 0, target), 0);
    EXPECT_TRUE(target.isRegular());
    EXPECT_EQ(target.size, 5);

    platform::FileStatus link;
    ASSERT_EQ(platform::fstatAt(AT_FDCWD, (dir / "link").c_str(), AT_SYMLINK_NOFOLLOW, link), 0);
    EXPECT_TRUE(link.isLink());
    EXPECT_NE(link.inode, target.inode);
    platform::FileStatus same;
    ASSERT_EQ(platform::lstatPath(dir / "link", same), 0);
    EXPECT_EQ(same.inode, link.inode);
    ASSERT_EQ(platform::fstatAtNoFollow(folder.get(), "link", same), 0);
    EXPECT_EQ(same.inode, link.inode);
    ASSERT_EQ(calls.fstatat(folder.get(), "link", AT_SYMLINK_NOFOLLOW, same), 0);
    EXPECT_EQ(same.inode, link.inode);

    platform::UniqueFd file(::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(platform::fstatFd(file.get(), same), 0);
    EXPECT_EQ(same.inode, target.inode);
    EXPECT_EQ(same.device, target.device);
    ASSERT_EQ(calls.fstat(file.get(), same), 0);
    EXPECT_EQ(same.inode, target.inode);

    // Failures come back as the error number.
    EXPECT_EQ(platform::fstatAt(folder.get(), "missing", AT_SYMLINK_NOFOLLOW, same), ENOENT);
    EXPECT_EQ(platform::lstatPath(dir / "file/below", same), ENOTDIR);
    EXPECT_EQ(platform::fstatAtNoFollow(folder.get(), "missing", same), ENOENT);
    EXPECT_EQ(platform::fstatFd(-1, same), EBADF);
}
