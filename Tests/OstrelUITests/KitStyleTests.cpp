// The parts the kit's style draws itself: scroll bars without arrow buttons.

#include <QApplication>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

QStyleOptionSlider optionOf(QScrollBar& bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.pageStep = bar.pageStep();
    option.singleStep = bar.singleStep();
    option.subControls = QStyle::SC_All;
    return option;
}

QRect part(QScrollBar& bar, QStyle::SubControl control) {
    const QStyleOptionSlider option = optionOf(bar);
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, control, &bar);
}

TEST(KitScrollBar, TheThumbRunsTheWholeLengthAndAClickBesideItPages) {
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 900);
    bar.setPageStep(100);
    bar.resize(14, 400);
    bar.show();
    EXPECT_TRUE(part(bar, QStyle::SC_ScrollBarAddLine).isEmpty());
    EXPECT_TRUE(part(bar, QStyle::SC_ScrollBarSubLine).isEmpty());
    EXPECT_EQ(part(bar, QStyle::SC_ScrollBarGroove), bar.rect());
    // A tenth of the range is shown: the thumb is a tenth of the bar, at its top.
    EXPECT_EQ(part(bar, QStyle::SC_ScrollBarSlider), QRect(0, 0, 14, 40));

    bar.setValue(900);
    EXPECT_EQ(part(bar, QStyle::SC_ScrollBarSlider), QRect(0, 360, 14, 40));
    EXPECT_EQ(part(bar, QStyle::SC_ScrollBarAddPage).height(), 0);

    // However long the range, the thumb stays large enough to take hold of.
    bar.setRange(0, 1'000'000);
    bar.setValue(0);
    EXPECT_GE(part(bar, QStyle::SC_ScrollBarSlider).height(),
              bar.style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, &bar));

    bar.setRange(0, 900);
    bar.setValue(0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(7, 300));
    EXPECT_EQ(bar.value(), 100);
}

} // namespace
} // namespace ostrel
