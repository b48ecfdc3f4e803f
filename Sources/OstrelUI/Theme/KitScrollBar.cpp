/*
 * Computes where the parts of an arrowless scroll bar lie and paints its thumb. kitScrollBarPart
 * turns the option's range, page step and slider position into rectangles along the bar's long
 * axis. drawKitScrollBar doesn't call it directly but asks the style for the thumb, so painting
 * and hit testing share one geometry. Neither function keeps state; everything comes from the
 * option.
 */
#include "OstrelUI/ThemeColor.hpp"
#include "Theme/KitDrawing.hpp"

#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

namespace ostrel {
namespace {

/// The thumb keeps this much of the bar's width free on each side.
constexpr int thumbInset = 3;
/// The thumb's colour while the pointer is on it or drags it: the primary text, a little lighter.
constexpr double activeThumbOpacity = 0.75;

} // namespace

// The thumb takes the share of the bar that one page takes of the whole content. With a length of
// 200, values 0 to 300 and a page of 100, it is 100 * 200 / 400 = 50 long. At position 150 it
// starts at 75, leaving 75 before it and 75 after it.
QRect kitScrollBarPart(const QStyleOptionSlider& option, QStyle::SubControl part, int minimumThumb) {
    const bool horizontal = option.orientation == Qt::Horizontal;
    const QRect groove = option.rect;
    const int length = horizontal ? groove.width() : groove.height();
    // Widened first, because the distance between two ints, and the product of page and length
    // below, can exceed an int.
    const qint64 range = qint64(option.maximum) - option.minimum;
    // With an empty range the thumb fills the bar and both page areas have no length.
    int thumbLength = length;
    if (range > 0) {
        const qint64 page = std::max(1, option.pageStep);
        thumbLength = static_cast<int>(page * length / (range + page));
        // A bar shorter than the minimum lowers the bound to its own length, as std::clamp needs a
        // lower bound no greater than the upper.
        thumbLength = std::clamp(thumbLength, std::min(minimumThumb, length), length);
    }
    const int start = QStyle::sliderPositionFromValue(option.minimum, option.maximum, option.sliderPosition,
                                                      length - thumbLength, option.upsideDown);
    auto along = [&](int from, int size) {
        return horizontal ? QRect(groove.x() + from, groove.y(), size, groove.height())
                          : QRect(groove.x(), groove.y() + from, groove.width(), size);
    };
    QRect result;
    switch (part) {
    case QStyle::SC_ScrollBarGroove:
        result = groove;
        break;
    case QStyle::SC_ScrollBarSlider:
        result = along(start, thumbLength);
        break;
    case QStyle::SC_ScrollBarSubPage:
        result = along(0, start);
        break;
    case QStyle::SC_ScrollBarAddPage:
        result = along(start + thumbLength, length - start - thumbLength);
        break;
    default:
        // No arrow buttons: the whole length is the groove.
        return {};
    }
    // Mirrors horizontal bars for right-to-left layouts; vertical parts span the full width, so
    // they stay where they are.
    return QStyle::visualRect(option.direction, option.rect, result);
}

void drawKitScrollBar(const QStyleOptionSlider& option, QPainter& painter, const QStyle& style,
                      const QWidget* widget) {
    if (!option.subControls.testFlag(QStyle::SC_ScrollBarSlider) || option.maximum <= option.minimum) {
        return;
    }
    const QRect thumb =
        style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, widget);
    const bool horizontal = option.orientation == Qt::Horizontal;
    // The ends of the thumb give up 2 pixels and its long sides thumbInset.
    const QRectF shape = QRectF(thumb).adjusted(horizontal ? 2 : thumbInset, horizontal ? thumbInset : 2,
                                                horizontal ? -2 : -thumbInset, horizontal ? -thumbInset : -2);
    // Hover counts only while the thumb is the active part, not for the pointer elsewhere on the
    // bar.
    const bool active =
        option.activeSubControls.testFlag(QStyle::SC_ScrollBarSlider) &&
        (option.state.testFlag(QStyle::State_MouseOver) || option.state.testFlag(QStyle::State_Sunken));
    const QColor color = active ? primaryText().opacity(activeThumbOpacity).resolve(option.palette)
                                : controlBoundary().resolve(option.palette);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!option.state.testFlag(QStyle::State_Enabled)) {
        painter.setOpacity(0.4);
    }
    // Half the shorter side makes the ends semicircles: a thumb 6 pixels thick gets a radius of 3.
    const double radius = std::min(shape.width(), shape.height()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(shape, radius, radius);
    painter.restore();
}

} // namespace ostrel
