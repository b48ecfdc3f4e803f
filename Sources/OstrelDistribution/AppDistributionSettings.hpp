#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QPushButton;

namespace ostrel {

class AppUpdates;
class ElidedLabel;

/// The content of the "Update Settings" window: the "Startup" section, the "Updates" section with
/// the two automatic switches, the check button and the controller's sentence, and the support
/// footer. It shows only what the controller publishes and is updated in place on every change.
class AppDistributionSettings final : public QWidget {
    Q_OBJECT
public:
    static inline const QString startupDetail =
        QStringLiteral("Applies only to this app. Recording does not start automatically.");
    static inline const QString waitNote =
        QStringLiteral("Installation waits until active work finishes. You can keep automatic checks off and "
                       "update manually.");

    using SectionFactory = std::function<QWidget*()>;
    using StartupFactory = std::function<QWidget*(const QString& detail)>;

    /// `busy` changes nothing here: the controller's own busy test decides about installation.
    /// The startup section is made with `startupDetail` as its caption; either factory may be empty.
    AppDistributionSettings(AppUpdates& updates, bool busy, const StartupFactory& makeStartup = {},
                            const SectionFactory& makeFooter = {}, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    /// The check boxes' tint in the appearance shown now.
    void applyTint();

    AppUpdates& updates_;
    QCheckBox* automaticChecks_;
    QCheckBox* automaticDownloads_;
    QPushButton* check_;
    ElidedLabel* message_;
    QPushButton* closeSessions_;
    QPushButton* pendingWork_;
};

/// The one "Update Settings" window: 520 by 540, with the window chrome and the canvas, kept when
/// closed; made centred on the screen.
QWidget* makeUpdateSettingsWindow(AppUpdates& updates,
                                  const AppDistributionSettings::StartupFactory& makeStartup,
                                  const AppDistributionSettings::SectionFactory& makeFooter);

} // namespace ostrel
