#pragma once

#include <QComboBox>
#include <QString>
#include <QWidget>
#include <functional>

namespace ostrel {

class UserDefaults;

/// A two-way hold on a stored text: how to read it and how to write it.
struct TextBinding {
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

/// The appearance pop-up: "System", "Light" and "Dark", storing "system", "light" or "dark". It
/// shows the bound value and writes only when the user chooses an item, so a value that is none
/// of the three shows "System" and stays as it is until then. It draws no focus ring.
class AppearanceMenu final : public QComboBox {
    Q_OBJECT
public:
    explicit AppearanceMenu(TextBinding selection, QWidget* parent = nullptr);
    AppearanceMenu() = delete;

    /// Takes a new binding and shows its current value.
    void setSelection(TextBinding selection);
    /// Shows the bound value again (after it changed elsewhere); writes nothing.
    void refresh();

    /// The item of a stored text: "system" 0, "light" 1, "dark" 2, anything else 0.
    static int indexOf(const QString& stored);

private:
    void chosen(int index);

    TextBinding selection_;
};

/// The settings row "Appearance" with the pop-up, over the key "appearance" of the user defaults
/// (the text "system" when nothing is stored). It only stores the choice: applying it to the
/// windows is the host's business.
class AppearancePicker final : public QWidget {
    Q_OBJECT
public:
    /// Over the process's standard user defaults.
    explicit AppearancePicker(QWidget* parent = nullptr);
    explicit AppearancePicker(UserDefaults& defaults, QWidget* parent = nullptr);

    AppearanceMenu* menu() const { return menu_; }

    static constexpr const char* key = "appearance";

private:
    AppearanceMenu* menu_;
};

} // namespace ostrel
