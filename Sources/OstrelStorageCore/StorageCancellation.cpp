#include "OstrelStorageCore/StorageCancellation.hpp"

namespace ostrel {

void StorageCancellation::cancel() {
    std::lock_guard guard(lock_);
    stopped_.store(true, std::memory_order_release);
}

const StorageCancellation& StorageCancellation::never() {
    static const StorageCancellation token;
    return token;
}

} // namespace ostrel
