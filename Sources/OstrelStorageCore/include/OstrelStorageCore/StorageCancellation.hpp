#pragma once

#include "OstrelPlatform/Error.hpp"

#include <atomic>
#include <mutex>
#include <thread>

namespace ostrel {

/// The cancellation token of every long operation. `cancel()` sets a flag under a lock; the flag
/// is never cleared, so a new action needs a new token. Shared between the canceling side and the
/// working side (usually through a `std::shared_ptr`).
class StorageCancellation final {
public:
    StorageCancellation() = default;
    StorageCancellation(const StorageCancellation&) = delete;
    StorageCancellation& operator=(const StorageCancellation&) = delete;

    void cancel();
    bool isCancelled() const { return stopped_.load(std::memory_order_acquire); }
    /// Throws `CancellationError` once the flag is set.
    void throwIfCancelled() const {
        if (isCancelled()) {
            throw CancellationError();
        }
    }
    /// True when the flag is set and the call that set it ran on the calling thread. A parallel
    /// scan asks this after an inspect hook, to tell a hook that canceled from a cancellation that
    /// came from elsewhere.
    bool wasCancelledOnThisThread() const;

    /// A token that nothing cancels, for callers that cannot be canceled.
    static const StorageCancellation& never();

private:
    // Set under the lock; read with acquire ordering, which sees what a read under the lock would
    // and keeps the tests that walks and projections make for every entry cheap.
    mutable std::mutex lock_;
    std::atomic<bool> stopped_{false};
    std::thread::id canceller_; // the thread that set the flag; guarded by the lock
};

} // namespace ostrel
