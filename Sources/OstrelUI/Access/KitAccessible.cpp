/*
 * Presents popovers as dialogs and appends the shown ones to the application's children. Once
 * installed, kitInterface hands out both kinds of object. The application's childCount, child and
 * indexOfChild share one numbering, Qt's own children first and then the order of
 * Popover::shown(), and must change together.
 */
#include "Access/KitAccessible.hpp"

#include "OstrelUI/Popover.hpp"

#include <QAccessibleWidget>
#include <QApplication>

namespace ostrel {
namespace {

class PopoverAccessible final : public QAccessibleWidget {
public:
    explicit PopoverAccessible(Popover* popover) : QAccessibleWidget(popover, QAccessible::Dialog) {}

    QString text(QAccessible::Text kind) const override {
        const auto* popover = static_cast<const Popover*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return popover->title();
        case QAccessible::Description:
            // Without a description set on the widget, the popover's texts() take its place.
            return popover->accessibleDescription().isEmpty() ? popover->texts()
                                                              : popover->accessibleDescription();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

/// The application with the popovers that are shown now after its windows.
class KitApplicationAccessible final : public QAccessibleApplication {
public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + static_cast<int>(Popover::shown().size());
    }
    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) {
            return QAccessibleApplication::child(index);
        }
        const QList<Popover*> popovers = Popover::shown();
        // With 2 windows and 1 popover, index 2 gives the popover and index 3 gives null.
        const qsizetype at = index - windows;
        return at < popovers.size() ? QAccessible::queryAccessibleInterface(popovers[at]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child != nullptr) {
            // The cast gives null for a child that is no popover; indexOf then finds nothing and
            // Qt's own search answers.
            const int at =
                static_cast<int>(Popover::shown().indexOf(qobject_cast<Popover*>(child->object())));
            if (at >= 0) {
                return QAccessibleApplication::childCount() + at;
            }
        }
        return QAccessibleApplication::indexOfChild(child);
    }
};

QAccessibleInterface* kitInterface(const QString& className, QObject* object) {
    if (object == nullptr) {
        return nullptr;
    }
    if (className == QLatin1String("ostrel::Popover")) {
        return new PopoverAccessible(static_cast<Popover*>(object));
    }
    // Qt walks up the base classes, so an application subclass arrives here under this name as
    // well.
    if (object == qApp && className == QLatin1String("QApplication")) {
        return new KitApplicationAccessible();
    }
    return nullptr;
}

} // namespace

void installKitAccessibility() {
    QAccessible::installFactory(kitInterface);
}

} // namespace ostrel
