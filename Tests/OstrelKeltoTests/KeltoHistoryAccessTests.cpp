// History from the keyboard and through a screen reader: Tab and the arrows through the rows and
// their controls, the restore dialog and back, and the accessible rows with their texts, actions
// and the disclosure's state.

#include "KeltoHistoryFixture.hpp"
#include "KeltoRootHarness.hpp"
#include "Look/KeltoSectionTexts.hpp"
#include "Root/KeltoRoot.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace ostrel {
namespace {

using testing::HistoryViewTest;
using testing::journalRecord;

const std::string stagedMessage = "The item stays in staging; restore it or move it to the Trash yourself.";
const std::string skippedMessage = "The item changed after review. Original retained.";

QWidget* focus() {
    return QApplication::focusWidget();
}

void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the focus for " << key;
    QTest::keyClick(target, key, modifiers);
}

QString pressAction() {
    return QAccessibleActionInterface::pressAction();
}

/// The main window on History with a staged record (it can be restored) above a skipped one, the
/// focus on the header's last control.
struct HistoryInTheWindow : ::testing::Test {
    testing::RootHarness h;
    KeltoRecord staged = journalRecord("staged", KeltoRecordState::staged, 2'000'000, stagedMessage);
    KeltoRecord skipped = journalRecord("skipped", KeltoRecordState::failed, 5'000, skippedMessage);
    KeltoHistoryView* view = nullptr;
    RowList* list = nullptr;

    void SetUp() override {
        h.service->setJournal({staged, skipped});
        h.model->show(KeltoSection::history);
        h.settle();
        h.root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.root.get()));
        QApplication::setActiveWindow(h.root.get());
        view = h.root->findChild<KeltoHistoryView*>();
        list = h.root->findChild<RowList*>("historyList");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->model()->rowCount(), 2);
        h.root->findChild<QToolButton*>("helpButton")->setFocus(Qt::OtherFocusReason);
    }
    QModelIndex row(int number) const { return list->model()->index(number, 0); }
    /// What the window manager does once a dialog has closed: its window is active again.
    void backToTheWindow() {
        testing::settle();
        QApplication::setActiveWindow(h.root.get());
    }
    void restoresTo(KeltoRecordState state) {
        h.service->onRestore([this, state](const Uuid& id) {
            KeltoRecord restored = id == staged.id ? staged : skipped;
            restored.state = state;
            h.service->setJournal({restored, skipped});
            return restored;
        });
    }
};

TEST_F(HistoryInTheWindow, TheKeyboardWalksFromTheHeaderThroughEachRowsControlsAndOut) {
    key(Qt::Key_Tab);
    ASSERT_EQ(focus(), list);
    EXPECT_EQ(list->currentIndex(), row(0));
    EXPECT_EQ(list->focusRingAt(row(0)), RowList::rowFocusRing);

    key(Qt::Key_Tab); // the disclosure
    EXPECT_EQ(list->focusRingAt(row(0)), 0);
    key(Qt::Key_Space);
    EXPECT_TRUE(view->items().isExpanded(staged.id));

    key(Qt::Key_Tab); // Restore
    EXPECT_EQ(list->focusRingAt(row(0)), 1);
    key(Qt::Key_Return);
    testing::settle(); // the dialog's window becomes the active one
    QMessageBox* dialog = h.root->dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isAncestorOf(focus()));
    EXPECT_EQ(dialog->text(), "Restore this item?");
    ASSERT_TRUE(h.root->restoreRecord());
    EXPECT_EQ(h.root->restoreRecord()->id, staged.id);
    // Return would restore, Escape cancels: and the focus is back on Restore.
    EXPECT_EQ(dialog->defaultButton(), dialog->findChild<QPushButton*>("dialogConfirm"));
    key(Qt::Key_Escape);
    backToTheWindow();
    EXPECT_EQ(h.root->dialog(), nullptr);
    EXPECT_FALSE(h.root->restoreRecord());
    ASSERT_EQ(focus(), list);
    EXPECT_TRUE(list->focusVisible());
    EXPECT_EQ(list->focusRingAt(row(0)), 1);

    // The next row has no Restore: Tab goes from its disclosure to Show in Finder.
    key(Qt::Key_Down);
    EXPECT_EQ(list->currentIndex(), row(1));
    EXPECT_EQ(list->focusRingAt(row(1)), RowList::rowFocusRing);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    EXPECT_EQ(list->focusRingAt(row(1)), 1);
    key(Qt::Key_Return);
    EXPECT_EQ(h.viewer->revealed, std::vector<Url>{skipped.originalURL});
    key(Qt::Key_Up);
    EXPECT_EQ(list->currentIndex(), row(0));

    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab); // past Show in Finder: out of the list
    ASSERT_NE(focus(), nullptr);
    EXPECT_FALSE(view->isAncestorOf(focus()));
    key(Qt::Key_Backtab);
    EXPECT_EQ(focus(), list);
    EXPECT_EQ(list->focusRingAt(row(0)), 2);

    h.settle();
    const std::vector<std::string> calls = h.service->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "restore"), 0);
}

TEST_F(HistoryInTheWindow, AScreenReadersRestoreOpensTheDialogAndReturnConfirmsIt) {
    restoresTo(KeltoRecordState::restored);
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(list)->child(0);
    ASSERT_NE(first, nullptr);
    first->actionInterface()->doAction(QStringLiteral("Restore"));
    testing::settle();
    ASSERT_NE(h.root->dialog(), nullptr);
    ASSERT_TRUE(h.root->dialog()->isAncestorOf(focus()));
    EXPECT_EQ(h.root->restoreRecord()->id, staged.id);

    key(Qt::Key_Return);
    h.settle();
    testing::settle();
    EXPECT_EQ(h.root->dialog(), nullptr);
    EXPECT_EQ(h.model->status(), "Restored to the original folder.");
    EXPECT_EQ(view->items().record(0)->state, KeltoRecordState::restored);
    // The restored row has no Restore any more, for the keyboard or a screen reader.
    EXPECT_EQ(first->childCount(), 2);
    EXPECT_FALSE(first->actionInterface()->actionNames().contains(QStringLiteral("Restore")));
}

TEST_F(HistoryViewTest, AScreenReaderHearsTheTextsEachRowShowsAndItsControls) {
    const KeltoRecord staged = journalRecord("Editor", KeltoRecordState::staged, 1'200'000, stagedMessage);
    // A trashed record's message is not shown, so it is not read either.
    const KeltoRecord trashed = journalRecord("Notes", KeltoRecordState::trashed, 0, "Moved.");
    const KeltoRecord skipped = journalRecord("Player", KeltoRecordState::failed, 512, skippedMessage);
    load({staged, trashed, skipped});
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(view->list());
    ASSERT_EQ(rows->childCount(), 3);

    struct Case {
        const KeltoRecord& record;
        QString texts; // before the footer
        QStringList controls;
    };
    const QStringList all{"Original location", "Restore", "Show in Finder"};
    const Case cases[] = {
        {staged, QStringLiteral("Cache, Recovery available, ") + QString::fromStdString(stagedMessage), all},
        {trashed, QStringLiteral("Cache, In Trash"), all},
        {skipped,
         QStringLiteral("Cache, Skipped, ") + QString::fromStdString(skippedMessage),
         {"Original location", "Show in Finder"}},
    };
    for (int at = 0; at < 3; ++at) {
        const Case& expected = cases[at];
        QAccessibleInterface* row = rows->child(at);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), QString::fromStdString(expected.record.appName));
        EXPECT_EQ(row->text(QAccessible::Description),
                  expected.texts + QStringLiteral(", ") + keltoRecordFooter(expected.record));
        QStringList controls;
        for (int control = 0; control < row->childCount(); ++control) {
            controls << row->child(control)->text(QAccessible::Name);
        }
        EXPECT_EQ(controls, expected.controls) << at;
    }
    EXPECT_TRUE(rows->child(1)->text(QAccessible::Description).contains(QStringLiteral("0 B")));
}

TEST_F(HistoryViewTest, TheDisclosureOpensForAScreenReaderAndTheRowThenReadsTheOriginalLocation) {
    const KeltoRecord staged = journalRecord("Editor", KeltoRecordState::staged, 1'200'000, stagedMessage);
    load({staged});
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(view->list())->child(0);
    QAccessibleInterface* disclosure = row->child(0);
    const QString path = QString::fromStdString(staged.originalURL.path());
    EXPECT_EQ(disclosure->role(), QAccessible::Button);
    EXPECT_TRUE(disclosure->state().expandable);
    EXPECT_TRUE(disclosure->state().collapsed);
    EXPECT_FALSE(row->text(QAccessible::Description).contains(path));

    disclosure->actionInterface()->doAction(pressAction());
    EXPECT_TRUE(disclosure->state().expanded);
    EXPECT_FALSE(disclosure->state().collapsed);
    EXPECT_EQ(view->expandedRecords(), std::set<Uuid>{staged.id});
    // Read in the row's order: after the message, before the size and date.
    EXPECT_TRUE(
        row->text(QAccessible::Description)
            .endsWith(QStringLiteral(", ") + path + QStringLiteral(", ") + keltoRecordFooter(staged)));

    // The row's own actions are its controls'.
    row->actionInterface()->doAction(QStringLiteral("Original location"));
    EXPECT_TRUE(view->expandedRecords().empty());
    EXPECT_TRUE(disclosure->state().collapsed);
    row->actionInterface()->doAction(QStringLiteral("Restore"));
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].id, staged.id);
    row->child(2)->actionInterface()->doAction(pressAction());
    EXPECT_EQ(viewer->opened, std::vector<std::string>{testing::historyTrashFiles.path()});
}

} // namespace
} // namespace ostrel
