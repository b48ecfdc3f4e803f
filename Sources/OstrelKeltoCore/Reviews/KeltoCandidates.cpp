// The one builder of fingerprinted review items, and the reason to keep an application's related
// data.
#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelKeltoCore/KeltoTree.hpp"
#include "OstrelPlatform/Text.hpp"
#include "Reviews/Reviews.hpp"
#include "Service/ServiceContext.hpp"

#include <exception>

namespace ostrel {
namespace {

// The text for an item that passed the checks in candidate(); a refused item shows the refusal's
// sentence instead.
std::string selectableReason(KeltoCategory category) {
    switch (category) {
    case KeltoCategory::application:
        return "Application bundle. Personal and shared data remain unless separately listed and selected.";
    case KeltoCategory::developer:
        return "Generated dependencies/build output. Sources and configuration files are kept.";
    default:
        return "Exact bundle-identifier path. Review it before moving it to Trash.";
    }
}

/// The categories whose folders are refused when they hold protected data.
bool refusesProtectedData(KeltoCategory category) {
    // Categories left to the default, such as preferences, may still become selectable when their
    // tree holds protected data.
    switch (category) {
    case KeltoCategory::cache:
    case KeltoCategory::log:
    case KeltoCategory::developer:
    case KeltoCategory::support:
    case KeltoCategory::webData:
    case KeltoCategory::cookie:
        return true;
    default:
        return false;
    }
}

} // namespace

// Returns the first reason that applies, so the order decides which sentence the user sees. An
// empty result means that nothing here blocks the related data.
std::optional<std::string> KeltoService::relatedBlock(const KeltoApplication& app,
                                                      const KeltoCatalog& catalog) {
    if (app.running) {
        return keltoSentence(KeltoFailureKind::appRunning);
    }
    // Precedes the count because an incomplete catalog could miss a second app with the same
    // identifier.
    if (catalog.incomplete) {
        return keltoSentence(KeltoFailureKind::inventoryIncomplete);
    }
    std::size_t matches = 0;
    for (const KeltoAppReference& identity : catalog.identities()) {
        if (platform::caseInsensitiveEqual(identity.identifier, app.identifier)) {
            ++matches;
        }
    }
    // Exactly one match is required. Zero also blocks: an app absent from its own catalog cannot
    // be shown to be the sole holder of its identifier.
    if (matches != 1) {
        return keltoSentence(KeltoFailureKind::identifierShared);
    }
    if (!app.signature) {
        return keltoSentence(KeltoFailureKind::signatureUnverified);
    }
    return std::nullopt;
}

// Builds an item whether or not the path passes. A failed check is thrown inside the function and
// caught at its end, so the caller receives an item that explains why it cannot be selected.
KeltoCandidate kelto::Reviews::candidate(const Url& url, KeltoCategory category,
                                         const CandidateOptions& options,
                                         const StorageCancellation& cancellation) {
    const auto& [owner, project, displayName, blocked] = options;
    KeltoCandidate item;
    item.id = Uuid::random();
    item.url = url;
    if (displayName) {
        item.appName = *displayName;
    } else if (owner) {
        item.appName = owner->name;
    } else if (project) {
        item.appName = project->lastPathComponent();
    } else {
        item.appName = "Project";
    }
    item.category = category;
    item.owner = owner;
    item.project = project;
    item.ownership = KeltoOwnership::uncertain;
    item.dataKind = KeltoDataKind::generated;

    try {
        // Comes first, so a blocked item is refused before its path is examined.
        if (blocked) {
            throw KeltoFailure(KeltoFailureKind::relatedDataKept, *blocked);
        }
        if (cancellation.isCancelled() || !keltoUnlinked(url)) {
            throw KeltoFailure(KeltoFailureKind::linkOrUnavailablePath);
        }
        const KeltoStamp parent = KeltoStamp::read(url.deletingLastPathComponent());
        std::optional<KeltoStamp> manifest;
        if (project) {
            // The folder's name picks the manifest: ".build" needs Package.swift beside it, and
            // any other name, such as "node_modules", needs package.json.
            const Url manifestUrl =
                project->appending(url.lastPathComponent() == ".build" ? "Package.swift" : "package.json");
            const KeltoStamp stamp = KeltoStamp::read(manifestUrl);
            // Generated output counts as such only beside a real manifest, so a link, a folder or
            // an empty file is refused.
            if (!keltoUnlinked(manifestUrl) || stamp.isDirectory() || stamp.isLink() || !stamp.isRegular() ||
                stamp.size <= 0) {
                throw KeltoFailure(KeltoFailureKind::manifestMissing);
            }
            manifest = stamp;
        }
        const KeltoStamp own = KeltoStamp::read(url);
        // The type test and the fingerprint are separate reads; the fingerprint's own checks catch a
        // change in between.
        KeltoTree tree = own.isDirectory()
                             ? context_.suspended(KeltoSuspension::capture,
                                                  [&] { return KeltoTree::capture(url, cancellation); })
                             : KeltoTree::file(url);
        // Needs the finished tree, because protected data is found while the content is captured.
        if (refusesProtectedData(category) && tree.protectedData) {
            throw KeltoFailure(KeltoFailureKind::protectedData);
        }
        // Read before the tree is moved into the item a few lines below.
        item.bytes = tree.bytes;
        item.selectable = true;
        item.reason = selectableReason(category);
        item.tree = std::move(tree);
        item.parent = parent;
        item.projectManifest = manifest;
    } catch (const std::exception& failure) {
        // A refusal of any kind keeps the item, with the refusal's own sentence.
        item.bytes = 0;
        item.selectable = false;
        item.reason = failure.what();
        // The fingerprints go as well, so a refused item carries nothing that could later match a
        // selection.
        item.tree.reset();
        item.parent.reset();
        item.projectManifest.reset();
    }
    // Accepted and refused items both pass through here. No catalog is at hand, so a caller that
    // has one classifies the item again.
    return KeltoService::classify(std::move(item), owner, std::nullopt);
}

} // namespace ostrel
