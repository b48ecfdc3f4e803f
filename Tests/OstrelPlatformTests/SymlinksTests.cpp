/*
 * Builds links in a temporary folder and checks the path that resolvingSymlinks returns. The
 * expected values start with dir.path() as it stands, so the temporary folder's own path must not
 * lead through a link.
 */
#include "OstrelPlatform/Symlinks.hpp"
#include "TestSupport/TempDir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

using ostrel::Url;
using ostrel::platform::resolvingSymlinks;

TEST(Symlinks, ResolvesExistingPartAndKeepsMissingTail) {
    ostrel::testing::TempDir dir;
    dir.mkdir("real/sub");
    ASSERT_EQ(::symlink("real", (dir.path() + "/link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir.path() + "/abs").c_str()), 0);
    EXPECT_EQ(resolvingSymlinks(Url::file(dir.path() + "/link/sub")).path(), dir.path() + "/real/sub");
    EXPECT_EQ(resolvingSymlinks(Url::file(dir.path() + "/link/missing/x")).path(),
              dir.path() + "/real/missing/x");
    // The link abs leads back to the folder itself, link goes to real, ".." returns to the folder,
    // and the last part ends at real.
    EXPECT_EQ(resolvingSymlinks(Url::file(dir.path() + "/abs/link/../real")).path(), dir.path() + "/real");
    EXPECT_EQ(resolvingSymlinks(Url::file(dir.path() + "/real/sub")).path(), dir.path() + "/real/sub");
}

TEST(Symlinks, LoopComesBackStandardized) {
    ostrel::testing::TempDir dir;
    ASSERT_EQ(::symlink("b", (dir.path() + "/a").c_str()), 0);
    ASSERT_EQ(::symlink("a", (dir.path() + "/b").c_str()), 0);
    // With a and b pointing at each other there is no final target, so only the "/./" is tidied
    // away.
    EXPECT_EQ(resolvingSymlinks(Url::file(dir.path() + "/./a")).path(), dir.path() + "/a");
}
