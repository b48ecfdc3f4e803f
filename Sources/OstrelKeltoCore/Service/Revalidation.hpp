// The re-validation: the proofs made just before an item is touched, that it is still what was
// reviewed and that its owner still justifies moving it. Every read is fresh; a folder's contents
// are read with the executor released.
#pragma once

#include "OstrelKeltoCore/KeltoObservations.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"
#include "OstrelStorageCore/StorageCancellation.hpp"
#include "Service/ServiceContext.hpp"

#include <memory>
#include <optional>

namespace ostrel::kelto {

class Inventory;
class JournalStore;
class Mover;

class Revalidation {
public:
    /// Reads through `mover`, takes the remembered applications from `journal` and fresh
    /// inventories from `inventory`, and scans folders through `context`.
    Revalidation(const Facilities& facilities, const Mover& mover, JournalStore& journal,
                 const Inventory& inventory, ServiceContext& context);
    Revalidation(const Revalidation&) = delete;
    Revalidation& operator=(const Revalidation&) = delete;

    /// A fresh fingerprint: the entry's stamp, then a folder capture (with the executor released)
    /// or a file fingerprint. A capture that ends while the token is set throws `CancellationError`.
    KeltoTree fingerprint(const Url& url, const StorageCancellation& cancellation);
    /// Proves the item still what was reviewed: selectable and fingerprinted, under the same
    /// parent, with the same stamp, an owner that still proves it (`validateOwner`) and an
    /// unchanged fingerprint. Throws `KeltoFailure`, the failures of its reads, or
    /// `CancellationError`.
    void revalidate(const KeltoCandidate& candidate, const StorageCancellation& cancellation);
    /// Proves that the item's owner still justifies moving it: the remembered application of a
    /// leftover is gone (`validateOrphan`); a generated folder's project is quiet with an unchanged
    /// manifest; an application is unchanged, not running, and the item is one of its exact
    /// locations. With `staged`, an application bundle moved into staging is proved to be the
    /// reviewed one with nothing in its place.
    void validateOwner(const KeltoCandidate& candidate, const std::optional<Url>& staged,
                       const StorageCancellation& cancellation);
    /// Proves that a possible leftover still belongs to a remembered application that is gone:
    /// a removable exact cache or log location of the receipt, the receipt still stored, nothing
    /// at the bundle's path, and no installed or running application with its identifier.
    void validateOrphan(const KeltoCandidate& candidate, const KeltoObservedApp& receipt,
                        const StorageCancellation& cancellation);

private:
    const KeltoScope& scope_;
    const std::shared_ptr<const platform::SystemCalls> calls_;
    const KeltoService::Activity& activity_;
    const KeltoService::Signature& signature_;
    const KeltoService::Groups& groups_;
    const Mover& mover_;
    JournalStore& journal_;
    const Inventory& inventory_;
    ServiceContext& context_;
};

} // namespace ostrel::kelto
