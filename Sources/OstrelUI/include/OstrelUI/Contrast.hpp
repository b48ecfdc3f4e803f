#pragma once

// Contrast of two colours as WCAG 2.1 defines it, for choosing and checking the colours of texts
// and controls.

#include <QColor>

namespace ostrel {

/// The relative luminance of an sRGB colour, from 0 (black) to 1 (white); alpha is ignored.
double relativeLuminance(const QColor& color);

/// The contrast ratio of two opaque colours, from 1 to 21, whichever is lighter.
double contrastRatio(const QColor& first, const QColor& second);

/// The opaque colour a colour with alpha shows when painted over an opaque background, rounded to
/// 8 bits per channel as the screen shows it.
QColor composited(const QColor& color, const QColor& background);

/// Text or a mark drawn on `fill`: white where it reaches 4.5:1, otherwise black.
QColor readableOn(const QColor& fill);

/// The least contrast WCAG 2.1 AA asks of text and of the parts of controls.
inline constexpr double textContrast = 4.5;
inline constexpr double largeTextContrast = 3.0;
inline constexpr double controlContrast = 3.0;

} // namespace ostrel
