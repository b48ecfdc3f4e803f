#pragma once

#include <mutex>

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
    bool isCancelled() const;

    /// A token that nothing cancels, for callers that cannot be canceled.
    static const StorageCancellation& never();

private:
    mutable std::mutex lock_;
    bool stopped_ = false;
};

} // namespace ostrel
