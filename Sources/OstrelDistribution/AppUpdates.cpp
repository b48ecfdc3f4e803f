/*
 * Runs the app's update cycle between the update controller and the user interface. start() checks
 * the feed and key, makes the controller and starts it; the controller then reports back through
 * the updater... methods. If the app is busy when an installation is due, the install handler is
 * kept and a timer asks again until the app is idle or the user acts. The handler, the timer, the
 * pending flag and the generation number belong together and are reset in
 * clearPendingInstallation(). Changes to the published state mark the coalescer, which emits
 * changed for menus and widgets.
 */
#include "OstrelDistribution/AppUpdates.hpp"

#include "AppDistributionSettings.hpp"
#include "OstrelDesktop/AppFacts.hpp"
#include "OstrelDesktop/BrowserOpener.hpp"
#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelPlatform/Base64.hpp"
#include "OstrelUI/LaunchAtLogin.hpp"
#include "OstrelUI/OstrelSignals.hpp"
#include "OstrelUI/SupportSettingsFooter.hpp"

#include <QAction>
#include <QApplication>
#include <QUrl>
#include <QWidget>

namespace ostrel {

namespace {

// The returned function holds `facts` by reference, so the facts must live as long as the factory.
// A missing build version counts as "0", and the install location is set only when there is a
// bundle.
AppUpdates::ControllerFactory standardFactory(const AppFacts& facts) {
    return [&facts](const AppUpdates::FeedSettings& settings, UpdaterDelegate& delegate) {
        UpdaterConfiguration configuration;
        configuration.feed = settings.feed;
        configuration.publicKey = settings.publicKey;
        configuration.currentBuild = facts.buildVersion().value_or("0");
        if (facts.bundleUrl()) {
            configuration.location = UpdateInstallLocation::ofBundle(facts.bundleUrl()->path());
        }
        configuration.defaults = &UserDefaults::standard();
        return std::make_unique<StandardUpdateController>(std::move(configuration), delegate);
    };
}

// Order matters: the facts are filled in first because the standard factory dereferences them. The
// `track` function decides for the whole tracking group, so leaving it empty replaces all three
// functions.
AppUpdates::Dependencies withDefaults(AppUpdates::Dependencies dependencies) {
    if (!dependencies.facts) {
        dependencies.facts = &AppFacts::main();
    }
    if (!dependencies.tracking.track) {
        dependencies.tracking = AppUpdates::Tracking::of(OstrelSignals::shared());
    }
    if (!dependencies.makeController) {
        dependencies.makeController = standardFactory(*dependencies.facts);
    }
    return dependencies;
}

/// The running application's pieces: its tracker, its own login item and the support footer.
AppUpdates::Dependencies applicationDependencies(OstrelSignals& tracker) {
    AppUpdates::Dependencies dependencies;
    dependencies.tracking = AppUpdates::Tracking::of(tracker);
    dependencies.makeStartupSection = [](const QString& detail) -> QWidget* {
        return LaunchAtLoginSettings::forRunningApplication(detail);
    };
    // The footer is made when the settings window first opens, which can be long after this call.
    // If the tracker is gone by then the factory returns null and the form leaves the footer out.
    QPointer<OstrelSignals> weak(&tracker);
    dependencies.makeSupportFooter = [weak]() -> QWidget* {
        if (!weak) {
            return nullptr;
        }
        QUrl policy(QString::fromStdString(AppFacts::main().privacyPolicyUrl()));
        return new SupportSettingsFooter(*weak, policy, systemBrowserOpener());
    };
    return dependencies;
}

} // namespace

// Each function holds a weak pointer, so events that arrive after the tracker's end are dropped.
AppUpdates::Tracking AppUpdates::Tracking::of(OstrelSignals& tracker) {
    QPointer<OstrelSignals> weak(&tracker);
    return Tracking{[weak](OstrelEvent event) {
                        if (weak) {
                            weak->track(event);
                        }
                    },
                    [weak](const std::string& version) {
                        if (weak) {
                            weak->recordUpdateInstallation(version);
                        }
                    },
                    [weak] {
                        if (weak) {
                            weak->clearUpdateInstallation();
                        }
                    }};
}

AppUpdates::AppUpdates(QObject* parent) : AppUpdates(OstrelSignals::shared(), parent) {}

AppUpdates::AppUpdates(OstrelSignals& tracker, QObject* parent)
    : AppUpdates(applicationDependencies(tracker), parent) {}

AppUpdates::AppUpdates(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(withDefaults(std::move(dependencies))),
      coalescer_(this, [this] { emit changed(); }) {}

// Takes things down in order while the members still exist: first the timer, then the window,
// whose widgets refer to this object, and last the controller, which has this object as its
// delegate.
AppUpdates::~AppUpdates() {
    pendingRelaunch_.reset();
    if (settingsWindow_) {
        delete settingsWindow_.data();
    }
    controller_.reset();
}

// A later call replaces the busy test but does not start the updater again. An empty test becomes
// one that answers "not busy", so isBusy_ can be called without a check once start() has run.
void AppUpdates::start(std::function<bool()> isBusy) {
    isBusy_ = isBusy ? std::move(isBusy) : [] { return false; };
    if (started_) {
        return;
    }
    started_ = true;
    startFramework();
}

// A return before the controller is made leaves controller_ null and available_ false, so check()
// and the two setters then do nothing.
void AppUpdates::startFramework() {
    const AppFacts& facts = *dependencies_.facts;
    // The mere presence of the key counts, whatever its value. This is the one early exit with a
    // message; the configuration checks below return silently.
    if (facts.info().find(reviewLibraryKey) != nullptr ||
        facts.bundleIdentifier().value_or("").ends_with(".review")) {
        setMessage(reviewBuildMessage);
        return;
    }
    auto feedText = facts.string(feedUrlKey);
    // Compares the raw text, so "HTTPS:" in capitals stops here, although QUrl would turn the
    // scheme into lower case.
    if (!feedText || !feedText->starts_with("https:")) {
        return;
    }
    QUrl feed(QString::fromStdString(*feedText), QUrl::StrictMode);
    // Catches what the prefix test lets through: "https:feed.xml" starts correctly but has no
    // host.
    if (!feed.isValid() || feed.scheme() != QStringLiteral("https") || feed.host().isEmpty()) {
        return;
    }
    auto keyText = facts.string(publicKeyKey);
    auto key = keyText ? platform::base64Decode(*keyText) : std::nullopt;
    // The copy below does not check sizes itself, so the length is settled here. 32 bytes are 44
    // Base64 characters with padding.
    if (!key || key->size() != 32) {
        return;
    }
    FeedSettings settings{feed, {}};
    std::copy(key->begin(), key->end(), settings.publicKey.begin());

    controller_ = dependencies_.makeController(settings, *this);
    controller_->setSendsSystemProfile(false);
    // The starting values are read directly, since the signals tell only of changes. Both steps
    // come before startUpdater(), so a change made while starting is not missed.
    setFlag(canCheck_, controller_->canCheckForUpdates());
    setFlag(automaticChecks_, controller_->automaticallyChecksForUpdates());
    setFlag(automaticDownloads_, controller_->automaticallyDownloadsUpdates());
    connect(controller_.get(), &UpdateController::canCheckForUpdatesChanged, this,
            [this](bool value) { setFlag(canCheck_, value); });
    connect(controller_.get(), &UpdateController::automaticallyChecksForUpdatesChanged, this,
            [this](bool value) { setFlag(automaticChecks_, value); });
    connect(controller_.get(), &UpdateController::automaticallyDownloadsUpdatesChanged, this,
            [this](bool value) { setFlag(automaticDownloads_, value); });

    // A returned text means failure. The controller is kept, but available_ stays false, so
    // check() and its menu item remain off.
    if (auto error = controller_->startUpdater()) {
        setMessage(QStringLiteral("Updates could not start: ") + QString::fromStdString(*error));
        track(OstrelEvent::updateFailed);
        return;
    }
    setFlag(available_, true);
    setMessage(startedMessage);
}

void AppUpdates::check() {
    // The same conditions as in validateMenuItem(), tested again because a click can come before
    // the button has been updated.
    if (available_ && canCheck_ && controller_) {
        controller_->checkForUpdates();
    }
}

// Does not touch automaticChecks_: the flag changes when the controller signals the new value, so
// it shows what the controller took and not what was asked for.
void AppUpdates::setAutomaticChecks(bool value) {
    if (controller_) {
        controller_->setAutomaticallyChecksForUpdates(value);
    }
}

void AppUpdates::setAutomaticDownloads(bool value) {
    if (controller_) {
        controller_->setAutomaticallyDownloadsUpdates(value);
    }
}

void AppUpdates::showPreferences() {
    // Made on first use and then kept, as closing only hides it.
    if (!settingsWindow_) {
        settingsWindow_ = makeUpdateSettingsWindow(*this, dependencies_.makeStartupSection,
                                                   dependencies_.makeSupportFooter);
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

QAction* AppUpdates::menuItem(QObject* parent) {
    auto* action = new QAction(QStringLiteral("Check for Updates…"), parent);
    action->setObjectName(QStringLiteral("checkForUpdatesAction"));
    action->setEnabled(validateMenuItem(MenuAction::check));
    connect(action, &QAction::triggered, this, &AppUpdates::checkFromMenu);
    // The action is the receiver, so the connection ends when the menu deletes it.
    connect(this, &AppUpdates::changed, action,
            [this, action] { action->setEnabled(validateMenuItem(MenuAction::check)); });
    return action;
}

QAction* AppUpdates::preferencesMenuItem(QObject* parent) {
    auto* action = new QAction(QStringLiteral("Update Settings…"), parent);
    action->setObjectName(QStringLiteral("updateSettingsAction"));
    connect(action, &QAction::triggered, this, &AppUpdates::showPreferences);
    return action;
}

// Returns null until configurePendingWorkAction() has given a title, so the caller must check. The
// title is taken once, here; later changes alter only whether the item is shown and enabled.
QAction* AppUpdates::pendingWorkMenuItem(QObject* parent) {
    if (!workActionTitle_) {
        return nullptr;
    }
    auto* action = new QAction(*workActionTitle_, parent);
    action->setObjectName(QStringLiteral("pendingWorkAction"));
    auto follow = [this, action] {
        action->setVisible(hasPendingInstallation_);
        action->setEnabled(validateMenuItem(MenuAction::resolvePendingWork));
    };
    follow();
    connect(action, &QAction::triggered, this, &AppUpdates::resolvePendingWorkFromMenu);
    // The connection goes with the item, so the controller never holds it.
    connect(this, &AppUpdates::changed, action, follow);
    return action;
}

bool AppUpdates::validateMenuItem(MenuAction action) const {
    switch (action) {
    case MenuAction::resolvePendingWork:
        return hasPendingInstallation_ && workActionTitle_.has_value();
    case MenuAction::check:
        return available_ && canCheck_;
    case MenuAction::showPreferences:
        return true;
    }
    return true;
}

void AppUpdates::configurePendingWorkAction(QString title, QString message, std::function<void()> action) {
    workActionTitle_ = std::move(title);
    workWaitingMessage_ = std::move(message);
    pendingWorkAction_ = std::move(action);
    coalescer_.mark();
}

void AppUpdates::configureSessionClosureConfirmation(std::function<bool()> confirmation) {
    sessionClosureConfirmation_ = std::move(confirmation);
    coalescer_.mark();
}

// The title doubles as the sign that the button should be shown: it has a value only while an
// installation waits.
std::optional<QString> AppUpdates::pendingWorkActionTitle() const {
    return hasPendingInstallation_ ? workActionTitle_ : std::nullopt;
}

void AppUpdates::resolvePendingWork() {
    if (!hasPendingInstallation_ || confirmingSessionClosure_ || !workActionTitle_ || !pendingWorkAction_) {
        return;
    }
    // Remembers which installation the user is answering for, since the action may run long enough
    // for it to end and another to take its place.
    std::uint64_t generation = pendingGeneration_;
    // While this is set, recheck() only sets its timer again and a second click returns at once,
    // even if the action runs its own event loop.
    confirmingSessionClosure_ = true;
    // The action may delete this object, so no member is touched after it until this has been
    // tested.
    QPointer<AppUpdates> self(this);
    // Runs a copy, because the action may call configurePendingWorkAction() and so replace the
    // stored function while it is running.
    auto action = pendingWorkAction_;
    action();
    if (!self) {
        return;
    }
    // Installs only for the same installation and only if the work has ended. With generation 4
    // before the action, an abort makes it 5 and a new postponement 6, so the old answer does not
    // count for the new one. If the app is still busy, the timer goes on asking.
    if (hasPendingInstallation_ && pendingGeneration_ == generation && !isBusy_() && pendingInstallHandler_) {
        installNow();
    }
    confirmingSessionClosure_ = false;
}

void AppUpdates::closeSessionsAndInstallUpdate() {
    if (!hasPendingInstallation_ || confirmingSessionClosure_ || !sessionClosureConfirmation_) {
        return;
    }
    std::uint64_t generation = pendingGeneration_;
    confirmingSessionClosure_ = true;
    QPointer<AppUpdates> self(this);
    bool busy = isBusy_();
    // The question is put only when something is running. A refusal leaves the installation
    // waiting with its timer.
    if (busy) {
        auto confirmation = sessionClosureConfirmation_;
        bool approved = confirmation();
        if (!self) {
            return;
        }
        if (!approved) {
            confirmingSessionClosure_ = false;
            return;
        }
    }
    if (hasPendingInstallation_ && pendingGeneration_ == generation) {
        // Approval is noted only if there was something to close. It has to be set before
        // installNow(), because the install handler may lead to consumeSessionClosureApproval().
        sessionClosureApproved_ = busy;
        if (pendingInstallHandler_) {
            installNow();
        }
    }
    confirmingSessionClosure_ = false;
}

// Reading the approval uses it up, so one answer covers one closure.
bool AppUpdates::consumeSessionClosureApproval() {
    bool approved = sessionClosureApproved_;
    sessionClosureApproved_ = false;
    return approved;
}

void AppUpdates::updaterDidFindValidUpdate(const UpdateRelease&) {
    track(OstrelEvent::updateFound);
}

void AppUpdates::updaterDidDownloadUpdate(const UpdateRelease&) {
    track(OstrelEvent::updateDownloaded);
}

void AppUpdates::updaterWillInstallUpdate(const UpdateRelease& release) {
    if (dependencies_.tracking.recordInstallation) {
        dependencies_.tracking.recordInstallation(release.buildVersion);
    }
}

void AppUpdates::updaterDidAbort(const UpdateError& error) {
    clearPendingInstallation();
    sessionClosureApproved_ = false;
    if (dependencies_.tracking.clearInstallation) {
        dependencies_.tracking.clearInstallation();
    }
    // The domain is compared with the code, as the same number in another domain means something
    // else. Having no update, and a canceled or postponed installation, are normal ends and are
    // not tracked as failures.
    if (error.domain == updateErrorDomain && error.code == static_cast<int>(UpdateErrorCode::noUpdate)) {
        setMessage(upToDateMessage);
        return;
    }
    if (error.domain == updateErrorDomain &&
        (error.code == static_cast<int>(UpdateErrorCode::installationCanceled) ||
         error.code == static_cast<int>(UpdateErrorCode::installationPostponed))) {
        setMessage(postponedMessage);
        return;
    }
    setMessage(notInstalledMessage);
    track(OstrelEvent::updateFailed);
}

void AppUpdates::updaterDidFinishUpdateCycle(const std::optional<UpdateError>& error) {
    // Must be read before clearPendingInstallation() resets it. A cycle that ends without error
    // while an installation waits was put off; otherwise the message stays as it is.
    bool wasPending = hasPendingInstallation_;
    clearPendingInstallation();
    sessionClosureApproved_ = false;
    if (wasPending && !error) {
        setMessage(postponedMessage);
    }
}

bool AppUpdates::updaterShouldPostponeRelaunch(const UpdateRelease&, std::function<void()> install) {
    // A new request replaces an older one, along with any approval given for it.
    clearPendingInstallation();
    sessionClosureApproved_ = false;
    if (!isBusy_()) {
        return false;
    }
    pendingInstallHandler_ = std::move(install);
    setFlag(hasPendingInstallation_, true);
    // The most specific text wins: closing sessions first, then the configured work message, then
    // the general one.
    if (sessionClosureConfirmation_) {
        setMessage(sessionWaitingMessage);
    } else if (workWaitingMessage_) {
        setMessage(*workWaitingMessage_);
    } else {
        setMessage(waitingMessage);
    }
    // Read after the clearing above, which raised it, so it belongs to this installation.
    std::uint64_t generation = pendingGeneration_;
    // The timer belongs to the controller, so it stops when the controller goes.
    pendingRelaunch_ = std::make_unique<QTimer>();
    pendingRelaunch_->setSingleShot(true);
    connect(pendingRelaunch_.get(), &QTimer::timeout, this, [this, generation] { recheck(generation); });
    // The first recheck comes on the next turn of the event loop, after this has returned true;
    // later ones wait recheckIntervalMs.
    pendingRelaunch_->start(0);
    return true;
}

void AppUpdates::recheck(std::uint64_t generation) {
    // A timeout left over from an earlier installation carries an old generation and ends here.
    if (!hasPendingInstallation_ || pendingGeneration_ != generation || !pendingRelaunch_) {
        return;
    }
    if (confirmingSessionClosure_ || isBusy_()) {
        pendingRelaunch_->start(dependencies_.recheckIntervalMs);
        return;
    }
    if (pendingInstallHandler_) {
        installNow();
    }
}

void AppUpdates::installNow() {
    // Moved out first, because clearing empties the member. The handler runs last, when the state
    // is already reset, so it may start a new postponement.
    std::function<void()> install = std::move(pendingInstallHandler_);
    clearPendingInstallation();
    setMessage(installingMessage);
    install();
}

void AppUpdates::clearPendingInstallation() {
    if (pendingRelaunch_) {
        // The timer may be the one whose timeout is running this; let it go after it returns.
        pendingRelaunch_->stop();
        pendingRelaunch_.release()->deleteLater();
    }
    pendingInstallHandler_ = nullptr;
    setFlag(hasPendingInstallation_, false);
    // Raised on every call, even with nothing pending, so an answer or timeout that began earlier
    // no longer matches.
    ++pendingGeneration_;
}

void AppUpdates::setMessage(const QString& message) {
    if (message_ != message) {
        message_ = message;
        coalescer_.mark();
    }
}

// Marks only real changes, so repeated reports of the same value cause no refresh.
void AppUpdates::setFlag(bool& field, bool value) {
    if (field != value) {
        field = value;
        coalescer_.mark();
    }
}

void AppUpdates::track(OstrelEvent event) {
    if (dependencies_.tracking.track) {
        dependencies_.tracking.track(event);
    }
}

} // namespace ostrel
