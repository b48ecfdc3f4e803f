// The reviews' builder: every review item the service lists is made here, a fingerprinted
// candidate or a kept preview, and so are the item lists of the four reviews and the Library items
// related to an application. A folder is fingerprinted or sized with the executor released.
#pragma once

#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelPlatform/SystemCalls.hpp"
#include "OstrelPlatform/Url.hpp"
#include "OstrelStorageCore/StorageCancellation.hpp"
#include "Service/ServiceContext.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::kelto {

class Inventory;
class JournalStore;

/// What a candidate is made of beside its URL and category; see `KeltoService::candidate`.
struct CandidateOptions {
    std::optional<KeltoApplication> owner = {};
    std::optional<Url> project = {};
    /// The name shown instead of the owner's or the project's.
    std::optional<std::string> displayName = {};
    /// The refusal that keeps the item, as a sentence.
    std::optional<std::string> blocked = {};
};

/// What a kept preview is made of beside its URL, name and category; see `KeltoService::preview`.
struct PreviewOptions {
    std::optional<KeltoApplication> owner = {};
    KeltoOwnership ownership = KeltoOwnership::uncertain;
    std::string reason = {};
    std::vector<std::string> evidence = {};
    std::vector<std::string> related = {};
};

/// A review as its analysis found it, before the service stores it.
struct ReviewDraft {
    std::string title;
    std::vector<KeltoCandidate> items;
    bool incomplete = false;
};

class Reviews {
public:
    /// Takes fresh inventories from `inventory`, the remembered applications from `journal`, and
    /// the clocks and folder scans from `context`.
    Reviews(const Facilities& facilities, const Inventory& inventory, JournalStore& journal,
            ServiceContext& context);
    Reviews(const Reviews&) = delete;
    Reviews& operator=(const Reviews&) = delete;

    // MARK: Items (KeltoCandidates.cpp, KeltoClassification.cpp)

    /// One review item for a path; see `KeltoService::candidate`. Never fails.
    KeltoCandidate candidate(const Url& url, KeltoCategory category, const CandidateOptions& options,
                             const StorageCancellation& cancellation);
    /// A kept item, sized when that is cheap and safe; see `KeltoService::preview`. Never fails.
    KeltoCandidate preview(const Url& url, const std::string& name, KeltoCategory category,
                           const PreviewOptions& options, const StorageCancellation& cancellation);

    // MARK: Related items (KeltoAssociations.cpp)

    /// The Library items related to one application; see `KeltoService::associatedItems`.
    std::vector<KeltoCandidate> associatedItems(const KeltoApplication& application,
                                                const KeltoCatalog& catalog,
                                                const StorageCancellation& cancellation);

    // MARK: The four reviews (Reviews.cpp, KeltoLeftovers.cpp)

    /// "App Cleanup": the exact cache and log folders of every unprotected installed application,
    /// at most 120 items and 120 seconds on the continuous clock.
    ReviewDraft cleanup(const StorageCancellation& cancellation);
    /// "Developer Files": the ".build" and "node_modules" folders of one project folder; refuses a
    /// folder that may not be reviewed.
    ReviewDraft project(const Url& project, const StorageCancellation& cancellation);
    /// "Uninstall <name>": the freshly inspected bundle, then its associated items; refuses a
    /// bundle that cannot be inspected, no longer matches `expected` or is protected, and remembers
    /// the applications of a fresh inventory first.
    ReviewDraft uninstall(const Url& url, const std::optional<KeltoApplication>& expected,
                          const StorageCancellation& cancellation);
    /// "Possible Leftovers": the exact locations of remembered applications that a fresh inventory
    /// no longer finds, then the Library entries named like a bundle identifier that no installed
    /// application owns; at most 200 items and 120 seconds.
    ReviewDraft leftovers(const StorageCancellation& cancellation);

private:
    /// The resembling Application Support folders of phase 2 of `associatedItems`.
    void resemblingFolders(const KeltoApplication& application, const StorageCancellation& cancellation,
                           std::vector<KeltoCandidate>& items);
    /// The launch agents of phase 4 of `associatedItems`.
    void launchAgents(const KeltoApplication& application, const KeltoCatalog& catalog,
                      const StorageCancellation& cancellation, std::vector<KeltoCandidate>& items);

    const KeltoScope& scope_;
    const std::shared_ptr<const platform::SystemCalls> calls_;
    const KeltoService::Activity& activity_;
    const KeltoService::Signature& signature_;
    const KeltoService::Groups& groups_;
    const Inventory& inventory_;
    JournalStore& journal_;
    ServiceContext& context_;
};

} // namespace ostrel::kelto
