#pragma once

#include "OstrelUI/ThemeColor.hpp"

class QWidget;

namespace ostrel {

/// Gives a widget's texts (labels, check boxes, buttons) one theme colour resolved against
/// `from`, usually the palette of the view that holds it. Views call it again on each palette
/// change so that the colour follows the appearance; nothing changes when it already holds.
void applyTextColor(QWidget* widget, const ThemeColor& color, const QPalette& from);

} // namespace ostrel
