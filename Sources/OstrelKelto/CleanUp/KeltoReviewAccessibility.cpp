/*
 * Gives Qt one accessible interface per review row, summary tile and details path, built on
 * request by a factory that is picked by class name. The interfaces hold no data of their own:
 * each query reads the widget's current labels and checkbox through the free functions below, so
 * what is heard follows what is shown. Actions travel the other way, as clicks on the row's own
 * checkbox or details button, which then run the same handlers as a mouse click. The factory has
 * to be installed before Qt is first asked about one of these widgets, which is why the widgets'
 * constructors do it.
 */
#include "CleanUp/KeltoReviewAccessibility.hpp"

#include "CleanUp/KeltoReviewComponents.hpp"
#include "CleanUp/KeltoSelectablePath.hpp"
#include "OstrelDesktop/QtPaths.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QToolButton>

namespace ostrel {
namespace {

// The size is passed along because a string_view need not end in a zero byte.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

const QString separator = QStringLiteral(", ");

/// A row as one element: what it shows as name and description, a checkbox when it can be
/// selected (a kept row is a plain item), with the toggle and show-details actions. Its one child
/// is the details button, the other part of the row that takes the keyboard focus; the rest only
/// repeats the row's texts.
class ReviewItemAccessible final : public QAccessibleWidget {
public:
    // The role is settled once, here; that works because the row creates its checkbox in its
    // constructor or not at all.
    explicit ReviewItemAccessible(KeltoReviewItem* row)
        : QAccessibleWidget(row, row->checkbox() != nullptr ? QAccessible::CheckBox : QAccessible::ListItem) {
    }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return keltoReviewItemName(*row());
        case QAccessible::Description:
            return keltoReviewItemDescription(*row());
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    // Starts from the row widget's own state, such as focus, and adds the check flags; a kept row
    // gets neither flag.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const QCheckBox* box = row()->checkbox()) {
            state.checkable = true;
            state.checked = box->isChecked();
        }
        return state;
    }

    int childCount() const override { return 1; }
    // Must agree with childCount() and indexOfChild(): index 0 is the details button and any other
    // index gives null.
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(row()->detailsButton()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compares the underlying objects, not the interface pointers, so the button is recognised
        // through whichever interface is passed in.
        return child != nullptr && child->object() == row()->detailsButton() ? 0 : -1;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // Toggle is offered only while the box exists and is enabled, so the list of actions can
        // change when the row is refreshed.
        if (checkable()) {
            names << toggleAction();
        }
        names << keltoShowDetailsAction();
        return names;
    }
    void doAction(const QString& name) override {
        // Availability is checked again here, since a client may ask for an action by name at any
        // time; a toggle that is not possible is swallowed, not passed to the base class.
        if (name == toggleAction()) {
            if (checkable()) {
                row()->checkbox()->click();
            }
        } else if (name == keltoShowDetailsAction()) {
            row()->detailsButton()->click();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == toggleAction()) {
            // Matches the key that KeltoReviewItem::keyPressEvent handles; change both together.
            return {QStringLiteral("Space")};
        }
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    // The cast holds because the constructor accepts nothing but a KeltoReviewItem.
    KeltoReviewItem* row() const { return static_cast<KeltoReviewItem*>(widget()); }
    bool checkable() const { return row()->checkbox() != nullptr && row()->checkbox()->isEnabled(); }
};

/// A tile as one element combining its texts, its hint as description.
class ReviewMetricAccessible final : public QAccessibleWidget {
public:
    explicit ReviewMetricAccessible(KeltoReviewMetric* tile)
        : QAccessibleWidget(tile, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return keltoReviewMetricName(*tile());
        case QAccessible::Value:
            return keltoReviewMetricValue(*tile());
        default:
            // Description ends up here: the base class returns the hint that the tile's
            // constructor sets with setAccessibleDescription().
            return QAccessibleWidget::text(kind);
        }
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

private:
    KeltoReviewMetric* tile() const { return static_cast<KeltoReviewMetric*>(widget()); }
};

/// The path in the details reads as text that can be selected, not as a field to edit.
class SelectablePathAccessible final : public QAccessibleWidget {
public:
    explicit SelectablePathAccessible(KeltoSelectablePath* path)
        : QAccessibleWidget(path, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<const KeltoSelectablePath*>(widget())->toPlainText();
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.selectableText = true;
        return state;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// Qt calls this with the class name from the object's meta-object and then with those of its base
// classes; null means "not mine" and lets the search go on. The names are plain strings with the
// namespace included, so renaming a class breaks the match without a compile error. Qt takes
// ownership of the interface returned.
QAccessibleInterface* reviewAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("ostrel::KeltoReviewItem")) {
        if (auto* row = qobject_cast<KeltoReviewItem*>(object)) {
            return new ReviewItemAccessible(row);
        }
    } else if (className == QLatin1String("ostrel::KeltoReviewMetric")) {
        if (auto* tile = qobject_cast<KeltoReviewMetric*>(object)) {
            return new ReviewMetricAccessible(tile);
        }
    } else if (className == QLatin1String("ostrel::KeltoSelectablePath")) {
        if (auto* path = qobject_cast<KeltoSelectablePath*>(object)) {
            return new SelectablePathAccessible(path);
        }
    }
    return nullptr;
}

} // namespace

QString keltoReviewItemName(const KeltoReviewItem& row) {
    const KeltoCandidate& item = row.item();
    QStringList parts{text(keltoTitle(item.category))};
    if (row.showsAppName()) {
        parts << QString::fromStdString(item.appName);
    }
    parts << displayName(item.url);
    return parts.join(separator);
}

// Built from the row's label texts, so it is only as fresh as the last refresh(). Empty parts are
// skipped: a compact kept row has no reason label and reads "Kept, 4 KB".
QString keltoReviewItemDescription(const KeltoReviewItem& row) {
    QStringList parts;
    if (!row.item().selectable) {
        parts << QStringLiteral("Kept");
    }
    for (const QString& shown : {row.reasonText(), row.tagText(), row.sizeText()}) {
        if (!shown.isEmpty()) {
            parts << shown;
        }
    }
    return parts.join(separator);
}

QString keltoReviewMetricName(const KeltoReviewMetric& tile) {
    return tile.title() + separator + keltoReviewMetricValue(tile);
}

QString keltoReviewMetricValue(const KeltoReviewMetric& tile) {
    // Uses count() and not countText(), whose leading "· " is meant for the eye only.
    return keltoItemCount(tile.count()) + separator + tile.sizeText();
}

QString keltoShowDetailsAction() {
    return QStringLiteral("Show details");
}

void keltoInstallReviewAccessibility() {
    // A function-local static is initialised once, even with several callers; the comma expression
    // installs the factory and then yields the value to store.
    [[maybe_unused]] static const bool installed = (QAccessible::installFactory(reviewAccessible), true);
}

} // namespace ostrel
