/*
 * Walks the application roots depth first and sorts what it meets into a catalog of applications,
 * linked references, launcher shortcuts and issues. `Inventory::applications` takes the activity
 * snapshot, runs one `InventoryWalk` over the roots in turn, then takes the catalog out, sorts it
 * and derives `incomplete`. Within the walk, `enumerate` lists a folder and hands each name to
 * `examine`, which classifies the entry and calls `enumerate` again for a plain folder. Failures
 * on an entry become issues and the walk goes on, while cancellation leaves as an exception, so no
 * partial catalog is returned.
 */
#include "Service/Inventory.hpp"

#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/Folders.hpp"
#include "OstrelPlatform/Symlinks.hpp"
#include "OstrelPlatform/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>

namespace ostrel::kelto {
namespace {

constexpr const char* linkedFolder = "Linked application folders are not traversed.";
constexpr const char* depthLimit = "Application search depth limit reached.";

/// The state of one walk, shared by every root and every depth.
class InventoryWalk {
public:
    InventoryWalk(const KeltoScope& scope, const KeltoActivity& activity,
                  const KeltoService::Signature& signature, const KeltoService::Groups& groups,
                  const platform::SystemCalls& calls, const StorageCancellation& cancellation)
        : scope_(scope), activity_(activity), signature_(signature), groups_(groups), calls_(calls),
          cancellation_(cancellation) {}

    KeltoCatalog catalog;

    void enumerate(const Url& folder, int depth) {
        cancellation_.throwIfCancelled();
        if (depth > KeltoService::inventoryDepth) {
            issue(folder, depthLimit);
            return;
        }
        // Tested again here although `examine` has looked at subfolders, because roots arrive
        // unexamined and a folder may be replaced by a link in between.
        if (!keltoUnlinked(folder)) {
            issue(folder, linkedFolder);
            return;
        }
        std::vector<std::string> names;
        // The listing's error is kept for the message; the lstat only asks whether the folder
        // exists. A folder that is there but refuses to open, as with EACCES, is therefore an
        // issue.
        if (int error = list(folder, names); error != 0) {
            platform::FileStatus status;
            if (platform::lstatAt(calls_, folder.path(), status) == ENOENT) {
                return; // an absent root, such as a missing personal Applications folder
            }
            issue(folder, "Application folder could not be listed: " + describeErrno(error));
            return;
        }
        for (const std::string& name : names) {
            cancellation_.throwIfCancelled();
            // Counted before the test: with a limit of 10,000 the 10,000th entry is still examined
            // and the next one is not. The return ends this folder only; each enclosing folder or
            // later root with a name left then stops at that name, adding its own issue.
            if (++entries_ > KeltoService::inventoryEntries) {
                issue(folder, "Application inventory entry limit reached.");
                return;
            }
            examine(folder.appending(name), depth);
        }
    }

private:
    void issue(const Url& url, std::string reason) { catalog.issues.push_back({url, std::move(reason)}); }

    /// The folder's names, in path order so that the entries examined within the limit do not
    /// depend on the order the file system lists them in.
    int list(const Url& folder, std::vector<std::string>& names) const {
        platform::Descriptor fd;
        if (int error = platform::openFolder(calls_, folder, fd); error != 0) {
            return error;
        }
        if (int error = calls_.listFolder(fd.get(), names); error != 0) {
            return error;
        }
        std::sort(names.begin(), names.end());
        return 0;
    }

    void examine(const Url& entry, int depth) {
        platform::FileStatus status;
        // The status describes the entry itself and not a link's target, which is what lets the
        // branch below see links.
        if (!entry.isFile() || platform::lstatAt(calls_, entry.path(), status) != 0) {
            issue(entry, "This entry disappeared or its metadata could not be read.");
            return;
        }
        const bool app = platform::asciiLowercased(entry.pathExtension()) == "app";
        if (status.isLink()) {
            if (app) {
                try {
                    catalog.references.push_back(KeltoInspect::appReference(entry, signature_, groups_));
                } catch (const std::exception& failure) {
                    issue(entry, std::string("Application reference: ") + failure.what());
                }
                return;
            }
            // A link to a folder could lead the walk anywhere; a link to a file is no application.
            bool folderOrUnknown = true;
            // A target that cannot be read, such as that of a dangling link, leaves the flag true
            // and is reported; only a target read as something other than a folder is dropped
            // silently.
            try {
                folderOrUnknown = KeltoStamp::read(platform::resolvingSymlinks(entry)).isDirectory();
            } catch (const std::exception&) {
            }
            if (folderOrUnknown) {
                issue(entry, linkedFolder);
            }
            return;
        }
        // The entry is no link at this point, so a differing path means that a folder above it is
        // one.
        if (platform::resolvingSymlinks(entry).standardized().path() != entry.standardized().path()) {
            issue(entry, "An ancestor became a link during inspection.");
            return;
        }
        if (!status.isDirectory()) {
            if (app) {
                issue(entry, "This .app entry is not an application directory.");
            }
            return;
        }
        if (!app) {
            // With a limit of 8, a plain folder found inside a depth 7 folder is still listed, at
            // depth 8; one found inside that is reported instead. Bundles at depth 8 are still
            // inspected.
            if (depth == KeltoService::inventoryDepth) {
                issue(entry, depthLimit);
            } else {
                enumerate(entry, depth + 1);
            }
            return;
        }
        if (entry.path() == scope_.selfApp.path()) {
            return; // this application itself, not even an issue
        }
        try {
            catalog.applications.push_back(
                KeltoInspect::application(entry, scope_, activity_, signature_, groups_));
        } catch (const std::exception& inspection) {
            try {
                catalog.shortcuts.push_back(KeltoInspect::steamShortcut(entry));
            } catch (const std::exception&) {
                // Neither an application nor a launcher: the bundle's own sentence says why.
                issue(entry, inspection.what());
            }
        }
    }

    // Borrowed for the length of the walk; the activity is a local of the caller.
    const KeltoScope& scope_;
    const KeltoActivity& activity_;
    const KeltoService::Signature& signature_;
    const KeltoService::Groups& groups_;
    const platform::SystemCalls& calls_;
    const StorageCancellation& cancellation_;
    // Not reset between roots, so the limit covers them together.
    std::int64_t entries_ = 0;
};

} // namespace

// Only `calls_` shares ownership; whatever the reference members are bound to must outlive this
// object.
Inventory::Inventory(const Facilities& facilities)
    : scope_(facilities.scope), calls_(facilities.calls), activity_(facilities.activity),
      signature_(facilities.signature), groups_(facilities.groups) {}

KeltoCatalog Inventory::applications(const StorageCancellation& cancellation) const {
    // One process snapshot for the whole walk.
    const KeltoActivity activity = activity_();
    InventoryWalk walk(scope_, activity, signature_, groups_, *calls_, cancellation);
    for (const Url& root : scope_.applications) {
        walk.enumerate(root, 0);
    }
    KeltoCatalog catalog = std::move(walk.catalog);

    // Stable, so applications of equal name keep the walk's order, earlier roots first.
    // `references` is not sorted and stays in that order.
    std::stable_sort(catalog.applications.begin(), catalog.applications.end(),
                     [](const KeltoApplication& a, const KeltoApplication& b) {
                         return platform::localizedStandardCompare(a.name, b.name) < 0;
                     });
    std::stable_sort(catalog.issues.begin(), catalog.issues.end(),
                     [](const KeltoInventoryIssue& a, const KeltoInventoryIssue& b) {
                         return a.url.path() < b.url.path();
                     });
    std::stable_sort(catalog.shortcuts.begin(), catalog.shortcuts.end(),
                     [](const KeltoAppShortcut& a, const KeltoAppShortcut& b) {
                         return platform::localizedStandardCompare(a.name(), b.name()) < 0;
                     });
    // An absent root adds no issue and so does not make the catalog incomplete.
    catalog.incomplete = !catalog.issues.empty();
    return catalog;
}

} // namespace ostrel::kelto
