/*
 * Drives the uninstall queue of the application model against a scripted service and checks how
 * each queued application ends. A test first checks applications, then scripts the service's
 * answers, then starts the queue and lets the harness settle before it looks at phases, messages
 * and calls. The scripted answers are used up in the order in which the queue asks for them, so
 * scripts must follow queue order, which is by name and not by order of selection. The last test
 * skips the service and hands outcomes straight to the model.
 */
#include "KeltoModelHarness.hpp"
#include "OstrelPlatform/Error.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::fakeApplication;
using testing::fakeBundleItem;
using testing::FakeExecuteCall;
using testing::fakeItem;
using testing::FakeKeltoService;
using testing::fakeRecord;
using testing::fakeReview;
using testing::ModelHarness;
using testing::reviewedAgain;

// Given to a bundle item as its blocking reason. It leads to a close and a second review when the
// queue may close applications, and to a kept application when it may not.
constexpr const char* openReason = "Close this app and its helpers, then analyze again.";
// Ends the message, after a line break, when related files reached the Trash but the bundle did
// not.
constexpr const char* restoreNote =
    "Some files moved to Trash; the app was kept. Restore is available in History.";

// The path is built from the application's identifier and the name, so two items of one
// application need different names to be different files. The size matters only where a test adds
// up bytes.
KeltoCandidate relatedItem(const KeltoApplication& app, const std::string& name, std::uint64_t bytes = 100) {
    return fakeItem("/home/user/Library/Caches/" + app.identifier + "/" + name, KeltoCategory::cache, bytes,
                    KeltoDataKind::generated, app);
}

/// Every record of `execute` trashed except the ones named, which fail with their message.
FakeKeltoService::ExecuteStep moving(const KeltoReview& review, std::map<Uuid, std::string> failures = {}) {
    // Both arguments are captured by value because the step runs later, when the queue reaches the
    // application. Records come out in review order, and items that were not selected get none, so
    // the number of records equals the number of selected items found in the review.
    return [review, failures](const FakeExecuteCall& call, const StorageCancellation&) {
        std::vector<KeltoRecord> records;
        for (const KeltoCandidate& item : review.items) {
            if (call.selected.count(item.id) == 0) {
                continue;
            }
            auto failure = failures.find(item.id);
            records.push_back(failure == failures.end()
                                  ? fakeRecord(item, KeltoRecordState::trashed)
                                  : fakeRecord(item, KeltoRecordState::failed, failure->second));
        }
        return records;
    };
}

struct QueueTest : ::testing::Test {
    ModelHarness h;

    /// Checks the applications (after showing them) and remembers `chosen` for each one that has some.
    void select(const std::vector<KeltoApplication>& apps,
                const std::map<std::string, std::vector<KeltoCandidate>>& chosen = {}) {
        // The applications must be on show before they can be checked.
        h.showUninstall(apps);
        for (const KeltoApplication& app : apps) {
            h.model->toggleAppURL(app.url);
            auto related = chosen.find(app.name);
            if (related == chosen.end()) {
                continue;
            }
            // A choice is remembered by going through the review as a user would: open it, select
            // the items, go back. Applications absent from the map are checked but have no saved
            // choice, which the queue treats as the bundle alone.
            h.openUninstall(app, related->second);
            std::set<Uuid> ids;
            for (const KeltoCandidate& item : related->second) {
                ids.insert(item.id);
            }
            h.model->setSelected(ids);
            h.model->back();
            h.settle();
        }
    }
    /// Checks First and Second; the review of First holds only its bundle.
    void checkFirstAndSecond() {
        // Only First gets a scripted review, because the tests that use this helper stop the queue
        // before Second is reviewed.
        const KeltoApplication first =
            fakeApplication("/Applications/First.app", "First", "com.example.f", 10);
        const KeltoApplication second =
            fakeApplication("/Applications/Second.app", "Second", "com.example.s", 20);
        select({first, second});
        h.service->onReviewUninstall(
            FakeKeltoService::returning(fakeReview("Uninstall First", {fakeBundleItem(first)})));
    }
    // Phases are copied in queue order, so one comparison covers both the outcome and the position
    // of each application.
    std::vector<KeltoUninstallPhase> phases() const {
        std::vector<KeltoUninstallPhase> out;
        for (const KeltoQueuedApp& entry : h.model->uninstallQueue()) {
            out.push_back(entry.phase);
        }
        return out;
    }
};

// Five applications run in one queue, each with another ending, to show that a refusal or a
// partial result does not stop those that follow. The letters in the names give the running order.
TEST_F(QueueTest, EachApplicationEndsByItsOwnOutcome) {
    const KeltoApplication open = fakeApplication("/Applications/A Open.app", "A Open", "com.example.a", 10);
    const KeltoApplication changed =
        fakeApplication("/Applications/B Changed.app", "B Changed", "com.example.b", 20);
    const KeltoApplication partial =
        fakeApplication("/Applications/C Partial.app", "C Partial", "com.example.c", 30);
    const KeltoApplication choice =
        fakeApplication("/Applications/D Choice.app", "D Choice", "com.example.d", 40);
    const KeltoApplication plain =
        fakeApplication("/Applications/E Plain.app", "E Plain", "com.example.e", 50);
    const KeltoCandidate partialCache = relatedItem(partial, "cache", 300);
    const std::vector<KeltoCandidate> choiceItems = {relatedItem(choice, "one"), relatedItem(choice, "two"),
                                                     relatedItem(choice, "three")};
    // Passed in reverse of the running order, so the expected phases hold only if the queue sorts
    // the applications itself.
    select({plain, choice, partial, changed, open},
           {{"C Partial", {partialCache}}, {"D Choice", choiceItems}});

    // A: open, closes, reviewed again, moved.
    h.service->onReviewUninstall(
        FakeKeltoService::returning(fakeReview("Uninstall A", {fakeBundleItem(open, 1000, openReason)})));
    // The second review of A has no blocking reason any more, which is what lets the queue go on
    // to move the bundle after the close.
    const KeltoReview openAfter = fakeReview("Uninstall A", {fakeBundleItem(open, 1000)});
    h.service->onReviewUninstall(FakeKeltoService::returning(openAfter));
    h.service->onExecute(moving(openAfter));
    // B: the service refuses it.
    h.service->onReviewUninstall(
        FakeKeltoService::failing<KeltoReview>("The app changed after it was selected. Select it again."));
    // C: the related file moves, the bundle does not.
    const KeltoCandidate partialBundle = fakeBundleItem(partial, 2000);
    const KeltoReview partialReview = fakeReview("Uninstall C", {partialBundle, reviewedAgain(partialCache)});
    h.service->onReviewUninstall(FakeKeltoService::returning(partialReview));
    h.service->onExecute(
        moving(partialReview, {{partialBundle.id, "The app is in use. Original retained."}}));
    // D: one of the three remembered files changed since.
    KeltoCandidate changedThree = reviewedAgain(choiceItems[2]);
    // A different digest is enough to make a remembered file count as changed. The queue then
    // leaves that file out but still moves the bundle and the two files that match.
    changedThree.tree->digest = "changed";
    const KeltoReview choiceReview =
        fakeReview("Uninstall D", {fakeBundleItem(choice, 500), reviewedAgain(choiceItems[0]),
                                   reviewedAgain(choiceItems[1]), changedThree});
    h.service->onReviewUninstall(FakeKeltoService::returning(choiceReview));
    h.service->onExecute(moving(choiceReview));
    // E: no saved choice, the bundle alone.
    const KeltoReview plainReview =
        fakeReview("Uninstall E", {fakeBundleItem(plain, 700), relatedItem(plain, "x")});
    h.service->onReviewUninstall(FakeKeltoService::returning(plainReview));
    h.service->onExecute(moving(plainReview));

    // Looks at the queue from inside the close request: A is closing while B has not begun, so
    // applications are handled one after another.
    h.onClose = [&] {
        ModelHarness::deliver();
        EXPECT_EQ(phases()[0], KeltoUninstallPhase::closing);
        EXPECT_EQ(phases()[1], KeltoUninstallPhase::waiting);
    };
    h.model->startUninstallQueue(true);
    // Checked before settling, so these are the values the start sets at once. No review is open
    // in the model while the queue runs.
    EXPECT_EQ(h.model->status(), QStringLiteral("Uninstalling…"));
    EXPECT_TRUE(h.model->executing());
    EXPECT_FALSE(h.model->review());
    h.settle();

    EXPECT_EQ(phases(),
              (std::vector<KeltoUninstallPhase>{KeltoUninstallPhase::done, KeltoUninstallPhase::kept,
                                                KeltoUninstallPhase::partial, KeltoUninstallPhase::partial,
                                                KeltoUninstallPhase::done}));
    const std::vector<KeltoQueuedApp>& queue = h.model->uninstallQueue();
    // Only A had a blocking reason, so only A is asked to close.
    EXPECT_EQ(h.closeCalls, std::vector<std::string>{"/Applications/A Open.app"});
    EXPECT_EQ(queue[0].bytes, 1000U);
    EXPECT_TRUE(queue[0].bundleMoved);
    EXPECT_EQ(queue[1].message, "The app changed after it was selected. Select it again.");
    // The failed item's message comes first, then the note about restoring, since the cache moved
    // and the bundle stayed.
    EXPECT_EQ(queue[2].message, std::string("The app is in use. Original retained.\n") + restoreNote);
    EXPECT_EQ(queue[2].movedItems, 1);
    EXPECT_FALSE(queue[2].bundleMoved);
    EXPECT_EQ(queue[3].message, "Changed related files were kept.");
    // The bundle and the files "one" and "two" make 3; "three" was kept, and the notice about it
    // turns an otherwise complete result into a partial one.
    EXPECT_EQ(queue[3].movedItems, 3);
    // The review of E also offers "x", but without a saved choice it is not selected, so just the
    // bundle moves.
    EXPECT_EQ(queue[4].movedItems, 1);

    // What was executed: the bundle with the confirmed remembered files, nothing else.
    const std::vector<FakeExecuteCall> calls = h.service->executeCalls();
    // B was refused at its review and never reached execution, so the calls belong to A, C, D and
    // E, in that order. Index 2 is therefore D and index 3 is E.
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls[2].selected,
              (std::set<Uuid>{choiceReview.items[0].id, choiceReview.items[1].id, choiceReview.items[2].id}));
    EXPECT_EQ(calls[3].selected, std::set<Uuid>{plainReview.items[0].id});
    // Every review of the queue (A twice, then B to E) names the selected application.
    const std::vector<std::optional<KeltoApplication>> expected = h.service->expectedApplications();
    ASSERT_GE(expected.size(), 6U);
    // Counting back from the end leaves out reviews asked for before the queue started.
    for (std::size_t i = expected.size() - 6; i < expected.size(); ++i) {
        EXPECT_TRUE(expected[i].has_value());
    }

    // Applications whose bundle moved leave the selection and the catalog.
    EXPECT_EQ(h.model->selectedApps(),
              (std::set<std::string>{"/Applications/B Changed.app", "/Applications/C Partial.app"}));
    EXPECT_EQ(h.model->applications().size(), 2U);
    // C keeps its saved choice along with its place in the selection, since its bundle is still
    // there.
    EXPECT_EQ(h.model->uninstallChoices().count("/Applications/C Partial.app"), 1U);
    // One record for A, two for C (one of them failed), three for D and one for E make 7. Failed
    // items are recorded too.
    EXPECT_EQ(h.model->records().size(), 7U);
    EXPECT_TRUE(h.model->queueFinished());
    EXPECT_TRUE(h.model->catalogNeedsRefresh());
    EXPECT_FALSE(h.model->working());
    EXPECT_TRUE(h.model->status().isEmpty());

    // The catalog answer must be ready before finishing, because finishing reloads the catalog.
    // The queue stays in place, with its results, until that call clears it.
    h.catalog({changed, partial});
    h.model->finishUninstallQueue();
    h.settle();
    EXPECT_TRUE(h.model->uninstallQueue().empty());
    EXPECT_FALSE(h.model->queueFinished());
    EXPECT_FALSE(h.model->catalogNeedsRefresh());
}

TEST_F(QueueTest, StopDuringTheFirstApplicationStopsTheRest) {
    checkFirstAndSecond();
    // A plain pointer is captured so that the step can call back into the model; the harness keeps
    // the model alive for the whole test.
    KeltoModel* model = h.model.get();
    h.service->onExecute([model](const FakeExecuteCall&, const StorageCancellation& token) {
        model->cancel(); // Stop, while the first application's items are moved
        // Cancelling reaches the running step through its token at once, yet the model goes on
        // working until the step returns.
        EXPECT_TRUE(token.isCancelled());
        EXPECT_TRUE(model->working());
        return std::vector<KeltoRecord>{};
    });
    h.model->startUninstallQueue(true);
    h.settle();
    // Stopping marks the running application and the waiting one alike. The single execute call
    // shows that Second was never begun.
    EXPECT_EQ(phases(),
              (std::vector<KeltoUninstallPhase>{KeltoUninstallPhase::stopped, KeltoUninstallPhase::stopped}));
    EXPECT_EQ(h.service->executeCalls().size(), 1U);
    EXPECT_FALSE(h.model->working());
    EXPECT_FALSE(h.model->canceling());
}

TEST_F(QueueTest, UnreadableJournalAfterAFailureStopsTheQueue) {
    checkFirstAndSecond();
    h.service->onExecute(FakeKeltoService::failing<std::vector<KeltoRecord>>(
        "Recovery history could not be committed. No further actions can run."));
    // The first history read succeeds with no records and the second fails. Without a readable
    // history the model cannot tell what the failed run did, so First needs attention and Second
    // is not tried.
    h.service->onHistory(FakeKeltoService::returning(std::vector<KeltoRecord>{}));
    h.service->onHistory(FakeKeltoService::failing<std::vector<KeltoRecord>>(
        "Kelto’s recovery history cannot be read. Actions are disabled."));
    h.model->startUninstallQueue(true);
    h.settle();
    EXPECT_EQ(phases(), (std::vector<KeltoUninstallPhase>{KeltoUninstallPhase::attention,
                                                          KeltoUninstallPhase::stopped}));
    // Both texts are kept, the cause first and the failed check after it, separated by a line
    // break.
    EXPECT_EQ(h.model->uninstallQueue()[0].message,
              "Recovery history could not be committed. No further actions can run.\n"
              "Outcome could not be checked. Review History before continuing.");
}

TEST_F(QueueTest, OpenApplicationsAreKeptUnlessClosingIsAllowed) {
    const KeltoApplication app = fakeApplication("/Applications/Open.app", "Open", "com.example.o", 10);
    select({app});
    h.service->onReviewUninstall(
        FakeKeltoService::returning(fakeReview("Uninstall Open", {fakeBundleItem(app, 1000, openReason)})));
    // The argument says whether open applications may be closed. With false, the blocked review
    // ends the matter: the queue reports its own short text rather than the reason of the item,
    // and neither closes nor executes anything.
    h.model->startUninstallQueue(false);
    h.settle();
    EXPECT_EQ(phases(), std::vector<KeltoUninstallPhase>{KeltoUninstallPhase::kept});
    EXPECT_EQ(h.model->uninstallQueue()[0].message, "App is open");
    EXPECT_TRUE(h.closeCalls.empty());
    EXPECT_TRUE(h.service->executeCalls().empty());
}

// A table of outcomes and the phase each must give. Anything staged or unknown needs attention,
// even if the bundle moved. Done requires that the bundle moved with no failure and no notice. If
// something moved but that is not met, the result is partial; if nothing moved, it is kept, or
// stopped when canceled.
TEST_F(QueueTest, RecordsAnOutcomeByTheRulesOfThePhases) {
    const KeltoApplication app = fakeApplication("/Applications/App.app", "App");
    const KeltoCandidate bundle = fakeBundleItem(app, 1000);
    const KeltoCandidate cache = relatedItem(app, "cache", 50);
    const KeltoRecord bundleTrashed = fakeRecord(bundle, KeltoRecordState::trashed);
    const KeltoRecord bundleFailed = fakeRecord(bundle, KeltoRecordState::failed, "Bundle kept.");
    const KeltoRecord cacheTrashed = fakeRecord(cache, KeltoRecordState::trashed);
    const KeltoRecord cacheFailed = fakeRecord(cache, KeltoRecordState::failed, "Cache kept.");
    const KeltoRecord cacheStaged = fakeRecord(cache, KeltoRecordState::staged, "Left in staging.");
    struct Case {
        const char* name;
        std::vector<KeltoRecord> outcomes;
        std::vector<std::string> notices;
        bool unknown, canceled;
        KeltoUninstallPhase phase;
        std::string message;
        // Sums the trashed items only: bundle 1000 and cache 50 give 1050 when both move, and 1000
        // when the cache fails or is left in staging.
        std::uint64_t bytes;
    };
    const std::vector<Case> cases = {
        {"all moved", {cacheTrashed, bundleTrashed}, {}, false, false, KeltoUninstallPhase::done, "", 1050},
        {"a notice",
         {bundleTrashed},
         {"Changed related files were kept."},
         false,
         false,
         KeltoUninstallPhase::partial,
         "Changed related files were kept.",
         1000},
        {"an item kept",
         {cacheFailed, bundleTrashed},
         {},
         false,
         false,
         KeltoUninstallPhase::partial,
         "Cache kept.",
         1000},
        {"bundle kept",
         {cacheTrashed, bundleFailed},
         {},
         false,
         false,
         KeltoUninstallPhase::partial,
         std::string("Bundle kept.\n") + restoreNote,
         50},
        {"only related, no message",
         {cacheTrashed},
         {},
         false,
         false,
         KeltoUninstallPhase::partial,
         std::string("\n") + restoreNote,
         50},
        {"nothing moved", {cacheFailed}, {}, false, false, KeltoUninstallPhase::kept, "Cache kept.", 0},
        {"nothing moved, stopped",
         {},
         {"Stopped."},
         false,
         true,
         KeltoUninstallPhase::stopped,
         "Stopped.",
         0},
        {"left in staging",
         {cacheStaged, bundleTrashed},
         {},
         false,
         false,
         KeltoUninstallPhase::attention,
         "Left in staging.",
         1000},
        {"outcome unknown", {}, {"Failed."}, true, false, KeltoUninstallPhase::attention, "Failed.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own model, because a moved bundle removes the application from the
        // selection and the catalog.
        ModelHarness fresh;
        fresh.showUninstall({app});
        fresh.model->toggleAppURL(app.url);
        fresh.model->startUninstallQueue(true); // its run waits in the executor
        // The harness is never settled here, so the queue entry exists but its run has not
        // started, and the outcome applied by hand is the only one.
        fresh.model->applyQueueResult(0, c.outcomes, c.notices, c.unknown, c.canceled);
        const KeltoQueuedApp& entry = fresh.model->uninstallQueue()[0];
        EXPECT_EQ(entry.phase, c.phase);
        EXPECT_EQ(entry.message, c.message);
        EXPECT_EQ(entry.bytes, c.bytes);
        // The bundle's trashed record alone decides whether the application leaves the selection
        // and the catalog. The phase does not: with the cache in staging the application needs
        // attention, yet it is gone from both.
        const bool bundleMoved = std::count(c.outcomes.begin(), c.outcomes.end(), bundleTrashed) > 0;
        EXPECT_EQ(entry.bundleMoved, bundleMoved);
        EXPECT_EQ(fresh.model->selectedApps().empty(), bundleMoved);
        EXPECT_EQ(fresh.model->applications().empty(), bundleMoved);
    }
}

} // namespace
} // namespace ostrel
