/*
 * Runs one task at a time on a fixed set of threads, in numbered rounds. `start` publishes the
 * task and sets `busy_` to the number of helpers, each helper counts it down on return, and
 * `done_` wakes whoever waits for zero.
 */
#include "OstrelKeltoCore/KeltoCrew.hpp"

#include <system_error>
#include <utility>

namespace ostrel {

KeltoCrew::KeltoCrew(std::size_t helpers) {
    threads_.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
        try {
            threads_.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            break; // the helpers there are, and the owner, do the work
        }
    }
}

KeltoCrew::~KeltoCrew() {
    {
        std::unique_lock lock(lock_);
        // `serve` looks at `stopping_` before the round, so a helper not yet woken would skip the
        // task if the flag were set without this wait.
        done_.wait(lock, [this] { return busy_ == 0; });
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void KeltoCrew::start(std::function<void()> task) {
    {
        std::unique_lock lock(lock_);
        done_.wait(lock, [this] { return busy_ == 0; });
        task_ = std::move(task);
        failure_ = nullptr;
        busy_ = threads_.size();
        ++round_;
    }
    work_.notify_all();
}

void KeltoCrew::finish() {
    std::unique_lock lock(lock_);
    done_.wait(lock, [this] { return busy_ == 0; });
    if (std::exception_ptr failure = std::exchange(failure_, nullptr)) {
        std::rethrow_exception(failure);
    }
}

void KeltoCrew::run(const std::function<void()>& task) {
    start(task);
    try {
        task();
    } catch (...) {
        // The helpers may still be using what the task refers to in the caller, so the exception
        // waits for them.
        std::unique_lock lock(lock_);
        done_.wait(lock, [this] { return busy_ == 0; });
        failure_ = nullptr; // the owner's failure is the one passed on
        throw;
    }
    finish();
}

void KeltoCrew::serve() {
    std::size_t served = 0;
    std::unique_lock lock(lock_);
    for (;;) {
        // A thread that first gets here after `start` still sees round 1 against its own 0 and
        // joins in.
        work_.wait(lock, [&] { return stopping_ || round_ != served; });
        if (stopping_) {
            return;
        }
        served = round_;
        // Used without the lock: `start` does not replace the task until `busy_` is back to 0.
        const std::function<void()>& task = task_;
        lock.unlock();
        std::exception_ptr failure;
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !failure_) {
            failure_ = failure;
        }
        if (--busy_ == 0) {
            done_.notify_all();
        }
    }
}

} // namespace ostrel
