// The Library items related to one application: its exact locations, resembling Application
// Support folders, its group containers and its launch agents.
#include "Inspection/KeltoListing.hpp"
#include "Inspection/KeltoLocation.hpp"
#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/PropertyList.hpp"
#include "OstrelPlatform/Symlinks.hpp"
#include "OstrelPlatform/Text.hpp"
#include "Reviews/Reviews.hpp"

#include <algorithm>
#include <exception>
#include <set>

namespace ostrel {
namespace {

constexpr const char* sandboxReason =
    "Sandbox containers and automation data are inspected but kept in this version.";
constexpr const char* sandboxEvidence = "Exact bundle-identifier location; content may contain documents, "
                                        "accounts or references outside this folder.";
// Shown for items found by name alone, which are listed as uncertain whatever the catalog says.
constexpr const char* resemblanceReason =
    "The folder name resembles the app. Ownership is unproven; it is kept.";
constexpr const char* resemblanceEvidence =
    "Normalized friendly-name or vendor/subfolder resemblance only; not an ownership proof.";
constexpr const char* groupReason =
    "Group containers can be used by multiple apps. They remain protected, including "
    "when only one current member is visible.";
constexpr const char* agentReason =
    "Background jobs require their own lifecycle handling. Kelto does not unload or remove this job.";
constexpr const char* programEvidence = "Program path is inside the selected app bundle.";
constexpr const char* labelEvidence =
    "Label or declared association only; executable ownership is not proven.";

/// An entry that exists, a symbolic link included.
bool present(const platform::SystemCalls& calls, const Url& url) {
    platform::FileStatus status;
    return url.isFile() && platform::lstatAt(calls, url.path(), status) == 0;
}

/// Neither the entry nor a folder above it is a link: its standardized path is its own resolved
/// form (resolved component by component, so a missing tail does not matter).
bool resolvesToItself(const Url& url) {
    const Url standard = url.standardized();
    return platform::resolvingSymlinks(standard).standardized().path() == standard.path();
}

/// The first `limit` URLs in path order.
std::vector<Url> firstInPathOrder(std::vector<Url> urls, std::size_t limit) {
    // Sorting comes before the cut so that the same entries are kept on each run; a folder listing
    // has no promised order.
    urls = KeltoService::pathOrder(std::move(urls));
    if (urls.size() > limit) {
        urls.resize(limit);
    }
    return urls;
}

/// How many identities of the catalog carry the application's identifier, letter case aside.
std::size_t identityMatches(const KeltoApplication& application, const KeltoCatalog& catalog) {
    std::size_t matches = 0;
    // An application listed in the catalog counts itself once, so a result of 2 means that another
    // identity has the same identifier.
    for (const KeltoAppReference& identity : catalog.identities()) {
        if (platform::caseInsensitiveEqual(identity.identifier, application.identifier)) {
            ++matches;
        }
    }
    return matches;
}

// Both halves are needed before anything is called exclusive: a signature ties the identifier to
// the app, and a complete catalog is what makes the absence of other claimants meaningful.
bool proven(const KeltoApplication& application, const KeltoCatalog& catalog) {
    return application.signature.has_value() && !catalog.incomplete;
}

/// What a launch agent's property list says about the job.
struct AgentDeclaration {
    std::vector<std::string> identifiers;
    std::string program;
};

// Reads only the keys that can tie a job to an app. Absent keys leave the fields empty, and the
// caller treats empty as no evidence.
AgentDeclaration declaration(const platform::PropertyList& values) {
    AgentDeclaration out;
    // launchd accepts one string or an array for this key, so the array form is tried first and a
    // single string becomes a list of one.
    if (auto list = values.strings("AssociatedBundleIdentifiers")) {
        out.identifiers = std::move(*list);
    } else if (auto single = values.string("AssociatedBundleIdentifiers")) {
        out.identifiers = {std::move(*single)};
    }
    // Program names the executable when it is present; otherwise launchd runs the first of
    // ProgramArguments. With Program "/bin/a" and arguments beginning "/bin/b", the result is
    // "/bin/a".
    if (auto program = values.string("Program")) {
        out.program = std::move(*program);
    } else if (auto arguments = values.strings("ProgramArguments"); arguments && !arguments->empty()) {
        out.program = arguments->front();
    }
    return out;
}

} // namespace

// Runs four phases that append to one list: exact locations, resembling folders, group containers,
// launch agents. The order matters because the second phase skips paths the first has already
// listed. Cancellation leaves by exception, so the caller then gets no partial list.
std::vector<KeltoCandidate> kelto::Reviews::associatedItems(const KeltoApplication& application,
                                                            const KeltoCatalog& catalog,
                                                            const StorageCancellation& cancellation) {
    std::vector<KeltoCandidate> items;
    // The reason to keep the exact locations whatever they hold; the other phases keep everything.
    const std::optional<std::string> block = KeltoService::relatedBlock(application, catalog);

    // Exact locations.
    for (const KeltoLocation& location : KeltoLocation::exact(application.identifier)) {
        cancellation.throwIfCancelled();
        const Url url = scope_.home.appendingPath(location.relative);
        // A location that does not exist is left out, rather than listed as a refused item.
        if (!present(*calls_, url)) {
            continue;
        }
        // Only removable locations go through candidate(), which can make an item selectable. The
        // rest become previews carrying a fixed reason for being kept.
        if (location.removable()) {
            KeltoCandidate item =
                candidate(url, location.category, {.owner = application, .blocked = block}, cancellation);
            // candidate() has already classified the item without a catalog; this second pass
            // supplies the one it lacked.
            items.push_back(KeltoService::classify(std::move(item), application, catalog));
            continue;
        }
        // Tested from the strongest objection down. Two identities, say an app "com.example.Paint"
        // and a reference "com.example.paint", give shared even when the app is signed. With fewer
        // than two, a signed app in a complete catalog gives exclusive, and anything else
        // uncertain.
        const KeltoOwnership ownership = identityMatches(application, catalog) >= 2 ? KeltoOwnership::shared
                                         : proven(application, catalog) ? KeltoOwnership::exclusive
                                                                        : KeltoOwnership::uncertain;
        items.push_back(preview(url, application.name, location.category,
                                {.owner = application,
                                 .ownership = ownership,
                                 .reason = sandboxReason,
                                 .evidence = {sandboxEvidence}},
                                cancellation));
    }

    // Must follow the loop above, since its duplicate test looks at the items collected so far.
    resemblingFolders(application, cancellation, items);

    // Group containers.
    const std::vector<KeltoAppReference> identities = catalog.identities();
    // Bounds the groups examined, not those listed: an invalid or absent group still uses up one
    // of the places.
    const std::size_t groups = std::min(application.groups.size(), KeltoService::associatedGroups);
    for (std::size_t i = 0; i < groups; ++i) {
        const std::string& group = application.groups[i];
        // The group name comes from the app's own data and becomes a path component below, so it
        // is checked before any path is built from it.
        if (!KeltoInspect::validIdentifier(group)) {
            continue;
        }
        const Url url = scope_.home.appending("Library").appending("Group Containers").appending(group);
        if (!present(*calls_, url)) {
            continue;
        }
        // No link test here: the preview does not size what it cannot prove link-free.
        items.push_back(
            preview(url, application.name, KeltoCategory::groupContainer,
                    {.owner = application,
                     .ownership = KeltoOwnership::shared,
                     .reason = groupReason,
                     .evidence = {"Signed App Group entitlement: " + group,
                                  "Only members visible in the inspected roots are listed."},
                     .related = KeltoService::identityNames(KeltoService::groupMembers(identities, group))},
                    cancellation));
    }

    launchAgents(application, catalog, cancellation, items);
    return items;
}

// Looks for Application Support folders whose normalized name equals the app's, or whose name and
// a subfolder's together spell it. The results are guesses, so each is added as an uncertain
// preview.
void kelto::Reviews::resemblingFolders(const KeltoApplication& application,
                                       const StorageCancellation& cancellation,
                                       std::vector<KeltoCandidate>& items) {
    // Holds the normalized display name and bundle file name. When both normalize to the same
    // text, the set keeps one.
    std::set<std::string> names;
    for (const std::string& name :
         {KeltoService::normalized(application.name),
          KeltoService::normalized(application.url.deletingPathExtension().lastPathComponent())}) {
        // An empty name would match any folder whose own name normalizes to nothing.
        if (!name.empty()) {
            names.insert(name);
        }
    }
    const auto resembles = [&](const std::string& name) { return names.count(name) != 0; };

    const Url support = scope_.home.appending("Library").appending("Application Support");
    std::vector<Url> entries;
    // A linked or unreadable Application Support folder yields no matches, and the review goes on
    // without this phase.
    if (!keltoUnlinked(support) || !keltoListFolder(*calls_, support, entries)) {
        return;
    }
    std::vector<Url> matches;
    for (const Url& entry : firstInPathOrder(std::move(entries), KeltoService::supportEntries)) {
        if (!entry.isFile() || !resolvesToItself(entry)) {
            continue; // a link, or an entry reached through one
        }
        cancellation.throwIfCancelled();
        const std::string name = KeltoService::normalized(entry.lastPathComponent());
        // A full match is taken as it stands and its subfolders are not searched. The vendor test
        // below is for shorter names only.
        if (resembles(name)) {
            matches.push_back(entry);
        } else if (platform::characterCount(name) >= KeltoService::vendorNameLength &&
                   std::any_of(names.begin(), names.end(), [&](const std::string& whole) {
                       // True when the folder's name begins the app's name. A folder name longer
                       // than the app's cannot pass, because compare then sees fewer characters
                       // than it needs.
                       return whole.compare(0, name.size(), name) == 0;
                   })) {
            // A vendor folder: a match is a subfolder whose name completes the vendor's to the app's.
            std::vector<Url> inner;
            if (keltoListFolder(*calls_, entry, inner)) {
                for (const Url& sub : firstInPathOrder(std::move(inner), KeltoService::vendorEntries)) {
                    // If the app normalizes to "acmepaint" and the vendor folder to "acme", a
                    // subfolder normalizing to "paint" joins up to "acmepaint" and matches; "draw"
                    // gives "acmedraw" and does not.
                    if (resembles(name + KeltoService::normalized(sub.lastPathComponent()))) {
                        matches.push_back(sub);
                    }
                }
            }
        }
        // Checked once per top-level entry, so a single vendor folder can push the list past the
        // limit. The resize after the loop trims the excess.
        if (matches.size() >= KeltoService::resemblanceMatches) {
            break;
        }
    }
    if (matches.size() > KeltoService::resemblanceMatches) {
        matches.resize(KeltoService::resemblanceMatches);
    }

    for (const Url& match : matches) {
        // The entry was listed earlier and may have gone since, so it is looked up again before a
        // preview is made.
        if (!present(*calls_, match)) {
            continue;
        }
        const std::string path = match.standardized().path();
        // The exact Application Support location, or a match already listed, is listed once.
        if (std::any_of(items.begin(), items.end(),
                        [&](const KeltoCandidate& item) { return item.url.standardized().path() == path; })) {
            continue;
        }
        items.push_back(preview(match, application.name, KeltoCategory::support,
                                {.owner = application,
                                 .ownership = KeltoOwnership::uncertain,
                                 .reason = resemblanceReason,
                                 .evidence = {resemblanceEvidence}},
                                cancellation));
    }
}

// Finds the jobs tied to the app by file name, by declared identifier or by program path. Files
// that cannot be read or parsed are passed over, so one bad property list does not end the search.
void kelto::Reviews::launchAgents(const KeltoApplication& application, const KeltoCatalog& catalog,
                                  const StorageCancellation& cancellation,
                                  std::vector<KeltoCandidate>& items) {
    const Url agents = scope_.home.appending("Library").appending("LaunchAgents");
    std::vector<Url> entries;
    // Opened without following a link: a linked folder lists nothing (its entries would all fail the
    // link test below anyway).
    if (!keltoListFolder(*calls_, agents, entries)) {
        return;
    }
    for (const Url& entry : firstInPathOrder(std::move(entries), KeltoService::launchAgentEntries)) {
        // The bound was applied before this filter, so files of other types count towards it too.
        // The extension must be lower case.
        if (entry.pathExtension() != "plist") {
            continue;
        }
        cancellation.throwIfCancelled();
        if (!entry.isFile() || !resolvesToItself(entry)) {
            continue;
        }
        platform::FileStatus status;
        if (platform::lstatAt(*calls_, entry.path(), status) != 0) {
            continue;
        }
        // Only a regular file is ever opened, without following a link and without waiting for a
        // writer, and only as many bytes as the bound are read: a FIFO or device named *.plist must
        // not stall the review.
        if (!status.isRegular() || status.size < 1 || status.size > KeltoService::launchAgentBytes ||
            (status.flags & platform::datalessFlag) != 0 || status.dataless) {
            continue;
        }
        std::optional<platform::PropertyList> values;
        // The file can change or vanish after the status check, and its content may not parse;
        // either failure skips just this entry.
        try {
            platform::FileContents contents = platform::readFileBounded(
                *calls_, entry, static_cast<std::size_t>(KeltoService::launchAgentBytes), status);
            values = platform::PropertyList::parse(contents.data);
        } catch (const std::exception&) {
            continue;
        }
        // A property list may have an array or a string at its root, where the keys read below
        // cannot exist.
        if (!values || !values->asDictionary()) {
            continue;
        }

        const AgentDeclaration job = declaration(*values);
        bool inside = false;
        // Only an absolute path is tested. A bare name such as "helper" depends on a search path,
        // so it is no evidence of a place inside the bundle.
        if (!job.program.empty() && job.program.front() == '/') {
            // Links are resolved first, so a path outside the bundle that links into it counts as
            // inside, and one that only passes through the bundle to elsewhere does not.
            const Url program =
                platform::resolvingSymlinks(Url::file(job.program).standardized()).standardized();
            inside = keltoContains(application.url.path(), program.path());
        }
        // "com.example.paint.plist" is named for the app "com.example.paint". Unlike the catalog
        // count, this comparison and the next are sensitive to letter case.
        const bool named = entry.deletingPathExtension().lastPathComponent() == application.identifier;
        const bool declared = std::find(job.identifiers.begin(), job.identifiers.end(),
                                        application.identifier) != job.identifiers.end();
        if (!named && !declared && !inside) {
            continue;
        }
        // A matching name or declared identifier gets the job listed but never makes it exclusive,
        // since anyone can write those. That takes a program inside the bundle and a proven
        // application.
        const KeltoOwnership ownership =
            inside && proven(application, catalog) ? KeltoOwnership::exclusive : KeltoOwnership::uncertain;
        items.push_back(preview(entry, application.name, KeltoCategory::launchAgent,
                                {.owner = application,
                                 .ownership = ownership,
                                 .reason = agentReason,
                                 .evidence = {inside ? programEvidence : labelEvidence}},
                                cancellation));
    }
}

} // namespace ostrel
