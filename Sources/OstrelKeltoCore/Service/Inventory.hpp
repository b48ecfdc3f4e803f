// The inventory: a bounded walk of the scope's application roots that inspects every application
// bundle it finds, with one process snapshot for the whole walk.
#pragma once

#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelStorageCore/StorageCancellation.hpp"
#include "Service/ServiceContext.hpp"

#include <memory>

namespace ostrel::kelto {

class Inventory {
public:
    explicit Inventory(const Facilities& facilities);
    Inventory(const Inventory&) = delete;
    Inventory& operator=(const Inventory&) = delete;

    /// Walks the application roots (depth 8, 10,000 entries over the whole call): every inspected
    /// application (sorted by name), every game-launcher shortcut, every application reached
    /// through a linked ".app" entry and an issue for everything else; incomplete when there is
    /// an issue. Remembers nothing. Throws `CancellationError`.
    KeltoCatalog applications(const StorageCancellation& cancellation) const;

private:
    const KeltoScope& scope_;
    const std::shared_ptr<const platform::SystemCalls> calls_;
    const KeltoService::Activity& activity_;
    const KeltoService::Signature& signature_;
    const KeltoService::Groups& groups_;
};

} // namespace ostrel::kelto
