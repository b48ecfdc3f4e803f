#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>
#include <optional>

class QWidget;

namespace ostrel {

/// Which of the two looks a window is drawn in.
enum class Appearance { light, dark };

/// The appearance a palette stands for: dark when its window colour is dark. Every colour of the
/// application resolves against the palette it is painted with, so a change of appearance only
/// needs a new palette and a repaint.
Appearance appearanceOf(const QPalette& palette);
/// The appearance of the application's current palette.
Appearance currentAppearance();

/// A colour that is resolved when it is painted: a pair of light and dark values, or a role of the
/// palette at hand, each with an opacity.
class ThemeColor {
public:
    ThemeColor() = default;
    /// A pair of fixed values for the two appearances.
    static ThemeColor pair(QColor light, QColor dark);
    /// Two 24-bit 0xRRGGBB values.
    static ThemeColor rgb(std::uint32_t light, std::uint32_t dark);
    /// The same value in both appearances.
    static ThemeColor fixed(QColor color);
    /// A colour of the palette being painted with.
    static ThemeColor role(QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active);

    /// The value for an appearance; no appearance (one that is neither light nor dark) gives the
    /// light value. A palette role resolves against the application's palette.
    QColor resolve(std::optional<Appearance> appearance) const;
    /// The value for the palette a widget paints with.
    QColor resolve(const QPalette& palette) const;
    QColor resolve(const QWidget* widget) const;
    /// The value for the application's current palette.
    QColor resolve() const;

    ThemeColor opacity(double alpha) const;
    bool isRole() const { return role_.has_value(); }

private:
    QColor light_;
    QColor dark_;
    std::optional<QPalette::ColorRole> role_;
    QPalette::ColorGroup group_ = QPalette::Active;
    double alpha_ = 1.0;
};

/// The sRGB colour of a 24-bit 0xRRGGBB value, opacity 1.
QColor colorFromRgb(std::uint32_t value);

/// The secondary and tertiary text colours (the primary text at reduced strength). The secondary
/// text keeps 4.5:1 on every surface of both palettes; the tertiary one is for marks that only
/// separate (breadcrumb chevrons), not for text.
ThemeColor secondaryText();
ThemeColor tertiaryText();
ThemeColor primaryText();

/// The outline of a control that only its boundary shows (an empty check box, a text field, the
/// thumb of a scroll bar): at least 3:1 against every surface of both palettes.
ThemeColor controlBoundary();

} // namespace ostrel
