/*
 * Computes luminance and contrast by the WCAG formulas, flattens translucent colours and picks
 * black or white for text on a fill.
 */
#include "OstrelUI/Contrast.hpp"

#include <algorithm>
#include <cmath>

namespace ostrel {
namespace {

double linear(int channel) {
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

} // namespace

// Alpha is ignored, so a translucent colour should first go through composited() with the surface
// behind it.
double relativeLuminance(const QColor& color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

// The order of the colours does not matter. The result runs from 1 for equal luminance to 21 for
// black and white: 1.05 / 0.05.
double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Returns an opaque colour and ignores the background's own alpha. A channel of 28 at alpha
// 161/255 over 244 gives 244 - 0.631 * 216, rounded to 108.
QColor composited(const QColor& color, const QColor& background) {
    const QColor over = color.toRgb();
    const QColor under = background.toRgb();
    const double alpha = over.alphaF();
    auto mix = [alpha](int top, int bottom) {
        return static_cast<int>(std::lround(bottom + alpha * (top - bottom)));
    };
    return {mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue())};
}

// White is preferred wherever it reaches textContrast; black is the fallback and is not measured.
QColor readableOn(const QColor& fill) {
    const QColor white(Qt::white);
    return contrastRatio(white, fill) >= textContrast ? white : QColor(Qt::black);
}

} // namespace ostrel
