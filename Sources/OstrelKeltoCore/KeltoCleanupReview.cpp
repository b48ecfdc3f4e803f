// "App Cleanup": the exact cache and log folders of the installed applications.
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/FileStatus.hpp"

#include <array>
#include <utility>

namespace ostrel {

KeltoReview KeltoService::reviewCleanup(const StorageCancellation& cancellation) {
    Lock lock(executor_);
    if (changing_) {
        throw KeltoFailure(KeltoFailureKind::busy);
    }
    // The observation store is not updated by this review.
    const KeltoCatalog inventory = applications(lock, {.remember = false}, cancellation);
    const double deadline = continuousNow(lock) + cleanupSeconds;

    static const std::array<std::pair<const char*, KeltoCategory>, 2> locations = {
        std::pair{"Caches", KeltoCategory::cache}, std::pair{"Logs", KeltoCategory::log}};
    std::vector<KeltoCandidate> items;
    bool limited = false;
    for (const KeltoApplication& app : inventory.applications) {
        if (app.isProtected()) {
            continue; // Apple's own, this application and everything in "/Applications/Utilities"
        }
        for (const auto& [folder, category] : locations) {
            if (cancellation.isCancelled()) {
                throw CancellationError();
            }
            const Url url = scope_.home.appending("Library").appending(folder).appending(app.identifier);
            platform::FileStatus status;
            // A link counts as present here; the candidate keeps it.
            if (!url.isFile() || platform::lstatPath(url.path(), status) != 0) {
                continue;
            }
            // Tested only when a present location is about to become an item, so 120 present
            // locations make a complete review and a running fingerprint may end past the deadline.
            if (items.size() >= cleanupItems || continuousNow(lock) >= deadline) {
                limited = true;
                break;
            }
            const std::optional<std::string> reason = relatedBlock(app, inventory);
            KeltoCandidate item =
                candidate(lock, url, category, {.owner = app, .blocked = reason}, cancellation);
            items.push_back(classify(std::move(item), app, inventory));
        }
        if (limited) {
            break;
        }
    }
    return saveReview(lock, "App Cleanup", items, limited || inventory.incomplete, cancellation);
}

} // namespace ostrel
