/*
 * Drives the detail view of one application through real clicks and key presses, on top of a model
 * fed by the scripted service. The fixture shows the view first and then the application list;
 * each test opens an uninstall review with chosen items, acts on the widgets, lets pending work be
 * delivered and compares the widgets with the model. Items come in three sorts that the view
 * treats differently: ordinary related items, personal or settings data behind a switch, and kept
 * items in a folding group.
 */
#include "CleanUp/KeltoReviewComponents.hpp"
#include "KeltoModelHarness.hpp"
#include "KeltoSectionFixtures.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "TestSupport/Gallery.hpp"
#include "Uninstall/KeltoAppDetail.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::fakeApplication;
using testing::fakeBundleItem;
using testing::fakeItem;
using testing::ModelHarness;

// Given as the reason for keeping the bundle item, this sentence goes with a visible running
// notice; a review whose bundle is selectable goes with a hidden one.
constexpr const char* openReason = "Close this app and its helpers, then analyze again.";

struct AppDetailTest : ::testing::Test {
    ModelHarness h;
    std::shared_ptr<testing::FakeFileViewer> viewer = std::make_shared<testing::FakeFileViewer>();
    KeltoApplication app = fakeApplication("/Applications/Atlas.app", "Atlas", "com.example.atlas");
    // Declared last so that it is destroyed first, before the model it refers to.
    std::unique_ptr<KeltoAppDetail> view;

    void SetUp() override {
        view = std::make_unique<KeltoAppDetail>(*h.model, viewer);
        view->resize(900, 620);
        view->show();
        h.showUninstall({app});
    }
    // The name becomes part of the path, from which the fake derives the fingerprint, so different
    // names give different items. The identifier is random on each call, even for the same name.
    // With `keep` the item cannot be selected and belongs to the kept group.
    KeltoCandidate item(const std::string& name, KeltoDataKind kind = KeltoDataKind::generated,
                        bool keep = false) {
        KeltoCandidate made = fakeItem("/home/user/Library/Caches/com.example.atlas/" + name,
                                       KeltoCategory::cache, 4000, kind, app);
        if (keep) {
            made.selectable = false;
            made.reason = "Shared with another app";
        }
        return made;
    }
    void open(std::vector<KeltoCandidate> items, std::optional<KeltoCandidate> bundle = std::nullopt) {
        h.openUninstall(app, std::move(items), bundle);
        testing::settle();
    }
    bool selectStyleSelected() const {
        // The cast is unchecked and relies on the select button being painted by a KeltoToolStyle;
        // with another style it would be undefined behaviour.
        return static_cast<KeltoToolStyle*>(KeltoButtonPainter::of(view->selectButton()))->selected();
    }
};

TEST_F(AppDetailTest, RelatedChoicesWaitUntilTheAppIsSelected) {
    // The rows keep this order: index 0 is the generated cache, index 1 the personal item. The
    // second has two locks, the app's selection and the personal data switch, and the test opens
    // them one at a time.
    open({item("cache"), item("Documents", KeltoDataKind::personal)});
    ASSERT_EQ(view->relatedRows().size(), 2U);
    EXPECT_EQ(view->selectButton()->text(), "Select app");
    EXPECT_EQ(view->selectButton()->toolTip(), "Select app");
    EXPECT_FALSE(view->personalSwitch()->isEnabled());
    for (KeltoReviewItem* row : view->relatedRows()) {
        EXPECT_FALSE(row->checkbox()->isEnabled());
    }

    view->selectButton()->click();
    ModelHarness::deliver();
    EXPECT_EQ(h.model->selectedApps(), std::set<std::string>{keltoApplicationKey(app.url)});
    EXPECT_EQ(view->selectButton()->text(), "Selected");
    EXPECT_EQ(view->selectButton()->toolTip(), "Deselect app");
    EXPECT_TRUE(selectStyleSelected());
    EXPECT_TRUE(view->personalSwitch()->isEnabled());
    EXPECT_TRUE(view->relatedRows()[0]->checkbox()->isEnabled());
    // The personal item waits for the switch as well.
    EXPECT_FALSE(view->relatedRows()[1]->checkbox()->isEnabled());
    view->personalSwitch()->click();
    ModelHarness::deliver();
    EXPECT_TRUE(h.model->includePersonalData());
    EXPECT_TRUE(view->relatedRows()[1]->checkbox()->isEnabled());

    // While work runs the header button changes nothing.
    h.model->findApps();
    ASSERT_TRUE(h.model->working());
    view->selectButton()->click();
    // Still 1: a click that took effect would have deselected the app and left 0.
    EXPECT_EQ(h.model->selectedApps().size(), 1U);
    // Lets the search finish before the fixture is torn down.
    h.settle();
}

TEST_F(AppDetailTest, HeadingSwitchAndKeptGroupShowOnlyWithTheirItems) {
    struct Case {
        std::vector<KeltoCandidate> items;
        bool heading, personal, kept;
    };
    // Settings count as personal data for the switch, and a review with only kept items shows no
    // heading for related ones.
    const Case cases[] = {
        {{}, false, false, false},
        {{item("cache")}, true, false, false},
        {{item("cache"), item("Preferences", KeltoDataKind::settings)}, true, true, false},
        {{item("shared", KeltoDataKind::generated, true)}, false, false, true},
    };
    for (const Case& c : cases) {
        open(c.items);
        EXPECT_EQ(view->relatedHeading()->isVisible(), c.heading);
        EXPECT_EQ(view->personalSwitch()->isVisible(), c.personal);
        EXPECT_EQ(view->keptGroup()->isVisible(), c.kept);
        // Leaves the review so that the next case opens its own in the same view, where anything
        // left visible from this one would show up.
        h.model->back();
        h.settle();
    }
}

TEST_F(AppDetailTest, TheKeptGroupTotalsItsItemsAndStartsCollapsedForEachReview) {
    KeltoCandidate unknown = item("unknown", KeltoDataKind::generated, true);
    // The item still carries its 4000 bytes, but they must not be counted: the total below is 4000
    // from the other item alone, not 8000.
    unknown.sizeKnown = false;
    open({item("a", KeltoDataKind::generated, true), unknown});
    EXPECT_EQ(view->keptRows().size(), 2U);
    EXPECT_EQ(view->keptTotalText(), "≥ 4 KB"); // the unknown item makes the total a lower bound
    EXPECT_FALSE(view->keptExpanded());
    view->keptToggle()->click();
    EXPECT_TRUE(view->keptExpanded());
    EXPECT_TRUE(view->keptRows()[0]->isVisible());

    // The group is left unfolded here on purpose, so the next review shows that the view folds it
    // again.
    h.model->back();
    h.settle();
    open({item("a", KeltoDataKind::generated, true), item("b", KeltoDataKind::generated, true)});
    EXPECT_FALSE(view->keptExpanded());
    // Both sizes are known now: 4000 + 4000 = 8000 bytes, with no lower bound sign.
    EXPECT_EQ(view->keptTotalText(), "8 KB");
}

TEST_F(AppDetailTest, CloseAppAsksFirstAndCancelLeavesTheAppOpen) {
    open({item("cache")}, fakeBundleItem(app, 1000, openReason));
    ASSERT_TRUE(view->runningNotice()->isVisible());
    view->closeButton()->click();
    ASSERT_NE(view->closeDialog(), nullptr);
    EXPECT_EQ(view->closeDialog()->text(), "Close this app?");
    EXPECT_EQ(view->closeDialog()->informativeText(),
              "Unsaved work may be lost. This only closes the app; nothing will be uninstalled.");
    // Every fake review gets a random identifier, so finding the same one after Cancel means that
    // no new review replaced it.
    const Uuid reviewID = h.model->review()->id;
    view->closeDialog()->findChild<QPushButton*>("closeAppCancel")->click();
    h.settle();
    EXPECT_TRUE(h.closeCalls.empty());
    EXPECT_EQ(h.model->review()->id, reviewID);

    // The app is reviewed once more before it is asked to quit, and again after it has quit.
    h.service->onReviewUninstall(testing::FakeKeltoService::returning(
        testing::fakeReview("Uninstall Atlas", {fakeBundleItem(app, 1000, openReason), item("cache")})));
    // Steps are taken in the order they were added: the first review still finds the app open,
    // this one finds the bundle selectable, which is what hides the notice.
    h.service->onReviewUninstall(testing::FakeKeltoService::returning(
        testing::fakeReview("Uninstall Atlas", {fakeBundleItem(app), item("cache")})));
    view->closeButton()->click();
    ASSERT_NE(view->closeDialog(), nullptr);
    view->closeDialog()->findChild<QPushButton*>("closeAppConfirm")->click();
    h.settle();
    testing::settle();
    // Exactly one request, for the bundle's path; the earlier Cancel added none.
    EXPECT_EQ(h.closeCalls, std::vector<std::string>{app.url.path()});
    EXPECT_FALSE(view->runningNotice()->isVisible());
}

TEST_F(AppDetailTest, DetailsOpenForARowAndTheHeaderShowsTheBundleSize) {
    open({item("cache")}, fakeBundleItem(app, 2'500'000));
    // Sizes use decimal units: 2,500,000 bytes are 2.5 MB, where binary units would give about
    // 2.4.
    EXPECT_EQ(view->sizeLabel()->text(), "2.5 MB");
    view->relatedRows()[0]->detailsButton()->click();
    testing::settle();
    ASSERT_NE(view->detailsPopover(), nullptr);
    EXPECT_TRUE(view->detailsPopover()->isVisible());
    EXPECT_EQ(view->details()->id, view->relatedRows()[0]->item().id);
    // Heard by the name of the button that opened it, as in the review.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->detailsPopover())->text(QAccessible::Name),
              view->relatedRows()[0]->detailsButton()->accessibleName());
    // Closing the popover itself, not through the view, must also clear the item whose details are
    // shown.
    view->detailsPopover()->close();
    testing::settle();
    EXPECT_FALSE(view->details());
}

TEST_F(AppDetailTest, TheKeyboardGoesThroughRelatedRowsThenTheKeptGroup) {
    view->activateWindow();
    // Without an active window there may be no focus widget, and the key presses below would have
    // no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    open({item("a"), item("b"), item("shared", KeltoDataKind::generated, true)});
    // The related checkboxes stay disabled until the app is selected, so Space would choose
    // nothing without this click.
    view->selectButton()->click();
    ModelHarness::deliver();
    const std::vector<KeltoReviewItem*>& related = view->relatedRows();
    // The row exists while the group is still folded, so it can be looked up before the toggle is
    // used.
    KeltoReviewItem* kept = view->keptRows()[0];
    // Each key goes to whatever has the focus at that moment, so one wrong move would misdirect
    // all later keys. That is why the focus is asserted before the keys that act on it.
    auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        ModelHarness::deliver();
    };

    view->selectButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), related[0]);
    press(Qt::Key_Space);
    EXPECT_EQ(h.model->selected(), std::set<Uuid>{related[0]->item().id});
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), related[1]);
    press(Qt::Key_Down); // the kept rows are folded away
    EXPECT_EQ(QApplication::focusWidget(), related[1]);
    // There is one more focus stop between the last related row and the toggle, so it takes two
    // Tabs to get there.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view->keptToggle());
    press(Qt::Key_Space);
    ASSERT_TRUE(view->keptExpanded());
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), kept);
    press(Qt::Key_Space);
    // A kept item cannot be selected, so the only entry is still the first related row.
    EXPECT_EQ(h.model->selected().size(), 1U);
    // Once the group is unfolded, the arrows treat both lists as one: Up from the first kept row
    // skips the toggle and lands on the last related row.
    press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), related[1]);
}

} // namespace
} // namespace ostrel
