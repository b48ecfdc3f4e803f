/*
 * Opens a folder and then files beneath it in a real temporary tree, and expects a refusal for
 * each path that passes a link or is not spelled plainly.
 */
#include "NoFollowFiles.hpp"
#include "TestSupport/TempDir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using ostrel::platform::openBeneathNoFollow;
using ostrel::platform::openFolderHandleNoFollow;

TEST(NoFollowFiles, OpensOnlyPlainPathsBelowTheFolder) {
    ostrel::testing::TempDir dir;
    dir.write("a/b/file", "data");
    ASSERT_EQ(::symlink("b", (dir / "a/link").c_str()), 0);
    ASSERT_EQ(::symlink("file", (dir / "a/b/filelink").c_str()), 0);
    // Doubled slashes, "." and a trailing slash are accepted in the folder's own path, yet the
    // relative path given to openBeneathNoFollow may hold none of them.
    auto folder = openFolderHandleNoFollow(dir.path() + "//./a/");
    ASSERT_TRUE(folder.valid());
    EXPECT_TRUE(openBeneathNoFollow(folder.get(), "b/file", O_RDONLY).valid());
    for (const char* refused :
         {"", "b//file", "./b/file", "b/../b/file", "b/file/", "link/file", "b/filelink", "/b/file"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(openBeneathNoFollow(folder.get(), refused, O_RDONLY).valid());
    }
    EXPECT_FALSE(openFolderHandleNoFollow(dir.path() + "/a/../a").valid());
    EXPECT_FALSE(openFolderHandleNoFollow(dir.path() + "/a/link").valid());
    EXPECT_FALSE(openFolderHandleNoFollow(dir.path() + "/a/b/file").valid());
}
