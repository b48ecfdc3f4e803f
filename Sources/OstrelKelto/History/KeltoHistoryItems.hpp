#pragma once

#include "OstrelKeltoCore/KeltoTypes.hpp"

#include <QAbstractListModel>
#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace ostrel {

class KeltoHistoryMotion;

/// What painting a row measured of its wrapped texts at one width of the list, kept so that a
/// layout of the whole list (each frame of a row that opens) measures no text again.
struct KeltoHistoryMeasure {
    int width = -1;
    /// The message's height; nothing for a record whose message is not shown.
    std::optional<double> message;
    /// The original location's height, measured when the row first opens.
    std::optional<double> path;
};

/// The recovery journal as list rows, one per record in the order given, keyed by the record's
/// identifier. A new journal with the same records in the same order only refreshes the rows that
/// changed; anything else replaces the rows. The footer texts (size and date) and the measures of
/// the wrapped texts are made when a row is first shown and kept until its record changes.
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
    /// The measures of a row's texts, for the delegate to fill.
    KeltoHistoryMeasure& measure(int row) const;

    /// The rows whose original location is shown (or opening).
    const std::set<Uuid>& expanded() const { return expanded_; }
    bool isExpanded(const Uuid& id) const { return expanded_.count(id) != 0; }
    /// Opens or closes a row's original location, with the row's motion when `animated`.
    void setExpanded(const Uuid& id, bool expanded, bool animated = false);
    /// How far a row's original location is open: its motion's value while it moves, otherwise
    /// exactly 1 or 0.
    double openness(const Uuid& id) const;
    const KeltoHistoryMotion& motion() const { return *motion_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    /// A row's height may have changed.
    void rowResized(const QModelIndex& index);

private:
    std::vector<KeltoRecord> records_;
    mutable std::vector<std::optional<QString>> footers_;
    mutable std::vector<KeltoHistoryMeasure> measures_;
    std::set<Uuid> expanded_;
    KeltoHistoryMotion* motion_;
};

} // namespace ostrel
