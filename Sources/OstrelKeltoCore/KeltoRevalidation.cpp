// The checks made just before an item is touched: the item itself and its owner.
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelKeltoCore/KeltoLocation.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"

namespace ostrel {

// The stamp decides between the two kinds of fingerprint; anything that is not a directory is
// handled as a single file.
KeltoTree KeltoService::fingerprint(Lock& lock, const Url& url, const StorageCancellation& cancellation) {
    const KeltoStamp stamp = stampOf(lock, url);
    if (!stamp.isDirectory()) {
        return KeltoTree::file(url);
    }
    try {
        // Other operations may run during the scan, so guarded state read before this call has to
        // be read again after it.
        return suspend(lock, KeltoSuspension::capture, [&] { return KeltoTree::capture(url, cancellation); });
    } catch (const KeltoFailure&) {
        // A scan cut short by the token reports an incomplete analysis; it was a cancellation.
        if (cancellation.isCancelled()) {
            throw CancellationError();
        }
        throw;
    }
}

// MARK: - The item

void KeltoService::revalidate(const KeltoCandidate& candidate, const StorageCancellation& cancellation) {
    Lock lock(executor_);
    revalidate(lock, candidate, cancellation);
}

// The checks run from cheap to expensive: flags and links, the parent's identity, the item's own
// stamp, the owner, and last the full contents. The first mismatch throws, so an item that has
// plainly changed costs no scan.
void KeltoService::revalidate(Lock& lock, const KeltoCandidate& candidate,
                              const StorageCancellation& cancellation) {
    // The fingerprint and the parent stamp are dereferenced below, so a candidate lacking either
    // is refused here.
    if (!candidate.selectable || candidate.category == KeltoCategory::retained || !candidate.tree ||
        !candidate.parent || !unlinked(lock, candidate.url)) {
        throw KeltoFailure(KeltoFailureKind::itemChanged);
    }
    const KeltoTree& reviewed = *candidate.tree;
    // The parent's times change with every entry made or removed in it; its identity may not.
    if (!stampOf(lock, candidate.url.deletingLastPathComponent()).sameIdentity(*candidate.parent)) {
        throw KeltoFailure(KeltoFailureKind::itemChanged);
    }
    if (stampOf(lock, candidate.url) != reviewed.root) {
        throw KeltoFailure(KeltoFailureKind::itemChanged);
    }
    // The owner is proved before the contents are read again.
    validateOwner(lock, candidate, std::nullopt, cancellation);
    // A folder's own stamp does not change when a file deeper inside is edited, so the digest of
    // the contents is needed too. The root is compared a second time because it may have changed
    // since the check above.
    const KeltoTree fresh = fingerprint(lock, candidate.url, cancellation);
    if (fresh.digest != reviewed.digest || fresh.root != reviewed.root) {
        throw KeltoFailure(KeltoFailureKind::filesChanged);
    }
}

// MARK: - The owner

void KeltoService::validateOwner(const KeltoCandidate& candidate, const std::optional<Url>& staged,
                                 const StorageCancellation& cancellation) {
    Lock lock(executor_);
    validateOwner(lock, candidate, staged, cancellation);
}

// The proof depends on what the candidate carries: an owner is inspected again, else a remembered
// application is proved gone, else a project is checked. Returning normally is the proof; every
// refusal is thrown.
void KeltoService::validateOwner(Lock& lock, const KeltoCandidate& candidate,
                                 const std::optional<Url>& staged, const StorageCancellation& cancellation) {
    if (!candidate.owner) {
        if (candidate.orphan) {
            validateOrphan(lock, candidate, *candidate.orphan, cancellation);
            return;
        }
        if (!candidate.project) {
            throw KeltoFailure(KeltoFailureKind::ownerUnverified);
        }
        // A generated project folder: the project is quiet and its manifest unchanged.
        const Url& project = *candidate.project;
        const std::string name = candidate.url.lastPathComponent();
        if (!candidate.projectManifest) {
            throw KeltoFailure(KeltoFailureKind::projectChanged);
        }
        // Any name but ".build" is paired with "package.json" here; the test further down refuses
        // names other than the two expected folders.
        const Url manifest = project.appending(name == ".build" ? "Package.swift" : "package.json");
        if (!unlinked(lock, manifest) || stampOf(lock, manifest) != *candidate.projectManifest) {
            throw KeltoFailure(KeltoFailureKind::projectChanged);
        }
        // The item must sit directly in the project: "/p/node_modules" passes for project "/p",
        // "/p/sub/node_modules" does not.
        if (activity_().blocksProject(project) || candidate.category != KeltoCategory::developer ||
            (name != ".build" && name != "node_modules") ||
            candidate.url.deletingLastPathComponent().path() != project.path()) {
            throw KeltoFailure(KeltoFailureKind::projectChanged);
        }
        return;
    }

    const KeltoApplication& owner = *candidate.owner;
    // Only the bundle itself takes this branch. For other categories a staged location changes
    // nothing, and the owner is inspected at its usual place below.
    if (candidate.category == KeltoCategory::application && staged) {
        // The bundle sits in staging: it is the reviewed one, nothing runs from either place and
        // nothing took its place.
        const KeltoActivity activity = activity_();
        // Both paths are asked about, since a process may be known by the place it was started
        // from or by the bundle's present one.
        if (activity.blocksApp(owner.url, owner.identifier) ||
            activity.blocksApp(*staged, owner.identifier)) {
            throw KeltoFailure(KeltoFailureKind::stagedAppChanged);
        }
        if (presentStamp(lock, owner.url)) {
            throw KeltoFailure(KeltoFailureKind::stagedAppChanged);
        }
        // Renaming a bundle leaves the files inside it untouched, so the information file must
        // still carry the reviewed stamp under the staged path.
        if (stampOf(lock, staged->appendingPath(owner.infoRelativePath)) != owner.infoStamp) {
            throw KeltoFailure(KeltoFailureKind::stagedAppChanged);
        }
        // Two absent signatures compare equal: a bundle reviewed without one passes only while it
        // still has none.
        if (signature_(*staged, owner.identifier) != owner.signature) {
            throw KeltoFailure(KeltoFailureKind::stagedAppChanged);
        }
        return;
    }

    // The inspection reads through the service's system-call table, as the stamps above do.
    KeltoInspectReads reads;
    reads.calls = calls_;
    const KeltoApplication fresh =
        KeltoInspect::application(owner.url, scope_, activity_(), signature_, groups_, reads);
    // Any single difference refuses. A running owner is refused even when everything else matches.
    if (fresh.running || fresh.stamp != owner.stamp || fresh.infoStamp != owner.infoStamp ||
        fresh.identifier != owner.identifier || fresh.signature != owner.signature ||
        fresh.infoRelativePath != owner.infoRelativePath) {
        throw KeltoFailure(KeltoFailureKind::applicationChangedOrRunning);
    }
    if (candidate.category == KeltoCategory::application) {
        if (candidate.url.path() != owner.url.path()) {
            throw KeltoFailure(KeltoFailureKind::applicationPathChanged);
        }
        return;
    }

    // The inventory is taken afresh because another application may have come to share the
    // identifier since the review. It is not remembered: a check must not rewrite the observation
    // file.
    const KeltoCatalog inventory = applications(lock, {.remember = false}, cancellation);
    if (relatedBlock(fresh, inventory)) {
        throw KeltoFailure(KeltoFailureKind::ownershipChanged);
    }
    // The permitted locations are worked out again from the identifier, so the candidate's own
    // category and path are not enough by themselves.
    if (KeltoLocation::removableAt(owner.identifier, candidate.category, scope_.home, candidate.url)) {
        return;
    }
    throw KeltoFailure(KeltoFailureKind::outsideIdentifierLocations);
}

} // namespace ostrel
