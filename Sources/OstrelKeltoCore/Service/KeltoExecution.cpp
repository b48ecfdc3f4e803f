// The reviewed execution: the checked items of the pending review, one at a time, through private
// staging folders into the Trash under the recovery journal.
#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/Folders.hpp"
#include "OstrelPlatform/Trash.hpp"
#include "Service/JournalStore.hpp"
#include "Service/KeltoAnchoredMove.hpp"
#include "Service/KeltoJournal.hpp"
#include "Service/KeltoRecordMessages.hpp"
#include "Service/Mover.hpp"
#include "Service/Revalidation.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace ostrel {
namespace {

bool overlaps(const Url& a, const Url& b) {
    const std::string first = a.standardized().path();
    const std::string second = b.standardized().path();
    return keltoContains(first, second) || keltoContains(second, first);
}

/// A failed item's failure, as the execution settles it.
struct ItemFailure {
    /// What the user is told.
    std::string reason;
    KeltoFailureKind kind = KeltoFailureKind::other;
    /// Where the Trash put an item it moved but could not flush.
    std::optional<Url> trashLocation;
};

/// The failure in flight, read inside a handler.
ItemFailure currentFailure() {
    try {
        throw;
    } catch (const CancellationError&) {
        return {keltoSentence(KeltoFailureKind::canceled), KeltoFailureKind::canceled, std::nullopt};
    } catch (const KeltoFailure& failure) {
        return {failure.what(), failure.kind(), std::nullopt};
    } catch (const platform::TrashCommitError& failure) {
        return {failure.what(), KeltoFailureKind::other, failure.location()};
    } catch (const std::exception& failure) {
        return {failure.what(), KeltoFailureKind::other, std::nullopt};
    }
}

} // namespace

/// One run of `execute`, made after admission with the executor held and the `changing` flag
/// set; a step that fingerprints releases the executor while it reads. Each item is prepared, then
/// moved: re-verified, staged, verified, trashed and confirmed, its record saved at every step. A
/// step that throws leaves the item to `settleFailure`, which decides by where the item is.
struct KeltoService::ExecutionRun {
    /// The item in hand and its record, which the journal holds at `index`.
    struct Item {
        const KeltoCandidate& candidate;
        std::string stagingName;
        Url staging; ///< its private staging folder
        KeltoRecord record;
        std::size_t index = 0;
        bool stop = false; ///< the run ends after this item
        bool trashAttempted = false;
    };

    KeltoService& service;
    const StorageCancellation& cancellation;
    std::vector<KeltoRecord> journal;
    Uuid operationID;

    /// The selected items of the pending review, in review order, once every refusal has been
    /// made: throws `reviewExpired`, `personalDataNeedsApproval` or `pathsOverlap` before anything
    /// is touched.
    static std::vector<KeltoCandidate> admit(KeltoService& service, const Uuid& reviewID,
                                             const std::set<Uuid>& selected, bool allowPersonalData)
        REQUIRES(service.executor_) {
        if (service.changing_ || !service.review_ || service.review_->id != reviewID ||
            service.now().timeIntervalSince(service.review_->created) >= reviewLifetime || selected.empty() ||
            selected.size() > runItems) {
            throw KeltoFailure(KeltoFailureKind::reviewExpired);
        }
        const KeltoReview review = *service.review_;
        std::set<Uuid> admissible;
        for (const KeltoCandidate& item : review.items) {
            if (item.selectable && item.ownership == KeltoOwnership::exclusive) {
                admissible.insert(item.id);
            }
        }
        if (!std::includes(admissible.begin(), admissible.end(), selected.begin(), selected.end())) {
            throw KeltoFailure(KeltoFailureKind::reviewExpired);
        }
        std::vector<KeltoCandidate> work;
        for (const KeltoCandidate& item : review.items) {
            if (selected.count(item.id) != 0) {
                work.push_back(item);
            }
        }
        if (!allowPersonalData && std::any_of(work.begin(), work.end(), [](const KeltoCandidate& item) {
                return item.needsPersonalConsent();
            })) {
            throw KeltoFailure(KeltoFailureKind::personalDataNeedsApproval);
        }
        for (const KeltoCandidate& item : work) {
            for (const KeltoCandidate& other : review.items) {
                if (other.id != item.id && overlaps(item.url, other.url)) {
                    throw KeltoFailure(KeltoFailureKind::pathsOverlap);
                }
            }
        }
        return work;
    }

    /// Records the item as prepared and saves the journal before the item is touched; a failed
    /// save ends the run with its error.
    Item prepare(const KeltoCandidate& candidate) REQUIRES(service.executor_) {
        Item item{candidate, Uuid::random().string(), {}, {}};
        item.staging = service.scope_.state.appending("Staging").appending(item.stagingName);

        KeltoRecord& record = item.record;
        record.id = Uuid::random();
        record.operationID = operationID;
        record.originalURL = candidate.url;
        record.appName = candidate.appName;
        record.category = candidate.category;
        record.bytes = candidate.bytes;
        record.created = service.now();
        record.state = KeltoRecordState::prepared;
        record.message = kelto::recordMessage::preparing;
        record.stagedURL = item.staging.appending(candidate.url.lastPathComponent());
        record.originalParent = *candidate.parent;
        record.tree = *candidate.tree;
        journal.push_back(record);
        item.index = journal.size() - 1;
        service.journal_->save(journal);
        return item;
    }

    /// Takes the item through the steps of its move; settles a step's failure, so that only a
    /// failed save of the journal comes out of it.
    void move(Item& item) REQUIRES(service.executor_) {
        try {
            reverify(item);
            stage(item);
            verify(item);
            confirm(item, trash(item));
        } catch (const std::exception&) {
            settleFailure(item, currentFailure());
        }
    }

    /// Saves the item's record. A journal that could not be saved (or committed) is no ground for
    /// moving more: the item is settled and recorded, and the run ends after it.
    void save(Item& item) REQUIRES(service.executor_) {
        journal[item.index] = item.record;
        try {
            service.journal_->save(journal);
        } catch (...) {
            item.stop = true;
            throw;
        }
    }

    /// Proves the item still what was reviewed (`revalidate`), and the run not canceled.
    void reverify(const Item& item) REQUIRES(service.executor_) {
        service.revalidation_->revalidate(item.candidate, cancellation);
        if (cancellation.isCancelled()) {
            throw CancellationError();
        }
    }

    /// Creates the item's own private staging folder beside the journal: 0700, new, reached
    /// without a link. Throws `stagingRefused` for a linked staging root, else the system's error.
    void makeStagingFolder(const Item& item) REQUIRES(service.executor_) {
        const platform::SystemCalls& calls = *service.calls_;
        platform::Descriptor state;
        platform::Descriptor stagingRoot;
        platform::Descriptor folder;
        bool created = false;
        int error = platform::openFolder(calls, service.scope_.state, state);
        if (error == 0) {
            error = platform::ensureFolderAt(calls, state.get(), "Staging", 0700, stagingRoot);
            platform::FileStatus entry;
            if (error != 0 &&
                calls.fstatat(state.get(), "Staging", AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, entry) == 0 &&
                entry.isLink()) {
                // Staging through a link could put the item anywhere: it stays where it is.
                throw KeltoFailure(KeltoFailureKind::stagingRefused);
            }
        }
        if (error == 0) {
            error = platform::ensureFolderAt(calls, stagingRoot.get(), item.stagingName, 0700, folder,
                                             platform::ExistingLinks::refuse, &created);
        }
        if (error == 0 && !created) {
            error = EEXIST;
        }
        if (error != 0) {
            throw SystemError(error);
        }
    }

    /// Moves the item into its staging folder, which must be link-free and on the item's volume
    /// (`stagingRefused` otherwise), and records it staged.
    void stage(Item& item) REQUIRES(service.executor_) {
        const KeltoTree& reviewed = *item.candidate.tree;
        makeStagingFolder(item);
        if (!service.mover_->unlinked(item.staging) ||
            service.mover_->stampOf(item.staging).device != reviewed.root.device) {
            throw KeltoFailure(KeltoFailureKind::stagingRefused);
        }
        service.mover_->anchoredMove(item.candidate.url, *item.candidate.parent, item.record.stagedURL,
                                     reviewed.root, {.wholeStamp = true});
        item.record.state = KeltoRecordState::staged;
        item.record.message = kelto::recordMessage::staged;
        save(item);
    }

    /// Proves the staged item the reviewed one (`stagedContentsChanged` for other contents or a
    /// canceled run), its owner still valid with the item staged, and nothing using it (`itemInUse`).
    void verify(const Item& item) REQUIRES(service.executor_) {
        const KeltoCandidate& candidate = item.candidate;
        const KeltoTree& reviewed = *candidate.tree;
        const KeltoTree staged = service.revalidation_->fingerprint(item.record.stagedURL, cancellation);
        if (!staged.root.sameIdentity(reviewed.root) || staged.digest != reviewed.digest ||
            cancellation.isCancelled()) {
            throw KeltoFailure(KeltoFailureKind::stagedContentsChanged);
        }
        service.revalidation_->validateOwner(candidate, item.record.stagedURL, cancellation);

        const KeltoActivity activity = service.activity_();
        bool inUse = !activity.available;
        for (const std::string& executable : activity.executables) {
            if ((candidate.owner && keltoContains(candidate.owner->url.path(), executable)) ||
                keltoContains(item.record.stagedURL.path(), executable)) {
                inUse = true;
            }
        }
        if (candidate.project && activity.blocksProject(*candidate.project)) {
            inUse = true;
        }
        if (inUse) {
            throw KeltoFailure(KeltoFailureKind::itemInUse);
        }
    }

    /// Moves the staged item to the Trash, which names where the user had it rather than the
    /// private folder it leaves; the Trash location reported.
    Url trash(Item& item) REQUIRES(service.executor_) {
        item.trashAttempted = true;
        return service.mover_->moveToTrash(item.record.stagedURL, item.record.originalURL);
    }

    /// Records the item trashed when the reported location holds it; otherwise it needs attention
    /// and the run ends after it.
    void confirm(Item& item, const Url& location) REQUIRES(service.executor_) {
        const std::optional<KeltoStamp> trashed = service.mover_->presentStamp(location);
        if (trashed && trashed->sameIdentity(item.candidate.tree->root)) {
            item.record.trashURL = location;
            item.record.state = KeltoRecordState::trashed;
            item.record.message = kelto::recordMessage::trashed;
            save(item);
        } else {
            item.record.state = KeltoRecordState::needsAttention;
            item.record.message = kelto::recordMessage::unconfirmed;
            save(item);
            item.stop = true;
        }
    }

    /// Settles a failed step by where the item is: a recorded Trash move keeps its state, an item
    /// that left staging otherwise needs attention, one that never reached staging failed, and a
    /// staged one is moved back (failed) or retained in staging. Clears Trash information a failed
    /// Trash move may have left, then saves the record; a failed save ends the run with its error.
    void settleFailure(Item& item, const ItemFailure& failure) REQUIRES(service.executor_) {
        KeltoRecord& record = item.record;
        const KeltoStamp& root = item.candidate.tree->root;
        const std::string& reason = failure.reason;
        // Where the item is decides what happens, not which step failed: it left staging only
        // when nothing is at the staged name or another object is. An entry that cannot be
        // examined may still be the item, so the move back is tried (and checks it itself).
        int lookup = 0;
        const std::optional<KeltoStamp> atStaged = service.mover_->presentStamp(record.stagedURL, &lookup);
        const bool absent = lookup == ENOENT || lookup == ENOTDIR;
        const bool inStaging = atStaged ? atStaged->sameIdentity(root) : !absent;
        if (record.state == KeltoRecordState::needsAttention) {
            // Saving the unconfirmed Trash move failed: it keeps its state and still stops the run.
            item.stop = true;
        } else if (record.state == KeltoRecordState::trashed) {
            // Saving the confirmed Trash move failed: the item is in the Trash; saved again below.
        } else if (!inStaging) {
            if (record.state == KeltoRecordState::staged) {
                // It left staging although the move to the Trash did not report success.
                record.state = KeltoRecordState::needsAttention;
                record.message = kelto::recordMessage::checkTrashPrefix + reason;
                // The Trash layer reports where an item went that it moved but could not flush.
                if (failure.trashLocation) {
                    const std::optional<KeltoStamp> there =
                        service.mover_->presentStamp(*failure.trashLocation);
                    if (there && there->sameIdentity(root)) {
                        record.trashURL = *failure.trashLocation;
                    }
                }
                item.stop = true;
            } else {
                // Still prepared: it never reached staging.
                record.state = KeltoRecordState::failed;
                record.message = reason;
            }
        } else {
            bool back = false;
            try {
                const KeltoStamp folder = service.mover_->stampOf(item.staging);
                service.mover_->anchoredMove(record.stagedURL, folder, item.candidate.url, root,
                                             {.destinationParent = *item.candidate.parent});
                back = true;
            } catch (const std::exception&) {
                // An uncommitted move has put it in its folder, only not flushed.
                back = currentFailure().kind == KeltoFailureKind::moveNotCommitted ||
                       service.mover_->arrived(record.stagedURL, item.candidate.url, root);
            }
            if (back) {
                record.state = KeltoRecordState::failed;
                // Only the staged-bundle check speaks of keeping the item in staging; it is
                // back in its folder now.
                record.message = failure.kind == KeltoFailureKind::stagedAppChanged
                                     ? kelto::recordMessage::stagedAppReturned
                                     : reason;
            } else {
                record.state = KeltoRecordState::staged;
                record.message = kelto::recordMessage::retainedInStaging;
                item.stop = true;
            }
        }
        if (item.trashAttempted) {
            // A move to the Trash that failed may have left the item's Trash information behind;
            // what cannot be cleared now, history clears when it settles the record.
            service.mover_->discardOrphanInfo(record.originalURL);
        }
        save(item);
    }
};

std::vector<KeltoRecord> KeltoService::execute(const Uuid& reviewID, const std::set<Uuid>& selected,
                                               bool allowPersonalData,
                                               const StorageCancellation& cancellation) {
    Lock lock(executor_);
    std::vector<KeltoCandidate> work = ExecutionRun::admit(*this, reviewID, selected, allowPersonalData);

    auto changing = beginChanging(KeltoFailureKind::reviewExpired);
    ExecutionRun run{*this, cancellation, journal_->load(), {}};
    run.service.executor_.assertHeld(); // the run's service is this one
    // Related data before the application bundles it belongs to; review order otherwise.
    std::stable_partition(work.begin(), work.end(), [](const KeltoCandidate& item) {
        return item.category != KeltoCategory::application;
    });
    if (run.journal.size() + work.size() > KeltoJournal::maxRecords) {
        throw KeltoFailure(KeltoFailureKind::runExceedsHistory);
    }
    run.operationID = Uuid::random();

    std::vector<KeltoRecord> results;
    for (const KeltoCandidate& candidate : work) {
        if (cancellation.isCancelled()) {
            break;
        }
        if (!candidate.tree || !candidate.parent) {
            continue;
        }
        ExecutionRun::Item item = run.prepare(candidate);
        run.move(item);
        results.push_back(item.record);
        if (item.stop) {
            break;
        }
    }

    review_.reset();
    return results;
}

} // namespace ostrel
