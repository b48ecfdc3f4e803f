/*
 * Answers accessibility queries about a row list by asking the list anew each time. The list
 * object reaches rows and controls through RowList::accessibleRow and accessibleControl, and those
 * objects read their texts, states and callbacks from RowList::facts. Rows and controls hold a
 * guarded list pointer and a persistent index, so they turn invalid when the list or row goes
 * away. An action takes the facts first, runs the callback, then lets the list announce what
 * differs.
 */
#include "Access/RowListAccessible.hpp"

#include <QWidget>
#include <QWindow>

namespace ostrel {
namespace {

// Item and control rectangles are in viewport coordinates, while Qt accessibility wants screen
// coordinates; moving the corner is enough, as the size stays the same.
QRect globalRect(const RowList& list, const QRect& viewportRect) {
    return QRect(list.viewport()->mapToGlobal(viewportRect.topLeft()), viewportRect.size());
}

// The result is null for a null widget and also while the top-level widget has no native window
// yet.
QWindow* windowOf(const QWidget* widget) {
    const QWidget* top = widget != nullptr ? widget->window() : nullptr;
    return top != nullptr ? top->windowHandle() : nullptr;
}

} // namespace

QAccessibleInterface* rowListAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(RowList::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        return new RowListAccessible(static_cast<RowList*>(object));
    }
    return nullptr;
}

// MARK: - The list

RowListAccessible::RowListAccessible(RowList* list) : QAccessibleWidget(list, QAccessible::List) {}

RowList* RowListAccessible::list() const {
    return static_cast<RowList*>(widget());
}

int RowListAccessible::childCount() const {
    const RowList* rows = list();
    // A list without a model counts as empty; otherwise the rows below the root index count.
    return rows->model() != nullptr ? rows->model()->rowCount(rows->rootIndex()) : 0;
}

QAccessibleInterface* RowListAccessible::child(int index) const {
    return list()->accessibleRow(index);
}

int RowListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* row = dynamic_cast<const RowAccessible*>(child);
    // An object of another kind, a row of another list and a row already removed from the model
    // each give -1.
    return row != nullptr && row->list() == list() && row->index().isValid() ? row->index().row() : -1;
}

// Stops at the row even when the point lies on one of its controls; RowAccessible::childAt takes
// the search one level further.
QAccessibleInterface* RowListAccessible::childAt(int x, int y) const {
    const RowList* rows = list();
    const QModelIndex index = rows->indexAt(rows->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? rows->accessibleRow(index.row()) : nullptr;
}

// Returns the deepest focused object: the control when one holds the focus, otherwise the current
// row. Without keyboard focus or a current row there is none.
QAccessibleInterface* RowListAccessible::focusChild() const {
    const RowList* rows = list();
    if (!rows->hasFocus() || !rows->currentIndex().isValid()) {
        return nullptr;
    }
    const int control = rows->focusedControl();
    if (control >= 0) {
        return rows->accessibleControl(rows->currentIndex(), control);
    }
    return rows->accessibleRow(rows->currentIndex().row());
}

QAccessible::State RowListAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = list()->focusPolicy() != Qt::NoFocus;
    return state;
}

// MARK: - A row

RowAccessible::RowAccessible(RowList* list, const QModelIndex& index) : list_(list), index_(index) {}

bool RowAccessible::isValid() const {
    return list_ != nullptr && index_.isValid();
}

QObject* RowAccessible::object() const {
    // A row is painted, not a widget, so it has no QObject; window() and parent() connect it to
    // the rest of the tree.
    return nullptr;
}

QWindow* RowAccessible::window() const {
    return windowOf(list_);
}

QAccessibleInterface* RowAccessible::parent() const {
    return list_ != nullptr ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
}

QAccessibleInterface* RowAccessible::child(int index) const {
    return isValid() ? list_->accessibleControl(index_, index) : nullptr;
}

int RowAccessible::childCount() const {
    // A control's child index is its position in the facts' vector, and the other child methods
    // rely on that numbering.
    return isValid() ? static_cast<int>(list_->facts(index_).controls.size()) : 0;
}

int RowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* control = dynamic_cast<const RowControlAccessible*>(child);
    // The control must belong to this list and row and still exist, so an object kept from before
    // a change cannot report a stale position.
    return control != nullptr && control->list() == list_ && control->index() == index_ && control->isValid()
               ? control->control()
               : -1;
}

QAccessibleInterface* RowAccessible::childAt(int x, int y) const {
    if (!isValid()) {
        return nullptr;
    }
    // The controls are tried in vector order, so the first one wins where rectangles overlap.
    const std::vector<RowControl> controls = list_->facts(index_).controls;
    for (std::size_t control = 0; control < controls.size(); ++control) {
        if (globalRect(*list_, controls[control].rect).contains(x, y)) {
            return list_->accessibleControl(index_, static_cast<int>(control));
        }
    }
    return nullptr;
}

QAccessibleInterface* RowAccessible::focusChild() const {
    // The list tracks one focused control, which belongs to the current row; other rows have no
    // focused child.
    if (!isCurrent() || !list_->hasFocus()) {
        return nullptr;
    }
    const int control = list_->focusedControl();
    return control >= 0 ? list_->accessibleControl(index_, control) : nullptr;
}

bool RowAccessible::isCurrent() const {
    return isValid() && list_->currentIndex() == index_;
}

QString RowAccessible::text(QAccessible::Text t) const {
    if (!isValid()) {
        return {};
    }
    switch (t) {
    case QAccessible::Name:
        return list_->facts(index_).name;
    case QAccessible::Description:
        return list_->facts(index_).description;
    default:
        return {};
    }
}

QRect RowAccessible::rect() const {
    return isValid() ? globalRect(*list_, list_->visualRect(index_)) : QRect();
}

QAccessible::Role RowAccessible::role() const {
    return QAccessible::ListItem;
}

QAccessible::State RowAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const RowFacts facts = list_->facts(index_);
    state.focusable = true;
    // The row reports focus just while the ring is on the row itself. When a control has it,
    // RowControlAccessible::state reports it instead, so the two are not focused at once.
    state.focused = isCurrent() && list_->hasFocus() && list_->focusedControl() == RowList::rowFocusRing;
    state.active = isCurrent();
    // An absent value means the row has no check state at all, whereas false means checkable but
    // unchecked. The selection below works the same way.
    if (facts.checked.has_value()) {
        state.checkable = true;
        state.checked = *facts.checked;
    }
    if (facts.selected.has_value()) {
        state.selectable = true;
        state.selected = *facts.selected;
    }
    // Even a partly visible row counts as on screen; it takes no overlap with the viewport to set
    // the flag.
    if (!list_->viewport()->rect().intersects(list_->visualRect(index_))) {
        state.offscreen = true;
    }
    return state;
}

void* RowAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast to the action base must come before the conversion to void*, because that base sits
    // at a different address within the object.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

// Offers what can run now. A row with a toggle, no open callback, an enabled control "A" and a
// disabled control "B" lists the toggle action and "A". doAction must accept the same names.
QStringList RowAccessible::actionNames() const {
    QStringList names;
    if (!isValid()) {
        return names;
    }
    const RowFacts facts = list_->facts(index_);
    if (facts.toggle) {
        names << toggleAction();
    }
    if (facts.open) {
        names << pressAction();
    }
    for (const RowControl& control : facts.controls) {
        if (control.enabled && control.press) {
            names << control.name;
        }
    }
    return names;
}

void RowAccessible::doAction(const QString& actionName) {
    if (!isValid()) {
        return;
    }
    const RowFacts facts = list_->facts(index_);
    std::function<void()> action;
    if (actionName == toggleAction()) {
        action = facts.toggle;
    } else if (actionName == pressAction()) {
        action = facts.open;
    } else {
        // Control names are matched after the two standard actions, so a control that shares one
        // of their names is not reached here. Among controls with equal names the first usable one
        // runs.
        for (const RowControl& control : facts.controls) {
            if (control.enabled && control.press && control.name == actionName) {
                action = control.press;
                break;
            }
        }
    }
    // An unknown name, or a standard action whose callback is empty, ends here without an
    // announcement.
    if (!action) {
        return;
    }
    // The action may remove the row and with it this object: what comes after uses copies.
    const QPointer<RowList> list = list_;
    const QPersistentModelIndex index = index_;
    action();
    // The guarded pointer is null if the action deleted the list. The facts passed on date from
    // before the action, so the list can compare.
    if (list) {
        list->announceChanges(index, facts);
    }
}

QStringList RowAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == toggleAction()) {
        return {QStringLiteral("Space")};
    }
    if (actionName == pressAction()) {
        return {QStringLiteral("Return")};
    }
    return {};
}

// MARK: - A control in a row

RowControlAccessible::RowControlAccessible(RowList* list, const QModelIndex& index, int control)
    : list_(list), index_(index), control_(control) {}

// The one validity check for a control: it yields nothing if the list or row is gone or the row
// now has fewer controls. Control 2 of a row reduced to 2 controls, numbered 0 and 1, gives
// nullopt.
std::optional<RowControl> RowControlAccessible::facts() const {
    if (list_ == nullptr || !index_.isValid()) {
        return std::nullopt;
    }
    std::vector<RowControl> controls = list_->facts(index_).controls;
    if (control_ >= static_cast<int>(controls.size())) {
        return std::nullopt;
    }
    return std::move(controls[static_cast<std::size_t>(control_)]);
}

bool RowControlAccessible::isValid() const {
    return facts().has_value();
}

QObject* RowControlAccessible::object() const {
    return nullptr;
}

QWindow* RowControlAccessible::window() const {
    return windowOf(list_);
}

QAccessibleInterface* RowControlAccessible::parent() const {
    // The persistent index follows inserted and moved rows, so this is the row's present number,
    // not the one at construction.
    return list_ != nullptr && index_.isValid() ? list_->accessibleRow(index_.row()) : nullptr;
}

QString RowControlAccessible::text(QAccessible::Text t) const {
    const std::optional<RowControl> control = facts();
    if (!control) {
        return {};
    }
    switch (t) {
    case QAccessible::Name:
        return control->name;
    case QAccessible::Description:
        return control->description;
    default:
        return {};
    }
}

QRect RowControlAccessible::rect() const {
    const std::optional<RowControl> control = facts();
    // A value from facts() implies a live list, which makes the dereference valid; state() relies
    // on the same.
    return control ? globalRect(*list_, control->rect) : QRect();
}

QAccessible::Role RowControlAccessible::role() const {
    return QAccessible::Button;
}

QAccessible::State RowControlAccessible::state() const {
    QAccessible::State state;
    const std::optional<RowControl> control = facts();
    if (!control) {
        state.invalid = true;
        return state;
    }
    state.focusable = control->enabled;
    state.disabled = !control->enabled;
    state.focused =
        list_->hasFocus() && list_->currentIndex() == index_ && list_->focusedControl() == control_;
    if (control->checked.has_value()) {
        state.checkable = true;
        state.checked = *control->checked;
    }
    if (control->expanded.has_value()) {
        state.expandable = true;
        // Both flags are set as opposites, so a closed control reads as collapsed; without a value
        // neither appears.
        state.expanded = *control->expanded;
        state.collapsed = !*control->expanded;
    }
    return state;
}

void* RowControlAccessible::interface_cast(QAccessible::InterfaceType type) {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList RowControlAccessible::actionNames() const {
    const std::optional<RowControl> control = facts();
    // The control offers its callback as a press, while its row offers the same callback under the
    // control's name.
    return control && control->enabled && control->press ? QStringList{pressAction()} : QStringList{};
}

void RowControlAccessible::doAction(const QString& actionName) {
    const std::optional<RowControl> control = facts();
    if (!control || !control->enabled || !control->press || actionName != pressAction()) {
        return;
    }
    // The press may remove the row and with it this object: what comes after uses copies.
    const QPointer<RowList> list = list_;
    const QPersistentModelIndex index = index_;
    // Taken before the press, since the press may change the very facts that announceChanges
    // compares with.
    const RowFacts before = list->facts(index);
    control->press();
    if (list) {
        list->announceChanges(index, before);
    }
}

QStringList RowControlAccessible::keyBindingsForAction(const QString& actionName) const {
    // A focused control is pressed with Space, while Return is the key given for pressing the row.
    return actionName == pressAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
}

} // namespace ostrel
