#include "OstrelKeltoCore/KeltoJournal.hpp"

#include "OstrelKeltoCore/KeltoCoding.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoObservationStore.hpp"
#include "OstrelKeltoCore/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelPlatform/Clock.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/Folders.hpp"

#include <cerrno>

namespace ostrel {

// MARK: - The document

nlohmann::ordered_json encodeJson(const KeltoJournal& journal) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["version"] = journal.version;
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const KeltoRecord& record : journal.records) {
        records.push_back(encodeJson(record));
    }
    out["records"] = std::move(records);
    return out;
}

KeltoJournal KeltoJournal::read(std::string_view bytes) {
    try {
        nlohmann::json document = keltoParseJson(bytes);
        KeltoJsonObject object(document, "journal");
        KeltoJournal journal;
        journal.version = object.signed64("version");
        if (journal.version != 1 && journal.version != 2) {
            throw KeltoFailure(KeltoFailureKind::historyDamaged);
        }
        const nlohmann::json& records = object.array("records");
        if (records.size() > maxRecords) {
            throw KeltoFailure(KeltoFailureKind::historyDamaged);
        }
        journal.records.reserve(records.size());
        const std::string context = object.context("records");
        for (std::size_t i = 0; i < records.size(); ++i) {
            journal.records.push_back(decodeRecord(records[i], context + "[" + std::to_string(i) + "]"));
        }
        return journal;
    } catch (const KeltoDecodingError&) {
        throw KeltoFailure(KeltoFailureKind::historyDamaged);
    }
}

// MARK: - The state folder

void KeltoService::ensureState() {
    Lock lock(executor_);
    ensureState(lock);
}

void KeltoService::ensureState(Lock&) {
    const Url& state = scope_.state;
    if (!keltoUnlinked(state, *calls_)) {
        throw KeltoFailure(KeltoFailureKind::recoveryFolderLink);
    }
    platform::FileStatus status;
    if (platform::lstatAt(*calls_, state.path(), status) != 0) {
        // Whatever keeps the folder from being seen is treated as its absence: creating it then
        // either succeeds or reports why it cannot. Missing parents are made too, each private;
        // nothing that exists is changed.
        if (int error = platform::createPrivateFolders(*calls_, state, nullptr, 0700); error != 0) {
            throw SystemError(error);
        }
    }
    // Write permission is not tested; the sentence covers every failure of this check.
    if (platform::lstatAt(*calls_, state.path(), status) != 0 || !status.isDirectory() ||
        status.owner != calls_->geteuid() || (status.mode & 077) != 0) {
        throw KeltoFailure(KeltoFailureKind::recoveryFolderNotPrivate);
    }
    if (!stateSwept_) {
        // A run that ended during a save of the journal or the observation file left its temporary
        // file behind. Those older than this process are no one's any more; a save in progress
        // elsewhere is younger.
        stateSwept_ = true;
        platform::Descriptor folder;
        if (platform::openFolder(*calls_, state, folder) == 0) {
            const std::vector<std::string> stored = {std::string(KeltoJournal::fileName),
                                                     std::string(KeltoObservationStore::fileName)};
            (void)platform::removeStaleTemporaries(*calls_, folder.get(), stored, calls_->geteuid(),
                                                   platform::processStartTime());
        }
    }
}

// MARK: - The journal

std::vector<KeltoRecord> KeltoService::loadJournal() {
    Lock lock(executor_);
    return loadJournal(lock);
}

std::vector<KeltoRecord> KeltoService::loadJournal(Lock& lock) {
    ensureState(lock);
    const Url file = scope_.state.appending(KeltoJournal::fileName);
    platform::FileContents contents;
    try {
        // The entry is examined before it is opened: a link, a folder, a FIFO or a socket is refused
        // without being read, so nothing can make the service wait for a writer.
        contents = platform::readFileBounded(*calls_, file, KeltoJournal::maxBytes);
    } catch (const platform::FileStoreError& error) {
        switch (error.step()) {
        case platform::FileStep::missing:
            return {};
        case platform::FileStep::inspect:
            throw KeltoFailure(KeltoFailureKind::historyUnreadable);
        case platform::FileStep::link:
        case platform::FileStep::notRegular:
        case platform::FileStep::tooLarge:
            throw KeltoFailure(KeltoFailureKind::historyCannotBeRead);
        default:
            throw KeltoFailure(KeltoFailureKind::historyDamaged);
        }
    }
    return KeltoJournal::read(contents.data).records;
}

void KeltoService::saveJournal(const std::vector<KeltoRecord>& records) {
    Lock lock(executor_);
    saveJournal(lock, records);
}

void KeltoService::saveJournal(Lock& lock, const std::vector<KeltoRecord>& records) {
    ensureState(lock);
    const Url file = scope_.state.appending(KeltoJournal::fileName);
    platform::FileStatus existing;
    if (int error = platform::lstatAt(*calls_, file.path(), existing); error == 0) {
        if (existing.isLink()) {
            throw KeltoFailure(KeltoFailureKind::historyLink);
        }
    } else if (error != ENOENT) {
        throw KeltoFailure(KeltoFailureKind::historyUnreadable);
    }

    if (records.size() > KeltoJournal::maxRecords) {
        throw KeltoFailure(KeltoFailureKind::historyFull);
    }
    KeltoJournal journal;
    journal.records = records;
    const std::string data = keltoJsonText(encodeJson(journal));
    if (data.size() > KeltoJournal::maxBytes) {
        throw KeltoFailure(KeltoFailureKind::historyFull);
    }

    try {
        // The data is flushed before the rename that publishes it and the folder after it, so a
        // crash leaves the old journal or the whole new one.
        platform::writeFileAtomically(*calls_, file, data, 0600);
    } catch (const platform::FileStoreError& error) {
        switch (error.step()) {
        case platform::FileStep::link:
            throw KeltoFailure(KeltoFailureKind::historyLink);
        case platform::FileStep::inspect:
            throw KeltoFailure(KeltoFailureKind::historyUnreadable);
        case platform::FileStep::flushFile:
            throw KeltoFailure(KeltoFailureKind::historyNotCommitted);
        case platform::FileStep::openFolder:
            throw KeltoFailure(KeltoFailureKind::recoveryFolderNotCommitted);
        case platform::FileStep::flushFolder:
            throw KeltoFailure(KeltoFailureKind::recoveryFolderNotCommittedFinally);
        default:
            throw; // the system's own error (no space, a folder at the name, …)
        }
    }
}

} // namespace ostrel
