#pragma once

#include "OstrelDesktop/UpdateFeed.hpp"
#include "OstrelDesktop/UpdateInstallation.hpp"
#include "OstrelDesktop/UpdateTransfer.hpp"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace ostrel {

class UserDefaults;

/// The error domain of the update framework and its codes. 1001 means that there is no newer
/// release; 4007 and 4008 mean that the installation was put off.
inline constexpr std::string_view updateErrorDomain = "OstrelUpdateErrorDomain";
enum class UpdateErrorCode : int {
    noUpdate = 1001,
    feedFailed = 2001,
    downloadFailed = 2002,
    signatureFailed = 3001,
    installFailed = 4001,
    installationCanceled = 4007,
    installationPostponed = 4008,
};

struct UpdateError {
    std::string domain{updateErrorDomain};
    int code = 0;
    std::string description;

    static UpdateError of(UpdateErrorCode code, std::string description) {
        return UpdateError{std::string(updateErrorDomain), static_cast<int>(code), std::move(description)};
    }
};

/// What the update framework tells the application in one update cycle. Every call comes on the
/// GUI thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual void updaterDidFindValidUpdate(const UpdateRelease& release) = 0;
    virtual void updaterDidDownloadUpdate(const UpdateRelease& release) = 0;
    virtual void updaterWillInstallUpdate(const UpdateRelease& release) = 0;
    virtual void updaterDidAbort(const UpdateError& error) = 0;
    virtual void updaterDidFinishUpdateCycle(const std::optional<UpdateError>& error) = 0;
    /// Whether the relaunch into the new version waits; when it does, the application calls
    /// `install` once it is ready (or never).
    virtual bool updaterShouldPostponeRelaunch(const UpdateRelease& release,
                                               std::function<void()> install) = 0;
    /// The system-profile keys that may be sent with a check.
    virtual std::vector<std::string> allowedSystemProfileKeys() = 0;
};

/// The framework's standard controller as the application sees it: made unstarted, then started;
/// three observed settings; a check action.
class UpdateController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Starts the updater; the reason it cannot start, else nothing.
    virtual std::optional<std::string> startUpdater() = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;
    virtual void setSendsSystemProfile(bool value) = 0;
    virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged(bool value);
    void automaticallyChecksForUpdatesChanged(bool value);
    void automaticallyDownloadsUpdatesChanged(bool value);
};

/// Everything the standard controller needs to know.
struct UpdaterConfiguration {
    QUrl feed;
    platform::Ed25519PublicKey publicKey{};
    std::string currentBuild;
    /// Where this copy is installed; none when it does not run from an install location.
    std::optional<UpdateInstallLocation> location;
    UpdateTransferOptions transfer;
    /// Where the two automatic settings are kept (must outlive the controller).
    UserDefaults* defaults = nullptr;
    /// How often automatic checks run, and how long after start the first one does.
    int automaticCheckIntervalMs = 24 * 60 * 60 * 1000;
    int firstAutomaticCheckDelayMs = 60 * 1000;
    /// Restarts into the build just selected; the default asks the application to quit through
    /// its normal path and starts the new build once it has.
    std::function<void(const UpdateInstallLocation&)> relaunch;
    /// The framework's own question to the user before it goes on with a release: whether to
    /// download and install it (`downloaded` false), or, after an automatic download, whether to
    /// install it now. `reply` may come later, on the GUI thread. None means the framework's
    /// dialogs (`askInDialog`).
    std::function<void(const UpdateRelease&, bool downloaded, std::function<void(bool)> reply)> confirm;
};

/// The update framework's own controller: reads the signed feed, picks the newest release above
/// the running build, downloads it into a private staging folder, verifies its length and
/// signature, unpacks it beside the running build and, once the delegate lets it, switches to it
/// and relaunches. Each failure ends the cycle with the old build still selected.
class StandardUpdateController final : public UpdateController {
    Q_OBJECT
public:
    static constexpr std::string_view automaticChecksKey = "OstrelUpdateAutomaticChecks";
    static constexpr std::string_view automaticDownloadsKey = "OstrelUpdateAutomaticDownloads";

    StandardUpdateController(UpdaterConfiguration configuration, UpdaterDelegate& delegate,
                             QObject* parent = nullptr);
    ~StandardUpdateController() override;

    std::optional<std::string> startUpdater() override;
    bool canCheckForUpdates() const override { return started_ && !cycle_; }
    bool automaticallyChecksForUpdates() const override;
    bool automaticallyDownloadsUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool value) override;
    void setAutomaticallyDownloadsUpdates(bool value) override;
    void setSendsSystemProfile(bool value) override { sendsSystemProfile_ = value; }
    void checkForUpdates() override;

    bool sendsSystemProfile() const { return sendsSystemProfile_; }
    /// Runs a check as the automatic schedule does (only finds, unless downloads are automatic).
    void checkInBackground();

    /// The framework's dialog: a window-modal-free message box opened with `open()`.
    static void askInDialog(const UpdateRelease& release, bool downloaded, std::function<void(bool)> reply);
    /// The default relaunch: once the application has quit, starts `current`'s program.
    static void relaunchAfterQuit(const UpdateInstallLocation& location, const std::string& program);

private:
    struct Cycle;
    void beginCycle(bool userInitiated);
    void feedArrived();
    void download();
    void downloadArrived();
    void unpack();
    void install();
    void abort(const UpdateError& error);
    void endCycle(const std::optional<UpdateError>& error);
    void setCanCheck(bool before);
    void scheduleAutomaticChecks();

    UpdaterConfiguration configuration_;
    UpdaterDelegate& delegate_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<UpdateTransfer> transfer_;
    std::unique_ptr<Cycle> cycle_;
    QTimer automaticTimer_;
    bool started_ = false;
    bool sendsSystemProfile_ = false;
    bool automaticChecks_ = false;
    bool automaticDownloads_ = false;
    std::uint64_t cycleNumber_ = 0;
};

} // namespace ostrel
