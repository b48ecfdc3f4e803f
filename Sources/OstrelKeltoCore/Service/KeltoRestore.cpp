// Restore: one staged or trashed item moved back to its original folder once every proof holds.
#include "Inspection/KeltoLocation.hpp"
#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "OstrelPlatform/Text.hpp"
#include "Service/JournalStore.hpp"
#include "Service/KeltoAnchoredMove.hpp"
#include "Service/KeltoRecordMessages.hpp"
#include "Service/Mover.hpp"
#include "Service/Revalidation.hpp"

#include <algorithm>
#include <string_view>

namespace ostrel {
namespace {

/// The name without `suffix` when it ends with it and that leaves a valid identifier.
bool identifierWith(std::string_view name, std::string_view suffix) {
    return name.ends_with(suffix) &&
           KeltoInspect::validIdentifier(name.substr(0, name.size() - suffix.size()));
}

} // namespace

// MARK: - Where restore may write

bool KeltoService::allowedRestore(const KeltoRecord& record) {
    Lock lock(executor_);
    return allowedRestoreHeld(record);
}

bool KeltoService::allowedRestoreHeld(const KeltoRecord& record) const {
    const Url original = record.originalURL.standardized();
    const Url parent = original.deletingLastPathComponent();
    if (!original.isFile() || !mover_->unlinked(parent) || original.path() == scope_.selfApp.path()) {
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

// MARK: - Restore

/// One restore, made with the executor held and the `changing` flag set. The record is found, its
/// item and its place proved, the item moved back and the record saved restored; every proof that
/// fails throws before anything is moved.
struct KeltoService::RestoreRun {
    KeltoService& service;
    std::vector<KeltoRecord> journal;
    /// The record being restored, which the journal holds at `index`.
    KeltoRecord record;
    std::size_t index = 0;
    /// Where the item is now: its Trash entry or its staging place, and its stamp there.
    Url source;
    KeltoStamp sourceStamp;

    bool fromTrash() const { return record.state == KeltoRecordState::trashed; }

    /// The run for the journal's record with the identifier; `restoreUnavailable` when there is no
    /// such record or it cannot be restored.
    static RestoreRun find(KeltoService& service, const Uuid& id) REQUIRES(service.executor_) {
        RestoreRun run{service, service.journal_->load(), {}, 0, {}, {}};
        const auto found = std::find_if(run.journal.begin(), run.journal.end(),
                                        [&](const KeltoRecord& r) { return r.id == id; });
        if (found == run.journal.end() || !found->canRestore()) {
            throw KeltoFailure(KeltoFailureKind::restoreUnavailable);
        }
        run.index = static_cast<std::size_t>(found - run.journal.begin());
        run.record = *found;
        return run;
    }

    /// Proves the original place one restore may write to, the item link-free where it is now and
    /// the moved object itself, the original place free and its folder the one it left.
    /// Throws `restoreRefused`.
    void provePlaces() REQUIRES(service.executor_) {
        const KeltoStamp& root = record.tree.root;
        if (!service.allowedRestoreHeld(record)) {
            throw KeltoFailure(KeltoFailureKind::restoreRefused);
        }
        const std::optional<Url> found = fromTrash() ? record.trashURL : std::optional<Url>(record.stagedURL);
        if (!found || !service.mover_->unlinked(*found)) {
            throw KeltoFailure(KeltoFailureKind::restoreRefused);
        }
        source = *found;
        const std::optional<KeltoStamp> stamp = service.mover_->presentStamp(source);
        if (!stamp || !stamp->sameIdentity(root)) {
            throw KeltoFailure(KeltoFailureKind::restoreRefused);
        }
        sourceStamp = *stamp;
        if (service.mover_->presentStamp(record.originalURL)) {
            throw KeltoFailure(KeltoFailureKind::restoreRefused);
        }
        if (!service.mover_->stampOf(record.originalURL.deletingLastPathComponent())
                 .sameIdentity(record.originalParent)) {
            throw KeltoFailure(KeltoFailureKind::restoreRefused);
        }
    }

    /// Proves the contents those that were moved: `recoveryItemChanged` otherwise. Read with a
    /// token nothing cancels: a restore runs to its end.
    void proveContents() REQUIRES(service.executor_) {
        const KeltoTree fresh = service.revalidation_->fingerprint(source, StorageCancellation::never());
        if (fresh.digest != record.tree.digest) {
            throw KeltoFailure(KeltoFailureKind::recoveryItemChanged);
        }
    }

    /// Moves the item back into its original folder. A move whose only failure was flushing its
    /// folders, or that reported a failure after the rename but left the item back in place, has
    /// restored it; any other failure is thrown.
    void moveBack() REQUIRES(service.executor_) {
        const KeltoStamp sourceParent = service.mover_->stampOf(source.deletingLastPathComponent());
        try {
            service.mover_->anchoredMove(source, sourceParent, record.originalURL, sourceStamp,
                                         {.wholeStamp = true, .destinationParent = record.originalParent});
        } catch (const KeltoFailure& failure) {
            if (failure.kind() != KeltoFailureKind::moveNotCommitted &&
                !service.mover_->arrived(source, record.originalURL, record.tree.root)) {
                throw;
            }
        }
    }

    /// Removes the Trash information of an item restored from the Trash: it would now be an entry
    /// without its item. A failure leaves it for history to clear.
    void forgetTrashInfo() REQUIRES(service.executor_) {
        if (!fromTrash()) {
            return;
        }
        service.mover_->forgetInfo(source);
    }

    /// Records the item restored and saves the journal; the updated record.
    KeltoRecord finish() REQUIRES(service.executor_) {
        record.state = KeltoRecordState::restored;
        record.message = kelto::recordMessage::restored;
        journal[index] = record;
        service.journal_->save(journal);
        return record;
    }
};

KeltoRecord KeltoService::restore(const Uuid& id) {
    Lock lock(executor_);
    auto changing = beginChanging(KeltoFailureKind::busy);
    RestoreRun run = RestoreRun::find(*this, id);
    run.service.executor_.assertHeld(); // the run's service is this one
    run.provePlaces();
    run.proveContents();
    run.moveBack();
    run.forgetTrashInfo();
    return run.finish();
}

} // namespace ostrel
