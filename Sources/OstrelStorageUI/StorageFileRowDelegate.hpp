#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <QStyledItemDelegate>
#include <vector>

namespace ostrel {

class StorageFileListModel;

/// Draws one row of the file list: the symbol in the row's colour, the name with its hint, the
/// size, and a chevron for folders; the selected row gets a tinted rounded background.
class StorageFileRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    StorageFileRowDelegate(const StorageFileListModel* model, const std::vector<ThemeColor>* colors,
                           QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// The chevron's area within a row's rectangle (folders only).
    static QRect chevronRect(const QRect& row);
    /// The colour of a row: its slot's palette entry, or the secondary text colour.
    ThemeColor rowColor(int row) const;

private:
    const StorageFileListModel* model_;
    const std::vector<ThemeColor>* colors_;
};

} // namespace ostrel
