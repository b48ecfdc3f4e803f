#include "StorageFileRowDelegate.hpp"

#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/Symbols.hpp"
#include "StorageFileListModel.hpp"
#include "StorageMapColors.hpp"

#include <QPainter>
#include <QPainterPath>

namespace ostrel {
namespace {
constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 10;
constexpr int chevronWidth = 22;
constexpr int rowSpacing = 3;
} // namespace

StorageFileRowDelegate::StorageFileRowDelegate(const StorageFileListModel* model,
                                               const std::vector<ThemeColor>* colors, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), colors_(colors) {}

QRect StorageFileRowDelegate::chevronRect(const QRect& row) {
    QRect inner = row.adjusted(0, 0, 0, -rowSpacing);
    return {inner.right() - horizontalPadding - chevronWidth + 1, inner.top(),
            chevronWidth + horizontalPadding, inner.height()};
}

ThemeColor StorageFileRowDelegate::rowColor(int row) const {
    std::optional<std::int64_t> slot = model_->slotAt(row);
    if (!slot || colors_->empty()) {
        return secondaryText();
    }
    return StorageMapColors::color(*colors_, *slot);
}

QSize StorageFileRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Two heights only: with and without a hint line. Measured once, asked for every row.
    static const int plain = QFontMetrics(textFont(TextStyle::body, QFont::Medium)).height();
    static const int hinted = plain + rowSpacing + QFontMetrics(textFont(TextStyle::caption)).height();
    const StorageNode* node = model_->nodeAt(index.row());
    bool hasHint =
        node != nullptr && (node->countedElsewhere || node->cloudOnly || !node->complete ||
                            node->kind == StorageKind::package || node->kind == StorageKind::symbolicLink);
    return {200, (hasHint ? hinted : plain) + 2 * verticalPadding + rowSpacing};
}

void StorageFileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const StorageNode* node = model_->nodeAt(index.row());
    if (node == nullptr) {
        return;
    }
    const QWidget* widget = option.widget;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect row = option.rect.adjusted(0, 0, 0, -rowSpacing);
    ThemeColor color = rowColor(index.row());
    if (index.data(StorageFileListModel::SelectedRole).toBool()) {
        QPainterPath background;
        background.addRoundedRect(QRectF(row), 8, 8);
        painter->fillPath(background, color.opacity(0.14).resolve(widget));
    }
    QRect content = row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    bool folder = node->kind == StorageKind::directory;
    if (folder) {
        content.setRight(content.right() - chevronWidth - 8);
        QRect chevron = chevronRect(option.rect);
        QPixmap image = symbolPixmap("chevron.right", 14, secondaryText().resolve(widget),
                                     painter->device()->devicePixelRatioF());
        painter->drawPixmap(QRect(chevron.center() - QPoint(7, 7), QSize(14, 14)), image);
    }
    // Symbol, 20 wide.
    QString symbol = index.data(StorageFileListModel::SymbolRole).toString();
    QPixmap icon =
        symbolPixmap(symbol.toStdString(), 16, color.resolve(widget), painter->device()->devicePixelRatioF());
    painter->drawPixmap(QRect(content.left() + 2, content.center().y() - 8, 16, 16), icon);
    int textLeft = content.left() + 20 + 8;

    QFont sizeFont = monospacedDigits(textFont(TextStyle::body));
    QString size = index.data(StorageFileListModel::SizeTextRole).toString();
    QFontMetrics sizeMetrics(sizeFont);
    int sizeWidth = sizeMetrics.horizontalAdvance(size);
    painter->setFont(sizeFont);
    painter->setPen(secondaryText().resolve(widget));
    painter->drawText(QRect(content.right() - sizeWidth + 1, content.top(), sizeWidth, content.height()),
                      Qt::AlignVCenter | Qt::AlignRight, size);

    int textRight = content.right() - sizeWidth - 8;
    QFont nameFont = textFont(TextStyle::body, QFont::Medium);
    QFontMetrics nameMetrics(nameFont);
    QVariant hint = index.data(StorageFileListModel::HintRole);
    QFont hintFont = textFont(TextStyle::caption);
    QFontMetrics hintMetrics(hintFont);
    int block = nameMetrics.height() + (hint.isValid() ? rowSpacing + hintMetrics.height() : 0);
    int top = content.center().y() - block / 2 + 1;
    painter->setFont(nameFont);
    painter->setPen(primaryText().resolve(widget));
    QString name =
        nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRight - textLeft);
    painter->drawText(QRect(textLeft, top, textRight - textLeft, nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, name);
    if (hint.isValid()) {
        painter->setFont(hintFont);
        painter->setPen(secondaryText().resolve(widget));
        painter->drawText(QRect(textLeft, top + nameMetrics.height() + rowSpacing, textRight - textLeft,
                                hintMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          hintMetrics.elidedText(hint.toString(), Qt::ElideRight, textRight - textLeft));
    }
    painter->restore();
}

} // namespace ostrel
