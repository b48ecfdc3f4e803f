/*
 * Shows the appearance preference in a combo box and keeps the two in step in both directions. A
 * user's pick goes through choose() into the defaults, and follow() reads the stored value back,
 * also when other code changes it. The update row and footer are only placed and reparented here.
 */
#include "App/KeltoSettings.hpp"

#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/SymbolLabel.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ostrel {
namespace {
constexpr const char* appearanceKey = "appearance";
const ThemeColor settingsAccent = ThemeColor::rgb(0x176B5A, 0x64DFC5);
} // namespace

KeltoSettings::KeltoSettings(UserDefaults& defaults, QWidget* updateRow, QWidget* footer, QWidget* parent)
    : QWidget(parent), defaults_(defaults) {
    setObjectName(QStringLiteral("keltoSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    header->addWidget(new SymbolLabel("sparkles", 20, settingsAccent, this));
    auto* title = new ElidedLabel(this);
    title->setText(QStringLiteral("Ostrel Kelto"));
    title->setFont(systemFont(18, QFont::DemiBold));
    header->addWidget(title, 1);
    column->addLayout(header);

    auto* form = new QFormLayout();
    appearance_ = new QComboBox(this);
    appearance_->setObjectName(QStringLiteral("appearancePicker"));
    appearance_->addItem(QStringLiteral("System"), QStringLiteral("system"));
    appearance_->addItem(QStringLiteral("Light"), QStringLiteral("light"));
    appearance_->addItem(QStringLiteral("Dark"), QStringLiteral("dark"));
    form->addRow(QStringLiteral("Appearance"), appearance_);
    column->addLayout(form);
    // activated fires for the user's picks but not for setCurrentIndex(), so follow() can move the
    // selection without writing the preference again.
    connect(appearance_, &QComboBox::activated, this,
            [this](int index) { choose(appearance_->itemData(index).toString()); });

    if (updateRow != nullptr) {
        auto* row = new QHBoxLayout();
        updateRow->setParent(this);
        row->addWidget(updateRow);
        // Keeps the row at its own width on the leading side.
        row->addStretch();
        column->addLayout(row);
    }
    if (footer != nullptr) {
        footer->setParent(this);
        column->addWidget(footer);
    }
    column->addStretch();
    // Sets the first selection, as the signal connected next reports only later changes.
    follow();
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(appearanceKey)) {
            follow();
        }
    });
}

QString KeltoSettings::appearance() const {
    return appearance_->currentData().toString();
}

void KeltoSettings::choose(const QString& value) {
    defaults_.set(appearanceKey, DefaultsValue(value.toStdString()));
    // Shows the stored value at once, which matters when choose() is called from code and the
    // combo box has not moved.
    follow();
}

void KeltoSettings::follow() {
    // The two fallbacks differ: with nothing stored the text is "dark", index 2, while a stored
    // "blue" makes findData() return -1 and so selects index 0.
    std::string stored = defaults_.stringValue(appearanceKey).value_or("dark");
    int index = appearance_->findData(QString::fromStdString(stored));
    // Any other text behaves like "system".
    appearance_->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace ostrel
