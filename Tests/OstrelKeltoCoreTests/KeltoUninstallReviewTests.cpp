/*
 * Runs reviewUninstall on bundles and folders written under a test home and checks the items,
 * sentences and stored state that come out. A review first refuses bundles that may not be touched
 * or that no longer match an earlier listing, then takes the application inventory, remembers the
 * signed applications, fingerprints the bundle and lists related data behind it. The finished
 * review becomes the service's pending one, while a refused or cancelled run leaves the previous
 * one in place. Most tests use the fixture's fake platform; the last one starts a real process
 * from inside the bundle and asks a second service that sees live processes.
 */
#include "KeltoAssociationFixtures.hpp"
#include "OstrelPlatform/Text.hpp"

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves it to the program to declare this variable. RunningCopy hands it to posix_spawn so
// that the child gets the same environment as the test.
extern char** environ;

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// These sentences are compared in full, so a change of wording in the service has to be made here
// as well.
constexpr const char* bundleReason =
    "Application bundle. Personal and shared data remain unless separately listed and selected.";
constexpr const char* exactReason = "Exact bundle-identifier path. Review it before moving it to Trash.";
constexpr const char* closeApp = "Close this app and its helpers, then analyze again.";
constexpr const char* changedApp = "The app changed after it was selected. Select it again.";
constexpr const char* systemApp = "System applications are kept.";
constexpr const char* busy = "An operation is already running.";

using Ownership = KeltoOwnership;
using Kind = KeltoDataKind;
using Category = KeltoCategory;

// Members are initialized in the order they are declared: the home must exist before the service
// takes its scope and before the bundle is written into its applications folder. Destruction runs
// the other way, so the service goes before the platform and the home it was built on.
struct UninstallTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;
    std::unique_ptr<KeltoService> kelto = platform.service(place.scope());
    std::string library = place.home + "/Library";
    std::string bundle = makeBundle(place.applications, "Tool.app", "com.example.tool", "Tool");

    void SetUp() override {
        // The collation locale outlives a single test, so it is fixed here to keep name order
        // independent of the machine, and TearDown sets it again for whatever runs next.
        platform::setCollationLocale("en_US");
        // The 100 bytes give the size check of the first test its lower bound.
        writeText(bundle + "/Contents/MacOS/Tool", std::string(100, 'x'));
        platform.sign(bundle);
    }
    void TearDown() override { platform::setCollationLocale(""); }

    KeltoReview review(const std::optional<KeltoApplication>& expected = std::nullopt,
                       const StorageCancellation& cancellation = StorageCancellation::never()) {
        return kelto->reviewUninstall(Url::file(bundle), expected, cancellation);
    }
    // Gives back the failure's sentence instead of letting the exception escape, so a test can
    // tell which rule refused the bundle and not merely that one did.
    std::string refusal(const std::string& path,
                        const std::optional<KeltoApplication>& expected = std::nullopt) {
        return failureOf(
            [&] { kelto->reviewUninstall(Url::file(path), expected, StorageCancellation::never()); });
    }
    // Takes a fresh inventory and returns the application as a user would have picked it from the
    // list. It throws when the application is missing because the fatal assertions of GoogleTest
    // work only in functions that return void.
    KeltoApplication listed() {
        for (const KeltoApplication& app :
             kelto->applications(true, StorageCancellation::never()).applications) {
            if (app.identifier == "com.example.tool") {
                return app;
            }
        }
        throw std::runtime_error("Tool was not listed");
    }
    std::string folder(const std::string& relative) const {
        writeText(library + "/" + relative + "/data.bin", "0123456789");
        return library + "/" + relative;
    }
    std::vector<ItemRow> rows(const KeltoReview& review) const { return itemRows(review.items, place.home); }
};

} // namespace

// An exact identifier path makes an item exclusive, but that alone does not make it selectable:
// the cache can be chosen while the container is kept. A folder that only resembles the app's name
// stays uncertain, and so does the launch agent.
TEST_F(UninstallTest, TheBundleFirstThenItsRelatedItems) {
    folder("Caches/com.example.tool");
    folder("Containers/com.example.tool");
    folder("Application Support/Tool");
    writeText(library + "/LaunchAgents/com.example.tool.plist", agentPlist({.label = "com.example.tool"}));
    const Date when = Date::sinceReferenceDate(790'000'000);
    // The second hook replaces the clock, which lets the creation date be compared exactly.
    kelto->setHooks({{}, [&] { return when; }, {}});

    KeltoApplication expected = listed();
    // The name takes no part in matchesSelection, so this edit does not count as a changed
    // application.
    expected.name = "Listed Name"; // the title takes the fresh name
    const KeltoReview result = review(expected);
    EXPECT_EQ(result.title, "Uninstall Tool");
    EXPECT_FALSE(result.incomplete);
    EXPECT_EQ(result.created, when);
    const std::vector<ItemRow> expectedRows = {
        {"", Category::application, true, Ownership::exclusive, Kind::application, bundleReason},
        {"Caches/com.example.tool", Category::cache, true, Ownership::exclusive, Kind::generated,
         exactReason},
        {"Containers/com.example.tool", Category::container, false, Ownership::exclusive, Kind::personal,
         "Sandbox containers and automation data are inspected but kept in this version."},
        {"Application Support/Tool", Category::support, false, Ownership::uncertain, Kind::personal,
         "The folder name resembles the app. Ownership is unproven; it is kept."},
        {"LaunchAgents/com.example.tool.plist", Category::launchAgent, false, Ownership::uncertain,
         Kind::generated,
         "Background jobs require their own lifecycle handling. Kelto does not unload or remove this job."},
    };
    auto got = rows(result);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(result.items[0].url.path(), bundle);
    // The bundle's full path was checked on the line before. Blanking it lets the row be compared
    // with the table, whose other paths are relative to the Library folder.
    got[0].path.clear();
    EXPECT_EQ(got, expectedRows);

    const KeltoCandidate& app = result.items[0];
    EXPECT_EQ(app.evidence, std::vector<std::string>{"Selected application bundle at this exact path."});
    ASSERT_TRUE(app.tree && app.owner);
    // Only a lower bound, because Info.plist and other bundle files add to the 100 bytes of the
    // executable. The exact figure is tied to the fingerprint's own total on the next line.
    EXPECT_GE(app.bytes, 100U);
    EXPECT_EQ(app.bytes, app.tree->bytes);
    EXPECT_EQ(app.appName, "Tool");
    EXPECT_EQ(app.owner->identifier, "com.example.tool");
    ASSERT_TRUE(result.application());
    EXPECT_EQ(result.application()->url.path(), bundle);

    ASSERT_TRUE(kelto->review());
    EXPECT_EQ(kelto->review()->id, result.id);
    EXPECT_EQ(kelto->review()->items.size(), result.items.size());
}

// Reviewing one application records the whole inventory: Other.app is remembered although nobody
// asked about it. Unsigned.app is left out, so three bundles give two observations.
TEST_F(UninstallTest, TheInventorysApplicationsAreRemembered) {
    const std::string other = makeBundle(place.applications, "Other.app", "com.example.other", "Other");
    platform.sign(other, "b3RoZXI=");
    makeBundle(place.applications, "Unsigned.app", "com.example.unsigned", "Unsigned");
    ASSERT_TRUE(kelto->observations().empty());
    review();
    std::vector<std::string> remembered;
    for (const KeltoObservedApp& app : kelto->observations()) {
        remembered.push_back(app.identifier);
    }
    // Sorted first, because the order in which observations are stored is not what this test
    // checks.
    std::sort(remembered.begin(), remembered.end());
    EXPECT_EQ(remembered, (std::vector<std::string>{"com.example.other", "com.example.tool"}));
}

TEST_F(UninstallTest, AnApplicationThatChangedAfterItWasListed) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The rows run one after another on the same bundle. Each round lists it anew, so the change
    // left by the row before becomes part of the new starting point.
    const std::vector<Case> cases = {
        {"new Info.plist stamp", [&] { touch(bundle + "/Contents/Info.plist"); }},
        {"new signature", [&] { platform.sign(bundle, "bmV3"); }},
        {"replaced bundle",
         [&] {
             // The original moves aside instead of being deleted. While it exists its inode number
             // stays in use, so the copy at the old path is certain to get a different one even
             // though the contents are the same.
             std::filesystem::rename(bundle, place.dir / "old.app");
             std::filesystem::create_directories(bundle);
             std::filesystem::copy(place.dir / "old.app", bundle, std::filesystem::copy_options::recursive);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeltoApplication before = listed();
        // Puts a known review in place, so the id check after the refusal shows that the failed
        // attempt did not replace it.
        const KeltoReview previous = kelto->saveReview("Earlier", {}, false, StorageCancellation::never());
        c.change();
        EXPECT_EQ(refusal(bundle, before), changedApp);
        EXPECT_EQ(kelto->review()->id, previous.id);
        // Without a listing the same bundle is reviewed.
        EXPECT_EQ(review().title, "Uninstall Tool");
        // Clears the moved original so that it does not stay behind in the test directory. For the
        // other rows there is nothing at this path, and remove_all then does nothing.
        std::filesystem::remove_all(place.dir / "old.app");
    }
}

// Each bundle breaks a different rule and must be refused with that rule's own sentence: an Apple
// identifier in unusual case, the service's own app, a bundle outside the applications folder, one
// without an identifier, and one that does not exist.
TEST_F(UninstallTest, Refusals) {
    const std::string apple = makeBundle(place.applications, "Safari.app", "COM.Apple.Safari", "Safari");
    const std::string nameless = place.applications + "/Nameless.app";
    writeText(nameless + "/Contents/Info.plist", xmlPlist({{"CFBundleName", "Nameless"}}));
    const std::string elsewhere =
        makeBundle(place.home, "Desktop/Tool.app", "com.example.desktop", "Desktop");
    const KeltoReview previous = kelto->saveReview("Earlier", {}, false, StorageCancellation::never());

    EXPECT_EQ(refusal(apple), systemApp);
    EXPECT_EQ(refusal(place.selfApp), "System, nested and Kelto’s own app are kept.");
    EXPECT_EQ(refusal(elsewhere), "System, nested and Kelto’s own app are kept.");
    EXPECT_EQ(refusal(nameless),
              "Info.plist has no bundle identifier. Related data cannot be assigned safely.");
    EXPECT_EQ(refusal(place.applications + "/Missing.app"),
              "This item is no longer available. Analyze again.");
    // While the service is inside another change, a review is turned away at once instead of
    // waiting for its turn.
    KeltoServiceTesting::whileChanging(*kelto, [&] { EXPECT_EQ(refusal(bundle), busy); });
    EXPECT_EQ(kelto->review()->id, previous.id);
    EXPECT_TRUE(kelto->observations().empty()) << "nothing is remembered before the bundle passes";
}

// A plain file with a bundle's name makes the inventory incomplete. The chosen bundle can still be
// selected, but the cache, which is exclusive and selectable in the first test, drops to uncertain
// and is kept.
TEST_F(UninstallTest, AnIncompleteInventoryKeepsTheRelatedData) {
    folder("Caches/com.example.tool");
    writeText(place.applications + "/Notes.app", "not a bundle");
    const KeltoReview result = review();
    EXPECT_TRUE(result.incomplete);
    ASSERT_EQ(result.items.size(), 2U);
    EXPECT_TRUE(result.items[0].selectable) << result.items[0].reason;
    EXPECT_FALSE(result.items[1].selectable);
    EXPECT_EQ(result.items[1].reason, "Application inventory is incomplete. Related data is kept.");
    EXPECT_EQ(result.items[1].ownership, Ownership::uncertain);
}

TEST_F(UninstallTest, AnObservationFileThatCannotBeWrittenEndsTheReview) {
    folder("Caches/com.example.tool");
    // A directory now stands where the observation file belongs, so the store can neither be read
    // nor written as a file.
    std::filesystem::create_directories(place.observationFile());
    ::chmod(place.state.c_str(), 0700);
    const KeltoReview previous = kelto->saveReview("Earlier", {}, false, StorageCancellation::never());
    EXPECT_EQ(refusal(bundle), "App observations are invalid. Leftover removal is unavailable.");
    EXPECT_EQ(kelto->review()->id, previous.id);
}

// Covers two moments. A token cancelled beforehand stops the run before observations are written;
// one cancelled later leaves those observations but still no new review.
TEST_F(UninstallTest, CancellationStoresNothing) {
    folder("Caches/com.example.tool");
    const KeltoReview previous = kelto->saveReview("Earlier", {}, false, StorageCancellation::never());
    StorageCancellation cancelled;
    cancelled.cancel();
    EXPECT_THROW(review(std::nullopt, cancelled), CancellationError);
    EXPECT_TRUE(kelto->observations().empty())
        << "the inventory ends the review before anything is remembered";

    // Cancelled while the bundle is fingerprinted: the observations written before stay.
    StorageCancellation during;
    // The third hook is called from within the running review, which lets the test cancel at a
    // point where the inventory is already finished.
    kelto->setHooks({{}, {}, [&](KeltoSuspension) { during.cancel(); }});
    EXPECT_THROW(review(std::nullopt, during), CancellationError);
    EXPECT_EQ(kelto->review()->id, previous.id);
    // The one entry is Tool, the only application the fixture signs.
    ASSERT_EQ(kelto->observations().size(), 1U);
}

TEST_F(UninstallTest, AnUnsignedApplicationsBundleIsOfferedButNotItsData) {
    // Undoes the signing from SetUp in the map that the service's signature lookup reads. Without
    // a signature the bundle itself is still offered, but nothing ties the cache to it firmly
    // enough.
    platform.shared->signatures.clear();
    folder("Caches/com.example.tool");
    const KeltoReview result = review();
    ASSERT_EQ(result.items.size(), 2U);
    EXPECT_TRUE(result.items[0].selectable) << result.items[0].reason;
    EXPECT_EQ(result.items[1].reason, "App signature is not verified. Related data is kept.");
    EXPECT_TRUE(kelto->observations().empty()) << "unsigned applications are not remembered";
}

namespace {

/// A copy of a real executable started from inside a bundle, stopped and reaped at the end.
class RunningCopy {
public:
    explicit RunningCopy(const std::string& executable) {
        std::filesystem::create_directories(std::filesystem::path(executable).parent_path());
        // Replaces the 100-byte text file that SetUp wrote at this path; without
        // overwrite_existing the copy would fail.
        std::filesystem::copy_file("/bin/sleep", executable,
                                   std::filesystem::copy_options::overwrite_existing);
        ::chmod(executable.c_str(), 0755);
        // posix_spawn takes pointers to writable characters, so the arguments live in local
        // strings that outlast the call. The 600 seconds also bound the child's life to ten
        // minutes if the destructor never gets to run.
        std::string name = "Tool";
        std::string seconds = "600";
        char* argv[] = {name.data(), seconds.data(), nullptr};
        if (::posix_spawn(&pid_, executable.c_str(), nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
            return;
        }
        // The process runs the copy once the system names it as its executable.
        const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
        // Waits at most 1000 times 5 ms, about five seconds, and then carries on without an error.
        // The error_code overload gives an empty path while the link cannot be read, which simply
        // counts as not ready yet.
        for (int i = 0; i < 1000; ++i) {
            std::error_code error;
            if (std::filesystem::read_symlink(exe, error).string() == executable) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // A copy would hold the same process id, and both objects would then try to kill and reap it.
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;
    ~RunningCopy() { stop(); }

    bool started() const { return pid_ > 0; }
    void stop() {
        // The check matters because kill with -1 signals every process the user is allowed to
        // signal. Resetting the id after the wait makes a second call, such as the destructor's
        // after an explicit stop, do nothing.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

} // namespace

// A running app blocks its bundle and its cache with the same sentence. The container keeps its
// own reason, since it would be kept whether or not the app runs.
TEST_F(UninstallTest, ARunningApplicationIsReviewedWithItsBundleKept) {
    folder("Caches/com.example.tool");
    folder("Containers/com.example.tool");
    // The live process snapshot, with injected signatures.
    auto signatures = platform.shared;
    KeltoService live(
        place.scope(), {},
        [signatures](const Url& url, const std::string&) -> std::optional<std::string> {
            // The map is shared with the fixture's platform, so it is read under the platform's
            // lock.
            std::lock_guard lock(signatures->lock);
            auto found = signatures->signatures.find(url.path());
            return found == signatures->signatures.end() ? std::nullopt : std::optional(found->second);
        },
        [](const Url&, const std::string&) { return std::vector<std::string>{}; },
        [](const Url&, const Url&) -> std::optional<Url> { throw KeltoFailure("No Trash in this test."); });

    RunningCopy tool(bundle + "/Contents/MacOS/Tool");
    ASSERT_TRUE(tool.started());
    const KeltoReview running =
        live.reviewUninstall(Url::file(bundle), std::nullopt, StorageCancellation::never());
    EXPECT_EQ(running.title, "Uninstall Tool");
    const std::vector<ItemRow> expected = {
        {"", Category::application, false, Ownership::exclusive, Kind::application, closeApp},
        {"Caches/com.example.tool", Category::cache, false, Ownership::exclusive, Kind::generated, closeApp},
        {"Containers/com.example.tool", Category::container, false, Ownership::exclusive, Kind::personal,
         "Sandbox containers and automation data are inspected but kept in this version."},
    };
    auto got = rows(running);
    ASSERT_FALSE(got.empty());
    got[0].path.clear();
    EXPECT_EQ(got, expected);
    // A bundle that cannot be selected because it is running gets no fingerprint, so it has
    // neither a size nor a tree.
    EXPECT_EQ(running.items[0].bytes, 0U);
    EXPECT_FALSE(running.items[0].tree);
    ASSERT_TRUE(running.items[0].owner);
    EXPECT_TRUE(running.items[0].owner->running);
    ASSERT_TRUE(live.review());
    EXPECT_EQ(live.review()->id, running.id);

    // Closed and analyzed again: the bundle and its cache can be selected.
    tool.stop();
    // The child has been killed and reaped by now, so a new snapshot no longer finds it. The
    // earlier review is not updated; the analysis has to run again.
    const KeltoReview closed =
        live.reviewUninstall(Url::file(bundle), std::nullopt, StorageCancellation::never());
    ASSERT_EQ(closed.items.size(), 3U);
    EXPECT_TRUE(closed.items[0].selectable) << closed.items[0].reason;
    EXPECT_TRUE(closed.items[1].selectable) << closed.items[1].reason;
    EXPECT_FALSE(closed.items[0].owner->running);
}
