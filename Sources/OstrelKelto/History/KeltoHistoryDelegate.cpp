/*
 * Draws history records as cards and turns clicks on their controls into signals. Painting, size
 * hints, clicks and tooltips take their geometry from the same layout code, so what is drawn is
 * also what is hit. Layout runs from top to bottom and depends on the record, the row's width and
 * how far it is open; the openness and the cached text heights live in the shared items object,
 * not here. The delegate changes no record itself: a click leaves as a signal carrying a copy of
 * the record.
 */
#include "History/KeltoHistoryDelegate.hpp"

#include "History/KeltoHistoryItems.hpp"
#include "Look/KeltoPalette.hpp"
#include "Look/KeltoSectionLook.hpp"
#include "Look/KeltoSectionTexts.hpp"
#include "OstrelDesktop/QtPaths.hpp"
#include "OstrelUI/FocusRing.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/RowList.hpp"

#include <QAbstractItemView>
#include <QCursor>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace ostrel {
namespace {

constexpr double rowSpacing = 5;   // half the gap between two cards
constexpr double sideMargin = 20;  // around the stack of cards
constexpr double cardPadding = 18; // inside a card
constexpr double cardRadius = 16;
constexpr double buttonRadius = 12;
constexpr double lineGap = 10;
constexpr double headerHeight = 20;
constexpr double disclosureHeight = 18;
constexpr double pathGap = 6; // above the original location
constexpr double actionHeight = 34;

// This font and the ones below are built on first use and then shared, as layout and painting ask
// for them constantly. At namespace scope they would be built before the application object that
// QFont needs.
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

// Measures text as drawText will lay it out, so font and wrap flag must match those used in paint,
// or the text outgrows its area. The huge height leaves the width as the only limit. Empty text
// still counts as one line.
double wrappedHeight(const QFont& font, double width, const QString& text, int flags) {
    const QFontMetricsF metrics(font);
    if (text.isEmpty()) {
        return metrics.height();
    }
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), flags | Qt::AlignLeft | Qt::AlignTop, text)
        .height();
}

// State_MouseOver covers the row as a whole, so the cursor is also compared with the area, in
// viewport coordinates. Without an item view as the option's widget nothing counts as hovered.
bool hovering(const QStyleOptionViewItem& option, const QRectF& area) {
    const QAbstractItemView* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view == nullptr || area.isEmpty() || !(option.state & QStyle::State_MouseOver)) {
        return false;
    }
    return area.contains(view->viewport()->mapFromGlobal(QCursor::pos()));
}

/// The chevron of the disclosure: pointing right when closed, down when open, and turned part of
/// the way while the row moves.
void drawChevron(QPainter& painter, const QRectF& rect, double openness, const QColor& color) {
    if (openness <= 0 || openness >= 1) {
        keltoDrawSymbol(painter, rect, openness >= 1 ? "chevron.down" : "chevron.right", 12, color);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The two translations make the chevron turn about its own centre instead of the painter's
    // origin. At openness 0.5 it stands at 45 degrees, clockwise because y grows downwards.
    painter.translate(rect.center());
    painter.rotate(90 * openness);
    painter.translate(-rect.center());
    keltoDrawSymbol(painter, rect, "chevron.right", 12, color);
    painter.restore();
}

} // namespace

KeltoHistoryDelegate::KeltoHistoryDelegate(KeltoHistoryItems& items, QObject* parent)
    : QStyledItemDelegate(parent), items_(items) {}

// The layout at rest, fully open or fully closed. The throwaway measure means heights are taken
// afresh and no row's cache is touched.
KeltoHistoryRowLayout KeltoHistoryDelegate::layout(const KeltoRecord& record, bool expanded,
                                                   const QRect& rect) {
    KeltoHistoryMeasure measure;
    return layout(record, expanded ? 1.0 : 0.0, rect, measure);
}

// Places the parts by moving y down the card. In a row 600 wide at the origin, closed and without
// a message, the inner width is 524, the header starts at 23, the disclosure at 53 and the buttons
// at 81; the card ends at 133 and the row is 138 high. The height of rect is never read, so
// callers may pass 0.
KeltoHistoryRowLayout KeltoHistoryDelegate::layout(const KeltoRecord& record, double openness,
                                                   const QRect& rect, KeltoHistoryMeasure& measure) {
    KeltoHistoryRowLayout parts;
    const double left = rect.left() + sideMargin;
    // Rows narrower than 160 still get a card 120 wide, which keeps the inner width positive at
    // 84.
    const double width = std::max(120.0, rect.width() - 2 * sideMargin);
    const double innerLeft = left + cardPadding;
    const double innerWidth = width - 2 * cardPadding;
    const double top = rect.top() + rowSpacing;
    double y = top + cardPadding;
    // Wrapped heights hold for one width only, so a new width drops both. The message is measured
    // at once, the path not until the row first opens. A changed text is not noticed here: whoever
    // replaces a row's record must also reset its measure.
    if (measure.width != rect.width()) {
        measure = {};
        measure.width = rect.width();
        if (const std::optional<QString> message = keltoRecordMessage(record)) {
            measure.message = wrappedHeight(messageFont(), innerWidth, *message, Qt::TextWordWrap);
        }
    }

    parts.symbol = QRectF(innerLeft, y + 2, 16, 16);
    parts.header = QRectF(innerLeft + 22, y, innerWidth - 22, headerHeight);
    y += headerHeight + lineGap;

    // An unset height means there is no message: it takes no room, and its empty area tells paint
    // to skip it.
    if (measure.message) {
        parts.message = QRectF(innerLeft, y, innerWidth, *measure.message);
        y += *measure.message + lineGap;
    }

    // The 18 in front of the label is the chevron's column, the same offset paint uses for the
    // text. The clickable area ends with the label and does not span the card.
    static const double disclosureWidth =
        18 + QFontMetricsF(smallFont()).horizontalAdvance(controlTitle(KeltoHistoryControl::disclosure));
    parts.disclosure = QRectF(innerLeft, y, disclosureWidth, disclosureHeight);
    y += disclosureHeight;
    parts.openness = std::clamp(openness, 0.0, 1.0);
    // The path area has its full height from the start, while y advances only by the open share,
    // so the parts below slide down. A path 30 high adds 36 when open and 18 at openness 0.5. When
    // closed the area stays empty, and paint draws no path.
    if (parts.openness > 0) {
        if (!measure.path) {
            measure.path =
                wrappedHeight(pathFont(), innerWidth, displayPath(record.originalURL), Qt::TextWrapAnywhere);
        }
        parts.path = QRectF(innerLeft, y + pathGap, innerWidth, *measure.path);
        y += parts.openness * (pathGap + *measure.path);
    }
    y += lineGap;

    // The bottom line is filled from the right: reveal, then restore if allowed, and the footer
    // text gets what is left.
    parts.reveal = QRectF(innerLeft + innerWidth - actionHeight, y, actionHeight, actionHeight);
    double footerRight = parts.reveal.left() - 8;
    if (record.canRestore()) {
        // 10 of padding on either side, a symbol of 16 and a gap of 6 before the label. Paint
        // repeats these numbers, with the symbol at 10 and the label at 32, so both places must
        // change together.
        static const double restoreWidth =
            20 + 16 + 6 +
            QFontMetricsF(toolFont()).horizontalAdvance(controlTitle(KeltoHistoryControl::restore));
        parts.restore = QRectF(parts.reveal.left() - 8 - restoreWidth, y, restoreWidth, actionHeight);
        footerRight = parts.restore.left() - 8;
    }
    parts.footer = QRectF(innerLeft, y, std::max(0.0, footerRight - innerLeft), actionHeight);
    y += actionHeight + cardPadding;

    parts.card = QRectF(left, top, width, y - top);
    // Row heights are whole pixels; rounding up keeps the lower edge from being cut off.
    parts.height = static_cast<int>(std::ceil(y + rowSpacing - rect.top()));
    return parts;
}

// The layout of a row as it stands now, even halfway through opening. Openness is looked up by
// record id but the measure by row number, and the measure is filled in as a side effect. An index
// without a record gives an empty layout.
KeltoHistoryRowLayout KeltoHistoryDelegate::layout(const QModelIndex& index, const QRect& rect) const {
    const KeltoRecord* record = items_.record(index);
    if (record == nullptr) {
        return {};
    }
    return layout(*record, items_.openness(record->id), rect, items_.measure(index.row()));
}

// The order is significant: paintFocus uses the focus number as a position in this list. Position
// 1 is restore for a record that can be restored, and reveal otherwise.
std::vector<KeltoHistoryControl> KeltoHistoryDelegate::controls(const KeltoRecord& record) {
    if (record.canRestore()) {
        return {KeltoHistoryControl::disclosure, KeltoHistoryControl::restore, KeltoHistoryControl::reveal};
    }
    return {KeltoHistoryControl::disclosure, KeltoHistoryControl::reveal};
}

// Layout measures these titles as well as paint drawing them, so a longer title widens its
// control.
const QString& KeltoHistoryDelegate::controlTitle(KeltoHistoryControl control) {
    static const QString disclosure = QStringLiteral("Original location");
    static const QString restore = QStringLiteral("Restore");
    static const QString reveal = QStringLiteral("Show in Finder");
    switch (control) {
    case KeltoHistoryControl::disclosure:
        return disclosure;
    case KeltoHistoryControl::restore:
        return restore;
    case KeltoHistoryControl::reveal:
        break;
    }
    return reveal;
}

QRectF KeltoHistoryDelegate::rectOf(KeltoHistoryControl control, const KeltoHistoryRowLayout& parts) {
    switch (control) {
    case KeltoHistoryControl::disclosure:
        return parts.disclosure;
    case KeltoHistoryControl::restore:
        return parts.restore;
    case KeltoHistoryControl::reveal:
        return parts.reveal;
    }
    return {};
}

// Paints from the card's background upwards, with the focus ring last so that nothing covers it.
// The outer save and restore hand the painter back to the view unchanged.
void KeltoHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const KeltoRecord* record = items_.record(index);
    if (record == nullptr) {
        return;
    }
    const QPalette& palette = option.palette;
    const KeltoHistoryRowLayout parts = layout(index, option.rect);
    const QColor secondary = secondaryText().resolve(palette);
    const QColor primary = primaryText().resolve(palette);

    painter->save();
    keltoFillRounded(*painter, parts.card, cardRadius, KeltoPalette::surface().resolve(palette));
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
    // The state keeps its full width and the other texts share the rest. For a header of 502 and a
    // state of 60, 430 remain; the name is elided at 60 percent, 258, and after a gap of 8 the
    // category still has 164. A shorter name leaves the category more.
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

    drawChevron(*painter,
                QRectF(parts.disclosure.left(), parts.disclosure.top(), 12, parts.disclosure.height()),
                parts.openness, secondary);
    painter->setFont(smallFont());
    painter->setPen(secondary);
    painter->drawText(parts.disclosure.adjusted(18, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      controlTitle(KeltoHistoryControl::disclosure));
    if (!parts.path.isEmpty()) {
        // A second save, so that the clip and opacity of a moving row do not reach the footer and
        // buttons. The clip height equals the distance layout has moved those parts down, so the
        // path never runs into them.
        painter->save();
        if (parts.openness < 1) {
            // Uncovered as the row opens, and fading in with it.
            painter->setClipRect(QRectF(parts.path.left(), parts.disclosure.bottom(), parts.path.width(),
                                        parts.openness * (parts.path.bottom() - parts.disclosure.bottom())));
            painter->setOpacity(parts.openness);
        }
        painter->setFont(pathFont());
        painter->setPen(primary);
        painter->drawText(parts.path, Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop,
                          displayPath(record->originalURL));
        painter->restore();
    }

    painter->setFont(smallFont());
    painter->setPen(secondary);
    painter->drawText(parts.footer, Qt::AlignVCenter | Qt::AlignLeft,
                      small.elidedText(items_.footer(index.row()), Qt::ElideRight, parts.footer.width()));

    // The area is empty when the record cannot be restored, and then no button is drawn.
    if (!parts.restore.isEmpty()) {
        keltoFillRounded(*painter, parts.restore, buttonRadius,
                         (hovering(option, parts.restore) ? KeltoPalette::raised() : KeltoPalette::surface())
                             .resolve(palette));
        keltoDrawSymbol(*painter,
                        QRectF(parts.restore.left() + 10, parts.restore.top(), 16, parts.restore.height()),
                        "arrow.uturn.backward", 16, primary);
        painter->setFont(toolFont());
        painter->setPen(primary);
        painter->drawText(parts.restore.adjusted(32, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          controlTitle(KeltoHistoryControl::restore));
    }
    keltoFillRounded(
        *painter, parts.reveal, buttonRadius,
        (hovering(option, parts.reveal) ? KeltoPalette::raised() : KeltoPalette::surface()).resolve(palette));
    keltoDrawSymbol(*painter, parts.reveal, "folder", 16, primary);
    paintFocus(*painter, option, index, *record, parts);
    painter->restore();
}

// Draws the ring around the whole card or around one control, as RowList reports it. A number
// outside the current controls draws nothing, for example 2 after a record can no longer be
// restored and only two controls remain.
void KeltoHistoryDelegate::paintFocus(QPainter& painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index, const KeltoRecord& record,
                                      const KeltoHistoryRowLayout& parts) const {
    const int focus = RowList::focusRingAt(option.widget, index);
    if (focus == RowList::rowFocusRing) {
        drawFocusRing(painter, parts.card, cardRadius, option.widget);
        return;
    }
    const std::vector<KeltoHistoryControl> shown = controls(record);
    if (focus < 0 || focus >= static_cast<int>(shown.size())) {
        return;
    }
    const KeltoHistoryControl control = shown[static_cast<std::size_t>(focus)];
    if (control == KeltoHistoryControl::disclosure) {
        // The chevron and its label have no shape of their own: the ring leaves them some room.
        drawFocusRing(painter, parts.disclosure.adjusted(-5, -2, 5, 2), 6, option.widget);
    } else {
        drawFocusRing(painter, rectOf(control, parts), buttonRadius, option.widget);
    }
}

QSize KeltoHistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (items_.record(index) == nullptr) {
        return {};
    }
    // Heights depend on the width through wrapping, so 600 stands in when the option has none. A
    // hint at that width replaces the row's cached measure, which is taken again at the real
    // width.
    const int width = option.rect.width() > 0 ? option.rect.width() : 600;
    return {width, layout(index, QRect(0, 0, width, 0)).height};
}

// Acts on the mouse event that keltoRowRelease hands back; when it returns null, its taken flag
// becomes the answer. Buttons other than the left one are declined.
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
    const KeltoHistoryRowLayout parts = layout(index, option.rect);
    const QPointF at = mouse->position();
    const KeltoRecord pressed = *record; // the signals may replace the rows
    // An empty area contains no point, so a missing restore button cannot be hit. A left click
    // beside the controls emits nothing but still counts as handled.
    if (parts.disclosure.contains(at)) {
        emit toggleRequested(pressed);
    } else if (parts.restore.contains(at)) {
        emit restoreRequested(pressed);
    } else if (parts.reveal.contains(at)) {
        emit revealRequested(pressed);
    }
    return true;
}

// Only reveal gets a tooltip, since it is painted as a bare symbol while the other two controls
// show their titles. Elsewhere on the row an open tooltip is hidden. Other help events, and rows
// without a record, go to the base class.
bool KeltoHistoryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (items_.record(index) == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    if (layout(index, option.rect).reveal.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), controlTitle(KeltoHistoryControl::reveal), view);
    } else {
        QToolTip::hideText();
    }
    return true;
}

} // namespace ostrel
