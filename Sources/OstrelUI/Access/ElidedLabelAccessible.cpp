/*
 * Describes an eliding label to assistive technology as static text, whose name is the accessible
 * name set on the widget or, when that is empty, the label's text.
 */
#include "Access/ElidedLabelAccessible.hpp"

#include "OstrelUI/ElidedLabel.hpp"

namespace ostrel {
namespace {

class ElidedLabelAccessible final : public QAccessibleWidget {
public:
    explicit ElidedLabelAccessible(ElidedLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? static_cast<const ElidedLabel*>(widget())->text() : name;
        }
        return QAccessibleWidget::text(t);
    }
};

} // namespace

QAccessibleInterface* elidedLabelAccessibleFactory(const QString& className, QObject* object) {
    // Qt also asks with base class names, so derived labels match; null leaves the rest to other
    // factories.
    if (className == QLatin1String(ElidedLabel::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        return new ElidedLabelAccessible(static_cast<ElidedLabel*>(object));
    }
    return nullptr;
}

} // namespace ostrel
