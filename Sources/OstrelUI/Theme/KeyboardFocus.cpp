/*
 * Keeps a single focus frame on the focused control while the keyboard is in use and takes it away
 * after a click. An event filter on the application sees key and mouse presses and sets or clears
 * a mark on the window concerned; both a changed mark and a change of focus lead to follow(),
 * which moves or hides the frame. Painting is separate: drawKitFocusFrame() works out the
 * control's shape each time. Controls adjust this through dynamic properties, one for the ring's
 * radius and one for drawing their own ring.
 */
#include "Theme/KeyboardFocus.hpp"

#include "OstrelUI/FocusRing.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "Theme/KitDrawing.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionButton>

namespace ostrel {
namespace {

constexpr const char* ringRadius = "ostrelFocusRingRadius";
constexpr const char* ownRing = "ostrelOwnFocusRing";
/// Between a control's edge and its ring, so the ring stands apart even from a fill of its colour.
constexpr double ringGap = 1.0;

// A QPointer turns null when the follower is deleted along with its application, so install() can
// then make a new one instead of keeping a dangling pointer.
QPointer<KeyboardFocus>& shared() {
    static QPointer<KeyboardFocus> focus;
    return focus;
}

/// The shape the ring surrounds, in the control's coordinates: a check box's or radio button's
/// indicator, a painted control's own rounded shape, else the control's rectangle.
std::pair<QRectF, double> ringShape(const QWidget& control) {
    const auto* box = qobject_cast<const QAbstractButton*>(&control);
    const bool check = qobject_cast<const QCheckBox*>(&control) != nullptr;
    if (box != nullptr && (check || qobject_cast<const QRadioButton*>(&control) != nullptr)) {
        // The style works out the indicator's place from these fields, so they have to describe
        // the button as it is painted; otherwise the ring would sit beside the indicator.
        QStyleOptionButton option;
        option.initFrom(&control);
        option.text = box->text();
        option.icon = box->icon();
        option.iconSize = box->iconSize();
        const QRect indicator = control.style()->subElementRect(
            check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, &control);
        // Half the height makes the radio button's ring a circle: an indicator 14 pixels high gets
        // a radius of 7.
        return {QRectF(indicator), check ? 3.0 : indicator.height() / 2.0};
    }
    const QVariant radius = control.property(ringRadius);
    return {QRectF(control.rect()), radius.isValid() ? radius.toDouble() : 3.0};
}

} // namespace

void KeyboardFocus::install(QApplication& app) {
    if (!shared()) {
        shared() = new KeyboardFocus(app);
    }
}

KeyboardFocus* KeyboardFocus::instance() {
    return shared();
}

// The application is the parent and so deletes the follower. A filter on the application object
// sees the events of its widgets before they do, which spares a filter on each control.
KeyboardFocus::KeyboardFocus(QApplication& app) : QObject(&app) {
    app.installEventFilter(this);
    connect(&app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

QWidget* KeyboardFocus::ringControl() const {
    return frame_ && frame_->isVisible() ? frame_->widget() : nullptr;
}

// Judges the control alone, not whether the keyboard is in use; follow() checks that separately.
bool KeyboardFocus::wantsRing(const QWidget* control) {
    return control != nullptr && !control->isWindow() && !hasControlFocusOff(control) &&
           !control->property(ownRing).toBool() &&
           qobject_cast<const QAbstractItemView*>(control) == nullptr &&
           qobject_cast<const QMenuBar*>(control) == nullptr;
}

namespace {

/// A key that moves the focus or acts on the focused control: pressing one means the keyboard is
/// in use, as Tab does.
bool movesOrActs(const QKeyEvent& key) {
    // Shortcuts such as Ctrl+Left do not count. Shift is left out of the mask, so Shift+Tab, which
    // arrives as Key_Backtab, still does.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

} // namespace

void markKeyboardFocus(QWidget* widget, bool keyboard) {
    if (widget == nullptr) {
        return;
    }
    QWidget* window = widget->window();
    // With the mark already right there is nothing to repaint or move, which keeps repeated keys
    // and clicks cheap.
    if (window->testAttribute(Qt::WA_KeyboardFocusChange) == keyboard) {
        return;
    }
    // The mark must change before the repaint and follow() below, because they depend on its new
    // value.
    window->setAttribute(Qt::WA_KeyboardFocusChange, keyboard);
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr) {
        focused->update(); // a row list's current row, a painted row: their ring comes or goes
    }
    if (KeyboardFocus* follower = KeyboardFocus::instance()) {
        follower->follow(focused);
    }
}

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A key press can also pass the filter for the window object, which is not a widget. The type
    // checks keep such objects out and make the casts valid.
    if (type == QEvent::KeyPress && watched->isWidgetType() && movesOrActs(*static_cast<QKeyEvent*>(event))) {
        markKeyboardFocus(static_cast<QWidget*>(watched), true);
        return false;
    }
    // Qt sends a double click in place of the second press, so it is handled like a press.
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
        watched->isWidgetType()) {
        markKeyboardFocus(static_cast<QWidget*>(watched), false);
    }
    // False in every case: the filter only observes, and the event goes on to its target.
    return false;
}

void KeyboardFocus::follow(QWidget* focused) {
    if (focused == nullptr || !wantsRing(focused) || !showsKeyboardFocus(focused)) {
        if (frame_) {
            // Hides the frame but keeps it for the next control.
            frame_->setWidget(nullptr);
        }
        return;
    }
    // The frame lives inside a window and can be destroyed with it. The QPointer is then null and
    // a new frame is made here.
    if (!frame_) {
        frame_ = new QFocusFrame(focused->window());
        frame_->setObjectName(QStringLiteral("keyboardFocusRing"));
    }
    if (frame_->widget() != focused) {
        frame_->setWidget(focused);
    }
    // Asked for even when the control is unchanged, since its shape or colours may differ from the
    // last paint.
    frame_->update();
}

void drawKitFocusFrame(const QFocusFrame& frame, QPainter& painter) {
    const QWidget* control = frame.widget();
    if (control == nullptr || frame.parentWidget() == nullptr) {
        return;
    }
    auto [shape, radius] = ringShape(*control);
    // The control's corner is mapped to the frame's parent and from there into the frame. With the
    // control at (20, 10) and the frame at (16, 6) in the parent, the origin is (4, 4).
    const QPoint origin = frame.mapFrom(frame.parentWidget(), control->mapTo(frame.parentWidget(), QPoint()));
    shape.translate(origin);
    // The radius grows with the gap so that the corners stay parallel: a radius of 3 becomes 4 on
    // a shape one pixel larger on each side.
    drawFocusRing(painter, shape.adjusted(-ringGap, -ringGap, ringGap, ringGap), radius + ringGap, control);
}

void setFocusRingRadius(QWidget* control, double radius) {
    if (control != nullptr) {
        control->setProperty(ringRadius, radius);
    }
}

// wantsRing() reads this when follow() runs, so set it before the control takes the focus.
void setDrawsOwnFocusRing(QWidget* control) {
    if (control != nullptr) {
        control->setProperty(ownRing, true);
    }
}

} // namespace ostrel
