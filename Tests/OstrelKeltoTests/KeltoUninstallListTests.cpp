/*
 * Drives the uninstall list as a user would, with clicks and typed keys, and checks both the rows
 * it shows and the model behind it. A test scripts the fake service's answer, has the model ask
 * for it, then settles so that the answer reaches the list. The model in the harness is shared
 * state: the list reads it, clicks change it, and some tests change or query it directly. Changes
 * show in the list only after a deliver or settle step, so checks placed before such a step look
 * at the model alone.
 */
#include "KeltoModelHarness.hpp"
#include "KeltoSectionFixtures.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoSectionLook.hpp"
#include "TestSupport/Gallery.hpp"
#include "Uninstall/KeltoApplicationDelegate.hpp"
#include "Uninstall/KeltoApplicationItems.hpp"
#include "Uninstall/KeltoUninstallList.hpp"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::clickPart;
using testing::fakeApplication;
using testing::FakeKeltoService;
using testing::ModelHarness;
using testing::rowRect;

using Kind = KeltoApplicationItems::Kind;

struct UninstallListTest : ::testing::Test {
    std::unique_ptr<KeltoIconCache> icons = testing::plainIcons();
    ModelHarness h;
    // Declared last so that it is destroyed first: it was given the model and the icon cache by
    // reference and raw pointer, and both must outlive it.
    std::unique_ptr<KeltoUninstallList> view;

    // The list is shown at a real size before there is a catalog, because the click helpers take
    // their positions from row rectangles.
    void SetUp() override {
        view = std::make_unique<KeltoUninstallList>(*h.model, icons.get());
        view->resize(900, 700);
        view->show();
        testing::settle();
    }
    // May be called more than once in a test; a later call replaces the catalog, as a refresh
    // would.
    void showCatalog(std::vector<KeltoApplication> apps, std::vector<KeltoAppShortcut> shortcuts = {},
                     std::vector<KeltoInventoryIssue> issues = {}) {
        KeltoCatalog catalog;
        catalog.applications = std::move(apps);
        catalog.shortcuts = std::move(shortcuts);
        catalog.issues = std::move(issues);
        // The answer must be in place before the model asks for applications, which the next step
        // triggers.
        h.service->onApplications(FakeKeltoService::returning(catalog));
        // The first call enters the section, which starts the search for applications. Once the
        // section is open, the search has to be requested explicitly.
        if (h.model->section() == KeltoSection::uninstall) {
            h.model->findApps();
        } else {
            h.model->show(KeltoSection::uninstall);
        }
        h.settle();
        testing::settle();
    }
    // Replaces the search text. Without the clear, typing "SAF" and then "hollow" would search for
    // "SAFhollow".
    void type(const QString& text) {
        view->searchField()->clear();
        QTest::keyClicks(view->searchField(), text);
        ModelHarness::deliver();
        testing::settle();
    }
    /// The rows as kind letters and names: "a:Name", "g:Game shortcuts · 2", "s:Name".
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        const KeltoApplicationItems& items = view->items();
        for (int at = 0; at < items.rowCount(); ++at) {
            const KeltoApplicationItems::Row* row = items.row(at);
            const std::string text = items.data(items.index(at), Qt::DisplayRole).toString().toStdString();
            out.push_back(std::string(row->kind == Kind::application     ? "a:"
                                      : row->kind == Kind::shortcutGroup ? "g:"
                                                                         : "s:") +
                          text);
        }
        return out;
    }
    // Asks the delegate for its own layout, so a click on the check, name or details hits that
    // part without coordinates fixed in the tests.
    KeltoApplicationRowLayout appParts(int row) const {
        return KeltoApplicationDelegate::applicationLayout(rowRect(view->list(), row));
    }
    // The cast is unchecked and relies on the sort button's painter being a KeltoToolStyle.
    std::string sortSymbol() const {
        return static_cast<KeltoToolStyle*>(KeltoButtonPainter::of(view->sortButton()))->symbol();
    }
    std::string contentName() const { return view->content()->objectName().toStdString(); }
};

// The name goes in only through the bundle's file name, so "Celeste" becomes
// /Applications/Celeste.app and is listed as "s:Celeste".
KeltoAppShortcut shortcut(const std::string& name) {
    return KeltoAppShortcut{Url::file("/Applications/" + name + ".app"), "Steam"};
}

TEST_F(UninstallListTest, NothingFoundAsksToChooseAnApp) {
    showCatalog({});
    EXPECT_EQ(contentName(), "uninstallEmpty");
    auto* empty = static_cast<KeltoUnavailableView*>(view->content());
    EXPECT_EQ(empty->title(), "Choose an installed app");
    EXPECT_EQ(empty->description(), "Review the app and its related files before uninstalling.");
}

TEST_F(UninstallListTest, ShortcutsAloneStillShowTheListWithTheirGroup) {
    showCatalog({}, {shortcut("Hollow Knight"), shortcut("Celeste")});
    EXPECT_EQ(contentName(), "uninstallApplications");
    // The group starts collapsed: its heading counts both shortcuts, but neither has a row until
    // the toggle is clicked.
    EXPECT_EQ(rows(), std::vector<std::string>{"g:Game shortcuts · 2"});
    clickPart(view->list(), KeltoApplicationDelegate::groupToggle(rowRect(view->list(), 0)));
    // Shortcuts keep the order in which the catalog gave them; they are not sorted by name.
    EXPECT_EQ(rows(), (std::vector<std::string>{"g:Game shortcuts · 2", "s:Hollow Knight", "s:Celeste"}));
}

TEST_F(UninstallListTest, SearchFiltersApplicationsAndShortcutsIgnoringCase) {
    showCatalog({fakeApplication("/Applications/safari.app", "safari"),
                 fakeApplication("/Applications/Notes.app", "Notes", "com.example.notes", 2)},
                {shortcut("Hollow Knight"), shortcut("Celeste")});
    // Expanded up front, since a collapsed group would hide the shortcut rows that the searches
    // below look for.
    view->items().setShortcutsExpanded(*h.model, true);

    type("SAF");
    // No shortcut matches "SAF", yet the heading stays with its full count as long as something
    // else matches.
    EXPECT_EQ(rows(), (std::vector<std::string>{"a:safari", "g:Game shortcuts · 2"}));
    type("hollow");
    EXPECT_EQ(rows(), (std::vector<std::string>{"g:Game shortcuts · 2", "s:Hollow Knight"})); // counts all
    type("zzz");
    EXPECT_EQ(contentName(), "uninstallNoResults");
    EXPECT_EQ(static_cast<KeltoUnavailableView*>(view->content())->title(), "No Results for “zzz”");
    view->searchField()->clear();
    ModelHarness::deliver();
    EXPECT_EQ(contentName(), "uninstallApplications");
    // Two applications, the heading and two shortcuts: the group is still expanded after the
    // searches.
    EXPECT_EQ(rows().size(), 5U);
}

TEST_F(UninstallListTest, TheIssuesButtonAndPopoverFollowTheInventory) {
    const KeltoInventoryIssue issue{Url::file("/Applications/Broken.app"),
                                    "Its property list cannot be read."};
    showCatalog({fakeApplication("/Applications/A.app", "A")}, {}, {issue});
    ASSERT_TRUE(view->issuesButton()->isVisible());
    EXPECT_EQ(view->issuesButton()->text(), "1 issues");

    view->issuesButton()->click();
    testing::settle();
    ASSERT_NE(view->issuesPopover(), nullptr);
    EXPECT_TRUE(view->issuesPopover()->isVisible());
    EXPECT_EQ(view->issuesPanel()->size(), QSize(460, 360));
    EXPECT_EQ(view->issuesPanel()->issues().size(), 1U);

    // A refresh that finds no issue removes the button and its popover.
    showCatalog({fakeApplication("/Applications/A.app", "A")});
    EXPECT_FALSE(view->issuesButton()->isVisible());
    // The popover may be either destroyed or just hidden; the null test comes first so that a
    // destroyed one is not dereferenced.
    EXPECT_TRUE(view->issuesPopover() == nullptr || !view->issuesPopover()->isVisible());
}

TEST_F(UninstallListTest, LeftoversClearsTheSearchBeforeTheReviewStarts) {
    showCatalog({fakeApplication("/Applications/A.app", "A")});
    type("abc");
    view->findChild<QToolButton*>("uninstallLeftovers")->click();
    // Checked before anything is delivered: the click itself empties the model's search, and the
    // text field follows with the delivery below.
    EXPECT_TRUE(h.model->search().isEmpty());
    ModelHarness::deliver();
    EXPECT_TRUE(view->searchField()->text().isEmpty());
    h.settle();
    const std::vector<std::string> calls = h.service->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "reviewLeftovers"), calls.end());
}

TEST_F(UninstallListTest, TheSortMenuReordersTheRowsAndNamesTheOrder) {
    showCatalog({fakeApplication("/Applications/B.app", "Beta", "com.example.b", 1),
                 fakeApplication("/Applications/A.app", "Alpha", "com.example.a", 2),
                 fakeApplication("/Applications/C.app", "Gamma", "com.example.c", 3)});
    // The catalog lists Beta first, so this order can come only from the default sort by name.
    EXPECT_EQ(rows(), (std::vector<std::string>{"a:Alpha", "a:Beta", "a:Gamma"}));
    EXPECT_EQ(view->sortButton()->text(), "Name");
    EXPECT_EQ(sortSymbol(), "arrow.up");
    // Created after the first fill, so it counts only resets caused by the new order. A reset
    // would make views drop their selection and current item, so the rows must be moved instead.
    QSignalSpy resets(&view->items(), &QAbstractItemModel::modelReset);

    QAction* descending = nullptr;
    for (QAction* action : view->sortMenu()->actions()) {
        // The action is found by its exact text, including the en dash; a changed label leaves the
        // pointer null and stops the test at the assertion.
        if (action->text() == QStringLiteral("Name (Z–A)")) {
            descending = action;
        }
    }
    ASSERT_NE(descending, nullptr);
    descending->trigger();
    ModelHarness::deliver();
    EXPECT_EQ(h.model->applicationSort(), KeltoApplicationSort::nameDescending);
    EXPECT_EQ(rows(), (std::vector<std::string>{"a:Gamma", "a:Beta", "a:Alpha"}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(descending->isChecked());
    EXPECT_EQ(sortSymbol(), "arrow.down");
    EXPECT_EQ(view->sortButton()->toolTip(), "Sort applications · Name (Z–A)");
    EXPECT_EQ(view->sortButton()->accessibleDescription(), "Name (Z–A)");
}

TEST_F(UninstallListTest, RowsSelectUnprotectedAppsWhileIdleAndAlwaysOpenDetails) {
    const KeltoApplication plain =
        fakeApplication("/Applications/Plain.app", "Plain", "com.example.plain", 1);
    const KeltoApplication apple =
        fakeApplication("/Applications/Safari.app", "Safari", "com.apple.Safari", 2);
    showCatalog({plain, apple});
    ASSERT_EQ(rows(), (std::vector<std::string>{"a:Plain", "a:Safari"}));

    clickPart(view->list(), appParts(0).check);
    clickPart(view->list(), appParts(1).name);
    // Only the first click counts: pressing the protected application's name adds nothing to the
    // selection.
    EXPECT_EQ(h.model->selectedApps(), std::set<std::string>{keltoApplicationKey(plain.url)});
    ModelHarness::deliver();
    const QModelIndex first = view->items().index(0);
    EXPECT_EQ(view->items().data(first, Qt::AccessibleTextRole).toString(), "Deselect Plain");
    EXPECT_EQ(view->items().data(view->items().index(1), Qt::AccessibleTextRole).toString(), "Select Safari");

    // While work runs a press changes nothing.
    KeltoCatalog same;
    same.applications = {plain, apple};
    h.service->onApplications(FakeKeltoService::returning(same));
    // Starts a search that stays unfinished until the harness settles, which gives the click below
    // a moment when the model is working.
    h.model->findApps();
    ASSERT_TRUE(h.model->working());
    clickPart(view->list(), appParts(0).check);
    // Plain was already selected, so a press that took effect would have deselected it and left 0.
    EXPECT_EQ(h.model->selectedApps().size(), 1U);
    h.settle();
    testing::settle();

    // The protected application's details still open its review.
    h.service->onReviewUninstall(FakeKeltoService::returning(
        testing::fakeReview("Uninstall Safari", {testing::fakeBundleItem(apple)})));
    clickPart(view->list(), appParts(1).details);
    // The click records the inspected application at once; the review page opens only after the
    // scripted answer arrives.
    EXPECT_EQ(h.model->inspectedURL(), apple.url);
    h.settle();
    EXPECT_TRUE(h.model->isUninstallDetails());
}

TEST_F(UninstallListTest, SizeResultsRepaintRowsWithoutReplacingThem) {
    std::vector<KeltoApplication> apps = testing::manyApplications(20);
    for (const KeltoApplication& app : apps) {
        // Gives the harness a size for each application, so that the pending measurements can
        // complete when it settles.
        h.measured.insert_or_assign(app.url, KeltoSizeEstimate(1000000, true));
    }
    // The steps of showCatalog are written out because that helper settles fully, and the sizes
    // would arrive before the spies exist.
    KeltoCatalog catalog;
    catalog.applications = apps;
    h.service->onApplications(FakeKeltoService::returning(catalog));
    h.model->show(KeltoSection::uninstall);
    h.runActions();
    // Guards the test's meaning: with no size pending, nothing would change below and the zero
    // counts would prove nothing.
    ASSERT_FALSE(h.model->pendingSizes().empty());
    QSignalSpy resets(&view->items(), &QAbstractItemModel::modelReset);
    QSignalSpy moves(&view->items(), &QAbstractItemModel::layoutChanged);
    h.settle();
    EXPECT_TRUE(h.model->pendingSizes().empty());
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(moves.count(), 0); // the name order does not depend on sizes
}

} // namespace
} // namespace ostrel
