#pragma once

#include <QProxyStyle>

class QWidget;

namespace ostrel {

/// The application's style: Fusion, except that controls marked with `ostrelControlFocus` draw
/// no focus ring, and that the kit draws check boxes, text-field frames and scroll bars itself,
/// with outlines that keep 3:1 against every surface of both palettes.
class KitStyle final : public QProxyStyle {
    Q_OBJECT
public:
    explicit KitStyle(QStyle* base);
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

/// Turns off the focus effect of a control: it keeps taking the keyboard focus but shows no
/// ring, neither the style's nor one in `color` (which, like `cornerRadius`, has no effect).
void ostrelControlFocus(QWidget* control, const class ThemeColor& color, double cornerRadius);
/// The same; `isFocused` has no effect either.
void ostrelControlFocus(QWidget* control, bool isFocused, const class ThemeColor& color, double cornerRadius);
/// Whether a control draws no focus ring.
bool hasControlFocusOff(const QWidget* control);

} // namespace ostrel
