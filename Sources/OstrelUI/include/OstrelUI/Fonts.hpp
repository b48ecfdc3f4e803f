#pragma once

#include <QFont>
#include <optional>

namespace ostrel {

/// The text styles of the application, each with its size in logical pixels.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2
};

/// The font of a text style; sizes are logical pixels, so they do not grow with the desktop's
/// point-size setting. `weight` overrides the style's own (headlines are semibold).
QFont textFont(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
/// The system font at a given size in logical pixels.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
/// The same font with digits of equal width.
QFont monospacedDigits(QFont font);

} // namespace ostrel
