#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ostrel {

/// Runs jobs somewhere other than the caller's stack frame. Models take one so tests can decide
/// where and when their work runs.
class Executor {
public:
    virtual ~Executor() = default;
    /// Queues one job. A job must not throw; the executor drops what escapes it.
    virtual void submit(std::function<void()> job) = 0;
};

/// One worker thread that runs its jobs in the order they were submitted. The destructor lets the
/// jobs already queued run and joins the thread, so no job outlives the worker.
class SerialWorker final : public Executor {
public:
    SerialWorker();
    ~SerialWorker() override;
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void submit(std::function<void()> job) override;

private:
    void run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_; // guarded by lock_
    bool stopping_ = false;                  // guarded by lock_
    std::thread thread_;
};

/// Runs every job at once on the submitting thread; for tests that want work to finish before
/// the call that starts it returns.
class InlineExecutor final : public Executor {
public:
    void submit(std::function<void()> job) override;
};

/// Keeps jobs until the test runs them, one at a time or all.
class ManualExecutor final : public Executor {
public:
    void submit(std::function<void()> job) override;
    /// Runs the oldest waiting job; false when none waits.
    bool runNext();
    /// Runs jobs until none waits, also those the jobs submit.
    int runAll();
    std::size_t waiting() const;

private:
    mutable std::mutex lock_;
    std::deque<std::function<void()>> jobs_;
};

} // namespace ostrel
