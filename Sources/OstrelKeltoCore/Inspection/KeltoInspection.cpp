#include "OstrelKeltoCore/KeltoInspection.hpp"

#include "Inspection/KeltoPaths.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelPlatform/CodeSignature.hpp"
#include "OstrelPlatform/FileStore.hpp"
#include "OstrelPlatform/Symlinks.hpp"
#include "OstrelPlatform/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace ostrel {
namespace {

bool identifierHead(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool identifierTail(char c) {
    return identifierHead(c) || c == '_' || c == '.' || c == '-';
}

bool usablePath(const Url& url) {
    return url.isFile() && !url.path().empty() && url.path().find('\0') == std::string::npos;
}

/// "CFBundleDisplayName", else "CFBundleName" (text values), else the fallback.
std::string bundleName(const KeltoMetadata& metadata, const Url& fallback) {
    if (auto name = metadata.text("CFBundleDisplayName")) {
        return *name;
    }
    if (auto name = metadata.text("CFBundleName")) {
        return *name;
    }
    return fallback.deletingPathExtension().lastPathComponent();
}

/// The location rule of a candidate bundle (already standardized).
bool acceptableLocation(const Url& bundle, const KeltoScope& scope) {
    const std::string& path = bundle.path();
    if (platform::asciiLowercased(bundle.pathExtension()) != "app") {
        return false;
    }
    bool below = std::any_of(scope.applications.begin(), scope.applications.end(), [&](const Url& root) {
        return keltoContains(root.path(), path) && root.path() != path;
    });
    if (!below) {
        return false;
    }
    for (const std::string& component : bundle.deletingLastPathComponent().pathComponents()) {
        if (platform::asciiLowercased(component).ends_with(".app")) {
            return false; // nested in another bundle
        }
    }
    if (path == scope.selfApp.path() || path == "/System" || path.starts_with("/System/")) {
        return false;
    }
    return keltoUnlinked(bundle);
}

} // namespace

bool KeltoInspect::validIdentifier(std::string_view text) {
    // Every character the pattern admits is one ASCII byte and one perceived character, so the
    // length limit on characters is a limit on bytes for every text that can pass.
    if (text.empty() || text.size() > identifierLimit || !identifierHead(text.front())) {
        return false;
    }
    if (!std::all_of(text.begin(), text.end(), identifierTail)) {
        return false;
    }
    // At least two pieces, none empty: a dot somewhere, none at the end, none doubled.
    return text.find('.') != std::string_view::npos && text.back() != '.' &&
           text.find("..") == std::string_view::npos;
}

std::vector<std::string> KeltoInspect::filteredGroups(const std::vector<std::string>& groups) {
    std::vector<std::string> kept;
    for (const std::string& group : groups) {
        if (validIdentifier(group)) {
            kept.push_back(group);
        }
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    if (kept.size() > groupLimit) {
        kept.resize(groupLimit);
    }
    return kept;
}

std::optional<platform::PropertyList> KeltoInspect::metadataValues(std::string_view bytes) {
    platform::PropertyListLimits limits;
    limits.maxBytes = static_cast<std::size_t>(metadataLimit);
    auto values = platform::PropertyList::parse(bytes, limits);
    if (!values || values->asDictionary() == nullptr) {
        return std::nullopt;
    }
    return values;
}

KeltoMetadata KeltoInspect::appMetadata(const Url& bundle, const KeltoInspectReads& reads) {
    const platform::SystemCalls& calls = *reads.calls;
    KeltoMetadata metadata;

    // 1. The layout: a "Contents" entry of any kind means a regular bundle.
    int error = EINVAL;
    if (usablePath(bundle)) {
        platform::FileStatus contents;
        error = calls.fstatat(AT_FDCWD, bundle.appending("Contents").path().c_str(),
                              AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, contents);
    }
    if (error == ENOENT) {
        metadata.relative = "Info.plist";
    } else if (error != 0) {
        throw KeltoFailure(KeltoFailureKind::applicationLayoutUnreadable);
    } else {
        metadata.relative = "Contents/Info.plist";
    }
    const Url info = bundle.appendingPath(metadata.relative);

    // 2. The stamp, before anything is read.
    try {
        metadata.stamp = reads.readStamp(info);
    } catch (const Error&) {
        throw KeltoFailure::naming(KeltoFailureKind::metadataMissing, metadata.relative);
    }

    // 3. Only a link-free regular file within the size limit is read.
    const KeltoStamp& stamp = metadata.stamp;
    if (!keltoUnlinked(info) || !stamp.isRegular() || stamp.isDataless() || stamp.size < 1 ||
        stamp.size > metadataLimit) {
        throw KeltoFailure::naming(KeltoFailureKind::metadataUnsafe, metadata.relative);
    }

    // 4. Read it without following a link or waiting on a FIFO, and only while it is the stamped file.
    std::string bytes;
    try {
        bytes = platform::readFileBounded(calls, info, static_cast<std::size_t>(metadataLimit),
                                          stamp.fileStatus())
                    .data;
    } catch (const platform::FileStoreError& failure) {
        // The stamp showed a link-free regular file: a link, another kind of file or another file
        // found at the name now is a change, not a damaged file.
        if (replacedSinceStamp(failure.step())) {
            throw KeltoFailure(KeltoFailureKind::metadataChanged);
        }
        throw KeltoFailure::naming(KeltoFailureKind::metadataUnreadable, metadata.relative);
    }
    auto values = metadataValues(bytes);
    if (!values) {
        throw KeltoFailure::naming(KeltoFailureKind::metadataUnreadable, metadata.relative);
    }
    metadata.values = std::move(*values);

    // 5. Unchanged while it was read.
    if (reads.readStamp(info) != stamp) {
        throw KeltoFailure(KeltoFailureKind::metadataChanged);
    }
    return metadata;
}

std::optional<std::string> KeltoInspect::signature(const Url& bundle, const std::string& identifier) {
    return signatureUnder(bundle, identifier, platform::CodeSigningRoots::vendor());
}

std::optional<std::string> KeltoInspect::signatureUnder(const Url& bundle, const std::string& identifier,
                                                        const platform::CodeSigningRoots& roots) {
    try {
        auto info = platform::readBundleCodeSignature(bundle, identifier, roots);
        if (!info) {
            return std::nullopt;
        }
        return std::move(info->uniqueHashBase64);
    } catch (...) {
        return std::nullopt; // only an allocation failure can land here
    }
}

std::vector<std::string> KeltoInspect::groups(const Url& bundle, const std::string& identifier) {
    return groupsUnder(bundle, identifier, platform::CodeSigningRoots::vendor());
}

std::vector<std::string> KeltoInspect::groupsUnder(const Url& bundle, const std::string& identifier,
                                                   const platform::CodeSigningRoots& roots) {
    try {
        auto info = platform::readBundleCodeSignature(bundle, identifier, roots);
        if (!info) {
            return {};
        }
        return filteredGroups(info->applicationGroups);
    } catch (...) {
        return {}; // only an allocation failure can land here
    }
}

KeltoApplication KeltoInspect::application(const Url& candidate, const KeltoScope& scope,
                                           const KeltoActivity& activity,
                                           const SignatureOperation& signatureOf,
                                           const GroupsOperation& groupsOf, const KeltoInspectReads& reads) {
    const Url bundle = candidate.standardized();

    // 1. Location.
    if (!acceptableLocation(bundle, scope)) {
        throw KeltoFailure(KeltoFailureKind::applicationKept);
    }

    // 2. The folder itself.
    const KeltoStamp folder = reads.readStamp(bundle);
    if (!folder.isDirectory() || folder.isDataless()) {
        throw KeltoFailure(KeltoFailureKind::applicationFolderUnavailable);
    }

    // 3. Its property list.
    KeltoMetadata metadata = appMetadata(bundle, reads);
    const Url info = bundle.appendingPath(metadata.relative);

    // 4-5. The identifier.
    auto identifier = metadata.identifier();
    if (!identifier || identifier->empty()) {
        throw KeltoFailure(KeltoFailureKind::bundleIdentifierMissing);
    }
    if (!validIdentifier(*identifier) || *identifier == keltoBundleIdentifier) {
        throw KeltoFailure(KeltoFailureKind::bundleIdentifierUnsafe);
    }

    // 6-7. Signature, and the groups only of a signed bundle.
    KeltoApplication app;
    app.signature = signatureOf(bundle, *identifier);
    if (app.signature) {
        app.groups = filteredGroups(groupsOf(bundle, *identifier));
    }

    // 8. Nothing changed meanwhile.
    if (reads.readStamp(bundle) != folder) {
        throw KeltoFailure(KeltoFailureKind::applicationChangedDuringInspection);
    }
    if (reads.readStamp(info) != metadata.stamp) {
        throw KeltoFailure(KeltoFailureKind::applicationChangedDuringInspection);
    }

    // 9-12.
    app.url = bundle;
    app.name = bundleName(metadata, bundle);
    if (auto version = metadata.text("CFBundleShortVersionString")) {
        app.version = *version;
    } else if (auto build = metadata.text("CFBundleVersion")) {
        app.version = *build;
    } else {
        app.version = "—";
    }
    app.running = activity.blocksApp(bundle, *identifier);
    app.identifier = std::move(*identifier);
    app.stamp = folder;
    app.infoStamp = metadata.stamp;
    app.infoRelativePath = metadata.relative;
    return app;
}

KeltoAppReference KeltoInspect::appReference(const Url& link, const SignatureOperation& signatureOf,
                                             const GroupsOperation& groupsOf,
                                             const KeltoInspectReads& reads) {
    // 1. The link, its target and the target's property list.
    const KeltoStamp linkStamp = reads.readStamp(link);
    const Url target = platform::resolvingSymlinks(link);
    const KeltoStamp targetStamp = reads.readStamp(target);
    KeltoMetadata metadata = appMetadata(target, reads);
    const Url info = target.appendingPath(metadata.relative);

    // 2. A signed, link-free bundle with a valid identifier.
    if (!linkStamp.isLink() || !keltoUnlinked(target) || !targetStamp.isDirectory() ||
        targetStamp.isDataless()) {
        throw KeltoFailure(KeltoFailureKind::referenceUnverified);
    }
    auto identifier = metadata.identifier();
    if (!identifier || !validIdentifier(*identifier) || !signatureOf(target, *identifier)) {
        throw KeltoFailure(KeltoFailureKind::referenceUnverified);
    }

    // 3. Its groups.
    KeltoAppReference reference;
    reference.groups = filteredGroups(groupsOf(target, *identifier));

    // 4. Nothing changed meanwhile, the link still points where it did.
    if (reads.readStamp(link) != linkStamp || platform::resolvingSymlinks(link) != target) {
        throw KeltoFailure(KeltoFailureKind::referenceChanged);
    }
    const KeltoStamp targetAgain = reads.readStamp(target);
    const KeltoStamp infoAgain = reads.readStamp(info);
    if (targetAgain != targetStamp || infoAgain != metadata.stamp) {
        throw KeltoFailure(KeltoFailureKind::referenceChanged);
    }

    // 5-6. Named after the link, not its target, when the property list has no name.
    reference.name = bundleName(metadata, link);
    reference.identifier = std::move(*identifier);
    return reference;
}

} // namespace ostrel
