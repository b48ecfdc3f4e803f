// Renders the main window with a control that the keyboard focused, in the review, the Uninstall
// list and an application's detail, the uninstall queue and History, with empty check boxes in view,
// into gallery/ in the build folder.

#include "CleanUp/KeltoCleanupViews.hpp"
#include "CleanUp/KeltoReviewComponents.hpp"
#include "KeltoRootHarness.hpp"
#include "KeltoSectionFixtures.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "Root/KeltoActionBar.hpp"
#include "TestSupport/Gallery.hpp"
#include "Uninstall/KeltoAppDetail.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace ostrel::testing;

/// Moves the focus onto `control` the way a user does: away with one Tab and back with Shift+Tab
/// (or the other way round where the neighbour takes Tab for itself).
void tabTo(QWidget* control) {
    // The first round leaves with Shift+Tab and returns with Tab. The second does the reverse and
    // runs only if the first did not end on `control`.
    for (const auto& [away, back] :
         {std::pair{Qt::ShiftModifier, Qt::NoModifier}, std::pair{Qt::NoModifier, Qt::ShiftModifier}}) {
        // Puts the focus back at the start of each round, as a failed first round may have left it
        // elsewhere. This call alone is not a keyboard move; the two key clicks supply that.
        control->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(control, Qt::Key_Tab, away);
        // Sent to whichever widget took the focus, since keys go to the focused widget and the
        // neighbour is not known here.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back);
        if (QApplication::focusWidget() == control) {
            break;
        }
    }
    // A failed ASSERT leaves only this helper; the test is marked as failed but still goes on to
    // render.
    ASSERT_EQ(QApplication::focusWidget(), control) << control->objectName().toStdString();
    if (auto* row = qobject_cast<KeltoReviewItem*>(control)) {
        ASSERT_TRUE(row->showsFocusRing()); // a review row rings itself
        // The shared ring must be on nothing here, or the row would be drawn with two.
        ASSERT_EQ(focusRingControl(), nullptr);
    } else {
        ASSERT_EQ(focusRingControl(), control);
    }
}

void render(KeltoRoot* root, const QString& name) {
    renderBothToGallery(root, name, galleryMinimum);
}

TEST(KeltoFocusGallery, KeyboardFocusInEverySection) {
    RootHarness h;
    KeltoRoot* root = h.root.get();
    root->resize(galleryMinimum);
    root->show();
    // QApplication::focusWidget() is null without an active window, and tabTo depends on it, so
    // the test stops here if the window does not become active.
    QApplication::setActiveWindow(root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(root));

    h.openCleanup(manyItems(24));
    // A row may have no check box or a disabled one, so the first row with a usable box is
    // searched for instead of taking the front row.
    KeltoReviewItem* selectable = nullptr;
    for (KeltoReviewItem* row : root->reviewList()->rows()) {
        if (row->checkbox() != nullptr && row->checkbox()->isEnabled()) {
            selectable = row;
            break;
        }
    }
    ASSERT_NE(selectable, nullptr);
    QCheckBox* box = selectable->checkbox();
    tabTo(selectable);
    render(root, QStringLiteral("kelto-focus-review-row"));
    tabTo(root->reviewList()->rows().front()->detailsButton());
    render(root, QStringLiteral("kelto-focus-review-details"));
    // Clicked only now, so that the two renders above show the review before this change.
    box->click();
    h.settle();
    tabTo(root->actionBar()->moveButton());
    render(root, QStringLiteral("kelto-focus-review-move"));

    std::vector<KeltoApplication> apps = manyApplications(12);
    KeltoCatalog catalog;
    catalog.applications = apps;
    // The answer must be in place before the Uninstall section is shown, and settle() must follow,
    // so that the list is there when its controls are looked up.
    h.service->onApplications(FakeKeltoService::returning(catalog));
    h.model->back();
    h.model->show(KeltoSection::uninstall);
    h.settle();
    tabTo(root->findChild<QToolButton*>(QStringLiteral("uninstallRefresh")));
    render(root, QStringLiteral("kelto-focus-uninstall"));

    KeltoCandidate cache = fakeItem("/home/user/Library/Caches/" + apps[0].identifier, KeltoCategory::cache,
                                    120'000'000, KeltoDataKind::generated, apps[0]);
    KeltoCandidate prefs = fakeItem("/home/user/Library/Preferences/" + apps[0].identifier + ".plist",
                                    KeltoCategory::preferences, 3'000, KeltoDataKind::settings, apps[0]);
    h.model->toggleAppURL(apps[0].url);
    h.openUninstall(apps[0], {cache, prefs});
    auto* detail = root->findChild<KeltoAppDetail*>();
    ASSERT_NE(detail, nullptr);
    tabTo(detail->personalSwitch());
    render(root, QStringLiteral("kelto-focus-app-detail"));
    h.model->back();
    h.settle();

    const KeltoReview review = fakeReview("Uninstall " + apps[0].name, {fakeBundleItem(apps[0])});
    h.service->onReviewUninstall(FakeKeltoService::returning(review));
    // The review was built with one item, so items[0] exists, and one trashed record answers it.
    // This and the review handler have to be set before startUninstallQueue() asks for them.
    h.service->onExecute([review](const FakeExecuteCall&, const StorageCancellation&) {
        return std::vector<KeltoRecord>{fakeRecord(review.items[0], KeltoRecordState::trashed)};
    });
    // Set well ahead of its use: the History section at the end is rendered with these 40 entries.
    h.service->setJournal(longJournal(40));
    h.model->startUninstallQueue(true);
    h.settle();
    // Looked up after settle(), when the queue has had its answers from the fakes and its closing
    // button can be found.
    tabTo(root->findChild<QWidget*>(QStringLiteral("queueDone")));
    render(root, QStringLiteral("kelto-focus-queue"));

    h.model->show(KeltoSection::history);
    h.settle();
    // In History the focus goes to the section's own button, not to a control inside the list.
    tabTo(root->sectionButton(KeltoSection::history));
    render(root, QStringLiteral("kelto-focus-history"));
}

} // namespace
} // namespace ostrel
