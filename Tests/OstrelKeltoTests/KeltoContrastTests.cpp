// WCAG 2.1 AA contrast of the main window: every text at 4.5:1 and every part that shows a control
// or its state (an empty or checked box, a thumb, a chosen segment, the focus ring) at 3:1 against
// the surface it is drawn on, in both appearances.

#include "Look/KeltoPalette.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/FocusRing.hpp"
#include "TestSupport/ContrastTable.hpp"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace testing;

/// The window's palette: the kit's, tinted with the accent as the root tints it.
QPalette tinted(QPalette palette) {
    palette.setColor(QPalette::Highlight, KeltoPalette::accent().resolve(palette));
    palette.setColor(QPalette::Link, KeltoPalette::accent().resolve(palette));
    return palette;
}

PaintedColor readableOnFill(PaintedColor fill) {
    return [fill](const QPalette& palette) { return readableOn(fill(palette)); };
}

TEST(KeltoContrast, TheMainWindowInBothAppearances) {
    const PaintedColor canvas = themed(KeltoPalette::canvas());
    // The accent's glow is strongest at the window's top leading corner.
    const PaintedColor glow = over(themed(KeltoPalette::accent().opacity(0.075)), canvas);
    const std::vector<Surface> surfaces = {
        {"canvas", canvas},
        {"canvas under the glow", glow},
        {"sidebar", over(themed(KeltoPalette::surface().opacity(0.5)), glow)},
        {"surface (rows, cards, tool buttons, action bar)", themed(KeltoPalette::surface())},
        {"raised (selected, hovered or pressed tool button and card)", themed(KeltoPalette::raised())},
        {"popover", paletteRole(QPalette::Window)},
    };
    std::vector<ContrastPair> pairs;
    for (const Surface& surface : surfaces) {
        pairs.push_back({"primary text and symbols", themed(primaryText()), surface, textContrast});
        pairs.push_back({"secondary text", themed(secondaryText()), surface, textContrast});
        pairs.push_back({"accent text (selected section, symbols)", themed(KeltoPalette::accent()), surface,
                         textContrast});
        pairs.push_back({"warning text (personal data, messages)", themed(KeltoPalette::warning()), surface,
                         textContrast});
        pairs.push_back({"Disk Map warning", themed(AppTheme::warning()), surface, textContrast});
        pairs.push_back({"unchecked box, scroll thumb", themed(controlBoundary()), surface, controlContrast});
        pairs.push_back({"checked box, hovered box outline, chosen segment", paletteRole(QPalette::Highlight),
                         surface, controlContrast});
        pairs.push_back(
            {"checked personal-data box", themed(KeltoPalette::warning()), surface, controlContrast});
        pairs.push_back({"hovered or dragged scroll thumb", themed(primaryText().opacity(0.75)), surface,
                         controlContrast});
        pairs.push_back({"focus ring", themed(focusRingColor()), surface, controlContrast});
    }
    const Surface field{"search field", paletteRole(QPalette::Base)};
    pairs.push_back({"search text", paletteRole(QPalette::Text), field, textContrast});
    pairs.push_back({"search placeholder", paletteRole(QPalette::PlaceholderText), field, textContrast});
    for (const Surface& fill : {Surface{"accent", paletteRole(QPalette::Highlight)},
                                Surface{"warning", themed(KeltoPalette::warning())}}) {
        pairs.push_back(
            {"check mark, chosen segment's title", readableOnFill(fill.color), fill, textContrast});
    }
    pairs.push_back({"selected text", paletteRole(QPalette::HighlightedText),
                     Surface{"accent", paletteRole(QPalette::Highlight)}, textContrast});
    pairs.push_back({"action button's title", themed(ThemeColor::fixed(Qt::white)),
                     Surface{"destructive", themed(KeltoPalette::destructive())}, textContrast});
    const QColor chooseFill = KeltoPalette::accent().resolve(Appearance::light); // the same in both
    pairs.push_back({"Disk Map's Choose Folder title and symbol", themed(ThemeColor::fixed(Qt::white)),
                     Surface{"its light-accent fill", themed(ThemeColor::fixed(chooseFill))}, textContrast});
    expectContrast(pairs, tinted);
}

} // namespace
} // namespace ostrel
