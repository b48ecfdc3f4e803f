/*
 * Checks small pieces of the UI kit: symbol pixmaps, number texts, window chrome, elided labels,
 * focus marking and a popover. The tests build their own widgets and judge them from outside, by
 * pixels, geometry, accessibility or public queries. Where a result depends on layout, the widget
 * is shown and settle() is called before anything is read. The record of unknown symbol requests
 * outlives a single call, so the symbol test needs it to be empty when it starts.
 */
#include "OstrelUI/ByteCountText.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/Symbols.hpp"
#include "OstrelUI/WindowChrome.hpp"
#include "TestSupport/Gallery.hpp"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(Symbols, EveryEntryDrawsAnAdwaitaIcon) {
    for (std::string_view symbol : knownSymbols()) {
        QPixmap image = symbolPixmap(symbol, 16, Qt::red);
        // An assertion that ends the test, because a null pixmap has no pixels for the scan below.
        ASSERT_FALSE(image.isNull()) << symbol;
        QImage pixels = image.toImage();
        bool drawn = false;
        for (int y = 0; y < pixels.height() && !drawn; ++y) {
            for (int x = 0; x < pixels.width() && !drawn; ++x) {
                QColor color = pixels.pixelColor(x, y);
                // Black, white or gray pixels have equal red and green, so they can't pass both
                // limits; only a visible pixel that took the red tint does. The first such pixel
                // ends both loops.
                drawn = color.alpha() > 0 && color.red() > 200 && color.green() < 60;
            }
        }
        EXPECT_TRUE(drawn) << symbol << " is blank or not tinted";
    }
    // Has to come before the bad request: it proves that the loop found every listed symbol, and
    // the count of exactly one below relies on an empty record.
    EXPECT_TRUE(unknownSymbolRequests().empty());
    symbolIcon("no.such.symbol");
    std::vector<std::string> unknown = unknownSymbolRequests();
    ASSERT_EQ(unknown.size(), 1U);
    EXPECT_EQ(unknown[0], "no.such.symbol");
}

TEST(ByteCountText, FileStyleInDecimalUnits) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // Units step by 1000 and halves round up: 1499 is 1 KB, 1500 is 2 KB. 999'999 would round to
    // 1000 KB, so it moves on to 1 MB. MB keeps one decimal, GB two, and trailing zeros are
    // dropped. UINT64_MAX is about 18.4 EB, but the text stops at 9.22 EB, the largest signed
    // 64-bit value.
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'999, "1 MB"},
        {1'234'567, "1.2 MB"},
        {2'000'000, "2 MB"},
        {1'234'567'890, "1.23 GB"},
        {4'500'000'000'000, "4.5 TB"},
        {UINT64_MAX, "9.22 EB"},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(byteCountText(entry.bytes).toStdString(), entry.text) << entry.bytes;
    }
    EXPECT_EQ(groupedNumber(1234567).toStdString(), "1,234,567");
    EXPECT_EQ(plainNumber(1234567).toStdString(), "1234567");
}

TEST(WindowChrome, TitledWindowsKeepTheirFrameAndUntitledOnesAreLeftAlone) {
    QWidget window;
    window.setGeometry(100, 120, 700, 500);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("content")));
    window.show();
    // Read after show(), so that a change made by showing the window isn't blamed on apply().
    QRect frame = window.geometry();
    OstrelWindowChrome::apply(&window);
    EXPECT_TRUE(OstrelWindowChrome::isApplied(&window));
    EXPECT_EQ(window.geometry(), frame);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    OstrelWindowChrome::apply(&window); // again: nothing more changes
    EXPECT_EQ(window.geometry(), frame);

    QWidget frameless(nullptr, Qt::FramelessWindowHint);
    frameless.setGeometry(10, 10, 300, 200);
    // Comparing the property names catches any marker that apply() might leave on a window it
    // should not touch.
    QList<QByteArray> before = frameless.dynamicPropertyNames();
    OstrelWindowChrome::apply(&frameless);
    EXPECT_FALSE(OstrelWindowChrome::isApplied(&frameless));
    EXPECT_EQ(frameless.dynamicPropertyNames(), before);
    EXPECT_EQ(frameless.geometry(), QRect(10, 10, 300, 200));
}

TEST(WindowChrome, TheCanvasStylesItsWindowAndTakesNoClicks) {
    auto* button = new QPushButton(QStringLiteral("Press"));
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(button);
    std::unique_ptr<WindowCanvas> canvas(
        ostrelWindowCanvas(content, [](QPainter& painter, const QRect& rect, const QWidget&) {
            painter.fillRect(rect, Qt::darkCyan);
        }));
    canvas->resize(400, 300);
    canvas->show();
    testing::settle();
    // The test never calls apply() itself; building or showing the canvas has to do it.
    EXPECT_TRUE(OstrelWindowChrome::isApplied(canvas.get()));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

TEST(ElidedLabel, AScreenReaderHearsTheWholeTextOfAShortenedLabel) {
    QWidget window;
    ElidedLabel* label = ElidedLabel::create(QStringLiteral("A title far too long for its place"), QFont(),
                                             primaryText(), &window);
    label->setFixedWidth(60);
    window.show();
    // Without this the name check below would prove nothing, since a label that fits shows its
    // whole text anyway.
    ASSERT_NE(label->shownText(), label->text());
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::StaticText);
    EXPECT_EQ(iface->text(QAccessible::Name), label->text());
    // A name set explicitly takes precedence over the label's text.
    label->setAccessibleName(QStringLiteral("Title"));
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Title"));
}

TEST(ControlFocus, MarkedControlsDrawNoFocusRing) {
    QPushButton plain(QStringLiteral("Plain"));
    QPushButton quiet(QStringLiteral("Quiet"));
    ostrelControlFocus(&quiet, ThemeColor::fixed(Qt::red), 8);
    EXPECT_FALSE(hasControlFocusOff(&plain));
    EXPECT_TRUE(hasControlFocusOff(&quiet));
    EXPECT_EQ(quiet.focusPolicy(), plain.focusPolicy()); // still reachable by keyboard
}

TEST(Popover, WrappedTextsGetTheHeightTheyNeed) {
    auto* content = new QWidget();
    content->setFixedWidth(300);
    auto* column = new QVBoxLayout(content);
    std::vector<ElidedLabel*> paragraphs;
    for (int index = 0; index < 3; ++index) {
        ElidedLabel* text =
            ElidedLabel::create(QString(QStringLiteral("A long sentence that wraps. ")).repeated(8), QFont(),
                                primaryText(), content);
        // The limit lies well above what the text needs at this width, so an ellipsis below would
        // mean too little height and not too many lines.
        text->setMaxLines(12);
        column->addWidget(text);
        paragraphs.push_back(text);
    }
    QWidget anchor;
    anchor.setGeometry(100, 100, 40, 20);
    anchor.show();
    Popover popover(content);
    popover.showFor(&anchor);
    testing::settle();
    for (ElidedLabel* text : paragraphs) {
        // Measured at the width the layout really gave, as the needed height depends on it.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        EXPECT_FALSE(text->shownText().endsWith(QStringLiteral("…")));
    }
    popover.close();
}

} // namespace
} // namespace ostrel
