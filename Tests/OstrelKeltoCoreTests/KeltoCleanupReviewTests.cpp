/*
 * Runs the cleanup review over a prepared home with app bundles and their Library folders, and
 * checks which items are listed, in what order, and why some are kept. Bundles, folders and
 * activity are put in place first, then reviewCleanup reads them and stores its result as the
 * pending review. Hooks replace the clock or run code in the middle of a scan, which is how the
 * time limit, cancellation and calls from a second thread are tested. Several tests store an
 * earlier review first, to show that a refused or cancelled run does not replace it.
 */
#include "KeltoServiceFixtures.hpp"
#include "OstrelPlatform/Text.hpp"

#include <chrono>
#include <future>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

constexpr const char* exactReason = "Exact bundle-identifier path. Review it before moving it to Trash.";
constexpr const char* closeApp = "Close this app and its helpers, then analyze again.";
constexpr const char* busy = "An operation is already running.";

// The part of a candidate that can be written down in a table. Sizes and evidence are checked
// apart from it. The defaulted comparison takes in a new member by itself, but the printer below
// has to be extended by hand.
struct Row {
    std::string path; // relative to the home's Library
    std::string appName;
    KeltoCategory category;
    bool selectable;
    KeltoOwnership ownership;
    std::string reason;

    friend bool operator==(const Row&, const Row&) = default;
    // Lets GoogleTest print a readable row when a comparison fails, instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const Row& row) {
        return out << "{" << row.path << ", " << row.appName << ", " << rawValue(row.category) << ", "
                   << (row.selectable ? "selectable" : "kept") << ", " << rawValue(row.ownership) << ", \""
                   << row.reason << "\"}";
    }
};

// The order of the members matters. The service is built from the platform and the home, so both
// are declared before it, and it is destroyed before them.
struct CleanupTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;
    std::unique_ptr<KeltoService> kelto = platform.service(place.scope());
    std::string library = place.home + "/Library";

    // The order of items depends on how app names are compared, so the language is fixed here. The
    // setting does not belong to the fixture and would outlast the test, which is why TearDown
    // sets it again.
    void SetUp() override { platform::setCollationLocale("en_US"); }
    void TearDown() override { platform::setCollationLocale(""); }

    // Returns the bundle path so that a test can name an executable inside it. An app that is not
    // signed through the fake platform ends up with uncertain ownership, as Gamma does below.
    std::string app(const std::string& name, const std::string& identifier, bool signed_ = true) {
        std::string path = makeBundle(place.applications, name + ".app", identifier, name);
        if (signed_) {
            platform.sign(path);
        }
        return path;
    }
    // The default contents are 10 bytes long, and the expected sizes below count on that.
    std::string folder(const std::string& kind, const std::string& identifier,
                       const std::string& file = "data.bin", const std::string& contents = "0123456789") {
        std::string path = library + "/" + kind + "/" + identifier;
        writeText(path + "/" + file, contents);
        return path;
    }
    std::vector<Row> rows(const KeltoReview& review) const {
        std::vector<Row> out;
        for (const KeltoCandidate& item : review.items) {
            std::string path = item.url.path();
            // Used as a starts-with test. A path outside Library stays absolute, so it would stand
            // out in a failed comparison.
            if (path.rfind(library + "/", 0) == 0) {
                path = path.substr(library.size() + 1);
            }
            out.push_back({path, item.appName, item.category, item.selectable, item.ownership, item.reason});
        }
        return out;
    }
};

} // namespace

// Each app stands for one outcome. Selectable items come first, then the kept ones; inside both
// parts the order is by app name, with the cache before the log of the same app.
TEST_F(CleanupTest, ItemsOrderOwnershipAndReasons) {
    app("Alpha", "com.example.alpha");
    folder("Caches", "com.example.alpha");
    folder("Logs", "com.example.alpha", "today.log", "log");
    // This app has a cache folder but no row in the expected table: its data is left out
    // altogether, not listed as kept.
    app("Apple Mail", "com.apple.mail");
    folder("Caches", "com.apple.mail");
    app("Beta", "com.example.beta");
    folder("Logs", "com.example.beta");
    std::string delta = app("Delta", "com.example.delta");
    folder("Caches", "com.example.delta");
    // Two bundles claim one identifier and there is one folder. It is listed twice, once under
    // each app, and neither row can be selected.
    app("Echo", "com.example.echo");
    app("Echo Copy", "com.example.echo");
    folder("Caches", "com.example.echo");
    app("Foxtrot", "com.example.foxtrot");
    // The parent has to exist before the link can be made. The link leads to a real folder, so it
    // is the link itself that keeps the item from being selected, not a missing target.
    std::filesystem::create_directories(library + "/Caches");
    std::filesystem::create_directory_symlink(place.dir.mkdir("elsewhere"),
                                              library + "/Caches/com.example.foxtrot");
    app("Gamma", "com.example.gamma", false);
    folder("Caches", "com.example.gamma");
    app("Golf", "com.example.golf");
    // A single file with this extension is enough to protect the whole folder. Ownership is still
    // exclusive, so it is the contents that keep it.
    folder("Caches", "com.example.golf", "server.pem", "key");
    app("Hotel", "com.example.hotel"); // nothing of its own
    // Names an executable inside Delta's bundle as active. The signature and the identifier are in
    // order, so this alone makes the row unselectable.
    platform.setActivity(KeltoActivity{{delta + "/Contents/MacOS/Delta"}, {}, {}, true});

    KeltoReview review = kelto->reviewCleanup(StorageCancellation::never());
    EXPECT_EQ(review.title, "App Cleanup");
    EXPECT_FALSE(review.incomplete);
    const std::vector<Row> expected = {
        {"Caches/com.example.alpha", "Alpha", KeltoCategory::cache, true, KeltoOwnership::exclusive,
         exactReason},
        {"Logs/com.example.alpha", "Alpha", KeltoCategory::log, true, KeltoOwnership::exclusive, exactReason},
        {"Logs/com.example.beta", "Beta", KeltoCategory::log, true, KeltoOwnership::exclusive, exactReason},
        {"Caches/com.example.delta", "Delta", KeltoCategory::cache, false, KeltoOwnership::exclusive,
         closeApp},
        {"Caches/com.example.echo", "Echo", KeltoCategory::cache, false, KeltoOwnership::shared,
         "Another installed app has the same identifier. Related data is kept."},
        {"Caches/com.example.echo", "Echo Copy", KeltoCategory::cache, false, KeltoOwnership::shared,
         "Another installed app has the same identifier. Related data is kept."},
        {"Caches/com.example.foxtrot", "Foxtrot", KeltoCategory::cache, false, KeltoOwnership::exclusive,
         "Links or unavailable paths are kept."},
        {"Caches/com.example.gamma", "Gamma", KeltoCategory::cache, false, KeltoOwnership::uncertain,
         "App signature is not verified. Related data is kept."},
        {"Caches/com.example.golf", "Golf", KeltoCategory::cache, false, KeltoOwnership::exclusive,
         "This folder contains models, recordings or credential material. Protected files are kept."},
    };
    EXPECT_EQ(rows(review), expected);

    // Data kinds, sizes and evidence of the listed items.
    for (const KeltoCandidate& item : review.items) {
        SCOPED_TRACE(item.url.path());
        EXPECT_EQ(item.dataKind, KeltoDataKind::generated);
        // Kept items carry zero bytes with an unknown size. Zero there means that no size is
        // given, not that the folder is empty: Delta's cache holds 10 bytes.
        EXPECT_EQ(item.sizeKnown, item.selectable);
        // Alpha's log holds the text "log", which is 3 bytes. The other selectable items hold the
        // default 10.
        EXPECT_EQ(item.bytes,
                  item.selectable
                      ? (item.category == KeltoCategory::log && item.appName == "Alpha" ? 3U : 10U)
                      : 0U);
        ASSERT_TRUE(item.owner);
        EXPECT_EQ(item.owner->name, item.appName);
    }
    EXPECT_EQ(review.items[0].evidence.size(), 2U);
    // Index 4 is the row of Echo in the table above. Both names are given, its own included.
    EXPECT_EQ(review.items[4].relatedApps, (std::vector<std::string>{"Echo", "Echo Copy"}));

    // The review is the pending one.
    auto pending = kelto->review();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->id, review.id);
    EXPECT_EQ(pending->items.size(), review.items.size());
}

// An installed app without folders is not an error. The empty result is stored like any other, and
// it stays in memory.
TEST_F(CleanupTest, NoFoldersGiveAnEmptyStoredReview) {
    app("Alpha", "com.example.alpha");
    KeltoReview review = kelto->reviewCleanup(StorageCancellation::never());
    EXPECT_TRUE(review.items.empty());
    EXPECT_FALSE(review.incomplete);
    ASSERT_TRUE(kelto->review());
    EXPECT_EQ(kelto->review()->id, review.id);
    EXPECT_FALSE(exists(place.state)) << "the review writes nothing";
}

TEST_F(CleanupTest, AnIncompleteInventoryKeepsEverything) {
    std::string alpha = app("Alpha", "com.example.alpha");
    folder("Caches", "com.example.alpha");
    app("Beta", "com.example.beta");
    folder("Logs", "com.example.beta");
    // A plain file named like a bundle cannot be read as an app, so the inventory counts as
    // incomplete. From then on no identifier can be shown to be unique, and ownership turns
    // uncertain for the other apps too.
    writeText(place.applications + "/Notes.app", "not a bundle");
    // Alpha is active and the inventory is incomplete at once. Its row carries the request to
    // close the app, so that reason goes before the one about the inventory.
    platform.setActivity(KeltoActivity{{alpha + "/Contents/MacOS/Alpha"}, {}, {}, true});
    KeltoReview review = kelto->reviewCleanup(StorageCancellation::never());
    EXPECT_TRUE(review.incomplete);
    const std::vector<Row> expected = {
        {"Caches/com.example.alpha", "Alpha", KeltoCategory::cache, false, KeltoOwnership::uncertain,
         closeApp},
        {"Logs/com.example.beta", "Beta", KeltoCategory::log, false, KeltoOwnership::uncertain,
         "Application inventory is incomplete. Related data is kept."},
    };
    EXPECT_EQ(rows(review), expected);
}

TEST_F(CleanupTest, ItemLimitAtExactly120) {
    // 60 apps with two folders each give exactly 120 locations. Counting from 100 keeps the
    // numbers equally long, so sorting by name matches the order of creation, and "App 999" comes
    // last.
    for (int i = 0; i < 60; ++i) {
        std::string identifier = "com.example.app" + std::to_string(100 + i);
        app("App " + std::to_string(100 + i), identifier);
        std::filesystem::create_directories(library + "/Caches/" + identifier);
        std::filesystem::create_directories(library + "/Logs/" + identifier);
    }
    KeltoReview review = kelto->reviewCleanup(StorageCancellation::never());
    EXPECT_EQ(review.items.size(), 120U);
    // Reaching the limit is not yet incomplete. The flag is raised only when a further location
    // has to be left out, as the 121st is below.
    EXPECT_FALSE(review.incomplete);

    app("App 999", "com.example.last");
    std::filesystem::create_directories(library + "/Caches/com.example.last");
    review = kelto->reviewCleanup(StorageCancellation::never());
    EXPECT_EQ(review.items.size(), 120U);
    EXPECT_TRUE(review.incomplete);
    for (const KeltoCandidate& item : review.items) {
        EXPECT_NE(item.appName, "App 999") << "the 121st location is not listed";
    }
}

TEST_F(CleanupTest, TimeLimitOnTheContinuousClock) {
    for (const char* name : {"A", "B", "C"}) {
        std::string identifier = std::string("com.example.") + name;
        app(name, identifier);
        folder("Caches", identifier);
        folder("Logs", identifier);
    }
    // The deadline is taken at 1000; the third present location is reached at exactly 1120.
    std::vector<double> readings = {1000, 1050, 1119.5, 1120, 1200, 1300};
    // Counts the readings taken. The index is held at the last entry, so extra readings would not
    // run past the list but would still show in the count.
    std::size_t next = 0;
    kelto->setHooks({[&] { return readings[std::min(next++, readings.size() - 1)]; }, {}, {}});
    KeltoReview review = kelto->reviewCleanup(StorageCancellation::never());
    // Six folders are present. The readings 1050 and 1119.5 are before the deadline and give one
    // item each. The reading 1120 equals the deadline and already counts as expired, so the review
    // ends there with what it has.
    EXPECT_EQ(review.items.size(), 2U);
    EXPECT_TRUE(review.incomplete);
    EXPECT_EQ(next, 4U) << "the clock is read once for the deadline and once per present location";
}

TEST_F(CleanupTest, CancellingWhileAFolderIsFingerprintedKeepsThePreviousReview) {
    app("Alpha", "com.example.alpha");
    folder("Caches", "com.example.alpha");
    folder("Logs", "com.example.alpha");
    // Stored first, so that there is a known review to compare with after the cancelled runs.
    KeltoReview previous = kelto->saveReview("Earlier", {}, false, StorageCancellation::never());
    StorageCancellation cancellation;
    // Cancels from inside the scan, when the work has already begun. The review must throw then,
    // and not store the part it has collected.
    kelto->setHooks({{}, {}, [&](KeltoSuspension) { cancellation.cancel(); }});
    EXPECT_THROW(kelto->reviewCleanup(cancellation), CancellationError);
    ASSERT_TRUE(kelto->review());
    EXPECT_EQ(kelto->review()->id, previous.id);

    // The other case: cancelled before the call, so the run has no chance to start its work.
    StorageCancellation cancelled;
    cancelled.cancel();
    EXPECT_THROW(kelto->reviewCleanup(cancelled), CancellationError);
    EXPECT_EQ(kelto->review()->id, previous.id);
}

// A capture is held open while the service counts as changing, and a second thread tries other
// operations. The cleanup review and a second change are refused as busy, and the earlier review
// stays the pending one.
TEST_F(CleanupTest, BusyRefusalWhileARunIsInsideAScan) {
    app("Alpha", "com.example.alpha");
    std::string cache = folder("Caches", "com.example.alpha");
    std::string project = place.dir.mkdir("work/site");
    KeltoReview previous = kelto->saveReview("Earlier", {}, false, StorageCancellation::never());

    std::vector<std::string> answers;
    std::optional<std::string> secondRun;
    bool sawChanging = false;
    kelto->setHooks(
        {{}, {}, [&](KeltoSuspension point) {
             EXPECT_EQ(point, KeltoSuspension::capture);
             // Another thread, so a held executor would show as a timeout, not a hang.
             auto other = std::async(std::launch::async, [&] {
                 sawChanging = kelto->changing();
                 answers.push_back(failureOf([&] { kelto->reviewCleanup(StorageCancellation::never()); }));
                 // The folder is refused for where it lies, not with the busy message, so the
                 // check of the folder comes before the check for a running operation.
                 answers.push_back(failureOf(
                     [&] { kelto->reviewProject(Url::file(project), StorageCancellation::never()); }));
                 secondRun = KeltoServiceTesting::tryChanging(*kelto);
             });
             ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
             other.get();
         }});
    // The capture itself finishes normally: the refused calls have no effect on the run they met.
    KeltoCandidate item = KeltoServiceTesting::captureWhileChanging(*kelto, Url::file(cache));
    EXPECT_TRUE(item.selectable) << item.reason;
    EXPECT_TRUE(sawChanging);
    EXPECT_EQ(answers, (std::vector<std::string>{
                           busy, "Choose a project folder outside system, application and account data."}));
    EXPECT_EQ(secondRun, std::optional<std::string>(busy));
    EXPECT_FALSE(kelto->changing()) << "the guard clears the flag";
    EXPECT_EQ(kelto->review()->id, previous.id);
    // Idle again: the review runs.
    kelto->setHooks({});
    EXPECT_EQ(kelto->reviewCleanup(StorageCancellation::never()).items.size(), 1U);
}

// The counterpart of the test before: a review that is scanning does not count as changing, so
// other calls get through during it.
TEST_F(CleanupTest, OtherOperationsRunWhileAReviewIsInsideAScan) {
    app("Alpha", "com.example.alpha");
    folder("Caches", "com.example.alpha");
    int inside = 0;
    kelto->setHooks(
        {{}, {}, [&](KeltoSuspension) {
             ++inside;
             auto other = std::async(std::launch::async, [&] {
                 // Operations of the service run meanwhile: the executor is released.
                 EXPECT_EQ(kelto->applications(false, StorageCancellation::never()).applications.size(), 1U);
                 // No review is pending yet, because the running one is stored when it is done,
                 // not when it starts.
                 EXPECT_FALSE(kelto->review());
                 EXPECT_FALSE(kelto->changing());
             });
             ASSERT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
             other.get();
         }});
    KeltoReview review = kelto->reviewCleanup(StorageCancellation::never());
    // There is one folder to scan, so the hook is entered once. This also proves that the checks
    // inside it did run.
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(review.items.size(), 1U);
}
