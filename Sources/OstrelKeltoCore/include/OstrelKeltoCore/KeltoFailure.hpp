#pragma once

#include "OstrelPlatform/Error.hpp"

#include <string>

namespace ostrel {

/// What went wrong, for code that must tell failures apart; the user is shown the sentence.
enum class KeltoFailureKind {
    /// A failure in a sentence of its own, made outside the engine (a platform seam, a fake).
    other,

    // The service
    busy,
    reviewExpired,
    trashLocationMissing,

    // Applications and their metadata
    applicationLayoutUnreadable,
    metadataMissing,
    metadataUnsafe,
    metadataUnreadable,
    metadataChanged,
    applicationKept,
    applicationFolderUnavailable,
    bundleIdentifierMissing,
    bundleIdentifierUnsafe,
    applicationChangedDuringInspection,
    referenceUnverified,
    referenceChanged,
    applicationChangedSinceSelection,
    systemApplication,

    // Launchers
    launcherNotMinimal,
    launcherContentUnverified,
    launcherFileTypeUnverified,
    launcherChanged,
    launcherLinked,
    launcherUnavailable,
    launcherLayoutUnverified,
    steamShortcutUnrecognized,
    steamLauncherNotMinimal,

    // Fingerprints
    folderNotReviewable,
    itemChangedDuringAnalysis,
    linkKept,
    analysisIncomplete,
    folderChangedDuringAnalysis,
    notRegularFile,
    itemUnavailable,

    // Candidates and reviews
    /// A refusal given to the candidate by its caller, in the caller's sentence.
    relatedDataKept,
    appRunning,
    inventoryIncomplete,
    identifierShared,
    signatureUnverified,
    linkOrUnavailablePath,
    manifestMissing,
    protectedData,
    projectFolderRefused,
    projectInUse,
    priorIdentityChanged,
    appPresent,

    // The checks before an item is touched
    itemChanged,
    filesChanged,
    ownerUnverified,
    projectChanged,
    stagedAppChanged,
    applicationChangedOrRunning,
    applicationPathChanged,
    ownershipChanged,
    outsideIdentifierLocations,

    // The execution
    personalDataNeedsApproval,
    pathsOverlap,
    runExceedsHistory,
    stagingRefused,
    stagedContentsChanged,
    itemInUse,
    canceled,

    // The anchored move
    parentBecameLink,
    originalParentUnavailable,
    destinationParentUnavailable,
    moveSourceChanged,
    destinationOccupied,
    movedObjectChanged,
    moveNotCommitted,

    // Restoring
    restoreUnavailable,
    restoreRefused,
    recoveryItemChanged,

    // The recovery journal
    historyDamaged,
    historyUnreadable,
    historyCannotBeRead,
    recoveryFolderLink,
    recoveryFolderNotPrivate,
    historyLink,
    historyFull,
    historyNotCommitted,
    recoveryFolderNotCommitted,
    recoveryFolderNotCommittedFinally,

    // The observation store
    observationsDamaged,
    observationsUnreadable,
    observationsInvalid,
    observationsFull,
    observationsLink,
    observationsNotSaved,
    observationsNotCheckpointed,
};

/// The one complete sentence shown for a failure of this kind. For the kinds that name a file
/// (`metadataMissing`, `metadataUnsafe`, `metadataUnreadable`) it is the part after the name; for
/// `other` and `relatedDataKept`, whose sentences come with the failure, it is empty.
const char* keltoSentence(KeltoFailureKind kind);

/// The sentence of a kind that names a file: `subject` followed by the kind's sentence.
std::string keltoSentence(KeltoFailureKind kind, const std::string& subject);

/// The error of the cleanup engine: its kind and one complete user-facing sentence, which is also
/// `what()`.
class KeltoFailure : public Error {
public:
    /// A failure of `kind`, with the kind's own sentence.
    explicit KeltoFailure(KeltoFailureKind kind) : Error(keltoSentence(kind)), kind_(kind) {}
    /// A failure of `kind` whose sentence was made for it (a file's name, a reason given elsewhere).
    KeltoFailure(KeltoFailureKind kind, const std::string& message) : Error(message), kind_(kind) {}
    /// A failure of kind `other`, in a sentence of its own.
    explicit KeltoFailure(const std::string& message) : Error(message), kind_(KeltoFailureKind::other) {}

    /// A failure of a kind that names a file: `subject` followed by the kind's sentence.
    static KeltoFailure naming(KeltoFailureKind kind, const std::string& subject) {
        return KeltoFailure(kind, keltoSentence(kind, subject));
    }

    KeltoFailureKind kind() const noexcept { return kind_; }
    std::string message() const { return what(); }

private:
    KeltoFailureKind kind_;
};

} // namespace ostrel
