/*
 * Lists the items of the shown folder, or its large files, beside the chart, with paging, a path
 * line and a reveal button. refresh() copies the model's rows and selection into the row model,
 * then updates the labels and buttons. Mouse, keyboard and accessibility callbacks all lead back
 * to the shared StorageMapModel, which owns the selection and the current folder. The view's
 * current index is a keyboard cursor that followSelection() keeps on the selected row. The owner
 * has to call refresh() after model changes, because nothing here listens for them.
 */
#include "StorageFileList.hpp"

#include "OstrelDesktop/QtPaths.hpp"
#include "OstrelStorageUI/StorageMapModel.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/SegmentedControl.hpp"
#include "OstrelUI/Symbols.hpp"
#include "StorageFileListModel.hpp"
#include "StorageFileRowDelegate.hpp"
#include "StorageFileRows.hpp"
#include "StorageMapChart.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {
namespace {

ElidedLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new ElidedLabel(parent);
    label->setText(text);
    label->setFont(textFont(TextStyle::caption));
    label->setColor(secondaryText());
    return label;
}

} // namespace

// Builds the controls from top to bottom, connects them and ends with refresh(), which needs all
// of them to exist. The model has to be non-null from the start.
StorageFileList::StorageFileList(StorageMapModel* model, std::vector<ThemeColor> colors, QWidget* parent)
    : QWidget(parent), model_(model), colors_(std::move(colors)) {
    setObjectName(QStringLiteral("storageFileList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);

    picker_ = new SegmentedControl(QStringLiteral("Items"),
                                   {QStringLiteral("This Folder"), QStringLiteral("Large Files")}, this);
    picker_->setObjectName(QStringLiteral("fileListPicker"));
    picker_->setToolTip(QStringLiteral("Disk view"));
    connect(picker_, &SegmentedControl::chosen, this,
            [this](int index) { model_->setShowLargeFiles(index == 1); });
    auto* pickerRow = new QHBoxLayout();
    pickerRow->setContentsMargins(16, 0, 16, 0);
    pickerRow->addWidget(picker_);
    column->addLayout(pickerRow);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(24, 0, 24, 0);
    auto* nameHeader = secondaryLabel(QStringLiteral("Name"), this);
    sizeHeader_ = secondaryLabel(QStringLiteral("Size"), this);
    sizeHeader_->setObjectName(QStringLiteral("fileListSizeHeader"));
    sizeHeader_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    header->addWidget(nameHeader);
    header->addStretch();
    header->addWidget(sizeHeader_);
    column->addLayout(header);

    rows_ = new StorageFileListModel(this);
    // The delegate receives the address of colors_, not a copy, so the vector has to remain a
    // member of this object.
    delegate_ = new StorageFileRowDelegate(rows_, &colors_, this);
    list_ = new RowList(this);
    list_->setObjectName(QStringLiteral("fileListRows"));
    list_->setAccessibleName(QStringLiteral("Storage items"));
    list_->setModel(rows_);
    list_->setItemDelegate(delegate_);
    // Qt's own selection is switched off because the selected row is a piece of the model's state.
    // It reaches the rows through setSelectedID() and is read back through SelectedRole, so there
    // is no second selection to keep in step.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A new page of 500 rows is laid out in batches, so the rows in view come first.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(60);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSpacing(0); // the rows keep their own distance from the list's sides and each other
    list_->setMouseTracking(true);
    list_->setAttribute(Qt::WA_MacShowFocusRect, false);
    list_->viewport()->setAutoFillBackground(false);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setDescribe(
        [this](const QModelIndex& index, const QRect& rect) { return describeRow(index, rect); });
    list_->setKeyHandler([this](QKeyEvent* key) { return handleKey(key); });
    connect(list_, &QListView::customContextMenuRequested, this, &StorageFileList::openContextMenu);
    column->addWidget(list_, 1);

    empty_ = secondaryLabel(QString(), this);
    empty_->setObjectName(QStringLiteral("fileListEmpty"));
    empty_->setFont(textFont(TextStyle::callout));
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_);

    auto* paging = new QHBoxLayout();
    paging->setContentsMargins(16, 0, 16, 0);
    count_ = secondaryLabel(QString(), this);
    count_->setObjectName(QStringLiteral("fileListCount"));
    previous_ = new QToolButton(this);
    previous_->setObjectName(QStringLiteral("fileListPrevious"));
    previous_->setIcon(symbolIcon("chevron.left"));
    previous_->setToolTip(QStringLiteral("Previous items"));
    previous_->setAccessibleName(QStringLiteral("Previous items"));
    next_ = new QToolButton(this);
    next_->setObjectName(QStringLiteral("fileListNext"));
    next_->setIcon(symbolIcon("chevron.right"));
    next_->setToolTip(QStringLiteral("Next items"));
    next_->setAccessibleName(QStringLiteral("Next items"));
    // Page buttons pass a direction to the model; whether a step is possible is decided in
    // refresh(), which enables or disables them.
    connect(previous_, &QToolButton::clicked, this, [this] { model_->page(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { model_->page(1); });
    reveal_ = new QPushButton(symbolIcon("arrow.up.forward.app"), QStringLiteral("Reveal in Finder"), this);
    reveal_->setObjectName(QStringLiteral("fileListReveal"));
    connect(reveal_, &QPushButton::clicked, this, &StorageFileList::revealChosen);
    paging->addWidget(count_);
    paging->addWidget(previous_);
    paging->addWidget(next_);
    paging->addStretch();
    paging->addWidget(reveal_);
    column->addLayout(paging);

    path_ = new ElidedLabel(this);
    path_->setObjectName(QStringLiteral("fileListPath"));
    path_->setFont(textFont(TextStyle::caption));
    path_->setColor(secondaryText());
    path_->setMaxLines(2);
    path_->setElideMode(Qt::ElideMiddle);
    path_->setContentsMargins(16, 0, 16, 16);
    column->addWidget(path_);

    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const StorageNode* node = rows_->nodeAt(index.row());
        if (node == nullptr) {
            return;
        }
        QRect rect = list_->visualRect(index);
        // The clicked signal carries an index but no position, so the cursor is mapped into the
        // viewport, the coordinate system that visualRect() uses.
        QPoint cursor = list_->viewport()->mapFromGlobal(QCursor::pos());
        // A click on a folder's chevron opens it without changing the selection. Files have no
        // chevron action, so a click on the same spot selects the file like any other part of its
        // row.
        if (node->kind == StorageKind::directory &&
            StorageFileRowDelegate::chevronRect(rect).contains(cursor)) {
            model_->navigate(node->id);
            return;
        }
        model_->setSelectedID(node->id);
        list_->setFocus(Qt::MouseFocusReason);
    });
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const StorageNode* node = rows_->nodeAt(index.row())) {
            model_->navigate(node->id);
        }
    });
    refresh();
}

bool StorageFileList::listFocused() const {
    return list_->hasFocus();
}

// The rows are replaced first, then the selected id is set, and followSelection() comes after both
// because it looks the id up among the new rows. Without a projection, row count and offset count
// as 0.
void StorageFileList::refresh() {
    const std::shared_ptr<const StorageInventory>& inventory = model_->inventory();
    const std::shared_ptr<const StorageProjection>& projection = model_->projection();
    const bool largeFiles = model_->showLargeFiles();
    picker_->setCurrent(largeFiles ? 1 : 0);
    sizeHeader_->setText(model_->metric() == StorageMetric::allocated ? QStringLiteral("On disk")
                                                                      : QStringLiteral("Size"));
    rows_->setRows(inventory, projection, largeFiles, model_->metric());
    rows_->setSelectedID(model_->selectedID());
    followSelection();
    // The number of rows on this page, which can be smaller than the folder's rowCount. Count text
    // and forward paging need both values.
    const auto shown = static_cast<std::int64_t>(rows_->shown().size());
    empty_->setVisible(shown == 0);
    empty_->setText(StorageFileRows::emptyText(largeFiles));
    std::int64_t rowCount = projection ? projection->rowCount : 0;
    std::int64_t rowOffset = projection ? projection->rowOffset : 0;
    count_->setText(StorageFileRows::countText(largeFiles, shown, rowOffset, rowCount));
    bool paging = StorageFileRows::showsPaging(largeFiles, rowCount);
    previous_->setVisible(paging);
    next_->setVisible(paging);
    previous_->setEnabled(StorageFileRows::canPageBack(rowOffset));
    next_->setEnabled(StorageFileRows::canPageForward(rowOffset, shown, rowCount));
    const StorageNode* chosen = model_->selectedNode();
    // With nothing selected the path line falls back to the focused folder, and to an empty text
    // when there is none either. revealChosen() uses the same fallback, so the button acts on the
    // path that is displayed.
    if (chosen == nullptr) {
        chosen = model_->focusNode();
    }
    path_->setText(chosen != nullptr ? displayPath(chosen->url) : QString());
}

void StorageFileList::revealChosen() {
    const StorageNode* chosen = model_->selectedNode();
    if (chosen == nullptr) {
        chosen = model_->focusNode();
    }
    if (chosen != nullptr) {
        // The pointer refers to data held by the model. A copy stays valid for the whole call,
        // even if the model's data is replaced meanwhile.
        StorageNode node = *chosen;
        model_->reveal(node);
    }
}

// The position is in viewport coordinates, as indexAt() expects and as the mapping to the screen
// below assumes. Where there is no node under it, no menu opens.
void StorageFileList::openContextMenu(const QPoint& position) {
    QModelIndex index = list_->indexAt(position);
    const StorageNode* node = rows_->nodeAt(index.row());
    if (node == nullptr) {
        return;
    }
    // popup() returns at once and the actions run later, when the rows may already have been
    // replaced. They therefore capture copies, never the node pointer.
    StorageNode target = *node;
    auto* menu = new QMenu(this);
    // A new menu is made for each request, so each one frees itself when closed instead of piling
    // up under this widget.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (target.kind == StorageKind::directory) {
        menu->addAction(QStringLiteral("Open Folder"), this,
                        [this, id = target.id] { model_->navigate(id); });
    }
    menu->addAction(QStringLiteral("Reveal in Finder"), this, [this, target] { model_->reveal(target); });
    menu->popup(list_->viewport()->mapToGlobal(position));
}

// Moves the keyboard cursor to the selected row and scrolls it into view. A selection that is not
// among the shown rows gives -1 and leaves a valid cursor where it is. The fallback to the first
// row moves the cursor alone; the model's selection stays untouched.
void StorageFileList::followSelection() {
    const std::optional<std::int64_t> selected = model_->selectedID();
    const int row = selected ? rows_->rowOf(*selected) : -1;
    if (row >= 0) {
        list_->setCurrentIndex(rows_->index(row));
        list_->scrollTo(rows_->index(row), QAbstractItemView::EnsureVisible);
    } else if (list_->hasFocus() && !list_->currentIndex().isValid() && rows_->rowCount() > 0) {
        // New rows while the list has the focus (a folder was opened): the keyboard goes on from
        // the first of them.
        list_->setCurrentIndex(rows_->index(0));
    }
}

// The common end of the keyboard and accessibility selection paths. An empty id, the result when
// there is no target row, leaves everything as it was. Rows and cursor are updated here directly,
// so they are right on return without waiting for a refresh().
void StorageFileList::choose(std::optional<std::int64_t> id) {
    if (!id) {
        return;
    }
    model_->setSelectedID(id);
    rows_->setSelectedID(id);
    followSelection();
}

// Finds the row one viewport height away. A viewport of 400 with rows of 44 gives a step of 9. If
// nothing is selected, or the selection is not among the shown rows, there is no row to measure
// and the step stays 1.
std::optional<std::int64_t> StorageFileList::pageTarget(bool down) const {
    const std::vector<StorageNode>& shown = rows_->shown();
    const std::optional<std::int64_t> selected = model_->selectedID();
    const int from = selected ? rows_->rowOf(*selected) : -1;
    std::int64_t step = 1;
    if (from >= 0) {
        // Both lower limits matter: a row height of 0 would divide by zero, and a viewport of 30
        // with rows of 44 would give a step of 0, so Page Down would not move.
        const int rowHeight = std::max(1, list_->visualRect(rows_->index(from)).height());
        step = std::max(1, list_->viewport()->height() / rowHeight);
    }
    return StorageFileRows::moveSelection(shown, selected, down ? step : -step);
}

// Returns true for keys dealt with here and false for those left to the list. Shift and the keypad
// flag are not in the mask below, so Enter on the keypad works like Return.
bool StorageFileList::handleKey(QKeyEvent* key) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    const std::vector<StorageNode>& shown = rows_->shown();
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // Taken even while a projection is computed, when they change nothing.
        if (!model_->isProjecting()) {
            choose(StorageFileRows::moveSelection(shown, model_->selectedID(),
                                                  key->key() == Qt::Key_Down ? 1 : -1));
        }
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (!model_->isProjecting()) {
            choose(pageTarget(key->key() == Qt::Key_PageDown));
        }
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // The check for empty rows guards front() and back(), which are undefined on an empty
        // vector. Home and End reach the ends of the current page, not of the whole folder.
        if (!model_->isProjecting() && !shown.empty()) {
            choose(key->key() == Qt::Key_Home ? shown.front().id : shown.back().id);
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (list_->focusedControl() != RowList::rowFocusRing) {
            return false; // the focused chevron presses itself
        }
        const StorageNode* node = model_->selectedNode();
        if (node != nullptr && node->kind == StorageKind::directory) {
            model_->navigate(node->id);
            return true;
        }
        // Return on a file, or with no selection, has no action here. The event is marked as not
        // accepted, while true still tells the list that the key has been looked at.
        key->ignore();
        return true;
    }
    default:
        return false;
    }
}

// Describes one row for the list's focus and accessibility handling. A missing node yields empty
// facts without callbacks. The callbacks capture the id, since the node may be replaced before
// they run.
RowFacts StorageFileList::describeRow(const QModelIndex& index, const QRect& rect) {
    RowFacts facts;
    const StorageNode* node = rows_->nodeAt(index.row());
    if (node == nullptr) {
        return facts;
    }
    const std::int64_t id = node->id;
    facts.name = storageNodeName(*node);
    facts.description = StorageFileRows::description(*node, model_->metric());
    facts.selected = index.data(StorageFileListModel::SelectedRole).toBool();
    facts.toggle = [this, id] { choose(id); };
    // Opening and the chevron control exist for folders alone, so a file row offers selection and
    // nothing else.
    if (node->kind == StorageKind::directory) {
        facts.open = [this, id] { model_->navigate(id); };
        RowControl chevron;
        chevron.name = StorageFileRows::openText(*node);
        // The same function supplies the rectangle for the mouse test in the constructor, so the
        // described control and the clickable spot coincide.
        chevron.rect = StorageFileRowDelegate::chevronRect(rect);
        chevron.press = [this, id] { model_->navigate(id); };
        facts.controls.push_back(std::move(chevron));
    }
    return facts;
}

} // namespace ostrel
