/*
 * Holds the records as list rows and, beside them, the footers and text measures made on demand
 * and the ids of the expanded rows. setRecords() either refreshes rows in place or resets the
 * model, and setExpanded() changes the set of ids before it hands the move to the motion object,
 * whose steps come back as rowResized. Footers and measures share the records' indexes, so the
 * three vectors must keep one length and order. Expansion goes by id instead, so it survives a
 * reset.
 */
#include "History/KeltoHistoryItems.hpp"

#include "History/KeltoHistoryMotion.hpp"
#include "Look/KeltoSectionTexts.hpp"

#include <algorithm>
#include <unordered_set>

namespace ostrel {

KeltoHistoryItems::KeltoHistoryItems(QObject* parent)
    : QAbstractListModel(parent), motion_(new KeltoHistoryMotion(this)) {
    // The motion knows ids and no row numbers, so the row is looked up at each step; an id without
    // a row is ignored.
    connect(motion_, &KeltoHistoryMotion::moved, this, [this](const Uuid& id) {
        if (std::optional<int> at = row(id)) {
            emit rowResized(index(*at));
        }
    });
}

void KeltoHistoryItems::setRecords(const std::vector<KeltoRecord>& records) {
    // The sizes are compared first because std::equal takes its length from the new records alone
    // and would read past the end of a shorter records_.
    const bool sameRows = records.size() == records_.size() &&
                          std::equal(records.begin(), records.end(), records_.begin(),
                                     [](const KeltoRecord& a, const KeltoRecord& b) { return a.id == b.id; });
    if (!sameRows) {
        // A row whose record is gone stops moving; the others go on from where they are.
        if (!motion_->idle()) {
            std::unordered_set<Uuid, UuidHash> ids;
            for (const KeltoRecord& record : records) {
                ids.insert(record.id);
            }
            // This comes before the reset because stopping a row emits moved(), which looks its id
            // up in records_: the old rows must still be there for the index in rowResized to be
            // valid.
            motion_->keepOnly([&](const Uuid& id) { return ids.count(id) != 0; });
        }
        beginResetModel();
        records_ = records;
        footers_.assign(records_.size(), std::nullopt);
        measures_.assign(records_.size(), {});
        endResetModel();
        return;
    }
    for (std::size_t row = 0; row < records.size(); ++row) {
        if (!(records[row] == records_[row])) {
            records_[row] = records[row];
            footers_[row].reset();
            measures_[row] = {};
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
    // The pointer leads into records_, so it must not be kept across setRecords().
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
    // at() throws for a row out of range, a negative one included, since the cast turns it into a
    // huge index.
    std::optional<QString>& text = footers_.at(static_cast<std::size_t>(row));
    if (!text) {
        text = keltoRecordFooter(records_[static_cast<std::size_t>(row)]);
    }
    return *text;
}

KeltoHistoryMeasure& KeltoHistoryItems::measure(int row) const {
    return measures_.at(static_cast<std::size_t>(row));
}

void KeltoHistoryItems::setExpanded(const Uuid& id, bool expanded, bool animated) {
    // Read before the set changes, because a row at rest takes its openness from the set. Opening
    // a closed row gives 0 here; read afterwards it would give 1, already the end, and nothing
    // would move.
    const double from = openness(id);
    const bool changed = expanded ? expanded_.insert(id).second : expanded_.erase(id) != 0;
    if (!changed) {
        return;
    }
    if (std::optional<int> at = row(id)) {
        const QModelIndex where = index(*at);
        emit dataChanged(where, where);
        emit rowResized(where);
    }
    motion_->move(id, from, expanded, animated);
}

double KeltoHistoryItems::openness(const Uuid& id) const {
    if (std::optional<double> moving = motion_->openness(id)) {
        return *moving;
    }
    return isExpanded(id) ? 1.0 : 0.0;
}

int KeltoHistoryItems::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

QVariant KeltoHistoryItems::data(const QModelIndex& index, int role) const {
    const KeltoRecord* shown = record(index);
    if (shown == nullptr || role != Qt::DisplayRole) {
        return {};
    }
    // What typing a name finds; a screen reader hears the row list's own description.
    return QString::fromStdString(shown->appName);
}

} // namespace ostrel
