#pragma once

#include "OstrelKeltoCore/KeltoPresentation.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

/// The key of an installed application in the selections and the saved choices: the path of its
/// bundle URL after standardization (links are not resolved).
std::string keltoApplicationKey(const Url& url);

/// The order of the Uninstall list. The raw value is the text the list shows for it.
enum class KeltoApplicationSort { nameAscending, nameDescending, sizeDescending, sizeAscending };

inline constexpr std::array<KeltoApplicationSort, 4> allKeltoApplicationSorts = {
    KeltoApplicationSort::nameAscending, KeltoApplicationSort::nameDescending,
    KeltoApplicationSort::sizeDescending, KeltoApplicationSort::sizeAscending};

/// "Name (A–Z)", "Name (Z–A)", "Size (largest first)", "Size (smallest first)" (en dashes).
std::string_view rawValue(KeltoApplicationSort sort);
template <> std::optional<KeltoApplicationSort> fromRawValue<KeltoApplicationSort>(std::string_view raw);

/// The applications in the order of `sort`, stable. Size orders put complete estimates first and
/// order those by byte count; everything else, and every name order, goes by the names in the
/// file browser's order (descending for `nameDescending`); names that compare the same there
/// ("Foo" and "foo", "App 1" and "App 01") go by the path bytes, always ascending. `sizes` is keyed
/// by bundle URL; a missing entry is unknown.
std::vector<KeltoApplication> keltoSorted(KeltoApplicationSort sort,
                                          std::vector<KeltoApplication> applications,
                                          const std::map<Url, KeltoSizeEstimate>& sizes);

/// The order of the applications checked for uninstall, stable: by name in the file browser's
/// order; names that compare the same there, equal texts among them, by path in plain text order.
std::vector<KeltoApplication> keltoSelectionOrder(std::vector<KeltoApplication> applications);

/// Where one application of the uninstall queue stands. The raw value is the text the queue shows.
enum class KeltoUninstallPhase {
    waiting,
    checking,
    closing,
    removing,
    done,
    partial,
    attention,
    kept,
    stopped
};

inline constexpr std::array<KeltoUninstallPhase, 9> allKeltoUninstallPhases = {
    KeltoUninstallPhase::waiting,   KeltoUninstallPhase::checking, KeltoUninstallPhase::closing,
    KeltoUninstallPhase::removing,  KeltoUninstallPhase::done,     KeltoUninstallPhase::partial,
    KeltoUninstallPhase::attention, KeltoUninstallPhase::kept,     KeltoUninstallPhase::stopped};

/// "Waiting", "Checking", "Closing", "Removing", "Done", "Partial", "Needs attention", "Kept",
/// "Stopped".
std::string_view rawValue(KeltoUninstallPhase phase);
template <> std::optional<KeltoUninstallPhase> fromRawValue<KeltoUninstallPhase>(std::string_view raw);
/// Checking, closing and removing.
bool isActive(KeltoUninstallPhase phase);
/// Done, partial, attention, kept and stopped.
bool isFinished(KeltoUninstallPhase phase);

/// One entry of the uninstall queue; its identity is the path of `app.url` as it stands.
struct KeltoQueuedApp {
    KeltoApplication app;
    KeltoUninstallPhase phase = KeltoUninstallPhase::waiting;
    /// Notices and item messages, one a line.
    std::string message;
    /// Logical bytes that reached the Trash.
    std::uint64_t bytes = 0;
    /// Items that reached the Trash.
    std::int64_t movedItems = 0;
    /// The bundle itself reached the Trash.
    bool bundleMoved = false;

    const std::string& id() const { return app.url.path(); }
};

/// The related files remembered for one application.
struct KeltoUninstallChoice {
    /// The application the review was made for; nothing when the review had no application item.
    std::optional<KeltoApplication> owner;
    /// The selectable related items that were checked (never the bundle), in review order.
    std::vector<KeltoCandidate> candidates;
    /// Settings and personal data were approved at the time.
    bool personal = false;
    /// The shown size of each candidate, in the same order.
    std::vector<KeltoSizeEstimate> sizes;
};

/// A refusal of the uninstall queue itself; `what()` is its message.
class KeltoUninstallIssue : public Error {
public:
    explicit KeltoUninstallIssue(const std::string& message) : Error(message) {}
    std::string message() const { return what(); }
};

/// The answer of the application closer.
enum class KeltoAppCloseResult {
    closed,   ///< every instance of exactly this bundle has quit
    declined, ///< an instance refused the request or did not quit in time
    missing,  ///< no running instance of exactly this bundle was found
    cancelled ///< the token was cancelled
};

} // namespace ostrel
