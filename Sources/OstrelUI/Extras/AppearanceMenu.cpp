/*
 * Offers the app's appearance as a drop-down and keeps it in step with a stored text value. The
 * menu knows only a binding, a pair of functions that read and write that text; the picker
 * supplies one backed by the user defaults and adds a title. A user's choice is written through
 * the binding, and a change in the store comes back through refresh().
 */
#include "Extras/AppearanceMenu.hpp"

#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/ThemeColor.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <array>

namespace ostrel {
namespace {

struct Choice {
    const char* title;
    const char* stored;
};

// The order matters: a position here is also the item's index in the combo box, and the first
// entry is the fallback for unknown values.
constexpr std::array<Choice, 3> choices = {{{"System", "system"}, {"Light", "light"}, {"Dark", "dark"}}};

} // namespace

AppearanceMenu::AppearanceMenu(TextBinding selection, QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("appearanceMenu"));
    for (const Choice& choice : choices) {
        addItem(QString::fromLatin1(choice.title));
    }
    setAccessibleName(QStringLiteral("Appearance"));
    setAccessibleDescription(QStringLiteral("Change the appearance of this app only"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Only the user's choice arrives here, never a selection made by code.
    connect(this, &QComboBox::activated, this, &AppearanceMenu::chosen);
    setSelection(std::move(selection));
}

// A stored text that matches no entry, for example one in different case, shows as System. The
// stored value itself is not corrected.
int AppearanceMenu::indexOf(const QString& stored) {
    for (std::size_t index = 0; index < choices.size(); ++index) {
        if (stored == QLatin1String(choices[index].stored)) {
            return static_cast<int>(index);
        }
    }
    return 0;
}

void AppearanceMenu::setSelection(TextBinding selection) {
    selection_ = std::move(selection);
    refresh();
}

void AppearanceMenu::refresh() {
    int index = indexOf(selection_.get ? selection_.get() : QString());
    if (currentIndex() != index) {
        // Setting the index from code does not emit activated, so a refresh never writes back to
        // the store.
        setCurrentIndex(index);
    }
    ostrelControlFocus(this, primaryText(), 0);
}

void AppearanceMenu::chosen(int index) {
    // A binding without a setter makes the menu read-only in effect: the pick shows but is not
    // stored.
    if (index < 0 || index >= static_cast<int>(choices.size()) || !selection_.set) {
        return;
    }
    selection_.set(QString::fromLatin1(choices[static_cast<std::size_t>(index)].stored));
}

AppearancePicker::AppearancePicker(QWidget* parent) : AppearancePicker(UserDefaults::standard(), parent) {}

AppearancePicker::AppearancePicker(UserDefaults& defaults, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appearancePicker"));
    // The lambdas may outlive the store. The guarded pointer then turns null, so reading gives
    // "system" and writing does nothing.
    QPointer<UserDefaults> store(&defaults);
    TextBinding binding{[store] {
                            std::optional<std::string> text = store ? store->stringValue(key) : std::nullopt;
                            return QString::fromStdString(text.value_or("system"));
                        },
                        [store](const QString& value) {
                            if (store) {
                                store->set(key, value.toStdString());
                            }
                        }};
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Appearance"), this);
    title->setObjectName(QStringLiteral("appearanceTitle"));
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    menu_ = new AppearanceMenu(std::move(binding), this);
    menu_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(menu_, 0, Qt::AlignVCenter);
    // The menu's own writes may come back this way as well; the index then already matches and is
    // not set again. With the menu as context, the connection ends when it is destroyed.
    connect(&defaults, &UserDefaults::changed, menu_, [this](const QString& changedKey) {
        if (changedKey == QLatin1String(key)) {
            menu_->refresh();
        }
    });
}

} // namespace ostrel
