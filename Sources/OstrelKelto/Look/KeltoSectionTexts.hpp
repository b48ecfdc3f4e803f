#pragma once

// The texts and choices of the Uninstall list, the uninstall queue and the History view, decided
// apart from the widgets that show them.

#include "OstrelKelto/KeltoUninstallState.hpp"
#include "OstrelKeltoCore/KeltoPresentation.hpp"
#include "OstrelKeltoCore/KeltoTypes.hpp"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

/// Where a colour of a section comes from, resolved by the view at paint time.
enum class KeltoTint { accent, warning, secondary };

// MARK: - Uninstall list

/// Whether `text` contains `search`, ignoring case; an empty search matches everything.
bool keltoNameContains(std::string_view text, const QString& search);

/// What the Uninstall list shows below its header.
enum class KeltoUninstallContent {
    chooseApp, ///< nothing was found at all
    noResults, ///< the search matches no application and no shortcut
    list       ///< the rows
};
KeltoUninstallContent keltoUninstallContent(const std::vector<KeltoApplication>& applications,
                                            const std::vector<KeltoAppShortcut>& shortcuts,
                                            const QString& search);

/// The shortcuts whose display name contains the search text, in their order.
std::vector<KeltoAppShortcut> keltoMatchingShortcuts(const std::vector<KeltoAppShortcut>& shortcuts,
                                                     const QString& search);

/// "Name" or "Size".
QString keltoSortShortLabel(KeltoApplicationSort sort);
/// "arrow.up" or "arrow.down".
std::string_view keltoSortSymbol(KeltoApplicationSort sort);
/// "Sort applications · " and the order's text.
QString keltoSortToolTip(KeltoApplicationSort sort);
/// N + " issues", for every N.
QString keltoIssuesButtonText(std::size_t count);
/// "Game shortcuts · " and the number of all shortcuts.
QString keltoShortcutGroupTitle(std::size_t count);
/// The provider and " shortcut · kept".
QString keltoShortcutNote(const KeltoAppShortcut& shortcut);

/// The size an application row shows: "Calculating…" while it is measured and has no size yet,
/// otherwise the size text of its measured size (unknown without one).
QString keltoApplicationSizeText(const Url& bundle, const std::set<Url>& pending,
                                 const std::map<Url, KeltoSizeEstimate>& sizes);
/// "Select " or "Deselect " and the name.
QString keltoApplicationToggleLabel(const KeltoApplication& app, bool selected);

// MARK: - Uninstall queue

/// The entries whose phase is finished.
std::size_t keltoQueueProcessed(const std::vector<KeltoQueuedApp>& queue);
/// "Finished", "Stopping…" or "Uninstalling".
QString keltoQueueTitle(bool finished, bool canceling);
/// The processed count, " / " and the number of entries.
QString keltoQueueCount(const std::vector<KeltoQueuedApp>& queue);
/// The bundles moved, " apps · ", the items moved of every entry, " items moved".
QString keltoQueueSummary(const std::vector<KeltoQueuedApp>& queue);
/// The symbol of a phase that is not active, with its colour; nothing for an active phase, which
/// shows a progress indicator instead.
struct KeltoPhaseMark {
    std::string_view symbol;
    KeltoTint tint;
};
std::optional<KeltoPhaseMark> keltoPhaseMark(KeltoUninstallPhase phase);
/// "Result for " and the name.
QString keltoQueueResultToolTip(const KeltoQueuedApp& entry);

// MARK: - History

/// "trash", "arrow.uturn.backward.circle" or "exclamationmark.circle".
std::string_view keltoRecordSymbol(KeltoRecordState state);
/// The record's message for the states that show it (prepared, staged, failed, needs attention).
std::optional<QString> keltoRecordMessage(const KeltoRecord& record);
/// The size ("0 B" for none), " · " and the creation date with the abbreviated date and short time.
QString keltoRecordFooter(const KeltoRecord& record);

/// What "Show in Finder" does for a record.
struct KeltoRevealTarget {
    Url url;
    /// Open this folder rather than select the item in its folder.
    bool openFolder = false;

    friend bool operator==(const KeltoRevealTarget&, const KeltoRevealTarget&) = default;
};
/// Restored and skipped records select their original location; the others select their recovery
/// location while an item is there (`exists`), and otherwise open the Trash's `files` folder.
KeltoRevealTarget keltoRevealTarget(const KeltoRecord& record, const Url& trashFiles,
                                    const std::function<bool(const Url&)>& exists);

} // namespace ostrel
