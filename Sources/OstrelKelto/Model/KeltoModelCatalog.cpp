// The catalog of installed applications, the size measurements and the remembered uninstall choices.
#include "Model/KeltoModelWork.hpp"
#include "OstrelKelto/KeltoModel.hpp"

#include <exception>
#include <unordered_set>
#include <utility>

namespace ostrel {

// Rebuilds the application list on the action worker and keeps the uninstall selection, the saved
// choices and the size figures in step with it. findApps() replaces the list on the GUI thread,
// prunes what no longer matches it and then asks for the catalog sizes. Sizes arrive one at a time
// from sizeExecutor, and a generation number decides whether a late one still counts.
// saveUninstallChoices() copies the ticks and sizes of the open review into a record that outlives
// it. A failed or stopped search leaves the old list and selection as they were.
void KeltoModel::findApps() {
    if (working_) {
        return;
    }
    begin(QStringLiteral("Finding applications…"));
    perform<KeltoCatalog>(
        [](KeltoCleanupService& service, const StorageCancellation& token) {
            return service.applications(true, token);
        },
        [](KeltoModel& model, KeltoOutcome<KeltoCatalog> outcome) {
            if (!outcome.value) {
                // A stopped walk says so in a sentence of its own rather than as a failure.
                model.status_ = outcome.cancelled || model.cancellation_->isCancelled()
                                    ? QStringLiteral("Finding applications canceled.")
                                    : outcome.failure;
                model.finish();
                return;
            }
            KeltoCatalog& catalog = *outcome.value;
            model.applications_ = std::move(catalog.applications);
            model.inventoryIssues_ = std::move(catalog.issues);
            model.shortcuts_ = std::move(catalog.shortcuts);
            model.status_.clear();
            model.catalogNeedsRefresh_ = false;
            model.applicationSizes_.clear();

            // The map points into applications_, so that vector must not change while the map is
            // in use. If two entries share a key, emplace keeps the first.
            std::map<std::string, const KeltoApplication*> firstByKey;
            for (const KeltoApplication& app : model.applications_) {
                firstByKey.emplace(keltoApplicationKey(app.url), &app);
            }
            for (auto it = model.selectedApps_.begin(); it != model.selectedApps_.end();) {
                it = firstByKey.count(*it) != 0 ? std::next(it) : model.selectedApps_.erase(it);
            }
            // Targets are pruned against the already pruned key set, so this loop has to follow
            // the one above.
            for (auto it = model.selectedTargets_.begin(); it != model.selectedTargets_.end();) {
                it = model.selectedApps_.count(it->first) != 0 ? std::next(it)
                                                               : model.selectedTargets_.erase(it);
            }
            // A saved choice can stay without being selected, but its owner must still match the
            // application now found under the same key.
            for (auto it = model.uninstallChoices_.begin(); it != model.uninstallChoices_.end();) {
                auto app = firstByKey.find(it->first);
                const bool keep = it->second.owner && app != firstByKey.end() &&
                                  app->second->matchesSelection(*it->second.owner);
                it = keep ? std::next(it) : model.uninstallChoices_.erase(it);
            }
            model.measureCatalogSizes();
            model.finish();
        });
}

void KeltoModel::startSizeMeasurements(const std::vector<Url>& urls, bool catalog) {
    stopSizeMeasurements();
    std::vector<Url> taken;
    std::set<Url> seen;
    // Repeats don't use up the limit: A, A, B yields A and B. The limit is tested before the
    // insert, so seen holds exactly the addresses in taken and can serve as the pending set.
    for (const Url& url : urls) {
        if (taken.size() == measurementLimit) {
            break;
        }
        if (seen.insert(url).second) {
            taken.push_back(url);
        }
    }
    if (taken.empty()) {
        return;
    }
    const std::uint64_t generation = ++sizeGeneration_;
    auto token = std::make_shared<StorageCancellation>();
    sizeCancellation_ = token;
    pendingSizes_ = seen;
    markChanged();

    QPointer<KeltoModel> self(this);
    dependencies_.sizeExecutor->submit([self, generation, token, taken, catalog,
                                        measure = dependencies_.measureSize, clock = dependencies_.clock] {
        // One deadline covers the whole batch. After it passes, the remaining addresses are still
        // posted, as unknown, so that they leave pendingSizes_.
        const double deadline = clock() + measurementSeconds;
        for (const Url& url : taken) {
            if (token->isCancelled()) {
                return;
            }
            KeltoSizeEstimate estimate = KeltoSizeEstimate::unknown();
            if (clock() < deadline) {
                try {
                    estimate = measure(url, *token);
                } catch (...) {
                    // A measurement that fails shows as unknown.
                }
            }
            if (token->isCancelled()) {
                return;
            }
            postToMainThread([self, generation, url, estimate, catalog] {
                // The token stops the worker, but a result may already be queued for the GUI
                // thread; the generation check drops it there.
                if (!self || self->sizeGeneration_ != generation) {
                    return;
                }
                (catalog ? self->applicationSizes_ : self->sizeEstimates_).insert_or_assign(url, estimate);
                self->pendingSizes_.erase(url);
                self->markChanged();
            });
        }
    });
}

void KeltoModel::stopSizeMeasurements() {
    // The new generation disowns results that were already posted. applicationSizes_ is kept,
    // while the estimates for the open review are emptied below.
    ++sizeGeneration_;
    sizeCancellation_->cancel();
    if (!pendingSizes_.empty() || !sizeEstimates_.empty()) {
        pendingSizes_.clear();
        sizeEstimates_.clear();
        markChanged();
    }
}

void KeltoModel::saveUninstallChoices() {
    if (!inspectedURL_ || !review_) {
        return;
    }
    const KeltoReviewDisplay shown{*review_, sizeEstimates_};
    KeltoUninstallChoice choice;
    choice.owner = review_->application();
    choice.personal = includePersonalData_;
    const KeltoCandidate* bundle = nullptr;
    for (const KeltoCandidate& item : review_->items) {
        // The bundle is left out of the candidates because the queue selects it by itself; the
        // first one found is kept for its size.
        if (item.category == KeltoCategory::application) {
            if (bundle == nullptr) {
                bundle = &item;
            }
            continue;
        }
        if (item.selectable && selected_.count(item.id) != 0) {
            // Both vectors grow together, so sizes[i] is the size of candidates[i].
            choice.candidates.push_back(item);
            choice.sizes.push_back(shown.size(item));
        }
    }
    uninstallChoices_.insert_or_assign(keltoApplicationKey(*inspectedURL_), std::move(choice));
    if (std::optional<KeltoApplication> application = review_->application();
        application && bundle != nullptr) {
        KeltoSizeEstimate size = shown.size(*bundle);
        // An unknown size isn't stored, so a figure measured earlier stays.
        if (size.bytes()) {
            applicationSizes_.insert_or_assign(application->url, size);
            markChanged();
        }
    }
}

} // namespace ostrel
