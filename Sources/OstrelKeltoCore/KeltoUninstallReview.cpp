// "Uninstall …": one application bundle with the Library items related to it.
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"

#include <utility>

namespace ostrel {

KeltoReview KeltoService::reviewUninstall(const Url& url, const std::optional<KeltoApplication>& expected,
                                          const StorageCancellation& cancellation) {
    Lock lock(executor_);
    return reviewUninstall(lock, url, expected, cancellation);
}

KeltoReview KeltoService::reviewUninstall(Lock& lock, const Url& url,
                                          const std::optional<KeltoApplication>& expected,
                                          const StorageCancellation& cancellation) {
    if (changing_) {
        throw KeltoFailure(KeltoFailureKind::busy);
    }
    // Inspected afresh, with a fresh process snapshot, rather than trusting the list it came from.
    const KeltoApplication application =
        KeltoInspect::application(url, scope_, activity_(), signature_, groups_);
    if (expected && !application.matchesSelection(*expected)) {
        throw KeltoFailure(KeltoFailureKind::applicationChangedSinceSelection);
    }
    if (application.isProtected()) {
        throw KeltoFailure(KeltoFailureKind::systemApplication);
    }
    const KeltoCatalog inventory = applications(lock, {.remember = false}, cancellation);
    // Remembered before anything is listed, so the application's leftovers can be recognised once
    // it is gone; a store that cannot be written ends the review.
    rememberApplications(lock, inventory);

    // A running application is still reviewed, with its bundle kept until it is closed.
    std::optional<std::string> block;
    if (application.running) {
        block = "Close this app and its helpers, then analyze again.";
    }
    std::vector<KeltoCandidate> items;
    KeltoCandidate bundle = candidate(lock, application.url, KeltoCategory::application,
                                      {.owner = application, .blocked = block}, cancellation);
    items.push_back(classify(std::move(bundle), application, inventory));
    for (KeltoCandidate& item : associatedItems(lock, application, inventory, cancellation)) {
        items.push_back(std::move(item));
    }
    return saveReview(lock, "Uninstall " + application.name, items, inventory.incomplete, cancellation);
}

} // namespace ostrel
