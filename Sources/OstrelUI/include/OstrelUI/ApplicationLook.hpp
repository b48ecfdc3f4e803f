#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <optional>

class QApplication;
class QObject;

namespace ostrel {

class DesktopSettings;
enum class DesktopColorScheme;

/// Sets up what every window of the application shares: the style (Fusion, with the kit's
/// focus rules), the icon theme, the text font and the light palette. Call once, right after
/// the application object exists.
void installApplicationLook(QApplication& app);

/// Gives every window the palette of an appearance at once; nothing (the "system" choice)
/// follows the desktop: `systemAppearance()` now, and again whenever that changes. Views repaint;
/// none is rebuilt.
void applyAppearance(std::optional<Appearance> appearance);

/// The appearance the "system" choice stands for: the desktop's colour scheme, light until it is
/// known and whenever the desktop prefers none or cannot be asked.
Appearance systemAppearance();
/// Sets it; while the windows follow the system they take its palette at once.
void setSystemAppearance(Appearance appearance);
/// The appearance of a desktop's colour scheme: dark for a preference for dark, light otherwise.
Appearance systemAppearanceOf(DesktopColorScheme scheme);
/// Keeps the system appearance at the desktop's colour scheme, now and on every change, while
/// `context` lives.
void followDesktopColorScheme(const DesktopSettings& desktop, QObject* context);

/// The palettes of the two appearances.
QPalette lightPalette();
QPalette darkPalette();

} // namespace ostrel
