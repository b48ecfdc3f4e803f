/*
 * Builds the action bar, the progress panel and the help content. The bar and the progress panel
 * create their children once, in the constructor, and refresh() then copies the model's state into
 * them. Neither connects to the model's change signal here, so the owner has to call refresh()
 * after a change. The bar's buttons only emit signals and leave the confirmation to the owner,
 * while the progress panel's Cancel calls the model directly.
 */
#include "Root/KeltoActionBar.hpp"

#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelUI/BusyIndicator.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/SymbolLabel.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {
namespace {

// Writes only when the text differs, so repeated refreshes leave an unchanged label alone.
void setText(ElidedLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

// KeltoActionBar::refresh gets the style applied here back through KeltoButtonPainter::of when the
// move button's text changes.
QPushButton* actionButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    KeltoActionStyle::apply(button, "trash");
    return button;
}

} // namespace

// MARK: Action bar

KeltoActionBar::KeltoActionBar(KeltoModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("actionBar"));
    // These margins lie outside the painted surface, because paintEvent fills only contentsRect().
    // The layout's own 14 is the padding inside it, so the content starts 24 + 14 = 38 pixels from
    // the left edge.
    setContentsMargins(24, 16, 24, 16);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(0);

    // Both bars are built up front and share the stack; refresh() shows one of them at most.
    uninstallBar_ = new QWidget(this);
    auto* apps = new QHBoxLayout(uninstallBar_);
    apps->setContentsMargins(0, 0, 0, 0);
    apps->setSpacing(14);
    auto* appTexts = new QVBoxLayout();
    appTexts->setSpacing(4);
    appCount_ = ElidedLabel::create(QString(), systemFont(13, QFont::Medium), primaryText(), uninstallBar_);
    appCount_->setObjectName(QStringLiteral("barAppCount"));
    appTexts->addWidget(appCount_);
    appSize_ =
        ElidedLabel::create(QString(), monospacedDigits(systemFont(12)), secondaryText(), uninstallBar_);
    appSize_->setToolTip(QStringLiteral(
        "Logical size of selected apps and explicitly included files. Trash is not emptied automatically."));
    appTexts->addWidget(appSize_);
    // The stretch gives the texts all spare width and keeps the button at the right edge.
    apps->addLayout(appTexts, 1);
    uninstall_ = actionButton(QStringLiteral("Uninstall"), uninstallBar_);
    uninstall_->setObjectName(QStringLiteral("barUninstall"));
    // The click is passed on as the bar's own signal. Nothing is uninstalled from here.
    connect(uninstall_, &QPushButton::clicked, this, &KeltoActionBar::confirmUninstall);
    apps->addWidget(uninstall_);
    stack->addWidget(uninstallBar_);

    moveBar_ = new QWidget(this);
    auto* moves = new QHBoxLayout(moveBar_);
    moves->setContentsMargins(0, 0, 0, 0);
    moves->setSpacing(16);
    auto* moveTexts = new QVBoxLayout();
    moveTexts->setSpacing(4);
    selection_ = ElidedLabel::create(QString(), monospacedDigits(systemFont(13, QFont::Medium)),
                                     primaryText(), moveBar_);
    selection_->setObjectName(QStringLiteral("barSelection"));
    selection_->setToolTip(QStringLiteral(
        "Logical file size. Moving to Trash does not free disk space until Trash is emptied separately."));
    moveTexts->addWidget(selection_);
    preserved_ = ElidedLabel::create(QString(), monospacedDigits(systemFont(12)), secondaryText(), moveBar_);
    preserved_->setObjectName(QStringLiteral("barPreserved"));
    preserved_->setToolTip(QStringLiteral(
        "Logical bytes selected, not a promise of reclaimed space. Trash is never emptied by Kelto."));
    moveTexts->addWidget(preserved_);
    moves->addLayout(moveTexts, 1);
    // Icon and text share this container so that refresh() can hide them together.
    personal_ = new QWidget(moveBar_);
    auto* personal = new QHBoxLayout(personal_);
    personal->setContentsMargins(0, 0, 0, 0);
    personal->setSpacing(5);
    personal->addWidget(new SymbolLabel("person.crop.circle", 13, KeltoPalette::warning(), personal_));
    personalText_ = ElidedLabel::create(QString(), systemFont(12), KeltoPalette::warning(), personal_);
    personalText_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    personal->addWidget(personalText_);
    moves->addWidget(personal_);
    moves->addSpacing(8);
    move_ = actionButton(QStringLiteral("Move to Trash"), moveBar_);
    move_->setObjectName(QStringLiteral("barMove"));
    connect(move_, &QPushButton::clicked, this, &KeltoActionBar::confirmTrash);
    moves->addWidget(move_);
    stack->addWidget(moveBar_);
    // Must stay last: refresh() writes to the widgets created above.
    refresh();
}

void KeltoActionBar::refresh() {
    const KeltoRootFacts facts = KeltoRootFacts::of(*model_);
    // The kind decides everything below. Only the bar being shown gets new texts; the hidden one
    // keeps its old texts until its kind comes up again.
    kind_ = keltoActionBarKind(facts);
    setVisible(kind_ != KeltoActionBarKind::none);
    uninstallBar_->setVisible(kind_ == KeltoActionBarKind::uninstall);
    moveBar_->setVisible(kind_ == KeltoActionBarKind::move);
    if (kind_ == KeltoActionBarKind::uninstall) {
        const std::size_t apps = model_->selectedApplications().size();
        setText(appCount_, keltoAppSelectionText(apps));
        setText(appSize_, keltoSizeText(model_->selectedApplicationSize()));
        uninstall_->setEnabled(apps > 0 && !model_->working());
    } else if (kind_ == KeltoActionBarKind::move) {
        const std::size_t selected = model_->selected().size();
        setText(selection_, keltoMoveSelectionText(selected, model_->selectedSize()));
        setText(preserved_, keltoPreservedSummary(model_->display(), model_->selected()));
        const std::size_t personal = model_->selectedPersonalCount();
        // With no personal items the label is hidden and also emptied, so an old count cannot
        // linger in it.
        personal_->setVisible(personal >= 1);
        setText(personalText_, personal >= 1 ? keltoPersonalCountText(personal) : QString());
        // The button text depends on the count, so its style has to fit the button again once the
        // new text is set. If the button's painter is not a KeltoActionStyle, the cast gives null
        // and only the text changes.
        if (move_->text() != keltoMoveButtonText(selected)) {
            move_->setText(keltoMoveButtonText(selected));
            if (auto* style = qobject_cast<KeltoActionStyle*>(KeltoButtonPainter::of(move_))) {
                style->fit();
            }
        }
        move_->setEnabled(selected > 0 && !model_->working());
    }
}

// For every kind but uninstall, none included, this reads the move bar's label, which may still
// hold the text of an earlier refresh.
QString KeltoActionBar::countText() const {
    return kind_ == KeltoActionBarKind::uninstall ? appCount_->text() : selection_->text();
}

QString KeltoActionBar::detailText() const {
    return kind_ == KeltoActionBarKind::uninstall ? appSize_->text() : preserved_->text();
}

QString KeltoActionBar::personalText() const {
    // isVisibleTo asks whether the label would show if the bar did, so the answer is right even
    // while the window is hidden. It is false when the whole move bar is hidden.
    return personal_->isVisibleTo(this) ? personalText_->text() : QString();
}

void KeltoActionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The margin around contentsRect() stays unpainted, so the background behind the bar shows
    // through there.
    shape.addRoundedRect(QRectF(contentsRect()), 24, 24);
    painter.fillPath(shape, KeltoPalette::surface().resolve(this));
}

// MARK: Progress

KeltoProgressPanel::KeltoProgressPanel(KeltoModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("progressPanel"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(18);
    // Equal stretches above and below keep the group centred vertically.
    column->addStretch(1);
    indicator_ = new BusyIndicator(32, this);
    column->addWidget(indicator_, 0, Qt::AlignHCenter);
    text_ = ElidedLabel::create(QString(), textFont(TextStyle::title3), primaryText(), this);
    text_->setObjectName(QStringLiteral("progressText"));
    text_->setAlignment(Qt::AlignCenter);
    text_->setMaxLines(3);
    column->addWidget(text_);
    cancel_ = new QToolButton(this);
    cancel_->setObjectName(QStringLiteral("progressCancel"));
    cancel_->setText(QStringLiteral("Cancel"));
    // Qt fires a button's shortcut only while the button is visible and enabled, so refresh()
    // controls Escape along with the click.
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    KeltoToolStyle::apply(cancel_);
    connect(cancel_, &QToolButton::clicked, this, [this] { model_->cancel(); });
    column->addWidget(cancel_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    refresh();
}

void KeltoProgressPanel::refresh() {
    setText(text_, keltoProgressText(model_->canceling(), model_->status()));
    cancel_->setVisible(keltoProgressCancels(KeltoRootFacts::of(*model_)));
    // Once canceling has begun the button is disabled, so a second click or Escape cannot call
    // cancel() again.
    cancel_->setEnabled(!model_->canceling());
}

QString KeltoProgressPanel::text() const {
    return text_->text();
}

// MARK: Help

KeltoHelpView::KeltoHelpView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("helpView"));
    // With 22 on each side, the texts get 360 - 44 = 316 pixels of width.
    setFixedWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(12);
    const QStringList texts = keltoHelpTexts();
    // The first text is the headline and the rest are body text, so the order returned by
    // keltoHelpTexts matters.
    for (qsizetype index = 0; index < texts.size(); ++index) {
        auto* text =
            ElidedLabel::create(texts[index], textFont(index == 0 ? TextStyle::headline : TextStyle::callout),
                                primaryText(), this);
        text->setMaxLines(12);
        column->addWidget(text);
    }
}

} // namespace ostrel
