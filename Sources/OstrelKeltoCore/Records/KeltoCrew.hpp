#pragma once

#include "OstrelPlatform/Mutex.hpp"
#include "OstrelStorageCore/StorageWorkers.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace ostrel {

/// A few helpers that share the work of one job with the thread that owns them, on the process's
/// workers. `start` hands every helper the same task, which each runs once while the owner goes on;
/// `finish` waits until every helper is back. A helper that no worker took by then runs on the
/// owner's thread in `finish`, so a task must leave nothing to any particular helper, nor count on
/// helpers running beside the owner.
///
/// The owner alone calls its functions; helpers run only the task. The lock guards the first
/// failure a helper records, which the owner takes once every helper is back.
class KeltoCrew {
public:
    /// A crew of `helpers` helpers; no thread is started for it.
    explicit KeltoCrew(std::size_t helpers);
    /// Finishes the task at hand (its failure is dropped).
    ~KeltoCrew();

    KeltoCrew(const KeltoCrew&) = delete;
    KeltoCrew& operator=(const KeltoCrew&) = delete;

    /// How many helpers run each task.
    std::size_t helpers() const { return helpers_; }

    /// Has every helper run `task` once; the task at hand is finished first.
    void start(std::function<void()> task);

    /// Waits until every helper has returned from the task, then throws what the first one
    /// that failed threw.
    void finish();

    /// Runs `task` on every helper and on the calling thread, and finishes.
    void run(const std::function<void()>& task);

private:
    std::size_t helpers_;
    StorageTeam team_;
    platform::Mutex lock_;
    std::exception_ptr failure_ GUARDED_BY(lock_);
};

} // namespace ostrel
