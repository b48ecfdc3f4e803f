// The recovery history: the journal newest first, interrupted records settled, and restore of a
// staged or trashed item to its original folder.
#include "OstrelKeltoCore/KeltoAnchoredMove.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelKeltoCore/KeltoLocation.hpp"
#include "OstrelKeltoCore/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "OstrelPlatform/Text.hpp"
#include "OstrelPlatform/Trash.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string_view>

namespace ostrel {
namespace {

/// The name without `suffix` when it ends with it and that leaves a valid identifier.
bool identifierWith(std::string_view name, std::string_view suffix) {
    return name.ends_with(suffix) &&
           KeltoInspect::validIdentifier(name.substr(0, name.size() - suffix.size()));
}

/// Removes the Trash information an interrupted move of the record's item left without its item.
/// The information names the item's original place; earlier versions named its staging folder.
void discardInterruptedInfo(const platform::Trash& trash, const KeltoRecord& record) {
    for (const Url* recorded : {&record.originalURL, &record.stagedURL}) {
        try {
            (void)trash.discardOrphanInfo(*recorded);
        } catch (const std::exception&) {
            // The listing is still right; the entry is left for the next look.
        }
    }
}

} // namespace

// MARK: - History

std::vector<KeltoRecord> KeltoService::history() {
    Lock lock(executor_);
    return history(lock);
}

std::vector<KeltoRecord> KeltoService::history(Lock& lock) {
    std::vector<KeltoRecord> records = loadJournal(lock);
    if (!changing_) {
        // No run is active: a prepared or staged record is what an interrupted run left; it is
        // settled by where its item is now.
        const platform::Trash trash(scope_.trash, calls_);
        bool settled = false;
        for (KeltoRecord& record : records) {
            if (record.state == KeltoRecordState::trashed) {
                settled = settleRestored(lock, trash, record) || settled;
                continue;
            }
            if (record.state == KeltoRecordState::restored) {
                forgetRestoredInfo(lock, trash, record);
                continue;
            }
            if (record.state != KeltoRecordState::prepared && record.state != KeltoRecordState::staged) {
                continue;
            }
            const KeltoRecord before = record;
            int stagedLookup = 0;
            int originalLookup = 0;
            const std::optional<KeltoStamp> staged = presentStamp(lock, record.stagedURL, &stagedLookup);
            const std::optional<KeltoStamp> original =
                presentStamp(lock, record.originalURL, &originalLookup);
            auto unknown = [](int lookup) { return lookup != 0 && lookup != ENOENT && lookup != ENOTDIR; };
            if (staged && staged->sameIdentity(record.tree.root)) {
                record.state = KeltoRecordState::staged;
                record.message = "Interrupted operation. Restore this item to its original folder.";
            } else if (original && original->sameIdentity(record.tree.root)) {
                record.state = KeltoRecordState::failed;
                record.message = "Original item is still in place. Nothing was removed.";
            } else if (unknown(stagedLookup) || unknown(originalLookup)) {
                // A place that cannot be examined now may hold the item: settled at a later look.
                continue;
            } else if (const std::optional<Url> location = trashedLocation(lock, trash, record)) {
                // The run ended after the move into the Trash and before its record was saved.
                record.trashURL = *location;
                record.state = KeltoRecordState::trashed;
                record.message = "Moved to Trash. Space is released only when Trash is emptied separately.";
            } else {
                record.state = KeltoRecordState::needsAttention;
                record.message =
                    "Operation was interrupted. Check the recorded location and Trash in Finder.";
            }
            // A run ended between writing the item's Trash information and moving it there leaves
            // information without its item; the desktop's Trash would list a broken entry.
            discardInterruptedInfo(trash, record);
            settled = settled || record != before;
        }
        if (settled) {
            saveJournal(lock, records);
        }
    }
    std::reverse(records.begin(), records.end());
    return records;
}

std::optional<Url> KeltoService::trashedLocation(Lock& lock, const platform::Trash& trash,
                                                 const KeltoRecord& record) {
    // Entries whose information names the item (its original place, or its staging folder as
    // earlier versions wrote) and that are the moved object itself. Only a single one is taken:
    // two would leave it to the user to tell them apart.
    std::vector<Url> named;
    for (const Url* recorded : {&record.originalURL, &record.stagedURL}) {
        try {
            for (Url& location : trash.locationsRecording(*recorded)) {
                if (std::find(named.begin(), named.end(), location) == named.end()) {
                    named.push_back(std::move(location));
                }
            }
        } catch (const std::exception&) {
            return std::nullopt; // the Trash cannot be listed: nothing is claimed
        }
    }
    std::optional<Url> found;
    for (const Url& location : named) {
        const std::optional<KeltoStamp> there = presentStamp(lock, location);
        if (there && there->sameIdentity(record.tree.root)) {
            if (found) {
                return std::nullopt;
            }
            found = location;
        }
    }
    return found;
}

bool KeltoService::settleRestored(Lock& lock, const platform::Trash& trash, KeltoRecord& record) {
    // A restore that ended between moving the item back and saving its record leaves it trashed
    // with its item back in place. Settled only when the Trash entry is surely gone and what is at
    // the original path is the moved entry itself: its identity, and the mode, size and
    // modification time a move keeps (a new entry that got the freed inode number differs there).
    if (!record.trashURL) {
        return false;
    }
    int lookup = 0;
    if (presentStamp(lock, *record.trashURL, &lookup) || (lookup != ENOENT && lookup != ENOTDIR)) {
        return false;
    }
    const KeltoStamp& root = record.tree.root;
    const std::optional<KeltoStamp> original = presentStamp(lock, record.originalURL);
    if (!original || !original->sameIdentity(root) || original->mode != root.mode ||
        original->size != root.size || original->msec != root.msec || original->mnsec != root.mnsec) {
        return false;
    }
    record.state = KeltoRecordState::restored;
    record.message = "Restored to its original folder.";
    forgetRestoredInfo(lock, trash, record);
    return true;
}

void KeltoService::forgetRestoredInfo(Lock& lock, const platform::Trash& trash, const KeltoRecord& record) {
    // The information of an item restored from the Trash, when removing it failed or the restore
    // ended first; one look per record while there is nothing to remove. Only information that
    // names the place the item was trashed from is removed: another program may be trashing
    // something of the same name right now, and writes its information first.
    if (!record.trashURL ||
        record.trashURL->deletingLastPathComponent().path() != trash.filesFolder().path()) {
        return;
    }
    const Url info = trash.infoFolder().appending(record.trashURL->lastPathComponent() + ".trashinfo");
    if (!presentStamp(lock, info)) {
        return;
    }
    discardInterruptedInfo(trash, record);
}

// MARK: - Restore

bool KeltoService::allowedRestore(const KeltoRecord& record) {
    Lock lock(executor_);
    return allowedRestore(lock, record);
}

bool KeltoService::allowedRestore(Lock& lock, const KeltoRecord& record) const {
    const Url original = record.originalURL.standardized();
    const Url parent = original.deletingLastPathComponent();
    if (!original.isFile() || !unlinked(lock, parent) || original.path() == scope_.selfApp.path()) {
        return false;
    }
    const std::string name = original.lastPathComponent();
    const Url library = scope_.home.appending("Library");
    switch (record.category) {
    case KeltoCategory::application: {
        if (platform::asciiLowercased(original.pathExtension()) != "app") {
            return false;
        }
        const bool inside =
            std::any_of(scope_.applications.begin(), scope_.applications.end(), [&](const Url& root) {
                return keltoContains(root.path(), original.path()) && original.path() != root.path();
            });
        const std::vector<std::string> components = parent.pathComponents();
        return inside && std::none_of(components.begin(), components.end(), [](const std::string& component) {
                   return platform::asciiLowercased(component).ends_with(".app");
               });
    }
    case KeltoCategory::cache:
        return KeltoInspect::validIdentifier(name) && parent.path() == library.appending("Caches").path();
    case KeltoCategory::log:
        return KeltoInspect::validIdentifier(name) && parent.path() == library.appending("Logs").path();
    case KeltoCategory::preferences:
        return identifierWith(name, ".plist") && parent.path() == library.appending("Preferences").path();
    case KeltoCategory::savedState:
        return identifierWith(name, ".savedState") &&
               parent.path() == library.appending("Saved Application State").path();
    case KeltoCategory::developer:
        return (name == ".build" || name == "node_modules") && KeltoInspect::allowedProject(parent, scope_);
    case KeltoCategory::support:
    case KeltoCategory::webData:
    case KeltoCategory::cookie: {
        std::string identifier = name;
        if (record.category == KeltoCategory::cookie && identifier.ends_with(".binarycookies")) {
            identifier.resize(identifier.size() - std::string_view(".binarycookies").size());
        }
        return KeltoLocation::removableAt(identifier, record.category, scope_.home, original);
    }
    case KeltoCategory::retained:
    case KeltoCategory::container:
    case KeltoCategory::groupContainer:
    case KeltoCategory::scripts:
    case KeltoCategory::launchAgent:
        return false;
    }
    return false;
}

KeltoRecord KeltoService::restore(const Uuid& id) {
    Lock lock(executor_);
    return restore(lock, id);
}

KeltoRecord KeltoService::restore(Lock& lock, const Uuid& id) {
    auto changing = beginChanging(lock, KeltoFailureKind::busy);
    std::vector<KeltoRecord> journal = loadJournal(lock);
    const auto found =
        std::find_if(journal.begin(), journal.end(), [&](const KeltoRecord& r) { return r.id == id; });
    if (found == journal.end() || !found->canRestore()) {
        throw KeltoFailure(KeltoFailureKind::restoreUnavailable);
    }
    const std::size_t index = static_cast<std::size_t>(found - journal.begin());
    KeltoRecord record = *found;
    const bool fromTrash = record.state == KeltoRecordState::trashed;
    const KeltoStamp& root = record.tree.root;

    if (!allowedRestore(lock, record)) {
        throw KeltoFailure(KeltoFailureKind::restoreRefused);
    }
    const std::optional<Url> source = fromTrash ? record.trashURL : std::optional<Url>(record.stagedURL);
    if (!source || !unlinked(lock, *source)) {
        throw KeltoFailure(KeltoFailureKind::restoreRefused);
    }
    const std::optional<KeltoStamp> sourceStamp = presentStamp(lock, *source);
    if (!sourceStamp || !sourceStamp->sameIdentity(root)) {
        throw KeltoFailure(KeltoFailureKind::restoreRefused);
    }
    if (presentStamp(lock, record.originalURL)) {
        throw KeltoFailure(KeltoFailureKind::restoreRefused);
    }
    if (!stampOf(lock, record.originalURL.deletingLastPathComponent()).sameIdentity(record.originalParent)) {
        throw KeltoFailure(KeltoFailureKind::restoreRefused);
    }

    // The contents are proved again with a token nothing cancels: a restore runs to its end.
    const KeltoTree fresh = fingerprint(lock, *source, StorageCancellation::never());
    if (fresh.digest != record.tree.digest) {
        throw KeltoFailure(KeltoFailureKind::recoveryItemChanged);
    }

    const KeltoStamp sourceParent = stampOf(lock, source->deletingLastPathComponent());
    try {
        anchoredMove(lock, *source, sourceParent, record.originalURL, *sourceStamp,
                     {.wholeStamp = true, .destinationParent = record.originalParent});
    } catch (const KeltoFailure& failure) {
        // Moved back and verified when only the flush of its folders failed; a move that reported
        // another failure after the rename has still put the item back.
        if (failure.kind() != KeltoFailureKind::moveNotCommitted) {
            const std::optional<KeltoStamp> original = presentStamp(lock, record.originalURL);
            const std::optional<KeltoStamp> left = presentStamp(lock, *source);
            if (!original || !original->sameIdentity(root) || (left && left->sameIdentity(root))) {
                throw;
            }
        }
    }
    if (fromTrash) {
        // The item is back; its Trash information would now be an entry without its item.
        try {
            (void)platform::Trash(scope_.trash, calls_).forgetInfo(*source);
        } catch (const std::exception&) {
        }
    }

    record.state = KeltoRecordState::restored;
    record.message = "Restored to its original folder.";
    journal[index] = record;
    saveJournal(lock, journal);
    return record;
}

} // namespace ostrel
