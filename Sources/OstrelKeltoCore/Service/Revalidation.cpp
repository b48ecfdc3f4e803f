/*
 * Decides by throwing: a proof that holds returns normally, and the first mismatch ends the check
 * with a failure. An item's checks run from cheap to costly, with path and stamp comparisons
 * first, then the owner, and a full read of the contents last. The owner proof splits by what
 * vouches for the item: a remembered application that is gone, a project folder, or an installed
 * application. Reads go through the mover, the shared call table and the activity and signature
 * callbacks, and nothing is cached between calls.
 */
#include "Service/Revalidation.hpp"

#include "Inspection/KeltoLocation.hpp"
#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelPlatform/Text.hpp"
#include "Service/Inventory.hpp"
#include "Service/JournalStore.hpp"
#include "Service/Mover.hpp"

#include <algorithm>

namespace ostrel::kelto {

// Apart from the call table, which is shared, the members are references, so what they refer to
// must outlive this object.
Revalidation::Revalidation(const Facilities& facilities, const Mover& mover, JournalStore& journal,
                           const Inventory& inventory, ServiceContext& context)
    : scope_(facilities.scope), calls_(facilities.calls), activity_(facilities.activity),
      signature_(facilities.signature), groups_(facilities.groups), mover_(mover), journal_(journal),
      inventory_(inventory), context_(context) {}

// MARK: - The fingerprint

KeltoTree Revalidation::fingerprint(const Url& url, const StorageCancellation& cancellation) {
    // This read and the single-file branch sit outside the try, so a failure there stays as it is
    // even when the token is set.
    const KeltoStamp stamp = mover_.stampOf(url);
    if (!stamp.isDirectory()) {
        return KeltoTree::file(url);
    }
    try {
        // Other service work may run while the executor is released, so state read before this
        // call can be out of date after it.
        return context_.suspended(KeltoSuspension::capture,
                                  [&] { return KeltoTree::capture(url, cancellation); });
    } catch (const KeltoFailure&) {
        // A scan cut short by the token reports an incomplete analysis; it was a cancellation.
        if (cancellation.isCancelled()) {
            throw CancellationError();
        }
        throw;
    }
}

// MARK: - The item

void Revalidation::revalidate(const KeltoCandidate& candidate, const StorageCancellation& cancellation) {
    // The tree and parent are tested for presence here because both are dereferenced below. A
    // retained item is refused even when it is marked selectable.
    if (!candidate.selectable || candidate.category == KeltoCategory::retained || !candidate.tree ||
        !candidate.parent || !mover_.unlinked(candidate.url)) {
        throw KeltoFailure(KeltoFailureKind::itemChanged);
    }
    const KeltoTree& reviewed = *candidate.tree;
    // The parent's times change with every entry made or removed in it; its identity may not.
    if (!mover_.stampOf(candidate.url.deletingLastPathComponent()).sameIdentity(*candidate.parent)) {
        throw KeltoFailure(KeltoFailureKind::itemChanged);
    }
    // The whole stamp is compared here, unlike the parent's: a file that grew from 10 to 12 bytes
    // keeps its identity but fails. This also spares a changed item the full scan.
    if (mover_.stampOf(candidate.url) != reviewed.root) {
        throw KeltoFailure(KeltoFailureKind::itemChanged);
    }
    // The owner is proved before the contents are read again.
    validateOwner(candidate, std::nullopt, cancellation);
    const KeltoTree fresh = fingerprint(candidate.url, cancellation);
    // The digest covers what the scan read; the root is compared again because the entry may have
    // changed since the stamp check above.
    if (fresh.digest != reviewed.digest || fresh.root != reviewed.root) {
        throw KeltoFailure(KeltoFailureKind::filesChanged);
    }
}

// MARK: - The owner

void Revalidation::validateOwner(const KeltoCandidate& candidate, const std::optional<Url>& staged,
                                 const StorageCancellation& cancellation) {
    // Without an owner, a remembered application takes precedence over a project, and an item with
    // neither is refused.
    if (!candidate.owner) {
        if (candidate.orphan) {
            validateOrphan(candidate, *candidate.orphan, cancellation);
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
        // Any name but .build selects package.json, so a folder called dist gets this far and is
        // refused by the name test below.
        const Url manifest = project.appending(name == ".build" ? "Package.swift" : "package.json");
        // A missing manifest makes stampOf throw itemUnavailable, not projectChanged.
        if (!mover_.unlinked(manifest) || mover_.stampOf(manifest) != *candidate.projectManifest) {
            throw KeltoFailure(KeltoFailureKind::projectChanged);
        }
        // The folder must sit directly in the project: with project /p, /p/node_modules passes and
        // /p/sub/node_modules does not.
        if (activity_().blocksProject(project) || candidate.category != KeltoCategory::developer ||
            (name != ".build" && name != "node_modules") ||
            candidate.url.deletingLastPathComponent().path() != project.path()) {
            throw KeltoFailure(KeltoFailureKind::projectChanged);
        }
        return;
    }

    const KeltoApplication& owner = *candidate.owner;
    // Only the bundle itself takes this branch. Other categories ignore the staged place and need
    // the owner still installed at its own path.
    if (candidate.category == KeltoCategory::application && staged) {
        // The bundle sits in staging: it is the reviewed one, nothing runs from either place and
        // nothing took its place.
        const KeltoActivity activity = activity_();
        if (activity.blocksApp(owner.url, owner.identifier) ||
            activity.blocksApp(*staged, owner.identifier)) {
            throw KeltoFailure(KeltoFailureKind::stagedAppChanged);
        }
        if (mover_.presentStamp(owner.url)) {
            throw KeltoFailure(KeltoFailureKind::stagedAppChanged);
        }
        // Moving the bundle's folder does not touch the files inside it, so this inner file can
        // still be held to its whole reviewed stamp.
        if (mover_.stampOf(staged->appendingPath(owner.infoRelativePath)) != owner.infoStamp) {
            throw KeltoFailure(KeltoFailureKind::stagedAppChanged);
        }
        if (signature_(*staged, owner.identifier) != owner.signature) {
            throw KeltoFailure(KeltoFailureKind::stagedAppChanged);
        }
        return;
    }

    KeltoInspectReads reads;
    reads.calls = calls_;
    // The application is inspected anew through the same call table, then compared with the
    // reviewed one field by field. Any difference refuses the item, even if the application is
    // merely running.
    const KeltoApplication fresh =
        KeltoInspect::application(owner.url, scope_, activity_(), signature_, groups_, reads);
    if (fresh.running || fresh.stamp != owner.stamp || fresh.infoStamp != owner.infoStamp ||
        fresh.identifier != owner.identifier || fresh.signature != owner.signature ||
        fresh.infoRelativePath != owner.infoRelativePath) {
        throw KeltoFailure(KeltoFailureKind::applicationChangedOrRunning);
    }
    // For the bundle itself the comparison above is the proof, so no inventory is taken.
    if (candidate.category == KeltoCategory::application) {
        if (candidate.url.path() != owner.url.path()) {
            throw KeltoFailure(KeltoFailureKind::applicationPathChanged);
        }
        return;
    }

    // Related data depends on the other applications too, so a fresh inventory is needed before
    // the location is judged.
    const KeltoCatalog inventory = inventory_.applications(cancellation);
    if (KeltoService::relatedBlock(fresh, inventory)) {
        throw KeltoFailure(KeltoFailureKind::ownershipChanged);
    }
    if (KeltoLocation::removableAt(owner.identifier, candidate.category, scope_.home, candidate.url)) {
        return;
    }
    throw KeltoFailure(KeltoFailureKind::outsideIdentifierLocations);
}

// MARK: - A leftover's remembered application

void Revalidation::validateOrphan(const KeltoCandidate& candidate, const KeltoObservedApp& receipt,
                                  const StorageCancellation& cancellation) {

    // 1-3. An exclusive cache or log item at a removable exact location of a signed receipt; an
    // invalid identifier has no locations.
    if ((candidate.category != KeltoCategory::cache && candidate.category != KeltoCategory::log) ||
        candidate.ownership != KeltoOwnership::exclusive) {
        throw KeltoFailure(KeltoFailureKind::priorIdentityChanged);
    }
    if (!KeltoLocation::removableAt(receipt.identifier, candidate.category, scope_.home, candidate.url) ||
        receipt.signature.empty()) {
        throw KeltoFailure(KeltoFailureKind::priorIdentityChanged);
    }

    // 4-6. The receipt is still what the store holds, and nothing is at the bundle's path.
    const std::vector<KeltoObservedApp> stored = journal_.observations();
    // All three fields must match one stored entry; the same identifier and place with a new
    // signature does not count.
    const bool remembered = std::any_of(stored.begin(), stored.end(), [&](const KeltoObservedApp& entry) {
        return entry.identifier == receipt.identifier && entry.url == receipt.url &&
               entry.signature == receipt.signature;
    });
    if (!remembered || mover_.presentStamp(receipt.url)) {
        throw KeltoFailure(KeltoFailureKind::priorIdentityChanged);
    }

    // 7-11. Nothing installed or running claims the identifier. Both are taken fresh: staleness is
    // exactly what is being checked.
    const KeltoCatalog inventory = inventory_.applications(cancellation);
    const KeltoActivity activity = activity_();
    // An incomplete inventory or unavailable activity cannot show that the application is absent,
    // so it counts as present.
    if (inventory.incomplete || !activity.available) {
        throw KeltoFailure(KeltoFailureKind::appPresent);
    }
    for (const KeltoAppReference& identity : inventory.identities()) {
        // Case is ignored, so org.sample.App and org.sample.app are the same claim. A group equal
        // to the identifier counts as well.
        if (platform::caseInsensitiveEqual(identity.identifier, receipt.identifier) ||
            std::any_of(identity.groups.begin(), identity.groups.end(), [&](const std::string& group) {
                return platform::caseInsensitiveEqual(group, receipt.identifier);
            })) {
            throw KeltoFailure(KeltoFailureKind::appPresent);
        }
    }
    for (const std::string& running : activity.bundleIdentifiers) {
        if (platform::caseInsensitiveEqual(running, receipt.identifier)) {
            throw KeltoFailure(KeltoFailureKind::appPresent);
        }
    }
    // A process can outlive its deleted files, so programs are also matched by the path the bundle
    // had.
    for (const std::string& executable : activity.executables) {
        if (keltoContains(receipt.url.path(), executable)) {
            throw KeltoFailure(KeltoFailureKind::appPresent);
        }
    }
}

} // namespace ostrel::kelto
