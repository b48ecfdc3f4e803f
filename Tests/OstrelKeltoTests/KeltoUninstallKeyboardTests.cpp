// The Uninstall section from the keyboard and through a screen reader: the application list in
// the window (Tab, arrows, Space, Enter into the details and Escape back), the facts each kind of
// row gives assistive technology, and the queue's rows and result button.

#include "KeltoModelHarness.hpp"
#include "KeltoRootHarness.hpp"
#include "KeltoSectionFixtures.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/RowList.hpp"
#include "Root/KeltoActionBar.hpp"
#include "Uninstall/KeltoAppDetail.hpp"
#include "Uninstall/KeltoApplicationItems.hpp"
#include "Uninstall/KeltoQueueView.hpp"
#include "Uninstall/KeltoUninstallList.hpp"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace ostrel::testing;

// May be null: Qt reports no focus widget while none of the application's windows is active, which
// is why key() checks first.
QWidget* focus() {
    return QApplication::focusWidget();
}

// Sends the key to whatever has the focus, as a real keyboard would, so focus in the wrong place
// shows up as a failing test. Without a focus widget the assertion records a fatal failure but
// leaves only this helper; the test itself goes on.
void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(focus(), nullptr);
    QTest::keyClick(focus(), key, modifiers);
}

/// The main window's root on the Uninstall section, shown and active.
struct UninstallKeys : ::testing::Test {
    RootHarness h;
    std::unique_ptr<KeltoIconCache> icons = plainIcons();

    // The order matters: the catalog is loaded before the window appears, and the window has to be
    // exposed and active before a widget in it can hold the focus that key() relies on.
    void show(std::vector<KeltoApplication> apps) {
        h.showUninstall(std::move(apps));
        h.root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.root.get()));
        QApplication::setActiveWindow(h.root.get());
        ModelHarness::deliver();
    }
    // Looked up on each call, so the fixture keeps no pointer of its own to a widget that the root
    // owns.
    KeltoUninstallList* uninstallList() const { return h.root->findChild<KeltoUninstallList*>(); }
    RowList* list() const { return uninstallList()->list(); }
    QModelIndex row(int number) const { return list()->model()->index(number, 0); }
    /// Tabs from the search field until the list has the focus.
    void tabIntoList() {
        uninstallList()->searchField()->setFocus(Qt::TabFocusReason);
        // The limit of 12 presses turns a list that cannot be reached by Tab into a failed
        // assertion instead of an endless loop.
        for (int press = 0; press < 12 && focus() != list(); ++press) {
            key(Qt::Key_Tab);
        }
        ASSERT_EQ(focus(), list());
    }
    QString barCount() const { return h.root->actionBar()->countText(); }
    // The button is found by its object name, which therefore has to stay in step with the action
    // bar.
    bool canUninstall() const { return h.root->findChild<QPushButton*>("barUninstall")->isEnabled(); }
};

TEST_F(UninstallKeys, TheListIsWalkedSelectedAndOpenedAndEscapeComesBackToTheRow) {
    const KeltoApplication atlas =
        fakeApplication("/Applications/Atlas.app", "Atlas", "com.example.atlas", 1);
    const KeltoApplication blender =
        fakeApplication("/Applications/Blender.app", "Blender", "org.blender", 2);
    const KeltoApplication cinder = fakeApplication("/Applications/Cinder.app", "Cinder", "com.example.c", 3);
    show({atlas, blender, cinder});
    tabIntoList();
    // The list takes the focus with its first row current and the ring around the whole row, not
    // around one of its controls.
    EXPECT_EQ(list()->currentIndex(), row(0));
    EXPECT_EQ(list()->focusRingAt(row(0)), RowList::rowFocusRing);

    // Down moves from Atlas to Blender, so Space selects the second application.
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    ModelHarness::deliver();
    EXPECT_EQ(h.model->selectedApps(), std::set<std::string>{keltoApplicationKey(blender.url)});
    EXPECT_EQ(barCount().toStdString(), "1 app selected");
    EXPECT_TRUE(canUninstall());
    // End goes to Cinder, which makes two selected. The second Space there takes Cinder back and
    // leaves Blender alone.
    key(Qt::Key_End);
    key(Qt::Key_Space);
    ModelHarness::deliver();
    EXPECT_EQ(h.model->selectedApps().size(), 2U);
    key(Qt::Key_Space);
    ModelHarness::deliver();
    EXPECT_EQ(h.model->selectedApps().size(), 1U);

    // Tab walks the row's controls: the select control, then the details button.
    key(Qt::Key_Up);
    // The current row is Blender again, the last application still selected, so pressing its
    // select control empties the selection and disables the uninstall button.
    key(Qt::Key_Tab);
    EXPECT_EQ(list()->focusedControl(), 0);
    key(Qt::Key_Space); // the select control does what Space on the row does
    ModelHarness::deliver();
    EXPECT_TRUE(h.model->selectedApps().empty());
    EXPECT_FALSE(canUninstall());
    // Left from the first control returns the ring to the row, so that Enter below acts on the row
    // itself.
    key(Qt::Key_Left);
    EXPECT_EQ(list()->focusedControl(), RowList::rowFocusRing);

    // Enter opens the details; Escape goes back to the list, on the row that opened them.
    const KeltoReview review = fakeReview("Uninstall Blender", {fakeBundleItem(blender)});
    // Queued twice because this test opens the details twice, first with Enter and later from the
    // details button.
    h.service->onReviewUninstall(FakeKeltoService::returning(review));
    h.service->onReviewUninstall(FakeKeltoService::returning(review));
    key(Qt::Key_Return);
    // The inspected application is set at once, before its review has arrived. The panel is
    // checked only after settle().
    EXPECT_EQ(h.model->inspectedURL(), blender.url);
    h.settle();
    ASSERT_EQ(h.root->panel(), KeltoPanel::appDetail);
    auto* detail = h.root->findChild<KeltoAppDetail*>();
    // The focus must have moved into the details, or the Escape below would go to some other
    // widget.
    ASSERT_TRUE(detail->isAncestorOf(focus()) || focus() == detail);
    key(Qt::Key_Escape);
    h.settle();
    EXPECT_EQ(h.root->panel(), KeltoPanel::home);
    EXPECT_FALSE(h.model->inspectedURL());
    EXPECT_EQ(focus(), list());
    // Coming back restores both the row and the place within it: the whole row here, and the
    // details button in the second round.
    EXPECT_EQ(list()->currentIndex(), row(1));
    EXPECT_EQ(list()->focusRingAt(row(1)), RowList::rowFocusRing);

    // From the details button the same way, and back on the details button.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    // Two tabs from the row: control 0 selects the application and control 1 opens its details.
    ASSERT_EQ(list()->focusedControl(), 1);
    key(Qt::Key_Space);
    h.settle();
    ASSERT_EQ(h.root->panel(), KeltoPanel::appDetail);
    key(Qt::Key_Escape);
    h.settle();
    EXPECT_EQ(focus(), list());
    EXPECT_EQ(list()->focusRingAt(row(1)), 1);
}

TEST_F(UninstallKeys, EscapeFindsTheRowAgainInACatalogReadAnew) {
    const KeltoApplication blender =
        fakeApplication("/Applications/Blender.app", "Blender", "org.blender", 2);
    const KeltoApplication cinder = fakeApplication("/Applications/Cinder.app", "Cinder", "com.example.c", 3);
    show({blender, cinder});
    tabIntoList();
    const KeltoReview open = fakeReview(
        "Uninstall Cinder",
        {fakeBundleItem(cinder, 1000, std::string("Close this app and its helpers, then analyze again."))});
    // Three reviews are taken in turn: one opens the details, one serves the check before closing,
    // and the last, which no longer carries the reason, follows the close.
    h.service->onReviewUninstall(FakeKeltoService::returning(open));
    h.service->onReviewUninstall(FakeKeltoService::returning(open));
    h.service->onReviewUninstall(
        FakeKeltoService::returning(fakeReview("Uninstall Cinder", {fakeBundleItem(cinder)})));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    h.settle();
    ASSERT_EQ(h.root->panel(), KeltoPanel::appDetail);
    h.model->closeDetailApp(); // closed: the catalog is to be read again when the list comes back
    h.settle();
    ASSERT_TRUE(h.model->catalogNeedsRefresh());
    ASSERT_EQ(h.root->panel(), KeltoPanel::appDetail);

    const KeltoApplication atlas =
        fakeApplication("/Applications/Atlas.app", "Atlas", "com.example.atlas", 1);
    // Set before Escape, because leaving the details starts the new reading. Atlas now comes first
    // and moves Cinder from row 1 to row 2, so restoring the old row number would land on Blender.
    h.catalog({atlas, blender, cinder});
    key(Qt::Key_Escape);
    h.settle();
    ASSERT_EQ(h.root->panel(), KeltoPanel::home);
    ASSERT_EQ(list()->model()->rowCount(), 3);
    EXPECT_EQ(focus(), list());
    EXPECT_EQ(list()->currentIndex(), row(2));
    EXPECT_EQ(list()->focusRingAt(row(2)), RowList::rowFocusRing);
}

/// The list alone over a catalog, as a screen reader finds it.
struct UninstallAccess : ::testing::Test {
    // The order of the members matters: the view uses the model and the icons and, being declared
    // last, is destroyed before them.
    ModelHarness h;
    std::unique_ptr<KeltoIconCache> icons = plainIcons();
    std::unique_ptr<KeltoUninstallList> view;

    // Sizes have to be put into h.measured before this call, since it loads the catalog, lets the
    // work finish and only then builds the view.
    void show(std::vector<KeltoApplication> apps, std::vector<KeltoAppShortcut> shortcuts = {}) {
        KeltoCatalog catalog;
        catalog.applications = std::move(apps);
        catalog.shortcuts = std::move(shortcuts);
        h.service->onApplications(FakeKeltoService::returning(catalog));
        h.model->show(KeltoSection::uninstall);
        h.settle();
        view = std::make_unique<KeltoUninstallList>(*h.model, icons.get());
        view->resize(900, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QApplication::setActiveWindow(view.get());
    }
    // Qt's accessibility cache owns the interface, so callers do not delete it and must not use it
    // after the widget is gone.
    QAccessibleInterface* list() const { return QAccessible::queryAccessibleInterface(view->list()); }
    QAccessibleInterface* row(int number) const { return list()->child(number); }
    static std::string text(QAccessibleInterface* iface, QAccessible::Text which = QAccessible::Name) {
        return iface->text(which).toStdString();
    }
    // Goes through the accessibility interface instead of a key or a click, then delivers what is
    // pending so that the next check sees the result.
    static void act(QAccessibleInterface* iface, const QString& action) {
        iface->actionInterface()->doAction(action);
        ModelHarness::deliver();
    }
};

TEST_F(UninstallAccess, AnApplicationRowSaysWhatItShowsAndActsAsItsClicks) {
    KeltoApplication blender = fakeApplication("/Applications/Blender.app", "Blender", "org.blender", 1);
    blender.version = "4.2";
    KeltoApplication open = fakeApplication("/Applications/Cinder.app", "Cinder", "com.example.cinder", 2);
    open.running = true;
    KeltoApplication safari = fakeApplication("/Applications/Safari.app", "Safari", "com.apple.Safari", 3);
    safari.version = "18.1";
    // Blender alone gets a size, so the other two rows read "Size unavailable" once loading has
    // finished.
    h.measured.insert_or_assign(blender.url, KeltoSizeEstimate(2'000'000, true));
    show({blender, open, safari});
    ASSERT_EQ(list()->role(), QAccessible::List);
    ASSERT_EQ(list()->childCount(), 3);

    // Every text the row shows after the name, in reading order.
    EXPECT_EQ(text(row(0)), "Blender");
    EXPECT_EQ(text(row(0), QAccessible::Description), "4.2, 2 MB");
    // The parts keep a fixed order: the version, a note if there is one, then the size. The "1.0"
    // is the version the fake gives when a test sets none.
    EXPECT_EQ(text(row(1), QAccessible::Description), "1.0, App is open, Size unavailable");
    EXPECT_EQ(text(row(2), QAccessible::Description), "18.1, Protected, Size unavailable");

    QAccessibleInterface* blenderRow = row(0);
    EXPECT_TRUE(blenderRow->state().checkable);
    EXPECT_FALSE(blenderRow->state().checked);
    ASSERT_EQ(blenderRow->childCount(), 2);
    // Both interfaces are kept across the actions below and asked again, so they have to report
    // the current state and not the one at the time of the lookup.
    QAccessibleInterface* select = blenderRow->child(0);
    QAccessibleInterface* details = blenderRow->child(1);
    EXPECT_EQ(text(select), "Select Blender");
    EXPECT_EQ(text(details), "Details for Blender");
    // The order counts here: the row's own toggle and press come first, followed by one action
    // named after each control.
    EXPECT_EQ(
        blenderRow->actionInterface()->actionNames(),
        (QStringList{QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction(),
                     "Select Blender", "Details for Blender"}));

    act(blenderRow, QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(h.model->selectedApps(), std::set<std::string>{keltoApplicationKey(blender.url)});
    EXPECT_TRUE(blenderRow->state().checked);
    EXPECT_EQ(text(select), "Deselect Blender");
    EXPECT_TRUE(select->state().checked);
    // Pressing the select control undoes what toggling the row did, so both ways work on the same
    // selection.
    act(select, QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(h.model->selectedApps().empty());

    // A protected application cannot be selected, but its details open.
    QAccessibleInterface* safariRow = row(2);
    EXPECT_FALSE(safariRow->state().checkable);
    EXPECT_TRUE(safariRow->child(0)->state().disabled);
    // Toggling and selecting are left out of the names instead of being offered without effect.
    // Press stays, because it opens the details.
    EXPECT_EQ(safariRow->actionInterface()->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), "Details for Safari"}));
    h.service->onReviewUninstall(
        FakeKeltoService::returning(fakeReview("Uninstall Safari", {fakeBundleItem(safari)})));
    act(safariRow, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(h.model->inspectedURL(), safari.url);
    h.settle();
    EXPECT_TRUE(h.model->isUninstallDetails());

    // While work runs, Space changes nothing, as a click does not.
    h.model->back();
    // No settle() follows, so the search is still running when the toggle is tried.
    h.model->findApps();
    ASSERT_TRUE(h.model->working());
    act(row(0), QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(h.model->selectedApps().empty());
}

TEST_F(UninstallAccess, TheShortcutGroupOpensFromItsRowAndItsShortcutsOnlySayTheyStay) {
    show({fakeApplication("/Applications/Atlas.app", "Atlas")},
         {{Url::file("/Applications/Hollow Knight.app"), "Steam"},
          {Url::file("/Applications/Celeste.app"), "Epic"}});
    // One application and the closed group make two rows. Opening the group adds its two shortcuts
    // for a total of four, and closing it returns to two.
    ASSERT_EQ(list()->childCount(), 2);
    QAccessibleInterface* group = row(1);
    EXPECT_EQ(text(group), "Game shortcuts · 2");
    EXPECT_FALSE(group->state().checkable);
    ASSERT_EQ(group->childCount(), 1);
    EXPECT_TRUE(group->child(0)->state().expandable);
    EXPECT_TRUE(group->child(0)->state().collapsed);

    // Enter on the group row opens it, and the keyboard stays on the group.
    view->list()->setFocus(Qt::TabFocusReason);
    // The keyboard starts on the Atlas row, so one Down reaches the group.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_EQ(list()->childCount(), 4);
    EXPECT_EQ(view->list()->currentIndex().row(), 1);
    EXPECT_TRUE(row(1)->child(0)->state().expanded);
    QAccessibleInterface* shortcut = row(2);
    // The shortcuts keep the order of the catalog, so Hollow Knight stays ahead of Celeste.
    EXPECT_EQ(text(shortcut), "Hollow Knight");
    EXPECT_EQ(text(shortcut, QAccessible::Description), "Steam shortcut · kept");
    // The row offers no control and no action, yet the keyboard must still be able to stop on it
    // so that its text can be heard; the Down below checks this.
    EXPECT_EQ(shortcut->childCount(), 0);
    EXPECT_TRUE(shortcut->actionInterface()->actionNames().isEmpty());
    key(Qt::Key_Down);
    EXPECT_EQ(view->list()->currentIndex().row(), 2);

    // The disclosure closes it again, and the focus stays on it.
    key(Qt::Key_Up);
    // The disclosure is the group's only control, so Right from the row reaches it as control 0.
    key(Qt::Key_Right);
    key(Qt::Key_Space);
    EXPECT_EQ(list()->childCount(), 2);
    EXPECT_EQ(view->list()->focusRingAt(view->list()->model()->index(1, 0)), 0);
}

TEST(QueueKeys, TheRowsAndTheirResultButtonsAreReachedAndHeard) {
    ModelHarness h;
    const std::unique_ptr<KeltoIconCache> icons = plainIcons();
    const KeltoApplication atlas = fakeApplication("/Applications/Atlas.app", "Atlas", "com.example.a", 1);
    const KeltoApplication blender =
        fakeApplication("/Applications/Blender.app", "Blender", "com.example.b", 2);
    const KeltoReview review = fakeReview("Uninstall Atlas", {fakeBundleItem(atlas)});
    // The answers are used in queue order. Atlas gets a review and an execution, while Blender
    // gets a review that fails and no execution, because a refused application is kept and nothing
    // of it is removed.
    h.service->onReviewUninstall(FakeKeltoService::returning(review));
    h.service->onExecute([review](const FakeExecuteCall&, const StorageCancellation&) {
        return std::vector<KeltoRecord>{fakeRecord(review.items[0], KeltoRecordState::trashed)};
    });
    const char* refusal = "The app changed after it was selected. Select it again.";
    h.service->onReviewUninstall(FakeKeltoService::failing<KeltoReview>(refusal));
    h.showUninstall({atlas, blender});
    h.model->toggleAppURL(atlas.url);
    h.model->toggleAppURL(blender.url);
    h.model->startUninstallQueue(true);
    // The queue has finished before the view is built, so the rows show their results from the
    // start.
    h.settle();
    // Declared after the model and the icons it uses, so it is destroyed before them.
    KeltoQueueView view(*h.model, icons.get());
    view.resize(900, 620);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::setActiveWindow(&view);
    ModelHarness::deliver();

    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(view.list());
    ASSERT_EQ(rows->childCount(), 2);
    EXPECT_EQ(rows->child(0)->text(QAccessible::Name).toStdString(), "Atlas");
    EXPECT_EQ(rows->child(0)->text(QAccessible::Description).toStdString(), "Done");
    // A row that is done has no result button; the kept row has one, because it carries a reason
    // to read.
    EXPECT_EQ(rows->child(0)->childCount(), 0);
    QAccessibleInterface* kept = rows->child(1);
    EXPECT_EQ(kept->text(QAccessible::Description).toStdString(), std::string("Kept, ") + refusal);
    ASSERT_EQ(kept->childCount(), 1);
    EXPECT_EQ(kept->child(0)->text(QAccessible::Name).toStdString(), "Result for Blender");

    // Back from the finished queue's buttons to the first row, which has no control, and out again.
    view.findChild<QWidget*>("queueHistory")->setFocus(Qt::TabFocusReason);
    // Tabbing back enters the list at row 0 with the ring on the whole row. One Tab from there
    // leaves it again, as the Atlas row has no control to stop on.
    key(Qt::Key_Backtab);
    ASSERT_EQ(focus(), view.list());
    EXPECT_EQ(view.list()->focusRingAt(view.list()->model()->index(0, 0)), RowList::rowFocusRing);
    key(Qt::Key_Tab);
    EXPECT_EQ(focus()->objectName().toStdString(), "queueHistory");
    // Returns to the list on the Atlas row, so that the Down below reaches Blender.
    key(Qt::Key_Backtab);

    // The result button opens the result; Escape closes it and the focus is on the button again.
    key(Qt::Key_Down);
    key(Qt::Key_Tab);
    ASSERT_EQ(view.list()->focusedControl(), 0);
    key(Qt::Key_Space);
    ASSERT_NE(view.infoPopover(), nullptr);
    EXPECT_TRUE(view.infoPopover()->isVisible());
    EXPECT_EQ(view.info()->id(), blender.url.path());
    // Sent to the popover directly and not through key(), which would pick whatever widget has the
    // focus.
    QTest::keyClick(view.infoPopover(), Qt::Key_Escape);
    EXPECT_FALSE(view.info());
    EXPECT_EQ(focus(), view.list());
    // Ring 0 on row 1 is the result button that opened the popover.
    EXPECT_EQ(view.list()->focusRingAt(view.list()->model()->index(1, 0)), 0);

    // The press action has to open the same result without any key or focus step before it.
    kept->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(view.info());
    EXPECT_EQ(view.info()->id(), blender.url.path());
    view.infoPopover()->close();
}

} // namespace
} // namespace ostrel
