#pragma once

// A list whose rows are painted by a delegate, with their controls, and still used from the
// keyboard and heard by a screen reader: the view asks the list's owner what a row shows and can
// do, and the list turns keys into those actions and describes the rows to assistive technology.

#include <QAccessible>
#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace ostrel {

/// One control drawn inside a row: a button, or the toggle of a disclosure.
struct RowControl {
    /// What the control is called: its title, or its help text where it has none.
    QString name;
    QString description;
    /// Where it is drawn, in the list's viewport coordinates.
    QRect rect;
    bool enabled = true;
    /// A disclosure's state (whether what it shows is open); nothing for a plain button.
    std::optional<bool> expanded;
    /// A toggle button's state (whether it is on); nothing for a button that only acts.
    std::optional<bool> checked;
    std::function<void()> press;
};

/// What a painted row shows and what it can do.
struct RowFacts {
    /// The row's title.
    QString name;
    /// The other texts it shows, in reading order.
    QString description;
    /// Whether a row that can be checked is; nothing for a row that cannot.
    std::optional<bool> checked;
    /// Whether a row that can be chosen (a selection that is not a check mark) is the chosen one;
    /// nothing for a row that cannot.
    std::optional<bool> selected;
    /// Space: checks or selects the row; empty when the row has no such state.
    std::function<void()> toggle;
    /// Enter: opens the row (a folder, an application's detail); empty when it opens nothing.
    std::function<void()> open;
    /// The row's controls in reading order.
    std::vector<RowControl> controls;
};

/// A list of painted rows that the keyboard reaches: Tab enters at the current row, Tab again
/// walks the current row's enabled controls and then leaves the list (Shift+Tab the other way);
/// the arrow keys, Page Up/Down, Home and End move between rows, Left and Right between the
/// current row's controls; Space toggles the row or presses the focused control, Enter opens the
/// row or presses the focused control. A list without rows takes no focus. When the window comes
/// back from a dialog or a popup, the focus is on the row or control that had it.
///
/// The focus is drawn by the delegate, which asks `focusRingAt` what to ring; it shows only while
/// the focus came from the keyboard, and a mouse press hides it until the next key. Focus that
/// comes back when a popup closes or the window is activated again finds the control it left and
/// the ring as it was.
class RowList : public QListView {
    Q_OBJECT
public:
    using Describe = std::function<RowFacts(const QModelIndex& index, const QRect& rect)>;
    /// Keys the owner handles itself, asked before the list's own handling: returns whether it
    /// took the key. A taken key that the owner ignored (`event->ignore()`) passes on to the
    /// list's parent; the list does nothing more with it either way.
    using KeyHandler = std::function<bool(QKeyEvent* event)>;

    /// `focusRingAt` for a row that shows no focus, or whose own shape shows it.
    static constexpr int noFocusRing = -2;
    static constexpr int rowFocusRing = -1;

    explicit RowList(QWidget* parent = nullptr);
    ~RowList() override;

    void setModel(QAbstractItemModel* model) override;
    /// Tells the list what each row shows; `rect` is the row's rectangle in the viewport.
    void setDescribe(Describe describe);
    RowFacts facts(const QModelIndex& index) const;
    /// Gives the owner the first say over key presses (Tab stays with the list).
    void setKeyHandler(KeyHandler handler);

    /// The control of the current row that has the keyboard focus, `rowFocusRing` for the row.
    int focusedControl() const;
    void setFocusedControl(int control);
    /// Whether the focus shows: the list has it and it came from the keyboard.
    bool focusVisible() const;
    /// What the delegate rings in the row of `index`: nothing, the row or one of its controls.
    int focusRingAt(const QModelIndex& index) const;
    /// The same for the list a delegate paints into, nothing when it is not a row list.
    static int focusRingAt(const QWidget* list, const QModelIndex& index);

    /// The accessible object of a row and of one of its controls, made when first asked for and
    /// kept while the row exists.
    QAccessibleInterface* accessibleRow(int row) const;
    QAccessibleInterface* accessibleControl(const QModelIndex& index, int control) const;
    /// Tells a screen reader what an action on the row of `index` changed, once the change shows
    /// (on the next turn, when the model has published it): its checked state, name or
    /// description, and its controls' states. `before` is what the row showed before the action.
    /// The list calls it for the actions it runs; nothing happens while no reader listens.
    void announceChanges(const QModelIndex& index, RowFacts before);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    /// The enabled control after (or before) `from` in the current row; `rowFocusRing` past the
    /// start, nothing past the end.
    std::optional<int> nextControl(int from, bool forward) const;
    void moveFocusTo(int control);
    void repaintCurrent();
    void followRows();
    void forgetAccessible(bool all);

    Describe describe_;
    KeyHandler keyHandler_;
    int focusedControl_ = rowFocusRing;
    QMetaObject::Connection followers_[4];
    mutable QHash<QPersistentModelIndex, QAccessible::Id> accessibleRows_;
    mutable QHash<QPersistentModelIndex, std::vector<QAccessible::Id>> accessibleControls_;
};

} // namespace ostrel
