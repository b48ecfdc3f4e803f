/*
 * Builds the disk map's main widget: a header on top, a stack of four exclusive areas in the
 * middle and a footer below. The build functions run once from the constructor and keep the
 * widgets that change later in members. From then on refresh() is the one place that reads the
 * model and decides which area, texts and enabled states are shown. Buttons, chart and shortcuts
 * write to the model instead of to the widgets, and the model's changed signal brings control back
 * to refresh(). The breadcrumb row is the exception to redrawing each time, as it is rebuilt when
 * the projection object changes.
 */
#include "OstrelStorageUI/StorageExplorer.hpp"

#include "OstrelDesktop/QtPaths.hpp"
#include "OstrelStorageUI/StorageMapModel.hpp"
#include "OstrelUI/AppTheme.hpp"
#include "OstrelUI/BusyIndicator.hpp"
#include "OstrelUI/ByteCountText.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/SegmentedControl.hpp"
#include "OstrelUI/SymbolLabel.hpp"
#include "OstrelUI/Symbols.hpp"
#include "StorageExplorerFooter.hpp"
#include "StorageFileList.hpp"
#include "StorageMapChart.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {
namespace {

/// The surface the file list sits on when the creator gives none.
class PlainCard final : public QWidget {
public:
    // Adding the content to the layout makes this card its parent, so the content is destroyed
    // together with the card.
    explicit PlainCard(QWidget* content) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the one-pixel outline inside the widget. For a rect 100 wide
        // the path runs from 0.5 to 99.5, so the stroke covers 0 to 1 and 99 to 100; without the
        // inset half of it would be clipped at the edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // Colours are looked up at each paint, so a changed palette shows at the next repaint with
        // nothing cached to update.
        painter.fillPath(path, palette().color(QPalette::Base));
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.drawPath(path);
    }
};

} // namespace

// Needs a non-null model, which is used here and in most other methods without a check. The order
// matters: look defaults first, then the widgets, then the signal connection and the first
// refresh().
StorageExplorer::StorageExplorer(StorageMapModel* model, Look look, QWidget* parent)
    : QWidget(parent), model_(model), look_(std::move(look)) {
    setObjectName(QStringLiteral("storageExplorer"));
    // Chart and file list both receive this vector, so it is given at least one entry before
    // either is built.
    if (look_.colors.empty()) {
        look_.colors.push_back(look_.accent);
    }
    // buildHeader() calls look_.tool and buildContent() calls look_.card without testing them, so
    // both defaults have to be in place before those functions run.
    if (!look_.tool) {
        look_.tool = [](QToolButton* button) { button->setAutoRaise(true); };
    }
    if (!look_.card) {
        look_.card = [](QWidget* content) -> QWidget* { return new PlainCard(content); };
    }
    setMinimumSize(820, 540);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    areas_ = new QStackedWidget(this);
    areas_->setObjectName(QStringLiteral("storageAreas"));
    scanningArea_ = buildScanning();
    contentArea_ = buildContent();
    preparingArea_ = buildPreparing();
    emptyArea_ = buildEmpty();
    // The insertion order has no meaning elsewhere: refresh() and area() identify the areas by
    // widget pointer, not by stack index.
    for (QWidget* area : {scanningArea_, contentArea_, preparingArea_, emptyArea_}) {
        areas_->addWidget(area);
    }
    column->addWidget(areas_, 1);
    footer_ = new StorageExplorerFooter(model_, this);
    column->addWidget(footer_);
    model_->setDialogParent(this);
    // Connected after all areas and the footer exist, because refresh() writes to widgets from
    // each part of the window. The direct call below fills in the texts that were created empty,
    // without waiting for the model's first change.
    connect(model_, &StorageMapModel::changed, this, &StorageExplorer::refresh);
    refresh();
}

// Creates the title row and its controls. Enabled states are not set here, as refresh() derives
// them from the model after each change.
QWidget* StorageExplorer::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("storageHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(12);
    row->addWidget(new SymbolLabel("chart.pie", 26, look_.accent, header));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    titles->addWidget(ElidedLabel::create(QStringLiteral("Disk Map"), systemFont(23, QFont::DemiBold),
                                          primaryText(), header));
    location_ = ElidedLabel::create(look_.product, textFont(TextStyle::body), secondaryText(), header);
    location_->setObjectName(QStringLiteral("storageLocation"));
    titles->addWidget(location_);
    row->addLayout(titles, 1);

    metric_ = new SegmentedControl(QStringLiteral("Size measurement"),
                                   {QStringLiteral("Size"), QStringLiteral("On disk")}, header);
    metric_->setObjectName(QStringLiteral("storageMetric"));
    metric_->setToolTip(QStringLiteral("Disk size measure"));
    metric_->setFixedWidth(150);
    // Segment 1 is "On disk" and maps to the allocated metric, any other index to the logical one.
    // refresh() applies the reverse mapping, so both places must change together if a segment is
    // added or moved.
    connect(metric_, &SegmentedControl::chosen, this, [this](int index) {
        model_->setMetric(index == 1 ? StorageMetric::allocated : StorageMetric::logical);
    });
    row->addWidget(metric_);

    rescan_ = new QToolButton(header);
    rescan_->setObjectName(QStringLiteral("storageRescan"));
    rescan_->setIcon(symbolIcon("arrow.clockwise"));
    rescan_->setToolTip(QStringLiteral("Scan again"));
    rescan_->setAccessibleName(QStringLiteral("Scan again"));
    connect(rescan_, &QToolButton::clicked, this, [this] {
        // The chosen URL is optional and is dereferenced in the next line, so it is tested here as
        // well as in the button's enabled state.
        if (model_->chosenURL() && !model_->isScanning()) {
            model_->scan(*model_->chosenURL());
        }
    });
    choose_ = new QToolButton(header);
    choose_->setObjectName(QStringLiteral("storageChoose"));
    choose_->setIcon(symbolIcon("folder"));
    choose_->setText(QStringLiteral("Choose Folder…"));
    choose_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(choose_, &QToolButton::clicked, model_, &StorageMapModel::chooseFolder);
    help_ = new QToolButton(header);
    help_->setObjectName(QStringLiteral("storageHelp"));
    help_->setIcon(symbolIcon("questionmark.circle"));
    help_->setToolTip(QStringLiteral("About disk analysis"));
    help_->setAccessibleName(QStringLiteral("About disk analysis"));
    connect(help_, &QToolButton::clicked, this, &StorageExplorer::toggleHelp);
    // Styling goes through look_.tool, so the three buttons take the creator's look or the
    // auto-raise default alike. This order is also their order in the row.
    for (QToolButton* button : {rescan_, choose_, help_}) {
        look_.tool(button);
        row->addWidget(button);
    }
    return header;
}

// Builds the area shown during a scan. The stretches above and below keep the group vertically
// centred, while refresh() supplies the title, the progress line and the state of the cancel
// button.
QWidget* StorageExplorer::buildScanning() {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("storageScanning"));
    auto* column = new QVBoxLayout(area);
    column->setSpacing(18);
    column->addStretch();
    column->addWidget(new BusyIndicator(32, area), 0, Qt::AlignHCenter);
    scanningTitle_ = ElidedLabel::create(QStringLiteral("Analyzing storage…"),
                                         textFont(TextStyle::title3, QFont::Medium), primaryText(), area);
    scanningTitle_->setObjectName(QStringLiteral("scanningTitle"));
    scanningTitle_->setAlignment(Qt::AlignCenter);
    column->addWidget(scanningTitle_);
    // Starts empty, and refresh() hides it while the model has no progress to report. Digits of
    // equal width keep the centred line steadier while the numbers run up.
    scanningProgress_ =
        ElidedLabel::create(QString(), monospacedDigits(textFont(TextStyle::body)), secondaryText(), area);
    scanningProgress_->setObjectName(QStringLiteral("scanningProgress"));
    scanningProgress_->setAlignment(Qt::AlignCenter);
    column->addWidget(scanningProgress_);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), area);
    cancel_->setObjectName(QStringLiteral("scanningCancel"));
    connect(cancel_, &QPushButton::clicked, model_, &StorageMapModel::stop);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), area);
    // Escape is limited to the time when the focus is in this area or one of its children, so it
    // does not cancel from the header or take the key from other parts of the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, cancel_, [this] {
        // Goes through the button so that key and mouse share one path to the model's stop(). Once
        // stopping has begun refresh() disables the button, and a further Escape does nothing.
        if (cancel_->isEnabled() && cancel_->isVisible()) {
            cancel_->click();
        }
    });
    column->addWidget(cancel_, 0, Qt::AlignHCenter);
    column->addStretch();
    return area;
}

// Builds the path bar, the splitter with chart and file list, and the error banner. All three are
// filled by refresh() once the model has both an inventory and a projection.
QWidget* StorageExplorer::buildContent() {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("storageContent"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* pathBar = new QHBoxLayout();
    pathBar->setContentsMargins(18, 12, 18, 12);
    pathBar->setSpacing(8);
    parent_ = new QToolButton(area);
    parent_->setObjectName(QStringLiteral("storageParent"));
    parent_->setIcon(symbolIcon("arrow.up"));
    parent_->setToolTip(QStringLiteral("Parent folder"));
    parent_->setAccessibleName(QStringLiteral("Parent folder"));
    parent_->setAutoRaise(true);
    connect(parent_, &QToolButton::clicked, model_, &StorageMapModel::up);
    pathBar->addWidget(parent_);
    auto* scroll = new QScrollArea(area);
    scroll->setObjectName(QStringLiteral("storageBreadcrumbs"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(28);
    // The path's buttons take the focus, and the row scrolls to the one that has it; the row
    // itself is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    crumbs_ = new QWidget(scroll);
    crumbs_->setAutoFillBackground(false);
    crumbRow_ = new QHBoxLayout(crumbs_);
    crumbRow_->setContentsMargins(0, 0, 0, 0);
    crumbRow_->setSpacing(6);
    // This trailing stretch pushes the crumbs to the left. It stays the last item for the life of
    // the row, and refreshBreadcrumbs() relies on that when it clears and refills the row.
    crumbRow_->addStretch();
    scroll->setWidget(crumbs_);
    crumbs_->setAutoFillBackground(false); // setWidget turns it on; the path bar shows the canvas
    pathBar->addWidget(scroll, 1);
    projecting_ = new BusyIndicator(14, area);
    projecting_->setObjectName(QStringLiteral("storageProjecting"));
    pathBar->addWidget(projecting_);
    column->addLayout(pathBar);

    auto* split = new QSplitter(Qt::Horizontal, area);
    split->setObjectName(QStringLiteral("storageSplit"));
    // Neither pane can be dragged shut. At the window's minimum width of 820, the side margins of
    // 16 and the handle of 8 leave 780 for the panes, while their minimum widths need 350 + 360 =
    // 710, so 70 remain for dragging.
    split->setChildrenCollapsible(false);
    split->setHandleWidth(8);
    auto* chartPane = new QWidget(split);
    chartPane->setMinimumWidth(350);
    auto* chartColumn = new QVBoxLayout(chartPane);
    chartColumn->setContentsMargins(0, 0, 0, 20);
    chartColumn->setSpacing(8);
    chart_ = new StorageMapChart(chartPane);
    chart_->setColors(look_.colors);
    // The chart reports gestures through these callbacks and receives its data through setState()
    // in refresh(), so a click travels to the model first and returns as a new state.
    chart_->navigate = [this](std::int64_t id) { model_->navigate(id); };
    chart_->select = [this](std::int64_t id) { model_->setSelectedID(id); };
    chart_->up = [this] { model_->up(); };
    chartColumn->addWidget(chart_, 1);
    caption_ = ElidedLabel::create(QString(), textFont(TextStyle::caption), secondaryText(), chartPane);
    caption_->setObjectName(QStringLiteral("storageCaption"));
    caption_->setAlignment(Qt::AlignCenter);
    chartColumn->addWidget(caption_);
    // The list is created without a parent; the card function is expected to place it in the
    // widget it returns. That result is used at once and must not be null. The card then moves
    // into the splitter, which owns it from there.
    fileList_ = new StorageFileList(model_, look_.colors);
    QWidget* card = look_.card(fileList_);
    card->setParent(split);
    card->setMinimumWidth(360);
    split->addWidget(chartPane);
    split->addWidget(card);
    split->setStretchFactor(0, 500);
    split->setStretchFactor(1, 430);
    split->setSizes({500, 430});
    auto* splitHolder = new QHBoxLayout();
    splitHolder->setContentsMargins(16, 0, 16, 8);
    splitHolder->addWidget(split);
    column->addLayout(splitHolder, 1);

    // This banner serves errors that occur while an earlier result can still be shown. With no
    // result to show, the same error text appears in the empty area instead.
    errorBanner_ = new QWidget(area);
    errorBanner_->setObjectName(QStringLiteral("storageError"));
    auto* bannerRow = new QHBoxLayout(errorBanner_);
    bannerRow->setContentsMargins(10, 10, 10, 10);
    bannerRow->addWidget(new SymbolLabel("exclamationmark.triangle", 14, AppTheme::warning(), errorBanner_));
    errorText_ =
        ElidedLabel::create(QString(), textFont(TextStyle::callout), AppTheme::warning(), errorBanner_);
    errorText_->setObjectName(QStringLiteral("storageErrorText"));
    bannerRow->addWidget(errorText_, 1);
    column->addWidget(errorBanner_);
    return area;
}

// Covers the time when a projection is being computed and there is no inventory and projection
// pair to display yet. Its text never changes, so no member is kept for it.
QWidget* StorageExplorer::buildPreparing() {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("storagePreparing"));
    auto* column = new QVBoxLayout(area);
    column->addStretch();
    column->addWidget(new BusyIndicator(24, area), 0, Qt::AlignHCenter);
    auto* text = ElidedLabel::create(QStringLiteral("Preparing map…"), textFont(TextStyle::body),
                                     secondaryText(), area);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch();
    return area;
}

// Builds the area for the state without a result. Title and description are left empty because
// refresh() chooses between an invitation and an error message. The button needs no member, since
// this area is not shown during a scan and the button is never disabled.
QWidget* StorageExplorer::buildEmpty() {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("storageEmpty"));
    auto* column = new QVBoxLayout(area);
    column->setSpacing(10);
    column->addStretch();
    column->addWidget(new SymbolLabel("chart.pie", 44, secondaryText(), area), 0, Qt::AlignHCenter);
    emptyTitle_ =
        ElidedLabel::create(QString(), textFont(TextStyle::title2, QFont::DemiBold), primaryText(), area);
    emptyTitle_->setObjectName(QStringLiteral("emptyTitle"));
    emptyTitle_->setAlignment(Qt::AlignCenter);
    column->addWidget(emptyTitle_);
    emptyDescription_ = ElidedLabel::create(QString(), textFont(TextStyle::body), secondaryText(), area);
    emptyDescription_->setObjectName(QStringLiteral("emptyDescription"));
    emptyDescription_->setAlignment(Qt::AlignCenter);
    emptyDescription_->setMaxLines(3);
    column->addWidget(emptyDescription_);
    auto* choose = new QPushButton(symbolIcon("folder.badge.plus", ThemeColor::fixed(Qt::white)),
                                   QStringLiteral("Choose Folder…"), area);
    choose->setObjectName(QStringLiteral("emptyChoose"));
    choose->setDefault(true);
    choose->setMinimumSize(170, 34);
    // Starts from the button's own palette so that the other roles stay as they are. The accent is
    // resolved for the light appearance once, here, so the fill under the white text stays the
    // same when the appearance changes.
    QPalette prominent = choose->palette();
    prominent.setColor(QPalette::Button, look_.accent.resolve(Appearance::light));
    prominent.setColor(QPalette::ButtonText, Qt::white);
    choose->setPalette(prominent);
    connect(choose, &QPushButton::clicked, model_, &StorageMapModel::chooseFolder);
    column->addSpacing(6);
    column->addWidget(choose, 0, Qt::AlignHCenter);
    column->addStretch();
    return area;
}

// Derives the answer from the stack's current widget instead of a separate variable, so it cannot
// disagree with what is displayed. Anything that is not one of the first three areas counts as
// empty.
StorageExplorer::Area StorageExplorer::area() const {
    QWidget* current = areas_->currentWidget();
    if (current == scanningArea_) {
        return Area::scanning;
    }
    if (current == contentArea_) {
        return Area::content;
    }
    if (current == preparingArea_) {
        return Area::preparing;
    }
    return Area::empty;
}

// Replaces the whole row with one button per breadcrumb, in the projection's order. Called by
// refresh() when the projection is a different object from the one last shown.
void StorageExplorer::refreshBreadcrumbs(const StorageProjection& projection) {
    // Stops at one item because the last one is the stretch from buildContent(). Taking that too
    // would leave new crumbs spread over the row.
    while (crumbRow_->count() > 1) {
        QLayoutItem* item = crumbRow_->takeAt(0);
        delete item->widget();
        delete item;
    }
    int position = 0;
    // New buttons join the end of the window's focus chain; Tab reaches them after the parent
    // button, in the order they are shown.
    QWidget* before = parent_;
    for (const StorageNode& node : projection.breadcrumbs) {
        // Each crumb except the one with id 0 is preceded by a chevron. Ids 0, 4 and 9 give
        // button, chevron, button, chevron, button, and position ends at 5, directly before the
        // stretch.
        if (node.id != 0) {
            auto* chevron = new SymbolLabel("chevron.right", 9, tertiaryText(), crumbs_);
            crumbRow_->insertWidget(position++, chevron);
        }
        auto* button = new QToolButton(crumbs_);
        button->setObjectName(QStringLiteral("breadcrumb"));
        button->setAutoRaise(true);
        button->setText(storageNodeName(node));
        button->setToolTip(displayPath(node.url));
        QFont font =
            textFont(TextStyle::body, node.id == projection.nodeID ? QFont::DemiBold : QFont::Normal);
        button->setFont(font);
        // The callback holds a copy of the id, because the node belongs to the projection, which
        // may be gone when the button is clicked.
        std::int64_t id = node.id;
        connect(button, &QToolButton::clicked, this, [this, id] { model_->navigate(id); });
        crumbRow_->insertWidget(position++, button);
        QWidget::setTabOrder(before, button);
        before = button;
    }
}

// Brings every part of the window in line with the model. The areas are tried in a fixed order: a
// running scan wins over an existing result, a result wins over a pending projection, and the
// empty area is what remains.
void StorageExplorer::refresh() {
    const bool scanning = model_->isScanning();
    const bool projecting = model_->isProjecting();
    const std::shared_ptr<const StorageInventory>& inventory = model_->inventory();
    const std::shared_ptr<const StorageProjection>& projection = model_->projection();

    location_->setText(model_->chosenURL() ? displayName(*model_->chosenURL()) : look_.product);
    metric_->setCurrent(model_->metric() == StorageMetric::allocated ? 1 : 0);
    // The measure is locked during a scan and a projection, whereas the two buttons below are
    // locked during a scan alone.
    metric_->setEnabled(!scanning && !projecting);
    rescan_->setEnabled(model_->chosenURL().has_value() && !scanning);
    choose_->setEnabled(!scanning);

    // Tested first, so an inventory left from an earlier scan does not keep the content area in
    // view while a new scan runs.
    if (scanning) {
        areas_->setCurrentWidget(scanningArea_);
        scanningTitle_->setText(model_->isStopping() ? QStringLiteral("Finishing current folder…")
                                                     : QStringLiteral("Analyzing storage…"));
        if (const std::optional<StorageProgress>& progress = model_->progress()) {
            scanningProgress_->setText(
                QStringLiteral("%1 items · %2 found")
                    .arg(groupedNumber(progress->entries), byteCountText(progress->logicalBytes)));
            scanningProgress_->setVisible(true);
        } else {
            scanningProgress_->setVisible(false);
        }
        // A stop request takes effect later, as the scan still finishes its current folder. Until
        // then the area stays, with the changed title and the button disabled.
        cancel_->setEnabled(!model_->isStopping());
    } else if (inventory && projection) {
        areas_->setCurrentWidget(contentArea_);
        // While a new projection is computed the old one remains visible, but mouse events pass
        // through the area and its children. Keys are not affected by this attribute, so the file
        // list tests isProjecting() itself.
        contentArea_->setAttribute(Qt::WA_TransparentForMouseEvents, projecting);
        // A single breadcrumb means the top folder is shown, and there is no parent to go to.
        parent_->setEnabled(projection->breadcrumbs.size() >= 2);
        // Compares the shared pointers, not their contents. A refresh caused by a new selection
        // alone therefore keeps the buttons and their keyboard focus. Holding the pointer also
        // keeps the old projection alive, so a new one cannot turn up at the same address and be
        // missed.
        if (crumbsFor_ != projection) {
            crumbsFor_ = projection;
            refreshBreadcrumbs(*projection);
        }
        projecting_->setVisible(projecting);
        chart_->setState(inventory, projection, model_->metric(), model_->selectedID());
        const StorageNode* focus = model_->focusNode();
        // The count needs a known, complete folder or no focused node at all. For an incomplete
        // folder the caption says so instead, since the count could be taken for the full
        // contents.
        caption_->setText(focus != nullptr && !focus->complete
                              ? QStringLiteral("Known files · incomplete coverage")
                              : groupedNumber(projection->rowCount) +
                                    QStringLiteral(" items in this folder"));
        fileList_->refresh();
        errorBanner_->setVisible(model_->error().has_value());
        errorText_->setText(model_->error().value_or(QString()));
    } else if (projecting) {
        // Reached when projection work is under way but the inventory or the projection is still
        // missing.
        areas_->setCurrentWidget(preparingArea_);
    } else {
        areas_->setCurrentWidget(emptyArea_);
        if (const std::optional<QString>& error = model_->error()) {
            emptyTitle_->setText(QStringLiteral("Folder unavailable"));
            emptyDescription_->setText(*error);
        } else {
            emptyTitle_->setText(QStringLiteral("See what’s taking up space"));
            emptyDescription_->setText(QStringLiteral("Choose a folder or drive to explore its files."));
        }
    }
    // Runs for each area, because the footer has no connection of its own to the model's changed
    // signal. The file list depends on this method in the same way, but is refreshed with the
    // content area alone.
    footer_->refresh();
}

// The popover object remains in the member after it has been hidden, so a non-null pointer alone
// does not mean that it is open.
bool StorageExplorer::helpShown() const {
    return helpPopover_ != nullptr && helpPopover_->isVisible();
}

// Closes the help if it is visible, otherwise shows it at the help button. The content is built at
// the first opening and used again later, which works because its text does not depend on the
// model.
void StorageExplorer::toggleHelp() {
    if (helpShown()) {
        helpPopover_->close();
        return;
    }
    if (helpPopover_ == nullptr) {
        auto* content = new QWidget();
        content->setObjectName(QStringLiteral("storageHelpText"));
        content->setFixedWidth(350);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        const QString texts[] = {
            QStringLiteral(
                "Click a colored area or double-click a folder in the list to look inside. Use the path "
                "above the map to go back."),
            QStringLiteral(
                "Size counts file bytes. On disk counts allocated file blocks. Hard links are counted "
                "once; app packages stay together. Links and other mounted volumes are not followed, and "
                "cloud files are not downloaded."),
            QStringLiteral(
                "This dated scan can miss inaccessible or changing files. Its totals may differ from your "
                "drive’s used space: system data, snapshots and APFS shared blocks are not a "
                "reclaimable-space estimate."),
        };
        auto* title = ElidedLabel::create(QStringLiteral("Explore your storage"),
                                          textFont(TextStyle::headline), primaryText(), content);
        column->addWidget(title);
        for (const QString& text : texts) {
            auto* paragraph = ElidedLabel::create(text, textFont(TextStyle::callout), primaryText(), content);
            // Each paragraph is capped at eight lines within the fixed width of the content, so a
            // longer text needs a higher limit here or it will be elided.
            paragraph->setMaxLines(8);
            column->addWidget(paragraph);
        }
        helpPopover_ = new Popover(content, this);
    }
    helpPopover_->showFor(help_);
}

} // namespace ostrel
