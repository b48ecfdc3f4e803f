#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

/// An input device of the sound server. On PulseAudio and PipeWire it is a source's index, and
/// 0 is a valid index.
using AudioDeviceId = std::uint32_t;

/// The system's default input device and its mute, as the sound server reports them. Every call
/// asks the server again; a failed question answers nothing (or false) and never throws.
class AudioInputBackend {
public:
    virtual ~AudioInputBackend() = default;
    /// The default input device; nothing when there is none or the server cannot be asked.
    virtual std::optional<AudioDeviceId> defaultInputDevice() = 0;
    /// The device's name for people; nothing when it has none.
    virtual std::optional<std::string> deviceName(AudioDeviceId device) = 0;
    /// Whether the device has an input mute at all.
    virtual bool hasInputMute(AudioDeviceId device) = 0;
    /// The mute value as the server gives it: 0 unmuted, 1 muted (anything else is not a state).
    virtual std::optional<std::uint32_t> readMute(AudioDeviceId device) = 0;
    /// Whether the mute can be set now; nothing when the question fails.
    virtual std::optional<bool> isMuteSettable(AudioDeviceId device) = 0;
    /// Sets the mute; false when the server refused or could not be asked.
    virtual bool writeMute(AudioDeviceId device, bool muted) = 0;
};

/// The default source of the PulseAudio (or PipeWire's PulseAudio) server through libpulse. The
/// server is the user's own unless `server` names another ("unix:/path/to/native"); nothing is
/// started when none runs. A monitor of an output is not a microphone: when the server's default
/// source is one, there is no default input device. Each question waits at most `timeoutMs`.
std::shared_ptr<AudioInputBackend> pulseAudioInput(std::optional<std::string> server = std::nullopt,
                                                   int timeoutMs = 1000);

} // namespace ostrel
