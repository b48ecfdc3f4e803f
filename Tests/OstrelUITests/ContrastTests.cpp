// WCAG 2.1 AA contrast of the kit's own windows (settings, feedback, popovers): every text at
// 4.5:1 and every control part at 3:1 against what it is drawn on, in both appearances.

#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/FocusRing.hpp"
#include "TestSupport/ContrastTable.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Expected ratios are rounded to two decimals, hence the tolerance of 0.005. White on black is (1
// + 0.05) / (0 + 0.05) = 21, and swapping the colours must not change it. The greys 0x77 and 0x76
// lie on either side of the 4.5 limit for text.
TEST(Contrast, TheWcagFormula) {
    struct Case {
        QColor first;
        QColor second;
        double ratio;
    };
    const Case cases[] = {
        {Qt::white, Qt::black, 21.0},
        {Qt::black, Qt::white, 21.0},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(0x00, 0x00, 0xFF), Qt::white, 8.59},
        {QColor(0xFF, 0x00, 0x00), Qt::white, 4.00},
        {QColor(0x12, 0x34, 0x56), QColor(0x12, 0x34, 0x56), 1.0},
    };
    for (const Case& entry : cases) {
        EXPECT_NEAR(contrastRatio(entry.first, entry.second), entry.ratio, 0.005)
            << entry.first.name().toStdString() << " on " << entry.second.name().toStdString();
    }
    // Alpha 128 of 255 over black leaves 255 * 128 / 255 = 128 per channel. An opaque colour, as
    // in the next line, ignores what is beneath it.
    EXPECT_EQ(composited(QColor(255, 255, 255, 128), Qt::black), QColor(128, 128, 128));
    EXPECT_EQ(composited(QColor(10, 20, 30), Qt::white), QColor(10, 20, 30));
    // White reaches about 6.4 on this green. The ratios against white and black multiply to 21, so
    // a fill where white gets 4.26 gives black about 4.93.
    EXPECT_EQ(readableOn(QColor(0x17, 0x6B, 0x5A)), QColor(Qt::white));
    EXPECT_EQ(readableOn(QColor(0x23, 0x89, 0x79)), QColor(Qt::black)); // white reaches only 4.26
}

// Colours are held as functions of a palette, not as fixed values, so that one list of pairs can
// serve both appearances. The list ends up with 4 * 6 + 2 * 4 + 3 = 35 pairs.
TEST(Contrast, KitWindowsInBothAppearances) {
    using namespace testing;
    // The order matters: the loop over the accent colours picks entries 0 and 3 by index.
    const std::vector<Surface> surfaces = {
        {"window", paletteRole(QPalette::Window)},
        {"base", paletteRole(QPalette::Base)},
        {"button", paletteRole(QPalette::Button)},
        {"kit canvas", themed(AppTheme::canvas())}, // this product shares the standard canvas
    };
    std::vector<ContrastPair> pairs;
    for (const Surface& surface : surfaces) {
        pairs.push_back({"primary text", themed(primaryText()), surface, textContrast});
        pairs.push_back({"secondary text", themed(secondaryText()), surface, textContrast});
        pairs.push_back({"placeholder", paletteRole(QPalette::PlaceholderText), surface, textContrast});
        pairs.push_back({"empty check box, field frame, segment outline, scroll thumb",
                         themed(controlBoundary()), surface, controlContrast});
        // Three-quarter opacity lets the surface show through, so this thumb's visible colour
        // differs from one surface to the next.
        pairs.push_back({"hovered or dragged scroll thumb", themed(primaryText().opacity(0.75)), surface,
                         controlContrast});
        pairs.push_back({"focus ring", themed(focusRingColor()), surface, controlContrast});
    }
    const ThemeColor tint = AppTheme::controlAccent(AppProduct::kelto);
    // Accent-coloured parts and the warning text are checked on the window and the kit canvas, not
    // on the base or button colours.
    for (const Surface& surface : {surfaces[0], surfaces[3]}) {
        pairs.push_back({"checked box, hovered box outline, chosen segment", paletteRole(QPalette::Highlight),
                         surface, controlContrast});
        pairs.push_back({"checked box in the control accent", themed(tint), surface, controlContrast});
        pairs.push_back(
            {"privacy-policy link", themed(AppTheme::accent(AppProduct::kelto)), surface, textContrast});
        pairs.push_back({"warning text", themed(AppTheme::warning()), surface, textContrast});
    }
    const Surface highlight{"highlight", paletteRole(QPalette::Highlight)};
    const Surface accent{"control accent", themed(tint)};
    // The text colour is worked out from the fill under the palette being checked, so it follows
    // the fill between appearances. The inner lambda copies fill because it outlives this call.
    const auto readable = [](const Surface& fill) -> PaintedColor {
        return [fill](const QPalette& palette) { return readableOn(fill.color(palette)); };
    };
    // This text takes its colour from the palette, unlike the two pairs below, whose colour is
    // chosen by readableOn().
    pairs.push_back(
        {"selected text, menu item", paletteRole(QPalette::HighlightedText), highlight, textContrast});
    pairs.push_back({"chosen segment's title, check mark", readable(highlight), highlight, textContrast});
    pairs.push_back({"send button's title, check mark", readable(accent), accent, textContrast});
    expectContrast(pairs);
}

} // namespace
} // namespace ostrel
