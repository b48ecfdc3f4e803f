#include "OstrelStorageCore/StorageWorkers.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace ostrel {

namespace {

constexpr std::size_t mostWorkers = 16;

} // namespace

struct StorageWorkers::Task {
    std::function<void()> run;
    std::atomic<bool> taken{false};
    // Set once it has returned; the owner waits on it.
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;

    bool take() { return !taken.exchange(true); }
    // A task that throws ends the process, as it would on a thread of its own.
    void runAndSignal() noexcept {
        run();
        run = nullptr;
        std::lock_guard guard(lock);
        done = true;
        returned.notify_all();
    }
};

struct StorageWorkers::State {
    std::mutex lock;
    std::condition_variable work;
    std::deque<std::shared_ptr<Task>> queue; // guarded by the lock
    std::size_t threads = 0;                 // guarded
    std::size_t idle = 0;                    // guarded
    std::size_t most = 1;
    bool cannotStart = false; // guarded: a thread could not be started, so no more are tried
};

std::size_t StorageWorkers::defaultSize() {
    // One core is left to the thread that owns the work (a scan's walk, a fingerprint's hashing).
    std::size_t cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, mostWorkers);
}

StorageWorkers& StorageWorkers::shared() {
    // Never destroyed: its threads are detached and may wait for work until the process ends.
    static StorageWorkers* const workers = new StorageWorkers();
    return *workers;
}

StorageWorkers::StorageWorkers() : state_(std::make_unique<State>()) {
    state_->most = defaultSize();
}

std::size_t StorageWorkers::started() const {
    std::lock_guard guard(state_->lock);
    return state_->threads;
}

bool StorageWorkers::post(std::shared_ptr<Task> task) {
    State& state = *state_;
    std::unique_lock guard(state.lock);
    state.queue.push_back(std::move(task));
    bool prompt = state.idle >= state.queue.size();
    if (!prompt && state.threads < state.most && !state.cannotStart) {
        try {
            std::thread([this] { serve(); }).detach();
            ++state.threads;
            prompt = true;
        } catch (const std::system_error&) {
            state.cannotStart = true; // the threads there are, or the owners, run what is posted
        }
    }
    guard.unlock();
    state.work.notify_one();
    return prompt;
}

void StorageWorkers::serve() {
    State& state = *state_;
    std::unique_lock guard(state.lock);
    for (;;) {
        while (state.queue.empty()) {
            ++state.idle;
            state.work.wait(guard);
            --state.idle;
        }
        std::shared_ptr<Task> task = std::move(state.queue.front());
        state.queue.pop_front();
        if (!task->take()) {
            continue; // its owner ran it
        }
        guard.unlock();
        task->runAndSignal();
        task.reset();
        guard.lock();
    }
}

StorageTeam::StorageTeam(StorageWorkers& workers) : workers_(workers) {}

StorageTeam::~StorageTeam() {
    join();
}

bool StorageTeam::post(std::function<void()> task) {
    auto posted = std::make_shared<StorageWorkers::Task>();
    posted->run = std::move(task);
    tasks_.push_back(posted);
    return workers_.post(std::move(posted));
}

void StorageTeam::join() {
    for (const std::shared_ptr<StorageWorkers::Task>& task : tasks_) {
        if (task->take()) {
            task->runAndSignal();
        }
    }
    for (const std::shared_ptr<StorageWorkers::Task>& task : tasks_) {
        std::unique_lock guard(task->lock);
        task->returned.wait(guard, [&] { return task->done; });
    }
    tasks_.clear();
}

} // namespace ostrel
