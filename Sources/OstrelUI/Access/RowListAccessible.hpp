/*
 * Declares three levels of accessible objects that hold references into a live RowList instead of
 * copies of its contents. RowListAccessible wraps the widget itself, while rows and controls are
 * plain interfaces, because nothing but the list is a widget. Parent and child queries go through
 * the list, which hands out the row and control objects.
 */
#pragma once

// What a screen reader sees of a row list: the list, one item for each row with the texts it
// shows and its actions, and one button for each control painted in a row.

#include "OstrelUI/RowList.hpp"

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QPointer>

namespace ostrel {

/// Makes the list's accessible object; installed once as a factory.
QAccessibleInterface* rowListAccessibleFactory(const QString& className, QObject* object);

// Builds on Qt's widget interface and replaces its child methods, since the children are model
// rows and not child widgets.
class RowListAccessible final : public QAccessibleWidget {
public:
    explicit RowListAccessible(RowList* list);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessible::State state() const override;

private:
    // The unchecked cast holds because the constructor accepts nothing but a RowList.
    RowList* list() const;
};

// One model row as a list item. It may outlive its row, so its methods test isValid() or the list
// pointer before use.
class RowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(RowList* list, const QModelIndex& index);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text t) const override;
    // Texts come from the model, so a request to change one is ignored.
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    const RowList* list() const { return list_; }
    const QPersistentModelIndex& index() const { return index_; }

private:
    bool isCurrent() const;

    // Becomes null when the list is destroyed, which isValid() checks.
    QPointer<RowList> list_;
    // Follows the row as others are inserted or removed, and turns invalid once its own row is
    // removed.
    QPersistentModelIndex index_;
};

// One painted button, identified by row and position. It is a leaf of the tree, hence the fixed
// answers of its child methods.
class RowControlAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowControlAccessible(RowList* list, const QModelIndex& index, int control);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    const RowList* list() const { return list_; }
    const QPersistentModelIndex& index() const { return index_; }
    int control() const { return control_; }

private:
    // Fetches the control's present data, or nothing once it no longer exists; isValid() is
    // defined by it.
    std::optional<RowControl> facts() const;

    QPointer<RowList> list_;
    QPersistentModelIndex index_;
    // A position in the row's controls, not an identity: if the row's controls change order, this
    // object describes whichever control stands there now.
    int control_;
};

} // namespace ostrel
