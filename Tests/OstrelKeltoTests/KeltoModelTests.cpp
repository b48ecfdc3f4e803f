/*
 * Drives a KeltoModel through a ModelHarness whose service, folder chooser and size measuring are
 * fakes, and checks the state the model shows. An action such as analyzeCaches() sets its status
 * and working() at once but leaves the work as a waiting job; h.settle() runs the jobs, so a test
 * can look at the model before and after. Chooser answers must therefore be in place before the
 * action, service handlers before settle(). The list from service->calls() keeps the order of
 * calls and shows both what ran and that nothing else did.
 */
#include "KeltoModelHarness.hpp"
#include "OstrelPlatform/Error.hpp"

#include <QSignalSpy>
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

/// What a refused action must leave alone.
struct Snapshot {
    KeltoSection section;
    // The id stands for the whole review: enough to notice one that was cleared or replaced by a
    // review with another id.
    std::optional<Uuid> review;
    QString status;
    std::set<Uuid> selected;
    bool personal;
    QString search;
    bool working, executing, canceling;
    // Counts, not contents: an added or removed record fails the comparison, a swapped one does
    // not.
    std::size_t records, queue, pending;
    std::optional<Url> inspected;
    // Jobs waiting in the two executors, panels opened and service calls made. A refused action
    // that still queued a job shows up here although the job has not run.
    std::size_t jobs, sizeJobs, panels, calls;

    // The braces fill the members by position, so a new member needs its value at the same place
    // here as in the declaration.
    static Snapshot of(const ModelHarness& h) {
        const KeltoModel& m = *h.model;
        return Snapshot{m.section(),
                        m.review() ? std::optional<Uuid>(m.review()->id) : std::nullopt,
                        m.status(),
                        m.selected(),
                        m.includePersonalData(),
                        m.search(),
                        m.working(),
                        m.executing(),
                        m.canceling(),
                        m.records().size(),
                        m.uninstallQueue().size(),
                        m.pendingSizes().size(),
                        m.inspectedURL(),
                        h.actions->waiting(),
                        h.sizes->waiting(),
                        h.chooser->requests.size(),
                        h.service->calls().size()};
    }
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The setup gives the model a checked application, a checked item, a search text and panel
// answers, so that a refusal cannot be mistaken for having nothing to do.
TEST(KeltoModelBusy, EveryActionWhileWorkingChangesNothing) {
    ModelHarness h;
    const KeltoApplication app = fakeApplication("/Applications/Notes.app", "Notes");
    h.showUninstall({app});
    h.model->toggleAppURL(app.url);
    const KeltoCandidate cache = fakeItem("/home/user/Library/Caches/com.example.app");
    h.openUninstall(app, {cache});
    h.model->setItemSelected(cache.id, true);
    // show() clears the search text, so a non-empty one reveals a navigation that got through.
    h.model->setSearch(QStringLiteral("No"));
    const KeltoRecord record = fakeRecord(cache, KeltoRecordState::trashed);
    h.chooser->answers = {Url::file("/home/user/project"), Url::file("/Applications/Other.app")};

    // A move is under way: its job waits in the executor, so the model stays working.
    h.model->moveSelection();
    // Ends the test if the move did not start: an idle model would accept the actions below.
    ASSERT_TRUE(h.model->working());
    ASSERT_TRUE(h.model->executing());

    const std::vector<std::pair<const char*, std::function<void(KeltoModel&)>>> actions = {
        {"show(cleanup)", [](KeltoModel& m) { m.show(KeltoSection::cleanup); }},
        {"show(uninstall)", [](KeltoModel& m) { m.show(KeltoSection::uninstall); }},
        {"show(diskMap)", [](KeltoModel& m) { m.show(KeltoSection::diskMap); }},
        {"show(history)", [](KeltoModel& m) { m.show(KeltoSection::history); }},
        {"analyzeCaches", [](KeltoModel& m) { m.analyzeCaches(); }},
        {"analyzeProject", [](KeltoModel& m) { m.analyzeProject(); }},
        {"uninstall", [&](KeltoModel& m) { m.uninstall(app.url); }},
        {"chooseApp", [](KeltoModel& m) { m.chooseApp(); }},
        {"findLeftovers", [](KeltoModel& m) { m.findLeftovers(); }},
        {"moveSelection", [](KeltoModel& m) { m.moveSelection(); }},
        {"restore", [&](KeltoModel& m) { m.restore(record); }},
        {"loadHistory", [](KeltoModel& m) { m.loadHistory(); }},
        {"back", [](KeltoModel& m) { m.back(); }},
        {"reviewAgain", [](KeltoModel& m) { m.reviewAgain(); }},
        {"findApps", [](KeltoModel& m) { m.findApps(); }},
        {"closeDetailApp", [](KeltoModel& m) { m.closeDetailApp(); }},
        {"startUninstallQueue", [](KeltoModel& m) { m.startUninstallQueue(true); }},
        {"finishUninstallQueue", [](KeltoModel& m) { m.finishUninstallQueue(); }},
    };
    // Taken after moveSelection(), so it already holds the waiting job, with working and executing
    // true. One snapshot serves the whole loop: a lasting change by one action also fails those
    // after it, so the first name reported is the one to look at.
    const Snapshot before = Snapshot::of(h);
    for (const auto& [name, action] : actions) {
        SCOPED_TRACE(name);
        action(*h.model);
        EXPECT_TRUE(Snapshot::of(h) == before);
    }

    // Cancel is the one action that works while working; a move keeps running to its end.
    h.model->cancel();
    EXPECT_TRUE(h.model->canceling());
    EXPECT_TRUE(h.model->working());
    // The handler can still be set here because the move's job has not reached the service yet;
    // settle() runs it. Its one trashed record gives the count in the status, which cancel() does
    // not replace.
    h.service->onExecute(FakeKeltoService::returning(std::vector<KeltoRecord>{record}));
    h.settle();
    EXPECT_FALSE(h.model->working());
    EXPECT_FALSE(h.model->executing());
    EXPECT_FALSE(h.model->canceling());
    EXPECT_EQ(h.model->status(), QStringLiteral("1 item moved to Trash."));
}

// A cancel without work must not leave canceling() set, as there is no job whose end would clear
// it.
TEST(KeltoModelBusy, CancelWhileIdleDoesNothing) {
    ModelHarness h;
    h.model->cancel();
    EXPECT_FALSE(h.model->canceling());
    EXPECT_FALSE(h.model->working());
}

// The setters do not emit changed() themselves; the signal follows when events are delivered, and
// three changes arrive as one. Code that waits for the signal has to let the event loop turn
// first.
TEST(KeltoModelBusy, ChangesArriveAsOneSignalPerTurn) {
    ModelHarness h;
    QSignalSpy spy(h.model.get(), &KeltoModel::changed);
    h.model->setSearch(QStringLiteral("a"));
    h.model->setApplicationSort(KeltoApplicationSort::sizeAscending);
    h.model->setIncludePersonalData(true);
    EXPECT_EQ(spy.count(), 0);
    ModelHarness::deliver();
    EXPECT_EQ(spy.count(), 1);
}

// How the fake service call ends: with a review, a KeltoFailure or a CancellationError.
enum class Ending { returns, fails, throwsCancellation };

// A cancel does not throw away a finished result: a review that arrives after it is shown with an
// empty status. A failure after a cancel reads "Analysis canceled." in place of its own message.
TEST(KeltoModelReview, OutcomesWithAndWithoutCancel) {
    struct Case {
        Ending ending;
        bool cancelDuringCall;
        bool reviewShown;
        QString status;
    };
    const std::vector<Case> cases = {
        {Ending::returns, false, true, QString()},
        {Ending::returns, true, true, QString()},
        {Ending::fails, false, false, QStringLiteral("An operation is already running.")},
        {Ending::fails, true, false, QStringLiteral("Analysis canceled.")},
        {Ending::throwsCancellation, true, false, QStringLiteral("Analysis canceled.")},
    };
    for (const Case& c : cases) {
        // One number per case: the ending times ten, plus one for a cancel. A failure with cancel
        // traces as 1 * 10 + 1 = 11.
        SCOPED_TRACE(static_cast<int>(c.ending) * 10 + c.cancelDuringCall);
        ModelHarness h;
        KeltoModel* model = h.model.get();
        const KeltoReview review = fakeReview("App Cleanup", {fakeItem("/home/user/Library/Caches/a")});
        // Runs during settle(), after analyzeCaches() has returned, so what it holds by reference
        // must live for the whole loop pass.
        h.service->onReviewCleanup([&, model](const StorageCancellation& token) -> KeltoReview {
            if (c.cancelDuringCall) {
                model->cancel(); // the user presses Cancel while the service works
                // The token has to change within cancel() itself, since the service may look at it
                // before any event is delivered.
                EXPECT_TRUE(token.isCancelled());
            }
            if (c.ending == Ending::fails) {
                throw KeltoFailure("An operation is already running.");
            }
            if (c.ending == Ending::throwsCancellation) {
                throw CancellationError();
            }
            return review;
        });
        h.model->analyzeCaches();
        // Checked before settle(): the text and the working state belong to the call of the
        // action, not to the run of its job.
        EXPECT_EQ(h.model->status(), QStringLiteral("Analyzing app caches…"));
        EXPECT_TRUE(h.model->working());
        h.settle();
        EXPECT_FALSE(h.model->working());
        EXPECT_FALSE(h.model->canceling());
        EXPECT_EQ(h.model->review().has_value(), c.reviewShown);
        EXPECT_EQ(h.model->status(), c.status);
    }
}

TEST(KeltoModelReview, ProgressTextsOfTheReviews) {
    ModelHarness h;
    // Used in order: the folder answers analyzeProject(), the application answers chooseApp().
    // Reordering those two cases means reordering these answers.
    h.chooser->answers = {Url::file("/home/user/site"), Url::file("/Applications/Notes.app")};
    const std::vector<std::pair<std::function<void()>, QString>> cases = {
        {[&] { h.model->analyzeCaches(); }, QStringLiteral("Analyzing app caches…")},
        {[&] { h.model->analyzeProject(); }, QStringLiteral("Analyzing developer files…")},
        {[&] { h.model->chooseApp(); }, QStringLiteral("Reviewing application…")},
        {[&] { h.model->findLeftovers(); }, QStringLiteral("Finding possible leftovers…")},
        {[&] { h.model->loadHistory(); }, QStringLiteral("Loading history…")},
        {[&] { h.model->findApps(); }, QStringLiteral("Finding applications…")},
    };
    // Each action is settled before the next one, which would be refused while the model is
    // working.
    for (const auto& [action, text] : cases) {
        action();
        EXPECT_EQ(h.model->status(), text);
        h.settle();
        EXPECT_FALSE(h.model->working());
    }
    // Four of the six actions open no panel. ASSERT, because the lines below index into the
    // requests.
    ASSERT_EQ(h.chooser->requests.size(), 2U);
    EXPECT_EQ(h.chooser->requests[0].title, QStringLiteral("Choose a Project"));
    EXPECT_EQ(h.chooser->requests[0].prompt, QStringLiteral("Analyze"));
    EXPECT_EQ(h.chooser->requests[1].title, QStringLiteral("Choose an Installed App"));
    EXPECT_EQ(h.chooser->requests[1].prompt, QStringLiteral("Review"));
    EXPECT_EQ(h.chooser->requests[1].start, Url::file("/Applications"));
    // One service call per action, in the order of the cases; chooseApp() leads to
    // reviewUninstall.
    EXPECT_EQ(h.service->calls(),
              (std::vector<std::string>{"reviewCleanup", "reviewProject", "reviewUninstall",
                                        "reviewLeftovers", "history", "applications"}));
}

// The chooser has no answers here, like a user who closes the panel without choosing.
TEST(KeltoModelReview, CancelledPanelStartsNothing) {
    ModelHarness h;
    h.model->analyzeProject();
    h.model->chooseApp();
    EXPECT_FALSE(h.model->working());
    EXPECT_TRUE(h.service->calls().empty());
}

// A review can arrive with sizes still unknown. They are measured by further jobs, and the test
// stops between the two rounds.
TEST(KeltoModelReview, UnknownSizesAreMeasuredAfterTheReview) {
    ModelHarness h;
    KeltoCandidate known = fakeItem("/home/user/Library/Caches/known");
    KeltoCandidate unknown = fakeItem("/home/user/Library/Caches/unknown");
    unknown.sizeKnown = false;
    unknown.bytes = 0;
    // What the fake measuring returns for this URL; both the bytes and the flag must reach
    // display() unchanged.
    h.measured.insert_or_assign(unknown.url, KeltoSizeEstimate(4096, false));
    h.service->onReviewCleanup(FakeKeltoService::returning(fakeReview("App Cleanup", {known, unknown})));
    h.model->analyzeCaches();
    // Runs the review but leaves the size jobs waiting, so that pendingSizes() can be seen filled.
    // After settle() it is empty.
    h.runActions();
    EXPECT_EQ(h.model->pendingSizes(), std::set<Url>{unknown.url});
    h.settle();
    EXPECT_EQ(h.measureCalls, std::vector<Url>{unknown.url});
    EXPECT_TRUE(h.model->pendingSizes().empty());
    ASSERT_TRUE(h.model->display());
    // The candidate passed in still says 0 bytes, so the 4096 can come from the measurement alone.
    EXPECT_EQ(h.model->display()->size(unknown), KeltoSizeEstimate(4096, false));
}

// Switching personal data off removes the checks for good: switching it on again does not bring
// them back, and the items have to be checked anew.
TEST(KeltoModelReview, PersonalDataOffUnchecksPersonalAndSettingsItems) {
    ModelHarness h;
    const KeltoCandidate cache = fakeItem("/home/user/Library/Caches/a");
    const KeltoCandidate prefs = fakeItem("/home/user/Library/Preferences/a.plist",
                                          KeltoCategory::preferences, 10, KeltoDataKind::settings);
    const KeltoCandidate data = fakeItem("/home/user/Library/Application Support/a", KeltoCategory::support,
                                         10, KeltoDataKind::personal);
    h.service->onReviewCleanup(FakeKeltoService::returning(fakeReview("App Cleanup", {cache, prefs, data})));
    h.model->analyzeCaches();
    h.settle();
    h.model->setIncludePersonalData(true);
    h.model->setSelected({cache.id, prefs.id, data.id});
    // Two, because the settings item counts as personal too.
    EXPECT_EQ(h.model->selectedPersonalCount(), 2U);
    // 100 bytes for the cache item, the fake's default, plus 10 for each of the other two.
    EXPECT_EQ(h.model->selectedSize(), KeltoSizeEstimate(120, true));
    h.model->setIncludePersonalData(false);
    EXPECT_EQ(h.model->selected(), std::set<Uuid>{cache.id});
    h.model->setIncludePersonalData(true);
    EXPECT_EQ(h.model->selected(), std::set<Uuid>{cache.id});
}

// Every review here is handed out by reviewProject, whatever its title, so the repeated call must
// be chosen from the review itself and not from the action that fetched it.
TEST(KeltoModelReview, ReviewAgainRepeatsTheKindOfReview) {
    const KeltoApplication app = fakeApplication("/Applications/Notes.app", "Notes");
    struct Case {
        KeltoReview review;
        std::string call; // empty: nothing runs
    };
    const std::vector<Case> cases = {
        {fakeReview("Uninstall Notes", {fakeBundleItem(app)}), "reviewUninstall"},
        {fakeReview("App Cleanup", {}), "reviewCleanup"},
        {fakeReview("Possible Leftovers", {}), "reviewLeftovers"},
        {fakeReview("Developer Files", {fakeItem("/home/user/site/node_modules")}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.review.title);
        ModelHarness h;
        h.service->onReviewProject(FakeKeltoService::returning(c.review));
        h.chooser->answers = {Url::file("/home/user/site")};
        h.model->analyzeProject();
        h.settle();
        ASSERT_TRUE(h.model->review());
        h.model->reviewAgain();
        // A developer files review is not repeated: it stays shown and the model stays idle.
        if (c.call.empty()) {
            EXPECT_FALSE(h.model->working());
            EXPECT_TRUE(h.model->review());
        } else {
            EXPECT_TRUE(h.model->working());
            EXPECT_FALSE(h.model->review()); // the runner clears the old review at once
        }
        h.settle();
        const std::vector<std::string> calls = h.service->calls();
        // The first call is the reviewProject that fetched the review; a repeat adds the second,
        // read as calls[1] below.
        ASSERT_EQ(calls.size(), c.call.empty() ? 1U : 2U);
        if (!c.call.empty()) {
            EXPECT_EQ(calls[1], c.call);
        }
        h.settle();
    }
}

// The number of trashed records decides the sentence. With at least one, neither a failure nor a
// cancel changes it: one trashed, one failed and a cancel still read "1 item moved to Trash."
TEST(KeltoModelMove, OutcomeSentences) {
    struct Case {
        int trashed;
        int failed;
        bool cancel;
        QString status;
    };
    const std::vector<Case> cases = {
        {0, 2, false, QStringLiteral("No items moved. Review the outcomes below.")},
        {0, 0, true, QStringLiteral("Canceled. Review the outcomes below.")},
        {1, 0, false, QStringLiteral("1 item moved to Trash.")},
        {1, 1, true, QStringLiteral("1 item moved to Trash.")},
        {3, 1, false, QStringLiteral("3 items moved to Trash.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        ModelHarness h;
        KeltoModel* model = h.model.get();
        std::vector<KeltoCandidate> items;
        // One item more than there will be records. For 0 trashed and 0 failed this leaves 1 item
        // to check, without which moveSelection() would start nothing; for 3 and 1 it makes 5
        // items and 4 records.
        for (int i = 0; i < c.trashed + c.failed + 1; ++i) {
            items.push_back(fakeItem("/home/user/Library/Caches/item" + std::to_string(i)));
        }
        h.service->onReviewCleanup(FakeKeltoService::returning(fakeReview("App Cleanup", items)));
        h.model->analyzeCaches();
        h.settle();
        std::set<Uuid> all;
        for (const KeltoCandidate& item : items) {
            all.insert(item.id);
        }
        h.model->setSelected(all);
        h.service->onExecute([&, model](const FakeExecuteCall& call, const StorageCancellation& token) {
            EXPECT_EQ(call.selected, all);
            if (c.cancel) {
                model->cancel();
                EXPECT_TRUE(token.isCancelled());
            }
            std::vector<KeltoRecord> records;
            // The trashed records come first, then the failed ones. With 3 and 1, items 0 to 2 are
            // trashed, item 3 fails and item 4 gets no record.
            for (int i = 0; i < c.trashed + c.failed; ++i) {
                records.push_back(
                    fakeRecord(items[static_cast<std::size_t>(i)],
                               i < c.trashed ? KeltoRecordState::trashed : KeltoRecordState::failed));
            }
            return records;
        });
        h.model->moveSelection();
        EXPECT_EQ(h.model->status(), QStringLiteral("Verifying and moving selected items…"));
        h.settle();
        EXPECT_EQ(h.model->status(), c.status);
        // Each of these cases ends in the history section, even when nothing was moved, with the
        // review and the checks gone.
        EXPECT_EQ(h.model->section(), KeltoSection::history);
        EXPECT_FALSE(h.model->review());
        EXPECT_TRUE(h.model->selected().empty());
        // Failed records are listed as well: 4 records stand below "3 items moved to Trash."
        EXPECT_EQ(h.model->records().size(), static_cast<std::size_t>(c.trashed + c.failed));
        EXPECT_FALSE(h.model->working());
    }
}

TEST(KeltoModelMove, RefusedMoveOrUnreadableHistoryKeepsSectionAndRecordsAndClearsTheReview) {
    const KeltoCandidate item = fakeItem("/home/user/Library/Caches/a");
    struct Case {
        const char* name;
        bool executeFails;
        QString status;
    };
    const std::vector<Case> cases = {
        {"refused", true, QStringLiteral("Recovery history is full.")},
        {"history unreadable", false,
         QStringLiteral("Kelto’s recovery history cannot be read. Actions are disabled.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        // One old record, in a state that a move does not give, so that a list that was kept can
        // be told from one that was reloaded.
        h.service->setJournal({fakeRecord(item, KeltoRecordState::restored)});
        h.model->loadHistory();
        h.settle();
        h.service->onReviewCleanup(FakeKeltoService::returning(fakeReview("App Cleanup", {item})));
        h.model->analyzeCaches();
        h.settle();
        h.model->setSelected({item.id});
        if (c.executeFails) {
            h.service->onExecute(
                FakeKeltoService::failing<std::vector<KeltoRecord>>("Recovery history is full."));
        } else {
            h.service->onExecute(FakeKeltoService::returning(
                std::vector<KeltoRecord>{fakeRecord(item, KeltoRecordState::trashed)}));
            // Set after loadHistory() has settled, so the failure meets the read that follows the
            // move. Its message takes the place of the sentence about the moved item.
            h.service->onHistory(FakeKeltoService::failing<std::vector<KeltoRecord>>(
                "Kelto’s recovery history cannot be read. Actions are disabled."));
        }
        h.model->moveSelection();
        h.settle();
        EXPECT_EQ(h.model->status(), c.status);
        EXPECT_EQ(h.model->section(), KeltoSection::cleanup);
        EXPECT_FALSE(h.model->review());
        EXPECT_TRUE(h.model->selected().empty());
        ASSERT_EQ(h.model->records().size(), 1U);
        EXPECT_EQ(h.model->records()[0].state, KeltoRecordState::restored);
        EXPECT_FALSE(h.model->working());
    }
}

// Two ways of having nothing to move: no review at all, and a review with nothing checked. The
// call list shows that neither reached the service.
TEST(KeltoModelMove, NothingToMoveStartsNothing) {
    ModelHarness h;
    h.model->moveSelection(); // no review
    h.service->onReviewCleanup(
        FakeKeltoService::returning(fakeReview("App Cleanup", {fakeItem("/home/user/Library/Caches/a")})));
    h.model->analyzeCaches();
    h.settle();
    h.model->moveSelection(); // nothing checked
    EXPECT_FALSE(h.model->working());
    EXPECT_EQ(h.service->calls(), std::vector<std::string>{"reviewCleanup"});
}

TEST(KeltoModelRestore, SuccessAndRefusal) {
    ModelHarness h;
    const KeltoCandidate item = fakeItem("/home/user/Library/Caches/a");
    const KeltoRecord trashed = fakeRecord(item, KeltoRecordState::trashed);
    // A copy that differs in its state alone, so it is still the same record to the model.
    KeltoRecord restored = trashed;
    restored.state = KeltoRecordState::restored;
    h.service->onRestore(FakeKeltoService::returning(restored));
    h.service->onHistory(FakeKeltoService::returning(std::vector<KeltoRecord>{restored}));
    h.model->restore(trashed);
    EXPECT_TRUE(h.model->executing());
    h.model->cancel(); // a restore runs to its end
    h.settle();
    EXPECT_EQ(h.model->status(), QStringLiteral("Restored to the original folder."));
    ASSERT_EQ(h.model->records().size(), 1U);
    EXPECT_EQ(h.model->records()[0].state, KeltoRecordState::restored);

    // The record is already restored. The refusal sets a status and leaves the list as it was.
    h.model->restore(restored);
    h.settle();
    EXPECT_EQ(h.model->status(),
              QStringLiteral("This item is not available for automatic restore. Check Trash in Finder."));
    EXPECT_EQ(h.model->records().size(), 1U);
}

// show() drops the review and the search, then starts what the section needs: loading for history,
// opening for the disk map, nothing for cleanup.
TEST(KeltoModelNavigation, ShowDiscardsTheReviewAndStartsTheSectionsWork) {
    ModelHarness h;
    h.service->onReviewCleanup(
        FakeKeltoService::returning(fakeReview("App Cleanup", {fakeItem("/home/user/Library/Caches/a")})));
    h.model->analyzeCaches();
    h.settle();
    h.model->setSearch(QStringLiteral("x"));
    h.model->show(KeltoSection::cleanup); // also the section already shown
    EXPECT_FALSE(h.model->review());
    EXPECT_TRUE(h.model->search().isEmpty());
    EXPECT_FALSE(h.model->working());

    h.model->show(KeltoSection::history);
    EXPECT_EQ(h.model->status(), QStringLiteral("Loading history…"));
    // The load has to end first, as show() is refused while the model is working.
    h.settle();

    h.model->show(KeltoSection::diskMap);
    EXPECT_TRUE(h.model->diskMap().isOpen());
    h.model->show(KeltoSection::diskMap); // reopened, not closed first
    EXPECT_TRUE(h.model->diskMap().isOpen());
    h.model->show(KeltoSection::cleanup);
    EXPECT_FALSE(h.model->diskMap().isOpen());
    // Neither the disk map nor the return to cleanup adds a service call.
    EXPECT_EQ(h.service->calls(), (std::vector<std::string>{"reviewCleanup", "history"}));
}

// Each section must survive the trip to its text and back. The lookup is exact: "clean up" does
// not find "Clean Up" and gives nullopt.
TEST(KeltoModelSections, RawValues) {
    for (KeltoSection section : allKeltoSections) {
        EXPECT_EQ(fromRawValue<KeltoSection>(rawValue(section)), section);
    }
    EXPECT_EQ(rawValue(KeltoSection::cleanup), "Clean Up");
    EXPECT_EQ(fromRawValue<KeltoSection>("clean up"), std::nullopt);
}

} // namespace
} // namespace ostrel
