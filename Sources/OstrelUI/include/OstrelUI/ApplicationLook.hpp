#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <optional>

class QApplication;

namespace ostrel {

/// Sets up what every window of the application shares: the style (Fusion, with the kit's
/// focus rules), the icon theme, the text font and the light palette. Call once, right after
/// the application object exists.
void installApplicationLook(QApplication& app);

/// Gives every window the palette of an appearance at once; nothing (the "system" choice)
/// follows the desktop, which on this platform is the light look unless the desktop's own
/// style says otherwise. Views repaint; none is rebuilt.
void applyAppearance(std::optional<Appearance> appearance);

/// The palettes of the two appearances.
QPalette lightPalette();
QPalette darkPalette();

} // namespace ostrel
