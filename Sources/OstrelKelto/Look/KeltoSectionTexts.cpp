/*
 * Turns the state of the uninstall list, its queue and the history into the words, symbol names
 * and choices a view shows. Each function works from its arguments and keeps nothing between
 * calls, so the order of calls does not matter. One search rule, keltoNameContains, serves both
 * the shortcut filter and the choice between list and no results, which keeps the two in step. In
 * the enum switches the last group of cases breaks out to the return below, which also catches a
 * value outside the listed cases.
 */
#include "Look/KeltoSectionTexts.hpp"

#include "Look/KeltoPalette.hpp"
#include "OstrelPlatform/DateText.hpp"
#include "OstrelPlatform/Text.hpp"
#include "OstrelUI/ByteCountText.hpp"

#include <algorithm>

namespace ostrel {

// MARK: - Uninstall list

bool keltoNameContains(std::string_view text, const QString& search) {
    // An empty needle would be found at position 0 in any text; returning here spares the
    // conversions.
    if (search.isEmpty()) {
        return true;
    }
    // Both sides are lowercased the same way, so "FAR" finds "Safari" in the middle of the name.
    // The search is not trimmed: " far" with a leading space does not match it.
    return platform::lowercased(text).find(platform::lowercased(search.toStdString())) != std::string::npos;
}

KeltoUninstallContent keltoUninstallContent(const std::vector<KeltoApplication>& applications,
                                            const std::vector<KeltoAppShortcut>& shortcuts,
                                            const QString& search) {
    // Tested before the search, so with nothing to list a typed search still gives chooseApp and
    // not noResults.
    if (applications.empty() && shortcuts.empty()) {
        return KeltoUninstallContent::chooseApp;
    }
    if (search.isEmpty()) {
        return KeltoUninstallContent::list;
    }
    const bool anyApp =
        std::any_of(applications.begin(), applications.end(),
                    [&](const KeltoApplication& app) { return keltoNameContains(app.name, search); });
    // A match on either side is enough. The shortcuts are filtered only when no application
    // matched, with the same function that yields the matching shortcuts.
    if (anyApp || !keltoMatchingShortcuts(shortcuts, search).empty()) {
        return KeltoUninstallContent::list;
    }
    return KeltoUninstallContent::noResults;
}

std::vector<KeltoAppShortcut> keltoMatchingShortcuts(const std::vector<KeltoAppShortcut>& shortcuts,
                                                     const QString& search) {
    std::vector<KeltoAppShortcut> matching;
    for (const KeltoAppShortcut& shortcut : shortcuts) {
        // Only name() is compared. The provider that keltoShortcutNote shows does not make a match
        // by itself.
        if (keltoNameContains(shortcut.name(), search)) {
            matching.push_back(shortcut);
        }
    }
    return matching;
}

QString keltoSortShortLabel(KeltoApplicationSort sort) {
    switch (sort) {
    case KeltoApplicationSort::nameAscending:
    case KeltoApplicationSort::nameDescending:
        return QStringLiteral("Name");
    case KeltoApplicationSort::sizeDescending:
    case KeltoApplicationSort::sizeAscending:
        break;
    }
    return QStringLiteral("Size");
}

// The arrow gives the direction and not the sort key: name and size ascending share "arrow.up",
// and keltoSortShortLabel tells them apart.
std::string_view keltoSortSymbol(KeltoApplicationSort sort) {
    switch (sort) {
    case KeltoApplicationSort::nameAscending:
    case KeltoApplicationSort::sizeAscending:
        return "arrow.up";
    case KeltoApplicationSort::nameDescending:
    case KeltoApplicationSort::sizeDescending:
        break;
    }
    return "arrow.down";
}

QString keltoSortToolTip(KeltoApplicationSort sort) {
    return QStringLiteral("Sort applications · ") + QString::fromUtf8(rawValue(sort));
}

QString keltoIssuesButtonText(std::size_t count) {
    return QString::number(count) + QStringLiteral(" issues");
}

QString keltoShortcutGroupTitle(std::size_t count) {
    return QStringLiteral("Game shortcuts · ") + QString::number(count);
}

QString keltoShortcutNote(const KeltoAppShortcut& shortcut) {
    return QString::fromStdString(shortcut.provider) + QStringLiteral(" shortcut · kept");
}

QString keltoApplicationSizeText(const Url& bundle, const std::set<Url>& pending,
                                 const std::map<Url, KeltoSizeEstimate>& sizes) {
    const auto found = sizes.find(bundle);
    // A known size wins over the pending set, so a bundle that is measured again keeps showing its
    // last size instead of falling back to "Calculating…".
    if (found != sizes.end()) {
        return keltoSizeText(found->second);
    }
    if (pending.count(bundle) != 0) {
        return QStringLiteral("Calculating…");
    }
    // Neither measured nor waiting, for example after the measurements were stopped.
    return keltoSizeText(KeltoSizeEstimate::unknown());
}

QString keltoApplicationToggleLabel(const KeltoApplication& app, bool selected) {
    return (selected ? QStringLiteral("Deselect ") : QStringLiteral("Select ")) +
           QString::fromStdString(app.name);
}

// MARK: - Uninstall queue

std::size_t keltoQueueProcessed(const std::vector<KeltoQueuedApp>& queue) {
    // The phase alone decides; whether the bundle or any items moved plays no part. The count is
    // never negative, so the cast loses nothing.
    return static_cast<std::size_t>(std::count_if(
        queue.begin(), queue.end(), [](const KeltoQueuedApp& entry) { return isFinished(entry.phase); }));
}

QString keltoQueueTitle(bool finished, bool canceling) {
    // Finished wins: a queue that was canceled and has ended reads "Finished", not "Stopping…".
    if (finished) {
        return QStringLiteral("Finished");
    }
    return canceling ? QStringLiteral("Stopping…") : QStringLiteral("Uninstalling");
}

QString keltoQueueCount(const std::vector<KeltoQueuedApp>& queue) {
    return QString::number(keltoQueueProcessed(queue)) + QStringLiteral(" / ") +
           QString::number(queue.size());
}

// Apps and items are summed independently, so an entry whose bundle stayed still adds its items.
// Entries with (moved, 3) and (not moved, 2) give "1 apps · 5 items moved".
QString keltoQueueSummary(const std::vector<KeltoQueuedApp>& queue) {
    std::size_t bundles = 0;
    std::int64_t items = 0;
    for (const KeltoQueuedApp& entry : queue) {
        bundles += entry.bundleMoved ? 1 : 0;
        items += entry.movedItems;
    }
    return QString::number(bundles) + QStringLiteral(" apps · ") + QString::number(items) +
           QStringLiteral(" items moved");
}

std::optional<KeltoPhaseMark> keltoPhaseMark(KeltoUninstallPhase phase) {
    switch (phase) {
    case KeltoUninstallPhase::checking:
    case KeltoUninstallPhase::closing:
    case KeltoUninstallPhase::removing:
        return std::nullopt;
    case KeltoUninstallPhase::done:
        return KeltoPhaseMark{"checkmark.circle.fill", KeltoTint::accent};
    // An incomplete result and one that needs attention look the same here.
    case KeltoUninstallPhase::partial:
    case KeltoUninstallPhase::attention:
        return KeltoPhaseMark{"exclamationmark.circle", KeltoTint::warning};
    case KeltoUninstallPhase::kept:
        return KeltoPhaseMark{"lock.circle", KeltoTint::secondary};
    case KeltoUninstallPhase::waiting:
    case KeltoUninstallPhase::stopped:
        break;
    }
    // Waiting and stopped entries share the dotted circle.
    return KeltoPhaseMark{"circle.dotted", KeltoTint::secondary};
}

QString keltoQueueResultToolTip(const KeltoQueuedApp& entry) {
    return QStringLiteral("Result for ") + QString::fromStdString(entry.app.name);
}

// MARK: - History

std::string_view keltoRecordSymbol(KeltoRecordState state) {
    switch (state) {
    case KeltoRecordState::trashed:
        return "trash";
    case KeltoRecordState::restored:
        return "arrow.uturn.backward.circle";
    case KeltoRecordState::prepared:
    case KeltoRecordState::staged:
    case KeltoRecordState::failed:
    case KeltoRecordState::needsAttention:
        break;
    }
    // These four states are the same ones for which keltoRecordMessage returns a message; a state
    // moved out of one group probably has to move in the other as well.
    return "exclamationmark.circle";
}

std::optional<QString> keltoRecordMessage(const KeltoRecord& record) {
    switch (record.state) {
    case KeltoRecordState::trashed:
    case KeltoRecordState::restored:
        // No value, as opposed to an empty text: the other states return a value even when their
        // message is empty.
        return std::nullopt;
    case KeltoRecordState::prepared:
    case KeltoRecordState::staged:
    case KeltoRecordState::failed:
    case KeltoRecordState::needsAttention:
        break;
    }
    return QString::fromStdString(record.message);
}

QString keltoRecordFooter(const KeltoRecord& record) {
    // Zero gets its own text here, so byteCountText is not asked to word it.
    const QString size = record.bytes == 0 ? QStringLiteral("0 B") : byteCountText(record.bytes);
    return size + QStringLiteral(" · ") +
           QString::fromStdString(platform::abbreviatedDateTime(record.created));
}

KeltoRevealTarget keltoRevealTarget(const KeltoRecord& record, const Url& trashFiles,
                                    const std::function<bool(const Url&)>& exists) {
    // Decided before the recovery location is looked at, so `exists` is not called for these two
    // states.
    if (record.state == KeltoRecordState::restored || record.state == KeltoRecordState::failed) {
        return {record.originalURL, false};
    }
    // The tests run in this order for a reason: the optional is checked before it is dereferenced,
    // and an empty `exists` is checked before it is called, since calling an empty std::function
    // throws. Without a callback the Trash folder is the answer.
    if (const std::optional<Url> recovery = record.recoveryURL(); recovery && exists && exists(*recovery)) {
        return {*recovery, false};
    }
    return {trashFiles, true};
}

} // namespace ostrel
