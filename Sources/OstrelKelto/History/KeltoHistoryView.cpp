/*
 * Joins the model, the row list and the file viewer into the History section. A change of the
 * model runs refresh(), which passes the records to the items and picks the page; the items'
 * rowResized then leads to one queued layout of the list. Clicks reported by the delegate and
 * presses made through facts() both end in press(), which finds the record again by its id before
 * it acts.
 */
#include "History/KeltoHistoryView.hpp"

#include "History/KeltoHistoryItems.hpp"
#include "Look/KeltoPalette.hpp"
#include "Look/KeltoSectionLook.hpp"
#include "Look/KeltoSectionTexts.hpp"
#include "OstrelDesktop/QtPaths.hpp"
#include "OstrelKeltoCore/KeltoScope.hpp"
#include "OstrelPlatform/Trash.hpp"
#include "OstrelUI/RowList.hpp"

#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>
#include <sys/stat.h>

namespace ostrel {
namespace {

// A symbolic link whose target is missing still counts as existing, since the link itself is what
// is looked at. Any failure of lstat, such as a folder that may not be searched, counts as absent.
bool lstatExists(const Url& url) {
    struct stat status {};
    return ::lstat(url.path().c_str(), &status) == 0;
}

} // namespace

KeltoHistoryView::KeltoHistoryView(KeltoModel& model, Reveal reveal, AskRestore askRestore, QWidget* parent)
    : QWidget(parent), model_(model), reveal_(std::move(reveal)), askRestore_(std::move(askRestore)),
      items_(new KeltoHistoryItems(this)), stack_(new QStackedWidget(this)),
      placeholder_(new KeltoUnavailableView("clock.arrow.circlepath", QStringLiteral("Your cleanup history"),
                                            QStringLiteral("Moved items and available restores appear here."),
                                            this)),
      list_(new RowList(this)), delegate_(new KeltoHistoryDelegate(*items_, list_)) {
    setObjectName("historyView");
    // reveal() uses the viewer, the folder and the check without testing them, so whatever the
    // caller left unset is filled in here.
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
    list_->setItemDelegate(delegate_);
    list_->setDescribe([this](const QModelIndex& index, const QRect& rect) { return facts(index, rect); });
    keltoSetUpRowList(list_);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setContentsMargins(0, 15, 0, 15);
    stack_->addWidget(placeholder_);
    stack_->addWidget(list_);

    connect(items_, &KeltoHistoryItems::rowResized, this, &KeltoHistoryView::relayoutSoon);
    connect(delegate_, &KeltoHistoryDelegate::toggleRequested, this,
            [this](const KeltoRecord& record) { press(record.id, KeltoHistoryControl::disclosure); });
    connect(delegate_, &KeltoHistoryDelegate::restoreRequested, this,
            [this](const KeltoRecord& record) { press(record.id, KeltoHistoryControl::restore); });
    connect(delegate_, &KeltoHistoryDelegate::revealRequested, this,
            [this](const KeltoRecord& record) { press(record.id, KeltoHistoryControl::reveal); });
    connect(&model_, &KeltoModel::changed, this, &KeltoHistoryView::refresh);
    // The signal reports later changes, so the records the model already holds are fetched once by
    // hand.
    refresh();
}

const std::set<Uuid>& KeltoHistoryView::expandedRecords() const {
    return items_->expanded();
}

void KeltoHistoryView::setExpanded(const Uuid& record, bool expanded) {
    // The setting is asked at each call, so a change to it counts from the next row opened or
    // closed.
    items_->setExpanded(record, expanded, !KeltoAccessibility::reduceMotion());
}

void KeltoHistoryView::refresh() {
    items_->setRecords(model_.records());
    stack_->setCurrentWidget(model_.records().empty() ? static_cast<QWidget*>(placeholder_) : list_);
}

RowFacts KeltoHistoryView::facts(const QModelIndex& index, const QRect& rect) {
    const KeltoRecord* record = items_->record(index);
    if (record == nullptr) {
        return {};
    }
    // This is the state the row is heading for, not how far it has moved: a row that is still
    // closing already leaves its path out of the description.
    const bool expanded = items_->isExpanded(record->id);
    RowFacts facts;
    facts.name = QString::fromStdString(record->appName);
    // The texts in the order the row shows them.
    QStringList texts{QString::fromUtf8(title(record->category)), QString::fromUtf8(title(record->state))};
    if (const std::optional<QString> message = keltoRecordMessage(*record)) {
        texts << *message;
    }
    if (expanded) {
        texts << displayPath(record->originalURL);
    }
    // The null check above also guarantees that the row is in range, which footer() requires.
    texts << items_->footer(index.row());
    facts.description = texts.join(QStringLiteral(", "));

    const KeltoHistoryRowLayout parts = delegate_->layout(index, rect);
    for (const KeltoHistoryControl control : KeltoHistoryDelegate::controls(*record)) {
        RowControl entry;
        entry.name = KeltoHistoryDelegate::controlTitle(control);
        // Rounded outwards to whole pixels, so no edge of the control is cut off: a left edge at
        // 10.4 with a width of 20 becomes 10 to 31, a width of 21.
        entry.rect = KeltoHistoryDelegate::rectOf(control, parts).toAlignedRect();
        if (control == KeltoHistoryControl::disclosure) {
            entry.expanded = expanded;
        }
        // The id is captured, not the record pointer or the row number, because the rows may have
        // been replaced by the time the control is pressed.
        entry.press = [this, id = record->id, control] { press(id, control); };
        facts.controls.push_back(std::move(entry));
    }
    return facts;
}

void KeltoHistoryView::press(const Uuid& id, KeltoHistoryControl control) {
    // A record that has left the journal since the row was described has no row any more, and the
    // press does nothing.
    const std::optional<int> row = items_->row(id);
    if (!row) {
        return;
    }
    // A copy: what the press does may replace the rows.
    const KeltoRecord record = *items_->record(*row);
    switch (control) {
    case KeltoHistoryControl::disclosure:
        // Toggles the expanded state and not the openness, so a second press during the motion
        // turns the row back.
        setExpanded(id, !items_->isExpanded(id));
        break;
    case KeltoHistoryControl::restore:
        // The callback may be empty, and calling an empty std::function throws.
        if (askRestore_) {
            askRestore_(record);
        }
        break;
    case KeltoHistoryControl::reveal:
        reveal(record);
        break;
    }
}

void KeltoHistoryView::relayoutSoon() {
    // If three rows change in one turn of the event loop, the first queues the layout and the
    // other two return here.
    if (relayoutPending_) {
        return;
    }
    relayoutPending_ = true;
    // With the view as context, a call still queued when the view is destroyed is dropped.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the layout, so a row reported as resized while it runs queues another
            // one instead of being lost.
            relayoutPending_ = false;
            list_->doItemsLayout();
        },
        Qt::QueuedConnection);
}

void KeltoHistoryView::reveal(const KeltoRecord& record) {
    // Worked out afresh at each press, since the item may have been moved or deleted on disk since
    // the last one.
    const KeltoRevealTarget target = keltoRevealTarget(record, *reveal_.trashFiles, reveal_.exists);
    if (target.openFolder) {
        reveal_.viewer->showFolder(target.url);
    } else {
        reveal_.viewer->reveal(target.url);
    }
}

} // namespace ostrel
