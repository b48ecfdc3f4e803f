// Renders the main window with the Uninstall list, an application's detail, the uninstall queue
// and the History view in it, light and dark, at the minimum and a large size, into gallery/.

#include "KeltoMotionFixtures.hpp"
#include "KeltoRootHarness.hpp"
#include "KeltoSectionFixtures.hpp"
#include "OstrelUI/Symbols.hpp"
#include "TestSupport/Gallery.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace ostrel::testing;

// One harness runs through all four pictures, so the steps build on each other: the two
// applications checked for the list are the ones the queue removes later.
TEST(KeltoSectionWindowGallery, UninstallQueueAndHistoryInTheWindow) {
    const MotionSetting still(true); // the pictures show where the fades and counts end
    RootHarness h;
    KeltoRoot* root = h.root.get();
    std::vector<KeltoApplication> apps = manyApplications(40);
    apps[1].running = true;
    for (std::size_t at = 0; at < apps.size(); ++at) {
        // The sizes spread widely: 5 MB for the first application, 46 MB for the second and 1,604
        // MB for the fortieth.
        h.measured.insert_or_assign(apps[at].url, KeltoSizeEstimate(5'000'000 + at * 41'000'000, true));
    }
    KeltoCatalog catalog;
    catalog.applications = apps;
    catalog.shortcuts = {{Url::file("/Applications/Hollow Knight.app"), "Steam"}};
    catalog.issues = {{Url::file("/Applications/Broken.app"), "Its property list cannot be read."}};
    h.service->onApplications(FakeKeltoService::returning(catalog));
    h.model->show(KeltoSection::uninstall);
    h.settle();
    h.model->toggleAppURL(apps[0].url);
    h.model->toggleAppURL(apps[2].url);
    h.deliver();
    renderSizesToGallery(root, QStringLiteral("kelto-uninstall-list"));

    KeltoCandidate cache = fakeItem("/home/user/Library/Caches/" + apps[0].identifier, KeltoCategory::cache,
                                    120'000'000, KeltoDataKind::generated, apps[0]);
    KeltoCandidate prefs = fakeItem("/home/user/Library/Preferences/" + apps[0].identifier + ".plist",
                                    KeltoCategory::preferences, 3'000, KeltoDataKind::settings, apps[0]);
    h.openUninstall(apps[0], {cache, prefs});
    renderSizesToGallery(root, QStringLiteral("kelto-app-detail"));
    // Leaves the details first, so that the queue is started from the list.
    h.model->back();
    h.settle();

    // The fake's answers are queued in the order of the applications, a review and an execution
    // for each checked one. apps[1], which is running, was not checked and gets none.
    for (const KeltoApplication& app : {apps[0], apps[2]}) {
        const KeltoReview review = fakeReview("Uninstall " + app.name, {fakeBundleItem(app)});
        h.service->onReviewUninstall(FakeKeltoService::returning(review));
        // The review is captured by value because the lambda runs after this loop has ended and
        // its local is gone.
        h.service->onExecute([review](const FakeExecuteCall&, const StorageCancellation&) {
            return std::vector<KeltoRecord>{fakeRecord(review.items[0], KeltoRecordState::trashed)};
        });
    }
    h.service->setJournal(longJournal(2000));
    h.model->startUninstallQueue(true);
    h.settle();
    renderSizesToGallery(root, QStringLiteral("kelto-queue-finished"));

    h.model->show(KeltoSection::history);
    h.settle();
    renderSizesToGallery(root, QStringLiteral("kelto-history"));
    // Checked last, so that it covers the symbols requested by all four renderings.
    EXPECT_TRUE(unknownSymbolRequests().empty());
}

} // namespace
} // namespace ostrel
