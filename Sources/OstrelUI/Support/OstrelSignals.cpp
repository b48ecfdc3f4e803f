/*
 * Keeps the user's statistics choices and passes events, consent and feedback to the telemetry
 * client. Events and choices become operations in a queue that runs one per turn of the event
 * loop. Each change of choice raises `preferenceRevision_`, and an operation that finds its
 * captured revision outdated gives up, except that a withdrawal of consent is still delivered. The
 * object also keeps the session record and the one feedback window.
 */
#include "OstrelUI/OstrelSignals.hpp"

#include "OstrelDesktop/AppFacts.hpp"
#include "OstrelDesktop/UserDefaults.hpp"
#include "OstrelPlatform/Uuid.hpp"
#include "OstrelTelemetry/TelemetryPreferences.hpp"
#include "OstrelUI/BetaSupport.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>
#include <mutex>

namespace ostrel {
namespace {

// Created empty on first use; `shared` fills it and `setShared` replaces its content.
std::unique_ptr<OstrelSignals>& sharedSignals() {
    static std::unique_ptr<OstrelSignals> instance;
    return instance;
}

AppSignalContext contextOf(const AppFacts& facts) {
    return AppSignalContext::make(facts.bundleIdentifier(), facts.shortVersion(), facts.buildVersion());
}

} // namespace

// `session_` is built from `context_.app`, so `context_` has to stay declared before it in the
// class.
OstrelSignals::OstrelSignals(const AppFacts& facts, UserDefaults& defaults,
                             std::unique_ptr<TallixClient> client, QObject* parent)
    : QObject(parent), context_(contextOf(facts)), defaults_(defaults), session_(defaults, context_.app),
      currentBuild_(facts.buildVersion().value_or("")),
      appName_(QString::fromStdString(facts.displayName())) {
    TelemetryPreferences preferences = TelemetryPreferences::load(defaults_);
    enabled_ = preferences.usage;
    locationEnabled_ = preferences.city;
    std::optional<TallixConfiguration> configuration =
        TallixConfiguration::make(facts.statisticsEndpoint(), facts.statisticsKey());
    configured_ = configuration.has_value();
    // A client passed in replaces the default one, but `configured_` still depends on the facts
    // alone.
    client_ = client ? std::move(client) : std::make_unique<TallixClient>(configuration, context_);
    if (!(enabled_ && configured_)) {
        session_.setEnabled(false);
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &OstrelSignals::applicationWillTerminate);
    }
}

OstrelSignals::~OstrelSignals() {
    // The form inside the window refers to this tracker, so it has to go first. Deleting null does
    // nothing when no window was made.
    delete supportWindow_.data();
}

OstrelSignals& OstrelSignals::shared() {
    std::unique_ptr<OstrelSignals>& instance = sharedSignals();
    if (!instance) {
        instance = std::make_unique<OstrelSignals>(AppFacts::main(), UserDefaults::standard());
    }
    return *instance;
}

// The previous tracker is destroyed here, so references taken from `shared` earlier end with it.
void OstrelSignals::setShared(std::unique_ptr<OstrelSignals> tracker) {
    sharedSignals() = std::move(tracker);
}

// Runs once; later calls return at once. The session is started even with statistics off, but is
// then told so.
void OstrelSignals::start() {
    if (started_) {
        return;
    }
    started_ = true;
    bool unfinished = session_.start(enabled_ && configured_);
    track(OstrelEvent::appOpened);
    if (unfinished) {
        track(OstrelEvent::appUncleanExit);
    }
    if (session_.consumeUpdateInstallation(currentBuild_)) {
        track(OstrelEvent::updateInstalled);
    }
}

// Without both consent and a configuration nothing is queued and no identifier is created.
void OstrelSignals::track(OstrelEvent event) {
    if (!(enabled_ && configured_)) {
        return;
    }
    std::int64_t revision = preferenceRevision_;
    std::string identifier = installation();
    bool location = locationEnabled_;
    schedule([this, revision, identifier, location, event] {
        // The choice may have changed between queueing and running; the event is then dropped.
        if (!enabled_ || revision != preferenceRevision_) {
            return;
        }
        client_->setConsent(true, identifier, location);
        // Checked again in case the choice changed during the consent call.
        if (!enabled_ || revision != preferenceRevision_) {
            return;
        }
        client_->event(event);
    });
}

// Turning off removes the stored identifier, so turning on later creates a new one. With off as
// revision 1 and on as revision 2 before the queue runs, the client gets both in order; with on
// first, the outdated opt-in is skipped and only the withdrawal arrives.
void OstrelSignals::setEnabled(bool value) {
    ++preferenceRevision_;
    bool wasEnabled = enabled_;
    enabled_ = value;
    defaults_.set(TelemetryPreferences::usageKey, value);
    std::optional<std::string> identifier;
    if (value) {
        session_.setEnabled(configured_);
        identifier = installation();
    } else {
        session_.setEnabled(false);
        defaults_.remove(installationKey);
    }
    std::int64_t revision = preferenceRevision_;
    bool location = locationEnabled_;
    schedule([this, value, revision, identifier, location] {
        if (!value) {
            // Withdrawal always reaches the client, whatever came after it.
            client_->setConsent(false, std::nullopt, false);
            return;
        }
        if (revision != preferenceRevision_) {
            return;
        }
        client_->setConsent(true, identifier, location);
        if (revision != preferenceRevision_) {
            return;
        }
        client_->event(OstrelEvent::appOpened);
    });
    // The choice is stored and sent on each call, but listeners hear only of a real change.
    if (wasEnabled != value) {
        emit changed();
    }
}

void OstrelSignals::setLocationEnabled(bool value) {
    ++preferenceRevision_;
    bool wasEnabled = locationEnabled_;
    locationEnabled_ = value;
    defaults_.set(TelemetryPreferences::cityKey, value);
    bool usage = enabled_;
    // No identifier is created while statistics are off.
    std::optional<std::string> identifier = usage ? std::optional<std::string>(installation()) : std::nullopt;
    std::int64_t revision = preferenceRevision_;
    schedule([this, usage, identifier, value, revision] {
        // The queue is dropped first, so that nothing queued under the old choice is sent.
        client_->setConsent(false, std::nullopt, false);
        // If a newer choice exists, consent stays withdrawn until that choice's own operation
        // runs.
        if (revision != preferenceRevision_) {
            return;
        }
        client_->setConsent(usage, identifier, value);
    });
    if (wasEnabled != value) {
        emit changed();
    }
}

// A stored value that does not parse as a UUID is replaced by a new one, which is stored at once.
std::string OstrelSignals::installation() {
    if (std::optional<std::string> stored = defaults_.stringValue(installationKey)) {
        if (Uuid::parse(*stored)) {
            return *stored;
        }
    }
    std::string identifier = Uuid::random().string();
    defaults_.set(installationKey, identifier);
    return identifier;
}

void OstrelSignals::recordUpdateInstallation(const std::string& version) {
    session_.recordUpdateInstallation(version);
}

void OstrelSignals::clearUpdateInstallation() {
    session_.clearUpdateInstallation();
}

// Goes straight to the client, without the queue and without checking the usage choice here.
void OstrelSignals::feedback(const QString& message, bool bug, std::function<void(bool)> done) {
    client_->feedback(message, bug, std::move(done));
}

void OstrelSignals::applicationWillTerminate() {
    session_.finish();
}

// Returning early on an equal value keeps the form's redraw from being triggered for nothing.
void OstrelSignals::setFeedbackIsBug(bool bug) {
    if (feedbackIsBug_ == bug) {
        return;
    }
    feedbackIsBug_ = bug;
    emit changed();
}

void OstrelSignals::showSupport(bool bug) {
    // Set before the window is made, so that its first `refresh` already shows the right kind.
    setFeedbackIsBug(bug);
    if (!supportWindow_) {
        supportWindow_ = makeFeedbackWindow(*this);
    }
    supportWindow_->show();
    supportWindow_->raise();
    supportWindow_->activateWindow();
}

QString OstrelSignals::reviewedMetadata() const {
    return QStringLiteral("App: %1\nRelease: %2\nmacOS: %3\nArchitecture: %4\nMemory class: %5")
        .arg(QString::fromStdString(context_.app), QString::fromStdString(context_.release),
             QString::fromStdString(context_.os), QString::fromStdString(context_.architecture),
             QString::fromStdString(context_.memoryClass));
}

// Keeps at most one wake-up posted. Of two operations queued together, the first posts it and the
// second only joins the queue.
void OstrelSignals::schedule(std::function<void()> operation) {
    operations_.push_back(std::move(operation));
    if (!operationPosted_) {
        operationPosted_ = true;
        QMetaObject::invokeMethod(this, &OstrelSignals::runNextOperation, Qt::QueuedConnection);
    }
}

void OstrelSignals::runNextOperation() {
    // Cleared before the operation runs, so that a `schedule` call from inside it can post the
    // next wake-up.
    operationPosted_ = false;
    if (operations_.empty()) {
        return;
    }
    std::function<void()> operation = std::move(operations_.front());
    // Taken out before it is called, so operations added meanwhile do not disturb it.
    operations_.pop_front();
    operation();
    // Posts for the remaining operations unless the one just run has already done so.
    if (!operations_.empty() && !operationPosted_) {
        operationPosted_ = true;
        QMetaObject::invokeMethod(this, &OstrelSignals::runNextOperation, Qt::QueuedConnection);
    }
}

} // namespace ostrel
