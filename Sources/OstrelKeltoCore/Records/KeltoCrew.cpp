#include "Records/KeltoCrew.hpp"

#include <utility>

namespace ostrel {

KeltoCrew::KeltoCrew(std::size_t helpers) : helpers_(helpers) {}

KeltoCrew::~KeltoCrew() {
    team_.join();
}

void KeltoCrew::start(std::function<void()> task) {
    team_.join();
    {
        platform::MutexLock lock(lock_);
        failure_ = nullptr;
    }
    auto shared = std::make_shared<const std::function<void()>>(std::move(task));
    for (std::size_t i = 0; i < helpers_; ++i) {
        team_.post([this, shared] {
            try {
                (*shared)();
            } catch (...) {
                platform::MutexLock lock(lock_);
                if (!failure_) {
                    failure_ = std::current_exception();
                }
            }
        });
    }
}

void KeltoCrew::finish() {
    team_.join();
    platform::MutexLock lock(lock_);
    if (std::exception_ptr failure = std::exchange(failure_, nullptr)) {
        std::rethrow_exception(failure);
    }
}

void KeltoCrew::run(const std::function<void()>& task) {
    start(task);
    try {
        task();
    } catch (...) {
        team_.join();
        {
            platform::MutexLock lock(lock_);
            failure_ = nullptr; // the owner's failure is the one passed on
        }
        throw;
    }
    finish();
}

} // namespace ostrel
