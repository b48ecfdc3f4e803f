#pragma once

#include "OstrelUI/RowList.hpp"
#include "OstrelUI/ThemeColor.hpp"

#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QKeyEvent;
class QPushButton;
class QToolButton;

namespace ostrel {

class ElidedLabel;
class SegmentedControl;
class StorageFileListModel;
class StorageFileRowDelegate;
class StorageMapModel;

/// The right-hand column of the disk map: the focused folder's items by size, 500 a page, or
/// the largest files, with keyboard selection, opening of folders, reveal and the chosen item's
/// path. It reads and changes the disk map model only through its fields and operations.
///
/// From the keyboard the list's current row is the selected row: Up and Down move the selection
/// within the shown rows (Down without a selected row takes the first, Up the last), as do Page
/// Up/Down, Home and End; Return opens the selected folder and otherwise passes on; Space selects
/// the current row; Tab walks to a folder's chevron. A screen reader hears each row's name, kind,
/// hints and size, and can open a folder.
class StorageFileList final : public QWidget {
    Q_OBJECT
public:
    StorageFileList(StorageMapModel* model, std::vector<ThemeColor> colors, QWidget* parent = nullptr);

    /// Brings the column up to date with the model; cheap when nothing it shows changed.
    void refresh();
    RowList* list() const { return list_; }
    bool listFocused() const;

private:
    RowFacts describeRow(const QModelIndex& index, const QRect& rect);
    bool handleKey(QKeyEvent* key);
    /// The row a page key moves the selection to: one viewport of rows away, clamped.
    std::optional<std::int64_t> pageTarget(bool down) const;
    /// Selects a node and makes its row the keyboard's current row.
    void choose(std::optional<std::int64_t> id);
    void followSelection();
    void openContextMenu(const QPoint& position);
    void revealChosen();

    StorageMapModel* model_;
    std::vector<ThemeColor> colors_;
    SegmentedControl* picker_;
    ElidedLabel* sizeHeader_;
    StorageFileListModel* rows_;
    StorageFileRowDelegate* delegate_;
    RowList* list_;
    ElidedLabel* empty_;
    ElidedLabel* count_;
    QToolButton* previous_;
    QToolButton* next_;
    QPushButton* reveal_;
    ElidedLabel* path_;
};

} // namespace ostrel
