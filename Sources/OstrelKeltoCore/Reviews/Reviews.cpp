// The reviews' analyses: what each of the four reviews lists, built item by item. The service
// refuses a review while it is changing and stores what the analysis found.
#include "Reviews/Reviews.hpp"

#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelPlatform/Error.hpp"
#include "OstrelPlatform/FileStatus.hpp"
#include "Service/Inventory.hpp"
#include "Service/JournalStore.hpp"

#include <array>
#include <utility>

namespace ostrel::kelto {

Reviews::Reviews(const Facilities& facilities, const Inventory& inventory, JournalStore& journal,
                 ServiceContext& context)
    : scope_(facilities.scope), calls_(facilities.calls), activity_(facilities.activity),
      signature_(facilities.signature), groups_(facilities.groups), inventory_(inventory), journal_(journal),
      context_(context) {}

// MARK: - "App Cleanup": the exact cache and log folders of the installed applications

ReviewDraft Reviews::cleanup(const StorageCancellation& cancellation) {
    // The observation store is not updated by this review.
    const KeltoCatalog inventory = inventory_.applications(cancellation);
    const double deadline = context_.continuousNow() + KeltoService::cleanupSeconds;

    static const std::array<std::pair<const char*, KeltoCategory>, 2> locations = {
        std::pair{"Caches", KeltoCategory::cache}, std::pair{"Logs", KeltoCategory::log}};
    std::vector<KeltoCandidate> items;
    bool limited = false;
    for (const KeltoApplication& app : inventory.applications) {
        if (app.isProtected()) {
            continue; // Apple's own, this application and everything in "/Applications/Utilities"
        }
        for (const auto& [folder, category] : locations) {
            if (cancellation.isCancelled()) {
                throw CancellationError();
            }
            const Url url = scope_.home.appending("Library").appending(folder).appending(app.identifier);
            platform::FileStatus status;
            // A link counts as present here; the candidate keeps it.
            if (!url.isFile() || platform::lstatPath(url.path(), status) != 0) {
                continue;
            }
            // Tested only when a present location is about to become an item, so 120 present
            // locations make a complete review and a running fingerprint may end past the deadline.
            if (items.size() >= KeltoService::cleanupItems || context_.continuousNow() >= deadline) {
                limited = true;
                break;
            }
            const std::optional<std::string> reason = KeltoService::relatedBlock(app, inventory);
            KeltoCandidate item = candidate(url, category, {.owner = app, .blocked = reason}, cancellation);
            items.push_back(KeltoService::classify(std::move(item), app, inventory));
        }
        if (limited) {
            break;
        }
    }
    return {"App Cleanup", std::move(items), limited || inventory.incomplete};
}

// MARK: - "Developer Files": the generated folders of one project

ReviewDraft Reviews::project(const Url& project, const StorageCancellation& cancellation) {
    if (!KeltoInspect::allowedProject(project, scope_) || !keltoUnlinked(project)) {
        throw KeltoFailure(KeltoFailureKind::projectFolderRefused);
    }
    if (!KeltoStamp::read(project).isDirectory()) {
        throw KeltoFailure(KeltoFailureKind::projectFolderRefused);
    }

    std::vector<KeltoCandidate> items;
    for (const char* child : {".build", "node_modules"}) {
        const Url url = project.appending(child);
        platform::FileStatus status;
        // A dangling link of that name exists for lstat; the candidate keeps it as a link.
        if (!url.isFile() || platform::lstatPath(url.path(), status) != 0) {
            continue;
        }
        // A fresh snapshot for each folder; an unavailable one blocks.
        std::optional<std::string> blocked;
        if (activity_().blocksProject(project)) {
            blocked = keltoSentence(KeltoFailureKind::projectInUse);
        }
        items.push_back(
            candidate(url, KeltoCategory::developer, {.project = project, .blocked = blocked}, cancellation));
    }
    // Storing the review tests the token (during the loop a set token only kept the items) and
    // applies the overlap rule.
    return {"Developer Files", std::move(items), false};
}

// MARK: - "Uninstall …": one application bundle with the Library items related to it

ReviewDraft Reviews::uninstall(const Url& url, const std::optional<KeltoApplication>& expected,
                               const StorageCancellation& cancellation) {
    // Inspected afresh, with a fresh process snapshot, rather than trusting the list it came from.
    const KeltoApplication application =
        KeltoInspect::application(url, scope_, activity_(), signature_, groups_);
    if (expected && !application.matchesSelection(*expected)) {
        throw KeltoFailure(KeltoFailureKind::applicationChangedSinceSelection);
    }
    if (application.isProtected()) {
        throw KeltoFailure(KeltoFailureKind::systemApplication);
    }
    const KeltoCatalog inventory = inventory_.applications(cancellation);
    // Remembered before anything is listed, so the application's leftovers can be recognised once
    // it is gone; a store that cannot be written ends the review.
    journal_.remember(inventory);

    // A running application is still reviewed, with its bundle kept until it is closed.
    std::optional<std::string> block;
    if (application.running) {
        block = keltoSentence(KeltoFailureKind::appRunning);
    }
    std::vector<KeltoCandidate> items;
    KeltoCandidate bundle = candidate(application.url, KeltoCategory::application,
                                      {.owner = application, .blocked = block}, cancellation);
    items.push_back(KeltoService::classify(std::move(bundle), application, inventory));
    for (KeltoCandidate& item : associatedItems(application, inventory, cancellation)) {
        items.push_back(std::move(item));
    }
    return {"Uninstall " + application.name, std::move(items), inventory.incomplete};
}

} // namespace ostrel::kelto
