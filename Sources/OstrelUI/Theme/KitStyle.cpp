#include "OstrelUI/KitStyle.hpp"

#include "OstrelUI/ThemeColor.hpp"

#include <QStyleOption>
#include <QWidget>

namespace ostrel {
namespace {
constexpr const char* noFocusRing = "ostrelNoFocusRing";
}

KitStyle::KitStyle(QStyle* base) : QProxyStyle(base) {}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    if (element == PE_FrameFocusRect && hasControlFocusOff(widget)) {
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    if (hint == SH_FocusFrame_AboveWidget && hasControlFocusOff(widget)) {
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
