// Whole runs: an application reviewed with its related files, moved to the Trash and restored; and
// its leftovers after it is gone, with the receipt that their move depends on.
#include "KeltoMoveFixtures.hpp"
#include "OstrelPlatform/Text.hpp"
#include "TestSupport/MachOBuilder.hpp"

#include <map>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Two different refusals: this one means that the receipt no longer fits what was remembered, the
// next one that the application may be back in some form.
constexpr const char* identityChanged = "The prior application identity or location changed. Analyze again.";
constexpr const char* presentAgain = "This app may be installed or running again. Its data is kept.";

/// A home with "Tool.app", ad hoc signed with an embedded signature (so the bundle keeps its
/// signature wherever it moves) that grants one app group, and a service with the real Trash of the
/// home.
struct ScenarioTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;
    std::string library = place.home + "/Library";
    std::string bundle;
    std::unique_ptr<KeltoService> kelto;

    void SetUp() override {
        platform::setCollationLocale("en_US");
        bundle = signedTool(place.dir, "Applications/Tool");
        // The service reads signatures from the bundles themselves instead of the fake platform's
        // table, which is keyed by path and would lose the app once it moves to the Trash.
        kelto = movingService(platform, place.scope(), nullptr, {}, /*realSignatures=*/true);
    }
    void TearDown() override { platform::setCollationLocale(""); }

    // Also used by the table of the second test to install the app again or to add another one.
    // The name is given without its extension: "Applications/Suite" becomes Suite.app.
    static std::string signedTool(const TempDir& dir, const std::string& name,
                                  const std::string& identifier = "com.example.tool",
                                  const std::vector<std::string>& groups = {"group.com.example.tool"}) {
        // The same text goes into the bundle and into the signature options, so the signature
        // describes the Info.plist that is really there.
        const std::string info = macho::infoPlist(identifier);
        macho::SignatureOptions options;
        options.identifier = identifier;
        options.flags = 0x2; // ad hoc
        options.infoPlist = info;
        options.entitlements = macho::groupEntitlements(groups);
        return macho::writeBundle(dir, name, info, macho::buildImage(options).bytes);
    }
    std::string folder(const std::string& relative) const {
        // One file at the top and one in a subfolder, so that comparing tree listings also covers
        // nested content.
        writeText(library + "/" + relative + "/index.db", "index");
        writeText(library + "/" + relative + "/blobs/1", "first blob");
        return library + "/" + relative;
    }
    // The result points into review.items, so the review has to outlive it. Callers that want to
    // alter an item must take a copy.
    const KeltoCandidate& item(const KeltoReview& review, const std::string& path) const {
        for (const KeltoCandidate& candidate : review.items) {
            if (candidate.url.path() == path) {
                return candidate;
            }
        }
        throw std::runtime_error("no item " + path);
    }
};

} // namespace

// Follows six locations through a full cycle. Three are selected, moved and restored; the other
// three are listed but kept, and must be untouched at every step.
TEST_F(ScenarioTest, FromReviewToTrashAndBack) {
    const std::string cache = folder("Caches/com.example.tool");
    const std::string preferences = library + "/Preferences/com.example.tool.plist";
    writeText(preferences, xmlPlist({{"WindowFrame", "0 0 800 600"}}));
    const std::string container = folder("Containers/com.example.tool");
    const std::string group = folder("Group Containers/group.com.example.tool");
    const std::string support = folder("Application Support/Tool");
    // Recorded before the service does anything, so the same listings can judge the contents in
    // the Trash, the kept folders and the restored files.
    std::map<std::string, std::string> before;
    for (const std::string& path : {bundle, cache, preferences, container, group, support}) {
        before[path] = treeListing(path);
    }

    const KeltoReview review =
        kelto->reviewUninstall(Url::file(bundle), std::nullopt, StorageCancellation::never());
    EXPECT_EQ(review.title, "Uninstall Tool");
    ASSERT_EQ(review.items.size(), 6U);
    const KeltoCandidate& app = review.items[0];
    ASSERT_EQ(app.category, KeltoCategory::application);
    ASSERT_TRUE(app.owner && app.owner->signature);
    EXPECT_EQ(app.owner->groups, std::vector<std::string>{"group.com.example.tool"});
    // The set is ordered by id, which says nothing about the items. The order of the records
    // checked below therefore comes from the service and not from this selection.
    std::set<Uuid> selected;
    for (const std::string& path : {bundle, cache, preferences}) {
        const KeltoCandidate& chosen = item(review, path);
        EXPECT_TRUE(chosen.selectable) << path << ": " << chosen.reason;
        EXPECT_EQ(chosen.ownership, KeltoOwnership::exclusive) << path;
        selected.insert(chosen.id);
    }
    for (const std::string& path : {container, group, support}) {
        EXPECT_FALSE(item(review, path).selectable) << path;
    }
    // The group container is linked to Tool through the group that its signature grants.
    EXPECT_EQ(item(review, group).relatedApps, std::vector<std::string>{"Tool"});

    // Settings move only with the user's approval.
    EXPECT_THROW(kelto->execute(review.id, selected, false, StorageCancellation::never()), KeltoFailure);
    // The refused attempt above must leave the review pending, because this call uses the same
    // review id and differs only in the consent flag. The preferences file is what makes the
    // consent necessary.
    const std::vector<KeltoRecord> moved =
        kelto->execute(review.id, selected, true, StorageCancellation::never());
    ASSERT_EQ(moved.size(), 3U);
    // Related data first, the bundle last.
    EXPECT_EQ(moved[0].originalURL.path(), cache);
    EXPECT_EQ(moved[1].originalURL.path(), preferences);
    EXPECT_EQ(moved[2].originalURL.path(), bundle);
    for (const KeltoRecord& record : moved) {
        SCOPED_TRACE(record.originalURL.path());
        EXPECT_EQ(record.state, KeltoRecordState::trashed) << record.message;
        EXPECT_EQ(record.appName, "Tool");
        ASSERT_TRUE(record.trashURL);
        EXPECT_FALSE(exists(record.originalURL.path()));
        // Compares the contents in the Trash with the listing of the original place, so a partial
        // or altered move would show here.
        EXPECT_EQ(treeListing(record.trashURL->path()), before[record.originalURL.path()]);
    }
    EXPECT_FALSE(kelto->review()) << "a run that ends clears the pending review";
    // What was kept is where it was.
    for (const std::string& path : {container, group, support}) {
        EXPECT_EQ(treeListing(path), before[path]) << path;
    }

    // Back again, each to its own place, as it was.
    const std::vector<KeltoRecord> history = kelto->history();
    ASSERT_EQ(history.size(), 3U);
    // Each record is restored by its id alone; the service finds the Trash location and the
    // original path itself.
    for (const KeltoRecord& record : moved) {
        const KeltoRecord restored = kelto->restore(record.id);
        EXPECT_EQ(restored.state, KeltoRecordState::restored) << restored.message;
    }
    // Walks all six paths, so it also proves that restoring did not disturb the three that never
    // moved.
    for (const auto& [path, listing] : before) {
        EXPECT_EQ(treeListing(path), listing) << path;
    }
    // A restore has to clear both halves of a Trash entry: the item under files and the info file
    // that describes it.
    EXPECT_TRUE(namesIn(place.trash + "/files").empty());
    EXPECT_TRUE(orphanTrashInfo(place).empty());

    // The restored application is the same one: it can be reviewed and selected again.
    const KeltoReview again =
        kelto->reviewUninstall(Url::file(bundle), std::nullopt, StorageCancellation::never());
    EXPECT_TRUE(again.items[0].selectable) << again.items[0].reason;
    EXPECT_EQ(again.items[0].owner->signature, app.owner->signature);
}

// The receipt is what the earlier review remembered about the application. It allows caches and
// logs to move once the application is gone, and it is tested again each time against the current
// state of the system.
TEST_F(ScenarioTest, LeftoversOfARemovedApplicationAndTheirReceipts) {
    const std::string cache = folder("Caches/com.example.tool");
    const std::string log = folder("Logs/com.example.tool");
    folder("Application Support/com.example.tool");

    // Uninstalled with only its bundle: the review remembered it, its caches and logs stay behind.
    const KeltoReview uninstall =
        kelto->reviewUninstall(Url::file(bundle), std::nullopt, StorageCancellation::never());
    // Only the bundle is selected, and application data needs no personal consent, so the flag can
    // be false.
    const std::vector<KeltoRecord> gone =
        kelto->execute(uninstall.id, {uninstall.items[0].id}, false, StorageCancellation::never());
    ASSERT_EQ(gone.size(), 1U);
    ASSERT_EQ(gone[0].state, KeltoRecordState::trashed) << gone[0].message;
    ASSERT_FALSE(exists(bundle));

    const KeltoReview leftovers = kelto->reviewLeftovers(StorageCancellation::never());
    ASSERT_EQ(leftovers.items.size(), 3U);
    // Copied out of the review because the forged variants below start from it and must not change
    // the original.
    const KeltoCandidate receipt = item(leftovers, cache);
    ASSERT_TRUE(receipt.selectable) << receipt.reason;
    ASSERT_TRUE(receipt.orphan);
    EXPECT_TRUE(item(leftovers, log).selectable);
    // The folder carries the exact identifier and is listed, but application support may hold
    // personal data and stays out of reach.
    EXPECT_FALSE(item(leftovers, library + "/Application Support/com.example.tool").selectable);

    // The receipt holds while the application stays gone.
    const auto check = [&](const KeltoCandidate& candidate) {
        // Validates a candidate against the receipt it carries itself. The text "(no failure)"
        // stands for success, so every outcome can be compared as a sentence.
        return failureOf(
            [&] { kelto->validateOrphan(candidate, *candidate.orphan, StorageCancellation::never()); });
    };
    EXPECT_EQ(check(receipt), "(no failure)");

    // The undo step has to bring back the state in which the application is gone, since the same
    // receipt must pass again afterwards and the next row builds on it.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
        std::string sentence;
    };
    // Place matters for the answer: the app back at its remembered path gives the identity
    // sentence, while a copy elsewhere gives the other one. An incomplete inventory is refused as
    // well, because absence cannot be shown when some entries could not be read.
    const std::vector<Case> cases = {
        {"reinstalled at its remembered place", [&] { signedTool(place.dir, "Applications/Tool"); },
         [&] { std::filesystem::remove_all(bundle); }, identityChanged},
        {"reinstalled elsewhere", [&] { signedTool(place.dir, "Applications/Tools/Tool 2"); },
         [&] { std::filesystem::remove_all(place.applications + "/Tools"); }, presentAgain},
        {"a helper still runs from the bundle's place",
         [&] {
             // The path lies inside a bundle that no longer exists on disk. A process started from
             // there still counts as the app being in use.
             platform.setActivity({{bundle + "/Contents/Library/Helper"}, {}, {}, true});
         },
         [&] {
             platform.setActivity({{}, {}, {}, true});
         },
         presentAgain},
        {"running under its identifier",
         [&] {
             // Written in capitals to show that running identifiers are compared without regard to
             // case. The group in the Suite row checks the same.
             platform.setActivity({{}, {}, {"COM.EXAMPLE.TOOL"}, true});
         },
         [&] {
             platform.setActivity({{}, {}, {}, true});
         },
         presentAgain},
        {"an inventory that is not complete",
         [&] { writeText(place.applications + "/Notes.app", "not a bundle"); },
         [&] { std::filesystem::remove(place.applications + "/Notes.app"); }, presentAgain},
        {"another app's group carries the identifier",
         [&] { signedTool(place.dir, "Applications/Suite", "com.example.suite", {"COM.EXAMPLE.TOOL"}); },
         [&] { std::filesystem::remove_all(place.applications + "/Suite.app"); }, presentAgain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(check(receipt), c.sentence);
        c.undo();
        // A refusal leaves no mark on the receipt: as soon as the cause is gone, the same one is
        // valid again.
        EXPECT_EQ(check(receipt), "(no failure)");
    }

    // A receipt that is not what the store holds, or names another location, proves nothing.
    KeltoCandidate forged = receipt;
    // Only the copy's signature changes, so the refusal shows that a receipt is compared with the
    // store and not taken at its word.
    forged.orphan->signature = "b3RoZXI=";
    EXPECT_EQ(check(forged), identityChanged);
    forged = receipt;
    // The receipt itself is genuine here, but it was issued for another folder.
    forged.url = Url::file(library + "/Caches/com.example.other");
    EXPECT_EQ(check(forged), identityChanged);
    forged = receipt;
    forged.ownership = KeltoOwnership::uncertain;
    EXPECT_EQ(check(forged), identityChanged);
    forged = item(leftovers, library + "/Application Support/com.example.tool");
    // Gives the support folder a genuine receipt and, below, exclusive ownership. Even so it must
    // be refused.
    forged.orphan = receipt.orphan;
    forged.ownership = KeltoOwnership::exclusive;
    EXPECT_EQ(check(forged), identityChanged) << "never anything but caches and logs";

    // The leftovers move on their receipts.
    const std::vector<KeltoRecord> moved = kelto->execute(leftovers.id, {receipt.id, item(leftovers, log).id},
                                                          false, StorageCancellation::never());
    // The validations above did not use up the review or its receipts, so both items can still
    // move.
    ASSERT_EQ(moved.size(), 2U);
    for (const KeltoRecord& record : moved) {
        EXPECT_EQ(record.state, KeltoRecordState::trashed)
            << record.originalURL.path() << ": " << record.message;
        // The bundle is in the Trash by now, so the name comes from what was remembered about the
        // application.
        EXPECT_EQ(record.appName, "Tool");
    }
    EXPECT_FALSE(exists(cache) || exists(log));

    // A damaged store refuses every receipt.
    writeText(place.observationFile(), "{");
    // This receipt passed earlier in the test. With the store unreadable there is nothing to
    // compare it with, so the answer is a refusal with the store's own sentence rather than one
    // about the application.
    EXPECT_EQ(check(receipt),
              "App observations are damaged or unsupported. Leftover removal is unavailable.");
}
