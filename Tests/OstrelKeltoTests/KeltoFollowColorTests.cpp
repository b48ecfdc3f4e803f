/*
 * Checks that a label coloured through keltoFollowColor changes colour when the application's
 * appearance switches from dark to light while its window is open.
 */
#include "Look/KeltoPalette.hpp"
#include "OstrelUI/ApplicationLook.hpp"
#include "TestSupport/Gallery.hpp"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(KeltoFollowColor, AChildLabelFollowsAChangeOfAppearance) {
    applyAppearance(Appearance::dark);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("status"));
    layout->addWidget(label);
    keltoFollowColor(label, {QPalette::WindowText}, secondaryText());
    window.show();
    testing::settle();
    const QColor dark = label->palette().color(QPalette::WindowText);
    applyAppearance(Appearance::light);
    testing::settle();
    const QColor light = label->palette().color(QPalette::WindowText);
    EXPECT_NE(dark.rgb(), light.rgb());
    // Being different from the dark colour is not enough: the new one must be what the secondary
    // text resolves to in the light palette.
    EXPECT_EQ(light.rgb(), secondaryText().resolve(lightPalette()).rgb());
    applyAppearance(Appearance::light);
}

} // namespace
} // namespace ostrel
