/*
 * Drives a `KeltoModel` through size measurement, catalog loading and saved uninstall choices, all
 * under the control of `ModelHarness`. A call on the model only queues its job, so a test can look
 * at the pending state first and then let `settle()` run the jobs and deliver their results.
 * Scripted replies and the table of sizes therefore have to be in place before the jobs run. The
 * recorded measurements and service calls show what was really done, as opposed to what the model
 * merely reports.
 */
#include "KeltoModelHarness.hpp"
#include "OstrelPlatform/Error.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::fakeApplication;
using testing::fakeBundleItem;
using testing::fakeItem;
using testing::FakeKeltoService;
using testing::fakeReview;
using testing::ModelHarness;

// Gives distinct paths in a fixed order, `/data/item0`, `/data/item1` and so on, so that tests can
// compare the calls with a slice of the list.
std::vector<Url> numberedURLs(int count) {
    std::vector<Url> urls;
    for (int i = 0; i < count; ++i) {
        urls.push_back(Url::file("/data/item" + std::to_string(i)));
    }
    return urls;
}

TEST(KeltoModelSizes, RepeatedURLsAreMeasuredOnceAndOnlyTheFirst256) {
    ModelHarness h;
    std::vector<Url> urls = numberedURLs(300);
    // The list now starts item0, item0, item1 and has 301 entries for 300 different URLs.
    urls.insert(urls.begin() + 1, urls[0]);
    for (const Url& url : urls) {
        h.measured.insert_or_assign(url, KeltoSizeEstimate(7, true));
    }
    h.model->startSizeMeasurements(urls, false);
    // No job has run yet: the duplicate is dropped and the limit applied as soon as the
    // measurement is requested.
    EXPECT_EQ(h.model->pendingSizes().size(), 256U);
    h.settle();
    // Index 1 is the second item0 and index 256 is item255, so this slice is the 256 different
    // URLs in their order.
    EXPECT_EQ(h.measureCalls, std::vector<Url>(urls.begin() + 1, urls.begin() + 257));
    EXPECT_TRUE(h.model->pendingSizes().empty());
    EXPECT_EQ(h.model->sizeEstimates().size(), 256U);
    // The first URL past the limit gets no entry at all, not even an unknown size.
    EXPECT_EQ(h.model->sizeEstimates().count(Url::file("/data/item256")), 0U);
    // With `false` as second argument the results go to the size estimates; `true`, as in the next
    // test, sends them to the application sizes.
    EXPECT_TRUE(h.model->applicationSizes().empty());
}

TEST(KeltoModelSizes, AfterTwentySecondsTheRestIsUnknownWithoutMeasuring) {
    ModelHarness h;
    const std::vector<Url> urls = numberedURLs(6);
    for (const Url& url : urls) {
        h.measured.insert_or_assign(url, KeltoSizeEstimate(5, true));
    }
    // The model reads its time from the harness clock, so moving `now` here stands for a slow
    // measurement without any real waiting.
    h.onMeasure = [&](const Url&) { h.now += 7; }; // each measurement takes seven seconds
    h.model->startSizeMeasurements(urls, true);
    h.settle();
    // Started at 0 s, 7 s and 14 s; from 21 s on nothing more is measured.
    EXPECT_EQ(h.measureCalls, std::vector<Url>(urls.begin(), urls.begin() + 3));
    EXPECT_TRUE(h.model->pendingSizes().empty());
    // All six get an entry, the three that were never measured included; none is left pending.
    ASSERT_EQ(h.model->applicationSizes().size(), 6U);
    EXPECT_EQ(h.model->applicationSizes().at(urls[2]), KeltoSizeEstimate(5, true));
    // The table holds a size of 5 for this URL too, so unknown can only come from the time limit.
    EXPECT_EQ(h.model->applicationSizes().at(urls[3]), KeltoSizeEstimate::unknown());
    EXPECT_EQ(h.model->applicationSizes().at(urls[5]), KeltoSizeEstimate::unknown());
}

TEST(KeltoModelSizes, SectionChangeMidwayDropsEverythingLate) {
    ModelHarness h;
    const std::vector<Url> urls = numberedURLs(4);
    for (const Url& url : urls) {
        h.measured.insert_or_assign(url, KeltoSizeEstimate(5, true));
    }
    h.onMeasure = [&](const Url& url) {
        if (url == urls[1]) {
            h.model->show(KeltoSection::history); // the user switches while the second scan runs
            // Checked inside the running measurement: the switch empties both sets at once,
            // without waiting for the job to end.
            EXPECT_TRUE(h.model->pendingSizes().empty());
            EXPECT_TRUE(h.model->sizeEstimates().empty());
        }
    };
    h.model->startSizeMeasurements(urls, false);
    // Runs the size executor alone, with no delivery in between, so the first result is still in
    // the event queue when the section changes.
    h.sizes->runAll(); // the first result is posted, the second is measured after the switch
    h.settle();
    // The third and fourth URLs are never started after the switch.
    EXPECT_EQ(h.measureCalls.size(), 2U);
    // Covers both late results: the one posted before the switch and the one finished after it.
    EXPECT_TRUE(h.model->sizeEstimates().empty());
    EXPECT_TRUE(h.model->pendingSizes().empty());
}

TEST(KeltoModelSizes, AnActionStopsTheMeasurementButKeepsApplicationSizes) {
    ModelHarness h;
    const KeltoApplication app = fakeApplication("/Applications/Notes.app", "Notes");
    h.measured.insert_or_assign(app.url, KeltoSizeEstimate(1000, true));
    // This settles, so the application is measured here and accounts for the single call expected
    // at the end.
    h.showUninstall({app});
    EXPECT_EQ(h.model->applicationSizes().at(app.url), KeltoSizeEstimate(1000, true));
    h.model->startSizeMeasurements({Url::file("/data/x")}, false);
    // The size job queued above has not run yet; starting an action clears it from the pending set
    // at once.
    h.model->analyzeCaches();
    EXPECT_TRUE(h.model->pendingSizes().empty());
    h.settle();
    EXPECT_EQ(h.measureCalls.size(), 1U); // only the application; the review item was never measured
    EXPECT_EQ(h.model->applicationSizes().size(), 1U);
}

TEST(KeltoModelCatalog, LoadKeepsTheListsAndPrunesSelectionAndChoices) {
    ModelHarness h;
    const KeltoApplication kept = fakeApplication("/Applications/Kept.app", "Kept", "com.example.kept", 10);
    const KeltoApplication replaced =
        fakeApplication("/Applications/Replaced.app", "Replaced", "com.example.r", 20);
    const KeltoApplication removed =
        fakeApplication("/Applications/Removed.app", "Removed", "com.example.x", 30);
    KeltoCatalog catalog;
    catalog.applications = {kept, replaced, removed};
    catalog.issues = {
        KeltoInventoryIssue{Url::file("/Applications/Broken.app"), "Application could not be read."}};
    catalog.shortcuts = {KeltoAppShortcut{Url::file("/Applications/Game.app"), "Steam"}};
    h.service->onApplications([catalog](bool remember, const StorageCancellation&) {
        EXPECT_TRUE(remember);
        return catalog;
    });
    h.model->show(KeltoSection::uninstall);
    h.settle();
    EXPECT_EQ(h.model->applications().size(), 3U);
    EXPECT_EQ(h.model->inventoryIssues().size(), 1U);
    EXPECT_EQ(h.model->shortcuts().size(), 1U);

    // Leaves each application with a saved choice and a check mark. Going back from the review is
    // what stores the choice, so the item must be selected before that.
    for (const KeltoApplication& app : catalog.applications) {
        const KeltoCandidate cache = fakeItem("/home/user/Library/Caches/" + app.identifier);
        h.openUninstall(app, {cache});
        h.model->setItemSelected(cache.id, true);
        h.model->toggleAppURL(app.url);
        h.model->back();
        h.settle();
    }
    EXPECT_EQ(h.model->uninstallChoices().size(), 3U);
    EXPECT_EQ(h.model->selectedApps().size(), 3U);

    KeltoApplication reinstalled = replaced;
    reinstalled.stamp.inode = 99; // the same path now holds another bundle
    // Replaces the scripted reply before `findApps()` asks for it; Removed is missing from the new
    // list.
    h.catalog({kept, reinstalled});
    h.model->findApps();
    h.settle();
    // The selection goes by path, so Replaced stays checked although its bundle changed, while
    // Removed drops out.
    EXPECT_EQ(h.model->selectedApps(),
              (std::set<std::string>{"/Applications/Kept.app", "/Applications/Replaced.app"}));
    EXPECT_EQ(h.model->selectedTargets().size(), 2U);
    // A saved choice needs the same bundle, not just the same path: the new inode discards the one
    // for Replaced, and only Kept remains.
    ASSERT_EQ(h.model->uninstallChoices().size(), 1U);
    EXPECT_EQ(h.model->uninstallChoices().begin()->first, "/Applications/Kept.app");
    EXPECT_FALSE(h.model->catalogNeedsRefresh());
}

TEST(KeltoModelCatalog, FailedOrCancelledLoadKeepsThePreviousCatalog) {
    ModelHarness h;
    const KeltoApplication app = fakeApplication("/Applications/Notes.app", "Notes");
    h.showUninstall({app});
    const std::vector<std::pair<std::function<KeltoCatalog(bool, const StorageCancellation&)>, QString>>
        cases = {
            {FakeKeltoService::failing<KeltoCatalog>("App observations could not be saved."),
             QStringLiteral("App observations could not be saved.")},
            {[&](bool, const StorageCancellation& token) -> KeltoCatalog {
                 // Cancels from inside the load, so the next line throws. The empty catalog after
                 // it is never returned; it would wipe the list that this test expects to survive.
                 h.model->cancel();
                 token.throwIfCancelled();
                 return {};
             },
             QStringLiteral("Finding applications canceled.")},
        };
    // Both cases run on the same model, so the list must outlast the failure and then the
    // cancellation.
    for (const auto& [step, status] : cases) {
        h.service->onApplications(step);
        h.model->findApps();
        h.settle();
        EXPECT_EQ(h.model->status(), status);
        ASSERT_EQ(h.model->applications().size(), 1U);
        EXPECT_EQ(h.model->applications()[0].name, "Notes");
    }
}

TEST(KeltoModelCatalog, ShowingUninstallAgainRemeasuresWithoutWalking) {
    ModelHarness h;
    const KeltoApplication app = fakeApplication("/Applications/Notes.app", "Notes");
    h.showUninstall({app});
    h.model->show(KeltoSection::cleanup);
    h.model->show(KeltoSection::uninstall);
    // No load was queued by coming back to the section; only the size of the application is
    // pending again.
    EXPECT_FALSE(h.model->working());
    EXPECT_EQ(h.model->pendingSizes(), std::set<Url>{app.url});
    h.settle();
    // The single call comes from `showUninstall` at the start.
    EXPECT_EQ(h.service->calls(), std::vector<std::string>{"applications"});
}

TEST(KeltoModelChoices, SavedChoiceHoldsOnlyCheckedRelatedItemsAndIsAppliedAgain) {
    ModelHarness h;
    const KeltoApplication app = fakeApplication("/Applications/Notes.app", "Notes");
    h.showUninstall({app});
    const KeltoCandidate bundle = fakeBundleItem(app, 5000);
    const KeltoCandidate cache = fakeItem("/home/user/Library/Caches/com.example.app", KeltoCategory::cache,
                                          300, KeltoDataKind::generated, app);
    const KeltoCandidate prefs = fakeItem("/home/user/Library/Preferences/com.example.app.plist",
                                          KeltoCategory::preferences, 20, KeltoDataKind::settings, app);
    KeltoCandidate kept = fakeItem("/home/user/Library/Containers/com.example.app", KeltoCategory::container);
    // An item that can't be selected, put into the selection below to show that it is not saved.
    kept.selectable = false;
    h.openUninstall(app, {cache, prefs, kept}, bundle);
    h.model->setIncludePersonalData(true);
    h.model->setSelected({bundle.id, cache.id, prefs.id, kept.id});
    h.model->back();

    const KeltoUninstallChoice& choice = h.model->uninstallChoices().at("/Applications/Notes.app");
    // Four ids were passed, two are saved: the bundle and the item that can't be selected are left
    // out.
    ASSERT_EQ(choice.candidates.size(), 2U);
    EXPECT_EQ(choice.candidates[0].url, cache.url);
    EXPECT_EQ(choice.candidates[1].url, prefs.url);
    EXPECT_TRUE(choice.personal);
    // The sizes stand in the same order as the candidates: 300 for the cache, 20 for the
    // preferences.
    EXPECT_EQ(choice.sizes, (std::vector<KeltoSizeEstimate>{{300, true}, {20, true}}));
    // The harness has no measured size for this path and would answer unknown, so 5000 comes from
    // the bundle item of the review.
    EXPECT_EQ(h.model->applicationSizes().at(app.url), KeltoSizeEstimate(5000, true));

    struct Case {
        const char* name;
        KeltoApplication owner;
        bool restored;
    };
    // Same path, other signature: the case where a choice must not be applied to what is now a
    // different application.
    KeltoApplication resigned = app;
    resigned.signature = "another signature";
    for (const Case& c :
         {Case{"same application", app, true}, Case{"changed application", resigned, false}}) {
        SCOPED_TRACE(c.name);
        KeltoCandidate freshCache = testing::reviewedAgain(cache);
        KeltoCandidate freshPrefs = testing::reviewedAgain(prefs);
        freshCache.owner = c.owner;
        freshPrefs.owner = c.owner;
        // Reset before each review, so a true value afterwards can only come from the saved
        // choice.
        h.model->setIncludePersonalData(false);
        const KeltoReview review =
            h.openUninstall(app, {freshCache, freshPrefs}, fakeBundleItem(c.owner, 5000));
        if (c.restored) {
            // The saved items are matched to those of the new review, whose ids are the ones
            // expected here.
            EXPECT_EQ(h.model->selected(), (std::set<Uuid>{freshCache.id, freshPrefs.id}));
            EXPECT_TRUE(h.model->includePersonalData());
        } else {
            EXPECT_TRUE(h.model->selected().empty());
            EXPECT_FALSE(h.model->includePersonalData());
        }
    }
}

} // namespace
} // namespace ostrel
