/*
 * Gives the storage enumerations their fixed texts, brings scan options into range, words scan
 * errors, and tells whether a scanned item is still the one on disk. Options are limited once, in
 * their constructor, so the stored values already lie within the bounds. Errors are made through
 * the named factories, which pass a case and a code to a constructor that picks the sentence. The
 * disk check relies on the identity stored in the node and changes nothing.
 */
#include "OstrelStorageCore/StorageInventory.hpp"

#include "OstrelPlatform/FileStatus.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace ostrel {

std::string_view rawValue(StorageMetric metric) {
    switch (metric) {
    case StorageMetric::logical:
        return "logical";
    case StorageMetric::allocated:
        return "allocated";
    }
    // Reached only by a value that is none of the enumerators; the caller then gets an empty view.
    // The other overloads end the same way.
    return {};
}

std::string_view rawValue(StorageKind kind) {
    switch (kind) {
    case StorageKind::directory:
        return "directory";
    case StorageKind::package:
        return "package";
    case StorageKind::file:
        return "file";
    case StorageKind::symbolicLink:
        return "symbolicLink";
    case StorageKind::other:
        return "other";
    case StorageKind::unavailable:
        return "unavailable";
    }
    return {};
}

std::string_view rawValue(StorageScanState state) {
    switch (state) {
    case StorageScanState::complete:
        return "complete";
    case StorageScanState::partial:
        return "partial";
    case StorageScanState::cancelled:
        return "cancelled";
    case StorageScanState::limited:
        return "limited";
    }
    return {};
}

std::string_view rawValue(StorageIssueReason reason) {
    switch (reason) {
    case StorageIssueReason::permission:
        return "permission";
    case StorageIssueReason::unreadable:
        return "unreadable";
    case StorageIssueReason::changed:
        return "changed";
    case StorageIssueReason::otherVolume:
        return "otherVolume";
    case StorageIssueReason::cloudOnly:
        return "cloudOnly";
    case StorageIssueReason::depthLimit:
        return "depthLimit";
    case StorageIssueReason::entryLimit:
        return "entryLimit";
    case StorageIssueReason::timeLimit:
        return "timeLimit";
    case StorageIssueReason::invalidName:
        return "invalidName";
    }
    return {};
}

// Falls back to the whole path when the URL yields no last component.
std::string StorageNode::name() const {
    std::string last = url.lastPathComponent();
    return last.empty() ? url.path() : last;
}

// Out-of-range limits are moved to the nearest bound, not refused: 5,000,000 entries become
// 1,000,000, 0 entries become 1, and a depth of -3 becomes 0.
StorageScanOptions::StorageScanOptions(std::int64_t maxEntries, std::int64_t maxDepth, double maxDuration)
    : maxEntries_(std::clamp<std::int64_t>(maxEntries, 1, 1'000'000)),
      maxDepth_(std::clamp<std::int64_t>(maxDepth, 0, 256)) {
    // 3600 becomes 900, while 0 and negative values end at 0.01. Not-a-number fails this
    // comparison and passes through unchanged, so the next step has to test for it by name.
    double duration = maxDuration > 900 ? 900 : maxDuration;
    // A not-a-number duration counts as missing, so it takes the lower bound.
    maxDuration_ = std::isnan(duration) || duration < 0.01 ? 0.01 : duration;
}

namespace {

std::string scanErrorSentence(StorageScanError::Case kind, int code) {
    switch (kind) {
    case StorageScanError::Case::unavailable:
        // Only the two permission codes lead to the advice about access; any other code, 0
        // included, is reported as a folder that is gone.
        if (code == EPERM || code == EACCES) {
            return "This folder could not be read. Choose an accessible folder or review this app’s access "
                   "in "
                   "System Settings.";
        }
        return "This folder is no longer available. Choose it again.";
    case StorageScanError::Case::notDirectory:
        return "Choose a folder or local volume.";
    case StorageScanError::Case::remoteVolume:
        return "Choose a local folder or connected drive. Network volumes are not scanned.";
    case StorageScanError::Case::cloudPolicyUnavailable:
        return "Cloud download protection could not be enabled. Restart the app and try again.";
    }
    return {};
}

} // namespace

// The sentence is fixed at construction, while the case and the code are stored beside it for
// callers that must tell errors apart.
StorageScanError::StorageScanError(Case kind, int code)
    : Error(scanErrorSentence(kind, code)), kind_(kind), code_(code) {}

StorageScanError StorageScanError::unavailable(int code) {
    return StorageScanError(Case::unavailable, code);
}
StorageScanError StorageScanError::notDirectory() {
    return StorageScanError(Case::notDirectory, 0);
}
StorageScanError StorageScanError::remoteVolume() {
    return StorageScanError(Case::remoteVolume, 0);
}
StorageScanError StorageScanError::cloudPolicyUnavailable() {
    return StorageScanError(Case::cloudPolicyUnavailable, 0);
}

// Without a recorded identity, or for a URL that is not a file, there is nothing to compare, so
// the answer is no. A failed status lookup also counts as no match. The answer describes the
// moment of the call and can be outdated right after it.
bool StorageInventory::stillMatches(const StorageNode& node) const {
    if (!node.identity || !node.url.isFile()) {
        return false;
    }
    platform::FileStatus status;
    if (platform::lstatPath(node.url.path(), status) != 0) {
        return false;
    }
    // Both numbers are needed, because an inode number is unique only within one device: inode 42
    // can exist on two volumes.
    return status.device == node.identity->device && status.inode == node.identity->inode;
}

} // namespace ostrel
