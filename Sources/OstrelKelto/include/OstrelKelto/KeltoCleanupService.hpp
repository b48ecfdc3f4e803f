#pragma once

#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/Url.hpp"
#include "OstrelPlatform/Uuid.hpp"
#include "OstrelStorageCore/StorageCancellation.hpp"

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace ostrel {

class KeltoService;

/// What the application model asks of the cleanup engine: exactly the operations of
/// `KeltoService` it calls, so tests can put a scripted service in its place.
///
/// Every operation blocks until it is done and is called from the model's one action worker,
/// never from the GUI thread. Refusals and failures are thrown as errors whose `what()` is one
/// complete sentence; an operation that notices its token set throws `CancellationError`.
class KeltoCleanupService {
public:
    virtual ~KeltoCleanupService() = default;

    virtual KeltoCatalog applications(bool remember, const StorageCancellation& cancellation) = 0;
    virtual KeltoReview reviewCleanup(const StorageCancellation& cancellation) = 0;
    virtual KeltoReview reviewProject(const Url& project, const StorageCancellation& cancellation) = 0;
    virtual KeltoReview reviewUninstall(const Url& bundle, const std::optional<KeltoApplication>& expected,
                                        const StorageCancellation& cancellation) = 0;
    virtual KeltoReview reviewLeftovers(const StorageCancellation& cancellation) = 0;
    virtual std::vector<KeltoRecord> execute(const Uuid& reviewID, const std::set<Uuid>& selected,
                                             bool allowPersonalData,
                                             const StorageCancellation& cancellation) = 0;
    virtual std::vector<KeltoRecord> history() = 0;
    virtual KeltoRecord restore(const Uuid& record) = 0;
};

/// The cleanup engine itself behind the model's interface.
std::shared_ptr<KeltoCleanupService> keltoCleanupService(std::shared_ptr<KeltoService> service);

} // namespace ostrel
