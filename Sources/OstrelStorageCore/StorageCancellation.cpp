#include "OstrelStorageCore/StorageCancellation.hpp"

namespace ostrel {

void StorageCancellation::cancel() {
    std::lock_guard guard(lock_);
    stopped_ = true;
}

bool StorageCancellation::isCancelled() const {
    std::lock_guard guard(lock_);
    return stopped_;
}

const StorageCancellation& StorageCancellation::never() {
    static const StorageCancellation token;
    return token;
}

} // namespace ostrel
