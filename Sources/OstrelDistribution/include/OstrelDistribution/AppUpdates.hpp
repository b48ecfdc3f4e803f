#pragma once

#include "OstrelDesktop/MainThread.hpp"
#include "OstrelDesktop/Updater.hpp"
#include "OstrelTelemetry/Telemetry.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;

namespace ostrel {

class AppFacts;
class OstrelSignals;

/// The application's one software-update controller. It decides whether updates are offered in
/// this build, starts the update framework, publishes the state the update views show, reports
/// the update cycle's usage events, and never lets an update install while the application is
/// doing work: a waiting installation is looked at again every second until the application is
/// idle.
///
/// Lives on the GUI thread. `changed()` is emitted once per event-loop turn after any published
/// field changed or a pending-work action or session-closure confirmation was configured.
class AppUpdates final : public QObject, public UpdaterDelegate {
    Q_OBJECT
public:
    static constexpr std::string_view feedUrlKey = "OstrelUpdateFeedURL";
    static constexpr std::string_view publicKeyKey = "OstrelUpdatePublicKey";
    static constexpr std::string_view reviewLibraryKey = "OstrelReviewLibrary";

    static inline const QString defaultMessage =
        QStringLiteral("Updates are not published for this build yet.");
    static inline const QString reviewBuildMessage = QStringLiteral("Updates are disabled in review builds.");
    static inline const QString startedMessage =
        QStringLiteral("Updates use the internet. App content is never included in update checks.");
    static inline const QString waitingMessage =
        QStringLiteral("Update ready. Waiting for active work to finish.");
    static inline const QString sessionWaitingMessage = QStringLiteral(
        "Update ready. Waiting for open terminal and SSH sessions to close. An open connection may be idle.");
    static inline const QString installingMessage = QStringLiteral("Installing update…");
    static inline const QString upToDateMessage = QStringLiteral("You're up to date.");
    static inline const QString postponedMessage =
        QStringLiteral("Update installation postponed. You can check again when ready.");
    static inline const QString notInstalledMessage =
        QStringLiteral("The update was not installed. You can check for updates again.");

    /// The usage tracker's part in the update cycle.
    struct Tracking {
        std::function<void(OstrelEvent)> track;
        std::function<void(const std::string& version)> recordInstallation;
        std::function<void()> clearInstallation;

        static Tracking of(OstrelSignals& tracker);
    };

    /// The feed and key that passed the build's checks.
    struct FeedSettings {
        QUrl feed;
        platform::Ed25519PublicKey publicKey{};
    };
    using ControllerFactory =
        std::function<std::unique_ptr<UpdateController>(const FeedSettings&, UpdaterDelegate&)>;

    struct Dependencies {
        /// The application's facts; the running application's when none.
        const AppFacts* facts = nullptr;
        Tracking tracking;
        /// Makes the framework's standard controller, unstarted; the real framework when none.
        ControllerFactory makeController;
        /// How long the deferred installation waits between two looks at the busy test.
        int recheckIntervalMs = 1000;
        /// The update-settings window's "Startup" section (given its caption) and support
        /// footer; left out when none.
        std::function<QWidget*(const QString& detail)> makeStartupSection;
        std::function<QWidget*()> makeSupportFooter;
    };

    /// The running application's controller, with the process's usage tracker or a given one;
    /// its settings window holds the application's own "Startup" section and support footer.
    explicit AppUpdates(QObject* parent = nullptr);
    explicit AppUpdates(OstrelSignals& tracker, QObject* parent = nullptr);
    explicit AppUpdates(Dependencies dependencies, QObject* parent = nullptr);
    ~AppUpdates() override;

    bool available() const { return available_; }
    bool canCheck() const { return canCheck_; }
    const QString& message() const { return message_; }
    bool automaticChecks() const { return automaticChecks_; }
    bool automaticDownloads() const { return automaticDownloads_; }
    bool hasPendingInstallation() const { return hasPendingInstallation_; }
    UpdateController* controller() const { return controller_.get(); }
    int recheckIntervalMs() const { return dependencies_.recheckIntervalMs; }

    /// Stores the busy test (on every call) and, the first time, decides whether updates are
    /// offered and starts the framework.
    void start(std::function<bool()> isBusy);
    void check();
    void setAutomaticChecks(bool value);
    void setAutomaticDownloads(bool value);
    /// Shows the one update-settings window, made on first use and kept when closed.
    void showPreferences();
    QWidget* settingsWindow() const { return settingsWindow_; }

    /// Menu items whose target is this controller; their enablement follows `validate`.
    enum class MenuAction { check, showPreferences, resolvePendingWork };
    QAction* menuItem(QObject* parent);
    QAction* preferencesMenuItem(QObject* parent);
    /// Nothing when no work action is configured; otherwise an item hidden while no installation
    /// is pending.
    QAction* pendingWorkMenuItem(QObject* parent);
    bool validateMenuItem(MenuAction action) const;
    void checkFromMenu() { check(); }
    void resolvePendingWorkFromMenu() { resolvePendingWork(); }

    /// For products whose work can be ended on request.
    void configurePendingWorkAction(QString title, QString message, std::function<void()> action);
    void configureSessionClosureConfirmation(std::function<bool()> confirmation);
    /// The work-action title while an installation is pending.
    std::optional<QString> pendingWorkActionTitle() const;
    bool hasWorkAction() const { return workActionTitle_.has_value(); }
    bool hasSessionClosureConfirmation() const { return static_cast<bool>(sessionClosureConfirmation_); }
    bool canCloseSessionsForUpdate() const {
        return hasPendingInstallation_ && hasSessionClosureConfirmation();
    }
    void resolvePendingWork();
    void closeSessionsAndInstallUpdate();
    /// Whether the last close-and-install went ahead while the application was busy; resets it.
    bool consumeSessionClosureApproval();

    // The framework's delegate.
    void updaterDidFindValidUpdate(const UpdateRelease& release) override;
    void updaterDidDownloadUpdate(const UpdateRelease& release) override;
    void updaterWillInstallUpdate(const UpdateRelease& release) override;
    void updaterDidAbort(const UpdateError& error) override;
    void updaterDidFinishUpdateCycle(const std::optional<UpdateError>& error) override;
    bool updaterShouldPostponeRelaunch(const UpdateRelease& release, std::function<void()> install) override;
    std::vector<std::string> allowedSystemProfileKeys() override { return {}; }

signals:
    void changed();

private:
    void startFramework();
    void clearPendingInstallation();
    void recheck(std::uint64_t generation);
    /// Takes the waiting continuation, clears the deferral, says so and installs.
    void installNow();
    void setMessage(const QString& message);
    void setFlag(bool& field, bool value);
    void track(OstrelEvent event);

    Dependencies dependencies_;
    ChangeCoalescer coalescer_;

    bool available_ = false;
    bool canCheck_ = false;
    QString message_ = defaultMessage;
    bool automaticChecks_ = false;
    bool automaticDownloads_ = false;
    bool hasPendingInstallation_ = false;

    std::unique_ptr<UpdateController> controller_;
    QPointer<QWidget> settingsWindow_;
    std::function<bool()> isBusy_ = [] { return true; };
    bool started_ = false;
    std::unique_ptr<QTimer> pendingRelaunch_;
    std::function<void()> pendingInstallHandler_;
    std::uint64_t pendingGeneration_ = 0;
    std::function<bool()> sessionClosureConfirmation_;
    bool confirmingSessionClosure_ = false;
    bool sessionClosureApproved_ = false;
    std::function<void()> pendingWorkAction_;
    std::optional<QString> workActionTitle_;
    std::optional<QString> workWaitingMessage_;
};

} // namespace ostrel
