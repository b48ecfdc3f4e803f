/*
 * Turns a node's facts into the words and symbol names of its row, and works out the count line,
 * the paging conditions and the steps of the selection. The functions keep no state and answer
 * from their arguments alone. hint picks a single remark by a fixed precedence, and description
 * builds its longer line around that same remark, so a change to the order in hint has to be
 * carried over to description. Two further functions put scan issues and scan states into words.
 */
#include "StorageFileRows.hpp"

#include "OstrelUI/ByteCountText.hpp"
#include "StorageMapChart.hpp"

#include <QStringList>
#include <algorithm>

namespace ostrel::StorageFileRows {
namespace {

QString kindWord(StorageKind kind) {
    switch (kind) {
    case StorageKind::directory:
        return QStringLiteral("Folder");
    case StorageKind::package:
        return QStringLiteral("Package");
    case StorageKind::symbolicLink:
        return QStringLiteral("Link");
    case StorageKind::unavailable:
        return QStringLiteral("Unavailable");
    case StorageKind::file:
    case StorageKind::other:
        // Leaves the switch for the shared "File" below, which also covers a value outside the
        // enum.
        break;
    }
    return QStringLiteral("File");
}

} // namespace

std::string_view symbol(const StorageNode& node) {
    switch (node.kind) {
    case StorageKind::directory:
        // Being cloud-only changes the symbol of folders, files and other items; packages, links
        // and unavailable nodes keep their own.
        return node.cloudOnly ? "icloud" : "folder.fill";
    case StorageKind::package:
        return "app.fill";
    case StorageKind::symbolicLink:
        return "link";
    case StorageKind::unavailable:
        return "questionmark.folder";
    case StorageKind::file:
    case StorageKind::other:
        return node.cloudOnly ? "icloud" : "doc";
    }
    // Reached only by a value outside the enum. As the switch has no default, compilers can warn
    // when a new kind is not handled.
    return "doc";
}

std::optional<QString> hint(const StorageNode& node) {
    // The first match wins, so the order is the precedence: a cloud-only package that is counted
    // elsewhere shows only the hard-link text.
    if (node.countedElsewhere) {
        return QStringLiteral("Hard link · counted elsewhere");
    }
    if (node.cloudOnly) {
        return QStringLiteral("Cloud metadata only");
    }
    if (!node.complete) {
        return QStringLiteral("Incomplete");
    }
    if (node.kind == StorageKind::package) {
        return QStringLiteral("Package");
    }
    if (node.kind == StorageKind::symbolicLink) {
        return QStringLiteral("Link · not followed");
    }
    return std::nullopt;
}

QString sizeText(const StorageNode& node, StorageMetric metric) {
    // Tested before any size is formatted, so an unavailable node shows a dash and not a number.
    if (node.kind == StorageKind::unavailable) {
        return QStringLiteral("—");
    }
    return storageSizeText(node, metric);
}

QString description(const StorageNode& node, StorageMetric metric) {
    QStringList parts;
    // A package's and a link's own hints ("Package", "Link · not followed") name their kind; when
    // another hint comes first, the kind is said before it.
    const bool hintNamesKind =
        (node.kind == StorageKind::package || node.kind == StorageKind::symbolicLink) &&
        !node.countedElsewhere && !node.cloudOnly && node.complete;
    // A complete package thus starts with "Package" once, from its hint, while an incomplete one
    // reads "Package, Incomplete, At least" and its bytes.
    if (!hintNamesKind) {
        parts << kindWord(node.kind);
    }
    if (std::optional<QString> second = hint(node)) {
        parts << *second;
    }
    if (node.kind == StorageKind::unavailable) {
        parts << QStringLiteral("Size unknown");
    } else {
        const QString bytes = byteCountText(node.bytes(metric));
        // The bytes of an incomplete node are only what was counted, so they are given as a lower
        // bound.
        parts << (node.complete ? bytes : QStringLiteral("At least ") + bytes);
    }
    return parts.join(QStringLiteral(", "));
}

QString openText(const StorageNode& node) {
    return QStringLiteral("Open ") + storageNodeName(node);
}

QString countText(bool largeFiles, std::int64_t shown, std::int64_t rowOffset, std::int64_t rowCount) {
    if (largeFiles) {
        return QStringLiteral("Largest ") + plainNumber(shown);
    }
    if (shown < rowCount) {
        // The offset counts from zero and the text from one: offset 500 with 500 rows shown covers
        // items 501 to 1000. Once the shown rows reach rowCount, the range is dropped for the
        // plain total below.
        return QStringLiteral("%1–%2 of %3")
            .arg(plainNumber(rowOffset + 1), plainNumber(rowOffset + shown), groupedNumber(rowCount));
    }
    return groupedNumber(rowCount) + QStringLiteral(" items");
}

QString emptyText(bool largeFiles) {
    return largeFiles ? QStringLiteral("No files with known size")
                      : QStringLiteral("No items in this folder");
}

bool showsPaging(bool largeFiles, std::int64_t rowCount) {
    // A page holds 500 rows, so 500 items still fit on one and 501 need a second. The largest
    // files are not paged.
    return !largeFiles && rowCount >= 501;
}

bool canPageBack(std::int64_t rowOffset) {
    return rowOffset != 0;
}

bool canPageForward(std::int64_t rowOffset, std::int64_t shown, std::int64_t rowCount) {
    // With 1200 items, offset 500 and 500 shown give 1000 < 1200, so there is a next page; offset
    // 1000 and 200 shown give 1200, the end.
    return rowOffset + shown < rowCount;
}

// Returns the id of the row to select, and nullopt only for an empty list. It stays within the
// given rows and does not turn the page.
std::optional<std::int64_t> moveSelection(const std::vector<StorageNode>& shown,
                                          std::optional<std::int64_t> selected, std::int64_t delta) {
    if (shown.empty()) {
        return std::nullopt;
    }
    const auto count = static_cast<std::int64_t>(shown.size());
    // The end iterator stands both for no selection and for a selected id that is not among the
    // shown rows; the two are treated alike below.
    auto match = selected ? std::find_if(shown.begin(), shown.end(),
                                         [&](const StorageNode& node) { return node.id == *selected; })
                          : shown.end();
    std::int64_t target = 0;
    if (match != shown.end()) {
        // Clamping stops at the ends without wrapping: from index 3 of 5 rows, a delta of 10 gives
        // 4 and a delta of -10 gives 0.
        target = std::clamp<std::int64_t>((match - shown.begin()) + delta, 0, count - 1);
    } else {
        // Without a starting row only the direction counts: a positive delta takes the first row,
        // whatever its size, and zero or less the last.
        target = delta >= 1 ? 0 : count - 1;
    }
    return shown[static_cast<std::size_t>(target)].id;
}

} // namespace ostrel::StorageFileRows

namespace ostrel {

QString storageIssueReasonText(StorageIssueReason reason) {
    switch (reason) {
    case StorageIssueReason::permission:
        return QStringLiteral("Access not granted");
    case StorageIssueReason::unreadable:
        return QStringLiteral("Could not read metadata");
    case StorageIssueReason::changed:
        return QStringLiteral("Changed during analysis");
    case StorageIssueReason::otherVolume:
        return QStringLiteral("Different volume · scan it separately");
    case StorageIssueReason::cloudOnly:
        return QStringLiteral("Cloud-only folder · not downloaded");
    case StorageIssueReason::depthLimit:
        return QStringLiteral("Folder nesting limit");
    case StorageIssueReason::entryLimit:
        return QStringLiteral("Item limit reached");
    case StorageIssueReason::timeLimit:
        return QStringLiteral("Time limit reached");
    case StorageIssueReason::invalidName:
        return QStringLiteral("Unsupported filename encoding");
    }
    // A value outside the enum gives a null string.
    return {};
}

std::optional<QString> storageStateText(StorageScanState state) {
    switch (state) {
    case StorageScanState::partial:
        return QStringLiteral("Partial results");
    case StorageScanState::cancelled:
        return QStringLiteral("Canceled · partial results");
    case StorageScanState::limited:
        return QStringLiteral("Scan limit reached");
    case StorageScanState::complete:
        // A complete scan has no remark, which nullopt tells apart from a text to show.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace ostrel
