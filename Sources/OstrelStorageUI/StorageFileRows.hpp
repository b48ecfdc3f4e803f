#pragma once

#include "OstrelStorageCore/StorageProjection.hpp"

#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrel {

/// The texts and decisions of the disk map's file list, free of widgets.
namespace StorageFileRows {

/// The symbol of a row: folder, cloud, package, link, unavailable or document.
std::string_view symbol(const StorageNode& node);
/// The optional second line: hard link, cloud metadata, incomplete, package or link.
std::optional<QString> hint(const StorageNode& node);
/// "—" for an unavailable node, else the size for the metric ("≥ " when not complete).
QString sizeText(const StorageNode& node, StorageMetric metric);
/// What a screen reader hears of a row after its name, in the row's reading order: the kind its
/// symbol shows (unless the hint already names it), the hint, and the size, said in words where
/// the row draws signs ("At least " for "≥ ", "Size unknown" for "—").
QString description(const StorageNode& node, StorageMetric metric);
/// The help text and name of a folder row's chevron: "Open " and the folder's name.
QString openText(const StorageNode& node);
/// The paging bar's count text.
QString countText(bool largeFiles, std::int64_t shown, std::int64_t rowOffset, std::int64_t rowCount);
/// The line under an empty list.
QString emptyText(bool largeFiles);
/// Whether the page buttons are shown, and whether each is enabled.
bool showsPaging(bool largeFiles, std::int64_t rowCount);
bool canPageBack(std::int64_t rowOffset);
bool canPageForward(std::int64_t rowOffset, std::int64_t shown, std::int64_t rowCount);

/// The selection after an arrow key over the shown list: one step from the selected row, clamped
/// to the list; without a selected row in the list, the first row going down, the last going up.
/// Nothing when the list is empty.
std::optional<std::int64_t> moveSelection(const std::vector<StorageNode>& shown,
                                          std::optional<std::int64_t> selected, std::int64_t delta);

} // namespace StorageFileRows

/// The short text of why content was not measured.
QString storageIssueReasonText(StorageIssueReason reason);
/// The text of the scan-limitation button; nothing for a complete scan.
std::optional<QString> storageStateText(StorageScanState state);

} // namespace ostrel
