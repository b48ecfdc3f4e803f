#include "OstrelUI/KitStyle.hpp"

#include "OstrelUI/ThemeColor.hpp"
#include "Theme/KitDrawing.hpp"

#include <QMenu>
#include <QStyleOption>
#include <QWidget>

namespace ostrel {
namespace {
constexpr const char* noFocusRing = "ostrelNoFocusRing";
}

KitStyle::KitStyle(QStyle* base) : QProxyStyle(base) {}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    switch (element) {
    case PE_FrameFocusRect:
        if (hasControlFocusOff(widget)) {
            return;
        }
        break;
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton:
        if (qobject_cast<const QMenu*>(widget) == nullptr) {
            drawKitIndicator(*option, *painter, element == PE_IndicatorRadioButton);
            return;
        }
        break;
    case PE_FrameLineEdit:
        drawKitFieldFrame(*option, *painter);
        return;
    case PE_PanelButtonCommand:
        if (drawKitTintedButton(*option, *painter)) {
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const {
    if (control == CC_ScrollBar) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            drawKitScrollBar(*bar, *painter, *this, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect KitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                               const QWidget* widget) const {
    if (control == CC_ScrollBar) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            return kitScrollBarPart(*bar, part, pixelMetric(PM_ScrollBarSliderMin, option, widget));
        }
    }
    return QProxyStyle::subControlRect(control, option, part, widget);
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    if (hint == SH_FocusFrame_AboveWidget && hasControlFocusOff(widget)) {
        return 0;
    }
    if (hint == SH_ScrollBar_Transient) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void ostrelControlFocus(QWidget* control, const ThemeColor&, double) {
    if (control != nullptr) {
        control->setProperty(noFocusRing, true);
        control->update();
    }
}

void ostrelControlFocus(QWidget* control, bool, const ThemeColor& color, double cornerRadius) {
    ostrelControlFocus(control, color, cornerRadius);
}

bool hasControlFocusOff(const QWidget* control) {
    for (const QWidget* widget = control; widget != nullptr; widget = widget->parentWidget()) {
        if (widget->property(noFocusRing).toBool()) {
            return true;
        }
        if (widget->isWindow()) {
            break;
        }
    }
    return false;
}

} // namespace ostrel
