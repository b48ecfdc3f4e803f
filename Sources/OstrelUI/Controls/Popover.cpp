/*
 * Shows a content widget in a popup window, either next to an anchor or centred on a widget, and
 * moves the keyboard focus into it. Both ways of showing settle the position first and then go
 * through open(), which remembers the opener, shows the popup and picks the first control to
 * focus. While the popup is active, a watch on the application's focus records whether the focus
 * is inside; hiding uses that record to decide whether the opener gets the focus back. The
 * popovers on screen are kept in one list shared by the process, and title() and texts() read the
 * content as plain text.
 */
#include "OstrelUI/Popover.hpp"

#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/KitStyle.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ostrel {
namespace {

// Holds guarded pointers, so a popover that is destroyed leaves a null entry and not a dangling
// one; readers must skip nulls.
QList<QPointer<Popover>>& shownPopovers() {
    static QList<QPointer<Popover>> popovers;
    return popovers;
}

// A widget of any other type gives an empty string, which callers take as "no text here".
QString shownText(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* label = qobject_cast<const ElidedLabel*>(widget)) {
        return label->text();
    }
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) {
        return text->toPlainText();
    }
    return {};
}

// The accessible name wins, then the visible text, then the tooltip, which serves buttons that
// show only an icon. The result can still be empty.
QString buttonName(const QAbstractButton& button) {
    if (!button.accessibleName().isEmpty()) {
        return button.accessibleName();
    }
    return button.text().isEmpty() ? button.toolTip() : button.text();
}

/// A control the focus can go to: a scroll area that only frames the content does not count.
bool takesFirstFocus(const QWidget& widget, const QWidget& popover) {
    // isVisibleTo() asks about hiding between the widget and the popover only, so the answer does
    // not depend on the popover itself being on screen.
    return popover.isAncestorOf(&widget) && widget.isVisibleTo(&popover) && widget.isEnabled() &&
           (widget.focusPolicy() & Qt::TabFocus) != 0 && qobject_cast<const QScrollArea*>(&widget) == nullptr;
}

} // namespace

Popover::Popover(QWidget* content, QWidget* parent) : QFrame(parent, Qt::Popup), content_(content) {
    // The press that closes the popup is not replayed to the widget under it; otherwise a click on
    // the opening button would close the popover and open it again at once.
    setAttribute(Qt::WA_NoMouseReplay);
    setObjectName(QStringLiteral("popover"));
    auto* layout = new QVBoxLayout(this);
    // Leaves one pixel free on each side for the border that paintEvent() draws.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content_);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Qt gives the focus back to the window below before the popover hears that it is hidden;
        // that change is not one made inside the popover.
        if (QApplication::activePopupWidget() == this) {
            focusInside_ = now == this || isAncestorOf(now);
        }
    });
}

Popover::~Popover() {
    // Taking the children down moves the focus; by then this is no longer a popover to hear it.
    disconnect(focusWatch_);
}

void Popover::showFor(QWidget* anchor, QWidget* opener) {
    adjustSize();
    // Centred under the anchor with a gap of 4: for an anchor 100 wide and a popover 300 wide, the
    // left edge lies at 50 - 150 = -100 from the anchor's. The sizes are right only after
    // adjustSize().
    QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 4));
    QScreen* screen = anchor->screen();
    QRect area = screen != nullptr ? screen->availableGeometry() : QRect(below, size());
    if (below.y() + height() > area.bottom()) {
        // No room below, so it goes above the anchor with the same gap.
        below.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. A popover wider than the screen starts at the left edge.
    below.setX(std::clamp(below.x(), area.left(), std::max(area.left(), area.right() - width())));
    below.setY(std::max(below.y(), area.top()));
    move(below);
    open(anchor, opener);
}

void Popover::showCentredOn(QWidget* widget, QWidget* opener) {
    adjustSize();
    move(widget->mapToGlobal(widget->rect().center()) - QPoint(width() / 2, height() / 2));
    open(nullptr, opener);
}

void Popover::open(QWidget* anchor, QWidget* opener) {
    // Only an opener that is known, not merely the focus, names the popover.
    namedByOpener_ = opener != nullptr || qobject_cast<QAbstractButton*>(anchor) != nullptr;
    if (opener == nullptr) {
        opener = qobject_cast<QAbstractButton*>(anchor) != nullptr ? anchor : QApplication::focusWidget();
    }
    // An opener inside the popover would be hidden along with it and could not take the focus
    // back, so none is kept.
    opener_ = opener != nullptr && !isAncestorOf(opener) && opener != this ? opener : nullptr;
    // The popover shows keyboard focus when the window it was opened from does.
    setAttribute(Qt::WA_KeyboardFocusChange, opener_ != nullptr && showsKeyboardFocus(opener_));
    show();
    focusFirst();
}

void Popover::focusFirst() {
    // The focus chain is a ring through the whole window, so coming back to the popover means that
    // nothing suitable was found.
    for (QWidget* widget = nextInFocusChain(); widget != nullptr && widget != this;
         widget = widget->nextInFocusChain()) {
        if (takesFirstFocus(*widget, *this)) {
            widget->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    // Only text: the popover itself takes the focus, so that a screen reader reads it.
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::PopupFocusReason);
}

// Tries the most deliberate name first: an accessible name on the popover or its content, then the
// name of a known opening button, then the first visible text.
QString Popover::title() const {
    for (const QWidget* named : std::initializer_list<const QWidget*>{this, content_}) {
        if (!named->accessibleName().isEmpty()) {
            return named->accessibleName();
        }
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(opener_.data()); button && namedByOpener_) {
        const QString name = buttonName(*button);
        if (!name.isEmpty()) {
            return name;
        }
    }
    for (const QWidget* widget : content_->findChildren<QWidget*>()) {
        const QString text = shownText(widget);
        if (!text.isEmpty() && widget->isVisibleTo(content_)) {
            return text;
        }
    }
    return shownText(content_);
}

QString Popover::texts() const {
    QStringList all;
    if (const QString own = shownText(content_); !own.isEmpty()) {
        all << own;
    }
    for (const QWidget* widget : content_->findChildren<QWidget*>()) {
        const QString text = shownText(widget);
        if (!text.isEmpty() && widget->isVisibleTo(content_)) {
            all << text;
        }
    }
    return all.join(QLatin1Char('\n'));
}

// The pointers are plain ones, good for immediate use only; a popover may be destroyed later.
QList<Popover*> Popover::shown() {
    QList<Popover*> result;
    for (const QPointer<Popover>& popover : shownPopovers()) {
        if (popover && popover->isVisible()) {
            result.append(popover);
        }
    }
    return result;
}

void Popover::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    QList<QPointer<Popover>>& popovers = shownPopovers();
    popovers.removeAll(nullptr);
    if (!popovers.contains(this)) {
        popovers.append(this);
    }
}

void Popover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    shownPopovers().removeAll(this);
    // The flag is copied and cleared before the focus moves, so the next showing starts afresh. If
    // the focus was not inside, it stays where it is and is not pulled to the opener.
    const bool giveBack = focusInside_;
    focusInside_ = false;
    if (giveBack && opener_ && opener_->isVisible() && opener_->isEnabled()) {
        opener_->setFocus(Qt::PopupFocusReason);
    }
    // Sent last: receivers find the popover already off the shown list and any return of the focus
    // already requested.
    emit closed();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace ostrel
