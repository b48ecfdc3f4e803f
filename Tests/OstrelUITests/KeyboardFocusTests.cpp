// The kit's focus ring: shown around the focused control while its window shows keyboard focus,
// never after a click, never around controls that turn it off or draw their own.

#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/SegmentedControl.hpp"
#include "OstrelUI/ThemeColor.hpp"
#include "TestSupport/Gallery.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

/// A window of one control of each kind, in Tab order.
struct Form {
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Button"));
    QCheckBox* box = new QCheckBox(QStringLiteral("Check box"));
    QLineEdit* field = new QLineEdit();
    QComboBox* combo = new QComboBox();
    QToolButton* tool = new QToolButton();
    SegmentedControl* segments =
        new SegmentedControl(QStringLiteral("Kind"), {QStringLiteral("One"), QStringLiteral("Two")});
    QPushButton* quiet = new QPushButton(QStringLiteral("Quiet"));
    QListWidget* list = new QListWidget();
    QWidget* marked = new QWidget();
    QPushButton* inMarked = new QPushButton(QStringLiteral("Inside a marked container"), marked);
    QPushButton* own = new QPushButton(QStringLiteral("Rings itself"));

    Form() {
        auto* column = new QVBoxLayout(&window);
        combo->addItems({QStringLiteral("System"), QStringLiteral("Dark")});
        tool->setText(QStringLiteral("Tool"));
        tool->setFocusPolicy(Qt::TabFocus);
        list->addItems({QStringLiteral("First"), QStringLiteral("Second")});
        ostrelControlFocus(quiet, primaryText(), 4);
        ostrelControlFocus(marked, primaryText(), 4);
        (new QHBoxLayout(marked))->addWidget(inMarked);
        setDrawsOwnFocusRing(own);
        for (QWidget* control : std::initializer_list<QWidget*>{button, box, field, combo, tool, segments,
                                                                quiet, list, marked, own}) {
            column->addWidget(control);
        }
        window.resize(400, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        button->setFocus(Qt::OtherFocusReason);
    }

    void tab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }
};

bool optionShowsKeyboardFocus(const QWidget* control) {
    QStyleOption option;
    option.initFrom(control);
    return option.state.testFlag(QStyle::State_HasFocus) &&
           option.state.testFlag(QStyle::State_KeyboardFocusChange);
}

TEST(KeyboardFocus, TabMovesTheRingFromControlToControl) {
    Form form;
    // Focus given by code, before any key: no ring.
    EXPECT_EQ(focusRingControl(), nullptr);
    const std::vector<QWidget*> order = {form.box, form.field, form.combo, form.tool,
                                         form.segments->segment(0)};
    for (QWidget* control : order) {
        form.tab();
        ASSERT_EQ(QApplication::focusWidget(), control) << control->metaObject()->className();
        EXPECT_EQ(focusRingControl(), control) << control->metaObject()->className();
        EXPECT_TRUE(optionShowsKeyboardFocus(control)) << control->metaObject()->className();
    }
    // The ring's frame lies around the control, outside it on every side.
    auto* frame = form.window.findChild<QFocusFrame*>();
    ASSERT_NE(frame, nullptr);
    const QRect around(frame->mapTo(&form.window, QPoint()), frame->size());
    const QRect control(order.back()->mapTo(&form.window, QPoint()), order.back()->size());
    EXPECT_TRUE(around.contains(control.adjusted(-2, -2, 2, 2)));
}

TEST(KeyboardFocus, AClickHidesTheRingUntilTheKeyboardMovesTheFocusAgain) {
    Form form;
    form.tab();
    ASSERT_EQ(focusRingControl(), form.box);
    QTest::mouseClick(form.field, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), form.field);
    EXPECT_EQ(focusRingControl(), nullptr);
    EXPECT_FALSE(optionShowsKeyboardFocus(form.field));
    EXPECT_FALSE(showsKeyboardFocus(&form.window));

    // A click on a control that takes no focus from the mouse also ends the keyboard's ring.
    form.tab();
    ASSERT_EQ(focusRingControl(), form.combo);
    QTest::mouseClick(form.tool, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), form.combo);
    EXPECT_EQ(focusRingControl(), nullptr);

    form.tab();
    EXPECT_EQ(focusRingControl(), form.tool);
    EXPECT_TRUE(optionShowsKeyboardFocus(form.tool));

    // A key that acts on the control the mouse focused shows its ring too; typing a letter does not.
    QTest::mouseClick(form.field, Qt::LeftButton);
    ASSERT_EQ(focusRingControl(), nullptr);
    QTest::keyClick(form.field, Qt::Key_A);
    EXPECT_EQ(focusRingControl(), nullptr);
    QTest::keyClick(form.field, Qt::Key_Left);
    EXPECT_EQ(focusRingControl(), form.field);
    EXPECT_TRUE(showsKeyboardFocus(&form.window));
}

TEST(KeyboardFocus, NoKitRingAroundMarkedControlsItemViewsOrSelfRingingOnesButAroundChildrenOfMarkedOnes) {
    Form form;
    form.segments->segment(1)->setFocus(Qt::OtherFocusReason);
    form.tab(); // leaves the segments for the marked button
    ASSERT_EQ(QApplication::focusWidget(), form.quiet);
    EXPECT_EQ(focusRingControl(), nullptr);
    EXPECT_EQ(form.quiet->focusPolicy(), Qt::StrongFocus); // still reached by Tab

    form.tab();
    ASSERT_EQ(QApplication::focusWidget(), form.list);
    EXPECT_EQ(focusRingControl(), nullptr); // the view rings its current item itself
    EXPECT_TRUE(optionShowsKeyboardFocus(form.list));

    form.tab();
    ASSERT_EQ(QApplication::focusWidget(), form.inMarked);
    EXPECT_FALSE(hasControlFocusOff(form.inMarked));
    EXPECT_EQ(focusRingControl(), form.inMarked);

    form.tab();
    ASSERT_EQ(QApplication::focusWidget(), form.own);
    EXPECT_EQ(focusRingControl(), nullptr);
    EXPECT_TRUE(optionShowsKeyboardFocus(form.own)); // what it reads to draw its own ring
}

TEST(KeyboardFocus, Gallery) {
    Form form;
    form.field->setPlaceholderText(QStringLiteral("Search apps"));
    auto* checked = new QCheckBox(QStringLiteral("Checked"));
    checked->setChecked(true);
    auto* off = new QCheckBox(QStringLiteral("Disabled"));
    off->setEnabled(false);
    form.window.layout()->addWidget(checked);
    form.window.layout()->addWidget(off);
    form.list->addItems(QStringList(40, QStringLiteral("Row")));
    form.tab();
    ASSERT_EQ(focusRingControl(), form.box);
    testing::renderBothToGallery(&form.window, QStringLiteral("kit-controls-focus-check"),
                                 form.window.size());
    form.tab();
    form.tab();
    form.tab();
    ASSERT_EQ(focusRingControl(), form.tool);
    testing::renderBothToGallery(&form.window, QStringLiteral("kit-controls-focus-tool"), form.window.size());
}

} // namespace
} // namespace ostrel
