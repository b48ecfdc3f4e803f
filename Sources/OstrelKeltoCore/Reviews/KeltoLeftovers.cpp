// "Possible Leftovers": Library data of applications that are no longer installed.
#include "Inspection/KeltoListing.hpp"
#include "Inspection/KeltoLocation.hpp"
#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelPlatform/DateText.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/Text.hpp"
#include "Reviews/Reviews.hpp"
#include "Service/Inventory.hpp"
#include "Service/JournalStore.hpp"

#include <array>
#include <exception>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace ostrel {
namespace {

// The historical texts go with previews of remembered applications, the filename texts with
// entries found by name alone.
constexpr const char* historicalReason =
    "Historical association only. Personal data, ambiguous ownership and unavailable app roots are kept.";
constexpr const char* historicalEvidence =
    "Previously observed identity; absence is not a global uninstall proof.";
constexpr const char* filenameReason =
    "Possible leftover based on its filename. No verified former owner is known, so this item is kept.";
constexpr const char* filenameEvidence = "Filename only; not a deletion authorization.";

/// A Library folder searched by name: its folder, the suffix its entries' names end in, and the
/// category of what is found there.
struct NamedFolder {
    const char* folder;
    std::string_view suffix;
    KeltoCategory category;
};

// Rows are searched in this order under one shared item and time limit, so the later folders are
// the first to be cut short.
constexpr std::array<NamedFolder, 11> namedFolders = {{
    {"Caches", "", KeltoCategory::cache},
    {"Logs", "", KeltoCategory::log},
    {"Preferences", ".plist", KeltoCategory::preferences},
    {"Saved Application State", ".savedState", KeltoCategory::savedState},
    {"Application Support", "", KeltoCategory::support},
    {"Containers", "", KeltoCategory::container},
    {"Group Containers", "", KeltoCategory::groupContainer},
    {"HTTPStorages", "", KeltoCategory::webData},
    {"WebKit", "", KeltoCategory::webData},
    {"Application Scripts", "", KeltoCategory::scripts},
    {"Cookies", ".binarycookies", KeltoCategory::cookie},
}};

// Tells whether a stamp can be read. The exception becomes false, so one unreadable path doesn't
// end the review.
bool stamped(const Url& url) {
    try {
        (void)KeltoStamp::read(url);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Two passes share the seen paths, the items and the limits. Remembered applications go first, so
// a path found by both keeps the application's name and history, and the name search skips it.
kelto::ReviewDraft kelto::Reviews::leftovers(const StorageCancellation& cancellation) {
    // Nothing is remembered by this review.
    const KeltoCatalog catalog = inventory_.applications(cancellation);
    const std::vector<KeltoObservedApp> observed = journal_.observations();

    // Both sets hold lowercased text, so every lookup must lowercase its key too.
    std::unordered_set<std::string> installedIdentifiers;
    std::unordered_set<std::string> installedGroups;
    for (const KeltoAppReference& identity : catalog.identities()) {
        installedIdentifiers.insert(platform::lowercased(identity.identifier));
        for (const std::string& group : identity.groups) {
            installedGroups.insert(platform::lowercased(group));
        }
    }
    std::unordered_set<std::string> seen;
    std::vector<KeltoCandidate> items;
    // Starts from the catalog's own state and is only ever raised to true.
    bool incomplete = catalog.incomplete;
    // Set after the inventory has been taken, so the time that took doesn't count against the
    // limit.
    const double deadline = context_.continuousNow() + KeltoService::leftoverSeconds;
    // Tested before work starts, so an item already being sized may finish past the deadline. Once
    // true it stays true, because items never shrinks; a break from an inner loop is therefore
    // followed by another stop at the next test.
    const auto limited = [&]() {
        return items.size() >= KeltoService::leftoverItems || context_.continuousNow() >= deadline;
    };

    // Remembered applications that the inventory no longer finds.
    for (const KeltoObservedApp& app : observed) {
        const std::string identifier = platform::lowercased(app.identifier);
        if (installedIdentifiers.count(identifier) != 0) {
            continue;
        }
        cancellation.throwIfCancelled();
        if (limited()) {
            incomplete = true;
            break;
        }
        // Paths are built from the identifier as it was observed; the lowercased form serves only
        // the set lookups.
        for (const KeltoLocation& location : KeltoLocation::exact(app.identifier)) {
            cancellation.throwIfCancelled();
            if (limited()) {
                incomplete = true;
                break;
            }
            const Url url = scope_.home.appendingPath(location.relative);
            // The insert comes last, so only locations that are present enter seen; a repeated
            // path fails the insert and is skipped.
            if (!url.isFile() || !stamped(url) || !seen.insert(url.standardized().path()).second) {
                continue;
            }
            // Only caches and logs of an application that is provably gone, its groups unused and
            // nothing of it running, may be offered.
            const bool receipt =
                (location.category == KeltoCategory::cache || location.category == KeltoCategory::log) &&
                !catalog.incomplete && installedGroups.count(identifier) == 0 &&
                !activity_().blocksApp(app.url, app.identifier) && !stamped(app.url);
            // Both branches list the location, but a preview is always kept. The conditions
            // short-circuit, so the activity snapshot is requested only for caches and logs that
            // passed the catalog and group tests, and anew for each of them.
            if (receipt) {
                KeltoCandidate item =
                    candidate(url, location.category, {.displayName = app.name}, cancellation);
                // The candidate was built without an owner, only with a display name, so the
                // remembered application is attached here.
                item.orphan = app;
                item.ownership = KeltoOwnership::exclusive;
                item.evidence = {"Previously observed signed bundle identity.",
                                 "Absent from a fresh, complete inventory of the inspected roots.",
                                 "Last observed: " + context_.dateText(app.observed) + "."};
                items.push_back(std::move(item));
            } else {
                items.push_back(preview(url, app.name, location.category,
                                        {.reason = historicalReason, .evidence = {historicalEvidence}},
                                        cancellation));
            }
        }
    }

    // Library entries named like a bundle identifier that nothing installed owns.
    for (const NamedFolder& row : namedFolders) {
        cancellation.throwIfCancelled();
        const Url folder = scope_.home.appending("Library").appending(row.folder);
        std::vector<Url> entries;
        if (!folder.isFile() || !keltoUnlinked(folder) || !keltoListFolder(*calls_, folder, entries)) {
            continue;
        }
        // Taken before the trim, so the test after the loop can still tell that entries were left
        // out.
        const std::size_t count = entries.size();
        // Sorted before the cut, so which entries survive depends on their paths and not on the
        // order of the listing.
        entries = KeltoService::pathOrder(std::move(entries));
        if (entries.size() > KeltoService::leftoverFolderEntries) {
            entries.resize(KeltoService::leftoverFolderEntries);
        }
        for (const Url& entry : entries) {
            cancellation.throwIfCancelled();
            if (limited()) {
                incomplete = true;
                break;
            }
            std::string name = entry.lastPathComponent();
            // The length test keeps the unsigned subtraction from wrapping: "a" against ".plist"
            // would be 1 - 6, and compare would throw. An empty suffix matches every name.
            if (name.size() < row.suffix.size() ||
                name.compare(name.size() - row.suffix.size(), row.suffix.size(), row.suffix) != 0) {
                continue;
            }
            // "com.example.app.plist" has 21 characters; less 6 for the suffix, "com.example.app"
            // remains.
            name.resize(name.size() - row.suffix.size());
            if (!KeltoInspect::validIdentifier(name)) {
                continue;
            }
            const std::string lower = platform::lowercased(name);
            // Groups are checked in every folder, not only in Group Containers.
            if (installedIdentifiers.count(lower) != 0 || installedGroups.count(lower) != 0) {
                continue;
            }
            if (!seen.insert(entry.standardized().path()).second) {
                continue;
            }
            // No application name is known here, so the stripped file name is shown, in its
            // original case.
            items.push_back(preview(entry, name, row.category,
                                    {.reason = filenameReason, .evidence = {filenameEvidence}},
                                    cancellation));
        }
        if (count > KeltoService::leftoverFolderEntries) {
            incomplete = true;
        }
    }

    // A preview interrupted by cancellation returns an unsized item instead of throwing. Without
    // this check, cancelling during the last one would yield a draft that looks finished.
    cancellation.throwIfCancelled();
    return {"Possible Leftovers", std::move(items), incomplete};
}

} // namespace ostrel
