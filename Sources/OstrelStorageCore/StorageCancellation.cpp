/*
 * Sets a one-way stop flag and records the thread that set it first, so a caller can tell its own
 * cancellation from another thread's.
 */
#include "OstrelStorageCore/StorageCancellation.hpp"

namespace ostrel {

void StorageCancellation::cancel() {
    std::lock_guard guard(lock_);
    // A repeated cancel keeps the first thread's id.
    if (!stopped_.load(std::memory_order_relaxed)) {
        canceller_ = std::this_thread::get_id();
    }
    stopped_.store(true, std::memory_order_release);
}

bool StorageCancellation::wasCancelledOnThisThread() const {
    std::lock_guard guard(lock_);
    return stopped_.load(std::memory_order_relaxed) && canceller_ == std::this_thread::get_id();
}

const StorageCancellation& StorageCancellation::never() {
    static const StorageCancellation token;
    return token;
}

} // namespace ostrel
