/*
 * Builds the main Kelto widget and keeps it in step with the model. The model's changed signal
 * runs refresh(), which reads the model's facts and picks a page in nested stacks: content_ holds
 * the section panel or the Disk Map, panels_ the panel for the current state, and homes_ the start
 * page of a section. Clicks go back to the model. Moving to Trash, uninstalling from the action
 * bar and restoring first ask in a dialog, and dialog_ tracks the current one so that a new dialog
 * replaces it. A dropped application goes straight to the model once the drop rule accepts it.
 */
#include "Root/KeltoRoot.hpp"

#include "CleanUp/KeltoCleanupViews.hpp"
#include "CleanUp/KeltoReviewComponents.hpp"
#include "History/KeltoHistoryView.hpp"
#include "Look/KeltoAppIcon.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelDesktop/FileViewer.hpp"
#include "OstrelDesktop/QtPaths.hpp"
#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelStorageUI/StorageExplorer.hpp"
#include "OstrelUI/ApplicationLook.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/SymbolLabel.hpp"
#include "OstrelUI/WindowChrome.hpp"
#include "Root/KeltoActionBar.hpp"
#include "Root/KeltoSectionButton.hpp"
#include "Uninstall/KeltoAppDetail.hpp"
#include "Uninstall/KeltoQueueView.hpp"
#include "Uninstall/KeltoUninstallList.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {
namespace {

/// A plain fill behind its children.
class Fill final : public QWidget {
public:
    // A radius of 0 gives a plain rectangle, as the sidebar uses; the map card uses 18.
    Fill(ThemeColor color, double radius, QWidget* parent = nullptr)
        : QWidget(parent), color_(std::move(color)), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(shape, color_.resolve(this));
    }

private:
    ThemeColor color_;
    double radius_;
};

/// A short text on the surface in a capsule.
class Badge final : public QWidget {
public:
    Badge(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
        setFont(systemFont(12, QFont::Medium));
        const QFontMetrics metrics(font());
        // The size is fixed once from the text, so the font has to be set before it is measured. A
        // text 40 wide and 14 high gives a badge of 60 by 26, and paintEvent then rounds the
        // corners by 13, half the height, which makes the ends semicircles.
        setFixedSize(metrics.horizontalAdvance(text_) + 20, metrics.height() + 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(shape, KeltoPalette::surface().resolve(this));
        painter.setPen(secondaryText().resolve(this));
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// Missing data or data without URLs gives an empty list. URLs that are not local files are kept as
// Url::other and not skipped, so the drop rule sees everything that was dragged, in its order.
std::vector<Url> droppedUrls(const QMimeData* data) {
    std::vector<Url> urls;
    if (data == nullptr || !data->hasUrls()) {
        return urls;
    }
    for (const QUrl& url : data->urls()) {
        urls.push_back(url.isLocalFile() ? fromLocalPath(url.toLocalFile())
                                         : Url::other(url.toString().toStdString()));
    }
    return urls;
}

/// The system's named colours that follow the accent in the Disk Map.
std::vector<ThemeColor> mapColors() {
    return {KeltoPalette::accent(),
            ThemeColor::rgb(0xAF52DE, 0xBF5AF2),  // purple
            ThemeColor::rgb(0xFF9500, 0xFF9F0A),  // orange
            ThemeColor::rgb(0xFF2D55, 0xFF375F),  // pink
            ThemeColor::rgb(0x007AFF, 0x0A84FF),  // blue
            ThemeColor::rgb(0x5856D6, 0x5E5CE6)}; // indigo
}

} // namespace

KeltoRoot::KeltoRoot(KeltoModel* model, Options options, QWidget* parent)
    : QWidget(parent), model_(model), options_(std::move(options)) {
    setObjectName(QStringLiteral("keltoRoot"));
    // Has to come before buildPanel(), which hands options_.fileViewer to the detail and history
    // views.
    if (!options_.fileViewer) {
        options_.fileViewer = systemFileViewer();
    }
    setMinimumSize(900, 580);
    setAcceptDrops(true);

    auto* inner = new QWidget();
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());
    content_ = new QStackedWidget(inner);
    content_->setObjectName(QStringLiteral("rootContent"));
    sectionPanel_ = buildPanel();
    content_->addWidget(sectionPanel_);
    StorageExplorer::Look look;
    look.product = QStringLiteral("ostrel Kelto");
    look.accent = KeltoPalette::accent();
    look.colors = mapColors();
    look.tool = [](QToolButton* button) { KeltoToolStyle::apply(button); };
    // Wraps the explorer's content in a rounded surface. The layout makes the content a child of
    // the surface, which has no parent itself, so whoever calls this has to place it.
    look.card = [](QWidget* content) -> QWidget* {
        auto* surface = new Fill(KeltoPalette::surface(), 18);
        surface->setObjectName(QStringLiteral("mapSurface"));
        auto* layout = new QVBoxLayout(surface);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        return surface;
    };
    // The explorer gets a pointer to the model's own disk map and not a copy, so refresh() only
    // has to bring it to the front.
    explorer_ = new StorageExplorer(&model_->diskMap(), std::move(look), content_);
    content_->addWidget(explorer_);
    row->addWidget(content_, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(
        ostrelWindowCanvas(inner, [](QPainter& painter, const QRect& rect, const QWidget& widget) {
            keltoPaintCanvas(painter, rect, widget);
        }));

    applyTint();
    model_->setDialogParent(this);
    // Connected only after all pages exist, because refresh() uses them without null checks. The
    // direct call below fills in the first state without waiting for a change.
    connect(model_, &KeltoModel::changed, this, &KeltoRoot::refresh);
    refresh();
}

// An open dialog is a child widget and is deleted only after this object's members are gone.
// Disconnecting it first keeps its finished handler from touching them.
KeltoRoot::~KeltoRoot() {
    if (dialog_) {
        dialog_->disconnect(this);
    }
}

// MARK: Layout

QWidget* KeltoRoot::buildSidebar() {
    auto* sidebar = new Fill(KeltoPalette::surface().opacity(0.5), 0);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(100);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(12, 20, 12, 20);
    column->setSpacing(14);
    auto* logo = new SymbolLabel("sparkles", 25, KeltoPalette::accent(), sidebar);
    logo->setFixedHeight(50);
    logo->setAccessibleName(QStringLiteral("Ostrel Kelto"));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    // sections_ runs parallel to allKeltoSections: the same index means the same section.
    // sectionButton() and showCurrentSection() depend on that.
    for (std::size_t index = 0; index < allKeltoSections.size(); ++index) {
        const KeltoSection section = allKeltoSections[index];
        auto* button = new KeltoSectionButton(sidebar);
        button->setObjectName(QStringLiteral("section-") + keltoSectionTitle(section));
        button->setText(keltoSectionTitle(section));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setToolTip(keltoSectionTitle(section));
        button->setAccessibleName(keltoSectionTitle(section));
        KeltoToolStyle::apply(button, false, keltoSectionSymbol(section));
        button->setFont(systemFont(12, QFont::Medium));
        button->setIconSize(QSize(19, 19));
        button->setFixedSize(76, 57);
        // The section is captured by value, since the loop variable is gone by the time of a
        // click. The highlight is then read back from the model, so it shows the section the model
        // holds and not simply the button that was clicked.
        connect(button, &QToolButton::clicked, this, [this, section] {
            model_->show(section);
            showCurrentSection();
        });
        sections_[index] = button;
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    auto* lock = new SymbolLabel("lock.shield", 13, secondaryText(), sidebar);
    lock->setObjectName(QStringLiteral("privacyNote"));
    lock->setToolTip(QStringLiteral("Only on this Mac. Nothing is removed automatically."));
    lock->setAccessibleName(lock->toolTip());
    column->addWidget(lock, 0, Qt::AlignHCenter);
    settings_ = new QToolButton(sidebar);
    settings_->setObjectName(QStringLiteral("settingsButton"));
    settings_->setToolTip(QStringLiteral("Settings"));
    settings_->setAccessibleName(QStringLiteral("Settings"));
    KeltoToolStyle::apply(settings_, false, "gearshape");
    settings_->setIconSize(QSize(18, 18));
    settings_->setFixedHeight(40);
    connect(settings_, &QToolButton::clicked, this, [this] {
        // The callback is optional; without one the button does nothing.
        if (options_.showSettings) {
            options_.showSettings();
        }
    });
    column->addWidget(settings_, 0, Qt::AlignHCenter);
    return sidebar;
}

QWidget* KeltoRoot::buildHeader() {
    auto* header = new QWidget();
    header->setObjectName(QStringLiteral("header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(26, 24, 26, 18);
    row->setSpacing(12);
    back_ = new QToolButton(header);
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setToolTip(QStringLiteral("Back"));
    back_->setAccessibleName(QStringLiteral("Back"));
    KeltoToolStyle::apply(back_, false, "chevron.left");
    connect(back_, &QToolButton::clicked, this, [this] { model_->back(); });
    row->addWidget(back_);
    // Starts with an empty URL; refreshHeader() sets the real one when the review has an
    // application and hides the icon otherwise.
    headerIcon_ = new KeltoAppIcon(Url(), 36, header);
    headerIcon_->setObjectName(QStringLiteral("headerIcon"));
    row->addWidget(headerIcon_);
    title_ = ElidedLabel::create(QString(), systemFont(25, QFont::DemiBold), primaryText(), header);
    title_->setObjectName(QStringLiteral("headerTitle"));
    row->addWidget(title_, 1);
    row->addSpacing(8);
    row->addWidget(new Badge(QStringLiteral("Alpha"), header));
    help_ = new QToolButton(header);
    help_->setObjectName(QStringLiteral("helpButton"));
    help_->setToolTip(QStringLiteral("About Kelto"));
    help_->setAccessibleName(QStringLiteral("About Kelto"));
    KeltoToolStyle::apply(help_, false, "questionmark.circle");
    connect(help_, &QToolButton::clicked, this, &KeltoRoot::toggleHelp);
    row->addWidget(help_);
    // One popover is built here and reused by toggleHelp(), unlike the item details, which get a
    // new popover each time.
    helpPopover_ = new Popover(new KeltoHelpView(), this);
    helpPopover_->setObjectName(QStringLiteral("helpPopover"));
    return header;
}

QWidget* KeltoRoot::placeholder(const QString& title, const char* symbol, const QString& text) {
    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new SymbolLabel(symbol, 40, secondaryText(), panel), 0, Qt::AlignHCenter);
    auto* heading = ElidedLabel::create(title, textFont(TextStyle::title3), primaryText(), panel);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* description = ElidedLabel::create(text, textFont(TextStyle::body), secondaryText(), panel);
    description->setAlignment(Qt::AlignCenter);
    description->setMaxLines(3);
    column->addWidget(description);
    column->addStretch(1);
    return panel;
}

// Stacks the header, the pages, the status line and the action bar from top to bottom. Only the
// pages stretch, so the other three keep their own height.
QWidget* KeltoRoot::buildPanel() {
    auto* panel = new QWidget();
    panel->setObjectName(QStringLiteral("sectionPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    panels_ = new QStackedWidget(panel);
    panels_->setObjectName(QStringLiteral("panels"));
    // refresh() only switches to this view, the app detail, the uninstall list and the history.
    // The progress panel, the clean-up home and the review list also get a refresh() call from
    // there.
    queuePanel_ = new KeltoQueueView(*model_);
    queuePanel_->setObjectName(QStringLiteral("queuePanel"));
    progressPage_ = new QWidget();
    auto* progressColumn = new QVBoxLayout(progressPage_);
    progress_ = new KeltoProgressPanel(model_, progressPage_);
    progressColumn->addWidget(progress_);
    appDetailPanel_ = new KeltoAppDetail(*model_, options_.fileViewer);
    appDetailPanel_->setObjectName(QStringLiteral("appDetailPanel"));
    homes_ = new QStackedWidget();
    home_ = new KeltoCleanupHome(model_, homes_);
    uninstallHome_ = new KeltoUninstallList(*model_);
    uninstallHome_->setObjectName(QStringLiteral("uninstallHome"));
    // The history view does not restore by itself: the record comes back through this callback and
    // askRestore() asks first.
    historyHome_ = new KeltoHistoryView(*model_, KeltoHistoryView::Reveal{options_.fileViewer, {}, {}},
                                        [this](const KeltoRecord& record) { askRestore(record); });
    historyHome_->setObjectName(QStringLiteral("historyHome"));
    // An empty page that stands for the Disk Map, which has no home in this stack.
    noHome_ = new QWidget();
    // A braced list in a range-for needs a single element type, so pointers to derived widgets are
    // cast to QWidget*.
    for (QWidget* home : {static_cast<QWidget*>(home_), uninstallHome_, historyHome_, noHome_}) {
        homes_->addWidget(home);
    }
    reviewList_ = new KeltoReviewList(model_, [this](const KeltoCandidate& item) { showItemDetails(item); });
    for (QWidget* page : {queuePanel_, progressPage_, appDetailPanel_, static_cast<QWidget*>(homes_),
                          static_cast<QWidget*>(reviewList_)}) {
        panels_->addWidget(page);
    }
    column->addWidget(panels_, 1);

    status_ = new QWidget(panel);
    status_->setObjectName(QStringLiteral("statusLine"));
    auto* status = new QHBoxLayout(status_);
    status->setContentsMargins(26, 12, 26, 12);
    status->setSpacing(6);
    status->addWidget(new SymbolLabel("info.circle", 14, secondaryText(), status_), 0, Qt::AlignTop);
    statusText_ = new QLabel(status_);
    statusText_->setObjectName(QStringLiteral("statusText"));
    statusText_->setFont(textFont(TextStyle::callout));
    statusText_->setWordWrap(true);
    // Lets the user select the message with the mouse, for example to copy an error.
    statusText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    keltoFollowColor(statusText_, {QPalette::WindowText}, secondaryText());
    status->addWidget(statusText_, 1);
    column->addWidget(status_);

    actionBar_ = new KeltoActionBar(model_, panel);
    connect(actionBar_, &KeltoActionBar::confirmTrash, this, &KeltoRoot::openTrashDialog);
    connect(actionBar_, &KeltoActionBar::confirmUninstall, this, &KeltoRoot::openUninstallDialog);
    column->addWidget(actionBar_);
    return panel;
}

void KeltoRoot::applyTint() {
    // Set on the root so that child widgets inherit the accent through Qt's palette propagation.
    keltoFollowColor(this, {QPalette::Highlight, QPalette::Link}, KeltoPalette::accent());
}

void KeltoRoot::setAppearance(const QString& appearance) {
    appearance_ = appearance;
    applyAppearance(keltoColorScheme(appearance));
}

// MARK: Refresh

void KeltoRoot::refresh() {
    const KeltoRootFacts facts = KeltoRootFacts::of(*model_);
    showCurrentSection();
    // Sections are locked while the model works, so the user cannot switch away in the middle of a
    // job.
    for (QToolButton* button : sections_) {
        button->setEnabled(!facts.working);
    }
    // The Disk Map has its own interface, so the rest is skipped. The header, panel_, the status
    // line and the action bar keep their last state until another section is shown.
    if (facts.section == KeltoSection::diskMap) {
        content_->setCurrentWidget(explorer_);
        return;
    }
    content_->setCurrentWidget(sectionPanel_);
    refreshHeader();

    panel_ = keltoPanel(facts);
    switch (panel_) {
    case KeltoPanel::queue:
        panels_->setCurrentWidget(queuePanel_);
        break;
    case KeltoPanel::progress:
        progress_->refresh();
        panels_->setCurrentWidget(progressPage_);
        break;
    case KeltoPanel::appDetail:
        panels_->setCurrentWidget(appDetailPanel_);
        break;
    case KeltoPanel::home:
        switch (facts.section) {
        case KeltoSection::cleanup:
            home_->refresh();
            homes_->setCurrentWidget(home_);
            break;
        case KeltoSection::uninstall:
            homes_->setCurrentWidget(uninstallHome_);
            break;
        case KeltoSection::history:
            homes_->setCurrentWidget(historyHome_);
            break;
        // The Disk Map has already returned above; this case keeps the switch complete.
        case KeltoSection::diskMap:
            homes_->setCurrentWidget(noHome_);
            break;
        }
        panels_->setCurrentWidget(homes_);
        break;
    case KeltoPanel::review:
        reviewList_->refresh();
        panels_->setCurrentWidget(reviewList_);
        break;
    }

    // Hidden while working, because the progress panel gets the same status then. The label's text
    // is updated even when the line is hidden, so statusText() follows the model and statusShown()
    // tells whether the line is displayed.
    const bool showStatus = !facts.working && !model_->status().isEmpty();
    if (statusText_->text() != model_->status()) {
        statusText_->setText(model_->status());
    }
    status_->setVisible(showStatus);
    actionBar_->refresh();
}

void KeltoRoot::showCurrentSection() {
    for (std::size_t index = 0; index < sections_.size(); ++index) {
        const bool current = allKeltoSections[index] == model_->section();
        // The cast gives null for a button with another painter; such a button still gets
        // setCurrent() below.
        if (auto* style = qobject_cast<KeltoToolStyle*>(KeltoButtonPainter::of(sections_[index]))) {
            style->setSelected(current);
        }
        sections_[index]->setCurrent(current);
    }
}

void KeltoRoot::refreshHeader() {
    const std::optional<KeltoReview>& review = model_->review();
    // There is a way back only from a review. While the model works the button stays in place but
    // is disabled.
    back_->setVisible(review.has_value());
    back_->setEnabled(!model_->working());
    // Points into the model's review or is null, so it must not be kept beyond this call. The icon
    // is hidden both without a review and for a review that has no application item.
    const KeltoCandidate* app = review ? keltoFirstApplicationItem(*review) : nullptr;
    headerIcon_->setVisible(app != nullptr);
    if (app != nullptr) {
        headerIcon_->setUrl(app->url);
    }
    const QString title = keltoHeaderTitle(model_->section(), review, model_->isUninstallDetails());
    if (title_->text() != title) {
        title_->setText(title);
    }
    title_->setToolTip(keltoHeaderToolTip(model_->section(), review));
}

// MARK: Popovers and dialogs

bool KeltoRoot::helpShown() const {
    return helpPopover_->isVisible();
}

void KeltoRoot::toggleHelp() {
    if (helpPopover_->isVisible()) {
        helpPopover_->hide();
    } else {
        // The popover is anchored to the help button.
        helpPopover_->showFor(help_);
    }
}

void KeltoRoot::showItemDetails(const KeltoCandidate& item) {
    if (detailsPopover_) {
        // Disconnect before hiding: otherwise the old popover's closed handler could run in the
        // middle of the replacement. That handler would also have deleted the popover, so
        // deleteLater() is called here instead.
        detailsPopover_->disconnect(this);
        detailsPopover_->hide();
        detailsPopover_->deleteLater();
    }
    itemDetails_ = item;
    auto* popover = new Popover(new KeltoItemDetails(item, options_.fileViewer), this);
    popover->setObjectName(QStringLiteral("detailsPopover"));
    detailsPopover_ = popover;
    connect(popover, &Popover::closed, this, [this, popover] {
        // Only the current popover may clear the shared state; a late signal from an older one
        // must not wipe the details of its successor. Either way the closed popover is deleted.
        if (detailsPopover_ == popover) {
            itemDetails_.reset();
            detailsPopover_ = nullptr;
        }
        popover->deleteLater();
    });
    popover->showCentredOn(this);
}

// Creates the box but does not show it: the caller adds buttons, connects finished and then calls
// open(). Closing the previous dialog comes first and runs its finished handler at once, so
// callers set their own flags or record only after this returns.
QMessageBox* KeltoRoot::openDialog(const QString& name, const QString& title, const QString& message) {
    closeDialog();
    auto* box = new QMessageBox(this);
    box->setObjectName(name);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    // The title is repeated as the main text because message boxes on macOS do not show a window
    // title.
    box->setText(title);
    box->setInformativeText(message);
    box->setWindowModality(Qt::WindowModal);
    // Qt defers this deletion to the event loop, so a finished handler can still ask the box for
    // its clicked button.
    box->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = box;
    return box;
}

void KeltoRoot::closeDialog() {
    if (dialog_) {
        // Rejecting counts as no button clicked, so the handlers take it as a cancel and the model
        // is left alone.
        dialog_->reject();
    }
}

void KeltoRoot::openTrashDialog() {
    // Checked again here because the dialog makes no sense for an empty selection or while other
    // work is running.
    if (model_->selected().empty() || model_->working()) {
        return;
    }
    QMessageBox* box =
        openDialog(QStringLiteral("trashDialog"), keltoTrashDialogTitle(model_->selected().size()),
                   keltoTrashDialogMessage(model_->selectedPersonalCount()));
    QPushButton* move = box->addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    move->setObjectName(QStringLiteral("dialogConfirm"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    // Cancel answers both Return and Escape, so moving takes a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Set after openDialog(), since replacing an earlier trash dialog runs that dialog's handler,
    // which sets the flag to false.
    confirmTrash_ = true;
    connect(box, &QMessageBox::finished, this, [this, box, move] {
        confirmTrash_ = false;
        // With custom buttons the result code of a QMessageBox is opaque, so the clicked button is
        // compared instead. Escape, Cancel and closeDialog() all fail this test.
        if (box->clickedButton() == move) {
            model_->moveSelection();
        }
    });
    // open() returns at once and the answer arrives through finished, so no nested event loop runs
    // here.
    box->open();
}

void KeltoRoot::openUninstallDialog() {
    const std::vector<KeltoApplication> apps = model_->selectedApplications();
    if (apps.empty() || model_->working()) {
        return;
    }
    // One running application is enough: with three selected and one of them running, the button
    // text for running applications is used for the whole batch.
    const bool anyRunning =
        std::any_of(apps.begin(), apps.end(), [](const KeltoApplication& app) { return app.running; });
    QMessageBox* box = openDialog(QStringLiteral("uninstallDialog"), keltoUninstallDialogTitle(apps.size()),
                                  keltoUninstallDialogMessage());
    QPushButton* confirm = box->addButton(keltoUninstallButtonText(anyRunning), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("dialogConfirm"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // As with the trash flag, this follows openDialog() so that the handler of a replaced dialog
    // cannot clear it.
    confirmUninstall_ = true;
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        confirmUninstall_ = false;
        if (box->clickedButton() == confirm) {
            model_->startUninstallQueue(true);
        }
    });
    box->open();
}

void KeltoRoot::askRestore(const KeltoRecord& record) {
    QMessageBox* box = openDialog(QStringLiteral("restoreDialog"), QStringLiteral("Restore this item?"),
                                  keltoRestoreDialogMessage(record));
    // Replaces the warning icon that openDialog() sets.
    box->setIcon(QMessageBox::Question);
    QPushButton* confirm = box->addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("dialogConfirm"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    // Return restores, whatever order the desktop puts the buttons in; Escape cancels.
    box->setDefaultButton(confirm);
    box->setEscapeButton(cancel);
    // Copied, because the caller's record may be gone when the user answers. It is stored after
    // openDialog(): a replaced restore dialog would otherwise clear the new record in its own
    // handler.
    restore_ = record;
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        // The record is taken out before the model is called, so restore_ is already empty if
        // restore() leads back here. The reset() is needed because a moved-from optional still
        // counts as holding a value.
        std::optional<KeltoRecord> record = std::move(restore_);
        restore_.reset();
        if (box->clickedButton() == confirm && record) {
            model_->restore(*record);
        }
    });
    box->open();
}

// MARK: Drop

bool KeltoRoot::acceptsDrop(const std::vector<Url>& urls) const {
    return keltoAcceptsDrop(KeltoRootFacts::of(*model_), urls);
}

void KeltoRoot::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsDrop(droppedUrls(event->mimeData()))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void KeltoRoot::dragMoveEvent(QDragMoveEvent* event) {
    // Tested again on each move, since the model's state can change while the user is still
    // dragging.
    if (acceptsDrop(droppedUrls(event->mimeData()))) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void KeltoRoot::dropEvent(QDropEvent* event) {
    const std::vector<Url> urls = droppedUrls(event->mimeData());
    if (!acceptsDrop(urls)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Only the first URL is passed on. front() relies on keltoAcceptsDrop() refusing an empty
    // list.
    model_->uninstall(urls.front());
}

void KeltoRoot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A dropped bundle goes to the window, never into a text field as its path.
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        // A line edit accepts drops by default and would receive them before this widget. This
        // runs at every show, so fields created since the last one are covered too.
        field->setAcceptDrops(false);
    }
}

// MARK: Parts

bool KeltoRoot::showsExplorer() const {
    // Reports the page on display, which follows the model's section only after a refresh().
    return content_->currentWidget() == explorer_;
}

// Gives null for a section that is not in allKeltoSections.
QToolButton* KeltoRoot::sectionButton(KeltoSection section) const {
    for (std::size_t index = 0; index < allKeltoSections.size(); ++index) {
        if (allKeltoSections[index] == section) {
            return sections_[index];
        }
    }
    return nullptr;
}

QString KeltoRoot::headerTitle() const {
    return title_->text();
}

QString KeltoRoot::statusText() const {
    return statusText_->text();
}

bool KeltoRoot::statusShown() const {
    // Asks about visibility relative to this widget, so the answer holds even before the window is
    // shown.
    return status_->isVisibleTo(this);
}

QWidget* KeltoRoot::currentPanelWidget() const {
    QWidget* page = panels_->currentWidget();
    // Looks through the homes_ stack to the home inside it, so the caller gets the actual page and
    // not its container. While the Disk Map is shown this is still the last page of the section
    // panel.
    return page == homes_ ? homes_->currentWidget() : page;
}

} // namespace ostrel
