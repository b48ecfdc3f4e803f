/*
 * Runs KeltoAppCloser against real child processes started from a bundle in a temporary directory,
 * and once against a made-up process table. The child tests use the live system with only its wait
 * replaced, so a wait costs no time and its callback can cancel, kill or reap at an exact point.
 * The last test replaces the process lookups too, so each reason to pass over a process can be set
 * up without a real one. What is compared is the close result, the number of waits and whether the
 * child still runs.
 */
#include "FakeKeltoService.hpp"
#include "Model/KeltoAppCloser.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/TempDir.hpp"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ostrel {
namespace {

using testing::fakeApplication;
using testing::TempDir;

// The identifier goes into the XML unescaped, so it must not contain characters such as & or <.
std::string infoPlist(const std::string& identifier) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
           identifier + "</string></dict></plist>\n";
}

// The kernel keeps /proc/<pid>/exe as a link to the program the process runs. Reading it fails
// once the process has ended, even before it is reaped, and that gives nullopt.
std::optional<std::string> executableOf(pid_t pid) {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) {
        return std::nullopt;
    }
    return exe.string();
}

/// A bundle whose executable is a copy of `sleep`, started as a child of the test; killed and
/// reaped at the end unless the test reaped it.
struct BundleChild {
    // Must stay the first member: the paths below are initialised from it, and the directory is
    // destroyed only after the destructor body has ended the child.
    TempDir dir;
    std::string bundle = dir.mkdir("Applications/Sleeper.app");
    std::string executable = bundle + "/Contents/MacOS/Sleeper";
    // -1 means there is no child to signal or wait for. Every use checks for a positive number
    // first, because kill with -1 would reach every process the user may signal.
    pid_t pid = -1;

    BundleChild(bool ignoresTerminate, const std::string& identifier = "com.example.sleeper") {
        dir.write("Applications/Sleeper.app/Contents/Info.plist", infoPlist(identifier));
        std::filesystem::create_directories(bundle + "/Contents/MacOS");
        // A copy, not a symbolic link: /proc/<pid>/exe shows the resolved file, which for a link
        // would be the system's sleep outside the bundle.
        std::filesystem::copy_file("/bin/sleep", executable);
        std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
        // An ignored signal stays ignored in a spawned program.
        struct sigaction ignore {};
        struct sigaction previous {};
        // The default action is set explicitly as well, since the child would otherwise inherit an
        // ignored SIGTERM from whatever started the tests. The setting is process-wide, so it is
        // put back right after the spawn.
        ignore.sa_handler = ignoresTerminate ? SIG_IGN : SIG_DFL;
        ::sigaction(SIGTERM, &ignore, &previous);
        char* argv[] = {const_cast<char*>("Sleeper"), const_cast<char*>("600"), nullptr};
        const int spawned = ::posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv, environ);
        ::sigaction(SIGTERM, &previous, nullptr);
        if (spawned != 0) {
            // A failed spawn leaves the number unspecified, so it is reset before the destructor
            // can use it.
            pid = -1;
            return;
        }
        // Until the child has loaded the new program its link may still name the test binary, and
        // the closer would not recognise it as running from the bundle.
        ostrel::testing::waitUntil([this] { return executableOf(pid) == executable; });
    }
    ~BundleChild() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    /// Waits for the child to end and reaps it.
    void reap() {
        if (pid > 0) {
            ::waitpid(pid, nullptr, 0);
            // Once reaped, the number can be given to another process, so the destructor must not
            // signal it.
            pid = -1;
        }
    }
    // With WNOHANG, waitpid returns 0 only while the child has not ended. An ended but unreaped
    // child therefore counts as not running, which a probe with signal 0 would not tell.
    bool running() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    KeltoApplication app(const std::string& identifier = "com.example.sleeper") const {
        return fakeApplication(bundle, "Sleeper", identifier);
    }
};

/// The live system with waits that only count, or run `onWait` with the number of the wait.
KeltoAppCloserSystem countingWaits(int& waits, std::function<void(int)> onWait = {}) {
    KeltoAppCloserSystem system = KeltoAppCloserSystem::live();
    // The counter is captured by reference and must outlive the closer. It is raised before the
    // callback runs, so the first wait is number 1.
    system.wait = [&waits, onWait](const StorageCancellation&) {
        ++waits;
        if (onWait) {
            onWait(waits);
        }
    };
    return system;
}

TEST(KeltoAppCloser, AChildThatIgnoresTheRequestIsLeftRunning) {
    BundleChild child(true);
    ASSERT_TRUE(child.running());
    struct Case {
        const char* name;
        std::function<void(int wait, StorageCancellation&)> during;
        KeltoAppCloseResult result;
        int waits;
    };
    // Without cancelling, all 40 waits are used up before the request counts as declined.
    // Cancelling inside wait 3 must end the loop there, so a fourth wait never happens.
    const std::vector<Case> cases = {
        {"keeps running", {}, KeltoAppCloseResult::declined, 40},
        {"cancelled at the third wait",
         [](int wait, StorageCancellation& token) {
             if (wait == 3) {
                 token.cancel();
             }
         },
         KeltoAppCloseResult::cancelled, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A token stays cancelled and the counter keeps its value, so each case gets its own. The
        // child can be shared because it ignores SIGTERM.
        StorageCancellation token;
        int waits = 0;
        KeltoAppCloser closer(countingWaits(waits, [&](int wait) {
            if (c.during) {
                c.during(wait, token);
            }
        }));
        EXPECT_EQ(closer.close(child.app(), token), c.result);
        EXPECT_EQ(waits, c.waits);
        EXPECT_TRUE(child.running()); // never forced
    }
}

TEST(KeltoAppCloser, QuittingDuringTheLastWaitIsStillDeclined) {
    BundleChild child(true);
    int waits = 0;
    KeltoAppCloser closer(countingWaits(waits, [&](int wait) {
        // The child is killed and reaped within wait 40, so it is gone by the time close returns,
        // yet the expected answer is still declined.
        if (wait == KeltoAppCloser::waitLimit) {
            ::kill(child.pid, SIGKILL);
            child.reap();
        }
    }));
    EXPECT_EQ(closer.close(child.app(), StorageCancellation::never()), KeltoAppCloseResult::declined);
    EXPECT_EQ(waits, 40);
}

TEST(KeltoAppCloser, AChildThatQuitsIsClosed) {
    BundleChild child(false);
    ASSERT_TRUE(child.running());
    int waits = 0;
    // A child that has quit keeps its process number until its parent reaps it. The test is that
    // parent, so it reaps during the wait to let the closer see the process disappear.
    KeltoAppCloser closer(countingWaits(waits, [&](int) { child.reap(); }));
    EXPECT_EQ(closer.close(child.app(), StorageCancellation::never()), KeltoAppCloseResult::closed);
    // Zero waits are possible too, when the child has already ended at the first look.
    EXPECT_LE(waits, 1);
    // Needed when no wait took place; otherwise the child is already reaped and this does nothing.
    child.reap();
}

TEST(KeltoAppCloser, NothingIsAskedWhenCancelledOrWhenTheBundleIsNotExactlyThisApplication) {
    BundleChild child(false); // it would quit at once if it were asked
    ASSERT_TRUE(child.running());
    StorageCancellation cancelled;
    cancelled.cancel();
    int waits = 0;
    KeltoAppCloser closer(countingWaits(waits));
    EXPECT_EQ(closer.close(child.app(), cancelled), KeltoAppCloseResult::cancelled);
    // Another identifier than the bundle's Info.plist names.
    EXPECT_EQ(closer.close(child.app("com.example.other"), StorageCancellation::never()),
              KeltoAppCloseResult::missing);
    // A copy of the same application elsewhere is not the reviewed bundle.
    BundleChild copy(false);
    KeltoApplication elsewhere = child.app();
    // The copied Info.plist still names the expected identifier, so only the location differs: no
    // process runs from this path.
    elsewhere.url = Url::file(child.dir / "Other/Sleeper.app");
    std::filesystem::create_directories(child.dir / "Other");
    std::filesystem::copy(child.bundle, child.dir / "Other/Sleeper.app",
                          std::filesystem::copy_options::recursive);
    EXPECT_EQ(closer.close(elsewhere, StorageCancellation::never()), KeltoAppCloseResult::missing);
    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(child.running());
    // Either child would end on SIGTERM, so both still running means neither was asked.
    EXPECT_TRUE(copy.running());
}

TEST(KeltoAppCloser, OnlyTheUsersOwnProcessesRunningFromTheBundleOtherThanItself) {
    const std::string bundle = "/Applications/Notes.app";
    const std::string inside = bundle + "/Contents/MacOS/Notes";
    const pid_t self = ::getpid();
    // Numbers no process can have stand for the other processes, so a fault here signals nothing
    // real; 0 and -1 stand for the numbers at or below init's.
    const pid_t unused = 2'000'000'000;
    // Each row fails one condition and meets the others, so dropping a single check in the closer
    // would let exactly that row through. For kill, 0 means the caller's process group and -1
    // every process it may signal.
    const std::map<pid_t, std::pair<uid_t, std::string>> table = {
        {-1, {::getuid(), inside}},
        {0, {::getuid(), inside}},
        {self, {::getuid(), inside}},                                        // this process
        {unused + 1, {::getuid() + 1, inside}},                              // another user's
        {unused + 2, {::getuid(), "/Other/Notes.app/Contents/MacOS/Notes"}}, // another copy
        {unused + 3, {::getuid(), bundle + "/Contents/Resources/helper"}},   // not in Contents/MacOS
    };
    KeltoAppCloserSystem system;
    system.processes.identifiers = [&table] {
        std::vector<pid_t> pids;
        for (const auto& [pid, facts] : table) {
            pids.push_back(pid);
        }
        return std::optional<std::vector<pid_t>>(pids);
    };
    system.processes.realUser = [&table](pid_t pid) { return std::optional<uid_t>(table.at(pid).first); };
    system.processes.executable = [&table](pid_t pid) {
        return std::optional<std::string>(table.at(pid).second);
    };
    // These paths need not exist on disk, so each resolves to itself.
    system.realPath = [](const std::string& path) { return std::optional<std::string>(path); };
    // The identifier matches the application's, so the missing result has to come from the process
    // checks.
    system.bundleIdentifier = [](const Url&) { return std::optional<std::string>("com.example.notes"); };
    int waits = 0;
    system.wait = [&waits](const StorageCancellation&) { ++waits; };
    KeltoAppCloser closer(system);
    EXPECT_EQ(
        closer.close(fakeApplication(bundle, "Notes", "com.example.notes"), StorageCancellation::never()),
        KeltoAppCloseResult::missing);
    EXPECT_EQ(waits, 0);
}

} // namespace
} // namespace ostrel
