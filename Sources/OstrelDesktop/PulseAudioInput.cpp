/*
 * Answers questions about PulseAudio sources and sets their mute, synchronously from the caller's
 * view. Each request makes sure of a connection, starts an asynchronous libpulse operation and
 * pumps a private main loop until the answer is in. Loop and context are kept between requests;
 * when run() gives up, it marks them for teardown by the next ensureConnected(). Nothing here
 * locks, so calls on one object must not overlap.
 */
#include "OstrelDesktop/AudioInput.hpp"

#include <chrono>
#include <functional>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/timeval.h>

namespace ostrel {
namespace {

/// What one source-info question found.
struct SourceFacts {
    bool found = false;
    AudioDeviceId index = 0;
    bool monitor = false;
    std::optional<std::string> description;
    std::uint32_t mute = 0;
};

void takeSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* facts = static_cast<SourceFacts*>(userdata);
    // libpulse calls back with the source and then once more with a nonzero eol to close the list,
    // or with a negative one on error. Those closing calls carry no source and must leave the
    // facts as they are.
    if (eol != 0 || info == nullptr) {
        return;
    }
    facts->found = true;
    facts->index = info->index;
    // A monitor source records what a sink plays and names that sink here; a real input has
    // PA_INVALID_INDEX.
    facts->monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    if (info->description != nullptr) {
        // The info and its strings are valid only during the callback, so the text is copied.
        facts->description = std::string(info->description);
    }
    facts->mute = static_cast<std::uint32_t>(info->mute);
}

/// A connection to the server driven on the calling thread: every question runs the main loop
/// until its answer came, the connection failed or the time bound passed.
class PulseAudioInput final : public AudioInputBackend {
public:
    PulseAudioInput(std::optional<std::string> server, int timeoutMs)
        : server_(std::move(server)), timeout_(timeoutMs) {}
    ~PulseAudioInput() override { disconnect(); }
    PulseAudioInput(const PulseAudioInput&) = delete;
    PulseAudioInput& operator=(const PulseAudioInput&) = delete;

    // Needs two round trips, first the default source's name and then its facts. A monitor counts
    // as no input device. Each wait has its own time bound, connecting included: with timeoutMs at
    // 1000, a first call can take about three seconds.
    std::optional<AudioDeviceId> defaultInputDevice() override {
        std::optional<std::string> name = defaultSourceName();
        if (!name) {
            return std::nullopt;
        }
        SourceFacts facts = source([&](pa_context* context, SourceFacts* out) {
            return pa_context_get_source_info_by_name(context, name->c_str(), takeSource, out);
        });
        if (!facts.found || facts.monitor) {
            return std::nullopt;
        }
        return facts.index;
    }

    std::optional<std::string> deviceName(AudioDeviceId device) override {
        SourceFacts facts = sourceByIndex(device);
        return facts.found ? facts.description : std::nullopt;
    }

    bool hasInputMute(AudioDeviceId device) override {
        // Every source of the server has a mute of its own.
        return sourceByIndex(device).found;
    }

    std::optional<std::uint32_t> readMute(AudioDeviceId device) override {
        SourceFacts facts = sourceByIndex(device);
        if (!facts.found) {
            return std::nullopt;
        }
        return facts.mute;
    }

    std::optional<bool> isMuteSettable(AudioDeviceId device) override {
        if (!sourceByIndex(device).found) {
            return std::nullopt;
        }
        return true;
    }

    // True only when the server's acknowledgement came in time and reported success. The callback
    // writes into this stack frame, so the operation must be finished or cancelled before
    // returning, which await() sees to.
    bool writeMute(AudioDeviceId device, bool muted) override {
        struct Outcome {
            bool done = false;
            bool success = false;
        } outcome;
        auto callback = [](pa_context*, int success, void* userdata) {
            auto* out = static_cast<Outcome*>(userdata);
            out->done = true;
            out->success = success != 0;
        };
        if (!ensureConnected()) {
            return false;
        }
        pa_operation* operation =
            pa_context_set_source_mute_by_index(context_, device, muted ? 1 : 0, callback, &outcome);
        if (!await(operation, [&] { return outcome.done; })) {
            return false;
        }
        return outcome.success;
    }

private:
    using Clock = std::chrono::steady_clock;

    std::optional<std::string> defaultSourceName() {
        struct Answer {
            bool done = false;
            std::optional<std::string> name;
        } answer;
        auto callback = [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* out = static_cast<Answer*>(userdata);
            // Set even when info is null, so a failed answer ends the wait at once instead of
            // running to the time bound.
            out->done = true;
            if (info != nullptr && info->default_source_name != nullptr &&
                info->default_source_name[0] != '\0') {
                out->name = std::string(info->default_source_name);
            }
        };
        if (!ensureConnected()) {
            return std::nullopt;
        }
        pa_operation* operation = pa_context_get_server_info(context_, callback, &answer);
        if (!await(operation, [&] { return answer.done; })) {
            return std::nullopt;
        }
        return answer.name;
    }

    SourceFacts sourceByIndex(AudioDeviceId device) {
        return source([device](pa_context* context, SourceFacts* out) {
            return pa_context_get_source_info_by_index(context, device, takeSource, out);
        });
    }

    // Shared path of the source lookups; `ask` starts the operation. The wait watches the
    // operation's state rather than a flag, since takeSource is called more than once and only the
    // end of the operation shows that the answer is complete. A result with `found` false covers
    // an unknown source, a lost connection and a timeout alike.
    SourceFacts source(const std::function<pa_operation*(pa_context*, SourceFacts*)>& ask) {
        SourceFacts facts;
        if (!ensureConnected()) {
            return facts;
        }
        pa_operation* operation = ask(context_, &facts);
        if (operation == nullptr) {
            return facts;
        }
        pa_operation* kept = operation;
        bool answered = await(
            kept, [kept] { return pa_operation_get_state(kept) != PA_OPERATION_RUNNING; }, false);
        pa_operation_unref(operation);
        return answered ? facts : SourceFacts{};
    }

    /// Runs the loop until `done`; false on a lost connection or at the time bound. Unreferences the
    /// operation unless `release` is false.
    bool await(pa_operation* operation, const std::function<bool()>& done, bool release = true) {
        if (operation == nullptr) {
            return false;
        }
        bool ok = run(done);
        if (!ok) {
            // After cancelling, libpulse no longer invokes the callback, whose userdata points
            // into a stack frame that is about to go away.
            pa_operation_cancel(operation);
        }
        if (release) {
            pa_operation_unref(operation);
        }
        return ok;
    }

    // Steps the loop by hand because pa_mainloop_prepare accepts a maximum wait, which
    // pa_mainloop_iterate does not. `done` is tested before the deadline, so an answer delivered
    // by the last dispatch still counts.
    bool run(const std::function<bool()>& done) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_);
        while (!done()) {
            pa_context_state_t state = pa_context_get_state(context_);
            if (!PA_CONTEXT_IS_GOOD(state)) {
                // Only marked here, because await() may still have an operation on this context to
                // cancel and unreference.
                disconnectSoon_ = true;
                return false;
            }
            // The remaining time shrinks with each pass: with a bound of 2000 ms and 500 ms gone,
            // the next poll waits at most 1500000 microseconds.
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                disconnectSoon_ = true;
                return false;
            }
            if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0 ||
                pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0) {
                disconnectSoon_ = true;
                return false;
            }
        }
        return true;
    }

    // Connects on first use and after a marked failure. Every failing path leaves both pointers
    // null, so the next request starts afresh.
    bool ensureConnected() {
        if (disconnectSoon_) {
            disconnect();
        }
        if (context_ != nullptr) {
            return true;
        }
        loop_ = pa_mainloop_new();
        if (loop_ == nullptr) {
            return false;
        }
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Ostrel");
        // A null server lets libpulse pick its default, and NOAUTOSPAWN keeps a mere question from
        // starting a sound server.
        if (context_ == nullptr || pa_context_connect(context_, server_ ? server_->c_str() : nullptr,
                                                      PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            disconnect();
            return false;
        }
        bool ready = run([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; });
        if (!ready) {
            disconnect();
            return false;
        }
        return true;
    }

    // The context works through the loop's API, so it goes first and the loop last. The null
    // checks make repeated calls harmless and cover a setup that stopped halfway.
    void disconnect() {
        disconnectSoon_ = false;
        if (context_ != nullptr) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (loop_ != nullptr) {
            pa_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    std::optional<std::string> server_;
    int timeout_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool disconnectSoon_ = false;
};

} // namespace

std::shared_ptr<AudioInputBackend> pulseAudioInput(std::optional<std::string> server, int timeoutMs) {
    return std::make_shared<PulseAudioInput>(std::move(server), timeoutMs);
}

} // namespace ostrel
