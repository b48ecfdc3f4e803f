/*
 * Tests the History list: which parts a row offers in each record state, what clicking them does,
 * and how rows keep their identity when the journal is loaded again. Most tests use the view
 * alone, where load() passes records through the scripted service and the model, and clicks land
 * on rectangles from the same layout function the delegate provides. Restore requests are only
 * recorded there, so one test uses the whole window to follow a restore through its dialog to the
 * service and back. Since parts() describes a row at rest, a row that is opening or closing must
 * finish its motion before it is clicked again.
 */
#include "KeltoHistoryFixture.hpp"
#include "KeltoRootHarness.hpp"
#include "Look/KeltoSectionLook.hpp"
#include "Root/KeltoRoot.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

namespace ostrel {
namespace {

using testing::clickPart;
using testing::historyTrashFiles;
using testing::HistoryViewTest;
using testing::journalRecord;
using testing::rowRect;

TEST_F(HistoryViewTest, AnEmptyJournalShowsThePlaceholderUntilRecordsArrive) {
    ASSERT_EQ(shown()->objectName(), "historyPlaceholder");
    // The cast is unchecked and relies on the object name asserted just above.
    auto* placeholder = static_cast<KeltoUnavailableView*>(shown());
    EXPECT_EQ(placeholder->title(), "Your cleanup history");
    EXPECT_EQ(placeholder->description(), "Moved items and available restores appear here.");

    load({journalRecord("b", KeltoRecordState::trashed), journalRecord("a", KeltoRecordState::failed)});
    EXPECT_EQ(shown(), view->list());
    EXPECT_EQ(view->list()->model()->rowCount(), 2);
    EXPECT_EQ(view->items().record(0)->appName, "b"); // the service's order, newest first

    // Going back to no records must bring the placeholder back, not leave an empty list on show.
    load({});
    EXPECT_EQ(shown()->objectName(), "historyPlaceholder");
}

TEST_F(HistoryViewTest, OnlyStagedAndTrashedRecordsOfferRestore) {
    load({journalRecord("prepared", KeltoRecordState::prepared),
          journalRecord("staged", KeltoRecordState::staged),
          journalRecord("trashed", KeltoRecordState::trashed),
          journalRecord("restored", KeltoRecordState::restored),
          journalRecord("failed", KeltoRecordState::failed),
          journalRecord("attention", KeltoRecordState::needsAttention)});
    // Indexed by row in the order loaded above: only rows 1 and 2, staged and trashed, can be
    // restored.
    const bool restorable[] = {false, true, true, false, false, false};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(!parts(row).restore.isEmpty(), restorable[row]) << view->items().record(row)->appName;
        EXPECT_FALSE(parts(row).reveal.isEmpty()); // every record can be shown
        // Messages show for the states that are not final successes.
        EXPECT_EQ(!parts(row).message.isEmpty(), row != 2 && row != 3) << view->items().record(row)->appName;
    }
}

TEST_F(HistoryViewTest, RestoreOnlyAsksAboutItsRecord) {
    const KeltoRecord staged = journalRecord("staged", KeltoRecordState::staged);
    load({journalRecord("trashed", KeltoRecordState::trashed), staged});
    // Clicks the second row, so a view that always asked about the first record would fail the
    // check on the id.
    clickPart(view->list(), parts(1).restore);
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].id, staged.id);
    // Runs whatever the click may have queued. Without it, a restore still waiting in the queue
    // would be missed by the count of zero below.
    h.settle();
    const std::vector<std::string> calls = h.service->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "restore"), 0);
}

TEST(HistoryInWindow, RestoreGoesThroughTheWindowsDialog) {
    testing::RootHarness h;
    const KeltoRecord staged = journalRecord("staged", KeltoRecordState::staged);
    h.service->setJournal({staged});
    h.model->show(KeltoSection::history);
    h.settle();
    h.root->show();
    testing::settle();
    auto* view = qobject_cast<KeltoHistoryView*>(h.root->currentPanelWidget());
    ASSERT_NE(view, nullptr);
    // The fixture's parts() is not available here, so the closed row's layout is computed directly
    // from the record and the row's rectangle.
    const KeltoHistoryRowLayout restore =
        KeltoHistoryDelegate::layout(staged, false, rowRect(view->list(), 0));
    clickPart(view->list(), restore.restore);
    ASSERT_NE(h.root->dialog(), nullptr);
    EXPECT_EQ(h.root->dialog()->text(), "Restore this item?");
    ASSERT_TRUE(h.root->restoreRecord());
    EXPECT_EQ(h.root->restoreRecord()->id, staged.id);

    KeltoRecord restored = staged;
    restored.state = KeltoRecordState::restored;
    // Has to be scripted before the confirm button is clicked. It puts the restored record in the
    // journal as well as returning it, so the answer and a later load of the journal agree.
    h.service->onRestore([&](const Uuid& id) {
        EXPECT_EQ(id, staged.id);
        h.service->setJournal({restored});
        return restored;
    });
    h.root->dialog()->findChild<QPushButton*>("dialogConfirm")->click();
    h.settle();
    testing::settle();
    EXPECT_EQ(h.model->status(), "Restored to the original folder.");
    EXPECT_EQ(view->items().record(0)->state, KeltoRecordState::restored);
    // Uses the record the view now holds, not the local copy, to show that Restore is gone from
    // the row itself.
    EXPECT_TRUE(KeltoHistoryDelegate::layout(*view->items().record(0), false, rowRect(view->list(), 0))
                    .restore.isEmpty());
}

TEST_F(HistoryViewTest, ShowInFinderSelectsWhereTheItemIsOrOpensTheTrash) {
    KeltoRecord staged = journalRecord("staged", KeltoRecordState::staged);
    KeltoRecord stagedTrashed = journalRecord("moved-on", KeltoRecordState::staged);
    stagedTrashed.trashURL = historyTrashFiles.appending("moved-on");
    KeltoRecord gone = journalRecord("gone", KeltoRecordState::trashed);
    gone.trashURL = historyTrashFiles.appending("gone");
    const KeltoRecord skipped = journalRecord("skipped", KeltoRecordState::failed);
    // Decides each row's result. The first item is only in staging, so that is revealed; the
    // second is in both places, and the Trash wins; the third is in neither, so the Trash folder
    // is opened. The skipped item's original location is revealed although it is not listed here.
    present = {staged.stagedURL.path(), stagedTrashed.stagedURL.path(), stagedTrashed.trashURL->path()};
    load({staged, stagedTrashed, gone, skipped});

    for (int row = 0; row < 4; ++row) {
        clickPart(view->list(), parts(row).reveal);
    }
    // Four clicks give three reveals, in row order, and one opened folder.
    EXPECT_EQ(viewer->revealed,
              (std::vector<std::string>{staged.stagedURL.path(), stagedTrashed.trashURL->path(),
                                        skipped.originalURL.path()}));
    EXPECT_EQ(viewer->opened, std::vector<std::string>{historyTrashFiles.path()});
}

TEST_F(HistoryViewTest, TheOriginalLocationOpensAndClosesInPlace) {
    const KeltoRecord record = journalRecord("folder", KeltoRecordState::trashed);
    load({record, journalRecord("other", KeltoRecordState::trashed)});
    const int collapsed = rowRect(view->list(), 0).height();
    // Created after the load, so it counts only resets caused by opening and closing the row.
    QSignalSpy resets(&view->items(), &QAbstractItemModel::modelReset);

    clickPart(view->list(), parts(0).disclosure);
    // The height is compared at rest, and the next click is aimed with the resting layout, so the
    // motion must be over first.
    finishMotion();
    EXPECT_EQ(view->expandedRecords(), std::set<Uuid>{record.id});
    EXPECT_GT(rowRect(view->list(), 0).height(), collapsed);
    EXPECT_FALSE(parts(0).path.isEmpty());
    EXPECT_TRUE(parts(1).path.isEmpty());

    clickPart(view->list(), parts(0).disclosure);
    finishMotion();
    EXPECT_TRUE(view->expandedRecords().empty());
    EXPECT_EQ(rowRect(view->list(), 0).height(), collapsed);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(HistoryViewTest, AReloadedJournalUpdatesRowsByIdentity) {
    KeltoRecord first = journalRecord("first", KeltoRecordState::staged);
    const KeltoRecord second = journalRecord("second", KeltoRecordState::trashed);
    load({first, second});
    view->setExpanded(second.id, true);
    QSignalSpy resets(&view->items(), &QAbstractItemModel::modelReset);
    // Both spies start after the first load and the expansion, so the counts below belong to the
    // later loads.
    QSignalSpy changes(&view->items(), &QAbstractItemModel::dataChanged);

    first.state = KeltoRecordState::trashed;
    load({first, second});
    EXPECT_EQ(resets.count(), 0);
    // Only the first record differs, so one change is reported for two loaded records and the
    // unchanged row stays silent.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(view->items().record(0)->state, KeltoRecordState::trashed);

    // A new record replaces the rows; the expanded row stays expanded while it exists.
    load({journalRecord("new", KeltoRecordState::trashed), first, second});
    // The count runs on from the load before, which added nothing, so the one reset comes from the
    // new record.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(view->items().isExpanded(second.id));
    // The second record has moved from row 1 to row 2 and is still open there, because openness
    // follows the record's id and not its row.
    EXPECT_FALSE(parts(2).path.isEmpty());
}

} // namespace
} // namespace ostrel
