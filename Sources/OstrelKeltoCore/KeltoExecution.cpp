// The reviewed execution: the checked items of the pending review, one at a time, through private
// staging folders into the Trash under the recovery journal.
#include "OstrelKeltoCore/KeltoAnchoredMove.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoJournal.hpp"
#include "OstrelKeltoCore/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/Folders.hpp"
#include "OstrelPlatform/Trash.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace ostrel {
namespace {

constexpr const char* stagedMessage = "Original is safely staged for verification.";
constexpr const char* trashedMessage =
    "Moved to Trash. Space is released only when Trash is emptied separately.";
constexpr const char* unconfirmed = "macOS did not confirm the moved item. Check Trash in Finder.";
constexpr const char* retainedInStaging = "Original destination is unavailable. Item is retained in recovery "
                                          "staging; restore it or reveal it in Finder.";
constexpr const char* stagedAppReturned =
    "The application was restarted, replaced or changed. It was moved back to its original folder.";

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

std::vector<KeltoRecord> KeltoService::execute(const Uuid& reviewID, const std::set<Uuid>& selected,
                                               bool allowPersonalData,
                                               const StorageCancellation& cancellation) {
    Lock lock(executor_);

    // Admission: every refusal comes before anything is touched.
    if (changing_ || !review_ || review_->id != reviewID ||
        now(lock).timeIntervalSince(review_->created) >= reviewLifetime || selected.empty() ||
        selected.size() > runItems) {
        throw KeltoFailure(KeltoFailureKind::reviewExpired);
    }
    const KeltoReview review = *review_;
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

    auto changing = beginChanging(lock, KeltoFailureKind::reviewExpired);
    std::vector<KeltoRecord> journal = loadJournal(lock);
    // Related data before the application bundles it belongs to; review order otherwise.
    std::stable_partition(work.begin(), work.end(), [](const KeltoCandidate& item) {
        return item.category != KeltoCategory::application;
    });
    if (journal.size() + work.size() > KeltoJournal::maxRecords) {
        throw KeltoFailure(KeltoFailureKind::runExceedsHistory);
    }
    const Uuid operationID = Uuid::random();

    std::vector<KeltoRecord> results;
    for (const KeltoCandidate& item : work) {
        if (cancellation.isCancelled()) {
            break;
        }
        if (!item.tree || !item.parent) {
            continue;
        }
        const KeltoTree& reviewed = *item.tree;
        const std::string stagingName = Uuid::random().string();
        const Url staging = scope_.state.appending("Staging").appending(stagingName);

        KeltoRecord record;
        record.id = Uuid::random();
        record.operationID = operationID;
        record.originalURL = item.url;
        record.appName = item.appName;
        record.category = item.category;
        record.bytes = item.bytes;
        record.created = now(lock);
        record.state = KeltoRecordState::prepared;
        record.message = "Preparing";
        record.stagedURL = staging.appending(item.url.lastPathComponent());
        record.originalParent = *item.parent;
        record.tree = reviewed;
        // The record is on disk before the item is touched; a failed save ends the run here.
        journal.push_back(record);
        const std::size_t index = journal.size() - 1;
        saveJournal(lock, journal);

        // A journal that could not be saved (or committed) is no ground for moving more: the item
        // in hand is settled and recorded, and the run ends after it.
        bool stop = false;
        bool trashAttempted = false;
        auto save = [&] {
            journal[index] = record;
            try {
                saveJournal(lock, journal);
            } catch (...) {
                stop = true;
                throw;
            }
        };

        try {
            revalidate(lock, item, cancellation);
            if (cancellation.isCancelled()) {
                throw CancellationError();
            }

            // A private folder of its own for this item, beside the journal.
            {
                platform::Descriptor state;
                platform::Descriptor stagingRoot;
                platform::Descriptor folder;
                bool created = false;
                int error = platform::openFolder(*calls_, scope_.state, state);
                if (error == 0) {
                    error = platform::ensureFolderAt(*calls_, state.get(), "Staging", 0700, stagingRoot);
                    platform::FileStatus entry;
                    if (error != 0 &&
                        calls_->fstatat(state.get(), "Staging", AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                                        entry) == 0 &&
                        entry.isLink()) {
                        // Staging through a link could put the item anywhere: it stays where it is.
                        throw KeltoFailure(KeltoFailureKind::stagingRefused);
                    }
                }
                if (error == 0) {
                    error = platform::ensureFolderAt(*calls_, stagingRoot.get(), stagingName, 0700, folder,
                                                     platform::ExistingLinks::refuse, &created);
                }
                if (error == 0 && !created) {
                    error = EEXIST;
                }
                if (error != 0) {
                    throw SystemError(error);
                }
            }
            if (!unlinked(lock, staging) || stampOf(lock, staging).device != reviewed.root.device) {
                throw KeltoFailure(KeltoFailureKind::stagingRefused);
            }

            anchoredMove(lock, item.url, *item.parent, record.stagedURL, reviewed.root, true, std::nullopt);
            record.state = KeltoRecordState::staged;
            record.message = stagedMessage;
            save();

            const KeltoTree staged = fingerprint(lock, record.stagedURL, cancellation);
            if (!staged.root.sameIdentity(reviewed.root) || staged.digest != reviewed.digest ||
                cancellation.isCancelled()) {
                throw KeltoFailure(KeltoFailureKind::stagedContentsChanged);
            }
            validateOwner(lock, item, record.stagedURL, cancellation);

            const KeltoActivity activity = activity_();
            bool inUse = !activity.available;
            for (const std::string& executable : activity.executables) {
                if ((item.owner && keltoContains(item.owner->url.path(), executable)) ||
                    keltoContains(record.stagedURL.path(), executable)) {
                    inUse = true;
                }
            }
            if (item.project && activity.blocksProject(*item.project)) {
                inUse = true;
            }
            if (inUse) {
                throw KeltoFailure(KeltoFailureKind::itemInUse);
            }

            trashAttempted = true;
            // The Trash names where the user had the item, not the private folder it leaves.
            const Url location = moveToTrash(lock, record.stagedURL, record.originalURL);
            const std::optional<KeltoStamp> trashed = presentStamp(lock, location);
            if (trashed && trashed->sameIdentity(reviewed.root)) {
                record.trashURL = location;
                record.state = KeltoRecordState::trashed;
                record.message = trashedMessage;
                save();
            } else {
                record.state = KeltoRecordState::needsAttention;
                record.message = unconfirmed;
                save();
                stop = true;
            }
        } catch (const std::exception&) {
            const ItemFailure failure = currentFailure();
            const std::string& reason = failure.reason;
            // Where the item is decides what happens, not which step failed: it left staging only
            // when nothing is at the staged name or another object is. An entry that cannot be
            // examined may still be the item, so the move back is tried (and checks it itself).
            int lookup = 0;
            const std::optional<KeltoStamp> atStaged = presentStamp(lock, record.stagedURL, &lookup);
            const bool absent = lookup == ENOENT || lookup == ENOTDIR;
            const bool inStaging = atStaged ? atStaged->sameIdentity(reviewed.root) : !absent;
            if (record.state == KeltoRecordState::needsAttention) {
                // Saving the unconfirmed Trash move failed: it keeps its state and still stops the run.
                stop = true;
            } else if (record.state == KeltoRecordState::trashed) {
                // Saving the confirmed Trash move failed: the item is in the Trash; saved again below.
            } else if (!inStaging) {
                if (record.state == KeltoRecordState::staged) {
                    // It left staging although the move to the Trash did not report success.
                    record.state = KeltoRecordState::needsAttention;
                    record.message = "Check Trash in Finder. " + reason;
                    // The Trash layer reports where an item went that it moved but could not flush.
                    if (failure.trashLocation) {
                        const std::optional<KeltoStamp> there = presentStamp(lock, *failure.trashLocation);
                        if (there && there->sameIdentity(reviewed.root)) {
                            record.trashURL = *failure.trashLocation;
                        }
                    }
                    stop = true;
                } else {
                    // Still prepared: it never reached staging.
                    record.state = KeltoRecordState::failed;
                    record.message = reason;
                }
            } else {
                bool back = false;
                try {
                    const KeltoStamp folder = stampOf(lock, staging);
                    anchoredMove(lock, record.stagedURL, folder, item.url, reviewed.root, false,
                                 *item.parent);
                    back = true;
                } catch (const std::exception&) {
                    if (currentFailure().kind == KeltoFailureKind::moveNotCommitted) {
                        back = true; // it is in its folder, only not flushed
                    } else {
                        // A move that reported a failure after the rename has still put it back.
                        const std::optional<KeltoStamp> original = presentStamp(lock, item.url);
                        const std::optional<KeltoStamp> left = presentStamp(lock, record.stagedURL);
                        back = original && original->sameIdentity(reviewed.root) &&
                               !(left && left->sameIdentity(reviewed.root));
                    }
                }
                if (back) {
                    record.state = KeltoRecordState::failed;
                    // Only the staged-bundle check speaks of keeping the item in staging; it is
                    // back in its folder now.
                    record.message =
                        failure.kind == KeltoFailureKind::stagedAppChanged ? stagedAppReturned : reason;
                } else {
                    record.state = KeltoRecordState::staged;
                    record.message = retainedInStaging;
                    stop = true;
                }
            }
            if (trashAttempted) {
                // A move to the Trash that failed may have left the item's Trash information behind.
                try {
                    (void)platform::Trash(scope_.trash, calls_).discardOrphanInfo(record.originalURL);
                } catch (const std::exception&) {
                    // History clears it when it settles the record.
                }
            }
            // A failed save here ends the run with its error.
            save();
        }
        results.push_back(record);
        if (stop) {
            break;
        }
    }

    review_.reset();
    return results;
}

} // namespace ostrel
