#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <QIcon>
#include <QPixmap>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

/// Points the icon lookup at the Adwaita theme in the system's icon folder, so icons load the
/// same without a desktop session. Called by `installApplicationLook`.
void installSymbolTheme();

/// The Adwaita icon that stands for a symbol name of the views ("trash", "lock.shield", …); empty
/// for a name without an entry.
std::string_view symbolThemeName(std::string_view symbol);
/// Every symbol name that has an entry.
std::vector<std::string_view> knownSymbols();

/// The icon of a symbol, drawn in `tint`, which is resolved each time the icon is painted (so a
/// change of appearance recolours it). Disabled icons use the palette's disabled text colour.
/// A name without an entry draws the theme's "missing" image and is remembered (see below).
QIcon symbolIcon(std::string_view symbol, const ThemeColor& tint = primaryText());
/// The symbol drawn at a size (logical pixels) in a colour, for painting code.
QPixmap symbolPixmap(std::string_view symbol, int size, const QColor& color, double devicePixelRatio = 1.0);

/// The names asked for that had no entry, so tests can fail on them instead of showing a blank.
std::vector<std::string> unknownSymbolRequests();
/// Starts the list of names without an entry anew (the tests' main does before each test).
void forgetUnknownSymbolRequests();

} // namespace ostrel
