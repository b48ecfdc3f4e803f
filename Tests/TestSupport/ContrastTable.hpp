#pragma once

// A table of colours and the surfaces they are drawn on, checked against the WCAG 2.1 contrast
// they need in both appearances; a pair that falls short names itself, its colours and its ratio.

#include "OstrelUI/ApplicationLook.hpp"
#include "OstrelUI/Contrast.hpp"
#include "OstrelUI/ThemeColor.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ostrel::testing {

/// A colour resolved against the palette of one appearance.
using PaintedColor = std::function<QColor(const QPalette&)>;

inline PaintedColor themed(ThemeColor color) {
    return [color](const QPalette& palette) { return color.resolve(palette); };
}

inline PaintedColor paletteRole(QPalette::ColorRole role) {
    return themed(ThemeColor::role(role));
}

/// `top` painted over `under` (both possibly translucent), as the screen shows it.
inline PaintedColor over(PaintedColor top, PaintedColor under) {
    return [top, under](const QPalette& palette) { return composited(top(palette), under(palette)); };
}

struct Surface {
    std::string name;
    PaintedColor color;
};

struct ContrastPair {
    std::string what;
    PaintedColor color;
    Surface surface;
    double least;
};

/// Checks every pair in the light and the dark palette, each turned by `adapt` (a window's own
/// tint, for instance) before the colours are resolved.
inline void expectContrast(const std::vector<ContrastPair>& pairs,
                           const std::function<QPalette(QPalette)>& adapt = {}) {
    for (const auto& [name, base] : {std::pair{"light", lightPalette()}, std::pair{"dark", darkPalette()}}) {
        const QPalette palette = adapt ? adapt(base) : base;
        for (const ContrastPair& pair : pairs) {
            const QColor under = composited(pair.surface.color(palette), palette.color(QPalette::Window));
            const QColor shown = composited(pair.color(palette), under);
            const double ratio = contrastRatio(shown, under);
            EXPECT_GE(ratio, pair.least) << pair.what << " on " << pair.surface.name << " (" << name
                                         << "): " << shown.name().toStdString() << " on "
                                         << under.name().toStdString() << " is " << ratio << ":1";
        }
    }
}

} // namespace ostrel::testing
