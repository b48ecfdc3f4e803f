// Every sentence the engine's failures show, in one place.
#include "OstrelKeltoCore/KeltoFailure.hpp"

namespace ostrel {

// Each result is a string literal, so the pointer is never null, stays valid for the whole run and
// must not be freed. The switch has no default label, which lets a compiler that checks enum
// switches point out a kind added without a sentence; a default would hide it.
const char* keltoSentence(KeltoFailureKind kind) {
    using enum KeltoFailureKind;
    switch (kind) {
    // These two kinds carry no text of their own. A caller gets an empty string, not a null
    // pointer, and with the two-argument overload the subject alone becomes the whole message.
    case other:
    case relatedDataKept:
        return "";

    case busy:
        return "An operation is already running.";
    case reviewExpired:
        return "This review is expired or unavailable. Analyze again and select the items to move.";
    // The move has already happened when this is shown, so the text sends the user to Finder
    // instead of asking for a new analysis as the kind above does.
    case trashLocationMissing:
        return "The item moved, but macOS did not return its Trash location. Check Trash in Finder.";

    case applicationLayoutUnreadable:
        return "The application layout could not be read.";
    // This sentence and the next two are fragments that the two-argument overload completes: the
    // subject "Info.plist" gives "Info.plist is missing or unreadable." The leading space keeps
    // subject and verb apart, since the overload inserts nothing itself.
    case metadataMissing:
        return " is missing or unreadable.";
    case metadataUnsafe:
        return " is linked, unavailable or outside the metadata size limit.";
    case metadataUnreadable:
        return " is not a readable property list.";
    // From here on the sentences stand alone. A subject passed with one of them would be joined
    // without a space, as in "NotesApplication metadata changed during inspection."
    case metadataChanged:
        return "Application metadata changed during inspection.";
    // The curly apostrophe takes three bytes in UTF-8, so the byte length of this text is greater
    // than its number of characters; anything that cuts or aligns it by bytes must allow for that.
    case applicationKept:
        return "System, nested and Kelto’s own app are kept.";
    case applicationFolderUnavailable:
        return "Application folder is unavailable or stored only in the cloud.";
    case bundleIdentifierMissing:
        return "Info.plist has no bundle identifier. Related data cannot be assigned safely.";
    case bundleIdentifierUnsafe:
        return "The bundle identifier is unsafe or reserved. Related data is kept.";
    case applicationChangedDuringInspection:
        return "The application changed during inspection.";
    case referenceUnverified:
        return "Application reference is unavailable or unverified.";
    case referenceChanged:
        return "Application reference changed.";
    case applicationChangedSinceSelection:
        return "The app changed after it was selected. Select it again.";
    case systemApplication:
        return "System applications are kept.";

    case launcherNotMinimal:
        return "Not a minimal launcher.";
    case launcherContentUnverified:
        return "Unverified launcher content.";
    case launcherFileTypeUnverified:
        return "Unverified launcher file type.";
    case launcherChanged:
        return "Launcher changed during inspection.";
    case launcherLinked:
        return "Linked launchers remain unverified.";
    case launcherUnavailable:
        return "Launcher is unavailable.";
    case launcherLayoutUnverified:
        return "Unverified launcher layout.";
    case steamShortcutUnrecognized:
        return "Not a recognized Steam shortcut.";
    case steamLauncherNotMinimal:
        return "Not a minimal Steam launcher.";

    // KeltoTree::capture throws this when the root is not a plain folder or the scanned nodes
    // cannot be put in path order, and Sha256 throws it when a digest call fails. The sentence
    // therefore names no cause.
    case folderNotReviewable:
        return "This folder cannot be reviewed.";
    // Raised while the digest lines are written, when an entry has no recorded identity, when its
    // device or inode differs from the scanned one, or when its path does not begin with the
    // root's path.
    case itemChangedDuringAnalysis:
        return "An item changed during analysis. Analyze again.";
    // KeltoTree::capture throws this before it reads a stamp or starts a scan, so a refused path
    // costs no analysis.
    case linkKept:
        return "Links are kept. Choose the original location.";
    // A scan that was cancelled, did not reach its complete state or left its root incomplete ends
    // here, so KeltoTree::capture never builds a digest from a partial scan.
    case analysisIncomplete:
        return "Incomplete analysis. Nothing in this folder is selected for removal.";
    // Raised when the root's stamp read after hashing differs from the one read before the scan.
    // It concerns the root itself; entries are checked one by one under itemChangedDuringAnalysis.
    case folderChangedDuringAnalysis:
        return "This folder changed during analysis. Analyze again.";
    // KeltoTree::file uses this one kind for folders, links, dataless files, other non-regular
    // objects and paths that keltoUnlinked refuses.
    case notRegularFile:
        return "Only the original regular file can be reviewed.";
    // KeltoStamp::read throws this for every failed lookup, so a denied permission reads the same
    // as a missing item. Code that needs the error code has to call lookup.
    case itemUnavailable:
        return "This item is no longer available. Analyze again.";

    case appRunning:
        return "Close this app and its helpers, then analyze again.";
    case inventoryIncomplete:
        return "Application inventory is incomplete. Related data is kept.";
    case identifierShared:
        return "Another installed app has the same identifier. Related data is kept.";
    case signatureUnverified:
        return "App signature is not verified. Related data is kept.";
    case linkOrUnavailablePath:
        return "Links or unavailable paths are kept.";
    case manifestMissing:
        return "No matching project manifest was found. This folder is kept.";
    case protectedData:
        return "This folder contains models, recordings or credential material. Protected files are kept.";
    case projectFolderRefused:
        return "Choose a project folder outside system, application and account data.";
    case projectInUse:
        return "A process is using this project. Close its terminals/builds and analyze again.";
    case priorIdentityChanged:
        return "The prior application identity or location changed. Analyze again.";
    case appPresent:
        return "This app may be installed or running again. Its data is kept.";

    case itemChanged:
        return "This item or its parent changed. Analyze again.";
    case filesChanged:
        return "Files changed since the review. Analyze again.";
    case ownerUnverified:
        return "No verified item owner.";
    case projectChanged:
        return "This project is active or changed. Analyze again.";
    case stagedAppChanged:
        return "The application was restarted, replaced or changed. The staged item is kept for recovery.";
    case applicationChangedOrRunning:
        return "The application changed or is running. Analyze again.";
    case applicationPathChanged:
        return "Application path changed.";
    case ownershipChanged:
        return "Ownership or app activity changed. Related data is kept.";
    case outsideIdentifierLocations:
        return "This path is outside the reviewed exact identifier locations.";

    case personalDataNeedsApproval:
        return "Personal app data requires separate explicit approval.";
    case pathsOverlap:
        return "Selected paths overlap other listed data. Nothing was moved; analyze again.";
    // The text is also the first sentence of historyFull, so callers must tell the two apart by
    // kind and not by wording.
    case runExceedsHistory:
        return "Recovery history is full.";
    case stagingRefused:
        return "Recovery staging is on another volume. This item is kept.";
    case stagedContentsChanged:
        return "Files changed or the operation was canceled. The original will be retained.";
    case itemInUse:
        return "An app or process started using this item. The original will be retained.";
    case canceled:
        return "Canceled. Original retained.";

    case parentBecameLink:
        return "A parent folder became a link. Nothing was overwritten.";
    case originalParentUnavailable:
        return "The original parent is unavailable.";
    case destinationParentUnavailable:
        return "The destination parent is unavailable.";
    case moveSourceChanged:
        return "The item or its parent changed. Nothing was overwritten.";
    case destinationOccupied:
        return "The destination is occupied or macOS denied the move. Nothing was overwritten.";
    case movedObjectChanged:
        return "The moved object changed. Inspect the recorded recovery location.";
    case moveNotCommitted:
        return "The move could not be committed to disk.";

    case restoreUnavailable:
        return "This item is not available for automatic restore. Check Trash in Finder.";
    case restoreRefused:
        // The two adjacent literals form one string; the space that ends the first keeps the
        // sentences apart.
        return "The original location is occupied, its parent changed, or the Trash item is missing. "
               "Nothing was overwritten.";
    case recoveryItemChanged:
        return "The recovery item changed. Reveal it in Finder to inspect it.";

    case historyDamaged:
        return "Kelto’s recovery history is damaged or unavailable. No files were moved.";
    case historyUnreadable:
        return "Recovery history is unreadable. Actions are disabled.";
    case historyCannotBeRead:
        return "Kelto’s recovery history cannot be read. Actions are disabled.";
    case recoveryFolderLink:
        return "Kelto’s recovery folder is a link. Actions are disabled.";
    case recoveryFolderNotPrivate:
        return "Kelto’s recovery folder is not private or writable. Actions are disabled.";
    case historyLink:
        return "Recovery history is a link. Actions are disabled.";
    case historyFull:
        return "Recovery history is full. No new files can be moved.";
    case historyNotCommitted:
        return "Recovery history could not be committed. No further actions can run.";
    case recoveryFolderNotCommitted:
        return "Recovery directory could not be committed.";
    // Extends the sentence of recoveryFolderNotCommitted with the notice that actions are blocked,
    // so testing how the text begins cannot separate the two kinds.
    case recoveryFolderNotCommittedFinally:
        return "Recovery directory could not be committed. No further actions can run.";

    case observationsDamaged:
        return "App observations are damaged or unsupported. Leftover removal is unavailable.";
    case observationsUnreadable:
        return "App observations could not be read. Leftover removal is unavailable.";
    case observationsInvalid:
        return "App observations are invalid. Leftover removal is unavailable.";
    case observationsFull:
        return "App observations are full. No snapshot was replaced.";
    case observationsLink:
        return "App observations are a link. Snapshot update refused.";
    case observationsNotSaved:
        return "App observations could not be saved.";
    case observationsNotCheckpointed:
        return "App observations could not be checkpointed.";
    }
    // Reached when the value matches no label, for instance an integer cast to the enum. Without
    // this return, control would run off the end of the function, which is undefined behavior.
    return "";
}

// Puts the subject in front of the fixed text unchanged, with no separator or quoting, and returns
// a new string that the caller owns. An empty subject leaves a fragment such as metadataMissing
// with its leading space.
std::string keltoSentence(KeltoFailureKind kind, const std::string& subject) {
    return subject + keltoSentence(kind);
}

} // namespace ostrel
