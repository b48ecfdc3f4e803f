/*
 * The model is driven through scans, projections, navigation, closing and release, with its two
 * kinds of background work held in separate manual executors. Nothing runs until a test says so: a
 * scan job runs, its result reaches the model through the Qt event loop, and only then is a
 * projection queued, which needs its own run and delivery. This lets a test look at the model
 * between any two stages or change its mind while work is waiting. The file manager and folder
 * panel are fakes that record what they were asked.
 */
#include "StorageUITestSupport.hpp"

#include <QSignalSpy>
#include <filesystem>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::ModelHarness;
using testing::ScannedTree;

// The two stages are run by hand here to show the state between them, with an inventory present
// but no projection yet.
TEST(StorageMapModel, AScanIsKeptThenProjectedFromTheRoot) {
    ScannedTree tree;
    ModelHarness harness;
    StorageMapModel& model = *harness.model;
    QSignalSpy changed(&model, &StorageMapModel::changed);
    model.scan(tree.root);
    EXPECT_TRUE(model.isScanning());
    EXPECT_EQ(model.chosenURL(), tree.root);
    // Only the scan executor is run, so the projection queued by the result stays waiting and
    // isProjecting can be observed.
    harness.scans->runAll();
    ModelHarness::deliver();
    ASSERT_TRUE(model.inventory());
    EXPECT_FALSE(model.isScanning());
    EXPECT_TRUE(model.isProjecting());
    EXPECT_FALSE(model.projection());
    harness.projections->runAll();
    ModelHarness::deliver();
    ASSERT_TRUE(model.projection());
    EXPECT_FALSE(model.isProjecting());
    EXPECT_EQ(model.projection()->nodeID, 0);
    EXPECT_EQ(model.focusID(), 0);
    // A lower bound, because the number of signals is not fixed, only that the model reports its
    // changes more than once.
    EXPECT_GE(changed.count(), 2);
}

TEST(StorageMapModel, ANewScanMakesTheRunningOnesResultAndProgressStale) {
    ScannedTree first;
    ScannedTree second;
    ModelHarness harness;
    const StorageCancellation* firstToken = nullptr;
    // The first scan call uses this script and the second falls through to the real scanner. The
    // script scans with a token that never cancels, so the replaced scan returns a full, valid
    // inventory. The model must therefore reject it for being stale, not because it was cut short.
    harness.scripts.push_back([&](const Url& root, const StorageCancellation& token,
                                  const StorageMapModel::ProgressSink& progress) {
        firstToken = &token;
        progress(StorageProgress{999, 1, 0.1});
        StorageScanner scanner;
        return scanner.scan(root, std::nullopt, StorageScanOptions(100, 8, 5), StorageCancellation::never());
    });
    StorageMapModel& model = *harness.model;
    model.scan(first.root);
    // Called before any job has run, so both scans are waiting when runAll starts and the first
    // one finishes already outdated.
    model.scan(second.root);
    harness.runAll();
    // Shows that the first scan really ran; otherwise the checks below would pass without testing
    // anything.
    ASSERT_TRUE(firstToken != nullptr);
    ASSERT_TRUE(model.inventory());
    EXPECT_EQ(model.inventory()->root().url, second.root);
    EXPECT_EQ(model.chosenURL(), second.root);
    // The first scan's report arrived for another generation and was dropped.
    EXPECT_TRUE(!model.progress() || model.progress()->entries != 999);
}

TEST(StorageMapModel, ProgressIsShownWhileScanningAndIgnoredAfterTheResult) {
    ScannedTree tree;
    ModelHarness harness;
    StorageMapModel::ProgressSink late;
    harness.scripts.push_back([&](const Url& root, const StorageCancellation& token,
                                  const StorageMapModel::ProgressSink& progress) {
        progress(StorageProgress{12, 3400, 0.2});
        // The sink is copied because it is called again after the scan function has returned, like
        // a report that arrives too late.
        late = progress;
        StorageScanner scanner;
        return scanner.scan(root, std::nullopt, StorageScanOptions(100, 8, 5), token);
    });
    StorageMapModel& model = *harness.model;
    model.scan(tree.root);
    harness.scans->runNext();
    // Progress and result were posted in order; the first delivery turn shows the report.
    QCoreApplication::processEvents();
    ModelHarness::deliver();
    ASSERT_TRUE(model.inventory());
    ASSERT_TRUE(model.progress());
    EXPECT_EQ(model.progress()->entries, 12);
    // The scan is over, so this report must leave the 12 entries of the earlier one in place.
    late(StorageProgress{50, 9999, 0.3});
    ModelHarness::deliver();
    EXPECT_EQ(model.progress()->entries, 12);
}

// A stopped scan is a result, not an error: its inventory is kept with the state cancelled and
// projected like any other.
TEST(StorageMapModel, StopYieldsThePartialInventoryInTheMap) {
    ScannedTree tree;
    ModelHarness harness;
    StorageMapModel& model = *harness.model;
    model.stop(); // not scanning: nothing
    EXPECT_FALSE(model.isStopping());
    model.scan(tree.root);
    // The scan job has not started yet, so the scanner meets a token that is already cancelled.
    // Until its result arrives the model counts as stopping.
    model.stop();
    EXPECT_TRUE(model.isStopping());
    harness.runAll();
    ASSERT_TRUE(model.inventory());
    EXPECT_EQ(model.inventory()->state, StorageScanState::cancelled);
    EXPECT_FALSE(model.isStopping());
    EXPECT_TRUE(model.projection());
}

// A failure must also end the scanning state, or the model would look busy for good.
TEST(StorageMapModel, AFailedScanPublishesItsSentenceAndNoInventory) {
    ModelHarness harness;
    StorageMapModel& model = *harness.model;
    model.scan(Url::other("https://example.com/share"));
    harness.runAll();
    EXPECT_FALSE(model.inventory());
    EXPECT_FALSE(model.isScanning());
    ASSERT_TRUE(model.error());
    EXPECT_EQ(model.error()->toStdString(), "Choose a folder or local volume.");
}

// Closing stops work but keeps the inventory and the focus, and reopening queues a projection only
// if none is present.
TEST(StorageMapModel, CloseAndReopenAroundAScanAndAProjection) {
    ScannedTree tree;
    ModelHarness harness;
    StorageMapModel& model = *harness.model;
    // Closed during a scan: stopped, kept, not projected until reopened.
    model.scan(tree.root);
    model.close();
    EXPECT_TRUE(model.isStopping());
    harness.runAll();
    ASSERT_TRUE(model.inventory());
    EXPECT_FALSE(model.projection());
    // The scan's result arrived while the model was closed, so no projection may have been queued
    // for it.
    EXPECT_EQ(harness.projections->waiting(), 0U);
    model.reopen();
    EXPECT_TRUE(model.isProjecting());
    harness.runAll();
    ASSERT_TRUE(model.projection());
    EXPECT_EQ(model.projection()->rowOffset, 0);

    // Reopening with a projection shown does nothing.
    model.reopen();
    EXPECT_FALSE(model.isProjecting());
    EXPECT_EQ(harness.projections->waiting(), 0U);

    // Closed during a projection: the projection is cleared; reopening computes it again.
    model.scan(tree.root);
    harness.runAll();
    std::int64_t big = ScannedTree::find(*model.inventory(), "big");
    model.navigate(big);
    EXPECT_TRUE(model.isProjecting());
    model.close();
    EXPECT_FALSE(model.projection());
    EXPECT_FALSE(model.isProjecting());
    // The job was already queued when the model closed, so it still runs. Its result must not
    // bring back the projection that close cleared.
    harness.runAll(); // the abandoned projection's result is dropped
    EXPECT_FALSE(model.projection());
    model.reopen();
    harness.runAll();
    ASSERT_TRUE(model.projection());
    // The focus outlives the close: reopening computes the folder that was being entered, not the
    // root.
    EXPECT_EQ(model.projection()->nodeID, big);
}

// A plain folder is entered, while anything else only becomes the selection. The package counts as
// an item although it holds files.
TEST(StorageMapModel, NavigationSelectsItemsEntersFoldersAndWaitsForProjections) {
    ScannedTree tree;
    ModelHarness harness;
    StorageMapModel& model = *harness.model;
    model.scan(tree.root);
    harness.runAll();
    const StorageInventory& inventory = *model.inventory();
    std::int64_t package = ScannedTree::find(inventory, "Tool.app");
    std::int64_t file = ScannedTree::find(inventory, "movie.mp4");
    std::int64_t folder = ScannedTree::find(inventory, "big");
    ASSERT_GE(package, 0);
    ASSERT_EQ(inventory.nodes[static_cast<std::size_t>(package)].kind, StorageKind::package);

    struct Case {
        std::int64_t id;
        bool enters;
    };
    // Ids outside the inventory are stored as the selection without an error, so selectedNode has
    // to check the range and return null, as the line after the loop shows for -3.
    for (Case entry : {Case{package, false}, Case{file, false}, Case{999999, false}, Case{-3, false}}) {
        model.navigate(entry.id);
        EXPECT_EQ(model.selectedID(), entry.id);
        EXPECT_FALSE(model.isProjecting());
    }
    EXPECT_EQ(model.selectedNode(), nullptr); // the last one is out of range
    // Entering a folder clears the selection and moves the focus at once, before the projection
    // for it has been computed.
    model.navigate(folder);
    EXPECT_FALSE(model.selectedID());
    EXPECT_TRUE(model.isProjecting());
    EXPECT_EQ(model.focusID(), folder);
    // While a projection is waiting, these three calls must change nothing: no selection is set
    // and the queue still holds one job.
    model.navigate(file); // ignored while projecting
    model.up();
    model.page(1);
    EXPECT_FALSE(model.selectedID());
    EXPECT_EQ(harness.projections->waiting(), 1U);
    harness.runAll();
    EXPECT_EQ(model.projection()->nodeID, folder);
    model.up();
    harness.runAll();
    EXPECT_EQ(model.projection()->nodeID, 0);
    model.up(); // the root has no parent
    EXPECT_FALSE(model.isProjecting());
}

TEST(StorageMapModel, PagingAndMetric) {
    ScannedTree tree;
    ModelHarness harness;
    StorageMapModel& model = *harness.model;
    model.page(1); // no projection: nothing
    EXPECT_FALSE(model.isProjecting());
    model.scan(tree.root);
    harness.runAll();
    // The selection is set first so that the next call can be seen to clear it. Paging back from
    // the first page leaves the row offset at 0, never below it.
    model.setSelectedID(1);
    model.page(-1);
    EXPECT_FALSE(model.selectedID());
    harness.runAll();
    EXPECT_EQ(model.projection()->rowOffset, 0);

    model.setMetric(StorageMetric::logical); // the same value: no projection
    EXPECT_FALSE(model.isProjecting());
    model.setMetric(StorageMetric::allocated);
    // The projection depends on the metric, so a real change queues a new one.
    EXPECT_TRUE(model.isProjecting());
    harness.runAll();
    EXPECT_EQ(model.metric(), StorageMetric::allocated);
}

// The panel starts in the home folder until a folder has been chosen, and afterwards in the last
// one scanned.
TEST(StorageMapModel, ChoosingAFolder) {
    ScannedTree tree;
    ModelHarness harness;
    StorageMapModel& model = *harness.model;
    model.chooseFolder();
    ASSERT_EQ(harness.chooser->shown, 1);
    EXPECT_EQ(harness.chooser->last.title.toStdString(), "Analyze a Folder or Drive");
    EXPECT_EQ(harness.chooser->last.prompt.toStdString(), "Analyze");
    EXPECT_EQ(harness.chooser->last.start, Url::file("/home/tester"));
    EXPECT_TRUE(harness.chooser->last.showsHidden);
    harness.chooser->answer(std::nullopt); // cancelled: nothing
    EXPECT_FALSE(model.isScanning());
    model.chooseFolder();
    harness.chooser->answer(tree.root);
    EXPECT_TRUE(model.isScanning());
    model.chooseFolder(); // while scanning: no panel
    // The count is still 2, which proves that the call made during the scan did not open the
    // panel.
    EXPECT_EQ(harness.chooser->shown, 2);
    harness.runAll();
    model.chooseFolder();
    EXPECT_EQ(harness.chooser->last.start, tree.root);
}

TEST(StorageMapModel, RevealOnlyTheItemThatWasScanned) {
    ScannedTree tree;
    ModelHarness harness;
    StorageMapModel& model = *harness.model;
    // A default-made node was never scanned, so nothing on disk can be matched with it.
    StorageNode stranger;
    model.reveal(stranger);
    ASSERT_TRUE(model.error());
    EXPECT_EQ(model.error()->toStdString(), "This item changed or is unavailable. Scan again to refresh it.");

    model.scan(tree.root);
    EXPECT_FALSE(model.error()); // cleared when the next scan starts
    harness.runAll();
    const StorageInventory& inventory = *model.inventory();
    // Copied while the inventory is fresh, so both nodes keep the identity that the scan recorded
    // when the files change below.
    StorageNode movie = inventory.nodes[static_cast<std::size_t>(ScannedTree::find(inventory, "movie.mp4"))];
    StorageNode notes = inventory.nodes[static_cast<std::size_t>(ScannedTree::find(inventory, "notes.txt"))];
    model.reveal(movie);
    ASSERT_EQ(harness.viewer->revealed.size(), 1U);
    EXPECT_EQ(harness.viewer->revealed[0], movie.url);
    EXPECT_FALSE(model.error());

    // Replaced by another file of the same name: the item is not the scanned one any more.
    tree.dir.write("other.txt", "replacement"); // made first, so it cannot take the old inode
    std::filesystem::remove(notes.url.path());
    std::filesystem::rename(tree.dir / "other.txt", notes.url.path());
    // The path exists again, so a test for existence alone would accept it. Only the identity from
    // the scan tells the two files apart, and the viewer must not be called a second time.
    model.reveal(notes);
    EXPECT_EQ(harness.viewer->revealed.size(), 1U);
    ASSERT_TRUE(model.error());
    EXPECT_EQ(model.error()->toStdString(), "This item changed or is unavailable. Scan again to refresh it.");
}

TEST(StorageMapModel, ReleasingTheModelWhileItWorksDropsTheResults) {
    ScannedTree tree;
    auto harness = std::make_unique<ModelHarness>();
    harness->model->scan(tree.root);
    std::shared_ptr<ManualExecutor> scans = harness->scans;
    // Only the model is destroyed. The harness must stay alive, because the scanner function given
    // to the model refers to it and is still called by the waiting job.
    harness->model.reset();
    scans->runAll();
    ModelHarness::deliver(); // the posted result finds no model and changes nothing
    // There is no state left to compare, so the test passes by getting here without a crash.
    SUCCEED();
}

} // namespace
} // namespace ostrel
