/*
 * Runs the leftover review against a test home and a fake platform, and checks which Library
 * entries become items, in what order, with what reason and evidence. The fixture installs one
 * signed application and replaces the date text; a test then writes remembered applications to the
 * observation file, puts data in the Library, and calls review(). An entry ends up selectable with
 * a receipt, kept under a remembered identity, kept on its filename alone, or absent from the
 * list. Reviews look at the disk and the fake process list as they are at that moment, so
 * arranging must come before reviewing.
 */
#include "KeltoAssociationFixtures.hpp"
#include "OstrelPlatform/DateText.hpp"
#include "OstrelPlatform/Text.hpp"
#include "Records/KeltoCoding.hpp"
#include "TestSupport/ScopedEnvironment.hpp"

#include <atomic>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// The service's texts are compared in full, so a change of wording there has to be repeated here.
// This reason goes with the selectable items; the next two go with items that are kept.
constexpr const char* exactReason = "Exact bundle-identifier path. Review it before moving it to Trash.";
constexpr const char* historicalReason =
    "Historical association only. Personal data, ambiguous ownership and unavailable app roots are kept.";
constexpr const char* historicalEvidence =
    "Previously observed identity; absence is not a global uninstall proof.";
constexpr const char* filenameReason =
    "Possible leftover based on its filename. No verified former owner is known, so this item is kept.";
constexpr const char* filenameEvidence = "Filename only; not a deletion authorization.";
constexpr const char* busy = "An operation is already running.";

using Ownership = KeltoOwnership;
using Kind = KeltoDataKind;
using Category = KeltoCategory;

// Seconds after 2001-01-01 00:00 UTC. That is 8,796 days and 25,600 seconds, which gives January
// 31, 2025, 7:06:40 in UTC; the date text test relies on it.
const Date goneSeen = Date::sinceReferenceDate(760'000'000);

// Members are initialised in the order written: the service needs the home's scope and the
// platform, so both stand above it, and they are destroyed after it.
struct LeftoverTest : ::testing::Test {
    ServiceHome place;
    FakePlatform platform;
    std::unique_ptr<KeltoService> kelto = platform.service(place.scope());
    std::string library = place.home + "/Library";
    // Filled by the hook from SetUp, so a test can tell how many evidence dates a review asked
    // for.
    std::vector<Date> formatted; // dates given to the date text

    // The collation locale is fixed so that sorted results do not depend on the machine. It is not
    // a member of the fixture, which is why TearDown has to reset it.
    void SetUp() override {
        platform::setCollationLocale("en_US");
        const std::string tool = makeBundle(place.applications, "Tool.app", "com.example.tool", "Tool");
        // The signature's group counts as the installed application's own, so data named after the
        // group must stay off the list just like data named after its identifier.
        platform.sign(tool, "dG9vbA==", {"group.com.example.shared"});
        // Only the fourth hook is set. A constant text keeps the evidence independent of locale
        // and time zone. A later setHooks call replaces the whole set, this hook included.
        kelto->setHooks({{}, {}, {}, [this](Date date) {
                             formatted.push_back(date);
                             return std::string("the day");
                         }});
    }
    void TearDown() override { platform::setCollationLocale(""); }

    // Builds a record and touches no disk: the bundle at `relative`, below the applications
    // folder, exists only if a test creates it. Signature and groups are the same for each record.
    KeltoObservedApp observed(const std::string& identifier, const std::string& name,
                              const std::string& relative, Date seen = goneSeen) const {
        return KeltoObservedApp{identifier, name,           Url::file(place.applications + "/" + relative),
                                "Z29uZQ==", {"group.gone"}, seen};
    }
    // Writes the observation file directly instead of going through a service call, and replaces
    // whatever was remembered before. It must run before the review that is meant to see it.
    void remember(const std::vector<KeltoObservedApp>& apps) const {
        KeltoObservations document;
        document.apps = apps;
        std::filesystem::create_directories(place.state);
        ::chmod(place.state.c_str(), 0700);
        writeText(place.observationFile(), keltoJsonText(encodeJson(document)));
    }
    // No test creates Gone.app, so this identity is absent from the inventory and can earn a
    // receipt.
    KeltoObservedApp gone() const { return observed("com.gone.app", "Gone", "Gone.app"); }
    // The single file holds ten bytes, which is where the expected size of 10 comes from. A test
    // passes another file name when the content's kind matters.
    std::string folder(const std::string& relative, const std::string& file = "data.bin") const {
        writeText(library + "/" + relative + "/" + file, "0123456789");
        return library + "/" + relative;
    }
    std::string file(const std::string& relative) const {
        writeText(library + "/" + relative, "0123456789");
        return library + "/" + relative;
    }
    // Each call is a new review of the current state, so a test can change the disk and simply
    // call it again.
    KeltoReview review(const StorageCancellation& cancellation = StorageCancellation::never()) {
        return kelto->reviewLeftovers(cancellation);
    }
    std::vector<ItemRow> rows(const KeltoReview& review) const { return itemRows(review.items, place.home); }
    // The reference points into the review passed in, so that review must be kept in a variable
    // while the item is used. A missing path throws with its name instead of giving the test
    // something to dereference.
    const KeltoCandidate& item(const KeltoReview& review, const std::string& relative) const {
        for (const KeltoCandidate& candidate : review.items) {
            if (candidate.url.path() == library + "/" + relative) {
                return candidate;
            }
        }
        throw std::runtime_error("no item " + relative);
    }
};

// A receipt is the whole remembered record carried on the item as `orphan`, with `owner` left
// empty because no installed application claims the data. The last evidence line holds the
// fixture's fixed date text, so this helper needs the SetUp hook in place.
void expectReceipt(const KeltoCandidate& item, const KeltoObservedApp& app) {
    EXPECT_EQ(item.ownership, Ownership::exclusive);
    EXPECT_EQ(item.evidence,
              (std::vector<std::string>{"Previously observed signed bundle identity.",
                                        "Absent from a fresh, complete inventory of the inspected "
                                        "roots.",
                                        "Last observed: the day."}));
    // Stops before the dereferences below. It leaves only this helper, so the calling test goes
    // on.
    ASSERT_TRUE(item.orphan);
    EXPECT_EQ(item.orphan->identifier, app.identifier);
    EXPECT_EQ(item.orphan->name, app.name);
    EXPECT_EQ(item.orphan->url, app.url);
    EXPECT_EQ(item.orphan->signature, app.signature);
    EXPECT_EQ(item.orphan->groups, app.groups);
    EXPECT_EQ(item.orphan->observed, app.observed);
    EXPECT_FALSE(item.owner);
    EXPECT_EQ(item.appName, app.name);
}

} // namespace

TEST_F(LeftoverTest, ReceiptHistoricalAndFilenameItems) {
    // Host.app is inspected; the bundle remembered inside it is still there, though no inventory sees it.
    makeBundle(place.applications, "Host.app", "com.example.host", "Host");
    // The remembered path still exists, so absence from the inventory does not prove removal: its
    // cache is expected as historical, not selectable.
    std::filesystem::create_directories(place.applications + "/Host.app/Contents/Library/Nested.app");
    // The second record names the installed Tool in capitals and at an old path. Identifiers match
    // without regard to case, so its data is left out entirely.
    remember({gone(), observed("COM.EXAMPLE.TOOL", "Old Tool", "Old Tool.app"),
              observed("com.other.nested", "Nested", "Host.app/Contents/Library/Nested.app")});

    folder("Caches/com.gone.app");
    folder("Logs/com.gone.app");
    file("Preferences/com.gone.app.plist");
    folder("Containers/com.gone.app");
    folder("Caches/com.example.tool");
    // On a volume that ignores case this is the same folder as the one above. The expectation
    // holds either way, since neither spelling is listed.
    folder("Caches/COM.Example.Tool");
    folder("Caches/com.other.nested");
    folder("Caches/group.com.example.shared");
    folder("Caches/com.stray.thing");
    folder("Caches/com.apple.Safari");
    // This name and the next three are not listed: one label only, an empty label, a leading
    // hyphen, and too many characters. A filename has to look like a dotted identifier to count as
    // a possible leftover.
    folder("Caches/single");
    folder("Caches/bad..name");
    folder("Caches/-lead.name");
    folder("Caches/" + std::string(177, 'a') + ".bcd"); // 181 characters
    // The suffix expected in each folder is removed before the name is judged.
    // `com.stray.prefs.plist` passes as `com.stray.prefs`, while `com.noplist` has no suffix and
    // `.plist` leaves nothing, so both are skipped.
    file("Preferences/com.stray.prefs.plist");
    file("Preferences/com.noplist");
    file("Preferences/.plist");
    folder("Saved Application State/com.stray.saved.savedState");
    folder("Application Support/com.stray.support");
    folder("Group Containers/group.stray.x");
    file("Cookies/com.stray.cookie.binarycookies");
    std::filesystem::create_directories(library + "/Logs");
    // The target lies outside the Library. The link has to be listed under its own name without
    // being followed.
    std::filesystem::create_directory_symlink(place.dir.mkdir("elsewhere"), library + "/Logs/com.stray.link");

    const KeltoReview result = review();
    EXPECT_EQ(result.title, "Possible Leftovers");
    EXPECT_FALSE(result.incomplete);
    // Order is part of the expectation: the entries of Gone, then Nested, then those known by
    // filename alone. Within each run the rows go folder by folder, Caches before Logs before
    // Preferences, not by creation order.
    const std::vector<ItemRow> expected = {
        {"Caches/com.gone.app", Category::cache, true, Ownership::exclusive, Kind::generated, exactReason},
        {"Logs/com.gone.app", Category::log, true, Ownership::exclusive, Kind::generated, exactReason},
        {"Preferences/com.gone.app.plist", Category::preferences, false, Ownership::uncertain, Kind::personal,
         historicalReason},
        {"Containers/com.gone.app", Category::container, false, Ownership::uncertain, Kind::personal,
         historicalReason},
        {"Caches/com.other.nested", Category::cache, false, Ownership::uncertain, Kind::generated,
         historicalReason},
        {"Caches/com.apple.Safari", Category::cache, false, Ownership::uncertain, Kind::generated,
         filenameReason},
        {"Caches/com.stray.thing", Category::cache, false, Ownership::uncertain, Kind::generated,
         filenameReason},
        {"Logs/com.stray.link", Category::log, false, Ownership::uncertain, Kind::generated, filenameReason},
        {"Preferences/com.stray.prefs.plist", Category::preferences, false, Ownership::uncertain,
         Kind::personal, filenameReason},
        {"Saved Application State/com.stray.saved.savedState", Category::savedState, false,
         Ownership::uncertain, Kind::personal, filenameReason},
        {"Application Support/com.stray.support", Category::support, false, Ownership::uncertain,
         Kind::personal, filenameReason},
        {"Group Containers/group.stray.x", Category::groupContainer, false, Ownership::uncertain,
         Kind::personal, filenameReason},
        {"Cookies/com.stray.cookie.binarycookies", Category::cookie, false, Ownership::uncertain,
         Kind::personal, filenameReason},
    };
    EXPECT_EQ(rows(result), expected);

    for (const char* receipt : {"Caches/com.gone.app", "Logs/com.gone.app"}) {
        SCOPED_TRACE(receipt);
        const KeltoCandidate& found = item(result, receipt);
        expectReceipt(found, gone());
        // A selectable item carries records of both its tree and its parent folder; the historical
        // items below have no tree.
        EXPECT_TRUE(found.tree && found.parent);
        EXPECT_EQ(found.bytes, 10U);
    }
    // Two receipts, two dates. The historical items of the same application did not ask for a date
    // text, and a second review before this line would add more entries.
    EXPECT_EQ(formatted, (std::vector<Date>{goneSeen, goneSeen}));
    for (const char* historical : {"Preferences/com.gone.app.plist", "Containers/com.gone.app"}) {
        SCOPED_TRACE(historical);
        const KeltoCandidate& found = item(result, historical);
        EXPECT_EQ(found.appName, "Gone");
        EXPECT_EQ(found.evidence, std::vector<std::string>{historicalEvidence});
        EXPECT_FALSE(found.orphan || found.owner || found.tree);
        EXPECT_TRUE(found.sizeKnown && found.sizeComplete);
        EXPECT_EQ(found.bytes, 10U);
    }
    EXPECT_EQ(item(result, "Caches/com.other.nested").appName, "Nested");
    const KeltoCandidate& prefs = item(result, "Preferences/com.stray.prefs.plist");
    // With no known owner, the name shown is the filename without its suffix.
    EXPECT_EQ(prefs.appName, "com.stray.prefs");
    EXPECT_EQ(prefs.evidence, std::vector<std::string>{filenameEvidence});
    EXPECT_TRUE(prefs.sizeKnown);
    EXPECT_EQ(item(result, "Cookies/com.stray.cookie.binarycookies").appName, "com.stray.cookie");
    const KeltoCandidate& link = item(result, "Logs/com.stray.link");
    EXPECT_FALSE(link.sizeKnown) << "a link is listed, never measured";
    EXPECT_EQ(link.bytes, 0U);

    // A finished review is also kept by the service, under the same id as the one returned.
    ASSERT_TRUE(kelto->review());
    EXPECT_EQ(kelto->review()->id, result.id);
    // The review does not write the observation file.
    ASSERT_EQ(kelto->observations().size(), 3U);
}

// The observation file is not created here. A missing file means nothing is remembered, and unlike
// a damaged one it does not stop the review.
TEST_F(LeftoverTest, NoObservationsStillListsFilenames) {
    folder("Caches/com.stray.thing");
    KeltoReview result = review();
    EXPECT_EQ(rows(result), (std::vector<ItemRow>{{"Caches/com.stray.thing", Category::cache, false,
                                                   Ownership::uncertain, Kind::generated, filenameReason}}));
    EXPECT_FALSE(result.incomplete);
    // A plain file with a bundle's name cannot be inspected, so the inventory is incomplete. The
    // review still returns, with the flag passed on.
    writeText(place.applications + "/Notes.app", "not a bundle");
    EXPECT_TRUE(review().incomplete) << "the inventory's flag";
}

// The same two folders qualify for a receipt until one condition is disturbed. Each case applies a
// single disturbance, expects both items to fall back to historical, then restores the starting
// state.
TEST_F(LeftoverTest, WhatKeepsAReceiptHistorical) {
    folder("Caches/com.gone.app");
    folder("Logs/com.gone.app");
    remember({gone()});
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Only the broken inventory marks the review incomplete. The other conditions withhold the
        // receipt without setting the flag.
        bool incomplete;
    };
    // Used only as a path in the fake process list; nothing is created there.
    const std::string goneBundle = place.applications + "/Gone.app";
    const std::vector<Case> cases = {
        {"an incomplete inventory", [&] { writeText(place.applications + "/Notes.app", "not a bundle"); },
         true},
        {"the identifier is an installed app group",
         [&] {
             const std::string suite =
                 makeBundle(place.applications, "Suite.app", "com.example.suite", "Suite");
             // The group differs from the remembered identifier only in case, and still blocks the
             // receipt.
             platform.sign(suite, "c3VpdGU=", {"COM.GONE.APP"});
         },
         false},
        {"running by its identifier",
         [&] {
             platform.setActivity({{}, {}, {"Com.Gone.App"}, true});
         },
         false},
        {"a helper runs from the remembered bundle",
         [&] {
             // The process is matched by its path inside the remembered bundle, with no running
             // identifier given.
             platform.setActivity({{goneBundle + "/Contents/Helpers/agent"}, {}, {}, true});
         },
         false},
        {"no process list",
         [&] {
             // The last value says whether the process list could be obtained. An empty list that
             // is not known to be complete does not show that the application is idle.
             platform.setActivity({{}, {}, {}, false});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const KeltoReview result = review();
        ASSERT_GE(result.items.size(), 2U);
        for (std::size_t i : {0U, 1U}) {
            EXPECT_FALSE(result.items[i].selectable);
            EXPECT_EQ(result.items[i].reason, historicalReason);
            EXPECT_FALSE(result.items[i].orphan);
        }
        EXPECT_EQ(result.incomplete, c.incomplete);
        // Undo the case.
        platform.setActivity({{}, {}, {}, true});
        // Removing a path that does not exist is no error, so the same clean-up serves each case.
        std::filesystem::remove(place.applications + "/Notes.app");
        std::filesystem::remove_all(place.applications + "/Suite.app");
        // Without this check, a disturbance left behind could make the next case pass for the
        // wrong reason.
        ASSERT_TRUE(review().items[0].selectable) << "the case was undone";
    }
}

// Both entries match the remembered identity exactly but are refused when examined: one is a link,
// the other holds a protected kind of file. Each keeps its receipt and evidence, while the reason
// names the obstacle and the size stays 0.
TEST_F(LeftoverTest, AReceiptThatCannotBeFingerprintedIsKeptWithItsReceipt) {
    remember({gone()});
    std::filesystem::create_directories(library + "/Caches");
    std::filesystem::create_directory_symlink(place.dir.mkdir("target"), library + "/Caches/com.gone.app");
    folder("Logs/com.gone.app", "weights.gguf");
    const KeltoReview result = review();
    ASSERT_EQ(result.items.size(), 2U);
    EXPECT_EQ(result.items[0].reason, "Links or unavailable paths are kept.");
    EXPECT_EQ(result.items[1].reason,
              "This folder contains models, recordings or credential material. Protected files are kept.");
    for (const KeltoCandidate& kept : result.items) {
        SCOPED_TRACE(kept.url.path());
        EXPECT_FALSE(kept.selectable);
        EXPECT_EQ(kept.bytes, 0U);
        expectReceipt(kept, gone());
    }
}

TEST_F(LeftoverTest, TheDefaultDateTextIsTheLocalesAbbreviatedDateAndTime) {
    ostrel::testing::EnvironmentLocaleAndZone environment("en_US.UTF-8", "UTC");
    // Drops the fixture's fixed text so the built-in formatting runs. The environment object above
    // must exist before the review, as it supplies the language and zone.
    kelto->setHooks({});
    remember({gone()});
    folder("Caches/com.gone.app");
    const KeltoReview result = review();
    ASSERT_EQ(result.items.size(), 1U);
    ASSERT_EQ(result.items[0].evidence.size(), 3U);
    // A narrow no-break space stands before AM, so an ordinary space here would not compare equal.
    EXPECT_EQ(result.items[0].evidence[2], "Last observed: Jan 31, 2025, 7:06\u202FAM.");
}

TEST_F(LeftoverTest, AtMost1500EntriesOfAFolderInPathOrder) {
    folder("Caches/aa.early");
    folder("Caches/zz.late");
    std::filesystem::create_directories(library + "/Caches");
    // With the two folders above this makes 1,601 entries. In path order the first 1,500 are
    // `aa.early` and 1,499 of the fillers, so `zz.late` is not reached and the review is
    // incomplete.
    fillFolder(library + "/Caches", 1599, "m"); // single labels: examined, never listed
    const KeltoReview result = review();
    EXPECT_TRUE(result.incomplete);
    EXPECT_EQ(rows(result), (std::vector<ItemRow>{{"Caches/aa.early", Category::cache, false,
                                                   Ownership::uncertain, Kind::generated, filenameReason}}));

    std::filesystem::remove_all(library + "/Caches");
    folder("Caches/aa.early");
    // One folder and 1,499 fillers meet the limit exactly, which must not count as a cut.
    fillFolder(library + "/Caches", 1499, "m");
    EXPECT_FALSE(review().incomplete) << "exactly 1500 entries are all examined";
}

// Caches alone offers 210 acceptable names, so the list fills up at 200 and the entry in Logs is
// not reached. That is why each listed item is a cache.
TEST_F(LeftoverTest, AtMost200Items) {
    std::filesystem::create_directories(library + "/Caches");
    fillFolder(library + "/Caches", 210, "com.fill.n");
    file("Logs/com.later.log");
    const KeltoReview result = review();
    EXPECT_EQ(result.items.size(), 200U);
    EXPECT_TRUE(result.incomplete);
    for (const KeltoCandidate& listed : result.items) {
        EXPECT_EQ(listed.category, Category::cache);
    }
}

TEST_F(LeftoverTest, TheTimeBudgetOnTheContinuousClock) {
    // Starting at 5000 shows that the budget is counted from the start of the review: measured
    // from zero it would be spent before the first folder.
    std::atomic<double> clock{5000};
    int scans = 0;
    kelto->setHooks({[&] { return clock.load(); },
                     {},
                     [&](KeltoSuspension) {
                         // The clock jumps by 120 seconds during the third sizing. That folder is
                         // still listed, while the fourth and the one in Logs are not, which gives
                         // three items.
                         if (++scans == 3) {
                             clock = 5000 + 120; // the budget is spent while the third folder is sized
                         }
                     }});
    for (const char* name : {"com.a.one", "com.a.two", "com.a.three", "com.a.four"}) {
        folder(std::string("Caches/") + name);
    }
    folder("Logs/com.a.log");
    const KeltoReview result = review();
    EXPECT_EQ(result.items.size(), 3U);
    EXPECT_TRUE(result.incomplete);
}

TEST_F(LeftoverTest, RefusalsAndCancellationStoreNothing) {
    folder("Caches/com.stray.a");
    folder("Caches/com.stray.b");
    // Stored first, so the last line can show that none of the four failures replaced it.
    const KeltoReview previous = kelto->saveReview("Earlier", {}, false, StorageCancellation::never());

    // The review is attempted while another operation holds the service, and is refused at once
    // instead of waiting.
    KeltoServiceTesting::whileChanging(*kelto, [&] { EXPECT_EQ(failureOf([&] { review(); }), busy); });

    StorageCancellation cancelled;
    cancelled.cancel();
    EXPECT_THROW(review(cancelled), CancellationError);

    // Cancelled while the first folder is sized.
    StorageCancellation during;
    kelto->setHooks({{}, {}, [&](KeltoSuspension) { during.cancel(); }});
    EXPECT_THROW(review(during), CancellationError);
    // The old hook would cancel the token again during later sizing. Clearing it leaves the
    // observation file as the one cause of the next failure.
    kelto->setHooks({});

    std::filesystem::create_directories(place.state);
    ::chmod(place.state.c_str(), 0700);
    // An unknown version is refused even though the list is empty; it is not treated as having
    // nothing remembered.
    writeText(place.observationFile(), R"({"version":2,"apps":[]})");
    EXPECT_EQ(failureOf([&] { review(); }),
              "App observations are damaged or unsupported. Leftover removal is unavailable.");
    EXPECT_EQ(kelto->review()->id, previous.id);
}

TEST_F(LeftoverTest, AnInstalledApplicationsDataIsNeverListed) {
    // Remembered under another letter case and at another place: installed again, so nothing at all.
    remember({observed("COM.EXAMPLE.TOOL", "Tool", "Moved/Tool.app")});
    folder("Caches/com.example.tool");
    folder("Preferences/COM.EXAMPLE.TOOL.plist");
    folder("Caches/GROUP.com.example.shared");
    EXPECT_TRUE(review().items.empty());
}

TEST_F(LeftoverTest, AnApplicationRemovedSinceItsUninstallReview) {
    const std::string tool = place.applications + "/Tool.app";
    folder("Caches/com.example.tool");
    folder("Preferences/com.example.tool.plist");
    // This review is what stores the observation of Tool. Without it the later review would know
    // the data by filename only.
    ASSERT_EQ(kelto->reviewUninstall(Url::file(tool), std::nullopt, StorageCancellation::never()).title,
              "Uninstall Tool");
    const std::vector<KeltoObservedApp> remembered = kelto->observations();
    ASSERT_EQ(remembered.size(), 1U);
    EXPECT_TRUE(review().items.empty()) << "still installed";

    // From here on the stored record is the only trace of the application, so the two entries
    // change from unlisted to listed.
    std::filesystem::remove_all(tool);
    const KeltoReview result = review();
    ASSERT_EQ(result.items.size(), 2U);
    const KeltoCandidate& cache = result.items[0];
    EXPECT_EQ(cache.url.path(), library + "/Caches/com.example.tool");
    EXPECT_TRUE(cache.selectable) << cache.reason;
    EXPECT_EQ(cache.appName, "Tool");
    ASSERT_TRUE(cache.orphan);
    // The receipt is the stored observation as it was read.
    EXPECT_EQ(cache.orphan->identifier, remembered[0].identifier);
    EXPECT_EQ(cache.orphan->url, remembered[0].url);
    EXPECT_EQ(cache.orphan->url.path(), tool);
    EXPECT_EQ(cache.orphan->signature, remembered[0].signature);
    EXPECT_EQ(cache.orphan->groups, (std::vector<std::string>{"group.com.example.shared"}));
    EXPECT_EQ(cache.orphan->observed, remembered[0].observed);
    // The preferences belong to the same removed application but are personal data, so they stay
    // historical where the cache is selectable.
    EXPECT_EQ(result.items[1].reason, historicalReason);
}
