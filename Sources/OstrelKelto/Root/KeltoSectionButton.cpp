/*
 * Presents a sidebar button to assistive technology as a selectable item with a press action.
 * Building the first button installs a factory; from then on Qt can ask it for an accessible
 * object, which reads the button's text, enabled state and current flag live. setCurrent() changes
 * the flag and announces it.
 */
#include "Root/KeltoSectionButton.hpp"

#include <QAccessible>
#include <QAccessibleWidget>

namespace ostrel {
namespace {

class SectionButtonAccessible final : public QAccessibleWidget {
public:
    explicit SectionButtonAccessible(KeltoSectionButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    KeltoSectionButton* button() const { return static_cast<KeltoSectionButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && button()->accessibleName().isEmpty()) {
            return button()->text();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = button()->isCurrent();
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (button()->isEnabled()) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // A press on a disabled button ends here without a click.
            if (button()->isEnabled()) {
                button()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* sectionButtonAccessible(const QString& className, QObject* object) {
    // Qt asks installed factories about other classes too; null passes the request on, and the
    // exact class match is what makes the downcast valid.
    if (className == QLatin1String(KeltoSectionButton::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        return new SectionButtonAccessible(static_cast<KeltoSectionButton*>(object));
    }
    return nullptr;
}

} // namespace

KeltoSectionButton::KeltoSectionButton(QWidget* parent) : QToolButton(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(sectionButtonAccessible);
        return true;
    }();
    (void)installed;
}

void KeltoSectionButton::setCurrent(bool current) {
    if (current_ == current) {
        return;
    }
    current_ = current;
    if (QAccessible::isActive()) {
        // Marks which state changed, not its new value; listeners read that from state(), so
        // current_ must be set before.
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace ostrel
