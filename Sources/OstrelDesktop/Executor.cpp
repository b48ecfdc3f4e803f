/*
 * Runs submitted closures in three ways: on one background thread, at once in the caller, or when
 * a caller steps through the queue. In both queued forms the mutex guards the deque and is
 * released before a job runs, so a job may submit more jobs without deadlock. Exceptions thrown by
 * a job are swallowed in all three.
 */
#include "OstrelDesktop/Executor.hpp"

namespace ostrel {

SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The join waits for jobs still queued, because run() returns only on an empty queue.
    thread_.join();
}

void SerialWorker::submit(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialWorker::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            // Stopping wakes the wait but does not skip work: with stopping_ set and two jobs
            // left, both still run.
            wake_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (...) {
            // A job reports its own failures; nothing may end the worker.
        }
    }
}

void InlineExecutor::submit(std::function<void()> job) {
    try {
        job();
    } catch (...) {
    }
}

void ManualExecutor::submit(std::function<void()> job) {
    std::lock_guard<std::mutex> hold(lock_);
    jobs_.push_back(std::move(job));
}

bool ManualExecutor::runNext() {
    std::function<void()> job;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (jobs_.empty()) {
            return false;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    try {
        job();
    } catch (...) {
    }
    return true;
}

int ManualExecutor::runAll() {
    int count = 0;
    while (runNext()) {
        ++count;
    }
    return count;
}

std::size_t ManualExecutor::waiting() const {
    std::lock_guard<std::mutex> hold(lock_);
    return jobs_.size();
}

} // namespace ostrel
