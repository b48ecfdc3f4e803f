/*
 * Drives a RowList with real key and mouse events and through its accessibility interface, and
 * compares where the focus is, which ring shows and which actions ran. The list learns about a row
 * from a describe callback that returns its facts and controls, and some tests replace that
 * callback with their own. Focus inside the list has two parts, the current row and the focused
 * control, where a control is known by its index in the row's controls and the row itself by
 * rowFocusRing. Actions append to a shared log, so one comparison proves both what ran and in
 * which order.
 */
#include "OstrelUI/RowList.hpp"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace ostrel {
namespace {

/// A window with a button before and after a row list of three rows. The middle row has three
/// controls, the second of them disabled; the others have none. Every action is logged.
class RowListFixture : public ::testing::Test {
protected:
    // Leaves the focus on the button before the list, so the first Tab of a test enters the list.
    void SetUp() override {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        before = new QPushButton(QStringLiteral("Before"), window.get());
        list = new RowList(window.get());
        list->setObjectName(QStringLiteral("rows"));
        after = new QPushButton(QStringLiteral("After"), window.get());
        layout->addWidget(before);
        layout->addWidget(list);
        layout->addWidget(after);
        // The model belongs to the list and the widgets to the window, so destroying the window
        // frees them all; the fixture's other pointers own nothing.
        model = new QStringListModel({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, list);
        list->setModel(model);
        // Builds the facts from the index on each call, so a change to checked shows the next time
        // the list asks. The actions capture the row's name, not its index, and so keep to their
        // row if it moves.
        list->setDescribe([this](const QModelIndex& index, const QRect& rect) {
            RowFacts facts;
            const QString name = index.data().toString();
            facts.name = name;
            facts.description = QStringLiteral("About ") + name;
            facts.checked = checked.contains(name);
            facts.toggle = [this, name] {
                log << QStringLiteral("toggle ") + name;
                // append returns nothing while removeAll returns a count; the cast gives both
                // branches of the conditional the type void.
                checked.contains(name) ? (void)checked.removeAll(name) : checked.append(name);
            };
            facts.open = [this, name] { log << QStringLiteral("open ") + name; };
            if (name == QStringLiteral("B")) {
                for (const char* control : {"Restore", "Hidden", "Reveal"}) {
                    RowControl entry;
                    entry.name = QString::fromLatin1(control);
                    // The offset uses the number of controls added so far: Restore starts at the
                    // row's left edge, Hidden 10 further and Reveal 20 further, each 8 wide. Their
                    // indices are 0, 1 and 2, the numbers the tests compare with.
                    entry.rect = QRect(rect.left() + 10 * static_cast<int>(facts.controls.size()), rect.top(),
                                       8, rect.height());
                    entry.enabled = entry.name != QStringLiteral("Hidden");
                    // Capturing the pointer is enough for control, because it points to a string
                    // literal that lives as long as the program.
                    entry.press = [this, name, control] {
                        log << QString::fromLatin1(control) + QStringLiteral(" ") + name;
                    };
                    facts.controls.push_back(std::move(entry));
                }
            }
            return facts;
        });
        window->resize(300, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // focusWidget() answers for the active window, so the window is activated before a widget
        // is given the focus.
        QApplication::setActiveWindow(window.get());
        before->setFocus(Qt::OtherFocusReason);
    }

    QModelIndex row(int number) const { return model->index(number, 0); }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // Sends the key to whichever widget has the focus at that moment, so a run of calls follows
    // the focus from widget to widget. Something must hold the focus when it is called.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focus(), key, modifiers);
    }

    std::unique_ptr<QWidget> window;
    QPushButton* before = nullptr;
    QPushButton* after = nullptr;
    RowList* list = nullptr;
    QStringListModel* model = nullptr;
    QStringList checked;
    QStringList log;
};

TEST_F(RowListFixture, TabEntersAtARowWalksItsControlsAndLeaves) {
    key(Qt::Key_Tab);
    ASSERT_EQ(focus(), list);
    EXPECT_EQ(list->currentIndex(), row(0));
    // focusRingAt gives rowFocusRing for a ring around the row, noFocusRing for none, or the index
    // of the control that has it.
    EXPECT_EQ(list->focusRingAt(row(0)), RowList::rowFocusRing);
    EXPECT_EQ(list->focusRingAt(row(1)), RowList::noFocusRing);

    key(Qt::Key_Down);
    EXPECT_EQ(list->currentIndex(), row(1));
    EXPECT_EQ(list->focusRingAt(row(1)), RowList::rowFocusRing);

    // The disabled control is passed over both ways.
    key(Qt::Key_Tab);
    EXPECT_EQ(list->focusRingAt(row(1)), 0);
    key(Qt::Key_Tab);
    EXPECT_EQ(list->focusRingAt(row(1)), 2);
    // Reveal is the last control, so the next Tab leaves the list instead of going on to row C:
    // the arrows change rows, Tab does not.
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), after);

    // Coming back with Shift+Tab, the list still has row B as current and starts at its last
    // control, then walks back over 0 and the row itself to the button before.
    key(Qt::Key_Backtab);
    ASSERT_EQ(focus(), list);
    EXPECT_EQ(list->currentIndex(), row(1));
    EXPECT_EQ(list->focusedControl(), 2);
    key(Qt::Key_Backtab);
    EXPECT_EQ(list->focusedControl(), 0);
    key(Qt::Key_Backtab);
    EXPECT_EQ(list->focusedControl(), RowList::rowFocusRing);
    key(Qt::Key_Backtab);
    EXPECT_EQ(focus(), before);
}

TEST_F(RowListFixture, KeysActOnTheRowOrItsFocusedControl) {
    key(Qt::Key_Tab);
    key(Qt::Key_End);
    EXPECT_EQ(list->currentIndex(), row(2));
    key(Qt::Key_Home);
    EXPECT_EQ(list->currentIndex(), row(0));
    // With the focus on the row, Space toggles it and Return opens it. On a control, both Space
    // and Enter press that control instead.
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    // The first Right goes from the row to control 0, the second skips the disabled 1 and lands on
    // 2.
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(list->focusedControl(), 2);
    key(Qt::Key_Right); // nothing after the last control
    key(Qt::Key_Space);
    key(Qt::Key_Left);
    key(Qt::Key_Enter);
    key(Qt::Key_Left);
    EXPECT_EQ(list->focusedControl(), RowList::rowFocusRing);
    key(Qt::Key_Down); // a new row starts at the row itself
    EXPECT_EQ(list->currentIndex(), row(2));
    EXPECT_EQ(list->focusedControl(), RowList::rowFocusRing);
    EXPECT_EQ(log, (QStringList{"toggle A", "open B", "Reveal B", "Restore B"}));
    // B was never toggled: the Space sent while its control 2 had the focus pressed Reveal.
    EXPECT_EQ(checked, QStringList{"A"});
}

/// Records the keys that reach a widget.
struct KeySpy final : QObject {
    QList<int> keys;
    // Returns false so that a recorded key still goes on to its widget. Installed on the window,
    // it sees a key sent to the list only if the list leaves it unaccepted and it travels up to
    // the parent.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            keys << static_cast<QKeyEvent*>(event)->key();
        }
        return false;
    }
};

TEST_F(RowListFixture, TheOwnerTakesTheKeysItHandlesAndTheListKeepsTheRest) {
    QStringList taken;
    // Returning true keeps the list from acting on the key, false lets it act. Whether the key
    // also travels on to the window is separate and depends on the event being ignored.
    list->setKeyHandler([&](QKeyEvent* event) {
        if (event->key() == Qt::Key_Down) {
            taken << QStringLiteral("down");
            return true;
        }
        if (event->key() == Qt::Key_Return && list->focusedControl() == RowList::rowFocusRing) {
            event->ignore(); // the owner has nothing to open: the key goes on to the window
            return true;
        }
        return false;
    });
    KeySpy passedOn;
    window->installEventFilter(&passedOn);
    key(Qt::Key_Tab);
    ASSERT_EQ(focus(), list);
    key(Qt::Key_Down);
    // The handler took Down, so the current row hasn't moved, yet the key still counts as keyboard
    // use and the ring stays visible.
    EXPECT_EQ(list->currentIndex(), row(0));
    EXPECT_TRUE(list->focusVisible());
    key(Qt::Key_End);
    EXPECT_EQ(list->currentIndex(), row(2));
    key(Qt::Key_Up);
    EXPECT_EQ(list->currentIndex(), row(1));
    key(Qt::Key_Return);
    EXPECT_EQ(passedOn.keys, QList<int>{Qt::Key_Return});
    // Tab and the keys on a control stay the list's.
    key(Qt::Key_Tab);
    EXPECT_EQ(list->focusedControl(), 0);
    // The handler takes Return only when the row itself has the focus. Here control 0 has it, so
    // the list presses Restore and the key doesn't reach the window a second time.
    key(Qt::Key_Return);
    EXPECT_EQ(taken, QStringList{"down"});
    EXPECT_EQ(log, QStringList{"Restore B"});
    EXPECT_EQ(passedOn.keys, QList<int>{Qt::Key_Return});
}

TEST_F(RowListFixture, AChosenRowIsHeardAsSelectedRatherThanChecked) {
    list->setDescribe([](const QModelIndex& index, const QRect&) {
        RowFacts facts;
        facts.name = index.data().toString();
        // Setting selected makes a row selectable even when the value is false, as row A shows.
        // These facts set neither checked nor toggle, so the rows aren't checkable.
        facts.selected = index.row() == 1;
        return facts;
    });
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    QAccessible::State a = iface->child(0)->state();
    QAccessible::State b = iface->child(1)->state();
    EXPECT_TRUE(a.selectable);
    EXPECT_FALSE(a.selected);
    EXPECT_TRUE(b.selectable);
    EXPECT_TRUE(b.selected);
    EXPECT_FALSE(b.checkable);
}

TEST_F(RowListFixture, AMousePressHidesTheRingUntilTheNextKey) {
    key(Qt::Key_Tab);
    ASSERT_TRUE(list->focusVisible());
    // Clicks the centre of row B, in viewport coordinates as visualRect gives them. The controls
    // lie within the first 28 pixels, so the press lands on the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row(1)).center());
    EXPECT_EQ(focus(), list);
    EXPECT_FALSE(list->focusVisible());
    EXPECT_EQ(list->focusRingAt(list->currentIndex()), RowList::noFocusRing);
    key(Qt::Key_Down);
    EXPECT_TRUE(list->focusVisible());
}

TEST_F(RowListFixture, AListWithoutRowsIsPassedOverAndGivesUpTheFocusWhenItEmpties) {
    key(Qt::Key_Tab);
    ASSERT_EQ(focus(), list);
    // Emptying the model while the list has the focus must hand the focus on, here to the next
    // widget; otherwise the keys would go to a list with nothing to act on.
    model->setStringList({});
    EXPECT_EQ(focus(), after);
    key(Qt::Key_Backtab);
    EXPECT_EQ(focus(), before);
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), after);
    // With a row again, the list takes its place in the Tab order without being set up anew.
    model->setStringList({QStringLiteral("D")});
    key(Qt::Key_Backtab);
    EXPECT_EQ(focus(), list);
}

TEST_F(RowListFixture, AScreenReaderHearsEachRowItsStateAndItsActions) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    ASSERT_EQ(iface->childCount(), 3);

    QAccessibleInterface* b = iface->child(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->role(), QAccessible::ListItem);
    EXPECT_EQ(b->text(QAccessible::Name), QStringLiteral("B"));
    EXPECT_EQ(b->text(QAccessible::Description), QStringLiteral("About B"));
    EXPECT_EQ(b->parent(), iface);
    EXPECT_EQ(iface->indexOfChild(b), 1);
    EXPECT_TRUE(b->state().checkable);
    EXPECT_FALSE(b->state().checked);
    // visualRect is relative to the viewport while an accessible rect is in screen coordinates, so
    // the expected point is mapped first.
    EXPECT_EQ(b->rect().center(), list->viewport()->mapToGlobal(list->visualRect(row(1)).center()));

    QAccessibleActionInterface* actions = b->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The row's own actions come first, then its enabled controls by name. Hidden is disabled and
    // so isn't offered.
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QAccessibleActionInterface::toggleAction(),
                           QAccessibleActionInterface::pressAction(), "Restore", "Reveal"}));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(b->state().checked);
    actions->doAction(QStringLiteral("Reveal"));

    // A disabled control still counts as a child, which keeps child indices equal to control
    // indices: Hidden is 1, although it offers no action.
    ASSERT_EQ(b->childCount(), 3);
    QAccessibleInterface* hidden = b->child(1);
    EXPECT_EQ(hidden->role(), QAccessible::Button);
    EXPECT_TRUE(hidden->state().disabled);
    EXPECT_TRUE(hidden->actionInterface()->actionNames().isEmpty());
    QAccessibleInterface* restore = b->child(0);
    EXPECT_EQ(restore->text(QAccessible::Name), QStringLiteral("Restore"));
    EXPECT_EQ(b->indexOfChild(restore), 0);
    EXPECT_EQ(restore->parent(), b);
    restore->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(log, (QStringList{"toggle B", "Reveal B", "Restore B"}));

    // The focus as the reader follows it: the row, then the control the keyboard moved to.
    key(Qt::Key_Tab);
    key(Qt::Key_Down);
    EXPECT_EQ(iface->focusChild(), b);
    EXPECT_TRUE(b->state().focused);
    // Moving to a control takes the focused state from the row and gives it to the control, so a
    // reader finds one focused object and not two.
    key(Qt::Key_Right);
    EXPECT_EQ(iface->focusChild(), restore);
    EXPECT_TRUE(restore->state().focused);
    EXPECT_FALSE(b->state().focused);
}

// How the focus returns decides where it lands. After a popup or a change of active window the
// list keeps row and control, here B and 2; a Tab from outside starts at the row again, though
// still at row B.
TEST_F(RowListFixture, BackFromAPopupOrADialogTheFocusIsOnTheControlThatHadIt) {
    key(Qt::Key_Tab);
    key(Qt::Key_Down);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(list->focusedControl(), 2);
    // What a control's press may open: a popup that takes the keys until Escape closes it.
    QFrame popup(window.get(), Qt::Popup);
    popup.resize(80, 40);
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    QTest::keyClick(&popup, Qt::Key_Escape);
    ASSERT_FALSE(popup.isVisible());
    EXPECT_EQ(focus(), list);
    EXPECT_EQ(list->focusedControl(), 2);
    EXPECT_EQ(list->focusRingAt(row(1)), 2);
    // A dialog it opens takes the window's activation; the list's window given it back keeps the
    // control too.
    QWidget dialog(window.get(), Qt::Dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Makes sure that the dialog really took the focus, or the check after hiding it would prove
    // nothing.
    ASSERT_NE(focus(), list);
    dialog.hide();
    QApplication::setActiveWindow(window.get());
    ASSERT_EQ(focus(), list);
    EXPECT_EQ(list->currentIndex(), row(1));
    EXPECT_EQ(list->focusRingAt(row(1)), 2);
    // A Tab from outside starts at the row, a Shift+Tab at the last control.
    after->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Backtab);
    EXPECT_EQ(list->focusedControl(), 2);
    before->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    EXPECT_EQ(list->focusedControl(), RowList::rowFocusRing);
    EXPECT_EQ(list->focusRingAt(row(1)), RowList::rowFocusRing);
}

TEST_F(RowListFixture, AToggleControlTellsAScreenReaderWhetherItIsOn) {
    bool on = false;
    // The name and the state both come from on, which is captured by reference: the press turns it
    // on, and the next reading gives "Deselect A" and checked.
    list->setDescribe([&on](const QModelIndex& index, const QRect& rect) {
        RowFacts facts;
        facts.name = index.data().toString();
        RowControl select;
        select.name = (on ? QStringLiteral("Deselect ") : QStringLiteral("Select ")) + facts.name;
        select.rect = rect;
        // Giving checked a value, even false, makes a control checkable. The Details control never
        // sets it and stays a plain button.
        select.checked = on;
        select.press = [&on] { on = !on; };
        facts.controls.push_back(select);
        RowControl plain;
        plain.name = QStringLiteral("Details");
        plain.rect = rect;
        facts.controls.push_back(plain);
        return facts;
    });
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(list)->child(0);
    QAccessibleInterface* select = row->child(0);
    EXPECT_TRUE(select->state().checkable);
    EXPECT_FALSE(select->state().checked);
    select->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(select->state().checked);
    EXPECT_EQ(select->text(QAccessible::Name), QStringLiteral("Deselect A"));
    EXPECT_FALSE(row->child(1)->state().checkable);
}

TEST_F(RowListFixture, ARemovedRowTakesItsAccessibleObjectsWithIt) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    // Keeps ids instead of pointers, since the interfaces of a removed row are deleted. Looking up
    // an id whose interface has gone gives null.
    const QAccessible::Id b = QAccessible::uniqueId(iface->child(1));
    const QAccessible::Id restore = QAccessible::uniqueId(iface->child(1)->child(0));
    const QAccessible::Id c = QAccessible::uniqueId(iface->child(2));
    // Removes B alone. Its control's object must go with it, and C moves from child 2 to child 1.
    model->removeRows(1, 1);
    EXPECT_EQ(QAccessible::accessibleInterface(b), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(restore), nullptr);
    ASSERT_EQ(iface->childCount(), 2);
    // The row that moved up keeps its object, now at its new place.
    EXPECT_EQ(QAccessible::uniqueId(iface->child(1)), c);
    EXPECT_EQ(iface->child(1)->text(QAccessible::Name), QStringLiteral("C"));
    // Replacing the whole list resets the model, so C's object goes too, even though there is
    // again a row at index 0.
    model->setStringList({QStringLiteral("D")});
    EXPECT_EQ(QAccessible::accessibleInterface(c), nullptr);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name), QStringLiteral("D"));
}

} // namespace
} // namespace ostrel
