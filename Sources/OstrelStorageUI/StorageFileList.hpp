#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <QWidget>
#include <vector>

class QLabel;
class QListView;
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
class StorageFileList final : public QWidget {
    Q_OBJECT
public:
    StorageFileList(StorageMapModel* model, std::vector<ThemeColor> colors, QWidget* parent = nullptr);

    /// Brings the column up to date with the model; cheap when nothing it shows changed.
    void refresh();
    QListView* list() const { return list_; }
    bool listFocused() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openContextMenu(const QPoint& position);
    void revealChosen();

    StorageMapModel* model_;
    std::vector<ThemeColor> colors_;
    SegmentedControl* picker_;
    ElidedLabel* sizeHeader_;
    StorageFileListModel* rows_;
    StorageFileRowDelegate* delegate_;
    QListView* list_;
    ElidedLabel* empty_;
    ElidedLabel* count_;
    QToolButton* previous_;
    QToolButton* next_;
    QPushButton* reveal_;
    ElidedLabel* path_;
};

} // namespace ostrel
