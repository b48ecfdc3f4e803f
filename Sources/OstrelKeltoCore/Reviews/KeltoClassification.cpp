// Classification of review items and the small helpers that related-item association and the
// leftover review build their listed items with.
#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoService.hpp"
#include "OstrelKeltoCore/KeltoStamp.hpp"
#include "OstrelPlatform/Text.hpp"
#include "OstrelStorageCore/StorageScanner.hpp"
#include "Reviews/Reviews.hpp"
#include "Service/ServiceContext.hpp"

#include <algorithm>

namespace ostrel {
namespace {

// Categories that break out of the switch, and any value it doesn't list, end as personal.
KeltoDataKind dataKind(KeltoCategory category) {
    switch (category) {
    case KeltoCategory::application:
        return KeltoDataKind::application;
    case KeltoCategory::developer:
    case KeltoCategory::cache:
    case KeltoCategory::log:
    case KeltoCategory::launchAgent:
        return KeltoDataKind::generated;
    case KeltoCategory::preferences:
    case KeltoCategory::savedState:
        return KeltoDataKind::settings;
    case KeltoCategory::retained:
    case KeltoCategory::support:
    case KeltoCategory::container:
    case KeltoCategory::groupContainer:
    case KeltoCategory::webData:
    case KeltoCategory::cookie:
    case KeltoCategory::scripts:
        break;
    }
    return KeltoDataKind::personal;
}

/// The key of plain text order: the canonically composed text; bytes that are not UTF-8 as they are.
std::string plainKey(std::string_view text) {
    // "é" written as one code point and as "e" plus a combining accent get the same key. The
    // validity test comes first, so canonical only receives well-formed UTF-8.
    return platform::isValidUtf8(text) ? platform::canonical(text) : std::string(text);
}

// Names with equal keys keep their incoming order. Each comparison builds both keys again, which
// pathOrder avoids by storing them.
void sortPlain(std::vector<std::string>& texts) {
    std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return KeltoService::plainTextLess(a, b);
    });
}

} // namespace

// A strict order: texts with equal keys are less in neither direction, as the standard sorts
// require. Case counts, so "Zed" comes before "alpha" ('Z' is 0x5A, 'a' is 0x61).
bool KeltoService::plainTextLess(std::string_view a, std::string_view b) {
    // UTF-8 byte order is code-point order.
    return plainKey(a) < plainKey(b);
}

// Fills in size flags, data kind, ownership and evidence on its own copy; selectable and reason
// pass through untouched.
KeltoCandidate KeltoService::classify(KeltoCandidate candidate, const std::optional<KeltoApplication>& owner,
                                      const std::optional<KeltoCatalog>& catalog) {
    // Both flags follow the tree alone. An item from preview has a known size but no tree, so
    // passing it through here would clear its flags.
    candidate.sizeKnown = candidate.tree.has_value();
    candidate.sizeComplete = candidate.tree.has_value();
    candidate.dataKind = dataKind(candidate.category);
    switch (candidate.category) {
    case KeltoCategory::application:
        candidate.ownership = KeltoOwnership::exclusive;
        candidate.evidence = {"Selected application bundle at this exact path."};
        return candidate;
    case KeltoCategory::developer:
        candidate.ownership = KeltoOwnership::exclusive;
        candidate.evidence = {"Generated folder beside the unchanged project manifest."};
        return candidate;
    default:
        break;
    }
    // Without an owner or a catalog nothing can be matched, so ownership, evidence and related
    // apps stay as the caller set them.
    if (!owner || !catalog) {
        return candidate;
    }

    std::vector<std::string> names;
    for (const KeltoAppReference& identity : catalog->identities()) {
        // Each matching identity adds a name, even a repeated one: two copies of one application
        // count as two matches.
        if (platform::caseInsensitiveEqual(identity.identifier, owner->identifier)) {
            names.push_back(identity.name);
        }
    }
    sortPlain(names);
    // Counted before the move below, which leaves names in an unspecified state.
    const std::size_t matches = names.size();
    candidate.relatedApps = std::move(names);

    // The order of the tests decides: two matches mean shared even when the catalog is incomplete
    // or the owner unsigned.
    if (matches >= 2) {
        candidate.ownership = KeltoOwnership::shared;
        candidate.evidence = {"Multiple installed bundles claim the same identifier."};
    } else if (catalog->incomplete || !owner->signature) {
        candidate.ownership = KeltoOwnership::uncertain;
        candidate.evidence = {"A complete, signed application identity could not be established."};
    } else {
        candidate.ownership = KeltoOwnership::exclusive;
        candidate.evidence = {
            "Exact signed bundle-identifier path.",
            "One matching identity in the inspected application roots; this is not proof of "
            "global exclusivity."};
    }
    return candidate;
}

// Turns a candidate into a kept item that carries only a byte count. Fingerprint and project data
// are dropped and both size flags cleared, so a caller that did measure the size must set them
// afterwards, as preview does.
KeltoCandidate KeltoService::replacingBytes(KeltoCandidate candidate, std::uint64_t bytes) {
    candidate.bytes = bytes;
    candidate.selectable = false;
    candidate.project.reset();
    candidate.tree.reset();
    candidate.parent.reset();
    candidate.projectManifest.reset();
    candidate.orphan.reset();
    candidate.sizeKnown = false;
    candidate.sizeComplete = false;
    return candidate;
}

// Every return path leaves selectable false; the paths differ only in how much is known about the
// size.
KeltoCandidate kelto::Reviews::preview(const Url& url, const std::string& name, KeltoCategory category,
                                       const PreviewOptions& options,
                                       const StorageCancellation& cancellation) {
    // Binds by position, so these names must follow the member order of PreviewOptions. Swapping
    // evidence and related there would still compile, as both are string vectors.
    const auto& [owner, ownership, reason, evidence, related] = options;
    KeltoCandidate item;
    item.id = Uuid::random();
    item.url = url;
    item.appName = name;
    item.category = category;
    item.bytes = 0;
    item.selectable = false;
    item.reason = reason;
    item.owner = owner;
    item.ownership = ownership;
    // A preview is never settings, an application or a project's output: only caches, logs and
    // launch agents count as generated, everything else as personal.
    item.dataKind = category == KeltoCategory::cache || category == KeltoCategory::log ||
                            category == KeltoCategory::launchAgent
                        ? KeltoDataKind::generated
                        : KeltoDataKind::personal;
    item.evidence = evidence;
    item.relatedApps = related;
    sortPlain(item.relatedApps);

    // From here on, each early return still lists the item, with bytes at 0.
    if (!keltoUnlinked(url)) {
        return item;
    }
    KeltoStamp stamp;
    try {
        stamp = KeltoStamp::read(url);
    } catch (const std::exception&) {
        return item;
    }
    // Cancellation doesn't throw here; leftovers makes its own check after the call.
    if (stamp.isLink() || cancellation.isCancelled()) {
        return item;
    }
    if (stamp.isDirectory()) {
        try {
            // The scan receives the device and inode just read, not merely the path. If it throws,
            // item has not been moved yet and the catch can return it whole.
            StorageInventory inventory = context_.suspended(KeltoSuspension::preview, [&] {
                return StorageScanner().scan(url, StorageIdentity{stamp.device, stamp.inode},
                                             StorageScanOptions(12000, 64, 5), cancellation);
            });
            KeltoCandidate sized =
                KeltoService::replacingBytes(std::move(item), inventory.root().logicalBytes);
            sized.sizeKnown = true;
            // A partial scan still gives a known size; it counts as complete only if both the root
            // and the whole scan finished.
            sized.sizeComplete = inventory.root().complete && inventory.state == StorageScanState::complete;
            return sized;
        } catch (const std::exception&) {
            return item;
        }
    }
    if (stamp.isRegular()) {
        // A negative size becomes 0; cast directly, -1 would turn into 18446744073709551615.
        KeltoCandidate sized = KeltoService::replacingBytes(
            std::move(item), stamp.size < 0 ? 0 : static_cast<std::uint64_t>(stamp.size));
        sized.sizeKnown = true;
        sized.sizeComplete = true;
        return sized;
    }
    // Neither folder nor regular file, such as a socket or a pipe: listed without a size.
    return item;
}

std::string KeltoService::normalized(std::string_view name) {
    // Composed first, so a letter written with a combining mark counts as the one letter it shows.
    return platform::lettersAndNumbers(platform::lowercased(platform::canonical(name)));
}

// Group names must match exactly, including case. An identity that lists the group twice is still
// returned once.
std::vector<KeltoAppReference> KeltoService::groupMembers(const std::vector<KeltoAppReference>& identities,
                                                          std::string_view group) {
    std::vector<KeltoAppReference> out;
    for (const KeltoAppReference& identity : identities) {
        if (std::find(identity.groups.begin(), identity.groups.end(), group) != identity.groups.end()) {
            out.push_back(identity);
        }
    }
    return out;
}

// Keeps order and duplicates; preview sorts its related names itself.
std::vector<std::string> KeltoService::identityNames(const std::vector<KeltoAppReference>& identities) {
    std::vector<std::string> out;
    out.reserve(identities.size());
    for (const KeltoAppReference& identity : identities) {
        out.push_back(identity.name);
    }
    return out;
}

std::vector<Url> KeltoService::pathOrder(std::vector<Url> urls) {
    // Each key is built once and paired with its URL's index, so sorting never touches the URLs.
    // Paths "b", "a" give (b,0), (a,1), which sort to indexes 1, 0.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        keys.emplace_back(plainKey(urls[i].path()), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Url> out;
    out.reserve(urls.size());
    for (const auto& key : keys) {
        // Each index occurs exactly once, so no URL is moved from twice.
        out.push_back(std::move(urls[key.second]));
    }
    return out;
}

} // namespace ostrel
