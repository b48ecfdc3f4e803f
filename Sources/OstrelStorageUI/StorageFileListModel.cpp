/*
 * Feeds a Qt list view from a shared projection without copying its nodes: setRows keeps the
 * shared pointers, and shown picks one of the projection's two vectors for every lookup, row count
 * and data call. Colour slots are worked out once per reset and kept by row index, so slotAt and
 * nodeAt agree on a row number. The selection is held as a node id and turned into a row only when
 * needed, so it survives a reset.
 */
#include "StorageFileListModel.hpp"

#include "StorageFileRows.hpp"
#include "StorageMapChart.hpp"
#include "StorageMapColors.hpp"

namespace ostrel {
namespace {
// shown returns a reference, so the case without a projection needs an empty vector that outlives
// the call.
const std::vector<StorageNode> noRows;

} // namespace

StorageFileListModel::StorageFileListModel(QObject* parent) : QAbstractListModel(parent) {}

const std::vector<StorageNode>& StorageFileListModel::shown() const {
    if (!projection_) {
        return noRows;
    }
    return largeFiles_ ? projection_->largeFiles : projection_->rows;
}

bool StorageFileListModel::setRows(const std::shared_ptr<const StorageInventory>& inventory,
                                   const std::shared_ptr<const StorageProjection>& projection,
                                   bool largeFiles, StorageMetric metric) {
    // Compares the pointers, not the contents: a new projection object resets the view even if its
    // rows are equal to the old ones.
    if (inventory == inventory_ && projection == projection_ && largeFiles == largeFiles_ &&
        metric == metric_) {
        return false;
    }
    beginResetModel();
    inventory_ = inventory;
    projection_ = projection;
    largeFiles_ = largeFiles;
    metric_ = metric;
    slots_.clear();
    // Without an inventory the projection's rows are still shown, but slots_ stays empty and
    // slotAt answers nullopt for each of them.
    if (inventory_ && projection_) {
        for (const StorageNode& node : shown()) {
            slots_.push_back(StorageMapColors::index(node, *inventory_, *projection_, metric_));
        }
    }
    endResetModel();
    return true;
}

void StorageFileListModel::setSelectedID(std::optional<std::int64_t> id) {
    if (id == selectedID_) {
        return;
    }
    // An id outside the shown rows gives -1, so choosing an item that is not listed repaints the
    // old row at most.
    int before = selectedID_ ? rowOf(*selectedID_) : -1;
    selectedID_ = id;
    int after = id ? rowOf(*id) : -1;
    for (int row : {before, after}) {
        if (row >= 0) {
            emit dataChanged(index(row), index(row), {SelectedRole});
        }
    }
}

int StorageFileListModel::rowOf(std::int64_t nodeID) const {
    const std::vector<StorageNode>& rows = shown();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].id == nodeID) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

const StorageNode* StorageFileListModel::nodeAt(int row) const {
    const std::vector<StorageNode>& rows = shown();
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return nullptr;
    }
    return &rows[static_cast<std::size_t>(row)];
}

std::optional<std::int64_t> StorageFileListModel::slotAt(int row) const {
    if (row < 0 || row >= static_cast<int>(slots_.size())) {
        return std::nullopt;
    }
    return slots_[static_cast<std::size_t>(row)];
}

int StorageFileListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(shown().size());
}

QVariant StorageFileListModel::data(const QModelIndex& index, int role) const {
    const StorageNode* node = nodeAt(index.row());
    if (node == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return storageNodeName(*node);
    case NodeRole:
        return QVariant::fromValue<qlonglong>(node->id);
    case SelectedRole:
        // An empty optional equals no id, so without a selection this is false for every row.
        return selectedID_ == node->id;
    case HintRole: {
        std::optional<QString> hint = StorageFileRows::hint(*node);
        // An invalid QVariant stands for "no hint"; the delegate's paint tests isValid before it
        // reserves a second line.
        return hint ? QVariant(*hint) : QVariant();
    }
    case SizeTextRole:
        return StorageFileRows::sizeText(*node, metric_);
    case SymbolRole: {
        std::string_view symbol = StorageFileRows::symbol(*node);
        return QString::fromLatin1(symbol.data(), static_cast<qsizetype>(symbol.size()));
    }
    default:
        return {};
    }
}

} // namespace ostrel
