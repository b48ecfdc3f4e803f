#pragma once

#include "OstrelDesktop/AudioInput.hpp"
#include "OstrelDesktop/Delays.hpp"
#include "OstrelDesktop/MainThread.hpp"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

/// A mute change being confirmed: which device it was made on, the state asked for and when.
struct MicrophoneMuteVerification {
    enum class Outcome { pending, confirmed, failed };
    struct Result {
        Outcome outcome = Outcome::pending;
        QString message; ///< the sentence for the user when failed
    };

    AudioDeviceId device = 0;
    bool requested = false;
    double startedAt = 0; ///< seconds on the controller's clock

    /// Decides the change from the current default device and its mute state: the device must stay
    /// the default with a known state; a state other than the requested one fails only from 0.3 s
    /// on, and the requested one is confirmed from 1.5 s on.
    Result evaluate(std::optional<AudioDeviceId> currentDevice, std::optional<bool> muted, double now) const;
};

/// The bundle identifier of Mic Drop, an outside menu-bar utility that controls the microphone's
/// mute itself.
inline constexpr const char* micDropBundleIdentifier = "com.getmicdrop.MicDrop";

/// Shows and switches the mute of the system's default input device, and after a switch checks for
/// about one and a half seconds that the device kept it, since other software can override it.
/// Every field is published through one `changed()` signal per event-loop turn. GUI thread only.
class MicrophoneController final : public QObject {
    Q_OBJECT
public:
    /// What is left out takes the standard: the user's sound server, Qt's timers, no check.
    struct Dependencies {
        std::shared_ptr<AudioInputBackend> backend;
        /// The polling and re-check waits and the clock the verification is timed on.
        std::shared_ptr<Delays> delays;
        /// Whether an application with this bundle identifier runs.
        std::function<bool(const std::string&)> applicationRunning;
    };

    /// The default input of the user's sound server, Qt's timers and the user's processes.
    MicrophoneController();
    explicit MicrophoneController(Dependencies dependencies, QObject* parent = nullptr);
    ~MicrophoneController() override;

    /// Reads the state once and then every second, until `stop()`. A second call does nothing.
    void start();
    /// Ends the polling and any confirmation, and reads the state once more.
    void stop();
    /// Asks for the opposite mute state; true when the change was made and is being confirmed.
    bool toggle();

    std::optional<bool> isMuted() const { return isMuted_; }
    const QString& deviceName() const { return deviceName_; }
    const QString& status() const { return status_; }
    bool canToggle() const { return canToggle_; }
    const std::optional<QString>& lastActionError() const { return lastActionError_; }
    /// The device the published state belongs to; nothing when there is none.
    std::optional<AudioDeviceId> deviceID() const { return deviceID_; }
    bool isConfirming() const { return verification_.has_value(); }

signals:
    void changed();

private:
    void refresh();
    void unavailable(const QString& message);
    std::optional<bool> readMute(AudioDeviceId device);
    void schedulePoll(unsigned generation);
    void scheduleCheck(unsigned generation, int remaining);

    void setMuted(std::optional<bool> value);
    void setDeviceName(const QString& value);
    void setStatus(const QString& value);
    void setCanToggle(bool value);
    void setLastActionError(std::optional<QString> value);

    Dependencies deps_;
    ChangeCoalescer changes_;

    std::optional<bool> isMuted_;
    QString deviceName_;
    QString status_;
    bool canToggle_ = false;
    std::optional<QString> lastActionError_;
    std::optional<AudioDeviceId> deviceID_;

    bool polling_ = false;
    unsigned pollGeneration_ = 0;  ///< a poll scheduled under an older number is stale
    unsigned checkGeneration_ = 0; ///< the same for the re-checks of a toggle
    std::optional<MicrophoneMuteVerification> verification_;
};

} // namespace ostrel
