// The Clean Up review by keyboard: the Tab order from the header to the action bar, the keys that
// move between rows and check them, the details button, and the focus ring.

#include "KeltoReviewFixture.hpp"
#include "Look/KeltoPalette.hpp"
#include "Root/KeltoActionBar.hpp"

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace ostrel {
namespace {

using namespace ostrel::testing;

struct ReviewKeyboardTest : ReviewTest {};

TEST_F(ReviewKeyboardTest, TabReadsTheReviewInOrderFromTheHeaderToTheActionBar) {
    open(true); // incomplete: the notice with "Review again" is shown
    h.model->setSelected({a.id});
    h.deliver();
    h.root->backButton()->setFocus(Qt::TabFocusReason);
    const std::vector<QWidget*> expected = {
        h.root->findChild<QToolButton*>(QStringLiteral("helpButton")),
        list().reviewAgainButton(),
        row(a),
        row(a)->detailsButton(),
        row(b),
        row(b)->detailsButton(),
        list().personalSwitch(),
        row(personal),
        row(personal)->detailsButton(),
        row(kept),
        row(kept)->detailsButton(),
        h.root->actionBar()->moveButton(),
    };
    for (QWidget* next : expected) {
        press(Qt::Key_Tab);
        ASSERT_EQ(focus(), next) << "expected " << next->objectName().toStdString() << ", got "
                                 << focus()->objectName().toStdString();
    }
    // And back the same way.
    for (auto at = expected.rbegin() + 1; at != expected.rend(); ++at) {
        press(Qt::Key_Backtab);
        EXPECT_EQ(focus(), *at);
    }
}

TEST_F(ReviewKeyboardTest, ArrowsMoveBetweenRowsSpaceChecksAndTheDetailsButtonOpensTheDetails) {
    open();
    h.root->findChild<QToolButton*>(QStringLiteral("helpButton"))->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab); // no notice: the first row comes next
    ASSERT_EQ(focus(), row(a));
    EXPECT_TRUE(row(a)->showsFocusRing());

    const std::vector<std::pair<int, KeltoReviewItem*>> moves = {
        {Qt::Key_Down, row(b)},        {Qt::Key_Down, row(personal)}, {Qt::Key_Down, row(kept)},
        {Qt::Key_Down, row(kept)},     {Qt::Key_Up, row(personal)},   {Qt::Key_Home, row(a)},
        {Qt::Key_Up, row(a)},          {Qt::Key_End, row(kept)},      {Qt::Key_PageUp, row(a)},
        {Qt::Key_PageDown, row(kept)},
    };
    for (const auto& [key, to] : moves) {
        press(key);
        ASSERT_EQ(focus(), to) << QKeySequence(key).toString().toStdString();
        EXPECT_TRUE(to->showsFocusRing());
    }

    // Space on a row does what a click on its checkbox does, and the action bar follows.
    press(Qt::Key_Home);
    press(Qt::Key_Space);
    EXPECT_EQ(h.model->selected(), std::set<Uuid>{a.id});
    EXPECT_TRUE(row(a)->checkbox()->isChecked());
    EXPECT_EQ(h.root->actionBar()->countText().toStdString(),
              "1 selected · " + keltoSizeText(h.model->selectedSize()).toStdString());
    EXPECT_EQ(h.root->actionBar()->moveButton()->text(), QStringLiteral("Move 1 to Trash"));
    press(Qt::Key_Down);
    press(Qt::Key_Space);
    EXPECT_EQ(h.model->selected(), (std::set<Uuid>{a.id, b.id}));
    press(Qt::Key_Space);
    EXPECT_EQ(h.model->selected(), std::set<Uuid>{a.id});
    EXPECT_EQ(h.root->actionBar()->moveButton()->text(), QStringLiteral("Move 1 to Trash"));

    // A personal row waits for its switch, and a kept row has nothing to check.
    for (const KeltoCandidate* item : {&personal, &kept}) {
        press(Qt::Key_Down);
        ASSERT_EQ(focus(), row(*item));
        press(Qt::Key_Space);
        EXPECT_EQ(h.model->selected(), std::set<Uuid>{a.id});
    }

    // The details button: Right or Tab reaches it, Space or Return opens the details, Escape closes
    // them and the focus is back on the button.
    press(Qt::Key_Home);
    press(Qt::Key_Right);
    ASSERT_EQ(focus(), row(a)->detailsButton());
    for (int key : {Qt::Key_Space, Qt::Key_Return}) {
        press(key);
        ASSERT_NE(h.root->detailsPopover(), nullptr);
        ASSERT_TRUE(h.root->itemDetails());
        EXPECT_EQ(h.root->itemDetails()->id, a.id);
        EXPECT_TRUE(h.root->detailsPopover()->isVisible());
        QTest::keyClick(h.root->detailsPopover(), Qt::Key_Escape);
        ModelHarness::deliver();
        EXPECT_FALSE(h.root->itemDetails());
        EXPECT_EQ(focus(), row(a)->detailsButton());
    }
    // The row keys work from the button too.
    press(Qt::Key_Down);
    EXPECT_EQ(focus(), row(b));
    press(Qt::Key_Tab);
    press(Qt::Key_Return);
    ASSERT_TRUE(h.root->itemDetails());
    EXPECT_EQ(h.root->itemDetails()->id, b.id);
    QTest::keyClick(h.root->detailsPopover(), Qt::Key_Escape);
}

TEST_F(ReviewKeyboardTest, TheFocusRingShowsOnlyForTheKeyboard) {
    open();
    KeltoReviewItem* first = row(a);
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(first->width() / 2, 6));
    ASSERT_EQ(focus(), first);
    EXPECT_FALSE(first->showsFocusRing());
    press(Qt::Key_Space); // Space checks the row however it got the focus
    EXPECT_EQ(h.model->selected(), std::set<Uuid>{a.id});
    press(Qt::Key_Down);
    EXPECT_TRUE(row(b)->showsFocusRing());
    EXPECT_FALSE(first->showsFocusRing());
    // A click on a checkbox unchecks it and puts the focus on its row, without the ring.
    QTest::mouseClick(first->checkbox(), Qt::LeftButton);
    h.deliver();
    EXPECT_TRUE(h.model->selected().empty());
    EXPECT_EQ(focus(), first);
    EXPECT_FALSE(first->showsFocusRing());
}

TEST_F(ReviewKeyboardTest, PageKeysMoveAScreenfulAndKeepTheFocusedRowInView) {
    h.openCleanup(manyItems(60));
    const std::vector<KeltoReviewItem*>& rows = list().rows();
    QWidget* viewport = list().scrollArea()->viewport();
    auto index = [&rows] {
        return static_cast<int>(std::find(rows.begin(), rows.end(), focus()) - rows.begin());
    };
    auto inView = [viewport] {
        return viewport->rect().contains(QRect(focus()->mapTo(viewport, QPoint(0, 0)), focus()->size()));
    };
    rows.front()->setFocus(Qt::TabFocusReason);
    int previous = 0;
    for (int page = 0; page < 3; ++page) {
        press(Qt::Key_PageDown);
        EXPECT_GT(index(), previous + 3) << "page " << page;
        EXPECT_TRUE(inView());
        previous = index();
    }
    press(Qt::Key_PageUp);
    EXPECT_LT(index(), previous - 3);
    EXPECT_TRUE(inView());
    press(Qt::Key_End);
    EXPECT_EQ(focus(), rows.back());
    EXPECT_TRUE(inView());
    press(Qt::Key_Home);
    EXPECT_EQ(focus(), rows.front());
    EXPECT_TRUE(inView());
}

} // namespace
} // namespace ostrel
