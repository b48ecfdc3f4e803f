#include "KeltoModelHarness.hpp"
#include "KeltoSectionFixtures.hpp"
#include "OstrelKelto/KeltoHistoryItems.hpp"
#include "OstrelKelto/KeltoHistoryView.hpp"
#include "OstrelKelto/KeltoSectionLook.hpp"
#include "TestSupport/Gallery.hpp"

#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::clickPart;
using testing::FakeFileViewer;
using testing::journalRecord;
using testing::ModelHarness;
using testing::rowRect;

const Url trashFiles = Url::file("/home/user/.local/share/Trash/files");

struct HistoryViewTest : ::testing::Test {
    ModelHarness h;
    std::shared_ptr<FakeFileViewer> viewer = std::make_shared<FakeFileViewer>();
    std::set<std::string> present; // the paths where an item is
    std::unique_ptr<KeltoHistoryView> view;

    void SetUp() override {
        KeltoHistoryView::Reveal reveal{viewer, trashFiles,
                                        [this](const Url& url) { return present.count(url.path()) != 0; }};
        view = std::make_unique<KeltoHistoryView>(*h.model, reveal);
        view->resize(900, 700);
        view->show();
        testing::settle();
    }
    void load(std::vector<KeltoRecord> records) {
        h.service->setJournal(std::move(records));
        h.model->loadHistory();
        h.settle();
        testing::settle();
    }
    KeltoHistoryRowLayout parts(int row) const {
        const KeltoRecord& record = *view->items().record(row);
        return KeltoHistoryDelegate::layout(record, view->items().isExpanded(record.id),
                                            rowRect(view->list(), row));
    }
    QWidget* shown() const { return view->findChild<QStackedWidget*>()->currentWidget(); }
};

TEST_F(HistoryViewTest, AnEmptyJournalShowsThePlaceholderUntilRecordsArrive) {
    ASSERT_EQ(shown()->objectName(), "historyPlaceholder");
    auto* placeholder = static_cast<KeltoUnavailableView*>(shown());
    EXPECT_EQ(placeholder->title(), "Your cleanup history");
    EXPECT_EQ(placeholder->description(), "Moved items and available restores appear here.");

    load({journalRecord("b", KeltoRecordState::trashed), journalRecord("a", KeltoRecordState::failed)});
    EXPECT_EQ(shown(), view->list());
    EXPECT_EQ(view->list()->model()->rowCount(), 2);
    EXPECT_EQ(view->items().record(0)->appName, "b"); // the service's order, newest first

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
    const bool restorable[] = {false, true, true, false, false, false};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(!parts(row).restore.isEmpty(), restorable[row]) << view->items().record(row)->appName;
        EXPECT_FALSE(parts(row).reveal.isEmpty()); // every record can be shown
        // Messages show for the states that are not final successes.
        EXPECT_EQ(!parts(row).message.isEmpty(), row != 2 && row != 3) << view->items().record(row)->appName;
    }
}

TEST_F(HistoryViewTest, RestoreAsksFirstAndOnlyTheDialogsRestoreButtonRestores) {
    const KeltoRecord staged = journalRecord("staged", KeltoRecordState::staged);
    load({staged});
    clickPart(view->list(), parts(0).restore);
    QMessageBox* dialog = view->restoreDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->text(), "Restore this item?");
    EXPECT_EQ(dialog->informativeText(),
              "Restore to:\n/home/user/Library/Caches/staged\n\nExisting files will be kept.");
    ASSERT_TRUE(view->pendingRestore());
    EXPECT_EQ(view->pendingRestore()->id, staged.id);

    dialog->findChild<QPushButton*>("restoreCancel")->click();
    testing::settle();
    EXPECT_FALSE(view->pendingRestore());
    h.settle();
    const std::vector<std::string> before = h.service->calls();
    EXPECT_EQ(std::count(before.begin(), before.end(), "restore"), 0);

    KeltoRecord restored = staged;
    restored.state = KeltoRecordState::restored;
    h.service->onRestore([&](const Uuid& id) {
        EXPECT_EQ(id, staged.id);
        h.service->setJournal({restored});
        return restored;
    });
    clickPart(view->list(), parts(0).restore);
    ASSERT_NE(view->restoreDialog(), nullptr);
    view->restoreDialog()->findChild<QPushButton*>("restoreConfirm")->click();
    h.settle();
    testing::settle();
    EXPECT_FALSE(view->pendingRestore());
    EXPECT_EQ(h.model->status(), "Restored to the original folder.");
    EXPECT_EQ(view->items().record(0)->state, KeltoRecordState::restored);
    EXPECT_TRUE(parts(0).restore.isEmpty());
}

TEST_F(HistoryViewTest, ShowInFinderSelectsWhereTheItemIsOrOpensTheTrash) {
    KeltoRecord staged = journalRecord("staged", KeltoRecordState::staged);
    KeltoRecord stagedTrashed = journalRecord("moved-on", KeltoRecordState::staged);
    stagedTrashed.trashURL = trashFiles.appending("moved-on");
    KeltoRecord gone = journalRecord("gone", KeltoRecordState::trashed);
    gone.trashURL = trashFiles.appending("gone");
    const KeltoRecord skipped = journalRecord("skipped", KeltoRecordState::failed);
    present = {staged.stagedURL.path(), stagedTrashed.stagedURL.path(), stagedTrashed.trashURL->path()};
    load({staged, stagedTrashed, gone, skipped});

    for (int row = 0; row < 4; ++row) {
        clickPart(view->list(), parts(row).reveal);
    }
    EXPECT_EQ(viewer->revealed,
              (std::vector<std::string>{staged.stagedURL.path(), stagedTrashed.trashURL->path(),
                                        skipped.originalURL.path()}));
    EXPECT_EQ(viewer->opened, std::vector<std::string>{trashFiles.path()});
}

TEST_F(HistoryViewTest, TheOriginalLocationOpensAndClosesInPlace) {
    const KeltoRecord record = journalRecord("folder", KeltoRecordState::trashed);
    load({record, journalRecord("other", KeltoRecordState::trashed)});
    const int collapsed = rowRect(view->list(), 0).height();
    QSignalSpy resets(&view->items(), &QAbstractItemModel::modelReset);

    clickPart(view->list(), parts(0).disclosure);
    testing::settle();
    EXPECT_EQ(view->expandedRecords(), std::set<Uuid>{record.id});
    EXPECT_GT(rowRect(view->list(), 0).height(), collapsed);
    EXPECT_FALSE(parts(0).path.isEmpty());
    EXPECT_TRUE(parts(1).path.isEmpty());

    clickPart(view->list(), parts(0).disclosure);
    testing::settle();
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
    QSignalSpy changes(&view->items(), &QAbstractItemModel::dataChanged);

    first.state = KeltoRecordState::trashed;
    load({first, second});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(view->items().record(0)->state, KeltoRecordState::trashed);

    // A new record replaces the rows; the expanded row stays expanded while it exists.
    load({journalRecord("new", KeltoRecordState::trashed), first, second});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(view->items().isExpanded(second.id));
    EXPECT_FALSE(parts(2).path.isEmpty());
}

} // namespace
} // namespace ostrel
