#pragma once

// Internal to the engine: the process's worker threads, which the scans' read-ahead, the
// fingerprint and the map's projection share.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

/// The worker threads of the process: one per core but one (at most 16), started only as tasks
/// are posted and kept for the life of the process, so no operation starts or stops threads of its
/// own. Tasks are posted through a `StorageTeam`, which waits for them.
class StorageWorkers {
public:
    /// How many threads the workers have at most: one per core but one, 1 to 16.
    static std::size_t defaultSize();

    /// The workers of the process, created on first use.
    static StorageWorkers& shared();

    /// Threads started so far.
    std::size_t started() const;

    struct Task;

private:
    friend class StorageTeam;
    StorageWorkers();
    bool post(std::shared_ptr<Task> task);
    void serve();

    struct State;
    std::unique_ptr<State> state_;
};

/// Tasks posted to the process's workers on behalf of one owner. Each task runs once: on a worker,
/// or on the owner's thread in `join` when no worker has taken it by then (every worker busy, or
/// none could be started), so a team never waits for a worker to become free and a task must not
/// count on running beside the owner. A task that throws ends the process.
class StorageTeam {
public:
    explicit StorageTeam(StorageWorkers& workers = StorageWorkers::shared());
    /// Joins.
    ~StorageTeam();
    StorageTeam(const StorageTeam&) = delete;
    StorageTeam& operator=(const StorageTeam&) = delete;

    /// Hands `task` to a worker, starting one when every worker started so far is busy. True when
    /// a worker was free or started for it, so that it should start soon; false when it waits for a
    /// worker to become free (or for `join`).
    bool post(std::function<void()> task);

    /// Runs the tasks no worker has taken on the calling thread, then waits until every task has
    /// returned.
    void join();

private:
    StorageWorkers& workers_;
    std::vector<std::shared_ptr<StorageWorkers::Task>> tasks_;
};

} // namespace ostrel
