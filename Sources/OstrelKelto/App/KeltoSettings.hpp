#pragma once

#include <QWidget>

class QComboBox;

namespace ostrel {

class UserDefaults;

/// The settings window's content: the header, the appearance choice bound to the preference
/// "appearance" (default "dark"), the update row when there are updates, and the support footer.
class KeltoSettings final : public QWidget {
    Q_OBJECT
public:
    /// `updateRow` and `footer` may be null; the view takes them.
    KeltoSettings(UserDefaults& defaults, QWidget* updateRow, QWidget* footer, QWidget* parent = nullptr);

    /// The choice shown: "system", "light" or "dark".
    QString appearance() const;
    /// Chooses as the user would.
    void choose(const QString& value);

private:
    void follow();

    UserDefaults& defaults_;
    QComboBox* appearance_;
};

} // namespace ostrel
