/*
 * Paints the rows of the application list and turns mouse releases and tooltip requests on them
 * into actions and texts. Each row is one painted item without child widgets, so the static layout
 * functions are the single source of geometry for painting, focus rings, clicks and tooltips, and
 * for the accessible rectangles built elsewhere. Every entry point first looks up the row by index
 * and then branches on its kind. Selection, sizes and the expanded state are read from the shared
 * model and items at paint time; changes go out through the action callbacks.
 */
#include "Uninstall/KeltoApplicationDelegate.hpp"

#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoMotion.hpp"
#include "Look/KeltoPalette.hpp"
#include "Look/KeltoSectionLook.hpp"
#include "Look/KeltoSectionTexts.hpp"
#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelUI/FocusRing.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/RowList.hpp"

#include <QAbstractItemView>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace ostrel {
namespace {

constexpr double sideMargin = 16;
// cardOf takes this off the top and the bottom, so two neighbouring cards end up 5 apart. The 5 in
// each height below is this gap counted twice.
constexpr double rowGap = 2.5; // half the spacing between rows
constexpr int applicationHeight = 64 + 5;
// 18 for the content, 28 for the 14 of padding above and below it, 5 for the gaps. Changing the
// padding means changing the adjusted(14, 14, -14, -14) calls as well.
constexpr int groupHeight = 18 + 28 + 5;
constexpr int shortcutHeight = 34 + 28 + 5;

// The fonts are function-local statics, built on first use and then reused by every paint. A QFont
// at namespace scope could be constructed before the application object exists.
const QFont& nameFont() {
    static const QFont font = systemFont(14, QFont::Medium);
    return font;
}
const QFont& versionFont() {
    static const QFont font = systemFont(11);
    return font;
}
const QFont& sizeFont() {
    static const QFont font = monospacedDigits(systemFont(13, QFont::Medium));
    return font;
}
const QFont& noteFont() {
    static const QFont font = systemFont(12);
    return font;
}
const QFont& bodyFont() {
    static const QFont font = systemFont(13);
    return font;
}

// State_MouseOver covers the whole row, so the cursor is also mapped into viewport coordinates,
// the system of option.rect, and tested against the part. Without an item view as the option's
// widget the answer is false.
bool hovering(const QStyleOptionViewItem& option, const QRectF& area) {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view == nullptr || !(option.state & QStyle::State_MouseOver)) {
        return false;
    }
    return area.contains(view->viewport()->mapFromGlobal(QCursor::pos()));
}

QWidget* viewportOf(const QStyleOptionViewItem& option) {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    return view != nullptr ? view->viewport() : nullptr;
}

// The width never falls below 200: a row 600 wide gives a card of 568, while one 220 wide gives
// 200 instead of 188 and eats into the right margin.
QRectF cardOf(const QRect& rect) {
    return QRectF(rect.left() + sideMargin, rect.top() + rowGap,
                  std::max(200.0, rect.width() - 2 * sideMargin), rect.height() - 2 * rowGap);
}

// Uses the fixed row height instead of that of `rect`, so the card keeps its size even if the view
// hands over a taller rectangle.
QRectF shortcutCard(const QRect& rect) {
    return cardOf(QRect(rect.left(), rect.top(), rect.width(), shortcutHeight));
}

/// `from` at 0, `to` at 1, and between them the colour on the way.
QColor blend(const QColor& from, const QColor& to, double progress) {
    // The ends return the exact colours and also clamp progress, which keeps the mixed channels
    // within the 0 to 1 that fromRgbF accepts.
    if (progress <= 0) {
        return from;
    }
    if (progress >= 1) {
        return to;
    }
    auto mix = [progress](float a, float b) { return a + (b - a) * static_cast<float>(progress); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

} // namespace

KeltoApplicationDelegate::KeltoApplicationDelegate(const KeltoModel& model, KeltoApplicationItems& items,
                                                   KeltoIconCache& icons, const KeltoSelectionFades& fades,
                                                   KeltoApplicationRowActions actions, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), items_(items), icons_(icons), fades_(fades),
      actions_(std::move(actions)) {}

// Places the parts from both edges inwards; the name and version get what remains. For a row at x
// 0 and 600 wide the card spans 16 to 584, details 538 to 572, check 32 to 54, icon 68 to 108,
// size 378 to 528 and marks 324 to 364, leaving the texts 122 to 316.
KeltoApplicationRowLayout KeltoApplicationDelegate::applicationLayout(const QRect& rect) {
    KeltoApplicationRowLayout parts;
    parts.card = cardOf(QRect(rect.left(), rect.top(), rect.width(), applicationHeight));
    const QRectF card = parts.card;
    parts.details = QRectF(card.right() - 12 - 34, card.center().y() - 17, 34, 34);
    // Ends where details begins, so the two click areas never overlap. The strips above, below and
    // to the right of details belong to neither.
    parts.toggle = QRectF(card.left(), card.top(), parts.details.left() - card.left(), card.height());
    double x = card.left() + 16;
    parts.check = QRectF(x, card.center().y() - 11, 22, 22);
    x += 22 + 14;
    parts.icon = QRectF(x, card.center().y() - 20, 40, 40);
    x += 40 + 14;
    const double sizeWidth = 150;
    const double sizeRight = parts.toggle.right() - 10;
    parts.size = QRectF(sizeRight - sizeWidth, card.top(), sizeWidth, card.height());
    parts.marks = QRectF(parts.size.left() - 14 - 40, card.top(), 40, card.height());
    const double textRight = parts.marks.left() - 8;
    // On the narrowest card the marks start left of the text, which would make the width negative;
    // the clamp turns that into an empty rectangle.
    parts.name = QRectF(x, card.center().y() - 19, std::max(0.0, textRight - x), 20);
    parts.version = QRectF(x, card.center().y() + 3, std::max(0.0, textRight - x), 15);
    return parts;
}

QRectF KeltoApplicationDelegate::groupToggle(const QRect& rect) {
    return cardOf(QRect(rect.left(), rect.top(), rect.width(), groupHeight));
}

// The 20 is the room for the chevron and must match the text offset in paintGroup. A long title is
// cut at the padded area, so the rectangle never leaves the card.
QRectF KeltoApplicationDelegate::groupDisclosure(const QRect& rect, const QString& title) {
    const QRectF area = groupToggle(rect).adjusted(14, 14, -14, -14);
    const double width = 20 + QFontMetricsF(bodyFont()).horizontalAdvance(title);
    return QRectF(area.left(), area.top(), std::min(width, area.width()), area.height());
}

// These heights are the ones the layout functions assume, so both must use the same constants. An
// index without a row takes no height.
QSize KeltoApplicationDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const KeltoApplicationItems::Row* row = items_.row(index);
    const int width = std::max(option.rect.width(), 400);
    if (row == nullptr) {
        return {width, 0};
    }
    switch (row->kind) {
    case KeltoApplicationItems::Kind::application:
        return {width, applicationHeight};
    case KeltoApplicationItems::Kind::shortcutGroup:
        return {width, groupHeight};
    case KeltoApplicationItems::Kind::shortcut:
        break;
    }
    return {width, shortcutHeight};
}

// The helpers change font, pen and opacity freely; save and restore keep that from leaking into
// the next row. The focus ring comes last so that the card's fill cannot cover it.
void KeltoApplicationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const KeltoApplicationItems::Row* row = items_.row(index);
    if (row == nullptr) {
        return;
    }
    painter->save();
    switch (row->kind) {
    case KeltoApplicationItems::Kind::application:
        paintApplication(*painter, option, *row);
        break;
    case KeltoApplicationItems::Kind::shortcutGroup:
        paintGroup(*painter, option, *row);
        break;
    case KeltoApplicationItems::Kind::shortcut:
        paintShortcut(*painter, option, *row);
        break;
    }
    paintFocus(*painter, option, index, *row);
    painter->restore();
}

// `ring` is noFocusRing, rowFocusRing or the position of a control in the row's facts. An
// application row therefore compares it with the KeltoApplicationControl values, and whatever is
// left outlines the whole card.
void KeltoApplicationDelegate::paintFocus(QPainter& painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index,
                                          const KeltoApplicationItems::Row& row) const {
    const int ring = RowList::focusRingAt(option.widget, index);
    if (ring == RowList::noFocusRing) {
        return;
    }
    switch (row.kind) {
    case KeltoApplicationItems::Kind::application: {
        const KeltoApplicationRowLayout parts = applicationLayout(option.rect);
        if (ring == keltoSelectControl) {
            // Half the width as radius (11 for the 22 wide check) makes the ring a circle.
            drawFocusRing(painter, parts.check, parts.check.width() / 2, option.widget);
        } else if (ring == keltoDetailsControl) {
            drawFocusRing(painter, parts.details, 12, option.widget);
        } else {
            drawFocusRing(painter, parts.card, 16, option.widget);
        }
        return;
    }
    case KeltoApplicationItems::Kind::shortcutGroup:
        if (ring == RowList::rowFocusRing) {
            drawFocusRing(painter, groupToggle(option.rect), 14, option.widget);
        } else {
            // Measured with the same title as the control in the row's facts, so the ring
            // surrounds the area that is announced. It is then widened by 6 at the sides and 4
            // above and below to keep off the text.
            const QRectF disclosure =
                groupDisclosure(option.rect, keltoShortcutGroupTitle(row.shortcutCount));
            drawFocusRing(painter, disclosure.adjusted(-6, -4, 6, 4), 6, option.widget);
        }
        return;
    case KeltoApplicationItems::Kind::shortcut:
        break;
    }
    drawFocusRing(painter, shortcutCard(option.rect), 14, option.widget);
}

void KeltoApplicationDelegate::paintApplication(QPainter& painter, const QStyleOptionViewItem& option,
                                                const KeltoApplicationItems::Row& row) const {
    const QPalette& palette = option.palette;
    const KeltoApplication& app = row.app;
    const KeltoApplicationRowLayout parts = applicationLayout(option.rect);
    const bool selected = model_.selectedApps().count(keltoApplicationKey(app.url)) != 0;
    // 1 selected, 0 not, between them while the change fades in.
    const double shown = fades_.progress(KeltoApplicationItems::applicationKey(app), selected);
    const bool hovered = (option.state & QStyle::State_MouseOver) != 0;
    const bool locked = app.isProtected();
    const QColor raised = KeltoPalette::raised().resolve(palette);
    // Hover shows the full raised colour at once; otherwise the fill follows the selection fade,
    // so a selected card rests on the same colour as a hovered one.
    keltoFillRounded(painter, parts.card, 16,
                     hovered ? raised : blend(KeltoPalette::surface().resolve(palette), raised, shown));
    const QColor secondary = secondaryText().resolve(palette);

    // The empty circle fades out while the filled one fades in. At shown 0.25 they are drawn at
    // 0.75 and 0.25; on a protected row both are multiplied by 0.42, giving 0.315 and 0.105.
    const double opacity = locked ? 0.42 : 1.0;
    if (shown < 1) {
        painter.setOpacity(opacity * (1 - shown));
        keltoDrawSymbol(painter, parts.check, "circle", 21, secondary);
    }
    if (shown > 0) {
        painter.setOpacity(opacity * shown);
        keltoDrawSymbol(painter, parts.check, "checkmark.circle.fill", 21,
                        KeltoPalette::accent().resolve(palette));
    }
    // Must be reset here, or the icon and all texts would inherit the opacity of the check mark.
    painter.setOpacity(1.0);
    keltoDrawAppIcon(painter, parts.icon, app.url, palette, viewportOf(option), icons_);

    painter.setFont(nameFont());
    painter.setPen(primaryText().resolve(palette));
    painter.drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(nameFont())
                         .elidedText(QString::fromStdString(app.name), Qt::ElideRight, parts.name.width()));
    painter.setFont(versionFont());
    painter.setPen(secondary);
    painter.drawText(
        parts.version, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(versionFont())
            .elidedText(QString::fromStdString(app.version), Qt::ElideRight, parts.version.width()));

    // Marks are laid out from the right edge. The lock is 16 wide and moves the edge by 22,
    // leaving 6 before the dot: with the edge at 364 the lock takes 348 to 364 and the dot 334 to
    // 342. Without a lock the dot sits at the edge itself.
    double markRight = parts.marks.right();
    if (locked) {
        keltoDrawSymbol(painter, QRectF(markRight - 16, parts.marks.top(), 16, parts.marks.height()), "lock",
                        14, secondary);
        markRight -= 22;
    }
    if (app.running) {
        keltoDrawSymbol(painter, QRectF(markRight - 8, parts.marks.top(), 8, parts.marks.height()),
                        "circle.fill", 7, KeltoPalette::warning().resolve(palette));
    }

    painter.setFont(sizeFont());
    painter.setPen(secondary);
    painter.drawText(parts.size, Qt::AlignRight | Qt::AlignVCenter,
                     keltoApplicationSizeText(app.url, model_.pendingSizes(), model_.applicationSizes()));

    // Tests the button's own area, unlike `hovered` above, so the button reacts only when the
    // pointer is on it.
    keltoFillRounded(painter, parts.details, 12,
                     (hovering(option, parts.details) ? KeltoPalette::raised() : KeltoPalette::surface())
                         .resolve(palette));
    keltoDrawSymbol(painter, parts.details, "info.circle", 16, primaryText().resolve(palette));
}

void KeltoApplicationDelegate::paintGroup(QPainter& painter, const QStyleOptionViewItem& option,
                                          const KeltoApplicationItems::Row& row) const {
    // The same inset as in groupDisclosure; the chevron takes the first 12 and the title starts at
    // 20.
    const QRectF area = groupToggle(option.rect).adjusted(14, 14, -14, -14);
    const QColor secondary = secondaryText().resolve(option.palette);
    keltoDrawSymbol(painter, QRectF(area.left(), area.top(), 12, area.height()),
                    items_.shortcutsExpanded() ? "chevron.down" : "chevron.right", 12, secondary);
    painter.setFont(bodyFont());
    painter.setPen(primaryText().resolve(option.palette));
    painter.drawText(area.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     keltoShortcutGroupTitle(row.shortcutCount));
}

void KeltoApplicationDelegate::paintShortcut(QPainter& painter, const QStyleOptionViewItem& option,
                                             const KeltoApplicationItems::Row& row) const {
    const QRectF area = shortcutCard(option.rect).adjusted(14, 14, -14, -14);
    const QColor secondary = secondaryText().resolve(option.palette);
    keltoDrawSymbol(painter, QRectF(area.left(), area.top(), 34, area.height()), "arrow.up.forward.app", 20,
                    secondary);
    const QString note = keltoShortcutNote(row.shortcut);
    // The note is measured first and gets its full width, and the name is elided into the rest.
    // With an area 540 wide and a note of 100, noteWidth is 101 and the name gets 540 - 48 - 101 -
    // 8 = 383. The extra 1 leaves room for rounding.
    const double noteWidth = QFontMetricsF(noteFont()).horizontalAdvance(note) + 1;
    painter.setFont(noteFont());
    painter.setPen(secondary);
    painter.drawText(QRectF(area.right() - noteWidth, area.top(), noteWidth, area.height()),
                     Qt::AlignRight | Qt::AlignVCenter, note);
    const QRectF nameArea(area.left() + 48, area.top(), std::max(0.0, area.width() - 48 - noteWidth - 8),
                          area.height());
    painter.setFont(bodyFont());
    painter.setPen(primaryText().resolve(option.palette));
    painter.drawText(
        nameArea, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(bodyFont())
            .elidedText(QString::fromStdString(row.shortcut.name()), Qt::ElideRight, nameArea.width()));
}

// Acts on the release of the left button only. The return value tells the view whether the event
// is used up: a release on a known row counts as handled even where it hits no part or the row has
// no action.
bool KeltoApplicationDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                           const QStyleOptionViewItem& option, const QModelIndex& index) {
    const KeltoApplicationItems::Row* row = items_.row(index);
    if (row == nullptr) {
        return false;
    }
    bool taken = false;
    // A null result means there is no release to act on; `taken` then carries the answer for the
    // view.
    const QMouseEvent* mouse = keltoRowRelease(event, option, taken);
    if (mouse == nullptr) {
        return taken;
    }
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const QPointF at = mouse->position();
    switch (row->kind) {
    case KeltoApplicationItems::Kind::application: {
        const KeltoApplicationRowLayout parts = applicationLayout(option.rect);
        const KeltoApplication app = row->app; // the actions may replace the rows
        if (parts.details.contains(at)) {
            actions_.open(app);
        } else if (parts.toggle.contains(at)) {
            // Protected applications get here too, since nothing above checks for them; the toggle
            // action is what ignores them, as its declaration says.
            actions_.toggle(app);
        }
        return true;
    }
    case KeltoApplicationItems::Kind::shortcutGroup:
        if (groupToggle(option.rect).contains(at)) {
            actions_.toggleShortcuts();
        }
        return true;
    case KeltoApplicationItems::Kind::shortcut:
        break;
    }
    return true;
}

// Picks the tip by the part under the pointer: the path for a shortcut, the button's label over
// details, and the open state over the marks of a running application. Other event types and
// indexes without a row go to the base class.
bool KeltoApplicationDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                         const QStyleOptionViewItem& option, const QModelIndex& index) {
    const KeltoApplicationItems::Row* row = items_.row(index);
    if (row == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QString tip;
    if (row->kind == KeltoApplicationItems::Kind::shortcut) {
        tip = QString::fromStdString(row->shortcut.url.path());
    } else if (row->kind == KeltoApplicationItems::Kind::application) {
        const KeltoApplicationRowLayout parts = applicationLayout(option.rect);
        if (parts.details.contains(event->pos())) {
            tip = QStringLiteral("Details for ") + QString::fromStdString(row->app.name);
        } else if (row->app.running && parts.marks.contains(event->pos())) {
            tip = QStringLiteral("App is open");
        }
    }
    // Hiding explicitly removes a tip left from another part of the same row, and returning true
    // keeps the base class from showing its own.
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), tip, view);
    }
    return true;
}

} // namespace ostrel
