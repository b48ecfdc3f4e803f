/*
 * Shows the uninstall queue as a live list with a count, a progress bar and buttons, all driven
 * from the model. Each change signal leads to `refresh`, which copies the queue into the item
 * model, aims the tween at the new processed count and picks the button page. The delegate
 * computes row geometry in one static function that painting, clicks, tool tips and the keyboard
 * facts share, so what is drawn and what reacts stay aligned. A mouse click and a keyboard press
 * on the result button both end in `showInfo`, which keeps its own copy of the entry beside the
 * popover.
 */
#include "Uninstall/KeltoQueueView.hpp"

#include "Look/KeltoAppIcon.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoMotion.hpp"
#include "Look/KeltoPalette.hpp"
#include "Look/KeltoSectionLook.hpp"
#include "Look/KeltoSectionTexts.hpp"
#include "OstrelUI/FocusRing.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/Popover.hpp"

#include <QAbstractItemView>
#include <QCursor>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace ostrel {
namespace {

// Comes to 74. `layout` takes 8 off for the gap between cards and 28 for the padding, which leaves
// exactly the 38 of the icon.
constexpr int rowHeight = 38 + 28 + 8; // icon, padding, spacing

const QFont& nameFont() {
    static const QFont font = systemFont(14, QFont::Medium);
    return font;
}
// Used both to measure the phase text in `layout` and to draw it in `paint`. Using different fonts
// there would clip the text or misplace the name beside it.
const QFont& phaseFont() {
    static const QFont font = systemFont(12);
    return font;
}

/// A small spinner frame for the active phases, chosen from the wall clock so every repaint moves it.
void drawBusy(QPainter& painter, const QRectF& rect, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre = rect.center();
    const double radius = 7;
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. This
    // one starts at the top and runs 270 degrees clockwise, leaving the upper left quarter open.
    painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90 * 16,
                    -270 * 16);
    painter.restore();
}

} // namespace

// MARK: - Items

KeltoQueueItems::KeltoQueueItems(QObject* parent) : QAbstractListModel(parent) {}

// Entries are compared by id and position, so a reordered queue counts as another one and resets
// the rows. A new phase or message on the same ids only repaints, which keeps the view's current
// row and scroll position. Two empty queues are the same and return false.
bool KeltoQueueItems::setQueue(const std::vector<KeltoQueuedApp>& queue) {
    const bool sameRows =
        queue.size() == queue_.size() &&
        std::equal(queue.begin(), queue.end(), queue_.begin(),
                   [](const KeltoQueuedApp& a, const KeltoQueuedApp& b) { return a.id() == b.id(); });
    if (!sameRows) {
        beginResetModel();
        queue_ = queue;
        endResetModel();
        return true;
    }
    queue_ = queue;
    // An empty queue has no last row to name in the signal.
    if (!queue_.empty()) {
        emit dataChanged(index(0), index(static_cast<int>(queue_.size()) - 1));
    }
    return false;
}

// Null outside the range, which includes the row -1 of an invalid index. The pointer leads into
// `queue_` and must not be used after the next `setQueue`.
const KeltoQueuedApp* KeltoQueueItems::entry(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= queue_.size()) {
        return nullptr;
    }
    return &queue_[static_cast<std::size_t>(row)];
}

int KeltoQueueItems::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(queue_.size());
}

QVariant KeltoQueueItems::data(const QModelIndex& index, int role) const {
    const KeltoQueuedApp* shown = entry(index.row());
    if (shown == nullptr || role != Qt::DisplayRole) {
        return {};
    }
    return QString::fromStdString(shown->app.name) + QStringLiteral(", ") +
           QString::fromUtf8(rawValue(shown->phase));
}

// MARK: - Delegate

KeltoQueueDelegate::KeltoQueueDelegate(KeltoQueueItems& items, KeltoIconCache& icons, QObject* parent)
    : QStyledItemDelegate(parent), items_(items), icons_(icons) {}

// Places the parts from the right edge inwards and gives the name what is left. In a row 400 wide
// at x 0 the inner area spans 14 to 386. With a message the info button takes 352 to 386, the
// indicator 316 to 338, and the phase text ends at 302. Without one the indicator moves to 364 to
// 386 and the phase ends at 350.
KeltoQueueRowLayout KeltoQueueDelegate::layout(const KeltoQueuedApp& entry, const QRect& rect) {
    KeltoQueueRowLayout parts;
    parts.card = QRectF(rect.left(), rect.top() + 4, rect.width(), rowHeight - 8);
    const QRectF inner = parts.card.adjusted(14, 14, -14, -14);
    double right = inner.right();
    // Without a message `info` stays a default, empty rectangle. It contains no point, so the hit
    // tests need no check of their own, while `paint` asks `isEmpty` before drawing.
    if (!entry.message.empty()) {
        parts.info = QRectF(right - 34, inner.center().y() - 17, 34, 34);
        right = parts.info.left() - 14;
    }
    parts.indicator = QRectF(right - 22, inner.top(), 22, inner.height());
    right = parts.indicator.left() - 14;
    // The extra pixel is slack over the measured, possibly fractional, width.
    const double phaseWidth =
        QFontMetricsF(phaseFont()).horizontalAdvance(QString::fromUtf8(rawValue(entry.phase))) + 1;
    parts.phase = QRectF(right - phaseWidth, inner.top(), phaseWidth, inner.height());
    parts.icon = QRectF(inner.left(), inner.center().y() - 19, 38, 38);
    const double nameLeft = parts.icon.right() + 14;
    // In a narrow row the phase can reach left of the name's start. The clamp then gives a width
    // of zero instead of a negative one.
    parts.name =
        QRectF(nameLeft, inner.top(), std::max(0.0, parts.phase.left() - 8 - nameLeft), inner.height());
    return parts;
}

RowFacts KeltoQueueDelegate::facts(const KeltoQueuedApp& entry, const QRect& rect,
                                   std::function<void(const KeltoQueuedApp&)> showInfo) {
    RowFacts facts;
    facts.name = QString::fromStdString(entry.app.name);
    facts.description = QString::fromUtf8(rawValue(entry.phase));
    if (!entry.message.empty()) {
        facts.description += QStringLiteral(", ") + QString::fromStdString(entry.message);
        RowControl result;
        result.name = keltoQueueResultToolTip(entry);
        result.rect = layout(entry, rect).info.toAlignedRect();
        // Holds the callback and the entry by value, so the press still works after the queue that
        // `entry` refers to has been replaced.
        result.press = [showInfo = std::move(showInfo), entry] { showInfo(entry); };
        // The only control of a row, hence number 0, which `paint` compares with the focus ring
        // position.
        facts.controls.push_back(std::move(result));
    }
    return facts;
}

void KeltoQueueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The entry comes from the item model directly rather than through `data`, which offers only
    // the display text.
    const KeltoQueuedApp* entry = items_.entry(index.row());
    if (entry == nullptr) {
        return;
    }
    const QPalette& palette = option.palette;
    const KeltoQueueRowLayout parts = layout(*entry, option.rect);
    const QColor secondary = secondaryText().resolve(palette);
    painter->save();
    keltoFillRounded(
        *painter, parts.card, 14,
        (isActive(entry->phase) ? KeltoPalette::raised() : KeltoPalette::surface()).resolve(palette));
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    keltoDrawAppIcon(*painter, parts.icon, entry->app.url, palette,
                     view != nullptr ? view->viewport() : nullptr, icons_);
    painter->setFont(nameFont());
    painter->setPen(primaryText().resolve(palette));
    painter->drawText(
        parts.name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(nameFont())
            .elidedText(QString::fromStdString(entry->app.name), Qt::ElideRight, parts.name.width()));
    painter->setFont(phaseFont());
    painter->setPen(secondary);
    painter->drawText(parts.phase, Qt::AlignRight | Qt::AlignVCenter,
                      QString::fromUtf8(rawValue(entry->phase)));
    // Phases without a mark of their own get the arc instead, so the indicator area is filled in
    // either case.
    if (const std::optional<KeltoPhaseMark> mark = keltoPhaseMark(entry->phase)) {
        keltoDrawSymbol(*painter, parts.indicator, mark->symbol, 20, keltoTintColor(mark->tint, palette));
    } else {
        drawBusy(*painter, parts.indicator, secondary);
    }
    if (!parts.info.isEmpty()) {
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        // The mouse-over state covers the whole row, so the cursor position decides whether the
        // button itself is hovered. It is mapped to the viewport because the row rectangles are in
        // viewport coordinates.
        const bool hovered = view != nullptr && (option.state & QStyle::State_MouseOver) &&
                             parts.info.contains(view->viewport()->mapFromGlobal(QCursor::pos()));
        keltoFillRounded(*painter, parts.info, 12,
                         (hovered ? KeltoPalette::raised() : KeltoPalette::surface()).resolve(palette));
        keltoDrawSymbol(*painter, parts.info, "info.circle", 16, primaryText().resolve(palette));
    }
    // The ring goes around the card when the row itself has the focus, and around the info button
    // when control 0 has it. It is drawn last so that the fills do not cover it.
    const int ring = RowList::focusRingAt(option.widget, index);
    if (ring == RowList::rowFocusRing) {
        drawFocusRing(*painter, parts.card, 14, option.widget);
    } else if (ring == 0 && !parts.info.isEmpty()) {
        drawFocusRing(*painter, parts.info, 12, option.widget);
    }
    painter->restore();
}

QSize KeltoQueueDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height must match `rowHeight`, from which `layout` derives the card. The width is at
    // least 300, even while the option's rectangle is still empty.
    return {std::max(option.rect.width(), 300), rowHeight};
}

bool KeltoQueueDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    const KeltoQueuedApp* entry = items_.entry(index.row());
    if (entry == nullptr) {
        return false;
    }
    bool taken = false;
    // Without a mouse event to act on, `taken` is the answer to give back to the view.
    const QMouseEvent* mouse = keltoRowRelease(event, option, taken);
    if (mouse == nullptr) {
        return taken;
    }
    const KeltoQueueRowLayout parts = layout(*entry, option.rect);
    if (mouse->button() == Qt::LeftButton && parts.info.contains(mouse->position())) {
        // A listener may cause a refresh that replaces the queue and leaves `entry` dangling, so
        // the signal carries a copy.
        const KeltoQueuedApp pressed = *entry;
        emit infoRequested(pressed);
    }
    return true;
}

bool KeltoQueueDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    const KeltoQueuedApp* entry = items_.entry(index.row());
    if (entry == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // Over the rest of the row any tip still showing is hidden. Both cases return true, so the
    // base class adds no tip of its own.
    if (layout(*entry, option.rect).info.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), keltoQueueResultToolTip(*entry), view);
    } else {
        QToolTip::hideText();
    }
    return true;
}

// MARK: - View

KeltoQueueView::KeltoQueueView(KeltoModel& model, KeltoIconCache* icons, QWidget* parent)
    : QWidget(parent), model_(model), title_(new KeltoLabel({}, primaryText(), this)),
      count_(new KeltoLabel({}, secondaryText(), this)), progress_(new QProgressBar(this)),
      items_(new KeltoQueueItems(this)), list_(new RowList(this)),
      processed_(new KeltoTween(0, countDurationMs, keltoEaseInOut(), this)),
      buttons_(new QStackedWidget(this)), stop_(keltoToolButton({}, QStringLiteral("Stop"), this)),
      summary_(new KeltoLabel({}, secondaryText(), this)),
      history_(keltoToolButton("clock.arrow.circlepath", {}, this)),
      done_(keltoToolButton({}, QStringLiteral("Done"), this, true)) {
    setObjectName("queueView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(20);

    auto* header = new QHBoxLayout;
    title_->setObjectName("queueTitle");
    title_->setFont(systemFont(19, QFont::DemiBold));
    count_->setObjectName("queueCount");
    // Digits of equal width keep the count from shifting sideways while the number runs up.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    count_->setFont(mono);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(count_);
    layout->addLayout(header);

    progress_->setObjectName("queueProgress");
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    keltoFollowColor(progress_, {QPalette::Highlight}, KeltoPalette::accent());
    layout->addWidget(progress_);

    list_->setObjectName("queueList");
    list_->setAccessibleName(QStringLiteral("Uninstall queue"));
    list_->setModel(items_);
    // The delegate holds references to the items and the icon cache, so a cache passed in by the
    // caller has to outlive the list.
    auto* delegate =
        new KeltoQueueDelegate(*items_, icons != nullptr ? *icons : KeltoIconCache::shared(), list_);
    list_->setItemDelegate(delegate);
    // Looks the entry up by row at each call, so the description follows the current queue. A row
    // that is gone yields empty facts.
    list_->setDescribe([this](const QModelIndex& index, const QRect& rect) {
        const KeltoQueuedApp* entry = items_->entry(index.row());
        return entry != nullptr ? KeltoQueueDelegate::facts(
                                      *entry, rect, [this](const KeltoQueuedApp& shown) { showInfo(shown); })
                                : RowFacts{};
    });
    keltoSetUpRowList(list_);
    layout->addWidget(list_, 1);
    connect(delegate, &KeltoQueueDelegate::infoRequested, this, &KeltoQueueView::showInfo);
    // Each step of the tween redraws the count and the bar, without touching the rows.
    connect(processed_, &KeltoTween::valueChanged, this, &KeltoQueueView::showProcessed);

    auto* running = new QWidget(buttons_);
    auto* runningRow = new QHBoxLayout(running);
    runningRow->setContentsMargins(0, 0, 0, 0);
    runningRow->addStretch(1);
    stop_->setObjectName("queueStop");
    runningRow->addWidget(stop_);
    auto* finished = new QWidget(buttons_);
    auto* finishedRow = new QHBoxLayout(finished);
    finishedRow->setContentsMargins(0, 0, 0, 0);
    finishedRow->setSpacing(6);
    finishedRow->addWidget(new KeltoSymbolView("trash", 13, secondaryText(), 16, finished));
    summary_->setObjectName("queueSummary");
    summary_->setFont(systemFont(12));
    finishedRow->addWidget(summary_);
    finishedRow->addStretch(1);
    history_->setObjectName("queueHistory");
    history_->setToolTip(QStringLiteral("History and restore"));
    finishedRow->addWidget(history_);
    done_->setObjectName("queueDone");
    finishedRow->addWidget(done_);
    // The order matters: `refresh` selects page 0 while the queue runs and page 1 once it has
    // finished.
    buttons_->addWidget(running);
    buttons_->addWidget(finished);
    buttons_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A fixed height keeps the list above from resizing when the pages switch.
    buttons_->setFixedHeight(34);
    layout->addWidget(buttons_);

    // Refreshes at once after the cancel, so the title and the disabled button do not depend on a
    // change signal.
    connect(stop_, &QAbstractButton::clicked, this, [this] {
        model_.cancel();
        refresh();
    });
    connect(history_, &QAbstractButton::clicked, this, [this] { model_.show(KeltoSection::history); });
    connect(done_, &QAbstractButton::clicked, this, [this] { model_.finishUninstallQueue(); });
    connect(&model_, &KeltoModel::changed, this, &KeltoQueueView::refresh);
    // Fills the widgets from the model's present state. It must come last, as it uses the list,
    // the tween and the button pages set up above.
    refresh();
}

void KeltoQueueView::refresh() {
    const std::vector<KeltoQueuedApp>& queue = model_.uninstallQueue();
    title_->setText(keltoQueueTitle(model_.queueFinished(), model_.canceling()));
    // Set before the tween is touched, because a value change calls `showProcessed`, which reads
    // it.
    entries_ = static_cast<int>(queue.size());
    const auto processed = static_cast<double>(keltoQueueProcessed(queue));
    if (items_->setQueue(queue)) {
        processed_->jumpTo(processed); // another queue: nothing to ease from
    } else {
        processed_->setTarget(processed);
    }
    // Needed even when the tween's value stays put: a queue with another number of entries changes
    // the total and the bar's maximum.
    showProcessed();
    buttons_->setCurrentIndex(model_.queueFinished() ? 1 : 0);
    stop_->setEnabled(!model_.canceling());
    summary_->setText(keltoQueueSummary(queue));
    // Both are checked because `popover_` stays set until the deferred deletion runs, while
    // `info_` is cleared as soon as the closing is handled. An entry that is still queued keeps
    // its popover, with the text it had when opened.
    if (popover_ && info_) {
        const auto still = std::find_if(queue.begin(), queue.end(), [&](const KeltoQueuedApp& entry) {
            return entry.id() == info_->id();
        });
        if (still == queue.end()) {
            popover_->close();
        }
    }
}

// Shows the tween's value, which may lie between two whole counts. At 2.4 of 5 entries the label
// reads `2 / 5`, while the bar stands at 2400 of 5000.
void KeltoQueueView::showProcessed() {
    // The count as `keltoQueueCount` writes it, with the number on its way to the model's.
    const double shown = processed_->value();
    count_->setText(QString::number(std::lround(shown)) + QStringLiteral(" / ") + QString::number(entries_));
    // An empty queue gets a maximum of 1000, since Qt turns a bar with the range 0 to 0 into a
    // busy indicator. The maximum is set before the value because `QProgressBar` ignores a value
    // outside its range.
    progress_->setMaximum(std::max(1, entries_) * progressSteps);
    progress_->setValue(static_cast<int>(std::lround(shown * progressSteps)));
}

// Replaces any popover already open, so at most one result is current. The old one is closed
// before `info_` is set, because its closed handler may clear that field.
void KeltoQueueView::showInfo(const KeltoQueuedApp& entry) {
    if (popover_) {
        popover_->close();
    }
    info_ = entry;
    auto* content = new QWidget;
    content->setObjectName("queueResult");
    content->setFixedWidth(360);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    auto* name = new KeltoLabel(QString::fromStdString(entry.app.name), primaryText(), content);
    name->setFont(textFont(TextStyle::headline));
    auto* message = new KeltoLabel(QString::fromStdString(entry.message), primaryText(), content);
    message->setObjectName("queueResultMessage");
    message->setFont(textFont(TextStyle::callout));
    message->setWordWrap(true);
    // Lets the user select and copy the message with the mouse.
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(name);
    column->addWidget(message);
    auto* popover = new Popover(content, this);
    popover->setObjectName("queueResultPopover");
    // The comparison protects a newer popover: if the signal of an older one arrives late,
    // `popover_` already names its successor and `info_` is left alone. Deletion is deferred
    // because the popover is still emitting the signal here.
    connect(popover, &Popover::closed, this, [this, popover] {
        if (popover_ == popover) {
            info_.reset();
        }
        popover->deleteLater();
    });
    // Stored before showing, so the accessor and the closed handler already know this popover when
    // it appears.
    popover_ = popover;
    popover->showFor(this);
}

} // namespace ostrel
