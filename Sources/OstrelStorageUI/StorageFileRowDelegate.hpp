#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <QStyledItemDelegate>
#include <vector>

namespace ostrel {

class StorageFileListModel;

/// Draws one row of the file list: the symbol in the row's colour, the name with its hint, the
/// size, and a chevron for folders; the selected row gets a tinted rounded background, and the
/// keyboard's focus a ring around the row or its chevron. Its help texts are the node's name and,
/// over a folder's chevron, "Open " and the name.
class StorageFileRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    StorageFileRowDelegate(const StorageFileListModel* model, const std::vector<ThemeColor>* colors,
                           QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    /// The part of an item's rectangle that the row draws in: inset from the list's sides, with
    /// the spacing to the next row below it.
    static QRect rowRect(const QRect& item);
    /// The chevron's area within an item's rectangle (folders only).
    static QRect chevronRect(const QRect& item);
    /// The colour of a row: its slot's palette entry, or the secondary text colour.
    ThemeColor rowColor(int row) const;

private:
    const StorageFileListModel* model_;
    const std::vector<ThemeColor>* colors_;
};

} // namespace ostrel
