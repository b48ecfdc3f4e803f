/*
 * Turns theme colours into concrete ones for a light or dark appearance. A ThemeColor holds either
 * a light and dark pair or a palette role, plus an opacity, and stays unresolved until a palette,
 * widget or appearance is supplied. The appearance itself is judged from the palette's window
 * colour.
 */
#include "OstrelUI/ThemeColor.hpp"

#include <QApplication>
#include <QWidget>

namespace ostrel {

Appearance appearanceOf(const QPalette& palette) {
    // Reads the active group, so a window losing focus doesn't change the result; a lightness of
    // exactly one half counts as light.
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5 ? Appearance::dark
                                                                                : Appearance::light;
}

Appearance currentAppearance() {
    return appearanceOf(QApplication::palette());
}

// Reads the value as 0xRRGGBB and ignores higher bits: 0x767D7B becomes red 118, green 125, blue
// 123, fully opaque.
QColor colorFromRgb(std::uint32_t value) {
    return QColor::fromRgbF(static_cast<float>((value >> 16) & 0xFF) / 255.0F,
                            static_cast<float>((value >> 8) & 0xFF) / 255.0F,
                            static_cast<float>(value & 0xFF) / 255.0F, 1.0F);
}

ThemeColor ThemeColor::pair(QColor light, QColor dark) {
    ThemeColor color;
    color.light_ = light;
    color.dark_ = dark;
    return color;
}

ThemeColor ThemeColor::rgb(std::uint32_t light, std::uint32_t dark) {
    return pair(colorFromRgb(light), colorFromRgb(dark));
}

ThemeColor ThemeColor::fixed(QColor color) {
    return pair(color, color);
}

ThemeColor ThemeColor::role(QPalette::ColorRole role, QPalette::ColorGroup group) {
    ThemeColor color;
    color.role_ = role;
    color.group_ = group;
    return color;
}

// Opacities multiply, so 0.63 followed by 0.5 gives 0.315. The original colour is left unchanged.
ThemeColor ThemeColor::opacity(double alpha) const {
    ThemeColor color = *this;
    color.alpha_ = alpha_ * alpha;
    return color;
}

// Without an appearance a pair gives its light colour. A role ignores the argument and reads the
// application's palette.
QColor ThemeColor::resolve(std::optional<Appearance> appearance) const {
    QColor value;
    if (role_) {
        value = QApplication::palette().color(group_, *role_);
    } else {
        value = appearance == Appearance::dark ? dark_ : light_;
    }
    if (alpha_ != 1.0) {
        value.setAlphaF(static_cast<float>(value.alphaF() * alpha_));
    }
    return value;
}

QColor ThemeColor::resolve(const QPalette& palette) const {
    QColor value;
    if (role_) {
        value = palette.color(group_, *role_);
    } else {
        value = appearanceOf(palette) == Appearance::dark ? dark_ : light_;
    }
    // Scales the alpha the colour already has instead of replacing it, so a translucent palette
    // colour stays translucent.
    if (alpha_ != 1.0) {
        value.setAlphaF(static_cast<float>(value.alphaF() * alpha_));
    }
    return value;
}

QColor ThemeColor::resolve(const QWidget* widget) const {
    return resolve(widget != nullptr ? widget->palette() : QApplication::palette());
}

QColor ThemeColor::resolve() const {
    return resolve(QApplication::palette());
}

ThemeColor primaryText() {
    return ThemeColor::role(QPalette::WindowText);
}

ThemeColor secondaryText() {
    // 0.62 would leave light texts on the raised and button colours at 4.50:1, at the limit.
    return ThemeColor::role(QPalette::WindowText).opacity(0.63);
}

ThemeColor tertiaryText() {
    return ThemeColor::role(QPalette::WindowText).opacity(0.38);
}

ThemeColor controlBoundary() {
    return ThemeColor::rgb(0x767D7B, 0x85918E);
}

} // namespace ostrel
