#include "Service/Mover.hpp"

#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelPlatform/Folders.hpp"
#include "Service/KeltoAnchoredMove.hpp"
#include "Service/KeltoRecordMessages.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <stdio.h>
#include <utility>

namespace ostrel::kelto {
namespace {

constexpr int noFollow = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

/// A name that stays in its folder: not empty, ".", ".." or "/", and without "/" or NUL.
bool singleName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

Mover::Mover(const Facilities& facilities, const KeltoService::TrashMove& trash)
    : calls_(facilities.calls), trash_(trash), layer_(facilities.scope.trash, facilities.calls) {}

// MARK: - Reads through the table

KeltoStamp Mover::stampOf(const Url& url) const {
    if (auto stamp = presentStamp(url)) {
        return *stamp;
    }
    throw KeltoFailure(KeltoFailureKind::itemUnavailable);
}

std::optional<KeltoStamp> Mover::presentStamp(const Url& url, int* error) const {
    return KeltoStamp::lookup(url, *calls_, error);
}

bool Mover::unlinked(const Url& url) const {
    return keltoUnlinked(url, *calls_);
}

bool Mover::arrived(const Url& from, const Url& to, const KeltoStamp& root) const {
    const std::optional<KeltoStamp> there = presentStamp(to);
    const std::optional<KeltoStamp> left = presentStamp(from);
    return there && there->sameIdentity(root) && !(left && left->sameIdentity(root));
}

// MARK: - The anchored move

void Mover::anchoredMove(const Url& from, const KeltoStamp& parent, const Url& to, const KeltoStamp& expected,
                         const MoveChecks& checks) const {
    const auto& [strict, destinationParent] = checks;
    const platform::SystemCalls& calls = *calls_;
    const Url fromParent = from.deletingLastPathComponent();
    const Url toParent = to.deletingLastPathComponent();
    if (!unlinked(fromParent) || !unlinked(toParent)) {
        throw KeltoFailure(KeltoFailureKind::parentBecameLink);
    }

    // Read-only folder descriptors: Linux has no search-only open that can still be flushed.
    platform::Descriptor source;
    if (platform::openFolder(calls, fromParent, source) != 0) {
        throw KeltoFailure(KeltoFailureKind::originalParentUnavailable);
    }
    platform::Descriptor destination;
    if (platform::openFolder(calls, toParent, destination) != 0) {
        throw KeltoFailure(KeltoFailureKind::destinationParentUnavailable);
    }

    // Every look-up from here on is relative to the two descriptors, so a folder swapped in on
    // either path cannot redirect the move.
    const std::string name = from.lastPathComponent();
    const std::string target = to.lastPathComponent();
    if (!singleName(name) || !singleName(target)) {
        throw KeltoFailure(KeltoFailureKind::moveSourceChanged);
    }
    platform::FileStatus status;
    if (calls.fstat(source.get(), status) != 0 || !KeltoStamp::from(status).sameIdentity(parent)) {
        throw KeltoFailure(KeltoFailureKind::moveSourceChanged);
    }
    if (calls.fstat(destination.get(), status) != 0 ||
        (destinationParent && !KeltoStamp::from(status).sameIdentity(*destinationParent))) {
        throw KeltoFailure(KeltoFailureKind::moveSourceChanged);
    }
    if (calls.fstatat(source.get(), name.c_str(), noFollow, status) != 0 || status.isLink()) {
        throw KeltoFailure(KeltoFailureKind::moveSourceChanged);
    }
    const KeltoStamp found = KeltoStamp::from(status);
    if (strict ? found != expected : !found.sameIdentity(expected)) {
        throw KeltoFailure(KeltoFailureKind::moveSourceChanged);
    }

    // Exclusive: an entry at the destination name stays as it is. EINVAL (a file system without
    // the flag) and EXDEV are refusals like any other; the entry is never copied.
    if (calls.renameat2(source.get(), name.c_str(), destination.get(), target.c_str(), RENAME_NOREPLACE) !=
        0) {
        throw KeltoFailure(KeltoFailureKind::destinationOccupied);
    }

    if (calls.fstatat(destination.get(), target.c_str(), noFollow, status) != 0 ||
        !KeltoStamp::from(status).sameIdentity(expected)) {
        throw KeltoFailure(KeltoFailureKind::movedObjectChanged);
    }
    // Both entries are made durable before the journal records the new place.
    const int flushedDestination = calls.fsync(destination.get());
    const int flushedSource = calls.fsync(source.get());
    if (flushedDestination != 0 || flushedSource != 0) {
        throw KeltoMoveCommitError();
    }
}

// MARK: - The Trash

Url Mover::moveToTrash(const Url& item, const Url& origin) const {
    std::optional<Url> location = trash_(item, origin);
    if (!location) {
        throw KeltoFailure(KeltoFailureKind::trashLocationMissing);
    }
    return *location;
}

std::optional<Url> Mover::trashedLocation(const KeltoRecord& record) const {
    // Entries whose information names the item (its original place, or its staging folder as
    // earlier versions wrote) and that are the moved object itself. Only a single one is taken:
    // two would leave it to the user to tell them apart.
    std::vector<Url> named;
    for (const Url* recorded : {&record.originalURL, &record.stagedURL}) {
        try {
            for (Url& location : layer_.locationsRecording(*recorded)) {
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
        const std::optional<KeltoStamp> there = presentStamp(location);
        if (there && there->sameIdentity(record.tree.root)) {
            if (found) {
                return std::nullopt;
            }
            found = location;
        }
    }
    return found;
}

bool Mover::settleRestored(KeltoRecord& record) const {
    // A restore that ended between moving the item back and saving its record leaves it trashed
    // with its item back in place. Settled only when the Trash entry is surely gone and what is at
    // the original path is the moved entry itself: its identity, and the mode, size and
    // modification time a move keeps (a new entry that got the freed inode number differs there).
    if (!record.trashURL) {
        return false;
    }
    int lookup = 0;
    if (presentStamp(*record.trashURL, &lookup) || (lookup != ENOENT && lookup != ENOTDIR)) {
        return false;
    }
    const KeltoStamp& root = record.tree.root;
    const std::optional<KeltoStamp> original = presentStamp(record.originalURL);
    if (!original || !original->sameIdentity(root) || original->mode != root.mode ||
        original->size != root.size || original->msec != root.msec || original->mnsec != root.mnsec) {
        return false;
    }
    record.state = KeltoRecordState::restored;
    record.message = recordMessage::restored;
    forgetRestoredInfo(record);
    return true;
}

void Mover::forgetRestoredInfo(const KeltoRecord& record) const {
    // The information of an item restored from the Trash, when removing it failed or the restore
    // ended first; one look per record while there is nothing to remove. Only information that
    // names the place the item was trashed from is removed: another program may be trashing
    // something of the same name right now, and writes its information first.
    if (!record.trashURL ||
        record.trashURL->deletingLastPathComponent().path() != layer_.filesFolder().path()) {
        return;
    }
    const Url info = layer_.infoFolder().appending(record.trashURL->lastPathComponent() + ".trashinfo");
    if (!presentStamp(info)) {
        return;
    }
    discardInterruptedInfo(record);
}

void Mover::discardInterruptedInfo(const KeltoRecord& record) const {
    for (const Url* recorded : {&record.originalURL, &record.stagedURL}) {
        try {
            (void)layer_.discardOrphanInfo(*recorded);
        } catch (const std::exception&) {
            // The listing is still right; the entry is left for the next look.
        }
    }
}

void Mover::forgetInfo(const Url& trashed) const {
    try {
        (void)layer_.forgetInfo(trashed);
    } catch (const std::exception&) {
        // History clears it when it looks at the restored record.
    }
}

void Mover::discardOrphanInfo(const Url& original) const {
    try {
        (void)layer_.discardOrphanInfo(original);
    } catch (const std::exception&) {
        // History clears it when it settles the record.
    }
}

} // namespace ostrel::kelto
