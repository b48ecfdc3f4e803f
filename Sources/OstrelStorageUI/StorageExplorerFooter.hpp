#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace ostrel {

class ElidedLabel;
class Popover;
class StorageMapModel;
struct StorageInventory;

/// The bottom line of the disk map: read-only, when the shown scan finished, a warning button
/// with the scan's limitations when it is not complete, and the focused folder's size.
class StorageExplorerFooter final : public QWidget {
    Q_OBJECT
public:
    explicit StorageExplorerFooter(StorageMapModel* model, QWidget* parent = nullptr);
    void refresh();
    /// Opens or closes the issue list (the warning button's action).
    void toggleIssues();
    bool issuesShown() const;
    Popover* issuesPopover() const { return popover_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    StorageMapModel* model_;
    ElidedLabel* readOnly_;
    ElidedLabel* finished_;
    QToolButton* limitations_;
    QLabel* size_;
    Popover* popover_ = nullptr;
};

/// The issue list: what was not measured, the first 40 stored issues with their paths and
/// reasons, and the total when there are more than 40.
QWidget* storageIssueList(const StorageInventory& inventory);

} // namespace ostrel
