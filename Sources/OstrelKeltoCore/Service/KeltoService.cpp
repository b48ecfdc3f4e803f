/*
 * Builds the service's collaborators and puts its public operations behind one mutex, `executor_`.
 * An operation takes the lock, hands the work to the journal, mover, inventory, revalidation or
 * reviews object, and returns what that gives. The review operations also refuse while `changing_`
 * is set, then pass their draft to `storeReview`, which fills the single stored review.
 * Collaborators reach back through `Context` for the time, date text and `suspend`. Since
 * `suspend` lets go of the executor in the middle of an operation, the lock alone does not keep a
 * long change apart from other calls; `changing_` does that.
 */
#include "OstrelKeltoCore/KeltoService.hpp"

#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelPlatform/Clock.hpp"
#include "OstrelPlatform/DateText.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/Trash.hpp"
#include "Reviews/KeltoReviewSafety.hpp"
#include "Reviews/Reviews.hpp"
#include "Service/Inventory.hpp"
#include "Service/JournalStore.hpp"
#include "Service/Mover.hpp"
#include "Service/Revalidation.hpp"
#include "Service/ServiceContext.hpp"

namespace ostrel {
namespace {

// Empty functions are replaced once, during construction, so the stored member can be called
// without a test. The overloads below do the same for their own types.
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
    // The returned function shares ownership of the layer, so the layer lives as long as the last
    // copy of that function.
    auto layer = std::make_shared<const platform::Trash>(scope.trash, calls);
    return [layer](const Url& item, const Url& origin) -> std::optional<Url> {
        return layer->moveToTrash(item, origin);
    };
}

} // namespace

/// The running operation as the collaborators see it. They call it only from inside an operation,
/// with the executor held: each member asserts that to the analysis and reads the service's hooks.
class KeltoService::Context final : public kelto::ServiceContext {
public:
    // Keeps only a reference and calls nothing on the service, which matters because the service
    // is still under construction when this runs.
    explicit Context(KeltoService& service) : service_(service) {}

    double continuousNow() const override {
        service_.executor_.assertHeld();
        return service_.continuousNow();
    }
    Date now() const override {
        service_.executor_.assertHeld();
        return service_.now();
    }
    std::string dateText(Date date) const override {
        service_.executor_.assertHeld();
        return service_.dateText(date);
    }
    void suspend(KeltoSuspension point, const std::function<void()>& scan) override {
        service_.executor_.assertHeld();
        service_.suspend(point, scan);
    }

private:
    KeltoService& service_;
};

// The four empty functions passed on here select the live defaults through `orDefault`.
KeltoService::KeltoService(KeltoScope scope, std::shared_ptr<const platform::SystemCalls> calls)
    : KeltoService(std::move(scope), {}, {}, {}, {}, std::move(calls)) {}

// Each initializer relies on members built before it: `trash_` reads `scope_` and `calls_`,
// `facilities()` reads five members, and `revalidation_` dereferences the mover, journal,
// inventory and context. C++ initializes members in the order the class declares them, whatever
// the order of this list, so moving a declaration can make one of these read a member that does
// not exist yet. A null `calls` selects the system table.
KeltoService::KeltoService(KeltoScope scope, Activity activity, Signature signature, Groups groups,
                           TrashMove trash, std::shared_ptr<const platform::SystemCalls> calls)
    : scope_(std::move(scope)), calls_(calls ? std::move(calls) : platform::SystemCalls::system()),
      activity_(orDefault(std::move(activity))), signature_(orDefault(std::move(signature))),
      groups_(orDefault(std::move(groups))), trash_(orDefault(std::move(trash), scope_, calls_)),
      context_(std::make_unique<Context>(*this)),
      journal_(std::make_unique<kelto::JournalStore>(facilities(), *context_)),
      mover_(std::make_unique<kelto::Mover>(facilities(), trash_)),
      inventory_(std::make_unique<kelto::Inventory>(facilities())),
      revalidation_(
          std::make_unique<kelto::Revalidation>(facilities(), *mover_, *journal_, *inventory_, *context_)),
      reviews_(std::make_unique<kelto::Reviews>(facilities(), *inventory_, *journal_, *context_)) {}

// Defined here because destroying `context_` needs the complete `Context`, which is defined in
// this file.
KeltoService::~KeltoService() = default;

// The constructor calls this before any collaborator exists, so it may use only members that are
// initialized ahead of `journal_`.
kelto::Facilities KeltoService::facilities() const {
    return {scope_, calls_, activity_, signature_, groups_};
}

// Returns a copy made under the lock, so a review stored later does not alter what the caller
// holds.
std::optional<KeltoReview> KeltoService::review() const {
    Lock lock(executor_);
    return review_;
}

bool KeltoService::changing() const {
    Lock lock(executor_);
    return changing_;
}

// Replaces the whole set: a hook left empty in the new one falls back to the platform's default,
// even if an earlier call had set it.
void KeltoService::setHooks(KeltoServiceHooks hooks) {
    Lock lock(executor_);
    hooks_ = std::move(hooks);
}

// Runs on a normal return and on a throw alike, so a restore that fails a proof does not leave the
// service busy.
KeltoService::ChangingGuard::~ChangingGuard() {
    // Made and destroyed inside one locked region: a wait inside the run takes the executor again
    // however it ends, so it is held here.
    service_.executor_.assertHeld();
    service_.changing_ = false;
}

// The caller holds the executor, which makes the test and the set one step. It must also keep the
// result in a named variable for the whole run, as `restore` does: a discarded guard is destroyed
// at once and clears the flag. The caller picks the failure that a second run gets.
KeltoService::ChangingGuard KeltoService::beginChanging(KeltoFailureKind refusal) {
    if (changing_) {
        throw KeltoFailure(refusal);
    }
    changing_ = true;
    return ChangingGuard(*this);
}

// Called with the executor held, like the two methods below, because `setHooks` may replace the
// hooks between operations.
double KeltoService::continuousNow() const {
    return hooks_.continuousClock ? hooks_.continuousClock() : platform::continuousSeconds();
}

Date KeltoService::now() const {
    return hooks_.now ? hooks_.now() : Date::now();
}

std::string KeltoService::dateText(Date date) const {
    return hooks_.dateText ? hooks_.dateText(date) : platform::abbreviatedDateTime(date);
}

// Runs the hook and then the scan with the executor released, so other calls can enter meanwhile.
// Whatever the caller read from the service before this call may have changed when it returns;
// `changing_`, if set by a run, stays set throughout and turns other runs and reviews away.
void KeltoService::suspend(KeltoSuspension point, const std::function<void()>& scan) {
    // Copied while the lock is still held: once it is released, `setHooks` could replace the
    // original during the call.
    auto hook = hooks_.suspension;
    // Takes the executor again at the end of the scope, also when the hook or the scan throws, so
    // the caller's own lock stays valid.
    platform::MutexUnlock released(executor_);
    if (hook) {
        hook(point);
    }
    scan();
}

KeltoReview KeltoService::saveReview(const std::string& title, const std::vector<KeltoCandidate>& items,
                                     bool incomplete, const StorageCancellation& cancellation) {
    Lock lock(executor_);
    return storeReview(title, items, incomplete, cancellation);
}

// Takes no lock itself; the caller already holds the executor, as `saveReview` and the review
// operations do.
KeltoReview KeltoService::storeReview(const std::string& title, const std::vector<KeltoCandidate>& items,
                                      bool incomplete, const StorageCancellation& cancellation) {
    // Checked before anything is assigned, so a cancelled analysis leaves the earlier stored
    // review as it was.
    if (cancellation.isCancelled()) {
        throw CancellationError();
    }
    KeltoReview review;
    review.id = Uuid::random();
    review.title = title;
    // Taken when the analysis ends, so the age that execution checks counts from here.
    review.created = now();
    review.items = KeltoReviewSafety::retainingOverlaps(items);
    review.incomplete = incomplete;
    // There is one slot: each new review replaces the last. The caller gets a copy with the same
    // identifier.
    review_ = review;
    return review;
}

// MARK: - Inventory

KeltoCatalog KeltoService::applications(bool remember, const StorageCancellation& cancellation) {
    Lock lock(executor_);
    KeltoCatalog catalog = inventory_->applications(cancellation);
    // Without `remember` the call only lists. With it, the catalog is recorded before the return,
    // so an exception from that step reaches the caller in place of the catalog.
    if (remember) {
        journal_->remember(catalog);
    }
    return catalog;
}

// MARK: - Recovery folder, journal and observations

void KeltoService::ensureState() {
    Lock lock(executor_);
    journal_->ensureState();
}

// Gives the records in journal order, oldest first, and settles nothing; `history` is the call
// that settles interrupted records and reverses the order.
std::vector<KeltoRecord> KeltoService::loadJournal() {
    Lock lock(executor_);
    return journal_->load();
}

// Expects the entire list in journal order, as `restore` passes it after changing one record. The
// list from `history` is newest first and would have to be reversed.
void KeltoService::saveJournal(const std::vector<KeltoRecord>& records) {
    Lock lock(executor_);
    journal_->save(records);
}

std::vector<KeltoObservedApp> KeltoService::observations() {
    Lock lock(executor_);
    return journal_->observations();
}

void KeltoService::rememberApplications(const KeltoCatalog& catalog) {
    Lock lock(executor_);
    journal_->remember(catalog);
}

// MARK: - Reviews

KeltoReview KeltoService::reviewCleanup(const StorageCancellation& cancellation) {
    Lock lock(executor_);
    // Holding the lock does not prove that no run is active, since a run waiting in `suspend` has
    // released it. The flag is what tells.
    if (changing_) {
        throw KeltoFailure(KeltoFailureKind::busy);
    }
    const kelto::ReviewDraft draft = reviews_->cleanup(cancellation);
    return storeReview(draft.title, draft.items, draft.incomplete, cancellation);
}

KeltoReview KeltoService::reviewProject(const Url& project, const StorageCancellation& cancellation) {
    Lock lock(executor_);
    // A busy service gets the folder sentence too.
    if (changing_) {
        throw KeltoFailure(KeltoFailureKind::projectFolderRefused);
    }
    const kelto::ReviewDraft draft = reviews_->project(project, cancellation);
    return storeReview(draft.title, draft.items, draft.incomplete, cancellation);
}

KeltoReview KeltoService::reviewUninstall(const Url& url, const std::optional<KeltoApplication>& expected,
                                          const StorageCancellation& cancellation) {
    Lock lock(executor_);
    if (changing_) {
        throw KeltoFailure(KeltoFailureKind::busy);
    }
    const kelto::ReviewDraft draft = reviews_->uninstall(url, expected, cancellation);
    return storeReview(draft.title, draft.items, draft.incomplete, cancellation);
}

KeltoReview KeltoService::reviewLeftovers(const StorageCancellation& cancellation) {
    Lock lock(executor_);
    if (changing_) {
        throw KeltoFailure(KeltoFailureKind::busy);
    }
    const kelto::ReviewDraft draft = reviews_->leftovers(cancellation);
    return storeReview(draft.title, draft.items, draft.incomplete, cancellation);
}

// Builds one item and leaves the stored review alone; unlike the review operations, it does not
// test `changing_`.
KeltoCandidate KeltoService::candidate(const Url& url, const std::optional<KeltoApplication>& owner,
                                       KeltoCategory category, const std::optional<Url>& project,
                                       const std::optional<std::string>& displayName,
                                       const std::optional<std::string>& blocked,
                                       const StorageCancellation& cancellation) {
    Lock lock(executor_);
    return reviews_->candidate(
        url, category, {.owner = owner, .project = project, .displayName = displayName, .blocked = blocked},
        cancellation);
}

KeltoCandidate KeltoService::preview(const Url& url, const std::string& name, KeltoCategory category,
                                     const std::optional<KeltoApplication>& owner, KeltoOwnership ownership,
                                     const std::string& reason, const std::vector<std::string>& evidence,
                                     const std::vector<std::string>& related,
                                     const StorageCancellation& cancellation) {
    Lock lock(executor_);
    return reviews_->preview(
        url, name, category,
        {.owner = owner, .ownership = ownership, .reason = reason, .evidence = evidence, .related = related},
        cancellation);
}

std::vector<KeltoCandidate> KeltoService::associatedItems(const KeltoApplication& application,
                                                          const KeltoCatalog& catalog,
                                                          const StorageCancellation& cancellation) {
    Lock lock(executor_);
    return reviews_->associatedItems(application, catalog, cancellation);
}

// MARK: - Re-validation

void KeltoService::revalidate(const KeltoCandidate& candidate, const StorageCancellation& cancellation) {
    Lock lock(executor_);
    revalidation_->revalidate(candidate, cancellation);
}

void KeltoService::validateOwner(const KeltoCandidate& candidate, const std::optional<Url>& staged,
                                 const StorageCancellation& cancellation) {
    Lock lock(executor_);
    revalidation_->validateOwner(candidate, staged, cancellation);
}

void KeltoService::validateOrphan(const KeltoCandidate& candidate, const KeltoObservedApp& receipt,
                                  const StorageCancellation& cancellation) {
    Lock lock(executor_);
    revalidation_->validateOrphan(candidate, receipt, cancellation);
}

// MARK: - Moves

void KeltoService::anchoredMove(const Url& from, const KeltoStamp& parent, const Url& to,
                                const KeltoStamp& expected, bool strict,
                                const std::optional<KeltoStamp>& destinationParent) {
    Lock lock(executor_);
    mover_->anchoredMove(from, parent, to, expected,
                         {.wholeStamp = strict, .destinationParent = destinationParent});
}

} // namespace ostrel
