#include "OstrelUI/KitStyle.hpp"

#include "OstrelUI/FocusRing.hpp"
#include "OstrelUI/ThemeColor.hpp"
#include "Theme/KeyboardFocus.hpp"
#include "Theme/KitDrawing.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusFrame>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace ostrel {
namespace {

constexpr const char* noFocusRing = "ostrelNoFocusRing";

/// Item views draw the focus of their current item themselves (through PE_FrameFocusRect); every
/// other control gets the kit's ring from the focus frame.
bool isItemView(const QWidget* widget) {
    return widget != nullptr && (qobject_cast<const QAbstractItemView*>(widget) != nullptr ||
                                 qobject_cast<const QAbstractItemView*>(widget->parentWidget()) != nullptr);
}

/// Hides the focus from Fusion while it draws a control: its own focus looks (a highlighted
/// outline, a dotted rectangle) would double the kit's ring, and its line edits show one even for
/// a click.
class FocusHidden {
public:
    FocusHidden(const QStyleOption* option, const QWidget* widget)
        : option_(isItemView(widget) ? nullptr : const_cast<QStyleOption*>(option)) {
        if (option_ != nullptr) {
            saved_ = option_->state;
            option_->state &= ~QStyle::State_HasFocus;
        }
    }
    ~FocusHidden() {
        if (option_ != nullptr) {
            option_->state = saved_;
        }
    }
    FocusHidden(const FocusHidden&) = delete;
    FocusHidden& operator=(const FocusHidden&) = delete;

private:
    QStyleOption* option_;
    QStyle::State saved_;
};

bool showsRing(const QStyleOption& option, const QWidget* widget) {
    return option.state.testFlag(QStyle::State_HasFocus) &&
           option.state.testFlag(QStyle::State_KeyboardFocusChange) && !hasControlFocusOff(widget);
}

} // namespace

KitStyle::KitStyle(QStyle* base) : QProxyStyle(base) {}

void KitStyle::polish(QApplication* app) {
    QProxyStyle::polish(app);
    if (app != nullptr) {
        KeyboardFocus::install(*app);
    }
}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    const bool inMenu = qobject_cast<const QMenu*>(widget) != nullptr;
    switch (element) {
    case PE_FrameFocusRect:
        // Only an item view's current item is ringed here; the focus frame rings other controls.
        if (isItemView(widget) && showsRing(*option, widget)) {
            const double inset = focusRingWidth;
            drawFocusRing(*painter, QRectF(option->rect).adjusted(inset, inset, -inset, -inset), 4, widget);
        }
        return;
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton:
        if (!inMenu) {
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
    const FocusHidden hidden(option, widget);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    if (element == CE_FocusFrame) {
        if (const auto* frame = qobject_cast<const QFocusFrame*>(widget)) {
            drawKitFocusFrame(*frame, *painter);
        }
        return;
    }
    const FocusHidden hidden(option, widget);
    QProxyStyle::drawControl(element, option, painter, widget);
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const {
    if (control == CC_ScrollBar) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            drawKitScrollBar(*bar, *painter, *this, widget);
            return;
        }
    }
    const FocusHidden hidden(option, widget);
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

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_FocusFrameHMargin:
    case PM_FocusFrameVMargin:
        return focusFrameMargin;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    switch (hint) {
    case SH_FocusFrame_AboveWidget:
        // Above its control, in the nearest scroll area or the window, so no container clips it.
        return 1;
    case SH_FocusFrame_Mask:
        // The frame paints only its ring and is transparent for the mouse; it needs no mask.
        return 0;
    case SH_ScrollBar_Transient:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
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
    // Only the marked control itself: its children (a combo box's list, say) keep their rings.
    return control != nullptr && control->property(noFocusRing).toBool();
}

bool showsKeyboardFocus(const QWidget* widget) {
    return widget != nullptr && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QWidget* focusRingControl() {
    KeyboardFocus* focus = KeyboardFocus::instance();
    return focus != nullptr ? focus->ringControl() : nullptr;
}

} // namespace ostrel
