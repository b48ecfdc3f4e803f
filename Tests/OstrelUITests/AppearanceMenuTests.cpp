#include "Extras/AppearanceMenu.hpp"
#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "TestSupport/TempDir.hpp"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

struct Rig {
    testing::TempDir home;
    UserDefaults defaults{home.path() + "/config", "com.ostrel.brisa"};

    /// Chooses an item as the user does, with the keyboard on the closed pop-up.
    static void choose(AppearanceMenu* menu, int index) {
        QTest::keyClick(menu, Qt::Key_Home);
        for (int step = 0; step < index; ++step) {
            QTest::keyClick(menu, Qt::Key_Down);
        }
    }
};

TEST(AppearanceMenu, ShowsTheStoredChoiceAndStoresOnlyWhatTheUserChooses) {
    struct Case {
        std::optional<DefaultsValue> stored;
        QString shown;
    };
    const Case cases[] = {
        {std::nullopt, "System"},          {DefaultsValue("system"), "System"},
        {DefaultsValue("light"), "Light"}, {DefaultsValue("dark"), "Dark"},
        {DefaultsValue(""), "System"},     {DefaultsValue("Dark"), "System"},
        {DefaultsValue(true), "System"},
    };
    for (const Case& entry : cases) {
        Rig rig;
        if (entry.stored) {
            rig.defaults.set(AppearancePicker::key, *entry.stored);
        }
        AppearancePicker picker(rig.defaults);
        SCOPED_TRACE(entry.shown.toStdString());
        EXPECT_EQ(picker.menu()->currentText(), entry.shown);
        picker.menu()->refresh();
        EXPECT_EQ(rig.defaults.storedValue(AppearancePicker::key), entry.stored) << "showing writes nothing";
    }

    Rig rig;
    rig.defaults.set(AppearancePicker::key, "");
    AppearancePicker picker(rig.defaults);
    Rig::choose(picker.menu(), 2);
    EXPECT_EQ(rig.defaults.stringValue(AppearancePicker::key), "dark");
    Rig::choose(picker.menu(), 1);
    EXPECT_EQ(rig.defaults.stringValue(AppearancePicker::key), "light");
    Rig::choose(picker.menu(), 0);
    EXPECT_EQ(rig.defaults.stringValue(AppearancePicker::key), "system");
    // A fresh store of the same file reads what was written.
    UserDefaults reopened(rig.home.path() + "/config", "com.ostrel.brisa");
    EXPECT_EQ(reopened.stringValue(AppearancePicker::key), "system");
}

TEST(AppearanceMenu, FollowsChangesMadeElsewhere) {
    Rig rig;
    AppearancePicker picker(rig.defaults);
    rig.defaults.set(AppearancePicker::key, "light");
    EXPECT_EQ(picker.menu()->currentIndex(), 1);
    rig.defaults.remove(AppearancePicker::key);
    EXPECT_EQ(picker.menu()->currentIndex(), 0);
    rig.defaults.registerDefaults({{AppearancePicker::key, DefaultsValue("dark")}});
    picker.menu()->refresh();
    EXPECT_EQ(picker.menu()->currentIndex(), 2) << "a host's registered default shows";
    EXPECT_EQ(rig.defaults.storedValue(AppearancePicker::key), std::nullopt);
}

TEST(AppearanceMenu, RowAndMenuFacts) {
    Rig rig;
    AppearancePicker picker(rig.defaults);
    AppearanceMenu* menu = picker.menu();
    ASSERT_EQ(menu->count(), 3);
    EXPECT_EQ(menu->itemText(0), QStringLiteral("System"));
    EXPECT_EQ(menu->itemText(1), QStringLiteral("Light"));
    EXPECT_EQ(menu->itemText(2), QStringLiteral("Dark"));
    EXPECT_FALSE(menu->isEditable());
    EXPECT_EQ(menu->accessibleName(), QStringLiteral("Appearance"));
    EXPECT_EQ(menu->accessibleDescription(), QStringLiteral("Change the appearance of this app only"));
    EXPECT_TRUE(hasControlFocusOff(menu));
    auto* title = picker.findChild<QLabel*>(QStringLiteral("appearanceTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Appearance"));

    // Wider than needed: the title keeps the leading edge and the menu its own width at the end.
    picker.resize(480, 40);
    picker.show();
    QApplication::processEvents();
    EXPECT_EQ(title->x(), 0);
    EXPECT_EQ(menu->geometry().right(), picker.width() - 1);
    EXPECT_EQ(menu->width(), menu->sizeHint().width());

    // A choice outside the items does nothing.
    emit menu->activated(-1);
    emit menu->activated(3);
    EXPECT_EQ(rig.defaults.storedValue(AppearancePicker::key), std::nullopt);
}

} // namespace
} // namespace ostrel
