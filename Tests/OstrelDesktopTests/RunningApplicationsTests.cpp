/*
 * Checks how an executable path leads to its application bundle, and how a bundle identifier is
 * found among running processes. The second test builds a small process tree on disk, where the
 * lookup has to get from a process's exe link to the bundle and its Info.plist. No real process is
 * started.
 */
#include "OstrelDesktop/RunningApplications.hpp"
#include "TestSupport/TempDir.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace ostrel {
namespace {

TEST(RunningApplications, BundleOfExecutable) {
    struct Case {
        const char* executable;
        std::optional<std::string> bundle;
    };
    // The innermost bundle counts, so Helper belongs to Inner.app and not to Outer.app. The
    // executable must lie directly in Contents/MacOS, and ".app" alone has no name and is no
    // bundle.
    const Case cases[] = {
        {"/Applications/Mic Drop.app/Contents/MacOS/Mic Drop", "/Applications/Mic Drop.app"},
        {"/a/Outer.app/Contents/Inner.app/Contents/MacOS/Helper", "/a/Outer.app/Contents/Inner.app"},
        {"/a/Tool.app/Contents/MacOS/sub/helper", std::nullopt}, // not the bundle's own executable
        {"/a/.app/Contents/MacOS/x", std::nullopt},
        {"/usr/bin/pulseaudio", std::nullopt},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(bundleOfExecutable(entry.executable), entry.bundle) << entry.executable;
    }
}

TEST(RunningApplications, FindsABundleIdentifierAmongTheUsersProcesses) {
    testing::TempDir root;
    const std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.example.Utility</string></dict></plist>)";
    root.write("Apps/Utility.app/Contents/Info.plist", plist);
    std::string executable = root.write("Apps/Utility.app/Contents/MacOS/Utility");
    // The Uid line holds the real, effective, saved and filesystem ids in that order. Only the
    // first is the given user, the others are 0, so ownership has to go by the real id.
    auto process = [&](const std::string& pid, uid_t user) {
        root.write("proc/" + pid + "/status", "Name:\tx\nUid:\t" + std::to_string(user) + "\t0\t0\t0\n");
        std::filesystem::create_symlink(executable, root / ("proc/" + pid + "/exe"));
    };
    process("40", ::getuid() + 1); // someone else's copy does not count
    platform::ProcessList list = platform::ProcessList::procfs(root / "proc");
    EXPECT_FALSE(isApplicationRunning("com.example.Utility", list));
    process("41", ::getuid());
    // Read again, now that process 41 is in the tree.
    list = platform::ProcessList::procfs(root / "proc");
    EXPECT_TRUE(isApplicationRunning("com.example.Utility", list));
    // Identifiers are compared with regard to case.
    EXPECT_FALSE(isApplicationRunning("com.example.utility", list));
    EXPECT_FALSE(isApplicationRunning("com.getmicdrop.MicDrop", list));
}

} // namespace
} // namespace ostrel
