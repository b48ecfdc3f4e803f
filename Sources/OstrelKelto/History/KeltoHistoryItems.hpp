#pragma once

#include "OstrelKeltoCore/KeltoTypes.hpp"

#include <QAbstractListModel>
#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace ostrel {

/// The recovery journal as list rows, one per record in the order given, keyed by the record's
/// identifier. A new journal with the same records in the same order only refreshes the rows that
/// changed; anything else replaces the rows. The footer texts (size and date) are made when a row
/// is first shown and kept until its record changes.
class KeltoHistoryItems final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit KeltoHistoryItems(QObject* parent = nullptr);

    void setRecords(const std::vector<KeltoRecord>& records);
    const std::vector<KeltoRecord>& records() const { return records_; }
    const KeltoRecord* record(const QModelIndex& index) const;
    const KeltoRecord* record(int row) const;
    std::optional<int> row(const Uuid& id) const;
    /// The footer of a row, made once.
    const QString& footer(int row) const;

    /// The rows whose original location is shown.
    const std::set<Uuid>& expanded() const { return expanded_; }
    bool isExpanded(const Uuid& id) const { return expanded_.count(id) != 0; }
    void setExpanded(const Uuid& id, bool expanded);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    /// A row's height may have changed.
    void rowResized(const QModelIndex& index);

private:
    std::vector<KeltoRecord> records_;
    mutable std::vector<std::optional<QString>> footers_;
    std::set<Uuid> expanded_;
};

} // namespace ostrel
