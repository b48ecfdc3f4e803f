#pragma once

#include "OstrelStorageCore/StorageProjection.hpp"

#include <QAbstractListModel>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

/// The rows of the disk map's file list: the focused folder's page or the largest files. A new
/// projection or mode resets the rows; a new selection only repaints the two rows concerned.
class StorageFileListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NodeRole = Qt::UserRole + 1, SelectedRole, SlotRole, HintRole, SizeTextRole, SymbolRole };

    explicit StorageFileListModel(QObject* parent = nullptr);

    /// Shows the rows of a projection; returns whether the rows were replaced.
    bool setRows(const std::shared_ptr<const StorageInventory>& inventory,
                 const std::shared_ptr<const StorageProjection>& projection, bool largeFiles,
                 StorageMetric metric);
    void setSelectedID(std::optional<std::int64_t> id);

    const std::vector<StorageNode>& shown() const;
    /// The row of a node id in the shown list, or -1.
    int rowOf(std::int64_t nodeID) const;
    const StorageNode* nodeAt(int row) const;
    std::optional<std::int64_t> slotAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::shared_ptr<const StorageInventory> inventory_;
    std::shared_ptr<const StorageProjection> projection_;
    bool largeFiles_ = false;
    StorageMetric metric_ = StorageMetric::logical;
    std::vector<std::optional<std::int64_t>> slots_;
    std::optional<std::int64_t> selectedID_;
};

} // namespace ostrel
