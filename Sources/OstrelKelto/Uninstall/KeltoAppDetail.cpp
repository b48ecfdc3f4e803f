/*
 * Shows one application's uninstall details: a select button and size, a notice while it is open,
 * the related files that may be chosen and a folding group of files that stay. The constructor
 * builds the fixed controls once; after that the model's changed signal drives refresh(), which
 * calls rebuild() for the rows only when the review's id differs. Clicks on the app and consent
 * controls go to the model, and refresh() brings those controls up to date from it.
 */
#include "Uninstall/KeltoAppDetail.hpp"

#include "CleanUp/KeltoReviewComponents.hpp"
#include "CleanUp/KeltoReviewKeyboard.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoPalette.hpp"
#include "Look/KeltoSectionLook.hpp"
#include "OstrelDesktop/FileViewer.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/Symbols.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ostrel {
namespace {

/// A symbol before a text, as one label-like row.
QWidget* symbolLine(std::string symbol, const QString& text, const ThemeColor& color, const QFont& font,
                    QWidget* parent, KeltoLabel** label = nullptr) {
    // Symbol sizes follow the font: 12 pixels pass 13 and 16 to the symbol view. The font must be
    // sized in pixels, since pixelSize() is -1 for one sized in points. The color is for the
    // symbol only, and label, if given, receives the text part for later changes.
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(
        new KeltoSymbolView(std::move(symbol), font.pixelSize() + 1, color, font.pixelSize() + 4, line));
    auto* words = new KeltoLabel(text, primaryText(), line);
    words->setFont(font);
    row->addWidget(words);
    if (label != nullptr) {
        *label = words;
    }
    return line;
}

/// A surface with rounded corners behind its children.
class RoundedSurface final : public QWidget {
public:
    RoundedSurface(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        keltoFillRounded(painter, QRectF(rect()), radius_, KeltoPalette::surface().resolve(this));
    }

private:
    double radius_;
};

} // namespace

// Related and kept split the items other than applications by selectable, so none of them is in
// both or missing from both. An application, a selectable cache and a locked file give one related
// and one kept item; the application itself is chosen with the select button instead.
std::vector<KeltoCandidate> KeltoAppDetail::related(const KeltoReview& review) {
    std::vector<KeltoCandidate> items;
    std::copy_if(review.items.begin(), review.items.end(), std::back_inserter(items),
                 [](const KeltoCandidate& item) {
                     return item.category != KeltoCategory::application && item.selectable;
                 });
    return items;
}

std::vector<KeltoCandidate> KeltoAppDetail::kept(const KeltoReview& review) {
    std::vector<KeltoCandidate> items;
    std::copy_if(review.items.begin(), review.items.end(), std::back_inserter(items),
                 [](const KeltoCandidate& item) {
                     return item.category != KeltoCategory::application && !item.selectable;
                 });
    return items;
}

KeltoAppDetail::KeltoAppDetail(KeltoModel& model, std::shared_ptr<FileViewer> viewer, QWidget* parent)
    : QScrollArea(parent), model_(model), viewer_(viewer ? std::move(viewer) : systemFileViewer()) {
    setObjectName("appDetail");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus); // the controls and rows inside take the focus
    keyboard_ = new KeltoReviewKeyboard(this);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(26, 12, 26, 12);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    select_ = keltoToolButton("circle", QStringLiteral("Select app"), content);
    select_->setObjectName("appDetailSelect");
    // The optional is tested before it is read, and nothing is toggled while the model works. The
    // button does not change its own look here; refresh() does that from the model.
    connect(select_, &QToolButton::clicked, this, [this] {
        if (!model_.working() && model_.inspectedURL()) {
            model_.toggleAppURL(*model_.inspectedURL());
        }
    });
    header->addWidget(select_);
    header->addStretch(1);
    size_ = new KeltoLabel({}, primaryText(), content);
    size_->setObjectName("appDetailSize");
    size_->setFont(monospacedDigits(systemFont(20, QFont::DemiBold)));
    header->addWidget(size_);
    column->addLayout(header);

    running_ = new QWidget(content);
    running_->setObjectName("appDetailRunning");
    auto* notice = new QHBoxLayout(running_);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->addWidget(symbolLine("pause.circle", QStringLiteral("App is open"), KeltoPalette::warning(),
                                 systemFont(12), running_));
    notice->addStretch(1);
    close_ = keltoToolButton("xmark.circle", QStringLiteral("Close app"), running_);
    close_->setObjectName("appDetailClose");
    close_->setFont(systemFont(12, QFont::Medium));
    connect(close_, &QToolButton::clicked, this, &KeltoAppDetail::confirmClose);
    notice->addWidget(close_);
    column->addWidget(running_);

    relatedHeading_ = symbolLine("folder", QStringLiteral("Related files"), primaryText(),
                                 systemFont(13, QFont::DemiBold), content);
    relatedHeading_->setObjectName("appDetailRelatedHeading");
    relatedHeading_->setContentsMargins(0, 8, 0, 0);
    column->addWidget(relatedHeading_);
    personal_ = new QCheckBox(QStringLiteral("Personal data"), content);
    personal_->setObjectName("appDetailPersonal");
    personal_->setFont(systemFont(12));
    personal_->setToolTip(QStringLiteral("Optional documents, settings and sign-ins. Choose individual "
                                         "items; nothing is selected automatically."));
    // toggled also fires when code changes the box, not just on a click, which is why refresh()
    // blocks signals around setChecked().
    connect(personal_, &QCheckBox::toggled, this, [this](bool on) { model_.setIncludePersonalData(on); });
    column->addWidget(personal_);
    relatedRowsBox_ = new QWidget(content);
    relatedLayout_ = new QVBoxLayout(relatedRowsBox_);
    relatedLayout_->setContentsMargins(0, 0, 0, 0);
    relatedLayout_->setSpacing(6);
    column->addWidget(relatedRowsBox_);

    keptGroup_ = new RoundedSurface(14, content);
    keptGroup_->setObjectName("appDetailKept");
    auto* group = new QVBoxLayout(keptGroup_);
    group->setContentsMargins(14, 14, 14, 14);
    group->setSpacing(0);
    auto* label = new QHBoxLayout;
    label->setSpacing(8);
    keptToggle_ = new QToolButton(keptGroup_);
    keptToggle_->setObjectName("appDetailKeptToggle");
    keptToggle_->setAutoRaise(true);
    keptToggle_->setFixedSize(20, 20);
    connect(keptToggle_, &QToolButton::clicked, this, [this] { setKeptExpanded(!keptExpanded_); });
    keptToggle_->setIcon(symbolIcon("chevron.right", secondaryText()));
    label->addWidget(keptToggle_);
    label->addWidget(symbolLine("lock.shield", QStringLiteral("Kept"), primaryText(),
                                systemFont(13, QFont::Medium), keptGroup_));
    keptCount_ = new KeltoLabel({}, secondaryText(), keptGroup_);
    keptCount_->setFont(systemFont(13, QFont::Medium));
    label->addWidget(keptCount_);
    label->addStretch(1);
    keptTotal_ = new KeltoLabel({}, secondaryText(), keptGroup_);
    keptTotal_->setObjectName("appDetailKeptTotal");
    keptTotal_->setFont(monospacedDigits(systemFont(13, QFont::Medium)));
    label->addWidget(keptTotal_);
    group->addLayout(label);
    keptRowsBox_ = new QWidget(keptGroup_);
    keptLayout_ = new QVBoxLayout(keptRowsBox_);
    keptLayout_->setContentsMargins(0, 8, 0, 0);
    keptLayout_->setSpacing(6);
    keptRowsBox_->setVisible(false);
    group->addWidget(keptRowsBox_);
    column->addWidget(keptGroup_);
    column->addStretch(1);

    setWidget(content);
    // Must come after setWidget(), which turns the automatic background fill on for the widget it
    // is given.
    content->setAutoFillBackground(false);
    connect(&model_, &KeltoModel::changed, this, &KeltoAppDetail::refresh);
    refresh();
}

QLabel* KeltoAppDetail::sizeLabel() const {
    return size_;
}

QString KeltoAppDetail::keptTotalText() const {
    return keptTotal_->text();
}

// Selected apps are looked up by the application key, not by the URL as it stands. Without an
// inspected URL the answer is false.
bool KeltoAppDetail::appSelected() const {
    const std::optional<Url>& inspected = model_.inspectedURL();
    return inspected && model_.selectedApps().count(keltoApplicationKey(*inspected)) != 0;
}

// Replaces everything tied to the previous review: rows, popover, dialog and folding. The vectors
// are cleared right after the rows are deleted, so no pointer to a deleted row stays in them.
void KeltoAppDetail::rebuild(const KeltoReview& review) {
    reviewID_ = review.id;
    for (KeltoReviewItem* row : relatedRows_) {
        delete row;
    }
    for (KeltoReviewItem* row : keptRows_) {
        delete row;
    }
    relatedRows_.clear();
    keptRows_.clear();
    if (popover_) {
        popover_->close();
    }
    details_.reset();
    // The dialog asks about "this app", yet closeDetailApp() takes no argument and leaves the
    // choice of app to the model; a dialog left open could confirm for a different one. Closing it
    // here is not a click on the confirm button, so no app is closed.
    if (dialog_) {
        dialog_->close();
    }
    setKeptExpanded(false);

    const bool selected = appSelected();
    for (const KeltoCandidate& item : related(review)) {
        KeltoReviewItem::Options options;
        options.selectionEnabled = selected;
        options.compact = true;
        // item is captured by value, because the loop runs over a temporary list that is gone by
        // the time details are opened.
        options.showDetails = [this, item] { showDetails(item); };
        auto* row = new KeltoReviewItem(&model_, item, options, relatedRowsBox_);
        relatedLayout_->addWidget(row);
        relatedRows_.push_back(row);
    }
    kept_ = kept(review);
    for (const KeltoCandidate& item : kept_) {
        KeltoReviewItem::Options options;
        options.compact = true;
        options.showDetails = [this, item] { showDetails(item); };
        auto* row = new KeltoReviewItem(&model_, item, options, keptRowsBox_);
        keptLayout_->addWidget(row);
        keptRows_.push_back(row);
    }
    // Rows are built after the controls around them: put each group where it is read.
    keltoChainFocus(personal_, keltoRowFocusOrder(relatedRows_));
    keltoChainFocus(keptToggle_, keltoRowFocusOrder(keptRows_));
    // Related rows first, then kept ones, in the order they stand on screen. This replaces the
    // list given at the previous rebuild, whose rows were deleted above.
    std::vector<KeltoReviewItem*> rows = relatedRows_;
    rows.insert(rows.end(), keptRows_.begin(), keptRows_.end());
    keyboard_->setRows(std::move(rows));
}

// Returns early unless uninstall details with a review are open, leaving the old content in place
// until a review with another id replaces it. For the same id the rows stay and are only updated,
// so the folding and an open popover survive selection changes.
void KeltoAppDetail::refresh() {
    const std::optional<KeltoReview>& review = model_.review();
    if (!model_.isUninstallDetails() || !review) {
        return;
    }
    if (reviewID_ != review->id) {
        rebuild(*review);
    }
    const bool selected = appSelected();
    select_->setText(selected ? QStringLiteral("Selected") : QStringLiteral("Select app"));
    select_->setToolTip(selected ? QStringLiteral("Deselect app") : QStringLiteral("Select app"));
    if (auto* style = static_cast<KeltoToolStyle*>(KeltoButtonPainter::of(select_))) {
        style->setSelected(selected);
        style->setSymbol(selected ? "checkmark.circle.fill" : "circle");
    }
    select_->updateGeometry();
    size_->setText(keltoSizeText(model_.detailAppSize()));
    running_->setVisible(model_.detailAppRunning());

    const std::optional<KeltoReviewDisplay> display = model_.display();
    // Points into the local display, so it is good only until this method returns; null when the
    // model has no display.
    const KeltoReviewDisplay* shown = display ? &*display : nullptr;
    relatedHeading_->setVisible(!relatedRows_.empty());
    // The box is offered only if at least one related item needs consent for personal data, and it
    // can be used only once the app itself is selected.
    const bool consent =
        std::any_of(relatedRows_.begin(), relatedRows_.end(),
                    [](const KeltoReviewItem* row) { return row->item().needsPersonalConsent(); });
    personal_->setVisible(consent);
    personal_->setEnabled(selected);
    if (personal_->isChecked() != model_.includePersonalData()) {
        // Without the block, copying the model's value into the box would emit toggled and call
        // the model again from inside this refresh.
        const QSignalBlocker quiet(personal_);
        personal_->setChecked(model_.includePersonalData());
    }
    relatedRowsBox_->setVisible(!relatedRows_.empty());
    for (KeltoReviewItem* row : relatedRows_) {
        row->setSelectionEnabled(selected);
        row->refresh(shown);
    }

    keptGroup_->setVisible(!kept_.empty());
    keptCount_->setText(QString::number(kept_.size()));
    // Without a display there is nothing to add up with, so the total is shown as unknown, while
    // the count still holds.
    keptTotal_->setText(keltoSizeText(display ? display->total(kept_) : KeltoSizeEstimate::unknown()));
    for (KeltoReviewItem* row : keptRows_) {
        row->refresh(shown);
    }
}

void KeltoAppDetail::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepted even while the model works, so a plain Escape goes no further up the parents
        // though nothing happens; with a modifier held it is left to the scroll area.
        event->accept();
        if (!model_.working()) {
            model_.back();
        }
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void KeltoAppDetail::setKeptExpanded(bool expanded) {
    keptExpanded_ = expanded;
    keptRowsBox_->setVisible(expanded);
    keptToggle_->setIcon(symbolIcon(expanded ? "chevron.down" : "chevron.right", secondaryText()));
}

void KeltoAppDetail::showDetails(const KeltoCandidate& item) {
    // The old popover is closed before details_ takes the new item, as its closed handler may
    // clear details_.
    if (popover_) {
        popover_->close();
    }
    details_ = item;
    auto* popover = new Popover(new KeltoItemDetails(item, viewer_), this);
    popover->setObjectName("appDetailItemPopover");
    connect(popover, &Popover::closed, this, [this, popover] {
        // Clears the details only if this popover is still the current one: a late signal from a
        // replaced popover must not wipe the item its successor shows.
        if (popover_ == popover) {
            details_.reset();
        }
        popover->deleteLater();
    });
    popover_ = popover;
    popover->showFor(this);
}

void KeltoAppDetail::confirmClose() {
    if (dialog_) {
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Close this app?"),
                                QStringLiteral("Close this app?"), QMessageBox::NoButton, window());
    box->setObjectName("closeAppDialog");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(
        QStringLiteral("Unsaved work may be lost. This only closes the app; nothing will be uninstalled."));
    QPushButton* confirm = box->addButton(QStringLiteral("Close app"), QMessageBox::DestructiveRole);
    confirm->setObjectName("closeAppConfirm");
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName("closeAppCancel");
    // Cancel is both the default and the Escape button, so pressing Enter or Escape at once leaves
    // the app running.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // open() does not wait, so the answer is handled when the dialog finishes. Only the confirm
    // button closes the app; Cancel, Escape and a close by rebuild() end without action.
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        if (box->clickedButton() == confirm) {
            model_.closeDetailApp();
        }
    });
    dialog_ = box;
    box->open();
}

} // namespace ostrel
