// The proof that a possible leftover still belongs to a remembered application that is gone.
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoLocation.hpp"
#include "OstrelKeltoCore/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelPlatform/Text.hpp"

#include <algorithm>

namespace ostrel {

void KeltoService::validateOrphan(const KeltoCandidate& candidate, const KeltoObservedApp& receipt,
                                  const StorageCancellation& cancellation) {
    Lock lock(executor_);
    validateOrphan(lock, candidate, receipt, cancellation);
}

void KeltoService::validateOrphan(Lock& lock, const KeltoCandidate& candidate,
                                  const KeltoObservedApp& receipt, const StorageCancellation& cancellation) {

    // 1-3. An exclusive cache or log item at a removable exact location of a signed receipt; an
    // invalid identifier has no locations.
    if ((candidate.category != KeltoCategory::cache && candidate.category != KeltoCategory::log) ||
        candidate.ownership != KeltoOwnership::exclusive) {
        throw KeltoFailure(KeltoFailureKind::priorIdentityChanged);
    }
    if (!KeltoLocation::removableAt(receipt.identifier, candidate.category, scope_.home, candidate.url) ||
        receipt.signature.empty()) {
        throw KeltoFailure(KeltoFailureKind::priorIdentityChanged);
    }

    // 4-6. The receipt is still what the store holds, and nothing is at the bundle's path.
    const std::vector<KeltoObservedApp> stored = observations(lock);
    const bool remembered = std::any_of(stored.begin(), stored.end(), [&](const KeltoObservedApp& entry) {
        return entry.identifier == receipt.identifier && entry.url == receipt.url &&
               entry.signature == receipt.signature;
    });
    if (!remembered || presentStamp(lock, receipt.url)) {
        throw KeltoFailure(KeltoFailureKind::priorIdentityChanged);
    }

    // 7-11. Nothing installed or running claims the identifier. Both are taken fresh: staleness is
    // exactly what is being checked.
    const KeltoCatalog inventory = applications(lock, {.remember = false}, cancellation);
    const KeltoActivity activity = activity_();
    if (inventory.incomplete || !activity.available) {
        throw KeltoFailure(KeltoFailureKind::appPresent);
    }
    for (const KeltoAppReference& identity : inventory.identities()) {
        if (platform::caseInsensitiveEqual(identity.identifier, receipt.identifier) ||
            std::any_of(identity.groups.begin(), identity.groups.end(), [&](const std::string& group) {
                return platform::caseInsensitiveEqual(group, receipt.identifier);
            })) {
            throw KeltoFailure(KeltoFailureKind::appPresent);
        }
    }
    for (const std::string& running : activity.bundleIdentifiers) {
        if (platform::caseInsensitiveEqual(running, receipt.identifier)) {
            throw KeltoFailure(KeltoFailureKind::appPresent);
        }
    }
    for (const std::string& executable : activity.executables) {
        if (keltoContains(receipt.url.path(), executable)) {
            throw KeltoFailure(KeltoFailureKind::appPresent);
        }
    }
}

} // namespace ostrel
