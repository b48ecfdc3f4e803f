/*
 * Lays out and paints a file-list row and answers its tooltips, deriving all geometry from the
 * item's rectangle. rowRect and chevronRect are the common measures: paint draws by them and
 * helpEvent tests the mouse position against the same chevron area. sizeHint reserves the height
 * that paint later fills, so fonts, paddings and the conditions for a hint line must stay in step
 * between the two. Node facts are read from the model by row number, while the displayed texts
 * come through its roles.
 */
#include "StorageFileRowDelegate.hpp"

#include "OstrelUI/FocusRing.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/RowList.hpp"
#include "OstrelUI/Symbols.hpp"
#include "StorageFileListModel.hpp"
#include "StorageFileRows.hpp"
#include "StorageMapChart.hpp"
#include "StorageMapColors.hpp"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace ostrel {
namespace {
/// Between the list's edges and its rows.
constexpr int listPadding = 12;
/// Inside a row, around what it shows.
constexpr int horizontalPadding = 12;
// Counted twice in sizeHint and taken off both ends again in paint, so the text block keeps its
// full height.
constexpr int verticalPadding = 10;
constexpr int chevronWidth = 22;
constexpr int rowSpacing = 3;
constexpr int rowRadius = 8;
constexpr int chevronSymbol = 14;
/// The square the chevron's focus ring surrounds, around its symbol.
constexpr int chevronTarget = 24;
} // namespace

// Keeps both pointers without owning them: the model and the colour vector must outlive the
// delegate, and later changes to the vector show at the next paint.
StorageFileRowDelegate::StorageFileRowDelegate(const StorageFileListModel* model,
                                               const std::vector<ThemeColor>* colors, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), colors_(colors) {}

QRect StorageFileRowDelegate::rowRect(const QRect& item) {
    // An item 300 wide and 50 high at 0,0 gives a row that starts at x 12 and is 276 wide and 47
    // high.
    return item.adjusted(listPadding, 0, -listPadding, -rowSpacing);
}

QRect StorageFileRowDelegate::chevronRect(const QRect& item) {
    const QRect row = rowRect(item);
    // QRect::right() is the last pixel inside, hence the + 1. In an item 300 wide the row ends at
    // pixel 287, so the area starts at 254 and is 34 wide, which takes in the padding up to the
    // row's edge.
    return {row.right() - horizontalPadding - chevronWidth + 1, row.top(), chevronWidth + horizontalPadding,
            row.height()};
}

ThemeColor StorageFileRowDelegate::rowColor(int row) const {
    std::optional<std::int64_t> slot = model_->slotAt(row);
    // A row without a slot and an empty palette both end here, so the palette is not asked for an
    // entry it cannot have.
    if (!slot || colors_->empty()) {
        return secondaryText();
    }
    return StorageMapColors::color(*colors_, *slot);
}

QSize StorageFileRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Two heights only: with and without a hint line. Measured once, asked for every row.
    static const int plain = QFontMetrics(textFont(TextStyle::body, QFont::Medium)).height();
    // Builds on plain, which must be initialised first. Both statics keep their first measurement
    // for the life of the process, so a later font change does not alter the row heights.
    static const int hinted = plain + rowSpacing + QFontMetrics(textFont(TextStyle::caption)).height();
    const StorageNode* node = model_->nodeAt(index.row());
    // Repeats the conditions of StorageFileRows::hint without building the text. A hint added
    // there but not here would be painted in a row too low for it.
    bool hasHint =
        node != nullptr && (node->countedElsewhere || node->cloudOnly || !node->complete ||
                            node->kind == StorageKind::package || node->kind == StorageKind::symbolicLink);
    // With a plain height of 17 the item is 17 + 20 + 3 = 40 high; rowRect takes off the 3 and
    // paint's content the 20, which leaves 17 for the name.
    return {200, (hasHint ? hinted : plain) + 2 * verticalPadding + rowSpacing};
}

bool StorageFileRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                       const QStyleOptionViewItem& option, const QModelIndex& index) {
    const StorageNode* node = model_->nodeAt(index.row());
    // Other events, and positions without a node, go to the base class.
    if (event->type() != QEvent::ToolTip || node == nullptr || view == nullptr) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // The chevron and the main part are two buttons, each with its own help text.
    QRect part = option.rect;
    QString text = storageNodeName(*node);
    if (node->kind == StorageKind::directory) {
        const QRect chevron = chevronRect(option.rect);
        if (chevron.contains(event->pos())) {
            part = chevron;
            text = StorageFileRows::openText(*node);
        } else {
            // Ends the main part one pixel before the chevron so that the two do not overlap.
            // QToolTip hides the tip once the mouse leaves this rectangle, so crossing to the
            // other part can bring up its own text.
            part.setRight(chevron.left() - 1);
        }
    }
    QToolTip::showText(event->globalPos(), text, view->viewport(), part);
    return true;
}

void StorageFileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const StorageNode* node = model_->nodeAt(index.row());
    if (node == nullptr) {
        return;
    }
    const QWidget* widget = option.widget;
    // Pairs with the restore at the end; the early return for a missing node comes before it, so
    // the painter's state stack stays balanced.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect row = rowRect(option.rect);
    ThemeColor color = rowColor(index.row());
    // Filled first, because everything drawn later has to lie on top of the tint.
    if (index.data(StorageFileListModel::SelectedRole).toBool()) {
        QPainterPath background;
        background.addRoundedRect(QRectF(row), rowRadius, rowRadius);
        painter->fillPath(background, color.opacity(0.14).resolve(widget));
    }
    QRect content = row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    bool folder = node->kind == StorageKind::directory;
    if (folder) {
        // Folders give up the chevron's width and a gap of 8, which moves the size text to the
        // left of the chevron.
        content.setRight(content.right() - chevronWidth - 8);
        QRect chevron = chevronRect(option.rect);
        QPixmap image = symbolPixmap("chevron.right", chevronSymbol, secondaryText().resolve(widget),
                                     painter->device()->devicePixelRatioF());
        const QPoint half(chevronSymbol / 2, chevronSymbol / 2);
        painter->drawPixmap(QRect(chevron.center() - half, QSize(chevronSymbol, chevronSymbol)), image);
    }
    // The keyboard's focus: the whole row, or the chevron after Tab. Drawn inside the row's own
    // area, which is all that is repainted when the focus moves on.
    const int ring = RowList::focusRingAt(widget, index);
    if (ring == RowList::rowFocusRing) {
        // Moving the ring in by its width and shrinking the radius by the same amount keeps its
        // corners parallel to those of the background.
        const double inset = focusRingWidth;
        drawFocusRing(*painter, QRectF(row).adjusted(inset, inset, -inset, -inset), rowRadius - inset,
                      widget);
    } else if (ring == 0 && folder) {
        // Goes through QRectF because QRect::center() rounds to whole pixels.
        const QPointF centre = QRectF(chevronRect(option.rect)).center();
        const QRectF target(centre.x() - chevronTarget / 2.0, centre.y() - chevronTarget / 2.0, chevronTarget,
                            chevronTarget);
        drawFocusRing(*painter, target, 6, widget);
    }
    // Symbol, 20 wide.
    QString symbol = index.data(StorageFileListModel::SymbolRole).toString();
    QPixmap icon =
        symbolPixmap(symbol.toStdString(), 16, color.resolve(widget), painter->device()->devicePixelRatioF());
    painter->drawPixmap(QRect(content.left() + 2, content.center().y() - 8, 16, 16), icon);
    // The symbol's column of 20 and a gap of 8.
    int textLeft = content.left() + 20 + 8;

    QFont sizeFont = monospacedDigits(textFont(TextStyle::body));
    QString size = index.data(StorageFileListModel::SizeTextRole).toString();
    QFontMetrics sizeMetrics(sizeFont);
    // The size is measured first and keeps its full width; the name and hint share what is left
    // and are elided to fit.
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
    // Centres name and hint as one block. The + 1 makes up for QRect::center() rounding down: in a
    // content area 18 high from y 0 the centre is 8, and 8 - 9 + 1 puts a block of 18 at 0.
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
