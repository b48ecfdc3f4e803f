/*
 * Paints a push button from scratch in one of two styles, using the tint or the palette as they
 * stand at that moment. The setters therefore only store a value and call update(). The size is
 * fixed and follows the text and font, with no contribution from the platform style.
 */
#include "Controls/KitButton.hpp"

#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/KitStyle.hpp"

#include <QPainter>
#include <QPainterPath>

namespace ostrel {
namespace {
constexpr int buttonHeight = 32;
constexpr int padding = 18;
constexpr double radius = 7.0;
} // namespace

KitButton::KitButton(const QString& text, Kind kind, ThemeColor tint, QWidget* parent)
    : QPushButton(text, parent), kind_(kind), tint_(std::move(tint)) {
    setFont(textFont(TextStyle::body, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    ostrelControlFocus(this, tint_, radius);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KitButton::setKind(Kind kind) {
    if (kind_ != kind) {
        kind_ = kind;
        update();
    }
}

void KitButton::setTint(ThemeColor tint) {
    tint_ = std::move(tint);
    update();
}

QSize KitButton::sizeHint() const {
    QFontMetrics metrics(font());
    // A text 60 pixels wide gives 60 + 2 * 18 = 96 by 32.
    return {metrics.horizontalAdvance(text()) + 2 * padding, buttonHeight};
}

void KitButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel border on whole pixels, so it stays sharp and is
    // not cut off at the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    QColor text;
    if (kind_ == Kind::prominent) {
        QColor fill = tint_.resolve(this);
        if (pressed) {
            fill = fill.darker(115);
        }
        if (!enabled) {
            // Scales the tint's own alpha instead of replacing it: a tint at 0.5 ends at 0.2.
            fill.setAlphaF(fill.alphaF() * 0.4F);
        }
        painter.fillPath(shape, fill);
        text = QColor(Qt::white);
        if (!enabled) {
            text.setAlphaF(0.7F);
        }
    } else {
        QColor fill = palette().color(QPalette::Button);
        if (pressed) {
            fill = appearanceOf(palette()) == Appearance::dark ? fill.lighter(125) : fill.darker(110);
        }
        painter.fillPath(shape, fill);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1.0));
        painter.drawPath(shape);
        // Naming the colour group keeps the text in its active colour while the window is
        // inactive.
        text = palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    }
    painter.setPen(text);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, this->text());
}

} // namespace ostrel
