/*
 * Runs a KeltoService against a temporary home and pins down when it offers an item for removal
 * and when it keeps it. Each test plants files, links or manifests, calls candidate or preview,
 * then checks the returned KeltoCandidate; relatedBlock is called directly with catalogs built in
 * memory. The candidate tests expect a stamped tree and parent on selectable folders and none of
 * these on kept items. The preview tests expect sizes and labels only, never a selectable item.
 * Reasons are compared word for word, so rewording one in the service breaks the checks here.
 */
#include "KeltoServiceFixtures.hpp"

#include <atomic>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Also the reason given when the scan is cancelled, not just for links.
constexpr const char* linkSentence = "Links or unavailable paths are kept.";
// Covers a missing item and, for project folders, a manifest that does not exist at all.
constexpr const char* unavailable = "This item is no longer available. Analyze again.";
// Used when something with the manifest's name is there but does not qualify: an empty file, a
// folder or a link.
constexpr const char* noManifest = "No matching project manifest was found. This folder is kept.";
constexpr const char* protectedSentence =
    "This folder contains models, recordings or credential material. Protected files are kept.";
constexpr const char* exactReason = "Exact bundle-identifier path. Review it before moving it to Trash.";

// Members initialise in declaration order and kelto is built from platform and place, so both must
// stay above it. They are destroyed in reverse, so the service goes before the things it was built
// from.
struct CandidateTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;
    std::unique_ptr<KeltoService> kelto = platform.service(place.scope());
    std::string caches = place.home + "/Library/Caches";

    // The defaults describe the plainest case: a cache with no owner, project, display name or
    // block, and a token that is never cancelled. A test passes only what it wants to vary.
    KeltoCandidate make(const std::string& path, KeltoCategory category = KeltoCategory::cache,
                        std::optional<KeltoApplication> owner = std::nullopt,
                        std::optional<std::string> project = {}, std::optional<std::string> displayName = {},
                        std::optional<std::string> blocked = {},
                        const StorageCancellation& cancellation = StorageCancellation::never()) {
        // Stays empty when no project is given, so candidate sees the absence of a project instead
        // of a URL with an empty path.
        std::optional<Url> projectUrl;
        if (project) {
            projectUrl = Url::file(*project);
        }
        return kelto->candidate(Url::file(path), owner, category, projectUrl, displayName, blocked,
                                cancellation);
    }
};

// A kept item must carry nothing a later removal could rely on. Zero bytes together with sizeKnown
// false means the size was not measured, as opposed to a folder measured as empty. The project
// field is left out on purpose of this check's scope, because kept project folders still report
// it.
void expectKept(const KeltoCandidate& item, const std::string& reason) {
    EXPECT_FALSE(item.selectable);
    EXPECT_EQ(item.reason, reason);
    EXPECT_EQ(item.bytes, 0U);
    EXPECT_FALSE(item.tree || item.parent || item.projectManifest);
    EXPECT_FALSE(item.sizeKnown);
}

} // namespace

TEST_F(CandidateTest, ASelectableCacheFolder) {
    std::string folder = caches + "/com.example.sample";
    writeText(folder + "/a.bin", std::string(100, 'a'));
    writeText(folder + "/sub/b.bin", std::string(23, 'b'));
    auto owner = makeApplication();
    auto item = make(folder, KeltoCategory::cache, owner);
    EXPECT_TRUE(item.selectable) << item.reason;
    EXPECT_EQ(item.reason, exactReason);
    // 100 bytes at the top plus 23 in sub, so the sum covers nested folders.
    EXPECT_EQ(item.bytes, 123U);
    // Has to be an ASSERT, since the next lines dereference both optionals.
    ASSERT_TRUE(item.tree && item.parent);
    EXPECT_EQ(item.bytes, item.tree->bytes);
    // The stamps are read afresh and compared with those the candidate took, so keep writes to
    // these folders below these checks, as with com.example.file.
    EXPECT_EQ(*item.parent, KeltoStamp::read(Url::file(caches)));
    EXPECT_EQ(item.tree->root, KeltoStamp::read(Url::file(folder)));
    EXPECT_EQ(item.appName, "Sample");
    EXPECT_FALSE(item.projectManifest);
    // Classified with the owner but no catalog.
    EXPECT_EQ(item.ownership, KeltoOwnership::uncertain);
    EXPECT_EQ(item.dataKind, KeltoDataKind::generated);
    EXPECT_TRUE(item.evidence.empty());
    EXPECT_TRUE(item.sizeKnown && item.sizeComplete);

    // A regular file is fingerprinted without a scan.
    writeText(caches + "/com.example.file", "12345");
    auto file = make(caches + "/com.example.file", KeltoCategory::log, owner);
    EXPECT_TRUE(file.selectable) << file.reason;
    EXPECT_EQ(file.bytes, 5U);
}

TEST_F(CandidateTest, LinksCancellationAndMissingItemsAreKept) {
    // The target is real and holds a file, so following the link would find something to measure.
    // That makes the zero size in expectKept meaningful.
    std::string target = place.dir.mkdir("target");
    writeText(target + "/f", "x");
    // Needed first, because creating a symlink does not create its parent folders.
    std::filesystem::create_directories(caches);
    std::filesystem::create_directory_symlink(target, caches + "/com.example.link");
    expectKept(make(caches + "/com.example.link"), linkSentence);
    // Below a link.
    expectKept(make(caches + "/com.example.link/f"), linkSentence);

    // An ordinary folder, so the cancelled token alone accounts for the refusal.
    std::string folder = place.dir.mkdir("home/Library/Caches/com.example.sample");
    StorageCancellation cancelled;
    cancelled.cancel();
    expectKept(make(folder, KeltoCategory::cache, std::nullopt, {}, {}, {}, cancelled), linkSentence);

    // The first path lacks only its last component, while the second lacks its parent folder too.
    // Both must report the item as gone and not as a link.
    expectKept(make(caches + "/com.example.gone"), unavailable);
    expectKept(make(place.home + "/Library/Nowhere/com.example.gone"), unavailable);
}

TEST_F(CandidateTest, ABlockedItemIsNeverFingerprinted) {
    std::string folder = place.dir.mkdir("home/Library/Caches/com.example.sample");
    writeText(folder + "/f", "x");
    std::atomic<int> suspensions{0};
    // Only the third hook is set. It holds a reference to the local counter while kelto lives as
    // long as the fixture, so no service work may run once the test body ends.
    kelto->setHooks({{}, {}, [&](KeltoSuspension) { ++suspensions; }});
    expectKept(make(folder, KeltoCategory::cache, std::nullopt, {}, {},
                    "Close this app and its helpers, then analyze again."),
               "Close this app and its helpers, then analyze again.");
    // Zero shows that the block reason is settled before the scan starts.
    EXPECT_EQ(suspensions.load(), 0);
    // The same folder without a block is the control: it proves that the hook does fire, so the
    // zero above is not just a hook that was never wired.
    EXPECT_TRUE(make(folder).selectable);
    EXPECT_EQ(suspensions.load(), 1) << "a folder's fingerprint is the one suspension point";
}

// One model file is enough to mark the whole folder. Whether that mark refuses the folder depends
// on the category alone, as the same folder is used throughout.
TEST_F(CandidateTest, ProtectedDataByCategory) {
    std::string folder = place.dir.mkdir("home/Library/Caches/com.example.models");
    writeText(folder + "/weights.gguf", "w");
    for (KeltoCategory category : {KeltoCategory::cache, KeltoCategory::log, KeltoCategory::developer,
                                   KeltoCategory::support, KeltoCategory::webData, KeltoCategory::cookie}) {
        SCOPED_TRACE(std::string(rawValue(category)));
        // The finding surfaces only through the reason, since expectKept also demands that no tree
        // is returned.
        expectKept(make(folder, category), protectedSentence);
    }
    // These categories stay selectable, but the tree must still carry the protectedData flag so
    // that the finding is not lost.
    for (KeltoCategory category :
         {KeltoCategory::application, KeltoCategory::preferences, KeltoCategory::savedState,
          KeltoCategory::retained, KeltoCategory::container, KeltoCategory::groupContainer,
          KeltoCategory::scripts, KeltoCategory::launchAgent}) {
        SCOPED_TRACE(std::string(rawValue(category)));
        auto item = make(folder, category);
        EXPECT_TRUE(item.selectable) << item.reason;
        ASSERT_TRUE(item.tree);
        EXPECT_TRUE(item.tree->protectedData);
    }
}

TEST_F(CandidateTest, ProjectManifests) {
    std::string project = place.dir.mkdir("work/site");
    struct Case {
        std::string name;
        std::string child;
        // Runs after the project folder has been rebuilt, so it can assume that no manifest is
        // there yet.
        std::function<void()> plant;
        std::string reason; // empty: selectable
    };
    auto manifest = [&](const std::string& name, const std::string& text) {
        writeText(project + "/" + name, text);
    };
    // The child's name picks the manifest: .build needs Package.swift, any other name
    // package.json. The wrong manifest counts as a missing one, so .build beside only package.json
    // is unavailable, whereas an empty, folder or linked Package.swift gives noManifest.
    const std::vector<Case> cases = {
        {"node_modules beside package.json", "node_modules", [&] { manifest("package.json", "{}"); }, ""},
        {".build beside Package.swift", ".build", [&] { manifest("Package.swift", "// swift"); }, ""},
        {".build beside only package.json", ".build", [&] { manifest("package.json", "{}"); }, unavailable},
        {".build beside an empty Package.swift", ".build", [&] { manifest("Package.swift", ""); },
         noManifest},
        {".build beside a Package.swift folder", ".build",
         [&] { std::filesystem::create_directory(project + "/Package.swift"); }, noManifest},
        {".build beside a linked Package.swift", ".build",
         [&] {
             // The real file has text and lies outside the project, so being a link is the only
             // thing wrong with the manifest.
             writeText(place.dir / "real.swift", "// swift");
             std::filesystem::create_symlink(place.dir / "real.swift", project + "/Package.swift");
         },
         noManifest},
        {"any other name is checked against package.json", "vendor", [&] { manifest("package.json", "{}"); },
         ""},
        {"any other name without package.json", "vendor", [&] { manifest("Package.swift", "// swift"); },
         unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a manifest from an earlier case would satisfy a later one: the
        // Package.swift of the second case would make the third selectable.
        std::filesystem::remove_all(project);
        std::filesystem::create_directories(project + "/" + c.child);
        writeText(project + "/" + c.child + "/out.o", "obj");
        c.plant();
        auto item = make(project + "/" + c.child, KeltoCategory::developer, std::nullopt, project);
        // With no owner or display name, the name is the last component of the project path. This
        // and the project URL hold for kept items as well.
        EXPECT_EQ(item.appName, "site");
        ASSERT_TRUE(item.project);
        EXPECT_EQ(item.project->path(), project);
        if (c.reason.empty()) {
            EXPECT_TRUE(item.selectable) << item.reason;
            EXPECT_EQ(item.reason,
                      "Generated dependencies/build output. Sources and configuration files are kept.");
            ASSERT_TRUE(item.projectManifest && item.parent);
            // The parent stamp is that of the project folder, which directly holds both the child
            // and its manifest.
            EXPECT_EQ(*item.parent, KeltoStamp::read(Url::file(project)));
            EXPECT_GT(item.projectManifest->size, 0);
            EXPECT_EQ(item.ownership, KeltoOwnership::exclusive);
            EXPECT_EQ(item.evidence,
                      std::vector<std::string>{"Generated folder beside the unchanged project manifest."});
        } else {
            expectKept(item, c.reason);
            EXPECT_EQ(item.ownership, KeltoOwnership::exclusive) << "classify decides developer items alone";
        }
    }
}

// Each line drops the strongest remaining source, giving the order display name, owner, project
// folder, then the fixed word Project. The test creates no proj folder, so that name comes from
// the path alone and only appName is checked.
TEST_F(CandidateTest, NamingRule) {
    std::string folder = place.dir.mkdir("home/Library/Caches/com.example.sample");
    auto owner = makeApplication();
    EXPECT_EQ(make(folder, KeltoCategory::cache, owner, place.dir / "proj", "Shown").appName, "Shown");
    EXPECT_EQ(make(folder, KeltoCategory::cache, owner, place.dir / "proj").appName, "Sample");
    EXPECT_EQ(make(folder, KeltoCategory::cache, std::nullopt, place.dir / "proj").appName, "proj");
    EXPECT_EQ(make(folder).appName, "Project");
}

TEST(KeltoRelatedBlock, FirstReasonWins) {
    const std::string running = "Close this app and its helpers, then analyze again.";
    const std::string incomplete = "Application inventory is incomplete. Related data is kept.";
    const std::string duplicate = "Another installed app has the same identifier. Related data is kept.";
    const std::string unsignedApp = "App signature is not verified. Related data is kept.";
    KeltoApplication app = makeApplication("/Applications/Sample.app", "com.example.sample");
    // Unsigned and running at once. Paired with an incomplete catalog it meets three reasons
    // together, and the running one must win.
    KeltoApplication unsignedRunning = app;
    unsignedRunning.signature.reset();
    unsignedRunning.running = true;
    KeltoApplication unsignedIdle = app;
    unsignedIdle.signature.reset();
    // Differs from app in path and letter case only, so it counts as a duplicate only if
    // identifiers are compared without regard to case.
    KeltoApplication twin = makeApplication("/Applications/Twin.app", "COM.Example.Sample");

    auto catalog = [](std::vector<KeltoApplication> apps, bool incompleteFlag = false,
                      std::vector<KeltoAppReference> references = {}) {
        KeltoCatalog out;
        out.applications = std::move(apps);
        out.incomplete = incompleteFlag;
        out.references = std::move(references);
        return out;
    };
    struct Case {
        std::string name;
        KeltoApplication app;
        KeltoCatalog catalog;
        std::optional<std::string> reason;
    };
    // The duplicate sentence really stands for anything but exactly one match. Two applications,
    // one application plus a reference, and no match at all each produce it. The final row, with a
    // signed, idle app listed once, is the one that yields no reason.
    const std::vector<Case> cases = {
        {"running, even when unsigned in an incomplete inventory", unsignedRunning, catalog({app}, true),
         running},
        {"incomplete inventory", app, catalog({app}, true), incomplete},
        {"a twin in other letter case", app, catalog({app, twin}), duplicate},
        {"a link to the same identifier", app,
         catalog({app}, false, {KeltoAppReference{"Alias", "com.example.sample", {}}}), duplicate},
        {"no identity with its identifier", app,
         catalog({makeApplication("/Applications/Other.app", "com.example.other")}), duplicate},
        {"unsigned", unsignedIdle, catalog({unsignedIdle}), unsignedApp},
        {"nothing in the way", app, catalog({app}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeltoService::relatedBlock(c.app, c.catalog), c.reason);
    }
}

// Ownership, reason and evidence come back just as the caller passed them; preview itself adds the
// size, the data kind and the sorted related apps.
TEST_F(CandidateTest, PreviewSizesCheaplyAndNeverSelects) {
    std::string folder = place.dir.mkdir("home/Library/Containers/com.example.sample");
    writeText(folder + "/a", std::string(10, 'a'));
    writeText(folder + "/b/c", std::string(5, 'c'));
    auto owner = makeApplication();
    StorageCancellation never;
    auto item = kelto->preview(Url::file(folder), "Sample", KeltoCategory::container, owner,
                               KeltoOwnership::shared, "Kept", {"evidence"}, {"b", "B", "a"}, never);
    EXPECT_FALSE(item.selectable);
    EXPECT_EQ(item.reason, "Kept");
    EXPECT_EQ(item.bytes, 15U);
    EXPECT_TRUE(item.sizeKnown && item.sizeComplete);
    EXPECT_EQ(item.ownership, KeltoOwnership::shared);
    EXPECT_EQ(item.dataKind, KeltoDataKind::personal);
    EXPECT_EQ(item.evidence, std::vector<std::string>{"evidence"});
    // Sorted by character code, which puts capitals before small letters, so b, B, a becomes B, a,
    // b. Names that differ only in case are both kept.
    EXPECT_EQ(item.relatedApps, (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_FALSE(item.tree || item.parent || item.project || item.projectManifest || item.orphan);

    // Only caches, logs and launch agents are generated; everything else counts as personal.
    auto kindOf = [&](KeltoCategory category) {
        return kelto
            ->preview(Url::file(folder), "S", category, std::nullopt, KeltoOwnership::uncertain, "r", {}, {},
                      never)
            .dataKind;
    };
    EXPECT_EQ(kindOf(KeltoCategory::launchAgent), KeltoDataKind::generated);
    EXPECT_EQ(kindOf(KeltoCategory::cache), KeltoDataKind::generated);
    EXPECT_EQ(kindOf(KeltoCategory::preferences), KeltoDataKind::personal);
    EXPECT_EQ(kindOf(KeltoCategory::application), KeltoDataKind::personal);
    EXPECT_EQ(kindOf(KeltoCategory::developer), KeltoDataKind::personal);

    // A regular file by its size.
    writeText(place.home + "/Library/LaunchAgents/com.example.sample.plist", std::string(42, 'p'));
    auto file = kelto->preview(Url::file(place.home + "/Library/LaunchAgents/com.example.sample.plist"), "S",
                               KeltoCategory::launchAgent, std::nullopt, KeltoOwnership::uncertain, "r", {},
                               {}, never);
    EXPECT_EQ(file.bytes, 42U);
    EXPECT_TRUE(file.sizeKnown && file.sizeComplete);
}

// Unlike candidate, preview keeps the caller's reason when it cannot measure an item. The failure
// shows only in zero bytes and the two size flags.
TEST_F(CandidateTest, PreviewLeavesUnsafePathsUnsized) {
    std::string target = place.dir.mkdir("target");
    writeText(target + "/f", "12345");
    std::filesystem::create_directories(place.home + "/Library/Containers");
    std::filesystem::create_directory_symlink(target, place.home + "/Library/Containers/com.example.link");
    StorageCancellation cancelled;
    cancelled.cancel();
    struct Case {
        std::string name;
        std::string path;
        // A pointer, so that each row can name its own token; cancelled is declared before the
        // table and outlives it.
        const StorageCancellation* token;
    };
    const std::vector<Case> cases = {
        {"a link", place.home + "/Library/Containers/com.example.link", &StorageCancellation::never()},
        {"a path through a link", place.home + "/Library/Containers/com.example.link/f",
         &StorageCancellation::never()},
        {"a missing path", place.home + "/Library/Containers/com.example.gone",
         &StorageCancellation::never()},
        {"a cancelled token", target, &cancelled},
    };
    // The last row previews target itself, an ordinary folder with five bytes, so only its
    // cancelled token can leave it unsized.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = kelto->preview(Url::file(c.path), "S", KeltoCategory::container, std::nullopt,
                                   KeltoOwnership::uncertain, "Kept", {}, {}, *c.token);
        EXPECT_EQ(item.bytes, 0U);
        EXPECT_FALSE(item.sizeKnown || item.sizeComplete);
        EXPECT_EQ(item.reason, "Kept");
    }
}

// Known but not complete is the third size state, between measured in full and not measured. Code
// that shows such a size must treat the bytes as a minimum.
TEST_F(CandidateTest, PreviewOfALargeFolderIsALowerBound) {
    std::string folder = place.dir.mkdir("home/Library/Containers/com.example.big");
    fillFolder(folder, 12001, "f", true);
    auto item = kelto->preview(Url::file(folder), "S", KeltoCategory::container, std::nullopt,
                               KeltoOwnership::uncertain, "Kept", {}, {}, StorageCancellation::never());
    EXPECT_TRUE(item.sizeKnown);
    EXPECT_FALSE(item.sizeComplete);
    EXPECT_GT(item.bytes, 0U);
    // This tells a partial sum from a full one only while the filled entries total at least 12001
    // bytes, so change the fillFolder arguments and this bound together.
    EXPECT_LT(item.bytes, 12001U);
}
