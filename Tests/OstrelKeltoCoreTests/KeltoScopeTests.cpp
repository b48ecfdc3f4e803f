/*
 * Checks which paths a scope ends up with and which applications and projects an activity snapshot
 * blocks. The scope tests build folders and symbolic links in a temporary directory, construct a
 * scope from them and compare its path fields. The standard scope is read from the password
 * database and XDG_DATA_HOME, so that test changes the process environment and puts it back before
 * it checks anything. The activity test feeds tables of literal paths and identifiers to one
 * snapshot, then asks a second, unavailable one.
 */
#include "OstrelKeltoCore/KeltoActivity.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "TestSupport/TempDir.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace ostrel;
using ostrel::testing::TempDir;

TEST(KeltoScope, ResolvesEverythingButTheStateFolder) {
    TempDir dir;
    dir.mkdir("real-home/Library");
    dir.mkdir("real-apps");
    dir.mkdir("bundles/Kelto.app");
    // The three links make resolution visible: a result under "real-home", "real-apps" or
    // "bundles" was resolved, one still under "home" was not.
    ASSERT_EQ(::symlink((dir / "real-home").c_str(), (dir / "home").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "real-apps").c_str(), (dir / "apps").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "bundles").c_str(), (dir / "b").c_str()), 0);

    // The trailing slash, "/./" and "//" test clean-up of the spelling as well.
    // "home/./Applications" does not exist, yet must become "real-home/Applications": the existing
    // part is resolved and the missing name kept.
    KeltoScope scope(
        Url::file(dir / "home/"), {Url::file(dir / "apps"), Url::file(dir / "home/./Applications")},
        Url::file(dir / "home//Library/Application Support/OstrelKelto"), Url::file(dir / "b/Kelto.app"));
    EXPECT_EQ(scope.home.path(), dir / "real-home");
    ASSERT_EQ(scope.applications.size(), 2U);
    EXPECT_EQ(scope.applications[0].path(), dir / "real-apps");
    EXPECT_EQ(scope.applications[1].path(), dir / "real-home/Applications");
    // Only the spelling is cleaned here: "//" shrinks to "/", but the link "home" stays in the
    // path.
    EXPECT_EQ(scope.state.path(), dir / "home/Library/Application Support/OstrelKelto");
    EXPECT_EQ(scope.selfApp.path(), dir / "bundles/Kelto.app");
    // Without a Trash of its own, the scope's Trash lies in the home it was given.
    EXPECT_EQ(scope.trash.path(), dir / "real-home/.local/share/Trash");

    KeltoScope withTrash(Url::file(dir / "home"), {}, Url::file(dir / "state"), Url::file(dir / "b"),
                         Url::file(dir / "home/./trash/"));
    EXPECT_EQ(withTrash.trash.path(), dir / "real-home/trash");
    EXPECT_TRUE(withTrash.applications.empty());
}

TEST(KeltoScope, StandardScopeOfTheRunningUser) {
    // The entry lies in storage that a later password lookup may overwrite, so the home path is
    // copied out before a scope is built.
    struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string home = Url::file(entry->pw_dir).standardized().path();

    TempDir dir;
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied because the pointer from getenv may not survive the setenv below.
    std::string savedValue = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    KeltoScope scope = KeltoScope::standard();
    ::setenv("XDG_DATA_HOME", "relative/data", 1); // relative values are ignored
    KeltoScope fallback = KeltoScope::standard();
    // An unset variable is removed again rather than set to "", so later tests see the environment
    // as it was.
    if (saved) {
        ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }

    EXPECT_EQ(scope.home.path(), std::filesystem::weakly_canonical(home).string());
    ASSERT_EQ(scope.applications.size(), 2U);
    EXPECT_EQ(scope.applications[0].path(), std::filesystem::weakly_canonical("/Applications").string());
    EXPECT_EQ(scope.applications[1].path(),
              std::filesystem::weakly_canonical(home + "/Applications").string());
    // A home of "/" is replaced by "" so that the result is "/Library/…" and not "//Library/…".
    EXPECT_EQ(scope.state.path(), (home == "/" ? "" : home) + "/Library/Application Support/OstrelKelto");
    EXPECT_EQ(scope.trash.path(), dir / "data/Trash");
    EXPECT_EQ(fallback.trash.path(),
              std::filesystem::weakly_canonical((home == "/" ? "" : home) + "/.local/share/Trash").string());
    // The test program lies in no bundle, so the scope names the program's folder.
    EXPECT_EQ(scope.selfApp.path(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

TEST(KeltoActivity, BlockingTests) {
    KeltoActivity activity{{"/Applications/Editor.app/Contents/MacOS/Editor", "/usr/bin/make"},
                           {"/Users/u/Projects/site/src"},
                           {"com.example.Editor"},
                           true};
    struct AppCase {
        const char* app;
        std::optional<std::string> identifier;
        bool blocks;
    } apps[] = {
        {"/Applications/Editor.app", std::nullopt, true},
        {"/Applications/Other.app", std::string("COM.EXAMPLE.EDITOR"), true}, // case differs only
        {"/Applications/Other.app", std::string("com.example.other"), false},
        {"/Applications/Other.app", std::nullopt, false},
        {"/Applications/Edit", std::nullopt, false}, // a name prefix is no containment
        {"/Applications/Editor.app/Contents/MacOS/Editor", std::nullopt, true},
    };
    for (const auto& c : apps) {
        EXPECT_EQ(activity.blocksApp(Url::file(c.app), c.identifier), c.blocks) << c.app;
    }
    // A project is blocked when a recorded path is the folder itself or lies below it: "site"
    // holds "site/src", and "/usr" holds "/usr/bin/make". "sit" is only a string prefix of "site"
    // and stays free.
    struct ProjectCase {
        const char* project;
        bool blocks;
    } projects[] = {
        {"/Users/u/Projects/site", true},   {"/Users/u/Projects/site/src", true},
        {"/Users/u/Projects/sit", false},   {"/usr", true}, // an executable below the folder
        {"/Users/u/Projects/other", false},
    };
    for (const auto& c : projects) {
        EXPECT_EQ(activity.blocksProject(Url::file(c.project)), c.blocks) << c.project;
    }

    // With the last field false, empty lists mean that nothing is known, not that nothing runs, so
    // each question is answered with a block.
    KeltoActivity unavailable{{}, {}, {}, false};
    EXPECT_TRUE(unavailable.blocksApp(Url::file("/Applications/Anything.app"), std::nullopt));
    EXPECT_TRUE(unavailable.blocksApp(Url::file("/x"), std::string("com.example.x")));
    EXPECT_TRUE(unavailable.blocksProject(Url::file("/Users/u/Projects/x")));
}
