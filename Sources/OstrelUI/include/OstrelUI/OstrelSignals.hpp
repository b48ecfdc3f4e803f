#pragma once

#include "OstrelTelemetry/Telemetry.hpp"
#include "OstrelTelemetry/TelemetrySession.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class AppFacts;
class UserDefaults;

/// The application's side of usage statistics: publishes the user's two choices, owns the
/// installation identifier, the session record and the statistics client, and turns the
/// application's requests into client operations that run one after another, each in a later
/// turn of the event loop, in the order they were asked for. A choice changed again before its
/// operation runs is not applied late (every change raises a revision that pending operations
/// compare), and an event tracked before a change is not delivered under the new choice.
///
/// Lives on the GUI thread. `changed()` is emitted whenever `enabled`, `locationEnabled` or
/// `feedbackIsBug` changes.
class OstrelSignals final : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view installationKey = "ostrel.installation.v1";

    /// Reads the service settings and versions from `facts` and the choices from `defaults`
    /// (which must outlive the tracker); makes its own client unless one is given.
    OstrelSignals(const AppFacts& facts, UserDefaults& defaults,
                  std::unique_ptr<TallixClient> client = nullptr, QObject* parent = nullptr);
    ~OstrelSignals() override;

    /// The process's tracker, made on first use from the running application's facts and the
    /// standard user defaults, unless `setShared` installed one.
    static OstrelSignals& shared();
    static void setShared(std::unique_ptr<OstrelSignals> tracker);

    bool enabled() const { return enabled_; }
    bool locationEnabled() const { return locationEnabled_; }
    bool feedbackIsBug() const { return feedbackIsBug_; }
    bool configured() const { return configured_; }
    bool started() const { return started_; }
    const AppSignalContext& context() const { return context_; }
    TallixClient& client() const { return *client_; }
    TelemetrySession& telemetrySession() { return session_; }
    const std::string& currentBuild() const { return currentBuild_; }
    std::int64_t preferenceRevision() const { return preferenceRevision_; }
    /// Whether client operations are still waiting to run.
    bool hasPendingOperations() const { return !operations_.empty(); }
    /// The display name of the application for the feedback form's heading.
    const QString& appName() const { return appName_; }

    /// Once per process, at launch: starts the session and sends "app.opened", then
    /// "app.uncleanexit" when the previous session did not finish and "update.installed" when the
    /// recorded update is the running build.
    void start();
    /// Sends one usage event while usage statistics are on and the service is configured.
    void track(OstrelEvent event);
    void setEnabled(bool value);
    void setLocationEnabled(bool value);
    /// The installation identifier, made and stored when none (or no valid one) is stored.
    std::string installation();
    void recordUpdateInstallation(const std::string& version);
    void clearUpdateInstallation();
    /// Sends a feedback report through the client; `done` gets whether it was accepted.
    void feedback(const QString& message, bool bug, std::function<void(bool)> done);
    /// Finishes the session; connected to the application's `aboutToQuit`.
    void applicationWillTerminate();

    /// Sets the report type and shows the one feedback window, made on first use and kept.
    void showSupport(bool bug);
    /// The feedback window, once made.
    QWidget* supportWindow() const { return supportWindow_; }
    /// The app details sent with every report, five lines.
    QString reviewedMetadata() const;
    /// Sets the report type (the form's picker writes it).
    void setFeedbackIsBug(bool bug);

signals:
    void changed();

private:
    void schedule(std::function<void()> operation);
    void runNextOperation();

    bool enabled_ = false;
    bool locationEnabled_ = false;
    bool feedbackIsBug_ = false;
    bool configured_ = false;
    AppSignalContext context_;
    std::unique_ptr<TallixClient> client_;
    bool started_ = false;
    std::int64_t preferenceRevision_ = 0;
    std::deque<std::function<void()>> operations_;
    bool operationPosted_ = false;
    UserDefaults& defaults_;
    TelemetrySession session_;
    std::string currentBuild_;
    QString appName_;
    QPointer<QWidget> supportWindow_;
};

} // namespace ostrel
