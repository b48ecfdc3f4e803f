// Renders the main window in each state of its Clean Up section, light and dark, at the minimum
// and a large size, into gallery/ in the build folder, with the popovers and dialogs beside it.

#include "CleanUp/KeltoCleanupViews.hpp"
#include "CleanUp/KeltoReviewComponents.hpp"
#include "KeltoRootHarness.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/Symbols.hpp"
#include "Root/KeltoActionBar.hpp"
#include "TestSupport/Gallery.hpp"
#include "TestSupport/QtWait.hpp"

#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace ostrel::testing;

// One window and one model pass through all the states in turn, so each step starts from what the
// step before it left behind. A step moved or removed can change the pictures after it.
TEST(KeltoGalleryTests, CleanUpSectionInEachState) {
    RootHarness h;
    KeltoRoot* root = h.root.get();
    renderSizesToGallery(root, QStringLiteral("kelto-cleanup-home"));

    // The analysis is started but its queued action is not run yet, so the section stays on its
    // progress view for the picture. Running it is left to settle() below.
    h.model->analyzeCaches();
    h.deliver();
    renderSizesToGallery(root, QStringLiteral("kelto-progress"));
    h.settle(); // no review was scripted for it

    // 120 items, a third of them still being measured.
    std::vector<KeltoCandidate> items = manyItems(120);
    h.service->onReviewCleanup(FakeKeltoService::returning(fakeReview("App Cleanup", items, true)));
    h.model->analyzeCaches();
    h.runActions();
    h.model->setIncludePersonalData(true);
    // Takes indexes 0, 2, 4 and so on up to 118, at most 60 of the 120 items, and passes over
    // those that can't be selected, so the picture mixes checked, unchecked and kept rows.
    for (std::size_t index = 0; index < items.size(); index += 2) {
        if (items[index].selectable) {
            h.model->setItemSelected(items[index].id, true);
        }
    }
    h.deliver();
    renderSizesToGallery(root, QStringLiteral("kelto-review-120"));
    // The sizes are keyed by URL and must be in place before settle() lets the pending
    // measurements finish. The same review is then drawn again with its selection, now measured.
    for (const KeltoCandidate& item : items) {
        h.measured.insert_or_assign(item.url, KeltoSizeEstimate(2500000, false));
    }
    h.settle();
    renderSizesToGallery(root, QStringLiteral("kelto-review-120-measured"));

    // An application held back because it is open, with shared and personal data.
    const KeltoApplication app = fakeApplication("/Applications/Editor.app", "Editor");
    KeltoCandidate shared = fakeItem("/home/user/Library/Group Containers/group.com.example.shared",
                                     KeltoCategory::groupContainer, 420000);
    shared.selectable = false;
    shared.ownership = KeltoOwnership::shared;
    KeltoCandidate personal = fakeItem("/home/user/Library/Application Support/Editor",
                                       KeltoCategory::support, 88000000, KeltoDataKind::personal, app);
    // The four items cover different cases in one review: a bundle with a reason to wait, personal
    // data, a shared container that can't be selected, and a plain cache.
    h.openCleanup({fakeBundleItem(app, 250000000, std::string("Close this app first.")), personal, shared,
                   fakeItem("/home/user/Library/Caches/com.example.editor", KeltoCategory::cache, 12000000,
                            KeltoDataKind::generated, app)});
    renderSizesToGallery(root, QStringLiteral("kelto-review-notice"));

    h.openCleanup({});
    renderSizesToGallery(root, QStringLiteral("kelto-review-empty"));

    // Leaves the empty review before the next analysis, which is scripted to fail, so its message
    // is what the picture shows.
    h.model->back();
    h.service->onReviewCleanup(
        FakeKeltoService::failing<KeltoReview>("The Library folder could not be read."));
    h.model->analyzeCaches();
    h.settle();
    renderSizesToGallery(root, QStringLiteral("kelto-cleanup-status"));

    h.showUninstall({fakeApplication("/Applications/Editor.app", "Editor")});
    renderSizesToGallery(root, QStringLiteral("kelto-uninstall"));
    h.model->show(KeltoSection::history);
    h.settle();
    renderSizesToGallery(root, QStringLiteral("kelto-history-empty"));
    // Cancelling: the step waits at its gate on a thread of its own until the picture is taken.
    FakeGate gate;
    h.model->show(KeltoSection::cleanup);
    h.settle();
    // The step ignores the cancellation it is handed and throws only after the gate opens. That
    // holds the model between the request to cancel and the end of the work for as long as the
    // picture needs.
    h.service->onReviewCleanup([&gate](const StorageCancellation&) -> KeltoReview {
        gate.wait();
        throw CancellationError();
    });
    h.model->analyzeCaches();
    h.deliver();
    {
        // The actions run on the worker because gate.wait() blocks whichever thread runs the step.
        // On the test's own thread, nothing could go on to cancel, draw the picture or open the
        // gate.
        SerialWorker worker;
        worker.submit([&h] { h.actions->runAll(); });
        // Cancelling only after the gate is reached makes sure that a running step is cancelled,
        // not one still in the queue.
        ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
        h.model->cancel();
        h.deliver();
        renderSizesToGallery(root, QStringLiteral("kelto-progress-canceling"));
        gate.open();
    }
    // The end of the step comes from another thread, so each poll delivers what has arrived before
    // it asks whether the model is still working.
    ASSERT_TRUE(waitUntil([&] {
        ModelHarness::deliver();
        return !h.model->working();
    }));

    h.model->show(KeltoSection::diskMap);
    h.settle();
    renderSizesToGallery(root, QStringLiteral("kelto-diskmap"));
    // Comes last so that it covers the symbols requested while all the pictures above were made.
    EXPECT_TRUE(unknownSymbolRequests().empty());
}

TEST(KeltoGalleryTests, ReviewWithAKeyboardFocusedRow) {
    RootHarness h;
    // The window must be active before a row can take the keyboard focus, so the test stops here
    // if activation fails.
    h.root->show();
    h.root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.root.get()));
    std::vector<KeltoCandidate> items = manyItems(12);
    h.openCleanup(items);
    // Two items are selected through the model, so the picture has rows checked this way beside
    // the one checked with Space.
    h.model->setSelected({items[0].id, items[2].id});
    h.deliver();
    // Down from the first row: the second, checked by the keyboard, then on to the third.
    KeltoReviewItem* first = h.root->reviewList()->rows().front();
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Down);
    // keyClick sends the key to the widget it is given, focused or not, so the index has to follow
    // the focus: row 1 after the first Down, row 2 after the next.
    QTest::keyClick(h.root->reviewList()->rows()[1], Qt::Key_Space);
    h.deliver();
    QTest::keyClick(h.root->reviewList()->rows()[1], Qt::Key_Down);
    ASSERT_TRUE(h.root->reviewList()->rows()[2]->showsFocusRing());
    renderBothToGallery(h.root.get(), QStringLiteral("kelto-review-keyboard-row"), galleryMinimum);
    // A kept row with the focus, the list scrolled to it.
    KeltoReviewItem* kept = h.root->reviewList()->rows().back();
    // The last row has to be one that can't be selected. If manyItems() ever ended differently,
    // the test would stop here and not save a picture of the wrong kind of row.
    ASSERT_FALSE(kept->item().selectable);
    QTest::keyClick(h.root->reviewList()->rows()[2], Qt::Key_End);
    ASSERT_TRUE(kept->showsFocusRing());
    renderBothToGallery(h.root.get(), QStringLiteral("kelto-review-keyboard-kept"), galleryMinimum);
}

TEST(KeltoGalleryTests, PopoversAndDialogs) {
    KeltoCandidate item =
        fakeItem("/home/user/Library/Containers/com.example.editor/Data/Library/Application "
                 "Support/Some/Deeply/Nested/Folder/With/A/Long/Name",
                 KeltoCategory::container);
    // A kept item with a reason, two pieces of evidence and two related apps fills the details
    // view, while the long path tests its wrapping.
    item.selectable = false;
    item.reason = "Sandbox containers hold the app’s documents and settings, so they stay where they are.";
    item.evidence = {"Exact bundle identifier in the container’s metadata", "Signed by the same team"};
    item.relatedApps = {"Editor", "Editor Helper"};
    KeltoItemDetails details(item, nullptr);
    renderBothToGallery(&details, QStringLiteral("kelto-item-details"), details.size());

    // Shown as the popover shows it: the texts wrapped at the view's width.
    Popover helpPopover(new KeltoHelpView());
    // The popover is never shown here, so its size has to be worked out from its content before
    // size() is read for the picture.
    helpPopover.adjustSize();
    renderBothToGallery(&helpPopover, QStringLiteral("kelto-help"), helpPopover.size());

    RootHarness h;
    KeltoCandidate selected = fakeItem("/home/user/Library/Caches/a");
    KeltoCandidate personal = fakeItem("/home/user/Library/Application Support/a", KeltoCategory::support,
                                       100, KeltoDataKind::personal);
    h.openCleanup({selected, personal});
    h.model->setIncludePersonalData(true);
    // Selects one ordinary and one personal item, so the dialog is drawn for a mixed selection.
    h.model->setSelected({selected.id, personal.id});
    h.deliver();
    h.root->show();
    h.root->openTrashDialog();
    ASSERT_NE(h.root->dialog(), nullptr);
    QMessageBox* box = h.root->dialog();
    box->adjustSize();
    renderBothToGallery(box, QStringLiteral("kelto-trash-dialog"), box->sizeHint());
}

} // namespace
} // namespace ostrel
