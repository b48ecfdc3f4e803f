#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

/// Runs a job once after a delay, on the GUI thread, and tells the time on the same clock. Objects
/// that poll or re-check take one, so tests can run their waits in virtual time.
class Delays {
public:
    virtual ~Delays() = default;
    /// Seconds on a monotonic clock; only differences mean anything.
    virtual double now() const = 0;
    /// Runs `job` once `delay` has passed, unless `context` is gone by then.
    virtual void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> job) = 0;
};

/// Qt's timers and the continuous clock.
std::shared_ptr<Delays> timerDelays();

/// Virtual time for tests: nothing runs until the test advances the clock.
class ManualDelays final : public Delays {
public:
    double now() const override { return now_; }
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> job) override;

    /// Moves the clock forward by `seconds`, running every job that falls due on the way at its own
    /// time, in order (jobs those jobs add included).
    void advance(double seconds);
    /// Jobs waiting to run.
    std::size_t waiting() const { return jobs_.size(); }

private:
    struct Job {
        double due;
        std::size_t order;
        QPointer<QObject> context;
        std::function<void()> run;
    };
    double now_ = 1000.0;
    std::size_t next_ = 0;
    std::vector<Job> jobs_;
};

} // namespace ostrel
