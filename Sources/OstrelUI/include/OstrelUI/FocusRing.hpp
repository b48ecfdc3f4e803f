#pragma once

// The one look of keyboard focus: a ring around the control or row that has it, drawn in the same
// colour by the style for real controls and by the painting code of rows and painted controls.

#include "OstrelUI/ThemeColor.hpp"

#include <QRectF>

class QPainter;
class QWidget;

namespace ostrel {

/// The colour of the focus ring in each appearance; it stands out from every surface a control
/// is drawn on by at least 3:1.
const ThemeColor& focusRingColor();

/// The ring's stroke width in pixels.
inline constexpr double focusRingWidth = 2.0;

/// Draws the focus ring just outside `rect`, with the corner radius of the shape it surrounds.
void drawFocusRing(QPainter& painter, const QRectF& rect, double radius, const QWidget* widget);

} // namespace ostrel
