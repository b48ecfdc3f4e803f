#include "OstrelUI/FocusRing.hpp"

#include <QPainter>
#include <QPainterPath>

namespace ostrel {

const ThemeColor& focusRingColor() {
    static const ThemeColor color = ThemeColor::rgb(0x176B5A, 0x64DFC5);
    return color;
}

void drawFocusRing(QPainter& painter, const QRectF& rect, double radius, const QWidget* widget) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(focusRingColor().resolve(widget), focusRingWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The stroke's inner edge touches the shape, so the ring never covers what it surrounds.
    const double outset = focusRingWidth / 2.0;
    const QRectF ring = rect.adjusted(-outset, -outset, outset, outset);
    painter.drawRoundedRect(ring, radius + outset, radius + outset);
    painter.restore();
}

} // namespace ostrel
