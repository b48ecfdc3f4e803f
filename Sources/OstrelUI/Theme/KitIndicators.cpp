/*
 * Paints check box and radio button indicators, tinted push buttons and text field frames from the
 * state, palette and rectangle in a style option. Changes to the painter are enclosed in save()
 * and restore(), so the caller gets it back as it was. Shapes are inset from the option's
 * rectangle to keep strokes and smoothed edges inside it. Disabled indicators fade as a whole
 * through the painter's opacity, disabled buttons through the alpha of their fill.
 */
#include "OstrelUI/Contrast.hpp"
#include "OstrelUI/ThemeColor.hpp"
#include "Theme/KitDrawing.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace ostrel {
namespace {

// ringShape() in KeyboardFocus.cpp uses the same 3.0 for a check box's focus ring; change both
// together, or the corners no longer match.
constexpr double indicatorRadius = 3.0;
constexpr double outlineWidth = 1.5;
constexpr double disabledOpacity = 0.4;

QPainterPath indicatorShape(const QRectF& box, bool round) {
    QPainterPath shape;
    if (round) {
        shape.addEllipse(box);
    } else {
        shape.addRoundedRect(box, indicatorRadius, indicatorRadius);
    }
    return shape;
}

// A round mark is a dot whether the state is on or partly on; only the square one tells them
// apart, with a dash for partly and a tick for on.
void drawMark(QPainter& painter, const QRectF& box, const QColor& color, bool partly, bool round) {
    if (round) {
        const double dot = box.width() * 0.36;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(box.center(), dot / 2, dot / 2);
        return;
    }
    QPen pen(color, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Takes fractions of the box, so the mark scales with it. In a box 13 wide and high that
    // starts at 0.5, the tick begins at (3.88, 7.26).
    auto at = [&box](double x, double y) {
        return QPointF(box.left() + x * box.width(), box.top() + y * box.height());
    };
    if (partly) {
        painter.drawLine(at(0.28, 0.5), at(0.72, 0.5));
        return;
    }
    QPainterPath check;
    check.moveTo(at(0.26, 0.52));
    check.lineTo(at(0.43, 0.69));
    check.lineTo(at(0.75, 0.33));
    painter.drawPath(check);
}

} // namespace

void drawKitIndicator(const QStyleOption& option, QPainter& painter, bool round) {
    const QPalette& palette = option.palette;
    const bool on = option.state.testFlag(QStyle::State_On);
    const bool partly = option.state.testFlag(QStyle::State_NoChange);
    const bool enabled = option.state.testFlag(QStyle::State_Enabled);
    // Pressed and hovered need an enabled control, so a disabled indicator does not react to the
    // pointer.
    const bool pressed = enabled && option.state.testFlag(QStyle::State_Sunken);
    const bool hovered = enabled && option.state.testFlag(QStyle::State_MouseOver);
    // Read from the Active group so the colour stays the same in an inactive window; the disabled
    // look comes from the opacity below.
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!enabled) {
        painter.setOpacity(disabledOpacity);
    }
    if (on || partly) {
        QColor fill = pressed ? highlight.darker(112) : highlight;
        painter.fillPath(indicatorShape(box, round), fill);
        // The mark's colour is chosen against the fill actually drawn, including the darker one
        // while pressed.
        drawMark(painter, box, readableOn(fill), partly, round);
        painter.restore();
        return;
    }
    // Off: the surface behind shows through the outline, which alone keeps 3:1 against it; the
    // highlight takes the outline's place under the pointer.
    const double inset = outlineWidth / 2;
    // The pen is centred on the path, so an inset of half its width, 0.75, keeps the whole 1.5
    // pixel stroke inside the rectangle.
    const QRectF outline = QRectF(option.rect).adjusted(inset, inset, -inset, -inset);
    if (pressed || hovered) {
        QColor tint = highlight;
        // Pressed wins over hovered, as the pointer is normally over a pressed control too.
        tint.setAlphaF(pressed ? 0.28F : 0.12F);
        painter.fillPath(indicatorShape(outline, round), tint);
    }
    painter.setPen(QPen(hovered || pressed ? highlight : controlBoundary().resolve(palette), outlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(indicatorShape(outline, round));
    painter.restore();
}

bool drawKitTintedButton(const QStyleOption& option, QPainter& painter) {
    const QColor fill = option.palette.color(QPalette::Active, QPalette::Button);
    // Both sides use the Active group, so an inactive or disabled button is still recognised by
    // its own colour.
    if (fill == QApplication::palette().color(QPalette::Active, QPalette::Button)) {
        return false;
    }
    QColor shown = option.state.testFlag(QStyle::State_Sunken) ? fill.darker(112) : fill;
    if (!option.state.testFlag(QStyle::State_Enabled)) {
        // Fades only the fill; the title is not painted here and needs its own disabled colour.
        shown.setAlphaF(0.45F);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shown);
    painter.drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.restore();
    return true;
}

void drawKitFieldFrame(const QStyleOption& option, QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(controlBoundary().resolve(option.palette), 1.0));
    painter.setBrush(Qt::NoBrush);
    // With the half pixel inset, the one pixel pen covers exactly the outermost row of pixels,
    // which keeps the straight edges sharp.
    painter.drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.restore();
}

} // namespace ostrel
