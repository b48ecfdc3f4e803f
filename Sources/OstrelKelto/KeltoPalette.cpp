/*
 * Supplies the theme colours, two process-wide accessibility switches, the canvas background and
 * the wording of size estimates. Each colour is built on its first call and lives until the
 * process ends, so callers may keep the reference. The switches are atomics that only store a
 * value: setting one repaints nothing, so a change shows when code next reads it.
 */
#include "OstrelKelto/KeltoPalette.hpp"

#include "OstrelUI/ByteCountText.hpp"

#include <QPainter>
#include <QRadialGradient>
#include <QWidget>
#include <atomic>

namespace ostrel {
namespace {

std::atomic<bool> reduceMotionOn{false};
std::atomic<bool> reduceTransparencyOn{false};

} // namespace

const ThemeColor& KeltoPalette::canvas() {
    static const ThemeColor color = ThemeColor::rgb(0xF2F8F7, 0x071110);
    return color;
}

const ThemeColor& KeltoPalette::surface() {
    static const ThemeColor color = ThemeColor::rgb(0xFFFFFF, 0x102320);
    return color;
}

const ThemeColor& KeltoPalette::raised() {
    static const ThemeColor color = ThemeColor::rgb(0xE0EFEB, 0x1B3832);
    return color;
}

const ThemeColor& KeltoPalette::accent() {
    static const ThemeColor color = ThemeColor::rgb(0x176B5A, 0x64DFC5);
    return color;
}

const ThemeColor& KeltoPalette::warning() {
    static const ThemeColor color = ThemeColor::rgb(0x895008, 0xFFC179);
    return color;
}

const ThemeColor& KeltoPalette::destructive() {
    static const ThemeColor color = ThemeColor::fixed(QColor::fromRgbF(0.7f, 0.16f, 0.24f, 1.0f));
    return color;
}

bool KeltoAccessibility::reduceMotion() {
    return reduceMotionOn.load();
}

void KeltoAccessibility::setReduceMotion(bool reduce) {
    reduceMotionOn.store(reduce);
}

bool KeltoAccessibility::reduceTransparency() {
    return reduceTransparencyOn.load();
}

void KeltoAccessibility::setReduceTransparency(bool reduce) {
    reduceTransparencyOn.store(reduce);
}

void keltoPaintCanvas(QPainter& painter, const QRect& rect, const QWidget& widget) {
    painter.fillRect(rect, KeltoPalette::canvas().resolve(&widget));
    if (KeltoAccessibility::reduceTransparency()) {
        return;
    }
    // The glow is centred on the corner of `rect`, so pass the whole canvas; a smaller exposed
    // part would move it.
    QRadialGradient glow(QPointF(rect.topLeft()), 580);
    glow.setColorAt(0, KeltoPalette::accent().opacity(0.075).resolve(&widget));
    QColor clear = KeltoPalette::accent().resolve(&widget);
    clear.setAlphaF(0);
    // The outer stop keeps the accent's hue at zero alpha, so the glow fades out completely at 580
    // pixels.
    glow.setColorAt(1, clear);
    painter.fillRect(rect, glow);
}

QString keltoSizeText(const KeltoSizeEstimate& size) {
    if (!size.bytes()) {
        return QStringLiteral("Size unavailable");
    }
    // An incomplete estimate is a lower bound: zero bytes read "≥ 0 B", while a missing count has
    // already returned above.
    const QString count = *size.bytes() == 0 ? QStringLiteral("0 B") : byteCountText(*size.bytes());
    return size.complete() ? count : QStringLiteral("≥ ") + count;
}

} // namespace ostrel
