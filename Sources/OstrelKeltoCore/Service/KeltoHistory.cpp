// The recovery history: the journal newest first, the records that an interrupted run or restore
// left settled by where their items are.
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "Service/JournalStore.hpp"
#include "Service/KeltoRecordMessages.hpp"
#include "Service/Mover.hpp"

#include <algorithm>
#include <cerrno>

namespace ostrel {

// MARK: - History

/// One look at the history by `history`, with the executor held and no run or restore active:
/// every record that an interrupted run or restore left is settled by where its item is now.
struct KeltoService::HistoryRun {
    KeltoService& service;
    std::vector<KeltoRecord> records;

    /// Settles every record in journal order; whether any of them changed.
    bool settleAll() REQUIRES(service.executor_) {
        bool settled = false;
        for (KeltoRecord& record : records) {
            settled = settle(record) || settled;
        }
        return settled;
    }

    /// Settles one record by its state: a trashed one whose item is back in place becomes
    /// restored, a restored one loses the Trash information it left, and a prepared or staged one
    /// is what an interrupted run left. Whether it changed.
    bool settle(KeltoRecord& record) REQUIRES(service.executor_) {
        if (record.state == KeltoRecordState::trashed) {
            return service.mover_->settleRestored(record);
        }
        if (record.state == KeltoRecordState::restored) {
            service.mover_->forgetRestoredInfo(record);
            return false;
        }
        if (record.state != KeltoRecordState::prepared && record.state != KeltoRecordState::staged) {
            return false;
        }
        return settleInterrupted(record);
    }

    /// Settles a record an interrupted run left (`locate`) and removes the Trash information that
    /// run may have left without its item; whether the record changed. A record whose places
    /// cannot be examined now is left for a later look.
    bool settleInterrupted(KeltoRecord& record) REQUIRES(service.executor_) {
        const KeltoRecord before = record;
        if (!locate(record)) {
            return false;
        }
        // A run ended between writing the item's Trash information and moving it there leaves
        // information without its item; the desktop's Trash would list a broken entry.
        service.mover_->discardInterruptedInfo(record);
        return record != before;
    }

    /// Gives the record the state of where its item is: in staging, still in its original place,
    /// in the Trash (the one entry that names it and is the moved object), or nowhere to be found.
    /// False, the record unchanged, when a place that cannot be examined may hold the item.
    bool locate(KeltoRecord& record) REQUIRES(service.executor_) {
        int stagedLookup = 0;
        int originalLookup = 0;
        const std::optional<KeltoStamp> staged =
            service.mover_->presentStamp(record.stagedURL, &stagedLookup);
        const std::optional<KeltoStamp> original =
            service.mover_->presentStamp(record.originalURL, &originalLookup);
        auto unknown = [](int lookup) { return lookup != 0 && lookup != ENOENT && lookup != ENOTDIR; };
        if (staged && staged->sameIdentity(record.tree.root)) {
            record.state = KeltoRecordState::staged;
            record.message = kelto::recordMessage::interruptedStaged;
        } else if (original && original->sameIdentity(record.tree.root)) {
            record.state = KeltoRecordState::failed;
            record.message = kelto::recordMessage::interruptedInPlace;
        } else if (unknown(stagedLookup) || unknown(originalLookup)) {
            return false;
        } else if (const std::optional<Url> location = service.mover_->trashedLocation(record)) {
            // The run ended after the move into the Trash and before its record was saved.
            record.trashURL = *location;
            record.state = KeltoRecordState::trashed;
            record.message = kelto::recordMessage::trashed;
        } else {
            record.state = KeltoRecordState::needsAttention;
            record.message = kelto::recordMessage::interruptedUnknown;
        }
        return true;
    }
};

std::vector<KeltoRecord> KeltoService::history() {
    Lock lock(executor_);
    std::vector<KeltoRecord> records = journal_->load();
    if (!changing_) {
        // No run is active: what is left prepared or staged was interrupted.
        HistoryRun run{*this, std::move(records)};
        run.service.executor_.assertHeld(); // the run's service is this one
        if (run.settleAll()) {
            journal_->save(run.records);
        }
        records = std::move(run.records);
    }
    std::reverse(records.begin(), records.end());
    return records;
}

} // namespace ostrel
