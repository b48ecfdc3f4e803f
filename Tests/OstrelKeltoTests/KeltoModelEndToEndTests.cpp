/*
 * Runs `KeltoModel` on real worker threads, once over the real service with files in a temporary
 * home and twice over a scripted service whose operation blocks. Because work ends at an unknown
 * moment, the tests poll with `waitUntil` until the model is no longer working or the worker has
 * reached a known point, and only then check results. Values touched by both the worker and the
 * test thread are atomics or sit behind a gate.
 */
#include "KeltoModelHarness.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "TestSupport/QtWait.hpp"
#include "TestSupport/TempDir.hpp"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace ostrel {
namespace {

using testing::FakeChooser;
using testing::FakeGate;
using testing::FakeKeltoService;
using testing::TempDir;
using testing::waitUntil;

/// The model on its own workers, with the Disk Map's scans kept waiting.
KeltoModel::Dependencies workerDependencies(std::shared_ptr<KeltoCleanupService> service,
                                            std::shared_ptr<FolderChooser> chooser, const Url& home) {
    // Action and size executors, clock and measuring function are left at their defaults, unlike
    // in `ModelHarness`; that is what puts the work on the model's own threads.
    KeltoModel::Dependencies dependencies;
    dependencies.service = std::move(service);
    dependencies.chooser = std::move(chooser);
    dependencies.home = home;
    StorageMapModel::Dependencies map;
    // Nobody keeps a handle to run these two executors, so jobs queued by the map never start.
    map.scanExecutor = std::make_shared<ManualExecutor>();
    map.projectionExecutor = std::make_shared<ManualExecutor>();
    map.home = home;
    dependencies.diskMap = std::move(map);
    return dependencies;
}

TEST(KeltoModelEndToEnd, DeveloperFilesAreMovedToTheTrashAndRestored) {
    TempDir dir;
    const std::string home = dir.mkdir("home");
    const std::string project = dir.mkdir("home/work/site");
    dir.write("home/work/site/package.json", "{}");
    dir.write("home/work/site/node_modules/lib/index.js", "module.exports = 1;");
    // Every path in the scope lies below the temporary folder, so the real service works on files
    // made by this test.
    const KeltoScope scope(Url::file(home),
                           {Url::file(dir.mkdir("Applications")), Url::file(home + "/Applications")},
                           Url::file(home + "/Library/Application Support/OstrelKelto"),
                           Url::file(dir / "Applications/Ostrel Kelto.app"));
    auto chooser = std::make_shared<FakeChooser>();
    // The scripted panel hands out this folder when `analyzeProject()` asks for one.
    chooser->answers = {Url::file(project)};
    KeltoModel model(workerDependencies(keltoCleanupService(std::make_shared<KeltoService>(scope)), chooser,
                                        Url::file(home)));

    model.analyzeProject();
    ASSERT_TRUE(waitUntil([&] { return !model.working(); }));
    ASSERT_TRUE(model.review()) << model.status().toStdString();
    EXPECT_EQ(model.review()->title, "Developer Files");
    ASSERT_EQ(model.review()->items.size(), 1U);
    const KeltoCandidate& item = model.review()->items[0];
    ASSERT_TRUE(item.selectable) << item.reason;
    // Nothing is checked at first, which counts as a known size of 0 rather than an unknown one.
    EXPECT_EQ(model.selectedSize(), KeltoSizeEstimate(0, true));
    model.setItemSelected(item.id, true);
    // `module.exports = 1;` is 19 bytes long. `package.json` lies outside `node_modules` and adds
    // nothing.
    EXPECT_EQ(model.selectedSize(), KeltoSizeEstimate(19, true));

    model.moveSelection();
    ASSERT_TRUE(waitUntil([&] { return !model.working(); }));
    EXPECT_EQ(model.status(), QStringLiteral("1 item moved to Trash."));
    EXPECT_EQ(model.section(), KeltoSection::history);
    EXPECT_FALSE(std::filesystem::exists(project + "/node_modules"));
    ASSERT_EQ(model.records().size(), 1U);
    // A copy, because the model's list of records changes while this one is being restored.
    const KeltoRecord record = model.records()[0];
    EXPECT_EQ(record.state, KeltoRecordState::trashed);
    ASSERT_TRUE(record.trashURL);
    // `rfind` with position 0 matches only at the start, so this checks that the path begins with
    // the home's trash folder.
    EXPECT_EQ(record.trashURL->path().rfind(home + "/.local/share/Trash/files/", 0), 0U);

    model.restore(record);
    ASSERT_TRUE(waitUntil([&] { return !model.working(); }));
    EXPECT_EQ(model.status(), QStringLiteral("Restored to the original folder."));
    EXPECT_TRUE(std::filesystem::exists(project + "/node_modules/lib/index.js"));
    // Restoring changes the state of the existing record; it does not add a second one.
    ASSERT_EQ(model.records().size(), 1U);
    EXPECT_EQ(model.records()[0].state, KeltoRecordState::restored);
}

TEST(KeltoModelEndToEnd, DestroyingTheModelCancelsAndWaitsForItsWork) {
    TempDir dir;
    auto service = std::make_shared<FakeKeltoService>();
    std::atomic<bool> inside{false};
    std::atomic<bool> sawCancel{false};
    service->onReviewCleanup([&](const StorageCancellation& token) -> KeltoReview {
        inside = true;
        // Ends only on cancellation, so the test would hang if destroying the model waited for the
        // worker without cancelling it first.
        while (!token.isCancelled()) {
            std::this_thread::yield();
        }
        sawCancel = true;
        throw CancellationError();
    });
    {
        KeltoModel model(workerDependencies(service, std::make_shared<FakeChooser>(), Url::file(dir.path())));
        model.analyzeCaches();
        // The model is destroyed at the end of this block. Waiting here makes sure the operation
        // has begun; otherwise it might never run and `sawCancel` would stay false.
        ASSERT_TRUE(waitUntil([&] { return inside.load(); }));
    }
    // The worker was joined: the operation has seen the cancellation and ended.
    EXPECT_TRUE(sawCancel);
    testing::ModelHarness::deliver(); // its late result finds no model
}

TEST(KeltoModelEndToEnd, ActionsWaitForAServiceBlockedOnAnotherThread) {
    TempDir dir;
    auto service = std::make_shared<FakeKeltoService>();
    FakeGate gate;
    service->onReviewLeftovers([&](const StorageCancellation&) {
        gate.wait();
        return testing::fakeReview("Possible Leftovers", {});
    });
    KeltoModel model(workerDependencies(service, std::make_shared<FakeChooser>(), Url::file(dir.path())));
    model.findLeftovers();
    // From here the worker is known to be held inside the service, so the calls below meet a
    // working model every time.
    ASSERT_TRUE(waitUntil([&] { return gate.reached(); }));
    model.analyzeCaches(); // refused: the model is working
    model.show(KeltoSection::history);
    // Switching the section is refused as well while work is running.
    EXPECT_EQ(model.section(), KeltoSection::cleanup);
    // Opened only after the refused calls, as the worker could otherwise finish before them.
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !model.working(); }));
    ASSERT_TRUE(model.review());
    EXPECT_EQ(model.review()->title, "Possible Leftovers");
    // The refused analysis was not queued for later either: the service saw a single call.
    EXPECT_EQ(service->calls(), std::vector<std::string>{"reviewLeftovers"});
}

} // namespace
} // namespace ostrel
