// The disk map from the keyboard and through a screen reader: the file list's keys and its
// folders' chevrons, what the list, its rows and the chart say, and the order Tab takes.
#include "OstrelStorageUI/StorageExplorer.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/RowList.hpp"
#include "StorageExplorerFooter.hpp"
#include "StorageFileList.hpp"
#include "StorageFileRowDelegate.hpp"
#include "StorageMapChart.hpp"
#include "StorageUITestSupport.hpp"
#include "TestSupport/Gallery.hpp"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::ModelHarness;
using testing::ScannedTree;

/// Records the keys that reach a widget, as a key the list passes on reaches the explorer.
struct KeySpy final : QObject {
    QList<int> keys;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            keys << static_cast<QKeyEvent*>(event)->key();
        }
        return false;
    }
};

/// The explorer over the scanned small tree, shown in an active window. At the root the rows are,
/// by size: movie.mp4, big (a folder), Tool.app, notes.txt and empty (a folder).
class ExplorerAccess : public ::testing::Test {
protected:
    void SetUp() override {
        StorageExplorer::Look look;
        look.product = QStringLiteral("Ostrel Kelto");
        look.accent = ThemeColor::rgb(0x176B5A, 0x64DFC5);
        look.colors = testing::mapPalette();
        explorer = std::make_unique<StorageExplorer>(harness.model.get(), look);
        explorer->resize(1200, 800);
        explorer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(explorer.get()));
        QApplication::setActiveWindow(explorer.get());
        harness.model->scan(tree.root);
        harness.runAll();
        ASSERT_EQ(explorer->area(), StorageExplorer::Area::content);
        list = explorer->fileList()->list();
        ASSERT_EQ(name(0), "movie.mp4");
        ASSERT_EQ(name(1), "big");
    }

    std::string name(int row) const { return list->model()->index(row, 0).data().toString().toStdString(); }
    std::int64_t id(const std::string& relative) const {
        return ScannedTree::find(*harness.model->inventory(), relative);
    }
    QModelIndex row(int number) const { return list->model()->index(number, 0); }
    QWidget* focus() const { return QApplication::focusWidget(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focus(), key, modifiers);
    }
    /// Presses Tab (or Shift+Tab) until `target` has the focus; false when it never gets it.
    bool tabTo(const QWidget* target, bool forward = true) {
        for (int press = 0; press < 40 && focus() != target; ++press) {
            key(forward ? Qt::Key_Tab : Qt::Key_Backtab);
        }
        return focus() == target;
    }
    /// Scans the tree again, as a scan that could not read everything.
    void rescanPartial() {
        harness.scripts.resize(static_cast<std::size_t>(harness.scannerCalls) + 1);
        harness.scripts.back() = [this](const Url&, const StorageCancellation&,
                                        const StorageMapModel::ProgressSink&) {
            StorageInventory inventory = tree.scan();
            inventory.state = StorageScanState::partial;
            return inventory;
        };
        harness.model->scan(tree.root);
        harness.runAll();
    }
    template <class T> T* child(const char* objectName) const {
        return explorer->findChild<T*>(QString::fromLatin1(objectName));
    }

    ScannedTree tree;
    ModelHarness harness;
    std::unique_ptr<StorageExplorer> explorer;
    RowList* list = nullptr;
};

TEST_F(ExplorerAccess, TheKeyboardSelectsOpensAFolderComesBackAndPressesTheChevron) {
    child<QToolButton>("storageHelp")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabTo(list));
    // Entering shows the ring on the first row and selects nothing yet.
    EXPECT_EQ(list->focusRingAt(row(0)), RowList::rowFocusRing);
    EXPECT_FALSE(harness.model->selectedID());

    // Down without a selection takes the first row; the ring follows the selection.
    const std::vector<std::int64_t> order = {id("movie.mp4"), id("big"), id("Tool.app"), id("notes.txt"),
                                             id("empty")};
    struct Step {
        Qt::Key key;
        int row;
    };
    for (Step step : {Step{Qt::Key_Down, 0}, Step{Qt::Key_Down, 1}, Step{Qt::Key_Down, 2},
                      Step{Qt::Key_Up, 1}, Step{Qt::Key_End, 4}, Step{Qt::Key_Down, 4}, Step{Qt::Key_Home, 0},
                      Step{Qt::Key_Up, 0}, Step{Qt::Key_PageDown, 4}, Step{Qt::Key_PageUp, 0}}) {
        key(step.key);
        EXPECT_EQ(harness.model->selectedID(), order[static_cast<std::size_t>(step.row)]) << step.key;
        EXPECT_EQ(list->currentIndex(), row(step.row)) << step.key;
    }

    // Return on a file is not the list's: it passes on, and nothing opens.
    KeySpy passedOn;
    explorer->installEventFilter(&passedOn);
    key(Qt::Key_Return);
    EXPECT_EQ(passedOn.keys, QList<int>{Qt::Key_Return});
    EXPECT_EQ(harness.model->focusID(), 0);

    // Return on the selected folder opens it; the arrows change nothing until its rows arrive.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(harness.model->focusID(), id("big"));
    ASSERT_TRUE(harness.model->isProjecting());
    key(Qt::Key_Down);
    EXPECT_FALSE(harness.model->selectedID());
    EXPECT_EQ(passedOn.keys, QList<int>{Qt::Key_Return});
    harness.runAll();
    ASSERT_EQ(focus(), list);
    EXPECT_EQ(name(0), "a.bin");
    EXPECT_EQ(list->focusRingAt(row(0)), RowList::rowFocusRing);

    // Back up with the parent button, found by Shift+Tab, then into the list again.
    auto* parent = child<QToolButton>("storageParent");
    ASSERT_TRUE(tabTo(parent, false));
    key(Qt::Key_Space);
    harness.runAll();
    EXPECT_EQ(harness.model->focusID(), 0);
    ASSERT_TRUE(tabTo(list));

    // Tab from a folder's row goes to its chevron, which opens the folder; then out of the list.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(harness.model->selectedID(), id("big"));
    key(Qt::Key_Tab);
    ASSERT_EQ(focus(), list);
    EXPECT_EQ(list->focusRingAt(row(1)), 0);
    key(Qt::Key_Space);
    EXPECT_EQ(harness.model->focusID(), id("big"));
    harness.runAll();
    key(Qt::Key_Tab);
    EXPECT_NE(focus(), list);
}

TEST_F(ExplorerAccess, TheChevronIsNamedAndExplainedByTheFolderItOpens) {
    auto toolTipAt = [&](int number, bool onChevron) {
        const QRect rect = list->visualRect(row(number));
        const QPoint at = onChevron ? StorageFileRowDelegate::chevronRect(rect).center()
                                    : QPoint(rect.left() + 60, rect.center().y());
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::text().toStdString();
    };
    EXPECT_EQ(toolTipAt(1, true), "Open big");
    EXPECT_EQ(toolTipAt(1, false), "big");
    EXPECT_EQ(toolTipAt(0, true), "movie.mp4"); // a file has no chevron
    QToolTip::hideText();

    QAccessibleInterface* big = QAccessible::queryAccessibleInterface(list)->child(1);
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(big->childCount(), 1);
    QAccessibleInterface* chevron = big->child(0);
    EXPECT_EQ(chevron->role(), QAccessible::Button);
    EXPECT_EQ(chevron->text(QAccessible::Name).toStdString(), "Open big");
    const QRect rect = list->visualRect(row(1));
    EXPECT_EQ(chevron->rect().center(),
              list->viewport()->mapToGlobal(StorageFileRowDelegate::chevronRect(rect).center()));
    chevron->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(harness.model->focusID(), id("big"));
}

TEST_F(ExplorerAccess, AScreenReaderHearsTheListItsRowsAndTheChart) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), "Storage items");
    ASSERT_EQ(iface->childCount(), 5);
    struct Heard {
        int row;
        const char* name;
        const char* description;
        bool opens;
    };
    for (Heard heard : {Heard{0, "movie.mp4", "File, 100 KB", false}, Heard{1, "big", "Folder, 99 KB", true},
                        Heard{2, "Tool.app", "Package, 40 KB", false}}) {
        QAccessibleInterface* item = iface->child(heard.row);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name).toStdString(), heard.name);
        EXPECT_EQ(item->text(QAccessible::Description).toStdString(), heard.description);
        EXPECT_EQ(item->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
                  heard.opens)
            << heard.name;
    }

    // Selecting a row is heard as its selection, from the model or from the reader's own action.
    QAccessibleInterface* movie = iface->child(0);
    EXPECT_FALSE(movie->state().selected);
    harness.model->setSelectedID(id("movie.mp4"));
    ModelHarness::deliver();
    EXPECT_TRUE(movie->state().selected);
    iface->child(2)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(harness.model->selectedID(), id("Tool.app"));
    EXPECT_FALSE(movie->state().selected);

    // The open action opens the folder, as Return and the chevron do.
    iface->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(harness.model->focusID(), id("big"));
    harness.runAll();

    // The chart is one element named by what it shows as a whole.
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(explorer->chart());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name).toStdString(),
              "Disk map for big. 99 KB known. Use the adjacent list to navigate individual items.");

    // Large files are rows of files: no chevron and nothing to open.
    harness.model->setShowLargeFiles(true);
    ModelHarness::deliver();
    ASSERT_EQ(iface->childCount(), 3);
    QAccessibleInterface* largest = iface->child(0);
    EXPECT_EQ(largest->text(QAccessible::Name).toStdString(), "a.bin");
    EXPECT_EQ(largest->text(QAccessible::Description).toStdString(), "File, 60 KB");
    EXPECT_EQ(largest->childCount(), 0);
    EXPECT_FALSE(
        largest->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST_F(ExplorerAccess, TabReachesEveryControlInReadingOrderAndEachHasAName) {
    // Inside a folder of a partial scan: a path of two folders, the chart's Back and the warning.
    rescanPartial();
    harness.model->navigate(id("big"));
    harness.runAll();
    child<QToolButton>("storageHelp")->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> reached;
    for (int press = 0; press < 60; ++press) {
        key(Qt::Key_Tab);
        if (std::find(reached.begin(), reached.end(), focus()) == reached.end()) {
            reached.push_back(focus());
        }
    }
    auto place = [&](const QWidget* widget) {
        return std::find(reached.begin(), reached.end(), widget) - reached.begin();
    };
    const QList<QToolButton*> crumbs = explorer->findChildren<QToolButton*>(QStringLiteral("breadcrumb"));
    ASSERT_EQ(crumbs.size(), 2);
    const QWidget* order[] = {
        child<QToolButton>("storageParent"),    crumbs[0], crumbs[1],
        child<QToolButton>("chartBack"),        list,      child<QWidget>("fileListReveal"),
        child<QToolButton>("footerLimitations")};
    for (std::size_t index = 0; index < std::size(order); ++index) {
        ASSERT_LT(place(order[index]), static_cast<std::ptrdiff_t>(reached.size())) << index;
        if (index > 0) {
            EXPECT_LT(place(order[index - 1]), place(order[index])) << index;
        }
    }
    for (QWidget* widget : reached) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(iface, nullptr);
        EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
}

TEST_F(ExplorerAccess, EscapeClosesTheIssueListAndReturnsToItsButton) {
    rescanPartial();
    auto* limitations = child<QToolButton>("footerLimitations");
    ASSERT_TRUE(tabTo(limitations));
    key(Qt::Key_Space);
    ASSERT_TRUE(explorer->footer()->issuesShown());
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_EQ(popup, explorer->footer()->issuesPopover());
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(explorer->footer()->issuesShown());
    EXPECT_EQ(focus(), limitations);
}

/// The explorer with the keyboard on a folder's row and on its chevron, light and dark.
TEST_F(ExplorerAccess, GalleryKeyboardFocus) {
    ASSERT_TRUE(tabTo(list));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(list->focusRingAt(row(1)), RowList::rowFocusRing);
    testing::renderBothToGallery(explorer.get(), "diskmap-keyboard-row-large", testing::galleryLarge);
    key(Qt::Key_Tab);
    ASSERT_EQ(list->focusRingAt(row(1)), 0);
    testing::renderBothToGallery(explorer.get(), "diskmap-keyboard-chevron-large", testing::galleryLarge);
}

} // namespace
} // namespace ostrel
