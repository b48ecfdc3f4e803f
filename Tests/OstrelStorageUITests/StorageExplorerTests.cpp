/*
 * Drives the storage explorer through its model and its buttons, then reads back the area it shows
 * and the text and state of child widgets found by object name. Tests built on ModelHarness
 * control when work happens: deliver passes on pending changes while a queued scan stays queued,
 * and runAll carries the work through to a finished map. Stopping between the two is how the
 * scanning and preparing areas are caught. The gallery test also builds models on the standard
 * dependencies, whose scans run by themselves and have to be waited for. Appearance is set for the
 * whole application, so a test that turns it dark puts it back to light before it ends.
 */
#include "OstrelStorageUI/StorageExplorer.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/ApplicationLook.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/SegmentedControl.hpp"
#include "OstrelUI/Symbols.hpp"
#include "StorageExplorerFooter.hpp"
#include "StorageFileList.hpp"
#include "StorageMapChart.hpp"
#include "StorageUITestSupport.hpp"
#include "TestSupport/Gallery.hpp"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace ostrel {
namespace {

using testing::mapPalette;
using testing::ModelHarness;
using testing::ScannedTree;

StorageExplorer::Look look(std::vector<ThemeColor> colors = mapPalette()) {
    StorageExplorer::Look made;
    made.product = QStringLiteral("Ostrel Kelto");
    made.accent = ThemeColor::rgb(0x176B5A, 0x64DFC5);
    made.colors = std::move(colors);
    return made;
}

// Looks through all descendants, not just direct children, so the nesting of the widgets may
// change without breaking the tests. A missing name is recorded with EXPECT because ASSERT cannot
// be used in a function that returns a value. The caller then gets null, so a name passed here has
// to exist before the result is dereferenced.
template <class T> T* child(QWidget* root, const char* name) {
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Gives an empty string when the label is missing, so the caller's comparison fails as well and
// the test carries on.
QString labelText(QWidget* root, const char* name) {
    auto* label = child<ElidedLabel>(root, name);
    return label != nullptr ? label->text() : QString();
}

/// A scan that reports progress and then waits until the test lets it finish.
struct HeldScan {
    std::mutex lock;
    std::condition_variable wake;
    // Guarded by lock. The flag, not the notification, is what the scan waits for, so a release
    // that comes before the wait is not lost.
    bool released = false;
    void release() {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
        wake.notify_all();
    }
    // The returned function keeps a plain pointer to this object, so the HeldScan has to outlive
    // any scan that runs it.
    auto script() {
        return [this](const Url& root, const StorageCancellation& token,
                      const StorageMapModel::ProgressSink& progress) {
            // Progress goes out before the wait, so a test that sees it knows the scan has started
            // and is being held. The figures are fixed, which keeps the rendered scanning state
            // the same from run to run.
            progress(StorageProgress{48213, 7'340'000'000ULL, 1.2});
            {
                // The inner block gives the mutex back before the real scan starts, so the scan
                // does not run under it.
                std::unique_lock<std::mutex> hold(lock);
                // The condition is checked again after each wake-up, so a spurious one does not
                // let the scan through.
                wake.wait(hold, [this] { return released; });
            }
            StorageScanner scanner;
            // Passes on the model's own token, so a stop requested while the scan was held is
            // still visible to the scanner.
            return scanner.scan(root, std::nullopt, StorageScanOptions(10000, 32, 30.0), token);
        };
    }
};

TEST(StorageExplorer, BeforeAnyScanAndAfterARefusal) {
    ModelHarness harness;
    StorageExplorer explorer(harness.model.get(), look());
    EXPECT_EQ(explorer.area(), StorageExplorer::Area::empty);
    EXPECT_EQ(labelText(&explorer, "storageLocation").toStdString(), "Ostrel Kelto");
    EXPECT_FALSE(child<QToolButton>(&explorer, "storageRescan")->isEnabled());
    EXPECT_EQ(labelText(&explorer, "emptyTitle").toStdString(), "See what’s taking up space");
    EXPECT_EQ(labelText(&explorer, "emptyDescription").toStdString(),
              "Choose a folder or drive to explore its files.");
    child<QPushButton>(&explorer, "emptyChoose")->click();
    EXPECT_EQ(harness.chooser->shown, 1);
    // An address that is not a local file is refused. The explorer stays in the empty area, and
    // its title and description change to give the reason.
    harness.chooser->answer(Url::other("https://example.com/share"));
    harness.runAll();
    EXPECT_EQ(explorer.area(), StorageExplorer::Area::empty);
    EXPECT_EQ(labelText(&explorer, "emptyTitle").toStdString(), "Folder unavailable");
    EXPECT_EQ(labelText(&explorer, "emptyDescription").toStdString(), "Choose a folder or local volume.");
    EXPECT_TRUE(unknownSymbolRequests().empty());
}

TEST(StorageExplorer, ScanningDisablesTheControlsAndCancelFinishesTheCurrentFolder) {
    ScannedTree tree;
    ModelHarness harness;
    StorageExplorer explorer(harness.model.get(), look());
    harness.model->scan(tree.root);
    // The scan is still queued here. Delivering brings the explorer up to date with the model,
    // which already counts as scanning.
    ModelHarness::deliver();
    EXPECT_EQ(explorer.area(), StorageExplorer::Area::scanning);
    EXPECT_FALSE(child<SegmentedControl>(&explorer, "storageMetric")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(&explorer, "storageRescan")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(&explorer, "storageChoose")->isEnabled());
    EXPECT_EQ(labelText(&explorer, "scanningTitle").toStdString(), "Analyzing storage…");
    // Cancelling does not leave the scanning area at once: the title changes and the button goes
    // dead until the scan has returned.
    child<QPushButton>(&explorer, "scanningCancel")->click();
    ModelHarness::deliver();
    EXPECT_EQ(labelText(&explorer, "scanningTitle").toStdString(), "Finishing current folder…");
    EXPECT_FALSE(child<QPushButton>(&explorer, "scanningCancel")->isEnabled());
    // The queued scan runs now, after the cancel, and its result is still shown as content, marked
    // as partial in the footer.
    harness.runAll();
    EXPECT_EQ(explorer.area(), StorageExplorer::Area::content);
    EXPECT_EQ(child<QToolButton>(&explorer, "footerLimitations")->text().toStdString(),
              "Canceled · partial results");
    EXPECT_TRUE(child<QToolButton>(&explorer, "storageRescan")->isEnabled());
}

TEST(StorageExplorer, LeavingDuringAScanShowsPreparingUntilThePartialMapArrives) {
    ScannedTree tree;
    ModelHarness harness;
    StorageExplorer explorer(harness.model.get(), look());
    harness.model->scan(tree.root);
    harness.model->close();
    // Runs the scan queue alone. The scan ends while the model is closed, and the work that builds
    // the map is still outstanding, so reopening finds a result with nothing to draw yet and shows
    // preparing.
    harness.scans->runAll();
    ModelHarness::deliver();
    harness.model->reopen();
    ModelHarness::deliver();
    EXPECT_EQ(explorer.area(), StorageExplorer::Area::preparing);
    // Finishes the outstanding work, which moves the explorer from preparing to content without a
    // second scan.
    harness.runAll();
    EXPECT_EQ(explorer.area(), StorageExplorer::Area::content);
}

TEST(StorageExplorer, TheFileListFollowsKeysClicksAndTheModel) {
    ScannedTree tree;
    ModelHarness harness;
    StorageExplorer explorer(harness.model.get(), look());
    explorer.resize(1200, 800);
    explorer.show();
    harness.model->scan(tree.root);
    harness.runAll();
    ASSERT_EQ(explorer.area(), StorageExplorer::Area::content);
    QListView* list = child<QListView>(&explorer, "fileListRows");
    // Refers to the model's current projection, so it is used just up to the path check below,
    // before opening a folder makes the model project again.
    const StorageProjection& projection = *harness.model->projection();
    ASSERT_GE(projection.rows.size(), 4U);
    EXPECT_EQ(list->model()->rowCount(), static_cast<int>(projection.rows.size()));
    EXPECT_EQ(labelText(&explorer, "fileListCount"), QString::number(projection.rowCount) + " items");
    EXPECT_FALSE(child<QToolButton>(&explorer, "fileListNext")->isVisible());

    list->setFocus();
    // With nothing selected, Down takes row 0 and does not skip to row 1.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(harness.model->selectedID(), projection.rows[0].id);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(harness.model->selectedID(), projection.rows[1].id);
    // From row 1 the first Up goes to row 0 and the second stays there: the selection neither
    // wraps round nor clears at the top.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(harness.model->selectedID(), projection.rows[0].id);
    // The model's selection changes with the key press itself, while the path label is read after
    // the change has been delivered.
    ModelHarness::deliver();
    EXPECT_EQ(labelText(&explorer, "fileListPath").toStdString(), projection.rows[0].url.path());

    // Return on a folder opens it; the list then shows the folder's items.
    std::int64_t big = ScannedTree::find(*harness.model->inventory(), "big");
    harness.model->setSelectedID(big);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(harness.model->focusID(), big);
    EXPECT_TRUE(harness.model->isProjecting());
    QTest::keyClick(list, Qt::Key_Down); // consumed, changes nothing while projecting
    EXPECT_FALSE(harness.model->selectedID());
    // Completes the projection for the opened folder; until then the old rows are not selectable.
    // The folder has three items.
    harness.runAll();
    EXPECT_EQ(list->model()->rowCount(), 3);
    // Large files: the largest files below the focus, never page buttons.
    child<SegmentedControl>(&explorer, "fileListPicker")->segment(1)->click();
    ModelHarness::deliver();
    EXPECT_TRUE(harness.model->showLargeFiles());
    EXPECT_EQ(labelText(&explorer, "fileListCount").toStdString(), "Largest 3");
    EXPECT_EQ(child<ElidedLabel>(&explorer, "fileListSizeHeader")->text().toStdString(), "Size");
    // Choosing the other metric renames the size column, here from Size to On disk, while the list
    // stays on large files.
    child<SegmentedControl>(&explorer, "storageMetric")->segment(1)->click();
    harness.runAll();
    EXPECT_EQ(child<ElidedLabel>(&explorer, "fileListSizeHeader")->text().toStdString(), "On disk");
}

TEST(StorageExplorer, TheIssueListShowsFortyEntriesAndTheTotal) {
    StorageInventory inventory;
    StorageNode root;
    root.url = Url::file("/data");
    inventory.nodes.push_back(root);
    for (int i = 0; i < 3; ++i) {
        inventory.issues.push_back({0, StorageIssueReason::permission});
    }
    // The count is kept apart from the recorded issues, because it can be larger than the list.
    inventory.issueCount = 3;
    std::unique_ptr<QWidget> few(storageIssueList(inventory));
    EXPECT_EQ(few->findChildren<QWidget*>(QStringLiteral("storageIssue")).size(), 3);
    EXPECT_EQ(few->findChild<QWidget*>(QStringLiteral("storageIssueTotal")), nullptr);
    // With 256 issues recorded and a count of 300, the list stops at 40 rows and the total line
    // reads 300: it comes from issueCount, not from the rows shown or recorded. With three issues,
    // all of them fit and there is no total line.
    inventory.issues.assign(256, {0, StorageIssueReason::timeLimit});
    inventory.issueCount = 300;
    std::unique_ptr<QWidget> many(storageIssueList(inventory));
    EXPECT_EQ(many->findChildren<QWidget*>(QStringLiteral("storageIssue")).size(), 40);
    auto* total = many->findChild<QLabel*>(QStringLiteral("storageIssueTotal"));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->text().toStdString(), "300 observations in total");
    inventory.issues.clear();
    inventory.issueCount = 0;
    std::unique_ptr<QWidget> none(storageIssueList(inventory));
    EXPECT_EQ(none->findChildren<QWidget*>(QStringLiteral("storageIssue")).size(), 0);
}

TEST(StorageExplorer, PopoversDoNotReopenThroughTheClickThatClosesThem) {
    Popover popover(new QWidget());
    // Qt can replay the mouse press that closes a popup to the widget underneath. If that is the
    // button that opened the popover, it would open again at once; this attribute turns the replay
    // off.
    EXPECT_TRUE(popover.testAttribute(Qt::WA_NoMouseReplay));
    EXPECT_TRUE(popover.windowFlags().testFlag(Qt::Popup));
}

/// Renders every state of the disk map into the gallery, light and dark, small and large.
TEST(StorageExplorerGallery, EveryState) {
    ScannedTree tree;
    for (QSize size : {testing::galleryMinimum, testing::galleryLarge}) {
        QString suffix = size == testing::galleryMinimum ? QStringLiteral("min") : QStringLiteral("large");
        {
            // Each block builds its own model and explorer, so no selection, error or scan carries
            // over from one picture to the next.
            ModelHarness harness;
            StorageExplorer explorer(harness.model.get(), look());
            testing::renderBothToGallery(&explorer, "diskmap-empty-" + suffix, size);
            harness.model->scan(Url::other("https://example.com/share"));
            harness.runAll();
            testing::renderBothToGallery(&explorer, "diskmap-error-" + suffix, size);
        }
        {
            StorageMapModel::Dependencies dependencies = StorageMapModel::standardDependencies();
            // Declared before the model, so it is destroyed after it, as the scanner function
            // points into it.
            auto held = std::make_shared<HeldScan>();
            dependencies.scanner = held->script();
            dependencies.fileViewer = std::make_shared<testing::FakeFileViewer>();
            StorageMapModel model(dependencies);
            StorageExplorer explorer(&model, look());
            model.scan(Url::file("/usr"));
            ASSERT_TRUE(testing::waitUntil([&] { return model.progress().has_value(); }));
            testing::settle();
            testing::renderBothToGallery(&explorer, "diskmap-scanning-" + suffix, size);
            // The scan is still held, so the stopping state lasts until release and can be
            // rendered without a race.
            model.stop();
            testing::settle();
            testing::renderBothToGallery(&explorer, "diskmap-stopping-" + suffix, size);
            held->release();
            // Waits for the map so that the released scan has finished before the model and the
            // held scan go out of scope.
            ASSERT_TRUE(testing::waitUntil([&] { return model.projection() != nullptr; }));
        }
        {
            ModelHarness harness;
            StorageExplorer explorer(harness.model.get(), look());
            harness.model->scan(tree.root);
            harness.runAll();
            harness.model->setSelectedID(ScannedTree::find(*harness.model->inventory(), "movie.mp4"));
            harness.runAll();
            testing::renderBothToGallery(&explorer, "diskmap-ready-" + suffix, size);
            harness.model->setShowLargeFiles(true);
            harness.runAll();
            testing::renderBothToGallery(&explorer, "diskmap-largefiles-" + suffix, size);
        }
    }
    // A real folder of the system with a limit, so the map is full and the footer warns.
    StorageMapModel::Dependencies dependencies = StorageMapModel::standardDependencies();
    dependencies.scanner = [](const Url& root, const StorageCancellation& token,
                              const StorageMapModel::ProgressSink&) {
        StorageScanner scanner;
        return scanner.scan(root, std::nullopt, StorageScanOptions(20000, 64, 20.0), token);
    };
    StorageMapModel model(dependencies);
    StorageExplorer explorer(&model, look());
    model.scan(Url::file("/usr/share"));
    ASSERT_TRUE(testing::waitUntil([&] { return model.projection() != nullptr; }, 30000));
    testing::renderBothToGallery(&explorer, "diskmap-usr-share-large", testing::galleryLarge);
    explorer.resize(testing::galleryLarge);
    explorer.footer()->toggleIssues();
    testing::settle();
    // The popover is a window of its own and would not appear in a picture of the explorer, so it
    // is grabbed separately, once per appearance.
    if (Popover* popover = explorer.footer()->issuesPopover()) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            applyAppearance(appearance);
            // Lets the change of appearance reach the open popover before it is grabbed.
            testing::settle();
            QString name = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
            popover->grab().save(
                QStringLiteral(OSTREL_GALLERY_DIR "/diskmap-issues-popover-%1.png").arg(name));
        }
        applyAppearance(Appearance::light);
        popover->close();
    }
    explorer.toggleHelp();
    testing::settle();
    EXPECT_TRUE(explorer.helpShown());
    EXPECT_TRUE(unknownSymbolRequests().empty());
}

} // namespace
} // namespace ostrel

namespace ostrel {
namespace {

TEST(StorageExplorer, TheWarningFollowsAChangeOfAppearance) {
    testing::ScannedTree tree;
    testing::ModelHarness harness;
    // Set before the explorer is built, so the first check covers the color chosen at construction
    // and the later one covers a live change.
    applyAppearance(Appearance::dark);
    StorageExplorer explorer(harness.model.get(), look());
    explorer.show();
    harness.model->scan(tree.root);
    // Stopping before the queued scan runs gives a partial result, which is what makes the footer
    // show its warning.
    harness.model->stop();
    harness.runAll();
    auto* warning = explorer.findChild<QToolButton*>(QStringLiteral("footerLimitations"));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->palette().color(QPalette::ButtonText).rgb(),
              AppTheme::warning().resolve(Appearance::dark).rgb());
    // The same button is checked again without a rebuild or a new scan, so its palette has to be
    // updated by the change of appearance itself.
    applyAppearance(Appearance::light);
    testing::settle();
    EXPECT_EQ(warning->palette().color(QPalette::ButtonText).rgb(),
              AppTheme::warning().resolve(Appearance::light).rgb());
}

} // namespace
} // namespace ostrel
