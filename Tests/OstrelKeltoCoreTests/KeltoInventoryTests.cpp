/*
 * Builds application folders on disk, runs the service's inventory over them and compares the
 * returned catalog with what was planted. The fixture holds the folders and a fake platform, and
 * its inventory helper makes a new service for each walk, so two walks in one test share just the
 * disk and that platform. Two helpers flatten the catalog into plain names and path-and-reason
 * pairs, so one comparison checks both content and order. Tests that need a system call to fail,
 * or the disk to change in mid-walk, hand in a FaultInjector's calls and choose the moment by
 * operation name and call number.
 */
#include "KeltoServiceFixtures.hpp"
#include "OstrelPlatform/Text.hpp"
#include "TestSupport/FaultInjection.hpp"

#include <cerrno>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// The expected sentence is written out here, so a change of wording in the service fails the
// comparison.
constexpr const char* entryLimit = "Application inventory entry limit reached.";
constexpr const char* depthLimit = "Application search depth limit reached.";

struct InventoryTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;

    // The locale is set through a free function and outlives the fixture, so TearDown sets it
    // again to keep en_US out of later tests in the same process.
    void SetUp() override { platform::setCollationLocale("en_US"); }
    void TearDown() override { platform::setCollationLocale(""); }

    KeltoCatalog inventory(bool remember = false,
                           std::shared_ptr<const platform::SystemCalls> calls = nullptr) {
        return platform.service(place.scope(), std::move(calls))
            ->applications(remember, StorageCancellation::never());
    }
    // Also signs the bundle; tests that need an unsigned one call makeBundle directly.
    std::string bundle(const std::string& relative, const std::string& identifier,
                       const std::string& name = {}) {
        std::string path = makeBundle(place.applications, relative, identifier, name);
        platform.sign(path);
        return path;
    }
};

// Keeps the catalog's order and cuts base off the front of each path: with base "/t/Applications",
// "/t/Applications/Games" becomes "/Games". A path outside base stays whole, so an unexpected
// issue elsewhere still shows up in the comparison.
std::vector<std::pair<std::string, std::string>> issuesOf(const KeltoCatalog& catalog,
                                                          const std::string& base) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const KeltoInventoryIssue& issue : catalog.issues) {
        std::string path = issue.url.path();
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (path.rfind(base, 0) == 0) {
            path = path.substr(base.size());
        }
        out.emplace_back(path, issue.reason);
    }
    return out;
}

// The names are not sorted here, so comparing them also checks the order the catalog chose.
std::vector<std::string> namesOf(const KeltoCatalog& catalog) {
    std::vector<std::string> out;
    for (const KeltoApplication& app : catalog.applications) {
        out.push_back(app.name);
    }
    return out;
}

} // namespace

TEST_F(InventoryTest, AnEmptyScopeGivesAnEmptyCompleteCatalog) {
    // The personal Applications folder does not exist: no issue for it.
    auto catalog = inventory();
    EXPECT_TRUE(catalog.applications.empty());
    EXPECT_TRUE(catalog.issues.empty());
    EXPECT_TRUE(catalog.shortcuts.empty());
    EXPECT_TRUE(catalog.references.empty());
    // A missing personal folder must not count as a part of the walk that failed.
    EXPECT_FALSE(catalog.incomplete);
}

TEST_F(InventoryTest, EntriesBecomeApplicationsShortcutsReferencesOrIssues) {
    const std::string& apps = place.applications;
    bundle("Alpha.app", "com.example.alpha", "Alpha");
    bundle("Utilities/Tool.app", "com.example.tool", "Tool");
    // The extension counts in capitals too, and the bundle is found one folder below the root.
    bundle("Suite/Editor.APP", "com.example.editor", "Editor");
    // Made without signing, so it is still listed as an application but carries no signature.
    makeBundle(place.userApplications, "Zed.app", "com.example.zed", "Zed");
    writeText(apps + "/Notes.app", "not a folder");
    writeText(apps + "/readme.txt", "ignored");
    std::filesystem::create_directories(apps + "/Broken.app/Contents");
    // The target lies outside both application roots, so only the link can lead to it. Being
    // signed, it becomes a reference.
    std::string linkedTarget = makeBundle(place.dir.path(), "Elsewhere/Beta.app", "com.example.beta", "Beta");
    platform.sign(linkedTarget);
    std::filesystem::create_directory_symlink(linkedTarget, apps + "/Beta.app");
    // The same arrangement without a signature: the link ends up as an issue instead of a
    // reference.
    std::string unsignedTarget =
        makeBundle(place.dir.path(), "Elsewhere/Gamma.app", "com.example.gamma", "Gamma");
    std::filesystem::create_directory_symlink(unsignedTarget, apps + "/Gamma.app");
    std::filesystem::create_directory_symlink(place.dir.mkdir("Elsewhere/Games"), apps + "/Games");
    // A link to a plain file is passed over in silence, while the dangling link below is reported
    // with the same sentence as a linked folder.
    std::filesystem::create_symlink(apps + "/readme.txt", apps + "/readme-link");
    std::filesystem::create_symlink(apps + "/nothing", apps + "/dangling");
    makeSteamShortcut(apps + "/Portal.app");
    makeSteamShortcut(apps + "/Changed.app");
    // With other content in its script the bundle no longer passes as a Steam shortcut. It is
    // judged as an application instead and fails there, as its Info.plist names no bundle
    // identifier.
    writeText(apps + "/Changed.app/Contents/MacOS/run.sh", "#!/bin/bash\nrm -rf ~\n");
    // This application itself never appears.
    bundle("Ostrel Kelto.app", "com.example.kelto-copy", "Ostrel Kelto");

    auto catalog = inventory();
    EXPECT_EQ(namesOf(catalog), (std::vector<std::string>{"Alpha", "Editor", "Tool", "Zed"}));
    ASSERT_EQ(catalog.applications.size(), 4U);
    EXPECT_TRUE(catalog.applications[0].signature.has_value());
    EXPECT_FALSE(catalog.applications[3].signature.has_value()) << "Zed was not signed";

    ASSERT_EQ(catalog.shortcuts.size(), 1U);
    EXPECT_EQ(catalog.shortcuts[0].url.path(), apps + "/Portal.app");
    EXPECT_EQ(catalog.shortcuts[0].provider, "Steam");

    ASSERT_EQ(catalog.references.size(), 1U);
    EXPECT_EQ(catalog.references[0].identifier, "com.example.beta");

    // Issues come in byte order of their names, not in the order of the collation locale:
    // "/dangling" follows "/Notes.app" because capitals sort before small letters.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/Broken.app", "Contents/Info.plist is missing or unreadable."},
        {"/Changed.app", "Info.plist has no bundle identifier. Related data cannot be assigned safely."},
        {"/Games", "Linked application folders are not traversed."},
        {"/Gamma.app", "Application reference: Application reference is unavailable or unverified."},
        {"/Notes.app", "This .app entry is not an application directory."},
        {"/dangling", "Linked application folders are not traversed."},
    };
    EXPECT_EQ(issuesOf(catalog, apps), expected);
    EXPECT_TRUE(catalog.incomplete);
}

TEST_F(InventoryTest, DepthLimit) {
    // Depth 8 is listed: a bundle there is inspected, a plain folder there is not entered.
    std::string deep = "d1/d2/d3/d4/d5/d6/d7/d8";
    bundle(deep + "/Deep.app", "com.example.deep", "Deep");
    bundle(deep + "/d9/Deeper.app", "com.example.deeper", "Deeper");
    auto catalog = inventory();
    EXPECT_EQ(namesOf(catalog), std::vector<std::string>{"Deep"});
    // The issue names d9, the folder that was not entered. Deeper.app below it is neither listed
    // nor reported, since the walk never learns of it.
    EXPECT_EQ(issuesOf(catalog, place.applications),
              (std::vector<std::pair<std::string, std::string>>{{"/" + deep + "/d9", depthLimit}}));
}

TEST_F(InventoryTest, NamesSortByValueAndTiesKeepDiscoveryOrder) {
    bundle("A.app", "com.example.a", "App 10");
    bundle("B.app", "com.example.b", "App 9");
    bundle("C.app", "com.example.c", "Same");
    bundle("D.app", "com.example.d", "Same");
    bundle("E.app", "com.example.e", "app 9b");
    auto catalog = inventory();
    // Digits compare by value, so 9 comes before 10, where a comparison by character would put
    // "App 10" first. Case does not separate the names either: "app 9b" falls between "App 9" and
    // "App 10".
    EXPECT_EQ(namesOf(catalog), (std::vector<std::string>{"App 9", "app 9b", "App 10", "Same", "Same"}));
    // Both names are "Same", so only the identifiers can show that C.app, discovered first, stays
    // ahead of D.app.
    EXPECT_EQ(catalog.applications[3].identifier, "com.example.c");
    EXPECT_EQ(catalog.applications[4].identifier, "com.example.d");
}

TEST_F(InventoryTest, EntryLimitAtExactly10000) {
    // Plain files use up the limit although they leave no trace in the catalog. The 10,000th entry
    // is still allowed; the 10,001st ends the walk.
    fillFolder(place.applications, 10000, "file-");
    auto catalog = inventory();
    EXPECT_FALSE(catalog.incomplete);
    EXPECT_TRUE(catalog.issues.empty());

    fillFolder(place.applications, 10001, "file-");
    catalog = inventory();
    EXPECT_TRUE(catalog.incomplete);
    EXPECT_EQ(issuesOf(catalog, place.dir.path()),
              (std::vector<std::pair<std::string, std::string>>{{"/Applications", entryLimit}}));
}

TEST_F(InventoryTest, EntryLimitReachesEveryFolderStillBeingListedAndLaterRoots) {
    // The name sorts before "z.txt" and "zz.app", so this folder is entered while its parent still
    // has entries waiting.
    std::string sub = place.dir.mkdir("Applications/a-sub");
    fillFolder(sub, 10000);
    writeText(place.applications + "/z.txt", "x");
    bundle("zz.app", "com.example.late", "Late"); // never reached
    // A bundle in the second root, which the walk no longer gets to: the root is reported and Zed
    // stays out of the catalog.
    makeBundle(place.userApplications, "Zed.app", "com.example.zed", "Zed");
    auto catalog = inventory();
    // a-sub itself is the 1st entry, its files the 2nd to the 10,001st: the limit hits inside it.
    EXPECT_EQ(issuesOf(catalog, place.dir.path()),
              (std::vector<std::pair<std::string, std::string>>{{"/Applications", entryLimit},
                                                                {"/Applications/a-sub", entryLimit},
                                                                {"/home/Applications", entryLimit}}));
    EXPECT_TRUE(catalog.applications.empty());
}

TEST_F(InventoryTest, AFolderThatCannotBeListedIsAnIssue) {
    bundle("Alpha.app", "com.example.alpha", "Alpha");
    FaultInjector faults;
    // The first listing is that of the application root, so nothing below it can be found and
    // Alpha is missing from the result.
    faults.failCall("listFolder", 1, EACCES);
    auto catalog = inventory(false, faults.calls());
    EXPECT_TRUE(catalog.applications.empty());
    EXPECT_EQ(issuesOf(catalog, place.dir.path()),
              (std::vector<std::pair<std::string, std::string>>{
                  {"/Applications", "Application folder could not be listed: " + describeErrno(EACCES)}}));
}

TEST_F(InventoryTest, AnEntryGoneOrUnreadableAfterTheListingIsAnIssue) {
    bundle("Alpha.app", "com.example.alpha", "Alpha");
    const std::string beta = bundle("Beta.app", "com.example.beta", "Beta");
    // The walk's own look at "Beta.app", counted among the looks of a green walk.
    std::size_t look = 0;
    {
        // A walk without faults records its calls, and the position of the one that looks at
        // Beta.app is taken from the log. The later walks start from a new service over the same
        // folders, so the same number picks the same call again.
        FaultInjector probe;
        inventory(false, probe.calls());
        std::size_t looks = 0;
        for (const RecordedCall& call : probe.log()) {
            // The comma raises the count for each fstatat, whether or not it concerns Beta.app.
            // Other operations stop at the first condition and are not counted.
            if (call.operation == "fstatat" && (++looks, call.argument == beta)) {
                look = looks;
                break;
            }
        }
        // Calls are numbered from 1, so 0 means that the look was not found.
        ASSERT_GT(look, 0U) << probe.describe();
    }
    for (const bool removed : {false, true}) { // the removal last: it takes the bundle away
        SCOPED_TRACE(removed ? "removed" : "unreadable");
        FaultInjector faults;
        if (removed) {
            // The name has already been read from the folder at this point, so the walk looks for
            // an entry that has just gone.
            faults.beforeCall("fstatat", look, [&] { std::filesystem::remove_all(beta); });
        } else {
            faults.failCall("fstatat", look, EACCES);
        }
        const KeltoCatalog catalog = inventory(false, faults.calls());
        // One lost entry does not end the walk: Alpha is still listed, and the catalog is only
        // marked incomplete.
        EXPECT_EQ(namesOf(catalog), std::vector<std::string>{"Alpha"});
        EXPECT_EQ(
            issuesOf(catalog, place.dir.path()),
            (std::vector<std::pair<std::string, std::string>>{
                {"/Applications/Beta.app", "This entry disappeared or its metadata could not be read."}}));
        EXPECT_TRUE(catalog.incomplete);
    }
}

TEST_F(InventoryTest, OneSnapshotPerWalkAndRunningApplications) {
    std::string alpha = bundle("Alpha.app", "com.example.alpha", "Alpha");
    bundle("Beta.app", "com.example.beta", "Beta");
    platform.setActivity(KeltoActivity{{alpha + "/Contents/MacOS/Alpha"}, {}, {}, true});
    auto catalog = inventory();
    // Two applications, one query: both are judged against the same moment.
    EXPECT_EQ(platform.shared->activityCalls, 1);
    ASSERT_EQ(catalog.applications.size(), 2U);
    EXPECT_TRUE(catalog.applications[0].running);
    EXPECT_FALSE(catalog.applications[1].running);
}

TEST_F(InventoryTest, Cancellation) {
    bundle("Alpha.app", "com.example.alpha", "Alpha");
    StorageCancellation cancelled;
    // Cancelled before the walk begins; the call has to throw and not hand back a partial catalog.
    cancelled.cancel();
    auto kelto = platform.service(place.scope());
    EXPECT_THROW(kelto->applications(false, cancelled), CancellationError);
}

TEST_F(InventoryTest, RememberingWritesTheObservationFileAndFailsWithIt) {
    bundle("Alpha.app", "com.example.alpha", "Alpha");
    // Without remembering, the store is not touched at all.
    inventory(false);
    EXPECT_FALSE(exists(place.state));

    inventory(true);
    // A new service does the reading, so the observations must come from the disk.
    auto remembered = platform.service(place.scope())->observations();
    ASSERT_EQ(remembered.size(), 1U);
    EXPECT_EQ(remembered[0].identifier, "com.example.alpha");

    std::filesystem::remove(place.observationFile());
    // A folder in the file's place makes the observations unusable. The whole call then fails,
    // even though the walk itself could have succeeded.
    std::filesystem::create_directory(place.observationFile());
    auto kelto = platform.service(place.scope());
    EXPECT_EQ(failureOf([&] { kelto->applications(true, StorageCancellation::never()); }),
              "App observations are invalid. Leftover removal is unavailable.");
}

TEST_F(InventoryTest, AFolderSwappedForALinkWhileItIsListed) {
    bundle("Suite/Alpha.app", "com.example.alpha", "Alpha");
    const std::string suite = place.applications + "/Suite";
    // The folder passed its link test and is open; it becomes a link before its names are read.
    FaultInjector faults;
    // The first listing is that of the root, the second that of Suite. The link leads to the very
    // same content, so Alpha.app could still be reached by its path; it is refused only because a
    // folder above it is now a link.
    faults.beforeCall("listFolder", 2, [&] {
        std::filesystem::rename(suite, place.applications + "/Suite-real");
        std::filesystem::create_directory_symlink(place.applications + "/Suite-real", suite);
    });
    auto catalog = inventory(false, faults.calls());
    EXPECT_TRUE(catalog.applications.empty());
    EXPECT_EQ(issuesOf(catalog, place.applications),
              (std::vector<std::pair<std::string, std::string>>{
                  {"/Suite/Alpha.app", "An ancestor became a link during inspection."}}));
}
