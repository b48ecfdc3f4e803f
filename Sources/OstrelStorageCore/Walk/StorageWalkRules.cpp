// The rules both walks apply to the entries of a folder: the sequential walk as it lists the
// folder, the parallel one over folders its helpers read ahead. Helpers apply those that need no
// place in the walk (the open check, the kind, whether the walk goes in, the after-listing check);
// the rest runs on the walk's thread, in listing order. Per entry: `admit` (valid names, the entry
// limit), `place` (its node, a file counted once however many links it has), `entersFolder` (other
// devices, cloud-only folders, the depth limit), then `addChild`; at the folder's end,
// `listingEnded` and `endFolder`.

#include "OstrelPlatform/FileStatus.hpp"
#include "OstrelPlatform/Text.hpp"
#include "Walk/StorageWalk.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace ostrel {

namespace {

bool isPermissionError(int code) {
    return code == EACCES || code == EPERM;
}

} // namespace

const std::array<std::string_view, 29> StorageWalk::packages = {
    "app",           "framework",    "bundle",        "plugin",     "appex",       "xpc",
    "photoslibrary", "photolibrary", "musiclibrary",  "logicx",     "band",        "pages",
    "numbers",       "key",          "rtfd",          "playground", "xcworkspace", "xcodeproj",
    "pkg",           "sparsebundle", "imovielibrary", "vmwarevm",   "component",   "vst",
    "vst3",          "qlgenerator",  "prefpane",      "mdimporter", "saver",
};

StorageKind StorageWalk::kindOf(std::string_view name, const StorageMetadata& metadata) {
    switch (metadata.mode & S_IFMT) {
    case S_IFDIR:
        return isPackage(name) ? StorageKind::package : StorageKind::directory;
    case S_IFREG:
        return StorageKind::file;
    case S_IFLNK:
        return StorageKind::symbolicLink;
    default:
        return StorageKind::other;
    }
}

// Whether a folder named `name` is a package, by the text after the last "." of its name (none
// when the name begins with its only "." or ends with it), as `Url::pathExtension` finds it.
bool StorageWalk::isPackage(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
        return false;
    }
    std::string extension(name.substr(dot + 1));
    bool ascii = true;
    for (char& c : extension) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (!ascii) {
        extension = platform::lowercased(name.substr(dot + 1));
    }
    for (std::string_view package : packages) {
        if (extension == package) {
            return true;
        }
    }
    // Linux has no system-wide package test; folders without one of these extensions are
    // ordinary folders.
    return false;
}

// Adds the node of the entry `name` listed in `parent`, a folder `depth` levels below the root, or
// the root, whose `name` is its path. `kind` is `kindOf` the name and the metadata, or anything
// without metadata.
std::int64_t StorageWalk::append(std::string_view name, std::optional<std::int64_t> parent,
                                 std::int64_t depth, const StorageMetadata* metadata, StorageKind kind) {
    auto index = static_cast<std::int64_t>(nodes_.size());
    std::string_view path =
        parent ? nodes_.keepPath(nodes_[static_cast<std::size_t>(*parent)].url.pathView(), name)
               : nodes_.keepText(name);
    if (parent) {
        children_[static_cast<std::size_t>(depth)].push_back(static_cast<std::int32_t>(index));
    }
    StorageNode& node = nodes_.emplace_back();
    node.id = index;
    if (parent) {
        node.parentID = static_cast<std::int32_t>(*parent);
    }
    node.url.view(path);
    if (metadata == nullptr) {
        node.kind = StorageKind::unavailable;
    } else {
        node.kind = kind;
        node.modified = Date::since1970(static_cast<double>(metadata->modified.seconds) +
                                        static_cast<double>(metadata->modified.nanoseconds) / 1e9);
        node.identity = StorageIdentity{metadata->device, metadata->inode};
        bool counted = node.kind == StorageKind::file || node.kind == StorageKind::symbolicLink;
        if (counted && metadata->device == rootDevice_) {
            if (identities_.insert(metadata->inode)) {
                node.logicalBytes = metadata->logical;
                node.allocatedBytes = metadata->allocated;
                logicalBytes_ = saturatingAdd(logicalBytes_, metadata->logical);
            } else {
                node.countedElsewhere = true;
            }
            node.cloudOnly = metadata->dataless;
        }
    }
    return index;
}

// An entry whose facts could not be read, or whose inspection failed with `error` (0 for an entry
// never read: beyond the listing's budget, behind an entry limit the walk stops at first).
void StorageWalk::unreadableEntry(std::string_view name, std::int64_t folder, std::int64_t depth, int error) {
    std::int64_t child = append(name, folder, depth, nullptr, StorageKind::unavailable);
    mark(child, isPermissionError(error) ? StorageIssueReason::permission : StorageIssueReason::unreadable);
    nodes_[static_cast<std::size_t>(folder)].complete = false;
}

StorageWalk::Entering StorageWalk::entering(const StorageMetadata& facts, std::uint64_t rootDevice,
                                            std::int64_t depth, std::int64_t maxDepth) {
    if (facts.device != rootDevice) {
        return {false, StorageIssueReason::otherVolume};
    }
    if (!S_ISDIR(facts.mode)) {
        return {false, std::nullopt};
    }
    if (facts.dataless) {
        return {false, StorageIssueReason::cloudOnly};
    }
    if (depth >= maxDepth) {
        return {false, StorageIssueReason::depthLimit};
    }
    return {true, std::nullopt};
}

// Whether the walk goes into the entry just appended as `child`, which is marked with the reason
// when it stays out.
bool StorageWalk::entersFolder(std::int64_t child, const StorageMetadata& facts, std::int64_t depth) {
    const Entering way = entering(facts, rootDevice_, depth, options_.maxDepth());
    if (way.reason) {
        if (*way.reason == StorageIssueReason::cloudOnly) {
            nodes_[static_cast<std::size_t>(child)].cloudOnly = true;
        }
        mark(child, *way.reason);
    }
    return way.enters;
}

// The issue of a folder the walk goes into, once opened (or not, with `error`) from its parent:
// none when the folder open on `fd` is still the entry listed with `expected`.
std::optional<StorageIssueReason> StorageWalk::openedIssue(int error, int fd,
                                                           const StorageMetadata& expected) {
    if (error != 0) {
        return isPermissionError(error) ? StorageIssueReason::permission : StorageIssueReason::changed;
    }
    platform::FileStatus opened;
    if (platform::fstatFd(fd, opened) != 0 || opened.device != expected.device ||
        opened.inode != expected.inode) {
        return StorageIssueReason::changed;
    }
    return std::nullopt;
}

// The after-listing check of a folder open on `fd`: its modification or status-change time moved
// since it was found with `listed` (or it can no longer be read).
bool StorageWalk::changedSince(int fd, const StorageMetadata& listed) {
    platform::FileStatus after;
    return platform::fstatFd(fd, after) != 0 || after.modified != listed.modified ||
           after.changed != listed.changed;
}

// After a child is done: its sums and completeness go to its folder, and progress is reported.
void StorageWalk::addChild(std::int64_t folder, std::int64_t child) {
    StorageNode& childNode = nodes_[static_cast<std::size_t>(child)];
    StorageNode& folderNode = nodes_[static_cast<std::size_t>(folder)];
    folderNode.logicalBytes = saturatingAdd(folderNode.logicalBytes, childNode.logicalBytes);
    folderNode.allocatedBytes = saturatingAdd(folderNode.allocatedBytes, childNode.allocatedBytes);
    if (!childNode.complete) {
        folderNode.complete = false;
    }
    emit(false);
}

// The folder's listing has ended where the walk got to: one that failed part-way, and was not cut
// short, leaves the folder unreadable.
void StorageWalk::listingEnded(std::int64_t folder, const StorageFolderListing& listing) {
    if (!listing.cut && listing.readError != 0) {
        mark(folder, StorageIssueReason::unreadable);
    }
}

// The walk leaves the folder: once it stops, the folders it leaves are incomplete. True then.
bool StorageWalk::endFolder(std::int64_t folder) {
    if (!stopped()) {
        return false;
    }
    nodes_[static_cast<std::size_t>(folder)].complete = false;
    return true;
}

// The folder's entries so far are all it has: their indexes are kept with the nodes.
void StorageWalk::keepChildren(std::int64_t folder, std::int64_t depth) {
    std::vector<std::int32_t>& listed = children_[static_cast<std::size_t>(depth)];
    nodes_[static_cast<std::size_t>(folder)].children.view(nodes_.keepIndexes(listed.data(), listed.size()),
                                                           listed.size());
    listed.clear();
}

} // namespace ostrel
