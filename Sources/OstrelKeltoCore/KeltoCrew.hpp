#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel {

/// A few threads that share the work of one job with the thread that owns them. `start` hands
/// every helper the same task, which each runs once while the owner goes on; `finish` waits until
/// every helper is back. A crew whose threads cannot all be started has fewer helpers (perhaps
/// none), so a task must leave nothing to any particular helper.
class KeltoCrew {
public:
    /// Starts up to `helpers` threads.
    explicit KeltoCrew(std::size_t helpers);
    /// Finishes the task at hand (its failure is dropped) and stops the threads.
    ~KeltoCrew();

    KeltoCrew(const KeltoCrew&) = delete;
    KeltoCrew& operator=(const KeltoCrew&) = delete;

    /// How many threads were started.
    std::size_t helpers() const { return threads_.size(); }

    /// Has every helper run `task` once; the task at hand is finished first.
    void start(std::function<void()> task);

    /// Waits until every helper has returned from the task, then throws what the first one
    /// that failed threw.
    void finish();

    /// Runs `task` on every helper and on the calling thread, and finishes.
    void run(const std::function<void()>& task);

private:
    void serve();

    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::function<void()> task_;
    std::size_t round_ = 0;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
};

} // namespace ostrel
