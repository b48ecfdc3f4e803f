#include "History/KeltoHistoryItems.hpp"

#include "Look/KeltoSectionTexts.hpp"

#include <algorithm>

namespace ostrel {

KeltoHistoryItems::KeltoHistoryItems(QObject* parent) : QAbstractListModel(parent) {}

void KeltoHistoryItems::setRecords(const std::vector<KeltoRecord>& records) {
    const bool sameRows = records.size() == records_.size() &&
                          std::equal(records.begin(), records.end(), records_.begin(),
                                     [](const KeltoRecord& a, const KeltoRecord& b) { return a.id == b.id; });
    if (!sameRows) {
        beginResetModel();
        records_ = records;
        footers_.assign(records_.size(), std::nullopt);
        endResetModel();
        return;
    }
    for (std::size_t row = 0; row < records.size(); ++row) {
        if (!(records[row] == records_[row])) {
            records_[row] = records[row];
            footers_[row].reset();
            const QModelIndex at = index(static_cast<int>(row));
            emit dataChanged(at, at);
            emit rowResized(at);
        }
    }
}

const KeltoRecord* KeltoHistoryItems::record(const QModelIndex& index) const {
    return index.isValid() ? record(index.row()) : nullptr;
}

const KeltoRecord* KeltoHistoryItems::record(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= records_.size()) {
        return nullptr;
    }
    return &records_[static_cast<std::size_t>(row)];
}

std::optional<int> KeltoHistoryItems::row(const Uuid& id) const {
    auto found =
        std::find_if(records_.begin(), records_.end(), [&](const KeltoRecord& r) { return r.id == id; });
    if (found == records_.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - records_.begin());
}

const QString& KeltoHistoryItems::footer(int row) const {
    std::optional<QString>& text = footers_.at(static_cast<std::size_t>(row));
    if (!text) {
        text = keltoRecordFooter(records_[static_cast<std::size_t>(row)]);
    }
    return *text;
}

void KeltoHistoryItems::setExpanded(const Uuid& id, bool expanded) {
    const bool changed = expanded ? expanded_.insert(id).second : expanded_.erase(id) != 0;
    if (!changed) {
        return;
    }
    if (std::optional<int> at = row(id)) {
        const QModelIndex where = index(*at);
        emit dataChanged(where, where);
        emit rowResized(where);
    }
}

int KeltoHistoryItems::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

QVariant KeltoHistoryItems::data(const QModelIndex& index, int role) const {
    const KeltoRecord* shown = record(index);
    if (shown == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QString::fromStdString(shown->appName) + QStringLiteral(", ") +
               QString::fromUtf8(title(shown->state));
    default:
        return {};
    }
}

} // namespace ostrel
