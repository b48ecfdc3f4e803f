#include "KeltoMoveFixtures.hpp"

using namespace ostrel;
using namespace ostrel::testing;

namespace {

constexpr const char* itemChanged = "This item or its parent changed. Analyze again.";
constexpr const char* filesChanged = "Files changed since the review. Analyze again.";
constexpr const char* projectChanged = "This project is active or changed. Analyze again.";
constexpr const char* appChanged = "The application changed or is running. Analyze again.";
constexpr const char* ownershipChanged = "Ownership or app activity changed. Related data is kept.";
constexpr const char* notExact = "This path is outside the reviewed exact identifier locations.";
constexpr const char* stagedChanged =
    "The application was restarted, replaced or changed. The staged item is kept for recovery.";
constexpr const char* identitySentence = "The prior application identity or location changed. Analyze again.";
constexpr const char* presenceSentence = "This app may be installed or running again. Its data is kept.";

struct RevalidationTest : ::testing::Test {
    MovingHome home;
    FaultInjector faults;
    std::unique_ptr<KeltoService> kelto = movingService(home.platform, home.place.scope(), faults.calls());
    KeltoReview review = home.review(*kelto);
    KeltoCandidate cache = review.items[0];
    KeltoCandidate log = review.items[1];
    KeltoCandidate build = review.items[2];

    std::string revalidate(const KeltoCandidate& item,
                           const StorageCancellation& cancellation = StorageCancellation::never()) {
        return failureOf([&] { kelto->revalidate(item, cancellation); });
    }
    std::string owner(const KeltoCandidate& item, const std::optional<Url>& staged = std::nullopt) {
        return failureOf([&] { kelto->validateOwner(item, staged, StorageCancellation::never()); });
    }
    /// A candidate owned by the application for another place of its Library.
    KeltoCandidate at(const std::string& relative, KeltoCategory category) const {
        KeltoCandidate item = cache;
        item.url = Url::file(home.library + "/" + relative);
        item.category = category;
        return item;
    }
};

} // namespace

TEST_F(RevalidationTest, UnchangedItemsPass) {
    for (const KeltoCandidate& item : review.items) {
        EXPECT_EQ(revalidate(item), "(no failure)") << item.url.path();
    }
}

TEST_F(RevalidationTest, ItemsThatCannotBeProvedAreRefusedBeforeAnythingIsRead) {
    struct Case {
        const char* name;
        std::function<void(KeltoCandidate&)> change;
    };
    const std::vector<Case> cases = {
        {"kept", [](KeltoCandidate& item) { item.selectable = false; }},
        {"retained", [](KeltoCandidate& item) { item.category = KeltoCategory::retained; }},
        {"no fingerprint", [](KeltoCandidate& item) { item.tree.reset(); }},
        {"no parent stamp", [](KeltoCandidate& item) { item.parent.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeltoCandidate item = cache;
        c.change(item);
        faults.reset();
        EXPECT_EQ(revalidate(item), itemChanged);
        EXPECT_EQ(faults.callCount(), 0U) << faults.describe();
    }
}

TEST_F(RevalidationTest, TheParentKeepsItsIdentityAndTheItemItsStamp) {
    // New entries beside the item change the parent's times, not its identity.
    writeText(home.library + "/Caches/com.example.other/file", "x");
    EXPECT_EQ(revalidate(cache), "(no failure)");

    // A link on the way.
    std::filesystem::rename(home.library + "/Logs", home.library + "/Logs.real");
    std::filesystem::create_directory_symlink(home.library + "/Logs.real", home.library + "/Logs");
    EXPECT_EQ(revalidate(log), itemChanged);
    std::filesystem::remove(home.library + "/Logs");
    std::filesystem::rename(home.library + "/Logs.real", home.library + "/Logs");
    EXPECT_EQ(revalidate(log), "(no failure)");

    // The parent replaced by another folder of the same name, with the same item in it.
    std::filesystem::rename(home.library + "/Caches", home.library + "/Caches.old");
    std::filesystem::create_directories(home.library + "/Caches");
    std::filesystem::rename(home.library + "/Caches.old/com.example.alpha", home.cache);
    EXPECT_EQ(revalidate(cache), itemChanged);

    // The item's own stamp changed.
    setModified(home.log, 1'000'000'000);
    EXPECT_EQ(revalidate(log), itemChanged);
}

TEST_F(RevalidationTest, ContentsChangedInsideAnUnchangedFolder) {
    writeText(home.cache + "/blobs/1", "rewritten blob");
    EXPECT_EQ(revalidate(cache), filesChanged);
}

TEST_F(RevalidationTest, ACancelledFingerprintIsACancellation) {
    StorageCancellation cancellation;
    kelto->setHooks({{}, {}, [&](KeltoSuspension) { cancellation.cancel(); }});
    EXPECT_THROW(kelto->revalidate(cache, cancellation), CancellationError);
}

TEST_F(RevalidationTest, GeneratedFoldersNeedTheirQuietProject) {
    EXPECT_EQ(owner(build), "(no failure)");
    writeText(home.project + "/package.json", "{}"); // the manifest of every other folder name
    struct Case {
        const char* name;
        std::function<void(KeltoCandidate&)> change;
        std::string sentence = projectChanged;
    };
    const std::vector<Case> cases = {
        {"no manifest stamp", [](KeltoCandidate& item) { item.projectManifest.reset(); }},
        {"another category", [](KeltoCandidate& item) { item.category = KeltoCategory::cache; }},
        {"another name", [&](KeltoCandidate& item) { item.url = Url::file(home.project + "/build"); }},
        {"not directly in the project",
         [&](KeltoCandidate& item) { item.url = Url::file(home.project + "/sub/.build"); }},
        {"node_modules checks package.json",
         [&](KeltoCandidate& item) { item.url = Url::file(home.project + "/node_modules"); }},
        {"no owner, project or receipt", [](KeltoCandidate& item) { item.project.reset(); },
         "No verified item owner."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeltoCandidate item = build;
        c.change(item);
        EXPECT_EQ(owner(item), c.sentence);
    }

    home.platform.setActivity(KeltoActivity{{}, {home.project + "/src"}, {}, true});
    EXPECT_EQ(owner(build), projectChanged);
    home.platform.setActivity(KeltoActivity{});
    EXPECT_EQ(owner(build), projectChanged) << "no process list blocks";
    home.platform.setActivity(KeltoActivity{{}, {}, {}, true});

    writeText(home.project + "/Package.swift", "// swift-tools-version:6.0\n");
    EXPECT_EQ(owner(build), projectChanged);
    std::filesystem::remove(home.project + "/Package.swift");
    EXPECT_EQ(owner(build), "This item is no longer available. Analyze again.");
}

TEST_F(RevalidationTest, TheOwningApplicationIsInspectedAgain) {
    EXPECT_EQ(owner(cache), "(no failure)");

    home.platform.setActivity(KeltoActivity{{home.app + "/Contents/MacOS/Alpha"}, {}, {}, true});
    EXPECT_EQ(owner(cache), appChanged);
    home.platform.setActivity(KeltoActivity{{}, {}, {}, true});

    home.platform.sign(home.app, "b3RoZXI=");
    EXPECT_EQ(owner(cache), appChanged);
    home.platform.sign(home.app);
    EXPECT_EQ(owner(cache), "(no failure)");

    // An application item must be the owner's bundle itself.
    KeltoCandidate bundle = cache;
    bundle.category = KeltoCategory::application;
    bundle.url = Url::file(home.app);
    EXPECT_EQ(owner(bundle), "(no failure)");
    bundle.url = Url::file(home.place.applications + "/Alpha Copy.app");
    EXPECT_EQ(owner(bundle), "Application path changed.");

    // Only the exact locations of the identifier, and not containers.
    EXPECT_EQ(owner(at("Caches/com.example.alpha/blobs", KeltoCategory::cache)), notExact);
    EXPECT_EQ(owner(at("Caches/com.example.alpha", KeltoCategory::log)), notExact);
    EXPECT_EQ(owner(at("Application Support/com.example.alpha", KeltoCategory::support)), "(no failure)");
    EXPECT_EQ(owner(at("Preferences/com.example.alpha.plist", KeltoCategory::preferences)), "(no failure)");
    EXPECT_EQ(owner(at("Containers/com.example.alpha", KeltoCategory::container)), notExact);

    // Another application with the same identifier, or an inventory that is not complete.
    const std::string copy =
        makeBundle(home.place.applications, "Alpha Copy.app", "COM.example.alpha", "Copy");
    home.platform.sign(copy);
    EXPECT_EQ(owner(cache), ownershipChanged);
    std::filesystem::remove_all(copy);
    std::filesystem::create_directory_symlink(home.place.dir.mkdir("elsewhere"),
                                              home.place.applications + "/Linked");
    EXPECT_EQ(owner(cache), ownershipChanged);
    std::filesystem::remove(home.place.applications + "/Linked");

    // The property list rewritten (an update).
    writeText(home.app + "/Contents/Info.plist",
              xmlPlist({{"CFBundleIdentifier", "com.example.alpha"}, {"CFBundleShortVersionString", "2.0"}}));
    EXPECT_EQ(owner(cache), appChanged);
    EXPECT_EQ(revalidate(cache), appChanged);

    // The bundle gone: the inspection's own sentence.
    std::filesystem::remove_all(home.app);
    EXPECT_EQ(owner(cache), "This item is no longer available. Analyze again.");
}

TEST_F(RevalidationTest, AStagedBundleIsTheReviewedOneWithNothingInItsPlace) {
    KeltoCandidate bundle = cache;
    bundle.category = KeltoCategory::application;
    bundle.url = Url::file(home.app);
    const std::string staged = home.place.dir.mkdir("Staging/ABC") + "/Alpha.app";
    std::filesystem::rename(home.app, staged);
    home.platform.sign(staged);
    EXPECT_EQ(owner(bundle, Url::file(staged)), "(no failure)");

    home.platform.setActivity(KeltoActivity{{staged + "/Contents/MacOS/Alpha"}, {}, {}, true});
    EXPECT_EQ(owner(bundle, Url::file(staged)), stagedChanged);
    home.platform.setActivity(KeltoActivity{{}, {}, {"com.example.ALPHA"}, true});
    EXPECT_EQ(owner(bundle, Url::file(staged)), stagedChanged);
    home.platform.setActivity(KeltoActivity{{}, {}, {}, true});

    home.platform.sign(staged, "b3RoZXI=");
    EXPECT_EQ(owner(bundle, Url::file(staged)), stagedChanged);
    home.platform.sign(staged);

    makeBundle(home.place.applications, "Alpha.app", "com.example.alpha", "Alpha");
    EXPECT_EQ(owner(bundle, Url::file(staged)), stagedChanged) << "a new copy at the original place";
    std::filesystem::remove_all(home.app);

    setModified(staged + "/Contents/Info.plist", 1'000'000'000);
    EXPECT_EQ(owner(bundle, Url::file(staged)), stagedChanged);
    std::filesystem::remove(staged + "/Contents/Info.plist");
    EXPECT_EQ(owner(bundle, Url::file(staged)), "This item is no longer available. Analyze again.");
}

// MARK: - Leftovers of removed applications

namespace {

struct OrphanTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;
    std::unique_ptr<KeltoService> kelto = movingService(platform, place.scope());
    std::string bundle = makeBundle(place.applications, "Gone.app", "com.example.gone", "Gone");
    std::string cache = place.home + "/Library/Caches/com.example.gone";
    KeltoObservedApp receipt;
    KeltoCandidate item;

    void SetUp() override {
        platform.sign(bundle, "c2lnbmF0dXJl", {"group.com.example.gone"});
        kelto->applications(true, StorageCancellation::never());
        auto stored = kelto->observations();
        ASSERT_EQ(stored.size(), 1U);
        receipt = stored.front();
        std::filesystem::remove_all(bundle);
        writeText(cache + "/data", "left over");
        item = makeCandidate(cache);
        item.owner.reset();
        item.orphan = receipt;
    }

    std::string validate(const KeltoCandidate& candidate, const KeltoObservedApp& with) {
        return failureOf([&] { kelto->validateOrphan(candidate, with, StorageCancellation::never()); });
    }
};

} // namespace

TEST_F(OrphanTest, ARemovedApplicationsExactCacheMayMove) {
    const std::string stored = readText(place.observationFile());
    EXPECT_EQ(validate(item, receipt), "(no failure)");
    KeltoCandidate logs = item;
    logs.category = KeltoCategory::log;
    logs.url = Url::file(place.home + "/Library/Logs/com.example.gone");
    EXPECT_EQ(validate(logs, receipt), "(no failure)");
    EXPECT_EQ(failureOf([&] { kelto->validateOwner(item, std::nullopt, StorageCancellation::never()); }),
              "(no failure)")
        << "the owner check of an item without owner but with a receipt";
    EXPECT_EQ(readText(place.observationFile()), stored) << "nothing is written";
}

TEST_F(OrphanTest, TheIdentityOfTheReceiptMustStillHold) {
    struct Case {
        const char* name;
        std::function<void(KeltoCandidate&, KeltoObservedApp&)> change;
    };
    const std::vector<Case> cases = {
        {"support data", [](KeltoCandidate& c, KeltoObservedApp&) { c.category = KeltoCategory::support; }},
        {"shared", [](KeltoCandidate& c, KeltoObservedApp&) { c.ownership = KeltoOwnership::shared; }},
        {"another path", [&](KeltoCandidate& c, KeltoObservedApp&) { c.url = Url::file(cache + "/data"); }},
        {"logs as cache",
         [&](KeltoCandidate& c, KeltoObservedApp&) {
             c.url = Url::file(place.home + "/Library/Logs/com.example.gone");
         }},
        {"invalid identifier", [](KeltoCandidate&, KeltoObservedApp& r) { r.identifier = "gone"; }},
        {"no signature", [](KeltoCandidate&, KeltoObservedApp& r) { r.signature.clear(); }},
        {"another signature", [](KeltoCandidate&, KeltoObservedApp& r) { r.signature = "b3RoZXI="; }},
        {"another location",
         [&](KeltoCandidate&, KeltoObservedApp& r) { r.url = Url::file(place.applications + "/Other.app"); }},
        {"identifier in other letter case",
         [](KeltoCandidate&, KeltoObservedApp& r) { r.identifier = "com.example.GONE"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeltoCandidate candidate = item;
        KeltoObservedApp with = receipt;
        c.change(candidate, with);
        EXPECT_EQ(validate(candidate, with), identitySentence);
    }
    // Reinstalled at the remembered path.
    makeBundle(place.applications, "Gone.app", "com.example.gone", "Gone");
    EXPECT_EQ(validate(item, receipt), identitySentence);
}

TEST_F(OrphanTest, AnythingInstalledOrRunningWithTheIdentifierKeepsTheData) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    const std::string elsewhere = place.applications + "/Moved/Gone.app";
    const std::string sharing = place.applications + "/Sharing.app";
    const std::vector<Case> cases = {
        {"reinstalled elsewhere",
         [&] { makeBundle(place.applications, "Moved/Gone.app", "com.example.gone"); },
         [&] { std::filesystem::remove_all(place.applications + "/Moved"); }},
        {"another app's group",
         [&] {
             makeBundle(place.applications, "Sharing.app", "com.example.sharing");
             platform.sign(sharing, "c2hhcmluZw==", {"COM.example.gone"});
         },
         [&] { std::filesystem::remove_all(sharing); }},
        {"an incomplete inventory",
         [&] {
             std::filesystem::create_directory_symlink(place.dir.mkdir("elsewhere"),
                                                       place.applications + "/Linked");
         },
         [&] { std::filesystem::remove(place.applications + "/Linked"); }},
        {"no process list", [&] { platform.setActivity(KeltoActivity{}); },
         [&] {
             platform.setActivity(KeltoActivity{{}, {}, {}, true});
         }},
        {"running by identifier",
         [&] {
             platform.setActivity(KeltoActivity{{}, {}, {"com.example.Gone"}, true});
         },
         [&] {
             platform.setActivity(KeltoActivity{{}, {}, {}, true});
         }},
        {"a helper inside the removed bundle's path",
         [&] {
             platform.setActivity(KeltoActivity{{bundle + "/Contents/Helpers/Helper"}, {}, {}, true});
         },
         [&] {
             platform.setActivity(KeltoActivity{{}, {}, {}, true});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(validate(item, receipt), presenceSentence);
        c.undo();
        EXPECT_EQ(validate(item, receipt), "(no failure)");
    }
    // A working directory inside the old path is not consulted.
    platform.setActivity(KeltoActivity{{}, {bundle}, {}, true});
    EXPECT_EQ(validate(item, receipt), "(no failure)");
}

TEST_F(OrphanTest, ADamagedObservationFileIsPassedOn) {
    writeText(place.observationFile(), "{\"version\": 2, \"apps\": []}");
    EXPECT_EQ(validate(item, receipt),
              "App observations are damaged or unsupported. Leftover removal is unavailable.");
}
