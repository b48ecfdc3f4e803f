/*
 * Drives the model through a fake service to check how applications are selected for uninstalling,
 * how their sizes add up and what an open review changes about both. The fixture lists two
 * applications, one measured and one not, and the tests then check, inspect or close them. The
 * fake's answers are queued before the call that uses them, and settle() lets the work finish
 * before the results are compared. Selections and stored choices are keyed by the bundle path.
 */
#include "KeltoModelHarness.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::fakeApplication;
using testing::fakeBundleItem;
using testing::fakeItem;
using testing::FakeKeltoService;
using testing::fakeReview;
using testing::ModelHarness;

// A bundle item carrying this reason makes detailAppRunning() true; the same item without it makes
// it false.
constexpr const char* openReason = "Close this app and its helpers, then analyze again.";

struct SelectionTest : ::testing::Test {
    ModelHarness h;
    KeltoApplication notes = fakeApplication("/Applications/Notes.app", "Notes", "com.example.notes", 10);
    KeltoApplication atlas = fakeApplication("/Applications/Atlas.app", "Atlas", "com.example.atlas", 20);
    // Declared after notes because its initializer uses it, and members are initialized in the
    // order of their declaration.
    KeltoCandidate notesCache = fakeItem("/home/user/Library/Caches/com.example.notes", KeltoCategory::cache,
                                         300, KeltoDataKind::generated, notes);

    void SetUp() override {
        // Set before the catalog is shown, so that the size is there when the model measures.
        // Atlas gets no entry, which leaves its size unknown.
        h.measured.insert_or_assign(notes.url, KeltoSizeEstimate(1000, true));
        h.showUninstall({notes, atlas});
    }
};

TEST_F(SelectionTest, CheckedApplicationsComeInNameOrderWithTheirSizes) {
    h.model->toggleAppURL(Url::file("/Applications/./Notes.app")); // the same key as the plain path
    h.model->toggleAppURL(atlas.url);
    // Notes was checked first, yet Atlas leads the result: the order comes from the names and not
    // from the clicks.
    const std::vector<KeltoApplication> selected = h.model->selectedApplications();
    ASSERT_EQ(selected.size(), 2U);
    EXPECT_EQ(selected[0].name, "Atlas");
    EXPECT_EQ(selected[1].name, "Notes");
    // Atlas was never measured, so the total is a lower bound.
    EXPECT_EQ(h.model->selectedApplicationSize(), KeltoSizeEstimate(1000, false));

    // With the unmeasured application gone the total is exact again: still 1000, but now with the
    // flag true.
    h.model->toggleAppURL(atlas.url);
    EXPECT_EQ(h.model->selectedApps(), std::set<std::string>{"/Applications/Notes.app"});
    EXPECT_EQ(h.model->selectedApplicationSize(), KeltoSizeEstimate(1000, true));
    h.model->toggleAppURL(Url::file("/Applications/Unknown.app")); // not in the catalog: nothing happens
    EXPECT_EQ(h.model->selectedApps().size(), 1U);
}

TEST_F(SelectionTest, InspectedApplicationCountsItsOpenReviewOtherwiseTheStoredChoice) {
    // The review's bundle size of 2000 takes the place of the 1000 measured in SetUp. The 300 of
    // the cache item are added only once it is checked, which gives 2300.
    h.openUninstall(notes, {notesCache}, fakeBundleItem(notes, 2000));
    h.model->toggleAppURL(notes.url);
    EXPECT_TRUE(h.model->isUninstallDetails());
    EXPECT_EQ(h.model->detailAppSize(), KeltoSizeEstimate(2000, true));
    EXPECT_EQ(h.model->selectedApplicationSize(), KeltoSizeEstimate(2000, true));
    h.model->setItemSelected(notesCache.id, true);
    EXPECT_EQ(h.model->selectedApplicationSize(), KeltoSizeEstimate(2300, true));

    h.model->back(); // the choice is stored, the bundle size goes into the application sizes
    EXPECT_FALSE(h.model->isUninstallDetails());
    EXPECT_EQ(h.model->selectedApplicationSize(), KeltoSizeEstimate(2300, true));
}

TEST_F(SelectionTest, UncheckingTheInspectedApplicationClearsItsCheckedItemsButKeepsTheReview) {
    h.openUninstall(notes, {notesCache});
    h.model->toggleAppURL(notes.url);
    h.model->setIncludePersonalData(true);
    h.model->setItemSelected(notesCache.id, true);
    // This second toggle unchecks the application. The personal data switch has to go off with it,
    // although only the application was toggled.
    h.model->toggleAppURL(notes.url);
    EXPECT_TRUE(h.model->selected().empty());
    EXPECT_FALSE(h.model->includePersonalData());
    EXPECT_TRUE(h.model->review());
    EXPECT_TRUE(h.model->uninstallChoices().empty());
}

TEST_F(SelectionTest, CheckingAgainDropsAChoiceOfAnOlderBuild) {
    h.openUninstall(notes, {notesCache});
    h.model->setItemSelected(notesCache.id, true);
    // Leaving the review is what stores the choice, under the bundle path.
    h.model->back();
    ASSERT_EQ(h.model->uninstallChoices().count("/Applications/Notes.app"), 1U);

    // Path and identifier stay the same, so the stamp alone tells the new build from the old one.
    KeltoApplication rebuilt = notes;
    rebuilt.infoStamp.msec = 42; // a new Info.plist at the same path
    h.catalog({rebuilt, atlas});
    h.model->show(KeltoSection::cleanup);
    h.model->findApps();
    h.settle();
    // The catalog already pruned it; a choice stored for a changed bundle is dropped on checking too.
    EXPECT_TRUE(h.model->uninstallChoices().empty());
    h.model->toggleAppURL(notes.url);
    // The target is the rebuilt application with stamp 42, not the copy from the first catalog.
    EXPECT_EQ(h.model->selectedTargets().at("/Applications/Notes.app").infoStamp.msec, 42);
}

TEST_F(SelectionTest, LeftoversReviewInUninstallIsNoDetail) {
    h.service->onReviewLeftovers(FakeKeltoService::returning(
        fakeReview("Possible Leftovers", {fakeItem("/home/user/Library/Caches/com.gone.app")})));
    h.model->findLeftovers();
    h.settle();
    EXPECT_EQ(h.model->section(), KeltoSection::uninstall);
    // A review is open in this section, but it belongs to no inspected application, so the detail
    // accessors answer as if there were none: not running, size unknown.
    EXPECT_FALSE(h.model->isUninstallDetails());
    EXPECT_FALSE(h.model->detailAppRunning());
    EXPECT_EQ(h.model->detailAppSize(), KeltoSizeEstimate::unknown());
}

TEST_F(SelectionTest, ClosingTheInspectedApplication) {
    struct Case {
        KeltoAppCloseResult result;
        QString status; // empty: reviewed again
    };
    const std::vector<Case> cases = {
        {KeltoAppCloseResult::closed, QString()},
        {KeltoAppCloseResult::declined, QStringLiteral("The app did not close. Nothing was forced.")},
        {KeltoAppCloseResult::missing,
         QStringLiteral("A helper or another copy is still running. Close it in the app, then try again.")},
        {KeltoAppCloseResult::cancelled, QStringLiteral("Canceled")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        KeltoCandidate unmeasured = fakeItem("/home/user/Library/Logs/com.example.notes", KeltoCategory::log,
                                             0, KeltoDataKind::generated, notes);
        // An item without a known size is measured by the model, which puts 77 into the estimates.
        // That value has to be there again after a close that did not succeed.
        unmeasured.sizeKnown = false;
        h.measured.insert_or_assign(unmeasured.url, KeltoSizeEstimate(77, true));
        const KeltoReview open =
            h.openUninstall(notes, {unmeasured}, fakeBundleItem(notes, 2000, openReason));
        ASSERT_TRUE(h.model->detailAppRunning());
        ASSERT_EQ(h.model->sizeEstimates().count(unmeasured.url), 1U);

        h.closeResults = {c.result};
        // Closing reviews the application once more before asking it to quit, and only a
        // successful close is followed by another review. The extra answer is therefore queued for
        // that case alone; left over, it would be taken by the next case.
        h.service->onReviewUninstall(FakeKeltoService::returning(open)); // the check before closing
        const KeltoReview closed = fakeReview("Uninstall Notes", {fakeBundleItem(notes, 2000)});
        if (c.result == KeltoAppCloseResult::closed) {
            h.service->onReviewUninstall(FakeKeltoService::returning(closed)); // the review after closing
        }
        // The harness is shared by all cases, so the list is emptied to let the check below expect
        // exactly one call.
        h.closeCalls.clear();
        h.model->closeDetailApp();
        // The status changes at once, before settle() lets the work run, and closing does not
        // count as executing.
        EXPECT_EQ(h.model->status(), QStringLiteral("Closing app…"));
        EXPECT_FALSE(h.model->executing());
        h.settle();
        EXPECT_EQ(h.closeCalls, std::vector<std::string>{"/Applications/Notes.app"});
        EXPECT_FALSE(h.model->working());
        if (c.result == KeltoAppCloseResult::closed) {
            EXPECT_TRUE(h.model->catalogNeedsRefresh());
            ASSERT_TRUE(h.model->review());
            // The ids tell the two reviews apart: the new one replaces the open one after a
            // successful close, and the open one stays otherwise.
            EXPECT_EQ(h.model->review()->id, closed.id);
            EXPECT_FALSE(h.model->detailAppRunning());
            EXPECT_TRUE(h.model->status().isEmpty());
        } else {
            EXPECT_EQ(h.model->status(), c.status);
            ASSERT_TRUE(h.model->review());
            EXPECT_EQ(h.model->review()->id, open.id);
            // The open review's sizes are measured again rather than left unavailable.
            EXPECT_EQ(h.model->sizeEstimates().at(unmeasured.url), KeltoSizeEstimate(77, true));
        }
        h.model->back();
        h.settle();
        // A closed application's catalog entry is stale: leaving the review walks the catalog again.
        EXPECT_EQ(h.service->calls().back(),
                  c.result == KeltoAppCloseResult::closed ? "applications" : "reviewUninstall");
    }
}

TEST_F(SelectionTest, AChangedApplicationIsNeverAskedToQuit) {
    h.openUninstall(notes, {}, fakeBundleItem(notes, 2000, openReason));
    // This answers the check before closing. Its failure ends the operation there, so no close
    // call is recorded and the error text becomes the status.
    h.service->onReviewUninstall(
        FakeKeltoService::failing<KeltoReview>("The app changed after it was selected. Select it again."));
    h.model->closeDetailApp();
    h.settle();
    EXPECT_TRUE(h.closeCalls.empty());
    EXPECT_EQ(h.model->status(), QStringLiteral("The app changed after it was selected. Select it again."));
    // The check passes along the application as it was selected, which gives the service something
    // to compare the bundle on disk with.
    ASSERT_TRUE(h.service->expectedApplications().back());
    EXPECT_TRUE(h.service->expectedApplications().back()->matchesSelection(notes));
    EXPECT_TRUE(h.model->review());
}

} // namespace
} // namespace ostrel
