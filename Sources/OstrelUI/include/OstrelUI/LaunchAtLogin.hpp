#pragma once

#include "OstrelDesktop/AutostartEntry.hpp"
#include "OstrelPlatform/Url.hpp"

#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ostrel {

class AppFacts;
class BusyIndicator;

/// The state of "Launch at login": the login item's status as last read, a request in progress,
/// its failure, and why the switch cannot be used (fixed when the controller is made).
class LaunchAtLoginController final : public QObject {
    Q_OBJECT
public:
    /// `applicationFolders` are the folders an application must lie in ("/Applications" and the
    /// home folder's "Applications").
    LaunchAtLoginController(const AppFacts& facts, std::shared_ptr<LoginItemService> service,
                            std::vector<Url> applicationFolders, QObject* parent = nullptr);

    /// "/Applications" and "Applications" in the home folder.
    static std::vector<Url> standardApplicationFolders();
    /// The reason the switch is unavailable, or none: a review build first, then a bundle outside
    /// the application folders (links resolved, the folder's path followed by "/").
    static std::optional<QString> unavailableReasonFor(const std::string& bundleIdentifier, bool hasReviewKey,
                                                       const std::optional<Url>& bundle,
                                                       const std::vector<Url>& applicationFolders);

    LoginItemStatus status() const { return status_; }
    bool isRegistered() const {
        return status_ == LoginItemStatus::enabled || status_ == LoginItemStatus::requiresApproval;
    }
    bool isUpdating() const { return isUpdating_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<QString>& unavailableReason() const { return unavailableReason_; }

    /// Asks for the login item to be added or removed, in a later turn; ignored while unavailable
    /// or updating, and when the fresh status already is the one asked for.
    void setEnabled(bool enabled);
    /// Reads the status again.
    void refresh();
    void openLoginItemsSettings();

signals:
    void changed();

private:
    void setStatus(LoginItemStatus status);
    /// Ends a request: its failure (empty for none), then the status read again.
    void finishRequest(const QString& failure);

    std::shared_ptr<LoginItemService> service_;
    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    bool isUpdating_ = false;
    std::optional<QString> errorMessage_;
    std::optional<QString> unavailableReason_;
};

/// The "Startup" section: the "Launch at login" switch, a caption that explains its state, the
/// progress of a request and its failure. The status is read again when the section is shown and
/// whenever the application becomes active.
class LaunchAtLoginSettings final : public QWidget {
    Q_OBJECT
public:
    LaunchAtLoginSettings(const QString& detail, std::unique_ptr<LaunchAtLoginController> controller,
                          QWidget* parent = nullptr);
    /// The section for the running application: its own autostart entry.
    static LaunchAtLoginSettings* forRunningApplication(const QString& detail, QWidget* parent = nullptr);

    LaunchAtLoginController& controller() const { return *controller_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QString detail_;
    std::unique_ptr<LaunchAtLoginController> controller_;
    QCheckBox* toggle_;
    QLabel* caption_;
    QPushButton* openSettings_;
    QWidget* progress_;
    BusyIndicator* busy_;
    QLabel* error_;
};

} // namespace ostrel
