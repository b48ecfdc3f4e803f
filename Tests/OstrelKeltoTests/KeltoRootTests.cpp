// The main window's root over the real model: panels, sidebar, header, the review list updated in
// place, the action bar, dialogs, the details popover and the bundle drop.

#include "CleanUp/KeltoCleanupViews.hpp"
#include "CleanUp/KeltoReviewComponents.hpp"
#include "KeltoRootHarness.hpp"
#include "Look/KeltoAppIcon.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/Symbols.hpp"
#include "Root/KeltoActionBar.hpp"
#include "TestSupport/QtWait.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace ostrel::testing;

// Gives a std::string, which compares with a char literal and which gtest prints as readable text
// on a failure.
std::string str(const QString& text) {
    return text.toStdString();
}

// Needs an open review, since it walks the list's current rows; an id without a row gives null,
// which callers must rule out before using the result.
KeltoReviewItem* rowOf(KeltoRoot& root, const Uuid& id) {
    for (KeltoReviewItem* row : root.reviewList()->rows()) {
        if (row->item().id == id) {
            return row;
        }
    }
    return nullptr;
}

// Plays a drag of local files onto the middle of the root by handing it the enter and the drop
// events directly, with no window system in between. sendEvent returns only after the handler has
// run, so the mime data and both events can live on the stack. Returns whether the drop was
// accepted.
bool sendDrop(KeltoRoot& root, const std::vector<QString>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    data.setUrls(urls);
    const QPoint at(root.width() / 2, root.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&root, &enter);
    const bool entered = enter.isAccepted();
    // Sent even when the enter was refused, so the drop handler has to decide for itself, and both
    // answers must agree.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&root, &drop);
    EXPECT_EQ(entered, drop.isAccepted());
    return drop.isAccepted();
}

TEST(KeltoRootTests, CleanUpRunsFromTheCardThroughProgressToTheReview) {
    RootHarness h;
    KeltoRoot& root = *h.root;
    EXPECT_EQ(root.panel(), KeltoPanel::home);
    EXPECT_EQ(str(root.headerTitle()), "Clean Up");
    EXPECT_FALSE(root.backButton()->isVisibleTo(&root));
    EXPECT_FALSE(root.actionBar()->isVisibleTo(&root));

    // The answer is scripted before the click, because the click already starts the work that will
    // ask for it.
    h.service->onReviewCleanup(FakeKeltoService::returning(fakeReview(
        "App Cleanup", {fakeItem("/home/user/Library/Caches/a"), fakeItem("/home/user/Library/Logs/a")})));
    root.cleanupHome()->cards()[0]->click();
    // The model is working as soon as the click returns, but the window follows only once its
    // changes are delivered, hence the deliver() before the panel is checked.
    ASSERT_TRUE(h.model->working());
    h.deliver();
    EXPECT_EQ(root.panel(), KeltoPanel::progress);
    EXPECT_EQ(str(root.progress()->text()), "Analyzing app caches…");
    EXPECT_TRUE(root.progress()->cancelButton()->isVisibleTo(&root));
    EXPECT_FALSE(root.statusShown());
    // While the model works no section can be chosen, so the review cannot lose its place half
    // way; the settings stay within reach.
    for (KeltoSection section : allKeltoSections) {
        EXPECT_FALSE(root.sectionButton(section)->isEnabled());
    }
    EXPECT_TRUE(root.settingsButton()->isEnabled());

    // Runs the waiting analysis to its end, and the window swaps progress for the review.
    h.settle();
    EXPECT_EQ(root.panel(), KeltoPanel::review);
    EXPECT_EQ(str(root.headerTitle()), "App Cleanup");
    EXPECT_TRUE(root.backButton()->isVisibleTo(&root));
    EXPECT_EQ(root.reviewList()->rows().size(), 2u);
    EXPECT_EQ(str(root.reviewList()->tile(KeltoDisposition::removable)->countText()), "· 2 items");
    EXPECT_EQ(root.actionBar()->kind(), KeltoActionBarKind::move);
    // A new review starts with nothing checked, so the button is disabled and its text has no
    // number.
    EXPECT_FALSE(root.actionBar()->moveButton()->isEnabled());
    EXPECT_EQ(str(root.actionBar()->moveButton()->text()), "Move to Trash");
    for (KeltoSection section : allKeltoSections) {
        EXPECT_TRUE(root.sectionButton(section)->isEnabled());
    }

    root.backButton()->click();
    h.deliver();
    EXPECT_EQ(root.panel(), KeltoPanel::home);
    // By now the home, progress and review panels have all been shown, so a symbol name that one
    // of them got wrong would be listed here.
    EXPECT_TRUE(unknownSymbolRequests().empty());
}

TEST(KeltoRootTests, SizesAndChecksUpdateTheRowsInPlace) {
    RootHarness h;
    std::vector<KeltoCandidate> items = manyItems(12);
    // In manyItems(12) the items at 0, 3, 6 and 9 have no size. Each gets 4000 bytes here as the
    // result its later measurement will give.
    for (const KeltoCandidate& item : items) {
        if (!item.sizeKnown) {
            h.measured.insert_or_assign(item.url, KeltoSizeEstimate(4000, true));
        }
    }
    // The last argument stops before the measuring, which leaves the sizes pending so that the
    // rows can be seen in both states.
    h.openCleanup(items, false, false);
    KeltoReviewList& list = *h.root->reviewList();
    // A copy of the pointers, not a reference to the list's own vector: comparing it later with
    // rows() proves that the same widgets are still in use.
    const std::vector<KeltoReviewItem*> rows = list.rows();
    ASSERT_EQ(rows.size(), items.size());
    KeltoReviewItem* pending = rowOf(*h.root, items[0].id);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(str(pending->sizeText()), "Calculating…");
    // The size's fixed width holds every size text whole, the sentences among them.
    auto* size = pending->findChild<ElidedLabel*>(QStringLiteral("itemSize"));
    ASSERT_NE(size, nullptr);
    for (const char* text : {"Calculating…", "Size unavailable", "≥ 999.99 GB"}) {
        size->setText(QString::fromUtf8(text));
        EXPECT_EQ(size->shownText(), size->text()) << text;
    }

    h.settle();
    // Arriving sizes must change the texts inside existing rows. A rebuild would replace the
    // widgets and raise the build count above one.
    EXPECT_EQ(list.rows(), rows);
    EXPECT_EQ(list.builds(), 1);
    EXPECT_EQ(str(pending->sizeText()), "4 KB");

    // The item at index 1 is neither personal (1 % 7 is not 3) nor kept (1 % 5 is not 4), so it
    // has a checkbox that can be clicked straight away.
    KeltoReviewItem* row = rowOf(*h.root, items[1].id);
    ASSERT_NE(row->checkbox(), nullptr);
    row->checkbox()->click();
    h.deliver();
    EXPECT_EQ(h.model->selected(), std::set<Uuid>{items[1].id});
    EXPECT_EQ(list.rows(), rows);
    EXPECT_EQ(str(h.root->actionBar()->countText()),
              "1 selected · " + str(keltoSizeText(h.model->selectedSize())));
    // Twelve items less the one selected leave eleven. Only the first eight characters are
    // compared, which leaves out the size that follows.
    EXPECT_EQ(str(h.root->actionBar()->detailText()).substr(0, 8), "11 kept ");
    EXPECT_EQ(str(h.root->actionBar()->moveButton()->text()), "Move 1 to Trash");
    EXPECT_TRUE(h.root->actionBar()->moveButton()->isEnabled());

    // A change from outside the row shows in it too.
    h.model->setSelected({});
    // The model is changed directly here, so only the delivery can carry the new selection back to
    // the checkbox.
    h.deliver();
    EXPECT_FALSE(row->checkbox()->isChecked());
    // Rows name their applications: the review holds four.
    EXPECT_TRUE(row->showsAppName());
}

TEST(KeltoRootTests, PersonalItemsNeedTheSwitch) {
    RootHarness h;
    KeltoCandidate cache = fakeItem("/home/user/Library/Caches/a");
    KeltoCandidate personal = fakeItem("/home/user/Library/Application Support/a", KeltoCategory::support,
                                       100, KeltoDataKind::personal);
    h.openCleanup({cache, personal});
    KeltoReviewList& list = *h.root->reviewList();
    EXPECT_EQ(list.groupTitles(), QStringList({"Can remove", "Personal data"}));
    ASSERT_NE(list.personalSwitch(), nullptr);
    KeltoReviewItem* row = rowOf(*h.root, personal.id);
    // A personal row has its checkbox from the start but disabled, unlike a kept row, which has
    // none.
    EXPECT_FALSE(row->checkbox()->isEnabled());
    EXPECT_EQ(str(row->tagText()), "Optional");
    EXPECT_FALSE(rowOf(*h.root, cache.id)->showsAppName());

    // The switch goes through the model, so the row's checkbox and tag change only after the
    // delivery.
    list.personalSwitch()->click();
    h.deliver();
    EXPECT_TRUE(h.model->includePersonalData());
    EXPECT_TRUE(row->checkbox()->isEnabled());
    EXPECT_EQ(str(row->tagText()), "Choose to include");
    row->checkbox()->click();
    h.deliver();
    EXPECT_EQ(str(h.root->actionBar()->personalText()), "1 personal");

    list.personalSwitch()->click(); // the model unchecks personal items
    h.deliver();
    EXPECT_FALSE(row->checkbox()->isChecked());
    EXPECT_FALSE(row->checkbox()->isEnabled());
    EXPECT_EQ(str(h.root->actionBar()->personalText()), "");

    // The list reference from the first review is used again after a second one opens, so the root
    // has to keep a single list widget across reviews. With no personal item in the new review,
    // the switch is gone from it.
    h.openCleanup({fakeItem("/home/user/Library/Caches/b")});
    EXPECT_EQ(list.personalSwitch(), nullptr);
}

TEST(KeltoRootTests, ReviewNoticesAndTheEmptyReview) {
    RootHarness h;
    const KeltoApplication app = fakeApplication("/Applications/Editor.app", "Editor");
    KeltoCandidate kept =
        fakeItem("/home/user/Library/Group Containers/group.example", KeltoCategory::groupContainer);
    kept.selectable = false;
    kept.ownership = KeltoOwnership::shared;
    // The review is both incomplete and blocked by an open application, and the notice must be the
    // one about closing it. Neither item can be removed, so a single group is left.
    h.openCleanup({fakeBundleItem(app, 1000, std::string("Close this app first.")), kept}, true);
    KeltoReviewList& list = *h.root->reviewList();
    EXPECT_EQ(list.noticeSymbol(), "pause.circle");
    EXPECT_EQ(str(list.noticeText()), "Close the app and its helpers, then review again.");
    EXPECT_EQ(list.groupTitles(), QStringList({"Will be kept"}));
    KeltoReviewItem* row = rowOf(*h.root, kept.id);
    // A kept row has no checkbox at all and shows its reason instead; shared ownership decides the
    // phrase.
    EXPECT_EQ(row->checkbox(), nullptr);
    EXPECT_EQ(str(row->reasonText()), "Shared with other apps");
    EXPECT_NE(row->findChild<QWidget*>(QStringLiteral("itemGroup")), nullptr);
    EXPECT_TRUE(h.root->headerIcon()->isVisibleTo(h.root.get()));

    // An empty review is still a review: the notice and groups disappear, but each tile stays and
    // counts zero with a known size of "0 B".
    h.openCleanup({});
    EXPECT_TRUE(list.showsEmpty());
    EXPECT_TRUE(list.groupTitles().isEmpty());
    EXPECT_EQ(str(list.noticeText()), "");
    for (KeltoDisposition disposition : allKeltoDispositions) {
        EXPECT_EQ(str(list.tile(disposition)->countText()), "· 0 items");
        EXPECT_EQ(str(list.tile(disposition)->sizeText()), "0 B");
    }
}

TEST(KeltoRootTests, TrashDialogClosesWithCancelOrMoves) {
    RootHarness h;
    KeltoCandidate item = fakeItem("/home/user/Library/Caches/a");
    h.openCleanup({item, fakeItem("/home/user/Library/Caches/b")});
    // The selection has to be delivered before the click further down, because a disabled button
    // ignores click().
    h.model->setItemSelected(item.id, true);
    h.deliver();

    h.root->actionBar()->moveButton()->click();
    ASSERT_NE(h.root->dialog(), nullptr);
    EXPECT_TRUE(h.root->confirmTrashShown());
    EXPECT_EQ(str(h.root->dialog()->text()), "Move 1 selected items to Trash?");
    EXPECT_EQ(str(h.root->dialog()->informativeText()), str(keltoTrashDialogMessage(0)));
    // First way out, the Cancel button. The root forgets the question at once, while the dialog
    // object itself goes away a little later, which is why its pointer is waited for and not
    // checked directly.
    h.root->dialog()->findChild<QPushButton*>(QStringLiteral("dialogCancel"))->click();
    h.deliver();
    EXPECT_FALSE(h.root->confirmTrashShown());
    EXPECT_TRUE(waitUntil([&] { return h.root->dialog() == nullptr; }));
    EXPECT_TRUE(h.service->executeCalls().empty());

    h.root->openTrashDialog();
    ASSERT_NE(h.root->dialog(), nullptr);
    h.root->dialog()->reject(); // Escape or closing the window
    EXPECT_FALSE(h.root->confirmTrashShown());
    EXPECT_TRUE(h.service->executeCalls().empty());

    // Reopened straight after the rejection with no wait in between, so dialog() has to give the
    // new dialog, whose button is pressed next.
    h.root->openTrashDialog();
    h.root->dialog()->findChild<QPushButton*>(QStringLiteral("dialogConfirm"))->click();
    EXPECT_FALSE(h.root->confirmTrashShown());
    // The move itself runs only here. The question is already cleared when the button is pressed,
    // so it cannot be answered twice.
    h.settle();
    ASSERT_EQ(h.service->executeCalls().size(), 1u);
    // The review holds two items, and only the checked one may reach the service.
    EXPECT_EQ(h.service->executeCalls()[0].selected, std::set<Uuid>{item.id});
}

TEST(KeltoRootTests, UninstallDialogNamesClosingForOpenApps) {
    RootHarness h;
    KeltoApplication editor = fakeApplication("/Applications/Editor.app", "Editor", "com.example.editor", 1);
    KeltoApplication player = fakeApplication("/Applications/Player.app", "Player", "com.example.player", 2);
    // Only this application is open, so the wording of the confirm button depends on whether it is
    // among those selected.
    player.running = true;
    h.showUninstall({editor, player});
    EXPECT_EQ(h.root->actionBar()->kind(), KeltoActionBarKind::uninstall);
    EXPECT_EQ(str(h.root->actionBar()->countText()), "0 apps selected");
    EXPECT_FALSE(h.root->actionBar()->uninstallButton()->isEnabled());

    h.model->toggleAppURL(editor.url);
    h.deliver();
    EXPECT_EQ(str(h.root->actionBar()->countText()), "1 app selected");
    h.root->actionBar()->uninstallButton()->click();
    ASSERT_NE(h.root->dialog(), nullptr);
    EXPECT_EQ(str(h.root->dialog()->text()), "Uninstall 1 selected apps?");
    // Only Editor is selected and it is not running, so the button must not announce that it
    // closes anything.
    EXPECT_NE(h.root->dialog()->findChild<QPushButton*>(QStringLiteral("dialogConfirm"))->text(),
              QStringLiteral("Close & Uninstall"));
    h.root->dialog()->reject();
    EXPECT_FALSE(h.root->confirmUninstallShown());

    // Adds Player to Editor, which is still selected after the rejected dialog. One running
    // application among the two is enough to change the button.
    h.model->toggleAppURL(player.url);
    h.deliver();
    h.root->openUninstallDialog();
    EXPECT_EQ(h.root->dialog()->findChild<QPushButton*>(QStringLiteral("dialogConfirm"))->text(),
              QStringLiteral("Close & Uninstall"));
    h.root->dialog()->findChild<QPushButton*>(QStringLiteral("dialogConfirm"))->click();
    // Confirming fills the queue at once; the panel changes with the next delivery, and the action
    // bar is hidden while the queue is shown.
    EXPECT_FALSE(h.model->uninstallQueue().empty());
    h.deliver();
    EXPECT_EQ(h.root->panel(), KeltoPanel::queue);
    EXPECT_FALSE(h.root->actionBar()->isVisibleTo(h.root.get()));
}

TEST(KeltoRootTests, RestoreDialogClearsItsRecordWhicheverWayItCloses) {
    RootHarness h;
    KeltoRecord record;
    record.id = Uuid::random();
    record.originalURL = Url::file("/home/user/Library/Caches/a");
    h.root->askRestore(record);
    ASSERT_NE(h.root->dialog(), nullptr);
    EXPECT_EQ(str(h.root->dialog()->text()), "Restore this item?");
    EXPECT_EQ(str(h.root->dialog()->informativeText()),
              "Restore to:\n/home/user/Library/Caches/a\n\nExisting files will be kept.");
    // Rejecting clears the record straight away, and settle() then gives a wrongly started restore
    // the chance to run before the calls are counted.
    h.root->dialog()->reject();
    EXPECT_FALSE(h.root->restoreRecord());
    h.settle();
    EXPECT_EQ(std::count(h.service->calls().begin(), h.service->calls().end(), "restore"), 0);

    // The service hands back a copy of the same record, so the lambda does not depend on the life
    // of the local one.
    h.service->onRestore([record](const Uuid&) { return record; });
    h.root->askRestore(record);
    EXPECT_TRUE(h.root->restoreRecord());
    h.root->dialog()->findChild<QPushButton*>(QStringLiteral("dialogConfirm"))->click();
    // Already empty after the click, before settle() lets the restore run, so the record to
    // restore must have been passed on by then.
    EXPECT_FALSE(h.root->restoreRecord());
    h.settle();
    const auto calls = h.service->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "restore"), 1);
}

TEST(KeltoRootTests, ItemDetailsPopoverShowsTheItemAndRevealsIt) {
    RootHarness h;
    h.root->show();
    KeltoCandidate item = fakeItem("/home/user/Library/Caches/com.example.editor");
    // One item carries evidence and no related applications, the other the reverse, so each
    // popover shows a line that the other must lack or need not have.
    item.evidence = {"Exact bundle identifier", "Signed by the same team"};
    KeltoCandidate plain = fakeItem("/home/user/Library/Caches/b");
    plain.relatedApps = {"Editor", "Player"};
    h.openCleanup({item, plain});
    rowOf(*h.root, item.id)->detailsButton()->click();
    ASSERT_TRUE(h.root->itemDetails());
    EXPECT_EQ(h.root->itemDetails()->id, item.id);
    ASSERT_NE(h.root->detailsPopover(), nullptr);
    auto* details = h.root->detailsPopover()->findChild<KeltoItemDetails*>();
    ASSERT_NE(details, nullptr);
    const QStringList texts = details->texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Association: Exclusive")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Signed by the same team")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Available to select")));
    EXPECT_TRUE(texts.contains(QStringLiteral("/home/user/Library/Caches/com.example.editor")));
    // The texts are joined first because contains() on a list matches whole entries only, and a
    // line such as "Associated apps: …" would slip past it.
    EXPECT_FALSE(texts.join(' ').contains(QStringLiteral("Associated apps")));
    details->findChild<QToolButton*>(QStringLiteral("detailReveal"))->click();
    // Asserted before the first entry is read; the recording viewer stands in for the desktop and
    // keeps the URLs in order.
    ASSERT_EQ(h.viewer->revealed.size(), 1u);
    EXPECT_EQ(h.viewer->revealed[0], item.url);

    // Hiding the popover by any route has to clear the item as well, or the root would go on
    // reporting details that are no longer visible.
    h.root->detailsPopover()->hide();
    EXPECT_FALSE(h.root->itemDetails());

    // The details widget is looked up again for the second item, since the pointer from the first
    // popover may no longer be the one on show.
    rowOf(*h.root, plain.id)->detailsButton()->click();
    details = h.root->detailsPopover()->findChild<KeltoItemDetails*>();
    EXPECT_TRUE(details->texts().contains(QStringLiteral("Associated apps: Editor, Player")));
    h.root->detailsPopover()->hide();
}

TEST(KeltoRootTests, OneBundleDroppedInTheIdleUninstallSectionStartsItsReview) {
    RootHarness h;
    h.root->show();
    // The review is scripted to fail because this test is about starting it: what matters is which
    // drops set the model working.
    h.service->onReviewUninstall(
        FakeKeltoService::failing<KeltoReview>("The application could not be read."));
    // The window opens in Clean Up, where even a valid bundle is refused. After the change to
    // Uninstall, two bundles and a folder are refused too, and none of these may start any work.
    EXPECT_FALSE(sendDrop(*h.root, {QStringLiteral("/Applications/Editor.app")})); // Clean Up
    h.showUninstall({});
    EXPECT_FALSE(
        sendDrop(*h.root, {QStringLiteral("/Applications/A.app"), QStringLiteral("/Applications/B.app")}));
    EXPECT_FALSE(sendDrop(*h.root, {QStringLiteral("/Applications/Folder")}));
    EXPECT_FALSE(h.model->working());

    // The upper-case ending is accepted. The model is working as soon as the drop returns, so the
    // next bundle is refused until settle() finishes the first.
    EXPECT_TRUE(sendDrop(*h.root, {QStringLiteral("/Applications/Editor.APP")}));
    EXPECT_TRUE(h.model->working());
    EXPECT_FALSE(sendDrop(*h.root, {QStringLiteral("/Applications/Other.app")})); // while it works
    h.settle();
    const auto calls = h.service->calls();
    // Five drops were sent and only the accepted one may have led to a review.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "reviewUninstall"), 1);
}

TEST(KeltoRootTests, SidebarHeaderAndHelp) {
    RootHarness h;
    h.root->show();
    auto* style =
        qobject_cast<KeltoToolStyle*>(KeltoButtonPainter::of(h.root->sectionButton(KeltoSection::cleanup)));
    // The style is fetched once and read again after the section changes, so the button must keep
    // the same style object and update its state.
    ASSERT_NE(style, nullptr);
    EXPECT_TRUE(style->selected());
    h.root->sectionButton(KeltoSection::history)->click();
    h.settle();
    EXPECT_EQ(h.model->section(), KeltoSection::history);
    EXPECT_FALSE(style->selected());
    EXPECT_EQ(str(h.root->headerTitle()), "History");
    EXPECT_EQ(h.root->currentPanelWidget()->objectName(), QStringLiteral("historyHome"));

    h.root->settingsButton()->click();
    // The harness counts calls of the settings callback, so exactly one click gave exactly one
    // call.
    EXPECT_EQ(h.settingsShown, 1);

    EXPECT_FALSE(h.root->helpShown());
    h.root->toggleHelp();
    EXPECT_TRUE(h.root->helpShown());
    h.root->toggleHelp();
    EXPECT_FALSE(h.root->helpShown());

    h.root->sectionButton(KeltoSection::diskMap)->click();
    h.settle();
    // The disk map replaces the usual panels with the explorer, and leaving the section must bring
    // them back.
    EXPECT_TRUE(h.root->showsExplorer());
    h.root->sectionButton(KeltoSection::cleanup)->click();
    h.settle();
    EXPECT_FALSE(h.root->showsExplorer());
    EXPECT_TRUE(unknownSymbolRequests().empty());
}

TEST(KeltoRootTests, TheCurrentSectionIsSelectedForAssistiveTechnology) {
    RootHarness h;
    h.root->show();
    // Asks the accessibility interface again on each call, since a state is a snapshot. The
    // expectations inside run with every call too, so the role and the press action are checked
    // before and after the section changes.
    auto selected = [&h](KeltoSection section) {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(h.root->sectionButton(section));
        const QAccessible::State state = button->state();
        // A button, not a check box: a screen reader says "selected", and a press never unselects.
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_FALSE(state.checkable);
        EXPECT_TRUE(
            button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Both flags are needed: a button that is selected without being selectable would not
        // count.
        return state.selectable && state.selected;
    };
    EXPECT_TRUE(selected(KeltoSection::cleanup));
    EXPECT_FALSE(selected(KeltoSection::history));
    h.root->sectionButton(KeltoSection::history)->click();
    h.settle();
    EXPECT_TRUE(selected(KeltoSection::history));
    EXPECT_FALSE(selected(KeltoSection::cleanup));
    // Pressing the current section again leaves it selected.
    h.root->sectionButton(KeltoSection::history)->click();
    h.settle();
    EXPECT_TRUE(selected(KeltoSection::history));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(h.root->settingsButton())->text(QAccessible::Name),
              QStringLiteral("Settings"));
}

TEST(KeltoRootTests, TabReachesTheSidebarAndTheHeaderWithTheRingAndHelpTakesTheFocus) {
    RootHarness h;
    KeltoCandidate item = fakeItem("/home/user/Library/Caches/com.example.editor");
    h.openCleanup({item});
    h.root->show();
    // Keys go to the focus widget, and there is none until the window is active.
    QApplication::setActiveWindow(h.root.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.root.get()));
    // Focus given for a reason other than Tab must not draw the ring, which makes this a starting
    // point without one. The first Tab in the loop then has to turn it on.
    h.root->sectionButton(KeltoSection::cleanup)->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(focusRingControl(), nullptr);
    std::vector<QWidget*> reached;
    // Stops at the help button, or after 12 steps if Tab never gets there, so a broken order fails
    // at the ASSERT below instead of looping for good.
    for (int step = 0; step < 12 && QApplication::focusWidget() != h.root->helpButton(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
        EXPECT_EQ(focusRingControl(), QApplication::focusWidget());
    }
    // Checks that each control was reached, not in which order.
    for (QWidget* expected :
         std::initializer_list<QWidget*>{h.root->sectionButton(KeltoSection::uninstall),
                                         h.root->settingsButton(), h.root->backButton()}) {
        EXPECT_NE(std::find(reached.begin(), reached.end(), expected), reached.end())
            << str(expected->objectName());
    }
    ASSERT_EQ(QApplication::focusWidget(), h.root->helpButton());

    QTest::keyClick(h.root->helpButton(), Qt::Key_Space);
    ASSERT_TRUE(h.root->helpShown());
    Popover* help = h.root->findChild<Popover*>(QStringLiteral("helpPopover"));
    ASSERT_NE(help, nullptr);
    // The help has nothing inside to focus, so the popover takes the focus itself and Escape can
    // be sent straight to it.
    EXPECT_EQ(QApplication::focusWidget(), help); // only text: the popover itself
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(help);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("About Kelto"));
    EXPECT_TRUE(dialog->text(QAccessible::Description).startsWith(QStringLiteral("A reviewed cleanup")));
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_FALSE(h.root->helpShown());
    // Closing gives the focus back to the button that opened the popover, and the ring with it,
    // because the keyboard was used throughout.
    EXPECT_EQ(QApplication::focusWidget(), h.root->helpButton());
    EXPECT_EQ(focusRingControl(), h.root->helpButton());

    // The item's details are named like the row's button and take the focus until they close.
    rowOf(*h.root, item.id)->detailsButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rowOf(*h.root, item.id)->detailsButton(), Qt::Key_Space);
    Popover* details = h.root->detailsPopover();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(details)->text(QAccessible::Name),
              QStringLiteral("Details for Cache, com.example.editor"));
    // Unlike the help, the details contain controls, and the focus must be on one of them:
    // isAncestorOf() is false for the popover itself.
    EXPECT_TRUE(details->isAncestorOf(QApplication::focusWidget()));
    // Sent to the focused control and not to the popover, so the key has to find its way up to
    // close it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), rowOf(*h.root, item.id)->detailsButton());
}

TEST(KeltoRootTests, CancelWhileWorkingShowsFinishingSafely) {
    RootHarness h;
    // Holds the analysis at a known point so that the cancel arrives while it is running. It is
    // declared before the worker, so it is destroyed after it.
    FakeGate gate;
    h.service->onReviewCleanup([&gate](const StorageCancellation&) -> KeltoReview {
        gate.wait();
        // Once the gate opens the step ends as a cancelled one does, so no review comes out of it
        // and the window returns to the home panel.
        throw CancellationError();
    });
    h.model->analyzeCaches();
    h.deliver();
    SerialWorker worker; // the step waits at its gate on a thread of its own
    // runAll() blocks until the gate opens, and the gate is opened further down by the test's own
    // thread. Run here directly, the two would wait for each other for ever.
    worker.submit([&h] { h.actions->runAll(); });
    // The key may be sent only once the step has reached its gate; before that there might be
    // nothing running to cancel.
    ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
    h.root->show();
    QApplication::setActiveWindow(h.root.get());
    // Goes to the native window and not to a widget, as a real key press does, and that window
    // exists only after show().
    QTest::keyClick(h.root->windowHandle(), Qt::Key_Escape);      // the Cancel button's key
    ASSERT_TRUE(waitUntil([&] { return h.model->canceling(); })); // a key press clicks after a beat
    h.deliver();
    EXPECT_EQ(str(h.root->progress()->text()), "Finishing safely…");
    // A second cancel is impossible while the first is being carried out.
    EXPECT_FALSE(h.root->progress()->cancelButton()->isEnabled());
    gate.open();
    // The step finishes on the worker's thread, so each round delivers what has arrived before it
    // asks the model again.
    ASSERT_TRUE(waitUntil([&] {
        ModelHarness::deliver();
        return !h.model->working();
    }));
    ModelHarness::deliver(); // the change reaches the window on the next turn
    EXPECT_EQ(h.root->panel(), KeltoPanel::home);
}

} // namespace
} // namespace ostrel
