// The process snapshot and the project guard.
#include "KeltoInspectFixtures.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelPlatform/ProcessList.hpp"
#include "TestSupport/FaultInjection.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// One row of a made-up process table. An empty optional stands for a detail that could not be
// read.
struct FakeProcess {
    pid_t pid;
    std::optional<uid_t> user;
    std::optional<std::string> executable;
    std::optional<std::string> directory;
};

// The lookups hold the shared pointers by value, so they keep working after this function returns.
// The order is stored apart from the map, which would sort by pid. Asking for a pid that is not in
// the table throws from `at`.
platform::ProcessList fakeList(std::vector<FakeProcess> processes) {
    auto table = std::make_shared<std::map<pid_t, FakeProcess>>();
    auto order = std::make_shared<std::vector<pid_t>>();
    for (const auto& process : processes) {
        (*table)[process.pid] = process;
        order->push_back(process.pid);
    }
    platform::ProcessList list;
    list.identifiers = [order] { return std::optional<std::vector<pid_t>>(*order); };
    list.realUser = [table](pid_t pid) { return table->at(pid).user; };
    list.executable = [table](pid_t pid) { return table->at(pid).executable; };
    list.workingDirectory = [table](pid_t pid) { return table->at(pid).directory; };
    return list;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// An unreadable list, an empty one and a lookup that throws must all end the same way: nothing
// reported and every project blocked, because without a process list no folder can be shown to be
// unused.
TEST(KeltoLiveActivity, UnavailableWithoutAProcessList) {
    platform::ProcessList unreadable = fakeList({});
    unreadable.identifiers = [] { return std::optional<std::vector<pid_t>>(); };
    platform::ProcessList empty = fakeList({});
    platform::ProcessList throwing = fakeList({{7, ::getuid(), "/bin/x", "/"}});
    // The exception must not leave liveActivity, and what was gathered before it is dropped: this
    // process has a readable folder, yet `workingDirectories` must be empty.
    throwing.executable = [](pid_t) -> std::optional<std::string> { throw std::bad_alloc(); };
    for (const auto* list : {&unreadable, &empty, &throwing}) {
        KeltoActivity activity = KeltoInspect::liveActivity(*list);
        EXPECT_FALSE(activity.available);
        EXPECT_TRUE(activity.executables.empty());
        EXPECT_TRUE(activity.workingDirectories.empty());
        EXPECT_TRUE(activity.bundleIdentifiers.empty());
        EXPECT_TRUE(activity.blocksProject(Url::file("/anything")));
    }
    EXPECT_FALSE(KeltoInspect::liveActivity(platform::ProcessList::procfs("/nonexistent/proc")).available);
}

TEST(KeltoLiveActivity, OwnProcessesTheirBundlesAndFolders) {
    AppsFolder folder;
    const uid_t me = ::getuid();
    std::string tool = folder.bundle("Tool.app", xmlPlist(toolEntries("com.example.tool")));
    std::string suite = folder.bundle("Suite.app", xmlPlist(toolEntries("com.example.suite")));
    // A bundle nested in another one. Its process is to be reported under the outer "Suite.app",
    // so "com.example.agent" must not appear.
    folder.bundle("Suite.app/Contents/Library/Agent.app", xmlPlist(toolEntries("com.example.agent")));
    std::string upper = folder.bundle("Upper.APP", xmlPlist(toolEntries("com.example.upper")));
    // With an unreadable property list the bundle yields no identifier, but its executable is
    // still listed.
    std::string broken = folder.bundle("Broken.app", "not a plist");

    // No fault is set up here; the injector serves to record the file calls made while the
    // property lists are read.
    FaultInjector faults;
    KeltoInspectReads reads;
    reads.calls = faults.calls();
    KeltoActivity activity = KeltoInspect::liveActivity(
        fakeList({
            {0, me, "/zero", "/zero"},                             // no real process
            {::getpid(), me, "/self", "/self"},                    // this process
            {100, me, tool + "/Contents/MacOS/Tool", "/work/a"},   // first of two
            {101, me + 1, "/other/user", "/other/home"},           // another user
            {102, std::nullopt, "/unknown", "/unknown"},           // status unreadable
            {103, me, tool + "/Contents/MacOS/Helper", "/work/b"}, // second of the same bundle
            {104, me, suite + "/Contents/Library/Agent.app/Contents/MacOS/Agent", std::nullopt},
            {105, me, upper + "/Contents/MacOS/Upper", "/work/c"}, // ".APP" names no bundle
            {106, me, std::nullopt, "/work/d"},                    // executable unreadable
            {107, me, broken + "/Contents/MacOS/Broken", ""},      // empty folder is dropped
        }),
        reads);

    EXPECT_TRUE(activity.available);
    // Results follow the order of the process list. Pid 0, this process, the other user's process
    // and the one with an unreadable user are left out entirely, while 106 lacks only its
    // executable and still adds its folder below.
    EXPECT_EQ(activity.executables,
              (std::vector<std::string>{tool + "/Contents/MacOS/Tool", tool + "/Contents/MacOS/Helper",
                                        suite + "/Contents/Library/Agent.app/Contents/MacOS/Agent",
                                        upper + "/Contents/MacOS/Upper", broken + "/Contents/MacOS/Broken"}));
    EXPECT_EQ(activity.workingDirectories,
              (std::vector<std::string>{"/work/a", "/work/b", "/work/c", "/work/d"}));
    std::vector<std::string> identifiers = activity.bundleIdentifiers;
    // Sorted so that the test does not depend on the order in which bundles are found.
    std::sort(identifiers.begin(), identifiers.end());
    EXPECT_EQ(identifiers, (std::vector<std::string>{"com.example.suite", "com.example.tool"}));

    // Each bundle's property list was opened once, however many of its processes run.
    std::map<std::string, int> opened;
    for (const auto& call : faults.log()) {
        if (call.operation == "openat" && call.argument.ends_with("Info.plist")) {
            ++opened[call.argument];
        }
    }
    // Indexing the map gives 0 for a path that was never opened, so a missing read fails here as
    // well as a repeated one.
    EXPECT_EQ(opened[tool + "/Contents/Info.plist"], 1);
    EXPECT_EQ(opened[suite + "/Contents/Info.plist"], 1);
    EXPECT_EQ(opened.count(suite + "/Contents/Library/Agent.app/Contents/Info.plist"), 0u);
    EXPECT_EQ(opened.count(upper + "/Contents/Info.plist"), 0u);
}

// Builds a small copy of the layout of /proc, so odd entries can be read without real processes.
// Each pid stands for one case: 42 is complete, 43 has no links, 44 has a word in place of its
// user number, 45 has no Uid line, 99 is a plain file and 46 does not exist.
TEST(KeltoProcessList, ReadsAFolderLaidOutLikeProc) {
    TempDir dir;
    dir.write("proc/42/status",
              "Name:\tTool\nUmask:\t0022\nUid:\t1000\t0\t0\t0\nGid:\t1000\t1000\t1000\t1000\n");
    // The kernel's " (deleted)" mark is cut from the executable's path but left on the working
    // directory, as the expectations for 42 show.
    std::filesystem::create_symlink("/opt/Tool.app/Contents/MacOS/Tool (deleted)", dir / "proc/42/exe");
    std::filesystem::create_symlink("/home/me/project (deleted)", dir / "proc/42/cwd");
    dir.write("proc/43/status", "Name:\tkthread\nUid:\t0\t0\t0\t0\n");
    dir.write("proc/44/status", "Name:\tbad\nUid:\tnobody\t0\t0\t0\n");
    dir.write("proc/45/status", "Name:\tnone\n");
    // The link text is not an absolute path, so it must not be taken for a folder.
    std::filesystem::create_symlink("pipe:[123]", dir / "proc/45/cwd");
    dir.mkdir("proc/self");
    // Digits alone do not make a pid: a name with a leading zero is skipped like "self" and "sys".
    dir.mkdir("proc/0123");
    dir.mkdir("proc/sys");
    dir.write("proc/99", "a file");

    platform::ProcessList list = platform::ProcessList::procfs(dir / "proc");
    auto pids = list.identifiers();
    ASSERT_TRUE(pids);
    // A directory is read in no particular order.
    std::sort(pids->begin(), pids->end());
    EXPECT_EQ(*pids, (std::vector<pid_t>{42, 43, 44, 45, 99})); // names only; 99 then reads as nothing
    // The Uid line holds the real, effective, saved and file system user in that order. The first
    // is wanted, so 42 gives 1000 and not the 0 that follows.
    EXPECT_EQ(list.realUser(42), 1000u);
    EXPECT_EQ(list.realUser(43), 0u);
    EXPECT_FALSE(list.realUser(44));
    EXPECT_FALSE(list.realUser(45));
    EXPECT_FALSE(list.realUser(99));
    EXPECT_FALSE(list.realUser(46));
    EXPECT_EQ(list.executable(42), "/opt/Tool.app/Contents/MacOS/Tool");
    EXPECT_EQ(list.workingDirectory(42), "/home/me/project (deleted)");
    EXPECT_FALSE(list.executable(43));
    EXPECT_FALSE(list.workingDirectory(45));
    EXPECT_FALSE(list.executable(46));
}

// A real process started from a copied executable inside a bundle, working in a project folder.
TEST(KeltoLiveActivity, SeesARealProcessOfThisUser) {
    AppsFolder folder;
    std::string bundle = folder.bundle("Tool.app", xmlPlist(toolEntries("com.example.live")));
    std::string executable = bundle + "/Contents/MacOS/Tool";
    std::filesystem::create_directories(bundle + "/Contents/MacOS");
    // The process needs an executable whose own path lies inside the bundle, so a link to the
    // system's copy would not do: the kernel reports the resolved path.
    std::filesystem::copy_file("/bin/sleep", executable);
    std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
    std::string project = folder.dir.mkdir("Projects/site");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder change happens in the child only; the test program keeps its own working
    // directory.
    posix_spawn_file_actions_addchdir_np(&actions, project.c_str());
    char arg0[] = "Tool";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    char* envp[] = {nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number directly, with 0 for success, and does not report
    // through errno.
    ASSERT_EQ(posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Ends the child however the test is left, including the early return of a failed ASSERT. The
    // kill comes first because waitpid would otherwise block until the sleep of 30 seconds is
    // over, and the wait is needed so that no zombie remains.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    } reaper{pid};

    // Wait until the child runs the copied executable, not the test program it was forked from.
    platform::ProcessList system = platform::ProcessList::system();
    // Waits at most 500 times 10 ms, about 5 seconds. The check after the loop fails the test if
    // the path still differs.
    for (int i = 0; i < 500 && system.executable(pid) != executable; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(system.executable(pid), executable);
    EXPECT_EQ(system.realUser(pid), ::getuid());
    EXPECT_EQ(system.workingDirectory(pid), project);

    KeltoActivity activity = KeltoInspect::liveActivity();
    ASSERT_TRUE(activity.available);
    EXPECT_TRUE(contains(activity.executables, executable));
    EXPECT_TRUE(contains(activity.workingDirectories, project));
    EXPECT_TRUE(contains(activity.bundleIdentifiers, "com.example.live"));
    // No identifier is passed, so the bundle has to be recognized by the path of the running
    // executable.
    EXPECT_TRUE(activity.blocksApp(Url::file(bundle), std::nullopt));
    // A process working in "Projects/site" blocks the folder above it too, but not the sibling
    // "Projects/other" checked below.
    EXPECT_TRUE(activity.blocksProject(Url::file(folder.dir / "Projects")));
    // allowedProject judges where a folder lies and not whether it is in use, so the same folder
    // is allowed here while a process works in it.
    EXPECT_TRUE(KeltoInspect::allowedProject(Url::file(project), folder.scope));
    EXPECT_FALSE(activity.blocksProject(Url::file(folder.dir.mkdir("Projects/other"))));

    // Removing the executable leaves the process running from it: the kernel marks the path
    // " (deleted)", and the snapshot still names the bundle's path.
    std::filesystem::remove(executable);
    // An activity is a snapshot, so the change shows only in a new one.
    activity = KeltoInspect::liveActivity();
    EXPECT_TRUE(contains(activity.executables, executable));
    EXPECT_TRUE(activity.blocksApp(Url::file(bundle), std::nullopt));
}

// Paths are judged by location alone, and none of them has to exist. The scope sets the home
// folder and the application folders that the cases refer to.
TEST(KeltoProjectGuard, RefusesSystemApplicationAccountAndHiddenFolders) {
    KeltoScope scope(Url::file("/Users/me"),
                     {Url::file("/Applications"), Url::file("/Users/me/Applications")},
                     Url::file("/Users/me/Library/Application Support/OstrelKelto"),
                     Url::file("/Applications/Ostrel Kelto.app"));
    // Names are matched as whole components: "/etc" is refused but "/etcetera" is allowed, and
    // "/var/lib/docker" is refused but "/var/library" is allowed. ".." is resolved first, so
    // "/Users/me/Projects/../.x" counts as the hidden "/Users/me/.x". Here ".APP" is refused like
    // ".app", although the process snapshot sees no bundle in it, while ".appx" is an ordinary
    // name.
    struct Case {
        const char* path;
        bool allowed;
    } cases[] = {
        {"/", false},
        {"/Users/me", false},
        {"/usr/local/src", false},
        {"/Library/Developer", false},
        {"/System", false},
        {"/bin", false},
        {"/sbin/x", false},
        {"/dev/shm", false},
        {"/private/etc/x", false},
        {"/private/var/db/x", false},
        {"/etc", false},
        {"/etc/nginx", false},
        {"/var/lib/docker", false},
        {"/proc/1", false},
        {"/sys/fs", false},
        {"/run/user/1000", false},
        {"/boot/efi", false},
        {"/Applications/Tool", false},
        {"/Applications", false},
        {"/Users/me/Applications/x", false},
        {"/Users/me/Library", false},
        {"/Users/me/Library/Caches", false},
        {"/Users/me/Tool.app/src", false},
        {"/Users/me/Tool.APP/src", false},
        {"/Users/me/.cache/app", false},
        {"/Users/me/.git", false},
        {"/Users/me/Projects/../.x", false},
        {"/Users/me/Projects/site", true},
        {"/Volumes/Work/repo", true},
        {"/Users", true},
        {"/Users/me/Documents", true},
        {"/Users/me/Libraryx", true},
        {"/var/www/site", true},
        {"/var/library", true},
        {"/opt/project", true},
        {"/etcetera", true},
        {"/private/var/folders/x", true},
        {"/Users/me/app.appx/src", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeltoInspect::allowedProject(Url::file(c.path), scope), c.allowed) << c.path;
    }
    // A web address has no place on disk and is refused whatever its path looks like.
    EXPECT_FALSE(KeltoInspect::allowedProject(*Url::parse("https://example.com/repo"), scope));
}
