/*
 * Tracks the default microphone's mute state and checks that a requested change really holds. A
 * toggle writes to the backend and leaves a verification in place; from then on refresh judges the
 * values read back, and the mute state is published as unknown until there is a verdict. Polls and
 * quick re-checks both go through refresh, and each kind has a generation counter that retires
 * callbacks already scheduled. The setters mark a change just when a value differs, so a poll that
 * finds nothing new marks nothing.
 */
#include "OstrelUI/MicrophoneController.hpp"

#include "OstrelDesktop/RunningApplications.hpp"

#include <chrono>

namespace ostrel {
namespace {

const QString confirming = QStringLiteral("Confirming microphone change…");

} // namespace

// The tests run in order: same device, readable state, settling time, then the value. For a
// requested mute, an unmuted reading is pending at 0.2 s but failed at 0.4 s; a muted reading is
// pending at 0.4 s and confirmed at 1.6 s. A changed device or an unreadable state fails at once,
// even within the first 0.3 s.
MicrophoneMuteVerification::Result
MicrophoneMuteVerification::evaluate(std::optional<AudioDeviceId> currentDevice, std::optional<bool> muted,
                                     double now) const {
    const double elapsed = now - startedAt;
    if (!currentDevice || *currentDevice != device) {
        return {Outcome::failed, QStringLiteral("Default microphone changed. Check its mute state.")};
    }
    if (!muted) {
        return {Outcome::failed,
                QStringLiteral("Could not verify microphone mute. Use your call app’s mute control.")};
    }
    if (elapsed < 0.3) {
        return {Outcome::pending, {}};
    }
    if (*muted == requested) {
        return {elapsed >= 1.5 ? Outcome::confirmed : Outcome::pending, {}};
    }
    return {Outcome::failed,
            QStringLiteral("The microphone did not keep the requested mute state. Use your call "
                           "app’s mute control.")};
}

MicrophoneController::MicrophoneController()
    : MicrophoneController(Dependencies{pulseAudioInput(), timerDelays(),
                                        [](const std::string& id) { return isApplicationRunning(id); }}) {}

MicrophoneController::MicrophoneController(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), changes_(this, [this] { emit changed(); }),
      deviceName_(QStringLiteral("Default microphone")),
      status_(QStringLiteral("Checking default microphone…")) {
    // A missing backend or delay source is replaced here, since later code dereferences both
    // without a test. The application check may stay empty; it is tested where it is called.
    if (!deps_.backend) {
        deps_.backend = pulseAudioInput();
    }
    if (!deps_.delays) {
        deps_.delays = timerDelays();
    }
}

// The scheduled polls and re-checks hold this object by a guarded pointer and end with it.
MicrophoneController::~MicrophoneController() = default;

// Refreshes at once instead of waiting a second for the first poll. A repeated call does nothing,
// so two poll chains cannot run side by side.
void MicrophoneController::start() {
    if (polling_) {
        return;
    }
    refresh();
    polling_ = true;
    schedulePoll(++pollGeneration_);
}

// Raising both counters makes callbacks already scheduled return without acting. The verification
// is dropped before the refresh, so that it reads the plain device state rather than judging the
// pending change; a mute value already written is not undone.
void MicrophoneController::stop() {
    polling_ = false;
    ++pollGeneration_;
    ++checkGeneration_;
    verification_.reset();
    refresh();
}

// Each poll schedules the next one after its own refresh. The generation matters when polling
// stops and restarts within a second: a callback of generation 1 finds the counter at 3 and ends,
// leaving just the new chain.
void MicrophoneController::schedulePoll(unsigned generation) {
    deps_.delays->after(std::chrono::seconds(1), this, [this, generation] {
        if (generation != pollGeneration_) {
            return;
        }
        refresh();
        schedulePoll(generation);
    });
}

// Starting with 8 remaining, the checks fall nominally 0.2 s to 1.6 s after the write, so the last
// one lies beyond the 1.5 s that a confirmation needs, even when polling is off. The chain ends
// early once a refresh has settled the verification.
void MicrophoneController::scheduleCheck(unsigned generation, int remaining) {
    if (remaining <= 0) {
        return;
    }
    deps_.delays->after(std::chrono::milliseconds(200), this, [this, generation, remaining] {
        if (generation != checkGeneration_ || !verification_) {
            return;
        }
        refresh();
        if (verification_) {
            scheduleCheck(generation, remaining - 1);
        }
    });
}

// Just 0 and 1 count as answers; a value such as 2 is treated like a failed read.
std::optional<bool> MicrophoneController::readMute(AudioDeviceId device) {
    std::optional<std::uint32_t> value = deps_.backend->readMute(device);
    if (!value || *value > 1) {
        return std::nullopt;
    }
    return *value == 1;
}

void MicrophoneController::unavailable(const QString& message) {
    setMuted(std::nullopt);
    setCanToggle(false);
    setStatus(message);
}

void MicrophoneController::refresh() {
    AudioInputBackend& backend = *deps_.backend;
    if (verification_) {
        // The mute state is read from the device that was written to, while the current default is
        // passed separately, so a switch of microphone shows up as a mismatch.
        MicrophoneMuteVerification::Result result = verification_->evaluate(
            backend.defaultInputDevice(), readMute(verification_->device), deps_.delays->now());
        switch (result.outcome) {
        case MicrophoneMuteVerification::Outcome::pending:
            setMuted(std::nullopt);
            setCanToggle(false);
            setStatus(confirming);
            return;
        case MicrophoneMuteVerification::Outcome::confirmed:
            verification_.reset();
            // A settled verification, confirmed or failed, goes on to the ordinary read below,
            // which replaces the unknown state with the real one.
            break;
        case MicrophoneMuteVerification::Outcome::failed:
            verification_.reset();
            if (deps_.applicationRunning && deps_.applicationRunning(micDropBundleIdentifier)) {
                result.message =
                    QStringLiteral("The microphone change did not stay applied. Mic Drop is running and may "
                                   "override it. Quit "
                                   "Mic Drop to let Ostrel control mute, or use Mic Drop instead.");
            }
            setLastActionError(result.message);
            break;
        }
    }

    std::optional<AudioDeviceId> device = backend.defaultInputDevice();
    if (!device) {
        deviceID_.reset();
        setDeviceName(QStringLiteral("No default microphone"));
        unavailable(QStringLiteral("Default microphone unavailable"));
        return;
    }
    deviceID_ = device;
    std::optional<std::string> name = backend.deviceName(*device);
    setDeviceName(name ? QString::fromStdString(*name) : QStringLiteral("Default microphone"));
    if (!backend.hasInputMute(*device)) {
        unavailable(QStringLiteral("This microphone does not support device mute"));
        return;
    }
    std::optional<bool> muted = readMute(*device);
    if (!muted) {
        unavailable(QStringLiteral("Could not read microphone mute state"));
        return;
    }
    std::optional<bool> settable = backend.isMuteSettable(*device);
    // The default is asked for again because it may have changed during the reads above.
    // Publishing without this test could pair one microphone's name with a state that no longer
    // concerns the default one.
    if (backend.defaultInputDevice() == device) {
        setMuted(muted);
        // An unknown answer counts as not settable.
        setCanToggle(settable.value_or(false));
        setStatus(canToggle_ ? (*muted ? QStringLiteral("Default microphone muted")
                                       : QStringLiteral("Default microphone unmuted"))
                             : QStringLiteral("Microphone mute cannot be controlled on this device"));
        return;
    }
    deviceID_.reset();
    setDeviceName(QStringLiteral("Default microphone changed"));
    unavailable(QStringLiteral("Checking the new microphone…"));
}

// True means that the write was accepted and verification began, not that the change held. A call
// during a verification is refused and leaves the last error alone.
bool MicrophoneController::toggle() {
    if (verification_) {
        return false;
    }
    setLastActionError(std::nullopt);
    refresh();
    if (canToggle_ && isMuted_) {
        std::optional<QString> failure;
        std::optional<AudioDeviceId> current = deps_.backend->defaultInputDevice();
        // Compares with the device that the refresh just published, so the inverted value is not
        // written to a microphone whose state was not read.
        if (!current || current != deviceID_) {
            failure = QStringLiteral("Default microphone changed. Try again.");
        } else {
            const bool wanted = !*isMuted_;
            if (deps_.backend->writeMute(*current, wanted)) {
                verification_ = MicrophoneMuteVerification{*current, wanted, deps_.delays->now()};
                setMuted(std::nullopt);
                setCanToggle(false);
                setStatus(confirming);
                scheduleCheck(++checkGeneration_, 8);
                return true;
            }
            failure = QStringLiteral("Could not change microphone mute");
        }
        // The refresh comes first because it writes its own status, which would cover the failure
        // text.
        refresh();
        setStatus(*failure);
    }
    // Holds either the failure set above or, when toggling was not possible, the reason that
    // refresh left in the status.
    setLastActionError(status_);
    return false;
}

void MicrophoneController::setMuted(std::optional<bool> value) {
    if (isMuted_ != value) {
        isMuted_ = value;
        changes_.mark();
    }
}

void MicrophoneController::setDeviceName(const QString& value) {
    if (deviceName_ != value) {
        deviceName_ = value;
        changes_.mark();
    }
}

void MicrophoneController::setStatus(const QString& value) {
    if (status_ != value) {
        status_ = value;
        changes_.mark();
    }
}

void MicrophoneController::setCanToggle(bool value) {
    if (canToggle_ != value) {
        canToggle_ = value;
        changes_.mark();
    }
}

void MicrophoneController::setLastActionError(std::optional<QString> value) {
    if (lastActionError_ != value) {
        lastActionError_ = std::move(value);
        changes_.mark();
    }
}

} // namespace ostrel
