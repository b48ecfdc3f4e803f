/*
 * Keeps the remembered applications as one JSON document in the state folder. Reading is all or
 * nothing: the bytes are parsed, version and count are checked, and one entry that fails the
 * acceptance test rejects the whole document. Writing starts from such a read, merges the catalog
 * into the list, sorts and trims it, then replaces the file atomically. The writer applies the
 * reader's own test and limits, so that it does not save what a later read would refuse. Both run
 * with the executor held.
 */
#include "OstrelKeltoCore/KeltoObservationStore.hpp"

#include "OstrelKeltoCore/KeltoCoding.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelKeltoCore/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/Text.hpp"

#include <algorithm>

namespace ostrel {
namespace {

// The trailing dot keeps the match to whole name parts: "COM.Apple.Mail" matches after
// lower-casing, "com.applesauce.app" does not.
bool isAppleIdentifier(const std::string& identifier) {
    return platform::lowercased(identifier).starts_with("com.apple.");
}

} // namespace

// MARK: - The document

bool KeltoObservationStore::accepts(const KeltoObservedApp& app, const KeltoScope& scope) {
    // An empty signature is refused here because validateOrphan compares signatures to tie a
    // leftover to its application, and an empty one proves nothing.
    if (!KeltoInspect::validIdentifier(app.identifier) || app.signature.empty() ||
        app.groups.size() > maxGroups) {
        return false;
    }
    for (const std::string& group : app.groups) {
        if (!KeltoInspect::validIdentifier(group)) {
            return false;
        }
    }
    if (!app.url.isFile() || platform::asciiLowercased(app.url.pathExtension()) != "app") {
        return false;
    }
    // The scope's roots were standardized when it was built, so the entry's path gets the same
    // form before the two are compared as text.
    const std::string path = app.url.standardized().path();
    // keltoContains counts equal paths as inside, so the root itself has to be excluded
    // separately: an entry must lie below a root.
    const bool inside =
        std::any_of(scope.applications.begin(), scope.applications.end(),
                    [&](const Url& root) { return keltoContains(root.path(), path) && path != root.path(); });
    return inside && !isAppleIdentifier(app.identifier) && app.identifier != keltoBundleIdentifier;
}

// Throws observationsDamaged for a parse error, another version, too many entries or any refused
// entry; it never returns a shortened list.
std::vector<KeltoObservedApp> KeltoObservationStore::read(std::string_view bytes, const KeltoScope& scope) {
    KeltoObservations document;
    try {
        document = decodeObservations(keltoParseJson(bytes));
    } catch (const KeltoDecodingError&) {
        throw KeltoFailure(KeltoFailureKind::observationsDamaged);
    }
    if (document.version != KeltoObservations::currentVersion || document.apps.size() > maxApps) {
        throw KeltoFailure(KeltoFailureKind::observationsDamaged);
    }
    for (const KeltoObservedApp& app : document.apps) {
        if (!accepts(app, scope)) {
            throw KeltoFailure(KeltoFailureKind::observationsDamaged);
        }
    }
    // The list is a member of a local object, so without the move it would be copied.
    return std::move(document.apps);
}

// MARK: - Reader

std::vector<KeltoObservedApp> KeltoService::observations() {
    Lock lock(executor_);
    return observations(lock);
}

std::vector<KeltoObservedApp> KeltoService::observations(Lock& lock) {
    // The state folder is checked, and created when missing, before anything in it is read.
    ensureState(lock);
    const Url file = scope_.state.appending(KeltoObservationStore::fileName);
    platform::FileContents contents;
    try {
        // Anything but a regular file is refused before it is opened, so a FIFO cannot hang the
        // service.
        contents = platform::readFileBounded(*calls_, file, KeltoObservationStore::maxBytes);
    } catch (const platform::FileStoreError& error) {
        // The step that failed decides the kind: a link, a special file or an oversized file is
        // invalid, a failed inspection is unreadable, and a step not named here counts as damaged.
        switch (error.step()) {
        case platform::FileStep::missing:
            // A missing file is the normal state before the first save; rememberApplications then
            // starts from an empty list.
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

// MARK: - Writer

void KeltoService::rememberApplications(const KeltoCatalog& catalog) {
    Lock lock(executor_);
    rememberApplications(lock, catalog);
}

// Stored entries whose application is not in the catalog stay in the list. That is how an
// application can still be recognised after it has been removed.
void KeltoService::rememberApplications(Lock& lock, const KeltoCatalog& catalog) {
    // A file that cannot be read is never overwritten.
    std::vector<KeltoObservedApp> list = observations(lock);

    for (const KeltoApplication& app : catalog.applications) {
        if (!app.signature || app.isProtected()) {
            continue;
        }
        KeltoObservedApp entry{app.identifier, app.name, app.url, *app.signature, app.groups, now(lock)};
        // An entry the reader would refuse would make every later read fail: it is left out.
        if (!KeltoObservationStore::accepts(entry, scope_)) {
            continue;
        }
        // Identifier and path must both match for an entry to be replaced, so two copies of one
        // application in different folders keep an entry each.
        std::erase_if(list, [&](const KeltoObservedApp& stored) {
            return platform::caseInsensitiveEqual(stored.identifier, app.identifier) &&
                   stored.url.path() == app.url.path();
        });
        list.push_back(std::move(entry));
    }
    // The newest come first so that the cut below drops the oldest entries; entries with equal
    // dates keep their order.
    std::stable_sort(list.begin(), list.end(), [](const KeltoObservedApp& a, const KeltoObservedApp& b) {
        return a.observed > b.observed;
    });
    if (list.size() > KeltoObservationStore::maxApps) {
        list.resize(KeltoObservationStore::maxApps);
    }

    KeltoObservations document;
    document.apps = std::move(list);
    const std::string data = keltoJsonText(encodeJson(document));
    // The reader is bounded by the same limit. Throwing here leaves the previous file as it was.
    if (data.size() > KeltoObservationStore::maxBytes) {
        throw KeltoFailure(KeltoFailureKind::observationsFull);
    }

    const Url file = scope_.state.appending(KeltoObservationStore::fileName);
    platform::FileStatus existing;
    // lstat sees the link itself, not its target. A nonzero result, as when no file exists yet,
    // goes on to the write.
    if (platform::lstatAt(*calls_, file.path(), existing) == 0 && existing.isLink()) {
        throw KeltoFailure(KeltoFailureKind::observationsLink);
    }
    try {
        // Flushed before the rename that publishes it, the folder after.
        platform::writeFileAtomically(*calls_, file, data, 0600);
    } catch (const platform::FileStoreError& error) {
        // A failed file flush comes before the rename, so the previous file is still in place. A
        // failed folder flush comes after it, so the new file may already be there without being
        // proved durable.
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

} // namespace ostrel
