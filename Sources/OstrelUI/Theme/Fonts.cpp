/*
 * Derives the interface's fonts from the application font, so that the family is chosen in one
 * place and only pixel size and weight vary here.
 */
#include "OstrelUI/Fonts.hpp"

#include <QApplication>

namespace ostrel {

// Copies the application font as it is at the call, so a font made before QApplication::setFont()
// keeps the earlier family.
QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A weight passed by the caller replaces the style's own. The headline style is 13 pixels and
// DemiBold by itself, but stays 13 pixels and turns Normal when Normal is passed.
QFont textFont(TextStyle style, std::optional<QFont::Weight> weight) {
    int size = 13;
    // Headline is the one style that changes this; the others differ in size alone.
    QFont::Weight own = QFont::Normal;
    switch (style) {
    case TextStyle::largeTitle:
        size = 26;
        break;
    case TextStyle::title:
        size = 22;
        break;
    case TextStyle::title2:
        size = 17;
        break;
    case TextStyle::title3:
        size = 15;
        break;
    case TextStyle::headline:
        size = 13;
        own = QFont::DemiBold;
        break;
    case TextStyle::body:
        size = 13;
        break;
    case TextStyle::callout:
        size = 12;
        break;
    case TextStyle::subheadline:
        size = 11;
        break;
    case TextStyle::footnote:
        size = 10;
        break;
    case TextStyle::caption:
        size = 10;
        break;
    case TextStyle::caption2:
        size = 10;
        break;
    }
    return systemFont(size, weight.value_or(own));
}

QFont monospacedDigits(QFont font) {
    // DejaVu Sans draws every digit at one width already; keep the family, and let a fallback
    // keep its own fixed-width digits.
    font.setStyleHint(font.styleHint(), QFont::PreferMatch);
    return font;
}

} // namespace ostrel
