/*
 * Runs an update from check to relaunch as one cycle at a time: load the feed, pick a release,
 * download it, check its signature, unpack it, switch to it and relaunch. Each step starts the
 * next directly or through a callback from the transfer, the confirmation or the delegate, and a
 * failing step goes through abort to endCycle. The state of the run lives in cycle_. Because
 * callbacks can come late, cycleNumber_ tells whether the cycle they belong to is still the
 * running one.
 */
#include "OstrelDesktop/Updater.hpp"

#include "OstrelDesktop/UserDefaults.hpp"
#include "WriteFully.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <unistd.h>

namespace ostrel {

namespace {

constexpr const char* downloadName = "update.tar";

/// The running program's path below its build folder ("Ostrel Kelto.app/Contents/MacOS/…"), when
/// it runs from the install location.
std::optional<std::string> programInBuild(const UpdateInstallLocation& location) {
    // Canonical paths resolve links on both sides, so the prefixes can be compared. For
    // "/opt/app/versions/42/App/bin" the part below "versions" is "42/App/bin" and the result is
    // "App/bin"; the build name is dropped so that the path can be applied to another build.
    QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QString versions = QFileInfo(QString::fromStdString(location.root() + "/versions")).canonicalFilePath();
    if (program.isEmpty() || versions.isEmpty() || !program.startsWith(versions + "/")) {
        return std::nullopt;
    }
    QString below = program.mid(versions.size() + 1);
    qsizetype slash = below.indexOf('/');
    if (slash <= 0) {
        return std::nullopt;
    }
    return below.mid(slash + 1).toStdString();
}

} // namespace

// Holds what one cycle gathers; destroying it also cleans up the disk, since the staging folder
// goes with it.
struct StandardUpdateController::Cycle {
    bool userInitiated = false;
    bool automaticDownload = false;
    QByteArray feed;
    UpdateRelease release;
    std::optional<UpdateStaging> staging;
    // -1 means that no download file is open.
    int download = -1;
    std::uint64_t received = 0;
    platform::Sha256 digest;

    // The body runs before the members are destroyed, so the file is closed before staging removes
    // its folder.
    ~Cycle() {
        if (download >= 0) {
            ::close(download);
        }
    }
};

StandardUpdateController::StandardUpdateController(UpdaterConfiguration configuration,
                                                   UpdaterDelegate& delegate, QObject* parent)
    : UpdateController(parent), configuration_(std::move(configuration)), delegate_(delegate),
      network_(std::make_unique<QNetworkAccessManager>()),
      transfer_(std::make_unique<UpdateTransfer>(*network_, configuration_.transfer)) {
    // Without a defaults store both settings start as off and last only as long as this object.
    if (configuration_.defaults) {
        automaticChecks_ = configuration_.defaults->boolValue(automaticChecksKey).value_or(false);
        automaticDownloads_ = configuration_.defaults->boolValue(automaticDownloadsKey).value_or(false);
    }
    if (!configuration_.confirm) {
        configuration_.confirm = &StandardUpdateController::askInDialog;
    }
    if (!configuration_.relaunch) {
        configuration_.relaunch = [](const UpdateInstallLocation& location) {
            if (auto program = programInBuild(location)) {
                relaunchAfterQuit(location, *program);
            }
        };
    }
    // The timer is single-shot and restarts itself after starting a check, so the first delay and
    // the later interval can differ.
    automaticTimer_.setSingleShot(true);
    connect(&automaticTimer_, &QTimer::timeout, this, [this] {
        checkInBackground();
        automaticTimer_.start(configuration_.automaticCheckIntervalMs);
    });
}

// The transfer's callbacks capture this object and use cycle_, so they are dropped before the
// members go. The delegate is not told about a cycle cut short this way.
StandardUpdateController::~StandardUpdateController() {
    transfer_->cancel();
}

// Checks do nothing until this has succeeded. A second call after success changes nothing and
// reports no error, while a refused start can be tried again.
std::optional<std::string> StandardUpdateController::startUpdater() {
    if (started_) {
        return std::nullopt;
    }
    if (!configuration_.location) {
        return "This copy of the app is not installed in a folder it can update.";
    }
    if (auto error = configuration_.location->installError()) {
        return error;
    }
    bool before = canCheckForUpdates();
    started_ = true;
    setCanCheck(before);
    scheduleAutomaticChecks();
    return std::nullopt;
}

bool StandardUpdateController::automaticallyChecksForUpdates() const {
    return automaticChecks_;
}
bool StandardUpdateController::automaticallyDownloadsUpdates() const {
    return automaticDownloads_;
}

// The value is stored even if it equals the current one, but the timer and the signal react only
// to a change.
void StandardUpdateController::setAutomaticallyChecksForUpdates(bool value) {
    if (configuration_.defaults) {
        configuration_.defaults->set(automaticChecksKey, value);
    }
    if (value != automaticChecks_) {
        automaticChecks_ = value;
        scheduleAutomaticChecks();
        emit automaticallyChecksForUpdatesChanged(value);
    }
}

void StandardUpdateController::setAutomaticallyDownloadsUpdates(bool value) {
    if (configuration_.defaults) {
        configuration_.defaults->set(automaticDownloadsKey, value);
    }
    if (value != automaticDownloads_) {
        automaticDownloads_ = value;
        emit automaticallyDownloadsUpdatesChanged(value);
    }
}

void StandardUpdateController::checkForUpdates() {
    beginCycle(true);
}
void StandardUpdateController::checkInBackground() {
    beginCycle(false);
}

void StandardUpdateController::scheduleAutomaticChecks() {
    if (!started_ || !automaticChecks_) {
        automaticTimer_.stop();
    } else if (!automaticTimer_.isActive()) {
        automaticTimer_.start(configuration_.firstAutomaticCheckDelayMs);
    }
}

// The caller reads canCheckForUpdates before changing state and passes that value in afterwards,
// so the signal is sent only when the answer differs.
void StandardUpdateController::setCanCheck(bool before) {
    if (canCheckForUpdates() != before) {
        emit canCheckForUpdatesChanged(canCheckForUpdates());
    }
}

// A request made before the start or during a running cycle is ignored. The new number makes
// answers meant for an earlier cycle recognisable.
void StandardUpdateController::beginCycle(bool userInitiated) {
    if (!started_ || cycle_) {
        return;
    }
    bool before = canCheckForUpdates();
    cycle_ = std::make_unique<Cycle>();
    cycle_->userInitiated = userInitiated;
    ++cycleNumber_;
    setCanCheck(before);
    // The callbacks use cycle_ without checking it, because endCycle cancels the transfer before
    // it destroys the cycle, and a cancelled transfer calls neither of them. The transfer also
    // enforces the size limit before it passes a chunk on.
    transfer_->get(
        configuration_.feed, static_cast<qint64>(maximumFeedBytes), configuration_.transfer.feedPace,
        [this](const QByteArray& chunk) {
            cycle_->feed += chunk;
            return true;
        },
        [this](std::optional<QString> error) {
            if (error) {
                abort(UpdateError::of(UpdateErrorCode::feedFailed,
                                      "The update feed could not be loaded. " + error->toStdString()));
            } else {
                feedArrived();
            }
        });
}

void StandardUpdateController::feedArrived() {
    UpdateFeedReading reading = readSignedFeed(
        std::string_view(cycle_->feed.constData(), static_cast<std::size_t>(cycle_->feed.size())),
        configuration_.publicKey);
    if (reading.error) {
        abort(UpdateError::of(UpdateErrorCode::feedFailed, *reading.error));
        return;
    }
    auto newest = newestRelease(reading.releases, configuration_.currentBuild);
    if (!newest) {
        // Finding nothing newer ends the cycle the same way as a failure; only the error code
        // tells them apart.
        abort(UpdateError::of(UpdateErrorCode::noUpdate, "You’re up to date."));
        return;
    }
    cycle_->release = *newest;
    std::uint64_t cycle = cycleNumber_;
    delegate_.updaterDidFindValidUpdate(cycle_->release);
    // The cycle may be over or replaced by the time the delegate returns, so it is checked before
    // it is used again.
    if (!cycle_ || cycleNumber_ != cycle) {
        return;
    }
    // Decided once per cycle, so changing the setting during a download has no effect on it. With
    // an automatic download the question comes before unpacking; otherwise it comes here, before
    // downloading. Either way it is asked once.
    cycle_->automaticDownload = !cycle_->userInitiated && automaticDownloads_;
    if (cycle_->automaticDownload) {
        download();
        return;
    }
    // The answer may come long after this method has returned. The guarded pointer turns null if
    // the controller is destroyed, and the number rejects an answer to an older cycle.
    QPointer<StandardUpdateController> self(this);
    configuration_.confirm(cycle_->release, false, [self, cycle](bool accepted) {
        if (!self || !self->cycle_ || self->cycleNumber_ != cycle) {
            return;
        }
        if (accepted) {
            self->download();
        } else {
            self->abort(UpdateError::of(UpdateErrorCode::installationCanceled, "The update was put off."));
        }
    });
}

void StandardUpdateController::download() {
    std::string error;
    // The folder was checked at the start, but it may have changed since then.
    if (auto refusal = configuration_.location->installError()) {
        abort(UpdateError::of(UpdateErrorCode::installFailed, *refusal));
        return;
    }
    cycle_->staging = UpdateStaging::create(configuration_.location->root(), error);
    // Both failures end as -1. If staging failed, error holds its sentence; if only the file could
    // not be created, error is still empty and the general sentence is used.
    cycle_->download = cycle_->staging ? cycle_->staging->createFile(downloadName) : -1;
    if (cycle_->download < 0) {
        abort(UpdateError::of(UpdateErrorCode::downloadFailed,
                              error.empty() ? "The update could not be staged." : error));
        return;
    }
    // The listed length is the transfer's limit, so a longer body fails during the transfer and a
    // shorter one is caught in downloadArrived.
    transfer_->get(
        QUrl(QString::fromStdString(cycle_->release.url)), static_cast<qint64>(cycle_->release.length),
        configuration_.transfer.downloadPace,
        [this](const QByteArray& chunk) {
            cycle_->received += static_cast<std::uint64_t>(chunk.size());
            // Hashing each chunk as it arrives avoids reading the file again. Returning false when
            // the write fails makes the transfer stop with an error.
            cycle_->digest.update({reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                                   static_cast<std::size_t>(chunk.size())});
            return writeFully(cycle_->download, chunk.constData(), static_cast<std::size_t>(chunk.size()));
        },
        [this](std::optional<QString> error) {
            if (error) {
                abort(UpdateError::of(UpdateErrorCode::downloadFailed,
                                      "The update could not be downloaded. " + error->toStdString()));
            } else {
                downloadArrived();
            }
        });
}

void StandardUpdateController::downloadArrived() {
    const UpdateRelease& release = cycle_->release;
    // With 1000 bytes listed and 990 received, the download ends here. The sync brings out write
    // errors that the system had put off.
    if (cycle_->received != release.length || ::fsync(cycle_->download) != 0) {
        abort(UpdateError::of(UpdateErrorCode::downloadFailed,
                              "The update download is incomplete, so it was not installed."));
        return;
    }
    // This has to hold before the delegate hears of the download and before anything is unpacked.
    // It ties the bytes received to the build version and length in the feed.
    if (!releaseSignatureHolds(release, cycle_->received, cycle_->digest.finish(),
                               configuration_.publicKey)) {
        abort(UpdateError::of(UpdateErrorCode::signatureFailed,
                              "The update’s signature is not valid, so it was not installed."));
        return;
    }
    std::uint64_t cycle = cycleNumber_;
    delegate_.updaterDidDownloadUpdate(release);
    // release refers into cycle_, so it must not be touched once the cycle has ended.
    if (!cycle_ || cycleNumber_ != cycle) {
        return;
    }
    if (!cycle_->automaticDownload) {
        unpack();
        return;
    }
    QPointer<StandardUpdateController> self(this);
    configuration_.confirm(release, true, [self, cycle](bool accepted) {
        if (!self || !self->cycle_ || self->cycleNumber_ != cycle) {
            return;
        }
        if (accepted) {
            self->unpack();
        } else {
            self->abort(
                UpdateError::of(UpdateErrorCode::installationPostponed, "The installation was put off."));
        }
    });
}

void StandardUpdateController::unpack() {
    const UpdateRelease& release = cycle_->release;
    std::uint64_t cycle = cycleNumber_;
    // Reads through the descriptor the download was written to, so the file is not looked up by
    // name again.
    if (auto error = configuration_.location->unpack(cycle_->download, release.buildVersion)) {
        abort(UpdateError::of(UpdateErrorCode::installFailed, *error));
        return;
    }
    QPointer<StandardUpdateController> self(this);
    // The delegate may keep this and call it later, so it carries its own checks. Once install has
    // ended the cycle, a further call does nothing.
    auto proceed = [self, cycle] {
        if (self && self->cycle_ && self->cycleNumber_ == cycle) {
            self->install();
        }
    };
    // If the delegate postpones, the cycle stays open until it calls proceed, and new checks are
    // ignored in the meantime. The build is unpacked by then but not selected.
    if (!delegate_.updaterShouldPostponeRelaunch(release, proceed)) {
        proceed();
    }
}

void StandardUpdateController::install() {
    // A copy, because the delegate receives a reference to it and the cycle that holds the
    // original could end during that call.
    UpdateRelease release = cycle_->release;
    std::uint64_t cycle = cycleNumber_;
    delegate_.updaterWillInstallUpdate(release);
    if (!cycle_ || cycleNumber_ != cycle) {
        return;
    }
    if (auto error = configuration_.location->switchTo(release.buildVersion)) {
        abort(UpdateError::of(UpdateErrorCode::installFailed, *error));
        return;
    }
    // Ending the cycle first removes the staging folder and tells the delegate of the success
    // before the relaunch asks the application to quit.
    endCycle(std::nullopt);
    configuration_.relaunch(*configuration_.location);
}

// The delegate hears of the abort while the cycle still exists, then of the cycle's end with the
// same error.
void StandardUpdateController::abort(const UpdateError& error) {
    delegate_.updaterDidAbort(error);
    endCycle(error);
}

// Does nothing without a running cycle, so the end is reported once for each cycle.
void StandardUpdateController::endCycle(const std::optional<UpdateError>& error) {
    if (!cycle_) {
        return;
    }
    bool before = canCheckForUpdates();
    // Cancelling has to come before the reset, since the transfer's callbacks use cycle_. The
    // delegate is called last, when a new cycle can already begin.
    transfer_->cancel();
    cycle_.reset();
    setCanCheck(before);
    delegate_.updaterDidFinishUpdateCycle(error);
}

// Returns at once; the reply comes when the box closes. Closing it other than with the accepting
// button counts as a no. The box deletes itself afterwards.
void StandardUpdateController::askInDialog(const UpdateRelease& release, bool downloaded,
                                           std::function<void(bool)> reply) {
    QString name = QCoreApplication::applicationName();
    QString version = QString::fromStdString(release.displayVersion);
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Software Update"),
                                downloaded ? QStringLiteral("%1 %2 is ready to install.").arg(name, version)
                                           : QStringLiteral("%1 %2 is available.").arg(name, version));
    box->setInformativeText(downloaded ? QStringLiteral("The app quits, installs the update and opens again.")
                                       : QStringLiteral("Do you want to download and install it now?"));
    QPushButton* accept =
        box->addButton(downloaded ? QStringLiteral("Install and Relaunch") : QStringLiteral("Install Update"),
                       QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, accept, reply] { reply(box->clickedButton() == accept); });
    box->open();
}

void StandardUpdateController::relaunchAfterQuit(const UpdateInstallLocation& location,
                                                 const std::string& program) {
    // The path goes through the "current" link, which is resolved when the waiter starts the
    // program, so it leads to the build selected by then.
    QString path = QString::fromStdString(location.root() + "/current/" + program);
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        return;
    }
    // A small waiter starts the new build once this process has ended, so the new instance never
    // meets the old one still holding the application's folder. The pid and path reach it as
    // arguments, never as part of the script.
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, [path] {
        // With "sh -c" the first argument after the script becomes $0, so the process id is $1 and
        // the path is $2. Signal 0 only tests whether the process still exists. The waiter is
        // detached so that it outlives this process.
        QProcess::startDetached(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\""),
             QStringLiteral("ostrel-relaunch"), QString::number(QCoreApplication::applicationPid()), path});
    });
    // The application's own quit path decides when it may end; it never ends over running work.
    QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace ostrel
