// The uninstall selection, the inspected application with its close request, and the queue that
// uninstalls the selected applications in turn.
#include "Model/KeltoModelWork.hpp"
#include "OstrelKelto/KeltoModel.hpp"

#include <exception>
#include <utility>

namespace ostrel {
namespace {

// Uninstalls the selected applications one after another on the action worker, and closes the
// inspected application on request. startUninstallQueue() copies the targets, choices and
// cancellation token into a QueueRun, so the worker doesn't read the model's containers. The run
// posts phases and results back by index, and applyQueueResult() turns the records into a final
// phase and drops moved applications from the selection. queueEnded() ends the run, and
// finishUninstallQueue() clears it and searches again. The index ties both sides together, so
// uninstallQueue_ must keep its order during a run.
const KeltoCandidate* firstApplicationItem(const KeltoReview& review) {
    for (const KeltoCandidate& item : review.items) {
        if (item.category == KeltoCategory::application) {
            return &item;
        }
    }
    return nullptr;
}

/// The service's words for an application it found open.
bool saysOpen(const KeltoCandidate& item) {
    // The open state is recognised by this text in the reason, case included, so a change to the
    // service's wording has to be made here too.
    return item.category == KeltoCategory::application &&
           item.reason.find("Close this app") != std::string::npos;
}

bool reportsOpen(const KeltoReview& review) {
    for (const KeltoCandidate& item : review.items) {
        if (saysOpen(item)) {
            return true;
        }
    }
    return false;
}

QString closeRefusal(KeltoAppCloseResult result) {
    // The closed result gives an empty string; both callers handle it before they ask for a
    // sentence.
    switch (result) {
    case KeltoAppCloseResult::declined:
        return QStringLiteral("The app did not close. Nothing was forced.");
    case KeltoAppCloseResult::missing:
        return QStringLiteral(
            "A helper or another copy is still running. Close it in the app, then try again.");
    case KeltoAppCloseResult::cancelled:
        return QStringLiteral("Canceled");
    case KeltoAppCloseResult::closed:
        break;
    }
    return {};
}

} // namespace

// MARK: - Selection

std::vector<KeltoApplication> KeltoModel::selectedApplications() const {
    std::vector<KeltoApplication> apps;
    apps.reserve(selectedTargets_.size());
    for (const auto& [key, app] : selectedTargets_) {
        apps.push_back(app);
    }
    // The map yields the applications by key; their final order is set here, and the queue runs in
    // that order.
    return keltoSelectionOrder(std::move(apps));
}

KeltoSizeEstimate KeltoModel::selectedApplicationSize() const {
    std::vector<KeltoSizeEstimate> totals;
    const std::optional<std::string> inspectedKey =
        inspectedURL_ ? std::optional<std::string>(keltoApplicationKey(*inspectedURL_)) : std::nullopt;
    // The inspected application is counted from the open review and its current ticks, the others
    // from the sizes saved with their choices. An application of 100 bytes with saved files of 20
    // and 5 contributes three parts: 100, 20 and 5.
    for (const KeltoApplication& app : selectedApplications()) {
        const std::string key = keltoApplicationKey(app.url);
        const bool inspected = inspectedKey == key;
        std::vector<KeltoSizeEstimate> parts;
        if (inspected) {
            parts.push_back(detailAppSize());
        } else {
            auto size = applicationSizes_.find(app.url);
            parts.push_back(size == applicationSizes_.end() ? KeltoSizeEstimate::unknown() : size->second);
        }
        // Without a review, the inspected application falls through to its saved choice. The
        // bundle is skipped in the loop because its size was added above.
        if (inspected && review_) {
            const KeltoReviewDisplay shown{*review_, sizeEstimates_};
            for (const KeltoCandidate& item : review_->items) {
                if (item.category != KeltoCategory::application && selected_.count(item.id) != 0) {
                    parts.push_back(shown.size(item));
                }
            }
        } else if (auto choice = uninstallChoices_.find(key); choice != uninstallChoices_.end()) {
            parts.insert(parts.end(), choice->second.sizes.begin(), choice->second.sizes.end());
        }
        totals.push_back(KeltoSizeEstimate::total(parts));
    }
    return KeltoSizeEstimate::total(totals);
}

KeltoSizeEstimate KeltoModel::detailAppSize() const {
    if (!review_) {
        return KeltoSizeEstimate::unknown();
    }
    const KeltoCandidate* bundle = firstApplicationItem(*review_);
    if (bundle == nullptr) {
        return KeltoSizeEstimate::unknown();
    }
    return KeltoReviewDisplay{*review_, sizeEstimates_}.size(*bundle);
}

bool KeltoModel::isUninstallDetails() const {
    return section_ == KeltoSection::uninstall && inspectedURL_ && review_ &&
           firstApplicationItem(*review_) != nullptr;
}

bool KeltoModel::detailAppRunning() const {
    return review_ && reportsOpen(*review_);
}

void KeltoModel::toggleAppURL(const Url& bundle) {
    const std::string key = keltoApplicationKey(bundle);
    if (selectedApps_.count(key) != 0) {
        selectedApps_.erase(key);
        selectedTargets_.erase(key);
        uninstallChoices_.erase(key);
        markChanged();
        // The ticks in the open review belong to the application just deselected, so they and the
        // consent for personal data go with it.
        if (inspectedURL_ && keltoApplicationKey(*inspectedURL_) == key) {
            setSelected({});
            setIncludePersonalData(false);
        }
        return;
    }
    std::optional<KeltoApplication> found;
    // The open review is asked first, so an application that isn't in the catalog can still be
    // selected from it.
    if (review_) {
        if (std::optional<KeltoApplication> reviewed = review_->application();
            reviewed && keltoApplicationKey(reviewed->url) == key) {
            found = std::move(reviewed);
        }
    }
    if (!found) {
        for (const KeltoApplication& app : applications_) {
            if (keltoApplicationKey(app.url) == key) {
                found = app;
                break;
            }
        }
    }
    if (!found) {
        return;
    }
    // A choice may have been saved while the application wasn't selected. If it was made for a
    // different one under the same key, it is dropped before the key is selected.
    if (auto choice = uninstallChoices_.find(key); choice != uninstallChoices_.end()) {
        if (!choice->second.owner || !found->matchesSelection(*choice->second.owner)) {
            uninstallChoices_.erase(choice);
        }
    }
    selectedApps_.insert(key);
    selectedTargets_.insert_or_assign(key, std::move(*found));
    markChanged();
}

// MARK: - Closing the inspected application

void KeltoModel::closeDetailApp() {
    if (working_ || !inspectedURL_ || !review_) {
        return;
    }
    std::optional<KeltoApplication> application = review_->application();
    if (!application) {
        return;
    }
    // Must come before begin(), since the saved choice copies sizes that are dropped when the
    // close begins.
    saveUninstallChoices();
    begin(QStringLiteral("Closing app…"));
    const Url inspected = *inspectedURL_;
    const KeltoApplication app = *application;
    CloseApplication close = dependencies_.closeApplication;
    // The lambda holds copies of the address, the application and the close function, so the
    // worker doesn't depend on review_ staying in place.
    perform<KeltoAppCloseResult>(
        [inspected, app, close](KeltoCleanupService& service, const StorageCancellation& token) {
            // Proves that the application is still the one reviewed before anything is asked to quit.
            service.reviewUninstall(inspected, app, token);
            return close(app, token);
        },
        [inspected](KeltoModel& model, KeltoOutcome<KeltoAppCloseResult> outcome) {
            // Ends the close action first, so that uninstall() below starts as an action of its
            // own.
            model.finish();
            if (outcome.value && *outcome.value == KeltoAppCloseResult::closed) {
                model.catalogNeedsRefresh_ = true;
                model.uninstall(inspected);
                return;
            }
            model.status_ = outcome.value ? closeRefusal(*outcome.value) : outcome.failure;
            // The review stays open; its sizes were dropped when the close began.
            model.measureReviewSizes();
            model.markChanged();
        });
}

// MARK: - Uninstall queue

/// One run of the queue on the action worker. What it learns goes back to the model on the GUI
/// thread, in order, while the model exists and the run is still its current action.
struct KeltoModel::QueueRun {
    QPointer<KeltoModel> model;
    std::uint64_t generation;
    std::vector<KeltoApplication> apps;
    // A copy taken at the start; later changes to the model's choices don't reach this run.
    std::map<std::string, KeltoUninstallChoice> choices;
    std::shared_ptr<KeltoCleanupService> service;
    // Shared with the model's cancellation_, so a cancel from either side is seen by both.
    std::shared_ptr<StorageCancellation> token;
    CloseApplication close;
    bool closeOpenApps;

    void post(std::function<void(KeltoModel&)> change) const {
        postToMainThread([self = model, generation = generation, change = std::move(change)] {
            // The model and its generation are looked at on the GUI thread at the moment of the
            // change, because a check made on the worker could be outdated by then.
            if (self && self->actionGeneration_ == generation) {
                change(*self);
            }
        });
    }
    void phase(std::size_t index, KeltoUninstallPhase next) const {
        post([index, next](KeltoModel& model) { model.queuePhase(index, next); });
    }
    void result(std::size_t index, std::vector<KeltoRecord> outcomes, std::vector<std::string> notices,
                bool unknown) const {
        // Read when the result arises rather than when the GUI thread applies it, so a later
        // cancel doesn't turn a kept application into a stopped one.
        const bool canceled = token->isCancelled();
        post([index, outcomes = std::move(outcomes), notices = std::move(notices), unknown, canceled](
                 KeltoModel& model) { model.applyQueueResult(index, outcomes, notices, unknown, canceled); });
    }

    void operator()() const {
        for (std::size_t index = 0; index < apps.size(); ++index) {
            if (token->isCancelled()) {
                // With three applications and a cancel during the first, 1 and 2 are marked as
                // stopped here, while 0 reports its own result.
                for (std::size_t later = index; later < apps.size(); ++later) {
                    phase(later, KeltoUninstallPhase::stopped);
                }
                break;
            }
            uninstallOne(index);
        }
        std::optional<std::vector<KeltoRecord>> history;
        try {
            history = service->history();
        } catch (...) {
            // The records shown stay as they were.
        }
        // Posted even when the history couldn't be read, because queueEnded() is what ends the
        // action.
        post([history = std::move(history)](KeltoModel& model) { model.queueEnded(history); });
    }

    void uninstallOne(std::size_t index) const {
        const KeltoApplication& app = apps[index];
        auto stored = choices.find(keltoApplicationKey(app.url));
        // Without a saved choice the default one has no owner and no candidates, so the bundle
        // alone is selected below.
        const KeltoUninstallChoice choice = stored == choices.end() ? KeltoUninstallChoice{} : stored->second;
        phase(index, KeltoUninstallPhase::checking);

        // Stays empty until the history has been read. failed() takes an empty value to mean that
        // nothing had been changed yet, so it must be set before the first call that closes or
        // removes something.
        std::optional<std::set<Uuid>> known;
        std::vector<std::string> notices;
        try {
            std::set<Uuid> before;
            for (const KeltoRecord& record : service->history()) {
                before.insert(record.id);
            }
            known = std::move(before);

            KeltoReview review = service->reviewUninstall(app.url, app, *token);
            if (reportsOpen(review)) {
                if (!closeOpenApps) {
                    // Throwing leads to failed(), which still reports a result for this index.
                    throw KeltoUninstallIssue("App is open");
                }
                phase(index, KeltoUninstallPhase::closing);
                const KeltoAppCloseResult closed = close(app, *token);
                if (closed != KeltoAppCloseResult::closed) {
                    throw KeltoUninstallIssue(closeRefusal(closed).toStdString());
                }
                // The first review was made while the application was open. The new one supplies
                // the item ids and the review id that execute() receives.
                review = service->reviewUninstall(app.url, app, *token);
            }
            token->throwIfCancelled();

            const KeltoCandidate* bundle = firstApplicationItem(review);
            if (bundle == nullptr) {
                throw KeltoUninstallIssue("App could not be checked");
            }
            // Refuses the whole application: related files are not removed when the bundle itself
            // can't be.
            if (!bundle->selectable) {
                throw KeltoUninstallIssue(bundle->reason);
            }
            std::set<Uuid> selection{bundle->id};
            std::size_t chosen = 0;
            if (choice.owner && choice.owner->matchesSelection(app)) {
                for (const KeltoCandidate& item : review.items) {
                    // Without consent a personal item is skipped even if it was saved, and it then
                    // counts as missing below.
                    if (item.needsPersonalConsent() && !choice.personal) {
                        continue;
                    }
                    for (const KeltoCandidate& saved : choice.candidates) {
                        // A saved item is matched against the fresh review, and the fresh id is
                        // the one selected. The break counts an item once even if several saved
                        // ones match it.
                        if (item.matchesSelection(saved)) {
                            selection.insert(item.id);
                            ++chosen;
                            break;
                        }
                    }
                }
            }
            // Three saved files of which two are found again give 2 < 3, hence the notice, which
            // also keeps the application from ending as done.
            if (chosen < choice.candidates.size()) {
                notices.emplace_back("Changed related files were kept.");
            }
            phase(index, KeltoUninstallPhase::removing);
            std::vector<KeltoRecord> outcomes =
                service->execute(review.id, selection, choice.personal, *token);
            result(index, std::move(outcomes), std::move(notices), false);
        } catch (const CancellationError&) {
            failed(index, known, std::move(notices), std::string("Stopped."));
        } catch (const std::exception& failure) {
            failed(index, known, std::move(notices), std::string(failure.what()));
        } catch (...) {
            failed(index, known, std::move(notices), keltoUnexpectedFailure);
        }
    }

    // Finds out what an interrupted uninstall did by comparing the history with the ids known
    // beforehand: with a and b known and a, b and c there now, c is reported.
    void failed(std::size_t index, const std::optional<std::set<Uuid>>& known,
                std::vector<std::string> notices, std::string message) const {
        notices.push_back(std::move(message));
        if (!known) {
            result(index, {}, std::move(notices), false);
            return;
        }
        std::vector<KeltoRecord> written;
        try {
            for (KeltoRecord& record : service->history()) {
                if (known->count(record.id) == 0) {
                    written.push_back(std::move(record));
                }
            }
        } catch (...) {
            notices.emplace_back("Outcome could not be checked. Review History before continuing.");
            // The result is posted before the cancel, which then makes operator() mark the later
            // applications as stopped.
            result(index, {}, std::move(notices), true);
            // Nothing more runs before the user has looked at the history.
            token->cancel();
            return;
        }
        result(index, std::move(written), std::move(notices), false);
    }
};

void KeltoModel::startUninstallQueue(bool closeOpenApps) {
    if (working_) {
        return;
    }
    if (selectedApplications().empty()) {
        return;
    }
    // Stores the ticks while the review is still there; it is reset a few lines below.
    saveUninstallChoices();
    // One vector fills both uninstallQueue_ and the run, so index i means the same application in
    // both.
    std::vector<KeltoApplication> apps = selectedApplications();
    uninstallQueue_.clear();
    for (const KeltoApplication& app : apps) {
        KeltoQueuedApp entry;
        entry.app = app;
        uninstallQueue_.push_back(std::move(entry));
    }
    queueFinished_ = false;
    begin(QStringLiteral("Uninstalling…"));
    executing_ = true;
    review_.reset();
    inspectedURL_.reset();
    markChanged();

    QueueRun queue{QPointer<KeltoModel>(this),
                   actionGeneration_,
                   std::move(apps),
                   uninstallChoices_,
                   dependencies_.service,
                   cancellation_,
                   dependencies_.closeApplication,
                   closeOpenApps};
    // Submitted directly rather than through perform(), which delivers a single result, while a
    // run posts many changes along the way.
    dependencies_.actionExecutor->submit([queue = std::move(queue)] {
        try {
            queue();
        } catch (...) {
            // Only memory exhaustion gets here; the model stays busy rather than report a false end.
        }
    });
}

void KeltoModel::queuePhase(std::size_t index, KeltoUninstallPhase phase) {
    // An index past the end of the queue is ignored.
    if (index < uninstallQueue_.size()) {
        uninstallQueue_[index].phase = phase;
        markChanged();
    }
}

void KeltoModel::applyQueueResult(std::size_t index, const std::vector<KeltoRecord>& outcomes,
                                  const std::vector<std::string>& notices, bool unknown, bool canceled) {
    if (index >= uninstallQueue_.size()) {
        return;
    }
    KeltoQueuedApp& entry = uninstallQueue_[index];
    std::vector<KeltoSizeEstimate> trashedBytes;
    bool bundleMoved = false;
    bool attention = unknown;
    bool allTrashed = true;
    std::vector<std::string> lines = notices;
    for (const KeltoRecord& record : outcomes) {
        switch (record.state) {
        case KeltoRecordState::trashed:
            trashedBytes.emplace_back(record.bytes, true);
            bundleMoved = bundleMoved || record.category == KeltoCategory::application;
            // Goes on to the next record, past the lines after the switch, so a trashed item adds
            // no message and leaves allTrashed as it is.
            continue;
        case KeltoRecordState::prepared:
        case KeltoRecordState::staged:
        case KeltoRecordState::needsAttention:
            // One record in these states marks the whole application for attention, even if its
            // bundle moved.
            attention = true;
            break;
        case KeltoRecordState::restored:
        case KeltoRecordState::failed:
            break;
        }
        allTrashed = false;
        lines.push_back(record.message);
    }
    entry.movedItems = static_cast<std::int64_t>(trashedBytes.size());
    entry.bundleMoved = bundleMoved;
    // An unknown total is stored as 0.
    entry.bytes = KeltoSizeEstimate::total(trashedBytes).bytes().value_or(0);
    std::string message;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        message += (line == 0 ? "" : "\n") + lines[line];
    }
    // The order of the branches decides. Attention outranks the rest, then comes whether the
    // bundle moved. A moved bundle with one failed file is partial, and so is a complete move with
    // a notice; done needs every record trashed and no notices.
    if (attention) {
        entry.phase = KeltoUninstallPhase::attention;
    } else if (!bundleMoved && !trashedBytes.empty()) {
        entry.phase = KeltoUninstallPhase::partial;
        message += "\nSome files moved to Trash; the app was kept. Restore is available in History.";
    } else if (!bundleMoved) {
        entry.phase = canceled ? KeltoUninstallPhase::stopped : KeltoUninstallPhase::kept;
    } else if (allTrashed && notices.empty()) {
        entry.phase = KeltoUninstallPhase::done;
    } else {
        entry.phase = KeltoUninstallPhase::partial;
    }
    entry.message = std::move(message);
    // This depends on the bundle and not on the phase: a partial uninstall whose bundle moved
    // leaves the selection, while an application that was kept stays selected and can be tried
    // again.
    if (bundleMoved) {
        const std::string key = keltoApplicationKey(entry.app.url);
        selectedApps_.erase(key);
        selectedTargets_.erase(key);
        uninstallChoices_.erase(key);
        std::erase_if(applications_,
                      [&key](const KeltoApplication& app) { return keltoApplicationKey(app.url) == key; });
    }
    markChanged();
}

void KeltoModel::queueEnded(std::optional<std::vector<KeltoRecord>> history) {
    if (history) {
        records_ = std::move(*history);
    }
    catalogNeedsRefresh_ = true;
    queueFinished_ = true;
    finish();
    // Cleared after finish(); the outcome of the run is told by the queue entries.
    status_.clear();
    markChanged();
}

void KeltoModel::finishUninstallQueue() {
    // Refused during a run, because results still to come address uninstallQueue_ by index.
    if (working_) {
        return;
    }
    uninstallQueue_.clear();
    queueFinished_ = false;
    review_.reset();
    inspectedURL_.reset();
    selected_.clear();
    setIncludePersonalData(false);
    markChanged();
    // Comes last, and when the search succeeds it prunes the remaining selection against the new
    // list.
    findApps();
}

} // namespace ostrel
