/*
 * Runs jobs after a delay, either on Qt timers or on a manual clock that moves only when advanced.
 * Manual jobs wait in a list and run inside the advance call, ordered by due time and then by when
 * they were added.
 */
#include "OstrelDesktop/Delays.hpp"

#include "OstrelPlatform/Clock.hpp"

#include <QTimer>
#include <algorithm>

namespace ostrel {
namespace {

class TimerDelays final : public Delays {
public:
    double now() const override { return platform::continuousSeconds(); }
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> job) override {
        QTimer::singleShot(delay, context, std::move(job));
    }
};

} // namespace

std::shared_ptr<Delays> timerDelays() {
    return std::make_shared<TimerDelays>();
}

void ManualDelays::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> job) {
    jobs_.push_back(
        Job{now_ + static_cast<double>(delay.count()) / 1000.0, next_++, context, std::move(job)});
}

void ManualDelays::advance(double seconds) {
    const double end = now_ + seconds;
    for (;;) {
        auto first = std::min_element(jobs_.begin(), jobs_.end(), [](const Job& a, const Job& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        // A small tolerance keeps sums of decimal steps from missing a job due at the end.
        if (first == jobs_.end() || first->due > end + 1e-9) {
            break;
        }
        // The job leaves the list before it runs, because it may add another and so move the
        // list's storage. One added that way still runs in this call if it is due by the end.
        Job job = std::move(*first);
        jobs_.erase(first);
        now_ = std::max(now_, job.due);
        if (!job.context.isNull()) {
            job.run();
        }
    }
    now_ = end;
}

} // namespace ostrel
