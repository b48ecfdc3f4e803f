/*
 * Shows a status line under the disk map and, on request, a popover listing what a scan could not
 * measure. StorageExplorerFooter::refresh() copies the model's state into the labels and is called
 * from outside, as the footer does not listen to the model itself. Clicking the warning button
 * runs toggleIssues(), which has storageIssueList() build a fresh list from the current inventory.
 * The popover is kept in a member between calls, so refresh() can close it when there is no longer
 * a limitation to explain.
 */
#include "StorageExplorerFooter.hpp"

#include "OstrelDesktop/QtPaths.hpp"
#include "OstrelStorageUI/StorageMapModel.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/ByteCountText.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/SymbolLabel.hpp"
#include "OstrelUI/Symbols.hpp"
#include "StorageFileRows.hpp"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {
namespace {

// Sets the text colour for labels (WindowText) and buttons (ButtonText) in one go. The colour is
// resolved at the time of the call and then fixed in the widget's palette, so it does not follow a
// later theme change unless it is set again, as changeEvent() does for the warning button.
void colour(QWidget* widget, const ThemeColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color.resolve(widget));
    palette.setColor(QPalette::ButtonText, color.resolve(widget));
    widget->setPalette(palette);
}

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(textFont(TextStyle::callout));
    return label;
}

} // namespace

// Returns a widget without a parent, so the caller has to take it over; toggleIssues() hands it to
// a Popover. The inventory is read during the call and no callback refers to it later.
QWidget* storageIssueList(const StorageInventory& inventory) {
    auto* list = new QWidget();
    list->setObjectName(QStringLiteral("storageIssueList"));
    list->setFixedWidth(360);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Some content was not measured"), list);
    title->setFont(textFont(TextStyle::headline));
    column->addWidget(title);
    column->addWidget(
        wrapped(QStringLiteral("Known bytes are shown. Unreadable or unvisited content is unknown, not "
                               "empty. Choose a smaller folder or scan again."),
                list));
    auto* scroll = new QScrollArea(list);
    scroll->setObjectName(QStringLiteral("storageIssueEntries"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* entries = new QWidget(scroll);
    auto* stack = new QVBoxLayout(entries);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    // Caps the number of entry widgets. With 55 stored issues 40 are built, with 12 all 12, and
    // with none the loop is skipped and just the stretch is added.
    std::size_t shown = std::min<std::size_t>(inventory.issues.size(), 40);
    for (std::size_t index = 0; index < shown; ++index) {
        const StorageIssue& issue = inventory.issues[index];
        auto* entry = new QWidget(entries);
        entry->setObjectName(QStringLiteral("storageIssue"));
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        auto* path = new ElidedLabel(entry);
        path->setFont(textFont(TextStyle::callout));
        path->setMaxLines(2);
        path->setElideMode(Qt::ElideMiddle);
        // The node id doubles as an index into the inventory's nodes, so negative ids and ids past
        // the end are kept from reaching the lookup. Such an issue still gets its entry, with a
        // reason but an empty path.
        if (issue.nodeID >= 0 && issue.nodeID < static_cast<std::int64_t>(inventory.nodes.size())) {
            path->setText(displayPath(inventory.nodes[static_cast<std::size_t>(issue.nodeID)].url));
        }
        auto* reason = new QLabel(storageIssueReasonText(issue.reason), entry);
        reason->setFont(textFont(TextStyle::callout));
        colour(reason, secondaryText());
        lines->addWidget(path);
        lines->addWidget(reason);
        stack->addWidget(entry);
    }
    stack->addStretch();
    scroll->setWidget(entries);
    scroll->setMaximumHeight(240);
    // Measured after all entries are in the layout, as an earlier hint would miss some of them.
    // The area then fits short lists and scrolls long ones: a hint of 90 gives 90, 500 gives 240,
    // and the -1 of an invalid hint becomes 0.
    int wanted = entries->sizeHint().height();
    scroll->setFixedHeight(std::min(240, std::max(wanted, 0)));
    column->addWidget(scroll);
    // Pairs with the cap of 40 above, so change both together. The figure comes from issueCount,
    // not from the length of the stored list: at 40 there is no line, at 41 it appears.
    if (inventory.issueCount >= 41) {
        auto* total =
            wrapped(groupedNumber(inventory.issueCount) + QStringLiteral(" observations in total"), list);
        total->setObjectName(QStringLiteral("storageIssueTotal"));
        colour(total, secondaryText());
        column->addWidget(total);
    }
    return list;
}

// The model must not be null, since the closing refresh() reads it at once. That call comes last
// because it touches labels and button, which all have to exist by then.
StorageExplorerFooter::StorageExplorerFooter(StorageMapModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("storageFooter"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(8);
    readOnly_ = new ElidedLabel(this);
    readOnly_->setObjectName(QStringLiteral("footerReadOnly"));
    readOnly_->setColor(secondaryText());
    auto* lock = new SymbolLabel("lock.shield", 12, secondaryText(), this);
    readOnly_->setText(QStringLiteral("Read-only"));
    finished_ = new ElidedLabel(this);
    finished_->setObjectName(QStringLiteral("footerFinished"));
    finished_->setColor(secondaryText());
    limitations_ = new QToolButton(this);
    limitations_->setObjectName(QStringLiteral("footerLimitations"));
    limitations_->setAutoRaise(true);
    limitations_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    limitations_->setIcon(symbolIcon("exclamationmark.triangle", AppTheme::warning()));
    limitations_->setToolTip(QStringLiteral("Review scan limitations"));
    connect(limitations_, &QToolButton::clicked, this, &StorageExplorerFooter::toggleIssues);
    size_ = new QLabel(this);
    size_->setObjectName(QStringLiteral("footerSize"));
    for (QWidget* widget : std::initializer_list<QWidget*>{readOnly_, finished_, limitations_}) {
        widget->setFont(textFont(TextStyle::caption));
    }
    // The size label is left out of the loop above because it has its own bold font with digits of
    // equal width.
    size_->setFont(monospacedDigits(textFont(TextStyle::caption, QFont::DemiBold)));
    colour(limitations_, AppTheme::warning());
    row->addWidget(lock);
    row->addWidget(readOnly_);
    row->addWidget(finished_);
    row->addWidget(limitations_);
    row->addStretch();
    row->addWidget(size_);
    refresh();
}

void StorageExplorerFooter::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The footer follows the window's palette; the button's own colour is set again from it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // Colours resolved by colour() are fixed, so the warning tint is computed again from the
        // footer's new palette. Setting it on the button sends the change event to the button, not
        // back to the footer, so this does not loop.
        QPalette own = limitations_->palette();
        const QColor warning = AppTheme::warning().resolve(palette());
        own.setColor(QPalette::WindowText, warning);
        own.setColor(QPalette::ButtonText, warning);
        limitations_->setPalette(own);
    }
}

// Works for a missing inventory too: the time, size and warning are hidden and an open issue list
// is closed before the early return.
void StorageExplorerFooter::refresh() {
    const std::shared_ptr<const StorageInventory>& inventory = model_->inventory();
    finished_->setVisible(inventory != nullptr);
    size_->setVisible(inventory != nullptr);
    std::optional<QString> state = inventory ? storageStateText(inventory->state) : std::nullopt;
    limitations_->setVisible(state.has_value());
    // Without a limitation the button is hidden, and an open popover would be left explaining a
    // problem that the shown scan does not have.
    if (!state && popover_ != nullptr) {
        popover_->close();
    }
    if (!inventory) {
        return;
    }
    // Seconds become whole milliseconds, and the cast drops the rest: 1.2345 s is 1234.5 ms and is
    // stored as 1234. Only the time of day is displayed, without the date.
    QDateTime finished = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(inventory->finished.timeIntervalSince1970() * 1000.0));
    finished_->setText(QStringLiteral("· ") + QLocale().toString(finished.time(), QLocale::ShortFormat));
    if (state) {
        limitations_->setText(*state);
    }
    if (const StorageNode* focus = model_->focusNode()) {
        QString bytes = byteCountText(focus->bytes(model_->metric()));
        // The bytes of an incomplete folder cover just what was measured, so they are a lower
        // limit and are worded as one.
        size_->setText(focus->complete ? bytes : QStringLiteral("At least ") + bytes);
    }
}

bool StorageExplorerFooter::issuesShown() const {
    return popover_ != nullptr && popover_->isVisible();
}

// Acts as a switch: closes a visible list, otherwise builds a new one. Without an inventory there
// is nothing to list and the call has no effect.
void StorageExplorerFooter::toggleIssues() {
    if (issuesShown()) {
        popover_->close();
        return;
    }
    const std::shared_ptr<const StorageInventory>& inventory = model_->inventory();
    if (!inventory) {
        return;
    }
    // A hidden popover from an earlier opening still shows the inventory of that time, so it is
    // replaced instead of shown again. Deletion is left to the event loop.
    if (popover_ != nullptr) {
        popover_->deleteLater();
    }
    popover_ = new Popover(storageIssueList(*inventory), this);
    // Closing must hide the popover and not delete it, because popover_ is still read by
    // issuesShown(), refresh() and the next toggle.
    popover_->setAttribute(Qt::WA_DeleteOnClose, false);
    popover_->showFor(limitations_);
}

} // namespace ostrel
