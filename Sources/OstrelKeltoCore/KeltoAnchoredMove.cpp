// The one way the service moves an entry, and the reads of the moving code, all through the
// service's system-call table.
#include "OstrelKeltoCore/KeltoAnchoredMove.hpp"

#include "OstrelKeltoCore/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelPlatform/Folders.hpp"

#include <fcntl.h>
#include <stdio.h>

namespace ostrel {
namespace {

constexpr int noFollow = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

/// A name that stays in its folder: not empty, ".", ".." or "/", and without "/" or NUL.
bool singleName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

// MARK: - Reads through the table

KeltoStamp KeltoService::stampOf(Lock& lock, const Url& url) const {
    if (auto stamp = presentStamp(lock, url)) {
        return *stamp;
    }
    throw KeltoFailure(KeltoFailureKind::itemUnavailable);
}

std::optional<KeltoStamp> KeltoService::presentStamp(Lock&, const Url& url, int* error) const {
    return KeltoStamp::lookup(url, *calls_, error);
}

bool KeltoService::unlinked(Lock&, const Url& url) const {
    return keltoUnlinked(url, *calls_);
}

// MARK: - The anchored move

void KeltoService::anchoredMove(const Url& from, const KeltoStamp& parent, const Url& to,
                                const KeltoStamp& expected, bool strict,
                                const std::optional<KeltoStamp>& destinationParent) {
    Lock lock(executor_);
    anchoredMove(lock, from, parent, to, expected,
                 {.wholeStamp = strict, .destinationParent = destinationParent});
}

void KeltoService::anchoredMove(Lock& lock, const Url& from, const KeltoStamp& parent, const Url& to,
                                const KeltoStamp& expected, const MoveChecks& checks) {
    const auto& [strict, destinationParent] = checks;
    const platform::SystemCalls& calls = *calls_;
    const Url fromParent = from.deletingLastPathComponent();
    const Url toParent = to.deletingLastPathComponent();
    if (!unlinked(lock, fromParent) || !unlinked(lock, toParent)) {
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

} // namespace ostrel
