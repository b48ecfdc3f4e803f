/*
 * Extends a list view with a second level of keyboard focus: within the current row, the ring sits
 * on the row as a whole or on one of its controls. What a row offers comes from the describe
 * callback, which is asked again each time and never cached here, so a remembered control number
 * is checked against fresh facts before use. Keys, Tab and focus changes move the ring, and
 * moveFocusTo() repaints it and tells assistive technology. Accessible objects for rows and
 * controls are made on demand and remembered by persistent index. Changes to the model's rows go
 * through followRows(), which updates the focus policy and drops the objects of vanished rows.
 */
#include "OstrelUI/RowList.hpp"

#include "Access/RowListAccessible.hpp"
#include "OstrelUI/KitStyle.hpp"

#include <QAbstractItemModel>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

namespace ostrel {

RowList::RowList(QWidget* parent) : QListView(parent) {
    // The static initialiser runs once per process, so further lists do not install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(rowListAccessibleFactory);
        return true;
    }();
    (void)installed;
    // Tab is meant to step through a row's controls and then leave the list, not to go from row to
    // row; see focusNextPrevChild().
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::NoFocus); // until there are rows
}

RowList::~RowList() {
    // The accessible objects were given a pointer to this list, so they must go before it does.
    forgetAccessible(true);
}

void RowList::setModel(QAbstractItemModel* model) {
    // Without this, the previous model would go on calling followRows() after it has been
    // replaced. On the first call the connections are empty and disconnecting does nothing.
    for (QMetaObject::Connection& connection : followers_) {
        disconnect(connection);
    }
    // The cached objects are keyed by indexes of the old model, so all of them go before the new
    // one is set.
    forgetAccessible(true);
    QListView::setModel(model);
    if (model != nullptr) {
        followers_[0] = connect(model, &QAbstractItemModel::rowsInserted, this, [this] { followRows(); });
        followers_[1] = connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { followRows(); });
        followers_[2] = connect(model, &QAbstractItemModel::modelReset, this, [this] { followRows(); });
        followers_[3] = connect(model, &QAbstractItemModel::layoutChanged, this, [this] { followRows(); });
    }
    // Also run for a null model, which makes the list unfocusable.
    followRows();
}

void RowList::setDescribe(Describe describe) {
    describe_ = std::move(describe);
}

void RowList::setKeyHandler(KeyHandler handler) {
    keyHandler_ = std::move(handler);
}

// Without a callback or a valid index the facts are empty: no controls and no actions. The
// callback runs on each call, so it should be cheap.
RowFacts RowList::facts(const QModelIndex& index) const {
    if (!describe_ || !index.isValid()) {
        return {};
    }
    return describe_(index, visualRect(index));
}

int RowList::focusedControl() const {
    if (focusedControl_ == rowFocusRing) {
        return rowFocusRing;
    }
    // The row may have lost the control since (a press that changed it, a new record).
    const RowFacts current = facts(currentIndex());
    // The stored number is left alone when it no longer fits. If the control becomes available
    // again while the row is still current, the ring returns to it.
    if (focusedControl_ >= static_cast<int>(current.controls.size()) ||
        !current.controls[static_cast<std::size_t>(focusedControl_)].enabled) {
        return rowFocusRing;
    }
    return focusedControl_;
}

void RowList::setFocusedControl(int control) {
    moveFocusTo(control);
}

bool RowList::focusVisible() const {
    return hasFocus() && showsKeyboardFocus(this);
}

// Gives a ring only for the current row, and only while the list has the focus and shows it for
// the keyboard; everything else gets noFocusRing.
int RowList::focusRingAt(const QModelIndex& index) const {
    if (!focusVisible() || !index.isValid() || index != currentIndex()) {
        return noFocusRing;
    }
    return focusedControl();
}

// For callers that hold only a plain widget pointer; a widget that is not a RowList, or null, has
// no ring.
int RowList::focusRingAt(const QWidget* list, const QModelIndex& index) {
    const auto* rows = qobject_cast<const RowList*>(list);
    return rows != nullptr ? rows->focusRingAt(index) : noFocusRing;
}

// Skips disabled controls. With controls 0 and 2 enabled and 1 disabled, going forward from 0
// gives 2, backward from 2 gives 0, and backward from 0 gives the row itself. Forward from 2 gives
// nothing, which tells the caller that the row is exhausted.
std::optional<int> RowList::nextControl(int from, bool forward) const {
    const RowFacts current = facts(currentIndex());
    const int count = static_cast<int>(current.controls.size());
    for (int control = forward ? from + 1 : from - 1; control >= 0 && control < count;
         control += forward ? 1 : -1) {
        if (current.controls[static_cast<std::size_t>(control)].enabled) {
            return control;
        }
    }
    if (!forward && from > rowFocusRing) {
        return rowFocusRing;
    }
    return std::nullopt;
}

void RowList::moveFocusTo(int control) {
    if (control == focusedControl_) {
        return;
    }
    focusedControl_ = control;
    repaintCurrent();
    // A focus event is sent only while the list really has the focus; otherwise a screen reader
    // would be drawn to a list the user is not in.
    if (QAccessible::isActive() && hasFocus() && currentIndex().isValid()) {
        QAccessibleInterface* target = control == rowFocusRing ? accessibleRow(currentIndex().row())
                                                               : accessibleControl(currentIndex(), control);
        if (target != nullptr) {
            QAccessibleEvent event(target, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void RowList::repaintCurrent() {
    if (currentIndex().isValid()) {
        viewport()->update(visualRect(currentIndex()));
    }
}

void RowList::keyPressEvent(QKeyEvent* event) {
    markKeyboardFocus(this, true);
    if (keyHandler_) {
        // Accepted before the handler runs. A true result ends the handling here; a false one goes
        // on to the list's own keys.
        event->accept();
        if (keyHandler_(event)) {
            repaintCurrent();
            return;
        }
    }
    const QModelIndex current = currentIndex();
    // Shift is not in this set, so Shift+Space still acts as Space.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QListView::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (!current.isValid()) {
            event->ignore();
            return;
        }
        // A copy from before the action. announceChanges() needs it to tell what the action
        // changed.
        const RowFacts row = facts(current);
        const int control = focusedControl();
        const bool space = event->key() == Qt::Key_Space || event->key() == Qt::Key_Select;
        std::function<void()> action;
        // On a control, Space and Return both press it; on the row itself, Space toggles and
        // Return opens. focusedControl() has already checked the number against the current row's
        // controls.
        if (control >= 0) {
            action = row.controls[static_cast<std::size_t>(control)].press;
        } else {
            action = space ? row.toggle : row.open;
        }
        // Ignoring the event passes the key on to the parent widget.
        if (!action) {
            event->ignore();
            return;
        }
        event->accept();
        action();
        repaintCurrent();
        announceChanges(current, row);
        return;
    }
    case Qt::Key_Right:
    case Qt::Key_Left: {
        if (std::optional<int> control = nextControl(focusedControl(), event->key() == Qt::Key_Right)) {
            moveFocusTo(*control);
        }
        // Accepted even when there is nowhere to go, so at the last control the right arrow does
        // nothing and does not scroll the view.
        event->accept();
        return;
    }
    default:
        QListView::keyPressEvent(event);
        repaintCurrent();
    }
}

// Makes Tab walk through the current row before it leaves the list. With two enabled controls it
// goes from the row to control 0, to control 1, and then to the next widget; Shift+Tab takes the
// same way back.
bool RowList::focusNextPrevChild(bool next) {
    if (hasFocus() && currentIndex().isValid()) {
        if (std::optional<int> control = nextControl(focusedControl(), next)) {
            markKeyboardFocus(this, true);
            moveFocusTo(*control);
            return true;
        }
    }
    return QListView::focusNextPrevChild(next);
}

void RowList::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // OtherFocusReason is what a plain setFocus() call gives, so focus set by code shows the ring
    // as well. Popup and window activation are in neither branch and leave the mark as it was.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason) {
        markKeyboardFocus(this, true);
    } else if (reason == Qt::MouseFocusReason) {
        markKeyboardFocus(this, false);
    }
    QListView::focusInEvent(event);
    // This must come before the ring is placed below: making a row current resets the ring through
    // currentChanged(), and nextControl() needs a current row.
    if (!currentIndex().isValid() && model() != nullptr && model()->rowCount(rootIndex()) > 0) {
        setCurrentIndex(model()->index(0, 0, rootIndex()));
    }
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) {
        // Back from a popover a control opened, or from another window: where the focus was.
        repaintCurrent();
        return;
    }
    focusedControl_ = rowFocusRing;
    if (reason == Qt::BacktabFocusReason) {
        // Coming back from the control after the list: the current row's last control first.
        int last = rowFocusRing;
        // Each step returns a higher number, so the loop ends. With controls 0 and 1 enabled and 2
        // disabled, it stops at 1.
        while (std::optional<int> control = nextControl(last, true)) {
            last = *control;
        }
        focusedControl_ = last;
    }
    repaintCurrent();
}

void RowList::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    repaintCurrent();
}

void RowList::mousePressEvent(QMouseEvent* event) {
    markKeyboardFocus(this, false);
    QListView::mousePressEvent(event);
    repaintCurrent();
}

void RowList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // A control number means something only within its own row, so a new current row starts with
    // the ring on the whole row.
    focusedControl_ = rowFocusRing;
    QListView::currentChanged(current, previous);
    // The previous row needs a repaint too, or its ring would stay on screen.
    if (previous.isValid()) {
        viewport()->update(visualRect(previous));
    }
    repaintCurrent();
}

void RowList::followRows() {
    const bool any = model() != nullptr && model()->rowCount(rootIndex()) > 0;
    // Changing the policy does not take the focus away from a widget that already has it, so an
    // emptied list hands it on first.
    if (!any && hasFocus()) {
        focusNextPrevChild(true);
    }
    setFocusPolicy(any ? Qt::StrongFocus : Qt::NoFocus);
    forgetAccessible(false);
}

// MARK: - Accessible objects

void RowList::announceChanges(const QModelIndex& index, RowFacts before) {
    if (!QAccessible::isActive() || !index.isValid()) {
        return;
    }
    // The model may publish what the action changed on its next turn.
    QTimer::singleShot(0, this, [this, row = QPersistentModelIndex(index), before = std::move(before)] {
        if (!row.isValid()) {
            return;
        }
        const RowFacts after = facts(row);
        QAccessibleInterface* iface = accessibleRow(row.row());
        if (iface == nullptr) {
            return;
        }
        if (before.checked != after.checked) {
            // The state in this event marks which flags changed, not their new values, so checked
            // is set for unchecking too.
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(iface, changed);
            QAccessible::updateAccessibility(&event);
        }
        if (before.name != after.name) {
            QAccessibleEvent event(iface, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
        if (before.description != after.description) {
            QAccessibleEvent event(iface, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&event);
        }
        // Controls are compared by position, and only where both sides have one. Going from 3
        // controls to 2 compares 0 and 1, and the differing count is then reported as a reorder.
        const std::size_t shared = std::min(before.controls.size(), after.controls.size());
        for (std::size_t control = 0; control < shared; ++control) {
            const RowControl& was = before.controls[control];
            const RowControl& now = after.controls[control];
            if (was.expanded == now.expanded && was.checked == now.checked && was.name == now.name) {
                continue;
            }
            QAccessibleInterface* part = accessibleControl(row, static_cast<int>(control));
            if (part == nullptr) {
                continue;
            }
            if (was.name != now.name) {
                QAccessibleEvent event(part, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&event);
            }
            if (was.expanded != now.expanded || was.checked != now.checked) {
                QAccessible::State changed;
                changed.expanded = was.expanded != now.expanded;
                // Expanded and collapsed are opposites, so a change of one is a change of both.
                changed.collapsed = changed.expanded;
                changed.checked = was.checked != now.checked;
                QAccessibleStateChangeEvent event(part, changed);
                QAccessible::updateAccessibility(&event);
            }
        }
        if (before.controls.size() != after.controls.size()) {
            QAccessibleEvent event(iface, QAccessible::ObjectReorder);
            QAccessible::updateAccessibility(&event);
        }
    });
}

QAccessibleInterface* RowList::accessibleRow(int row) const {
    if (model() == nullptr || row < 0 || row >= model()->rowCount(rootIndex())) {
        return nullptr;
    }
    // The persistent key moves with its row: when a row is inserted above row 3, the lookup for
    // row 4 finds the same object.
    const QPersistentModelIndex index(model()->index(row, 0, rootIndex()));
    auto found = accessibleRows_.constFind(index);
    if (found != accessibleRows_.constEnd()) {
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(found.value())) {
            return iface;
        }
    }
    // Reached for a new row and also when the stored id no longer leads to an object; the insert
    // then replaces the old id. QAccessible holds the object from registration until
    // forgetAccessible() deletes it.
    auto* iface = new RowAccessible(const_cast<RowList*>(this), index);
    accessibleRows_.insert(index, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

QAccessibleInterface* RowList::accessibleControl(const QModelIndex& index, int control) const {
    // Checked before the map is touched, because the lookup below adds an entry for a key it does
    // not have.
    if (!index.isValid() || control < 0 || control >= static_cast<int>(facts(index).controls.size())) {
        return nullptr;
    }
    std::vector<QAccessible::Id>& ids = accessibleControls_[QPersistentModelIndex(index)];
    if (ids.size() <= static_cast<std::size_t>(control)) {
        // An id of 0 stands for "not made yet". Asking for control 2 first gives three slots, with
        // 0 and 1 still empty.
        ids.resize(static_cast<std::size_t>(control) + 1, 0);
    }
    // This is a reference into the vector, so nothing may resize the vector before the new id is
    // stored through it.
    QAccessible::Id& id = ids[static_cast<std::size_t>(control)];
    if (id != 0) {
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(id)) {
            return iface;
        }
    }
    auto* iface = new RowControlAccessible(const_cast<RowList*>(this), index, control);
    id = QAccessible::registerAccessibleInterface(iface);
    return iface;
}

// With all set, everything goes, as needed for a new model or the list's end; otherwise only
// entries whose persistent index has become invalid. Erasing yields the next iterator, so the
// loops advance by hand only past the entries they keep.
void RowList::forgetAccessible(bool all) {
    // Rows that are gone take their objects with them; the rest keep theirs.
    for (auto it = accessibleRows_.begin(); it != accessibleRows_.end();) {
        if (all || !it.key().isValid()) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = accessibleRows_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = accessibleControls_.begin(); it != accessibleControls_.end();) {
        if (all || !it.key().isValid()) {
            for (QAccessible::Id id : it.value()) {
                if (id != 0) {
                    QAccessible::deleteAccessibleInterface(id);
                }
            }
            it = accessibleControls_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace ostrel
