#pragma once

// The painting of one History row: where its parts are, how it looks while its original location
// opens, and which of its controls the keyboard focus rings.

#include "OstrelKeltoCore/KeltoTypes.hpp"

#include <QRect>
#include <QStyledItemDelegate>
#include <vector>

namespace ostrel {

class KeltoHistoryItems;
struct KeltoHistoryMeasure;

/// Where the parts of one History row are, for a row rectangle of the list.
struct KeltoHistoryRowLayout {
    QRectF card;
    QRectF symbol;
    QRectF header;
    QRectF message;    ///< empty when the record shows no message
    QRectF disclosure; ///< the "Original location" toggle
    QRectF path;       ///< the whole original location; empty while closed
    QRectF footer;
    QRectF restore; ///< empty when the record cannot be restored
    QRectF reveal;
    /// How far the original location is open: 0 closed, 1 open, between while it moves; the
    /// parts below it move down by that share of its height.
    double openness = 0;
    int height = 0; ///< of the whole row, the spacing around its card included
};

/// The controls of a row, in reading and Tab order.
enum class KeltoHistoryControl { disclosure, restore, reveal };

/// Paints the History rows and turns clicks on their controls into the view's actions.
class KeltoHistoryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KeltoHistoryDelegate(KeltoHistoryItems& items, QObject* parent = nullptr);

    /// The parts of the row of `record` in `rect` (only its width and origin count), at rest.
    static KeltoHistoryRowLayout layout(const KeltoRecord& record, bool expanded, const QRect& rect);
    /// The same at an openness, with the texts' heights taken from `measure` and measured into it
    /// where it lacks them for this width.
    static KeltoHistoryRowLayout layout(const KeltoRecord& record, double openness, const QRect& rect,
                                        KeltoHistoryMeasure& measure);
    /// The parts of the list's row as it is now, in `rect`.
    KeltoHistoryRowLayout layout(const QModelIndex& index, const QRect& rect) const;

    /// The disclosure, Restore when the record can be restored, and Show in Finder.
    static std::vector<KeltoHistoryControl> controls(const KeltoRecord& record);
    /// What a control is called: its label, or for Show in Finder its tooltip.
    static const QString& controlTitle(KeltoHistoryControl control);
    static QRectF rectOf(KeltoHistoryControl control, const KeltoHistoryRowLayout& parts);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void toggleRequested(const KeltoRecord& record);
    void restoreRequested(const KeltoRecord& record);
    void revealRequested(const KeltoRecord& record);

private:
    void paintFocus(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                    const KeltoRecord& record, const KeltoHistoryRowLayout& parts) const;

    KeltoHistoryItems& items_;
};

} // namespace ostrel
