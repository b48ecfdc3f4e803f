#pragma once

#include <QProxyStyle>

class QWidget;

namespace ostrel {

/// The application's style: Fusion, with the kit's keyboard focus ring around the focused control
/// (only while the focus is shown, see `showsKeyboardFocus`) and its own check boxes, text-field
/// frames and scroll bars, whose outlines keep 3:1 against every surface of both palettes.
class KitStyle final : public QProxyStyle {
    Q_OBJECT
public:
    explicit KitStyle(QStyle* base);
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void polish(QApplication* app) override;
};

/// Turns off the focus effect of a control: it keeps taking the keyboard focus but shows no
/// ring, neither the style's nor one in `color` (which, like `cornerRadius`, has no effect).
void ostrelControlFocus(QWidget* control, const class ThemeColor& color, double cornerRadius);
/// The same; `isFocused` has no effect either.
void ostrelControlFocus(QWidget* control, bool isFocused, const class ThemeColor& color, double cornerRadius);
/// Whether a control draws no focus ring.
bool hasControlFocusOff(const QWidget* control);

/// Whether the window of `widget` shows where the keyboard focus is: its focus last moved by the
/// keyboard (Tab, Backtab, a shortcut) and no click was made in it since. Styles and painted
/// controls read the same fact from QStyle::State_KeyboardFocusChange.
bool showsKeyboardFocus(const QWidget* widget);
/// Marks the window of `widget` as showing keyboard focus, or not: what a painted control does
/// when the focus reaches it from the keyboard or a click, so that every ring of the window
/// agrees. The kit marks it itself at Tab, the keys that move or act, and clicks.
void markKeyboardFocus(QWidget* widget, bool keyboard);
/// The control the focus ring is drawn around now, or null.
QWidget* focusRingControl();
/// Draws the ring around a painted control with the corner radius of its own shape.
void setFocusRingRadius(QWidget* control, double radius);
/// Marks a control that draws its own focus ring (a painted list rings its current row), so the
/// kit draws none around it. Item views always count as such.
void setDrawsOwnFocusRing(QWidget* control);

} // namespace ostrel
