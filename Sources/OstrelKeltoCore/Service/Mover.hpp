// The mover: the one way the service moves an entry (an anchored, exclusive rename, never a
// copy), its moves into the Trash, and the reads the moving code makes, all through the service's
// system-call table. It also finds and clears the Trash information of recorded items.
#pragma once

#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Trash.hpp"
#include "OstrelPlatform/Url.hpp"
#include "Service/ServiceContext.hpp"

#include <memory>
#include <optional>

namespace ostrel::kelto {

/// What an anchored move proves beside the source folder and the entry's identity.
struct MoveChecks {
    /// All nine fields of the entry's stamp, not only its identity.
    bool wholeStamp = false;
    /// The folder the entry moves into, proved to be this one.
    std::optional<KeltoStamp> destinationParent = {};
};

class Mover {
public:
    /// Moves into the Trash through `trash`; reads the Trash information of the scope's Trash.
    Mover(const Facilities& facilities, const KeltoService::TrashMove& trash);
    Mover(const Mover&) = delete;
    Mover& operator=(const Mover&) = delete;

    // MARK: Reads

    /// The `lstat` stamp of a file URL; throws `KeltoFailure` "This item is no longer available.
    /// Analyze again." as `KeltoStamp::read` does.
    KeltoStamp stampOf(const Url& url) const;
    /// The same, or nothing when it cannot be read; `error` gets 0 or the error number (ENOENT
    /// or ENOTDIR when nothing is there, EINVAL for a URL that names no path).
    std::optional<KeltoStamp> presentStamp(const Url& url, int* error = nullptr) const;
    /// Whether nothing on the path is a link.
    bool unlinked(const Url& url) const;
    /// Whether the object with `root`'s identity is at `to` and no longer at `from`: a move that
    /// reported a failure after its rename has still put the entry in its new place.
    bool arrived(const Url& from, const Url& to, const KeltoStamp& root) const;

    // MARK: Moves

    /// Moves the entry at `from` to `to`: both parents proved unlinked, the source folder proved
    /// to be `parent` (and the destination folder `checks.destinationParent` when given), the
    /// entry proved to be `expected` (all nine fields with `checks.wholeStamp`, else its
    /// identity), then renamed exclusively, the destination proved to be the same object and both
    /// folders flushed. Throws `KeltoFailure`; a `KeltoMoveCommitError` when the entry moved and
    /// was verified but a folder could not be flushed.
    void anchoredMove(const Url& from, const KeltoStamp& parent, const Url& to, const KeltoStamp& expected,
                      const MoveChecks& checks) const;
    /// The service's `trash` operation; throws "The item moved, but macOS did not return its Trash
    /// location. Check Trash in Finder." when it returns no location.
    Url moveToTrash(const Url& item, const Url& origin) const;

    // MARK: Trash information of recorded items

    /// The Trash location of an interrupted record's item: the one entry whose Trash information
    /// names the item and that has the identity of its fingerprint's root; nothing otherwise.
    std::optional<Url> trashedLocation(const KeltoRecord& record) const;
    /// Turns a trashed record whose item is back in its original place into a restored one, and
    /// removes the item's Trash information; whether it did.
    bool settleRestored(KeltoRecord& record) const;
    /// Removes the Trash information that a restored item left behind, if there is any.
    void forgetRestoredInfo(const KeltoRecord& record) const;
    /// Removes the Trash information an interrupted move of the record's item left without its
    /// item. The information names the item's original place; earlier versions named its staging
    /// folder.
    void discardInterruptedInfo(const KeltoRecord& record) const;
    /// Removes the Trash information of an entry restored from `trashed`; a failure is left alone.
    void forgetInfo(const Url& trashed) const;
    /// Removes Trash information naming `original` whose entry is missing; a failure is left alone.
    void discardOrphanInfo(const Url& original) const;

private:
    const std::shared_ptr<const platform::SystemCalls> calls_;
    const KeltoService::TrashMove& trash_;
    /// The scope's Trash, read for the information of recorded items.
    const platform::Trash layer_;
};

} // namespace ostrel::kelto
