/*
 * Puts the KeltoService engine behind the KeltoCleanupService interface, so that KeltoModel can
 * also run on another implementation. Every call is handed on with its arguments unchanged;
 * results and exceptions come back as the engine gives them. The adapter adds no locking, so
 * callers must order their calls as the engine needs.
 */
#include "OstrelKelto/KeltoCleanupService.hpp"

#include "OstrelKeltoCore/KeltoService.hpp"

#include <utility>

namespace ostrel {
namespace {

/// The engine's own operations, one for one.
class EngineService final : public KeltoCleanupService {
public:
    explicit EngineService(std::shared_ptr<KeltoService> service) : service_(std::move(service)) {}

    KeltoCatalog applications(bool remember, const StorageCancellation& cancellation) override {
        return service_->applications(remember, cancellation);
    }
    KeltoReview reviewCleanup(const StorageCancellation& cancellation) override {
        return service_->reviewCleanup(cancellation);
    }
    KeltoReview reviewProject(const Url& project, const StorageCancellation& cancellation) override {
        return service_->reviewProject(project, cancellation);
    }
    KeltoReview reviewUninstall(const Url& bundle, const std::optional<KeltoApplication>& expected,
                                const StorageCancellation& cancellation) override {
        return service_->reviewUninstall(bundle, expected, cancellation);
    }
    KeltoReview reviewLeftovers(const StorageCancellation& cancellation) override {
        return service_->reviewLeftovers(cancellation);
    }
    std::vector<KeltoRecord> execute(const Uuid& reviewID, const std::set<Uuid>& selected,
                                     bool allowPersonalData,
                                     const StorageCancellation& cancellation) override {
        return service_->execute(reviewID, selected, allowPersonalData, cancellation);
    }
    std::vector<KeltoRecord> history() override { return service_->history(); }
    KeltoRecord restore(const Uuid& record) override { return service_->restore(record); }

private:
    // Shared ownership keeps the engine alive as long as the adapter, even if its creator lets go
    // of it.
    std::shared_ptr<KeltoService> service_;
};

} // namespace

// `service` must not be null: each operation dereferences it, and the returned pointer is non-null
// either way, so testing that pointer does not reveal the mistake.
std::shared_ptr<KeltoCleanupService> keltoCleanupService(std::shared_ptr<KeltoService> service) {
    return std::make_shared<EngineService>(std::move(service));
}

} // namespace ostrel
