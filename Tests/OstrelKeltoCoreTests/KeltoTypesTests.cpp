/*
 * Pins the rules of the plain value types: raw texts and titles of the enumerations, which
 * applications are protected, when two snapshots still count as the same selection, and what
 * records, catalogs and reviews derive from their fields. Most tests are tables in which a row
 * holds an input, or a lambda that changes part of a copy, beside the expected answer. A loop runs
 * the rows and adds the row's name or values to many of the failure messages. The two selection
 * tests share one pattern: copy the base, change the copy, compare in both directions.
 */
#include "KeltoFixtures.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"

#include <functional>
#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

TEST(KeltoEnumerations, RawValuesAndTitles) {
    // The inner pair is raw value, then title. They differ by more than case in places: the raw
    // value "log" is shown as "Logs", and "retained" as "Data kept", so neither text can be
    // derived from the other.
    const std::pair<KeltoCategory, std::pair<const char*, const char*>> categories[] = {
        {KeltoCategory::application, {"application", "Application"}},
        {KeltoCategory::cache, {"cache", "Cache"}},
        {KeltoCategory::log, {"log", "Logs"}},
        {KeltoCategory::preferences, {"preferences", "Preferences"}},
        {KeltoCategory::savedState, {"savedState", "Saved state"}},
        {KeltoCategory::developer, {"developer", "Developer files"}},
        {KeltoCategory::retained, {"retained", "Data kept"}},
        {KeltoCategory::support, {"support", "App data"}},
        {KeltoCategory::container, {"container", "Sandbox container"}},
        {KeltoCategory::groupContainer, {"groupContainer", "Group container"}},
        {KeltoCategory::webData, {"webData", "Web data"}},
        {KeltoCategory::cookie, {"cookie", "Cookies"}},
        {KeltoCategory::scripts, {"scripts", "App scripts"}},
        {KeltoCategory::launchAgent, {"launchAgent", "Background agent"}},
    };
    // The loop below only sees the rows above, so a category that is in allKeltoCategories but has
    // no row would go unnoticed. The size check turns that into a failure.
    ASSERT_EQ(std::size(categories), allKeltoCategories.size());
    for (const auto& [category, texts] : categories) {
        EXPECT_EQ(rawValue(category), texts.first);
        EXPECT_EQ(title(category), texts.second);
        // The round trip also proves that raw values are unique: if two categories shared one
        // text, reading it back could give only one of them and the other row would fail.
        EXPECT_EQ(fromRawValue<KeltoCategory>(texts.first), category);
    }
    // These rows are not counted against a list, so a new state needs its row added here by hand.
    // The title can say something quite different from the raw value: "failed" reads "Skipped".
    const std::pair<KeltoRecordState, std::pair<const char*, const char*>> states[] = {
        {KeltoRecordState::prepared, {"prepared", "Preparing"}},
        {KeltoRecordState::staged, {"staged", "Recovery available"}},
        {KeltoRecordState::trashed, {"trashed", "In Trash"}},
        {KeltoRecordState::restored, {"restored", "Restored"}},
        {KeltoRecordState::failed, {"failed", "Skipped"}},
        {KeltoRecordState::needsAttention, {"needsAttention", "Needs attention"}},
    };
    for (const auto& [state, texts] : states) {
        EXPECT_EQ(rawValue(state), texts.first);
        EXPECT_EQ(title(state), texts.second);
        EXPECT_EQ(fromRawValue<KeltoRecordState>(texts.first), state);
    }
    EXPECT_EQ(rawValue(KeltoOwnership::exclusive), "exclusive");
    EXPECT_EQ(rawValue(KeltoOwnership::uncertain), "uncertain");
    EXPECT_EQ(rawValue(KeltoDataKind::settings), "settings");
    // Unlike the categories, the review groups use capitalized words as raw values. "Personal
    // Data", with its space, is both the identifier here and the text that is read back further
    // down.
    EXPECT_EQ(displayIdentifier(KeltoReviewGroup::personalData), "Personal Data");
    EXPECT_EQ(rawValue(KeltoReviewGroup::exclusive), "Exclusive");

    // Raw values are matched exactly.
    EXPECT_EQ(fromRawValue<KeltoRecordState>("Staged"), std::nullopt);
    // An unknown word gives no value rather than a default state or an exception, so the caller
    // has to handle text it does not recognize.
    EXPECT_EQ(fromRawValue<KeltoRecordState>("lost"), std::nullopt);
    EXPECT_EQ(fromRawValue<KeltoCategory>("Cache"), std::nullopt);
    EXPECT_EQ(fromRawValue<KeltoReviewGroup>("Personal Data"), KeltoReviewGroup::personalData);
    EXPECT_EQ(fromRawValue<KeltoDataKind>(""), std::nullopt);
}

// Both the location and the identifier can protect an application. The Apple prefix is matched in
// any case and includes its closing dot, so "COM.APPLE.Safari" is protected and
// "com.applesauce.tool" is not. The Utilities folder is matched by whole path components: the
// folder itself and Utilities/Tool.app are protected, while UtilitiesPlus/Tool.app is not,
// although its path starts with the same characters.
TEST(KeltoApplication, Protected) {
    struct Case {
        const char* path;
        std::string identifier;
        bool expected;
    } cases[] = {
        {"/Applications/Safari.app", "COM.APPLE.Safari", true},
        {"/Applications/Notes.app", "com.apple.Notes", true},
        {"/Applications/Kelto.app", std::string(keltoBundleIdentifier), true},
        {"/Applications/Kelto.app", "COM.OSTREL.KELTO", false}, // own identifier only in exact case
        {"/Applications/Utilities", "com.example.a", true},
        {"/Applications/Utilities/Tool.app", "com.example.a", true},
        {"/Applications/UtilitiesPlus/Tool.app", "com.example.a", false},
        {"/Applications/Tool.app", "com.applesauce.tool", false},
        {"/Applications/Tool.app", "com.example.a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeApplication(c.path, c.identifier).isProtected(), c.expected)
            << c.path << " " << c.identifier;
    }
}

// What ties a selection to an application is its path, the bundle's device, inode and file type,
// the stamp of its Info.plist, the identifier in exact case and the signature. Name, version,
// running state, groups and the bundle's permission bits may change between two listings without
// breaking the match.
TEST(KeltoApplication, MatchesSelectionWithEachFieldChanged) {
    const KeltoApplication base = makeApplication();
    struct Case {
        const char* name;
        std::function<void(KeltoApplication&)> change;
        bool matches;
    } cases[] = {
        {"unchanged", [](KeltoApplication&) {}, true},
        {"same path spelled differently",
         [](KeltoApplication& a) { a.url = Url::file("/Applications/./Sample.app"); }, true},
        {"other path", [](KeltoApplication& a) { a.url = Url::file("/Applications/Other.app"); }, false},
        {"bundle permissions", [](KeltoApplication& a) { a.stamp.mode = S_IFDIR | 0700; }, true},
        {"bundle times",
         [](KeltoApplication& a) {
             // A directory's times move whenever an entry is added to it or removed from it, so
             // they cannot show that the bundle was replaced. The stamp of Info.plist is held to a
             // stricter rule: one nanosecond of status change is enough to break the match.
             a.stamp.msec += 1;
             a.stamp.csec += 1;
         },
         true},
        {"bundle inode", [](KeltoApplication& a) { a.stamp.inode += 1; }, false},
        {"bundle device", [](KeltoApplication& a) { a.stamp.device += 1; }, false},
        {"bundle type", [](KeltoApplication& a) { a.stamp.mode = S_IFLNK | 0755; }, false},
        {"info size", [](KeltoApplication& a) { a.infoStamp.size += 1; }, false},
        {"info status change", [](KeltoApplication& a) { a.infoStamp.cnsec += 1; }, false},
        {"info flags", [](KeltoApplication& a) { a.infoStamp.flags = 1; }, false},
        {"identifier", [](KeltoApplication& a) { a.identifier = "com.example.other"; }, false},
        {"identifier case", [](KeltoApplication& a) { a.identifier = "com.example.SAMPLE"; }, false},
        {"signature", [](KeltoApplication& a) { a.signature = "b3RoZXI="; }, false},
        {"signature gone", [](KeltoApplication& a) { a.signature.reset(); }, false},
        {"name", [](KeltoApplication& a) { a.name = "Renamed"; }, true},
        {"version", [](KeltoApplication& a) { a.version = "2.0"; }, true},
        {"running", [](KeltoApplication& a) { a.running = true; }, true},
        {"groups", [](KeltoApplication& a) { a.groups.clear(); }, true},
    };
    for (const auto& c : cases) {
        // Each row starts from a new copy, so a change made by one row cannot hide or cause the
        // result of the next.
        KeltoApplication other = base;
        c.change(other);
        EXPECT_EQ(base.matchesSelection(other), c.matches) << c.name;
        // The match has to be symmetric. Where a row removes an optional field, a comparison that
        // looked at one side only could pass in one direction and fail in the other.
        EXPECT_EQ(other.matchesSelection(base), c.matches) << c.name;
    }
    // Two missing signatures count as equal. The "signature gone" row fails because just one side
    // has lost it, not because an unsigned application can never match.
    KeltoApplication unsignedA = base, unsignedB = base;
    unsignedA.signature.reset();
    unsignedB.signature.reset();
    EXPECT_TRUE(unsignedA.matchesSelection(unsignedB));
}

// An item matches when it is selectable and agrees in category, ownership, data kind, standardized
// path, content digest, the tree root's stamp, the parent folder's inode and the owner's selection
// fields. Paths are compared after "//", "." and ".." are resolved, so
// "Library//Caches/x/../com.example.sample" equals the base path.
TEST(KeltoCandidate, MatchesSelectionWithEachFieldChanged) {
    KeltoCandidate base = makeCandidate("/Users/u/Library/Caches/com.example.sample");
    // The owner rows write through c.owner, so the base needs one. The tree and parent rows do the
    // same and rely on makeCandidate filling both fields.
    base.owner = makeApplication();
    struct Case {
        const char* name;
        std::function<void(KeltoCandidate&)> change;
        bool matches;
    } cases[] = {
        {"unchanged", [](KeltoCandidate&) {}, true},
        {"other identifier and texts",
         [](KeltoCandidate& c) {
             // A new random id must not break the match, otherwise an item that was analyzed again
             // could never equal the one selected earlier. The texts and the byte count are
             // display data and are left out too.
             c.id = Uuid::random();
             c.reason = "x";
             c.appName = "y";
             c.bytes = 5;
         },
         true},
        {"not selectable", [](KeltoCandidate& c) { c.selectable = false; }, false},
        {"category", [](KeltoCandidate& c) { c.category = KeltoCategory::log; }, false},
        {"ownership", [](KeltoCandidate& c) { c.ownership = KeltoOwnership::shared; }, false},
        {"data kind", [](KeltoCandidate& c) { c.dataKind = KeltoDataKind::settings; }, false},
        {"same path spelled differently",
         [](KeltoCandidate& c) { c.url = Url::file("/Users/u/Library//Caches/x/../com.example.sample"); },
         true},
        {"path", [](KeltoCandidate& c) { c.url = Url::file("/Users/u/Library/Caches/com.example.other"); },
         false},
        {"tree absent", [](KeltoCandidate& c) { c.tree.reset(); }, false},
        {"tree digest", [](KeltoCandidate& c) { c.tree->digest = std::string(64, 'b'); }, false},
        {"tree root status change", [](KeltoCandidate& c) { c.tree->root.csec += 1; }, false},
        {"tree bytes", [](KeltoCandidate& c) { c.tree->bytes += 1; }, true},
        {"parent absent", [](KeltoCandidate& c) { c.parent.reset(); }, false},
        {"parent inode", [](KeltoCandidate& c) { c.parent->inode += 1; }, false},
        {"parent times", [](KeltoCandidate& c) { c.parent->msec += 1; }, true},
        {"owner absent", [](KeltoCandidate& c) { c.owner.reset(); }, false},
        {"owner signature", [](KeltoCandidate& c) { c.owner->signature = "b3RoZXI="; }, false},
        {"owner name", [](KeltoCandidate& c) { c.owner->name = "Renamed"; }, true},
        {"evidence", [](KeltoCandidate& c) { c.evidence = {"x"}; }, true},
    };
    for (const auto& c : cases) {
        KeltoCandidate other = base;
        c.change(other);
        EXPECT_EQ(base.matchesSelection(other), c.matches) << c.name;
        EXPECT_EQ(other.matchesSelection(base), c.matches) << c.name;
    }
    // As with signatures, two absent owners agree, while the "owner absent" row fails because one
    // side still has its owner.
    KeltoCandidate noOwnerA = base, noOwnerB = base;
    noOwnerA.owner.reset();
    noOwnerB.owner.reset();
    EXPECT_TRUE(noOwnerA.matchesSelection(noOwnerB));
}

// Ownership decides the group first, and the data kind splits only exclusive items. Consent
// follows the kind alone: a shared personal item is listed under shared yet still needs consent,
// and an uncertain generated one does not.
TEST(KeltoCandidate, GroupAndConsent) {
    struct Case {
        KeltoOwnership ownership;
        KeltoDataKind kind;
        KeltoReviewGroup group;
        bool consent;
    } cases[] = {
        {KeltoOwnership::exclusive, KeltoDataKind::generated, KeltoReviewGroup::exclusive, false},
        {KeltoOwnership::exclusive, KeltoDataKind::application, KeltoReviewGroup::exclusive, false},
        {KeltoOwnership::exclusive, KeltoDataKind::settings, KeltoReviewGroup::personalData, true},
        {KeltoOwnership::exclusive, KeltoDataKind::personal, KeltoReviewGroup::personalData, true},
        {KeltoOwnership::shared, KeltoDataKind::personal, KeltoReviewGroup::shared, true},
        {KeltoOwnership::uncertain, KeltoDataKind::generated, KeltoReviewGroup::uncertain, false},
    };
    for (const auto& c : cases) {
        KeltoCandidate item = makeCandidate("/x");
        item.ownership = c.ownership;
        item.dataKind = c.kind;
        EXPECT_EQ(item.group(), c.group);
        EXPECT_EQ(item.needsPersonalConsent(), c.consent);
    }
}

// Only staged and trashed records can be restored. The recovery location is the Trash URL whenever
// one is set, in any state; without it, the staged URL is used for staged and needsAttention only,
// because the other states give no location even though stagedURL is filled in.
TEST(KeltoRecord, RestoreAndRecoveryLocation) {
    const Url staged = Url::file("/h/Library/Application Support/OstrelKelto/Staging/A/item");
    const Url trashed = Url::file("/h/.local/share/Trash/files/item");
    struct Case {
        KeltoRecordState state;
        bool canRestore;
        std::optional<Url> withTrash, withoutTrash;
    } cases[] = {
        {KeltoRecordState::prepared, false, trashed, std::nullopt},
        {KeltoRecordState::staged, true, trashed, staged},
        {KeltoRecordState::trashed, true, trashed, std::nullopt},
        {KeltoRecordState::restored, false, trashed, std::nullopt},
        {KeltoRecordState::failed, false, trashed, std::nullopt},
        {KeltoRecordState::needsAttention, false, trashed, staged},
    };
    for (const auto& c : cases) {
        KeltoRecord record;
        record.state = c.state;
        record.stagedURL = staged;
        EXPECT_EQ(record.canRestore(), c.canRestore) << rawValue(c.state);
        // This check has to come before trashURL is set, since the same record serves both columns
        // and the Trash URL would win from then on.
        EXPECT_EQ(record.recoveryURL(), c.withoutTrash) << rawValue(c.state);
        record.trashURL = trashed;
        EXPECT_EQ(record.recoveryURL(), c.withTrash) << rawValue(c.state);
    }
}

// Identities list the applications in catalog order and then the references, so two applications
// and one reference give three entries with "Linked" last.
TEST(KeltoCatalog, IdentitiesAndListIdentifiers) {
    KeltoCatalog catalog;
    catalog.applications = {makeApplication("/Applications/A.app", "com.example.a"),
                            makeApplication("/Applications/B.app", "com.example.b")};
    catalog.references = {KeltoAppReference{"Linked", "com.example.linked", {"group.linked"}}};
    auto identities = catalog.identities();
    ASSERT_EQ(identities.size(), 3U);
    EXPECT_EQ(identities[0].identifier, "com.example.a");
    EXPECT_EQ(identities[0].groups, catalog.applications[0].groups);
    EXPECT_EQ(identities[1].identifier, "com.example.b");
    EXPECT_EQ(identities[2].name, "Linked");

    EXPECT_EQ(catalog.applications[0].id(), "/Applications/A.app");
    // Only the last extension is dropped: "Game.v2.app" becomes "Game.v2", not "Game".
    EXPECT_EQ((KeltoAppShortcut{Url::file("/Applications/Game.v2.app"), "Steam"}).name(), "Game.v2");
    EXPECT_EQ((KeltoInventoryIssue{Url::file("/Applications/Broken.app"), "unreadable"}).id(),
              "/Applications/Broken.app");
}

// The lookup goes by category, not by position or by having an owner. The cache item comes first
// and has an owner but is passed over, and of the two application items the earlier one wins.
TEST(KeltoReview, ApplicationIsTheOwnerOfTheFirstApplicationItem) {
    KeltoReview review;
    EXPECT_FALSE(review.application());
    KeltoCandidate cache = makeCandidate("/c");
    cache.owner = makeApplication("/Applications/Cache.app", "com.example.cache");
    KeltoCandidate bundle = makeCandidate("/Applications/Main.app");
    bundle.category = KeltoCategory::application;
    bundle.owner = makeApplication("/Applications/Main.app", "com.example.main");
    KeltoCandidate second = bundle;
    second.owner = makeApplication("/Applications/Second.app", "com.example.second");
    review.items = {cache, bundle, second};
    ASSERT_TRUE(review.application());
    EXPECT_EQ(review.application()->identifier, "com.example.main");
    // With the application items gone, the cache's owner is not used as a substitute.
    review.items = {cache};
    EXPECT_FALSE(review.application());
}
