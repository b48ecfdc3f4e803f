/*
 * Builds the service and holds the small operations the others rest on: default platform
 * operations, the changing flag, the clocks, storing a review and the call to the Trash.
 * Operations left empty are replaced once, at construction, so later code calls them without
 * testing for presence. Public methods take the executor and, where there is a lock-held form,
 * pass the lock on to it.
 */
#include "OstrelKeltoCore/KeltoService.hpp"

#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelKeltoCore/KeltoReviewSafety.hpp"
#include "OstrelPlatform/Clock.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/Trash.hpp"

namespace ostrel {
namespace {

// An empty std::function tests false, and calling it would throw, so a missing operation gets a
// working one here. The overloads below do the same for the other operations.
KeltoService::Activity orDefault(KeltoService::Activity activity) {
    if (activity) {
        return activity;
    }
    return [] { return KeltoInspect::liveActivity(); };
}

KeltoService::Signature orDefault(KeltoService::Signature signature) {
    if (signature) {
        return signature;
    }
    return [](const Url& bundle, const std::string& identifier) {
        return KeltoInspect::signature(bundle, identifier);
    };
}

KeltoService::Groups orDefault(KeltoService::Groups groups) {
    if (groups) {
        return groups;
    }
    return [](const Url& bundle, const std::string& identifier) {
        return KeltoInspect::groups(bundle, identifier);
    };
}

/// The freedesktop.org Trash at the scope's location, through the service's system-call table.
KeltoService::TrashMove orDefault(KeltoService::TrashMove trash, const KeltoScope& scope,
                                  const std::shared_ptr<const platform::SystemCalls>& calls) {
    if (trash) {
        return trash;
    }
    // std::function needs a copyable callable; the shared pointer provides that and keeps the
    // Trash object alive as long as any copy of the function.
    auto layer = std::make_shared<const platform::Trash>(scope.trash, calls);
    return [layer](const Url& item, const Url& origin) -> std::optional<Url> {
        return layer->moveToTrash(item, origin);
    };
}

} // namespace

KeltoService::KeltoService(KeltoScope scope, std::shared_ptr<const platform::SystemCalls> calls)
    : KeltoService(std::move(scope), {}, {}, {}, {}, std::move(calls)) {}

// Members are initialised in the order the class declares them. The default Trash operation reads
// scope_ and calls_, so both must stay declared before trash_. A null table is replaced by the
// system's.
KeltoService::KeltoService(KeltoScope scope, Activity activity, Signature signature, Groups groups,
                           TrashMove trash, std::shared_ptr<const platform::SystemCalls> calls)
    : scope_(std::move(scope)), calls_(calls ? std::move(calls) : platform::SystemCalls::system()),
      activity_(orDefault(std::move(activity))), signature_(orDefault(std::move(signature))),
      groups_(orDefault(std::move(groups))), trash_(orDefault(std::move(trash), scope_, calls_)) {}

KeltoService::~KeltoService() = default;

std::optional<KeltoReview> KeltoService::review() const {
    Lock lock(executor_);
    return review_;
}

bool KeltoService::changing() const {
    Lock lock(executor_);
    return changing_;
}

void KeltoService::setHooks(KeltoServiceHooks hooks) {
    Lock lock(executor_);
    hooks_ = std::move(hooks);
}

// Also runs while an exception unwinds, so a failed run does not leave the service marked as
// changing.
KeltoService::ChangingGuard::~ChangingGuard() {
    // Made and destroyed inside one locked region: a wait inside the run takes the executor again
    // however it ends, so it is held here.
    service_.executor_.assertHeld();
    service_.changing_ = false;
}

// The flag is tested and set without releasing the executor, so two runs cannot both find it
// clear.
KeltoService::ChangingGuard KeltoService::beginChanging(Lock&, KeltoFailureKind refusal) {
    if (changing_) {
        throw KeltoFailure(refusal);
    }
    changing_ = true;
    // The guard cannot be copied; it is constructed directly in the caller, and its one
    // destruction clears the flag. A caller has to keep it for the whole run.
    return ChangingGuard(*this);
}

KeltoService::ChangingGuard KeltoService::beginChanging(Lock&, const std::string& refusal) {
    if (changing_) {
        throw KeltoFailure(refusal);
    }
    changing_ = true;
    return ChangingGuard(*this);
}

double KeltoService::continuousNow(Lock&) const {
    return hooks_.continuousClock ? hooks_.continuousClock() : platform::continuousSeconds();
}

Date KeltoService::now(Lock&) const {
    return hooks_.now ? hooks_.now() : Date::now();
}

KeltoReview KeltoService::saveReview(const std::string& title, const std::vector<KeltoCandidate>& items,
                                     bool incomplete, const StorageCancellation& cancellation) {
    Lock lock(executor_);
    return saveReview(lock, title, items, incomplete, cancellation);
}

// The token is tested before anything is stored, and review_ is assigned only once the new review
// is complete.
KeltoReview KeltoService::saveReview(Lock& lock, const std::string& title,
                                     const std::vector<KeltoCandidate>& items, bool incomplete,
                                     const StorageCancellation& cancellation) {
    if (cancellation.isCancelled()) {
        throw CancellationError();
    }
    KeltoReview review;
    review.id = Uuid::random();
    review.title = title;
    // Taken when the analysis ends, so the age that execution checks counts from here.
    review.created = now(lock);
    review.items = KeltoReviewSafety::retainingOverlaps(items);
    review.incomplete = incomplete;
    // Replaces any earlier pending review. The stored and returned copies share one identifier.
    review_ = review;
    return review;
}

// The exception for a missing location comes after the move, so a caller must not take it as proof
// that the item is still in its old place.
Url KeltoService::moveToTrash(Lock&, const Url& item, const Url& origin) const {
    std::optional<Url> location = trash_(item, origin);
    if (!location) {
        throw KeltoFailure(KeltoFailureKind::trashLocationMissing);
    }
    return *location;
}

} // namespace ostrel
