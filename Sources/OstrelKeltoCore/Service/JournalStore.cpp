// The service's state folder and the two files it keeps there: the recovery journal and the
// observation file. Every system call goes through the service's table.
#include "Service/JournalStore.hpp"

#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelPlatform/Clock.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/Folders.hpp"
#include "OstrelPlatform/Text.hpp"
#include "Records/KeltoCoding.hpp"
#include "Service/KeltoJournal.hpp"
#include "Service/KeltoObservationStore.hpp"

#include <algorithm>
#include <cerrno>

namespace ostrel::kelto {

JournalStore::JournalStore(const Facilities& facilities, ServiceContext& context)
    : scope_(facilities.scope), calls_(facilities.calls), context_(context) {}

// MARK: - The state folder

void JournalStore::ensureState() {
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
    if (!swept_) {
        // A run that ended during a save of the journal or the observation file left its temporary
        // file behind. Those older than this process are no one's any more; a save in progress
        // elsewhere is younger.
        swept_ = true;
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

std::vector<KeltoRecord> JournalStore::load() {
    ensureState();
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

void JournalStore::save(const std::vector<KeltoRecord>& records) {
    ensureState();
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

// MARK: - The observation file

std::vector<KeltoObservedApp> JournalStore::observations() {
    ensureState();
    const Url file = scope_.state.appending(KeltoObservationStore::fileName);
    platform::FileContents contents;
    try {
        // Anything but a regular file is refused before it is opened, so a FIFO cannot hang the
        // service.
        contents = platform::readFileBounded(*calls_, file, KeltoObservationStore::maxBytes);
    } catch (const platform::FileStoreError& error) {
        switch (error.step()) {
        case platform::FileStep::missing:
            return {};
        case platform::FileStep::inspect:
            throw KeltoFailure(KeltoFailureKind::observationsUnreadable);
        case platform::FileStep::link:
        case platform::FileStep::notRegular:
        case platform::FileStep::tooLarge:
            throw KeltoFailure(KeltoFailureKind::observationsInvalid);
        default:
            throw KeltoFailure(KeltoFailureKind::observationsDamaged);
        }
    }
    return KeltoObservationStore::read(contents.data, scope_);
}

void JournalStore::remember(const KeltoCatalog& catalog) {
    // A file that cannot be read is never overwritten.
    std::vector<KeltoObservedApp> list = observations();

    for (const KeltoApplication& app : catalog.applications) {
        if (!app.signature || app.isProtected()) {
            continue;
        }
        KeltoObservedApp entry{app.identifier, app.name, app.url, *app.signature, app.groups, context_.now()};
        // An entry the reader would refuse would make every later read fail: it is left out.
        if (!KeltoObservationStore::accepts(entry, scope_)) {
            continue;
        }
        std::erase_if(list, [&](const KeltoObservedApp& stored) {
            return platform::caseInsensitiveEqual(stored.identifier, app.identifier) &&
                   stored.url.path() == app.url.path();
        });
        list.push_back(std::move(entry));
    }
    std::stable_sort(list.begin(), list.end(), [](const KeltoObservedApp& a, const KeltoObservedApp& b) {
        return a.observed > b.observed;
    });
    if (list.size() > KeltoObservationStore::maxApps) {
        list.resize(KeltoObservationStore::maxApps);
    }

    KeltoObservations document;
    document.apps = std::move(list);
    const std::string data = keltoJsonText(encodeJson(document));
    if (data.size() > KeltoObservationStore::maxBytes) {
        throw KeltoFailure(KeltoFailureKind::observationsFull);
    }

    const Url file = scope_.state.appending(KeltoObservationStore::fileName);
    platform::FileStatus existing;
    if (platform::lstatAt(*calls_, file.path(), existing) == 0 && existing.isLink()) {
        throw KeltoFailure(KeltoFailureKind::observationsLink);
    }
    try {
        // Flushed before the rename that publishes it, the folder after.
        platform::writeFileAtomically(*calls_, file, data, 0600);
    } catch (const platform::FileStoreError& error) {
        switch (error.step()) {
        case platform::FileStep::link:
            throw KeltoFailure(KeltoFailureKind::observationsLink);
        case platform::FileStep::flushFile:
            throw KeltoFailure(KeltoFailureKind::observationsNotSaved);
        case platform::FileStep::openFolder:
        case platform::FileStep::flushFolder:
            throw KeltoFailure(KeltoFailureKind::observationsNotCheckpointed);
        default:
            throw; // the system's own error
        }
    }
}

} // namespace ostrel::kelto
