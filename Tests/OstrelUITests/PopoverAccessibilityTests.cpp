// A popover in the accessibility tree and in the keyboard's path: a named dialog that is a child of
// the application while shown, the focus inside it, back at the opener when it closes.

#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/Popover.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

/// A window whose button opens a popover of `content`; the field before it holds the focus first.
struct Opener {
    QWidget window;
    QLineEdit* field = new QLineEdit();
    QPushButton* button = new QPushButton(QStringLiteral("Details"));
    Popover* popover;

    explicit Opener(QWidget* content) : popover(new Popover(content, &window)) {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(field);
        column->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, popover, [this] { popover->showFor(button); });
        window.resize(300, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::OtherFocusReason);
    }
    ~Opener() { popover->hide(); }
};

/// Whether `object` is reached from `root` through the accessibility tree's children.
bool reaches(QAccessibleInterface* root, const QObject* object, int depth = 0) {
    if (root == nullptr || depth > 12) {
        return false;
    }
    if (root->object() == object) {
        return true;
    }
    for (int index = 0; index < root->childCount(); ++index) {
        if (reaches(root->child(index), object, depth + 1)) {
            return true;
        }
    }
    return false;
}

QAccessibleInterface* application() {
    return QAccessible::queryAccessibleInterface(qApp);
}

TEST(PopoverAccessibility, OpenedByKeyboardItIsANamedDialogWithTheFocusInsideAndEscapeGivesItBack) {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->addWidget(new QLabel(QStringLiteral("Usage & privacy")));
    auto* link = new QPushButton(QStringLiteral("Privacy policy"));
    column->addWidget(link);
    Opener opener(content);
    EXPECT_FALSE(reaches(application(), opener.popover));

    QTest::keyClick(opener.field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), opener.button);
    QTest::keyClick(opener.button, Qt::Key_Space);
    ASSERT_TRUE(opener.popover->isVisible());
    EXPECT_EQ(opener.popover->opener(), opener.button);

    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(opener.popover);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Details"));
    EXPECT_TRUE(reaches(application(), opener.popover));
    EXPECT_TRUE(reaches(dialog, link));
    EXPECT_EQ(application()->indexOfChild(dialog) >= 0, true);

    // The focus is on the first control inside, with the ring the keyboard shows.
    EXPECT_EQ(QApplication::focusWidget(), link);
    EXPECT_EQ(focusRingControl(), link);

    QTest::keyClick(link, Qt::Key_Escape);
    EXPECT_FALSE(opener.popover->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), opener.button);
    EXPECT_EQ(focusRingControl(), opener.button);
    EXPECT_FALSE(reaches(application(), opener.popover));
}

TEST(PopoverAccessibility, TextOnlyThePopoverTakesTheFocusAndAnyClosingGivesItBack) {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->addWidget(
        ElidedLabel::create(QStringLiteral("A reviewed cleanup"), QFont(), primaryText(), content));
    column->addWidget(new QLabel(QStringLiteral("Check only the items you want to move.")));
    Opener opener(content);
    // Opened by code with the focus in the field: the field is the opener.
    opener.popover->showCentredOn(&opener.window);
    ASSERT_TRUE(opener.popover->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), opener.popover);
    EXPECT_EQ(opener.popover->opener(), opener.field);

    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(opener.popover);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("A reviewed cleanup"));
    EXPECT_EQ(dialog->text(QAccessible::Description),
              QStringLiteral("A reviewed cleanup\nCheck only the items you want to move."));
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(content->findChild<ElidedLabel*>());
    EXPECT_EQ(heading->role(), QAccessible::StaticText);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("A reviewed cleanup"));

    opener.popover->close();
    EXPECT_EQ(QApplication::focusWidget(), opener.field);
}

} // namespace
} // namespace ostrel
