#include "History/KeltoHistoryView.hpp"

#include "History/KeltoHistoryItems.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoPalette.hpp"
#include "Look/KeltoSectionLook.hpp"
#include "Look/KeltoSectionTexts.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelPlatform/Trash.hpp"
#include "OstrelUI/Fonts.hpp"

#include <QAbstractItemView>
#include <QCursor>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <sys/stat.h>

namespace ostrel {
namespace {

constexpr double rowSpacing = 5;   // half the gap between two cards
constexpr double sideMargin = 20;  // around the stack of cards
constexpr double cardPadding = 18; // inside a card
constexpr double lineGap = 10;
constexpr double headerHeight = 20;
constexpr double disclosureHeight = 18;
constexpr double actionHeight = 34;

const QFont& nameFont() {
    static const QFont font = systemFont(13, QFont::DemiBold);
    return font;
}
const QFont& categoryFont() {
    static const QFont font = systemFont(13);
    return font;
}
const QFont& smallFont() {
    static const QFont font = systemFont(12);
    return font;
}
const QFont& messageFont() {
    static const QFont font = textFont(TextStyle::callout);
    return font;
}
const QFont& pathFont() {
    static const QFont font = [] {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(12);
        return mono;
    }();
    return font;
}
const QFont& toolFont() {
    static const QFont font = systemFont(13, QFont::Medium);
    return font;
}

const QString& restoreTitle() {
    static const QString title = QStringLiteral("Restore");
    return title;
}
const QString& disclosureTitle() {
    static const QString title = QStringLiteral("Original location");
    return title;
}

double wrappedHeight(const QFont& font, double width, const QString& text, int flags) {
    const QFontMetricsF metrics(font);
    if (text.isEmpty()) {
        return metrics.height();
    }
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), flags | Qt::AlignLeft | Qt::AlignTop, text)
        .height();
}

bool hovering(const QStyleOptionViewItem& option, const QRectF& area) {
    const QAbstractItemView* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view == nullptr || area.isEmpty() || !(option.state & QStyle::State_MouseOver)) {
        return false;
    }
    return area.contains(view->viewport()->mapFromGlobal(QCursor::pos()));
}

bool lstatExists(const Url& url) {
    struct stat status {};
    return ::lstat(url.path().c_str(), &status) == 0;
}

} // namespace

// MARK: - Delegate

KeltoHistoryDelegate::KeltoHistoryDelegate(KeltoHistoryItems& items, QObject* parent)
    : QStyledItemDelegate(parent), items_(items) {}

KeltoHistoryRowLayout KeltoHistoryDelegate::layout(const KeltoRecord& record, bool expanded,
                                                   const QRect& rect) {
    KeltoHistoryRowLayout parts;
    const double left = rect.left() + sideMargin;
    const double width = std::max(120.0, rect.width() - 2 * sideMargin);
    const double innerLeft = left + cardPadding;
    const double innerWidth = width - 2 * cardPadding;
    const double top = rect.top() + rowSpacing;
    double y = top + cardPadding;

    parts.symbol = QRectF(innerLeft, y + 2, 16, 16);
    parts.header = QRectF(innerLeft + 22, y, innerWidth - 22, headerHeight);
    y += headerHeight + lineGap;

    if (const std::optional<QString> message = keltoRecordMessage(record)) {
        const double height = wrappedHeight(messageFont(), innerWidth, *message, Qt::TextWordWrap);
        parts.message = QRectF(innerLeft, y, innerWidth, height);
        y += height + lineGap;
    }

    const double disclosureWidth = 18 + QFontMetricsF(smallFont()).horizontalAdvance(disclosureTitle());
    parts.disclosure = QRectF(innerLeft, y, disclosureWidth, disclosureHeight);
    y += disclosureHeight;
    if (expanded) {
        const QString path = QString::fromStdString(record.originalURL.path());
        const double height = wrappedHeight(pathFont(), innerWidth, path, Qt::TextWrapAnywhere);
        parts.path = QRectF(innerLeft, y + 6, innerWidth, height);
        y += 6 + height;
    }
    y += lineGap;

    parts.reveal = QRectF(innerLeft + innerWidth - actionHeight, y, actionHeight, actionHeight);
    double footerRight = parts.reveal.left() - 8;
    if (record.canRestore()) {
        const double restoreWidth = 20 + 16 + 6 + QFontMetricsF(toolFont()).horizontalAdvance(restoreTitle());
        parts.restore = QRectF(parts.reveal.left() - 8 - restoreWidth, y, restoreWidth, actionHeight);
        footerRight = parts.restore.left() - 8;
    }
    parts.footer = QRectF(innerLeft, y, std::max(0.0, footerRight - innerLeft), actionHeight);
    y += actionHeight + cardPadding;

    parts.card = QRectF(left, top, width, y - top);
    parts.height = static_cast<int>(std::ceil(y + rowSpacing - rect.top()));
    return parts;
}

void KeltoHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const KeltoRecord* record = items_.record(index);
    if (record == nullptr) {
        return;
    }
    const QPalette& palette = option.palette;
    const KeltoHistoryRowLayout parts = layout(*record, items_.isExpanded(record->id), option.rect);
    const QColor secondary = secondaryText().resolve(palette);
    const QColor primary = primaryText().resolve(palette);

    painter->save();
    keltoFillRounded(*painter, parts.card, 16, KeltoPalette::surface().resolve(palette));
    keltoDrawSymbol(*painter, parts.symbol, keltoRecordSymbol(record->state), 16,
                    KeltoPalette::accent().resolve(palette));

    // Header: name, category, and the state at the right edge.
    const QString state = QString::fromUtf8(title(record->state));
    const QFontMetricsF small(smallFont());
    const double stateWidth = small.horizontalAdvance(state);
    QRectF header = parts.header;
    painter->setFont(smallFont());
    painter->setPen(secondary);
    painter->drawText(QRectF(header.right() - stateWidth - 1, header.top(), stateWidth + 1, header.height()),
                      Qt::AlignVCenter | Qt::AlignRight, state);
    header.setRight(header.right() - stateWidth - 12);
    const QFontMetricsF nameMetrics(nameFont());
    const QString name =
        nameMetrics.elidedText(QString::fromStdString(record->appName), Qt::ElideRight, header.width() * 0.6);
    painter->setFont(nameFont());
    painter->setPen(primary);
    painter->drawText(header, Qt::AlignVCenter | Qt::AlignLeft, name);
    const double nameWidth = nameMetrics.horizontalAdvance(name) + 8;
    painter->setFont(categoryFont());
    painter->setPen(secondary);
    const QRectF categoryArea(header.left() + nameWidth, header.top(),
                              std::max(0.0, header.width() - nameWidth), header.height());
    painter->drawText(
        categoryArea, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetricsF(categoryFont())
            .elidedText(QString::fromUtf8(title(record->category)), Qt::ElideRight, categoryArea.width()));

    if (!parts.message.isEmpty()) {
        painter->setFont(messageFont());
        painter->setPen(KeltoPalette::warning().resolve(palette));
        painter->drawText(parts.message, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                          QString::fromStdString(record->message));
    }

    const bool expanded = !parts.path.isEmpty();
    keltoDrawSymbol(*painter,
                    QRectF(parts.disclosure.left(), parts.disclosure.top(), 12, parts.disclosure.height()),
                    expanded ? "chevron.down" : "chevron.right", 12, secondary);
    painter->setFont(smallFont());
    painter->setPen(secondary);
    painter->drawText(parts.disclosure.adjusted(18, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      disclosureTitle());
    if (expanded) {
        painter->setFont(pathFont());
        painter->setPen(primary);
        painter->drawText(parts.path, Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop,
                          QString::fromStdString(record->originalURL.path()));
    }

    painter->setFont(smallFont());
    painter->setPen(secondary);
    const int row = index.row();
    painter->drawText(parts.footer, Qt::AlignVCenter | Qt::AlignLeft,
                      small.elidedText(items_.footer(row), Qt::ElideRight, parts.footer.width()));

    if (!parts.restore.isEmpty()) {
        keltoFillRounded(*painter, parts.restore, 12,
                         (hovering(option, parts.restore) ? KeltoPalette::raised() : KeltoPalette::surface())
                             .resolve(palette));
        keltoDrawSymbol(*painter,
                        QRectF(parts.restore.left() + 10, parts.restore.top(), 16, parts.restore.height()),
                        "arrow.uturn.backward", 16, primary);
        painter->setFont(toolFont());
        painter->setPen(primary);
        painter->drawText(parts.restore.adjusted(32, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          restoreTitle());
    }
    keltoFillRounded(
        *painter, parts.reveal, 12,
        (hovering(option, parts.reveal) ? KeltoPalette::raised() : KeltoPalette::surface()).resolve(palette));
    keltoDrawSymbol(*painter, parts.reveal, "folder", 16, primary);
    painter->restore();
}

QSize KeltoHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const KeltoRecord* record = items_.record(index);
    if (record == nullptr) {
        return {};
    }
    const int width = option.rect.width() > 0 ? option.rect.width() : 600;
    return {width, layout(*record, items_.isExpanded(record->id), QRect(0, 0, width, 0)).height};
}

bool KeltoHistoryDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    const KeltoRecord* record = items_.record(index);
    if (record == nullptr) {
        return false;
    }
    bool taken = false;
    const QMouseEvent* mouse = keltoRowRelease(event, option, taken);
    if (mouse == nullptr) {
        return taken;
    }
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const KeltoHistoryRowLayout parts = layout(*record, items_.isExpanded(record->id), option.rect);
    const QPointF at = mouse->position();
    const KeltoRecord pressed = *record; // the signals may replace the rows
    if (parts.disclosure.contains(at)) {
        emit toggleRequested(pressed);
    } else if (parts.restore.contains(at)) {
        emit restoreRequested(pressed);
    } else if (parts.reveal.contains(at)) {
        emit revealRequested(pressed);
    }
    return true;
}

bool KeltoHistoryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    const KeltoRecord* record = items_.record(index);
    if (record == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const KeltoHistoryRowLayout parts = layout(*record, items_.isExpanded(record->id), option.rect);
    if (parts.reveal.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Show in Finder"), view);
    } else {
        QToolTip::hideText();
    }
    return true;
}

// MARK: - View

KeltoHistoryView::KeltoHistoryView(KeltoModel& model, Reveal reveal, AskRestore askRestore, QWidget* parent)
    : QWidget(parent), model_(model), reveal_(std::move(reveal)), askRestore_(std::move(askRestore)),
      items_(new KeltoHistoryItems(this)), stack_(new QStackedWidget(this)),
      placeholder_(new KeltoUnavailableView("clock.arrow.circlepath", QStringLiteral("Your cleanup history"),
                                            QStringLiteral("Moved items and available restores appear here."),
                                            this)),
      list_(new QListView(this)) {
    setObjectName("historyView");
    if (!reveal_.viewer) {
        reveal_.viewer = systemFileViewer();
    }
    if (!reveal_.trashFiles) {
        reveal_.trashFiles = platform::Trash(KeltoScope::standard().trash).filesFolder();
    }
    if (!reveal_.exists) {
        reveal_.exists = lstatExists;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    placeholder_->setObjectName("historyPlaceholder");
    list_->setObjectName("historyList");
    list_->setModel(items_);
    auto* delegate = new KeltoHistoryDelegate(*items_, list_);
    list_->setItemDelegate(delegate);
    keltoSetUpRowList(list_);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setContentsMargins(0, 15, 0, 15);
    stack_->addWidget(placeholder_);
    stack_->addWidget(list_);

    connect(items_, &KeltoHistoryItems::rowResized, delegate, &KeltoHistoryDelegate::sizeHintChanged);
    connect(delegate, &KeltoHistoryDelegate::toggleRequested, this,
            [this](const KeltoRecord& record) { setExpanded(record.id, !items_->isExpanded(record.id)); });
    connect(delegate, &KeltoHistoryDelegate::restoreRequested, this, [this](const KeltoRecord& record) {
        if (askRestore_) {
            askRestore_(record);
        }
    });
    connect(delegate, &KeltoHistoryDelegate::revealRequested, this, &KeltoHistoryView::reveal);
    connect(&model_, &KeltoModel::changed, this, &KeltoHistoryView::refresh);
    refresh();
}

const std::set<Uuid>& KeltoHistoryView::expandedRecords() const {
    return items_->expanded();
}

void KeltoHistoryView::setExpanded(const Uuid& record, bool expanded) {
    items_->setExpanded(record, expanded);
}

void KeltoHistoryView::refresh() {
    items_->setRecords(model_.records());
    stack_->setCurrentWidget(model_.records().empty() ? static_cast<QWidget*>(placeholder_) : list_);
}

void KeltoHistoryView::reveal(const KeltoRecord& record) {
    const KeltoRevealTarget target = keltoRevealTarget(record, *reveal_.trashFiles, reveal_.exists);
    if (target.openFolder) {
        reveal_.viewer->showFolder(target.url);
    } else {
        reveal_.viewer->reveal(target.url);
    }
}

} // namespace ostrel
