/*
 * Builds the clean-up start page with its three cards and the list that presents a finished
 * review. Both are views over the model: clicks call into it, and refresh() reads its state back.
 * Neither subscribes to the model here, so their owner has to call refresh() after a change. The
 * list builds new rows only when the review's id changes; otherwise it updates tiles, notice,
 * checkbox and rows in place. One index per disposition ties the tiles to the groups.
 */
#include "CleanUp/KeltoCleanupViews.hpp"

#include "CleanUp/KeltoReviewComponents.hpp"
#include "CleanUp/KeltoReviewKeyboard.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/SymbolLabel.hpp"
#include "Root/KeltoRootRules.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {
namespace {

QString text(std::string_view value) {
    // A string_view need not end in a zero byte, so the length is passed along.
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

struct GroupLook {
    KeltoDisposition disposition;
    const char* symbol;
    ThemeColor color;
};

// This order is the left-to-right order of the tiles; where each tile is stored is decided by
// indexOf().
std::array<GroupLook, 3> groupLooks() {
    return {GroupLook{KeltoDisposition::removable, "checkmark.circle", KeltoPalette::accent()},
            GroupLook{KeltoDisposition::personal, "person.crop.circle", KeltoPalette::warning()},
            GroupLook{KeltoDisposition::kept, "lock.shield", secondaryText()}};
}

// Slot of a disposition in tiles_ and in the groups made by build(). Results must stay below 3,
// the size of the arrays here, so a further disposition means enlarging them as well.
std::size_t indexOf(KeltoDisposition disposition) {
    switch (disposition) {
    case KeltoDisposition::removable:
        return 0;
    case KeltoDisposition::personal:
        return 1;
    case KeltoDisposition::kept:
        return 2;
    }
    // Reached only by a value outside the three enumerators.
    return 0;
}

QWidget* sectionHeader(KeltoDisposition disposition, std::size_t count, QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("groupHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 12, 0, 3);
    row->setSpacing(8);
    auto* title = ElidedLabel::create(text(rawValue(disposition)), systemFont(13, QFont::DemiBold),
                                      primaryText(), header);
    title->setObjectName(QStringLiteral("groupTitle"));
    // A Maximum policy stops the label from growing past its text, so the count sits right beside
    // the title and the stretch pushes the note to the far edge.
    title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row->addWidget(title);
    auto* number = ElidedLabel::create(QString::number(count), systemFont(12), secondaryText(), header);
    number->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row->addWidget(number);
    row->addStretch(1);
    if (disposition == KeltoDisposition::kept) {
        row->addWidget(new SymbolLabel("lock", 11, secondaryText(), header));
        auto* note = ElidedLabel::create(QStringLiteral("Not selected for removal"), systemFont(11),
                                         secondaryText(), header);
        note->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        row->addWidget(note);
    }
    return header;
}

} // namespace

// MARK: Home

KeltoCleanupHome::KeltoCleanupHome(KeltoModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("cleanupHome"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 0, 30, 26);
    column->setSpacing(20);
    column->addSpacing(16);
    column->addWidget(ElidedLabel::create(QStringLiteral("Choose a review"), systemFont(14, QFont::Medium),
                                          secondaryText(), this));
    auto* cards = new QHBoxLayout();
    cards->setSpacing(16);
    // The first two cards start an analysis in the model, while the third only switches the
    // section.
    cards_[0] = card(QStringLiteral("App Caches"), QStringLiteral("Caches & logs"),
                     "externaldrive.badge.checkmark", [this] { model_->analyzeCaches(); });
    cards_[1] = card(QStringLiteral("Developer Files"), QStringLiteral("Choose a project"), "hammer",
                     [this] { model_->analyzeProject(); });
    cards_[2] = card(QStringLiteral("Uninstall"), QStringLiteral("Apps & related files"), "app.badge",
                     [this] { model_->show(KeltoSection::uninstall); });
    cards_[0]->setObjectName(QStringLiteral("cardAppCaches"));
    cards_[1]->setObjectName(QStringLiteral("cardDeveloperFiles"));
    cards_[2]->setObjectName(QStringLiteral("cardUninstall"));
    for (QPushButton* card : cards_) {
        cards->addWidget(card, 1);
    }
    column->addLayout(cards);
    column->addSpacing(16);
    column->addStretch(1);
    // Gives the cards the right state from the start when the page is made while the model is
    // working.
    refresh();
}

QPushButton* KeltoCleanupHome::card(const QString& title, const QString& subtitle, const char* symbol,
                                    std::function<void()> action) {
    auto* button = new QPushButton(this);
    button->setToolTip(title);
    // The button itself has no text, as its title is a child label, so assistive tools need the
    // name set here.
    button->setAccessibleName(title);
    // QPushButton computes its size hint from its own text and icon, not from a layout placed
    // inside it; without a minimum height the card's content would be squeezed.
    button->setMinimumHeight(190);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(22);
    auto* icon = new SymbolLabel(symbol, 31, KeltoPalette::accent(), button);
    icon->setFixedSize(42, 42);
    column->addWidget(icon, 0, Qt::AlignLeft);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(8);
    texts->addWidget(ElidedLabel::create(title, systemFont(17, QFont::DemiBold), primaryText(), button));
    texts->addWidget(ElidedLabel::create(subtitle, systemFont(12), secondaryText(), button));
    column->addLayout(texts);
    column->addWidget(new SymbolLabel("arrow.up.right", 14, KeltoPalette::accent(), button), 0,
                      Qt::AlignRight);
    // Lets clicks on the icon and labels fall through to the button. It has to run after the last
    // child is added, since it covers only the children that exist now.
    for (QWidget* child : button->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    KeltoCardStyle::apply(button);
    connect(button, &QPushButton::clicked, this, std::move(action));
    return button;
}

void KeltoCleanupHome::refresh() {
    for (QPushButton* card : cards_) {
        // Disabled while work runs, so no card can start a second analysis on top of it.
        card->setEnabled(!model_->working());
    }
}

// MARK: Review list

KeltoReviewList::KeltoReviewList(KeltoModel* model, ShowDetails showDetails, QWidget* parent)
    : QWidget(parent), model_(model), showDetails_(std::move(showDetails)) {
    setObjectName(QStringLiteral("reviewList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* tiles = new QHBoxLayout();
    tiles->setContentsMargins(24, 0, 24, 14);
    tiles->setSpacing(10);
    for (const GroupLook& look : groupLooks()) {
        auto* tile = new KeltoReviewMetric(text(rawValue(look.disposition)), look.symbol, look.color, this);
        tile->setObjectName(QStringLiteral("reviewTile"));
        // Stored by disposition and not by position, so the tiles can be reordered without
        // refresh() filling the wrong one.
        tiles_[indexOf(look.disposition)] = tile;
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);

    notice_ = new QWidget(this);
    notice_->setObjectName(QStringLiteral("reviewNotice"));
    auto* notice = new QHBoxLayout(notice_);
    notice->setContentsMargins(24, 0, 24, 10);
    notice->setSpacing(10);
    noticeSymbol_ = new SymbolLabel("exclamationmark.triangle", 16, KeltoPalette::warning(), notice_);
    notice->addWidget(noticeSymbol_);
    noticeText_ = ElidedLabel::create(QString(), systemFont(12), primaryText(), notice_);
    noticeText_->setMaxLines(6);
    notice->addWidget(noticeText_, 1);
    notice->addSpacing(4);
    // Besides restarting the review, this button is the anchor after which build() places the rows
    // in the Tab order.
    again_ = new QToolButton(notice_);
    again_->setObjectName(QStringLiteral("reviewAgain"));
    again_->setText(QStringLiteral("Review again"));
    again_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    KeltoToolStyle::apply(again_, false, "arrow.clockwise");
    connect(again_, &QToolButton::clicked, this, [this] { model_->reviewAgain(); });
    notice->addWidget(again_);
    column->addWidget(notice_);

    // Two pages, the scrolling rows and the empty message; refresh() picks one by whether the
    // review has items.
    body_ = new QStackedWidget(this);
    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName(QStringLiteral("reviewScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    // The rows take the focus and keep themselves in view; the area itself has nothing to show.
    scroll_->setFocusPolicy(Qt::NoFocus);
    keyboard_ = new KeltoReviewKeyboard(scroll_);
    body_->addWidget(scroll_);

    empty_ = new QWidget(body_);
    empty_->setObjectName(QStringLiteral("reviewEmpty"));
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new SymbolLabel("checkmark.seal", 40, secondaryText(), empty_), 0,
                           Qt::AlignHCenter);
    auto* emptyTitle = ElidedLabel::create(QStringLiteral("Nothing to review here"),
                                           textFont(TextStyle::title3), primaryText(), empty_);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    auto* emptyText = ElidedLabel::create(QStringLiteral("No supported cleanup items were found."),
                                          textFont(TextStyle::body), secondaryText(), empty_);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    body_->addWidget(empty_);
    column->addWidget(body_, 1);
}

// Replaces all rows for a new review. It sets no selection state itself: refresh() calls it and
// then brings the checkbox and rows in line with the model.
void KeltoReviewList::build(const KeltoReview& review) {
    ++builds_;
    // These hold plain pointers to widgets that setWidget() deletes below, so they are emptied
    // first. personal_ stays null when the review has no personal items.
    rows_.clear();
    groupTitles_.clear();
    personal_ = nullptr;
    auto* groups = new QWidget();
    groups->setObjectName(QStringLiteral("reviewGroups"));
    auto* column = new QVBoxLayout(groups);
    column->setContentsMargins(24, 0, 24, 12);
    column->setSpacing(8);
    const bool showAppName = keltoShowsAppNames(review);
    QWidget* firstFocus = nullptr; // the block of the groups' controls in the Tab order
    QWidget* lastFocus = nullptr;
    // Pointers into review.items, valid for this call only. Items keep their order within a group:
    // kept, removable, kept gives group sizes 1, 0 and 2, so two headers appear and the personal
    // group is skipped.
    std::array<std::vector<const KeltoCandidate*>, 3> byGroup;
    for (const KeltoCandidate& item : review.items) {
        byGroup[indexOf(item.disposition())].push_back(&item);
    }
    for (KeltoDisposition disposition : allKeltoDispositions) {
        const auto& items = byGroup[indexOf(disposition)];
        if (items.empty()) {
            continue;
        }
        groupTitles_ << text(rawValue(disposition));
        column->addWidget(sectionHeader(disposition, items.size(), groups));
        if (disposition == KeltoDisposition::personal) {
            personal_ = new QCheckBox(QStringLiteral("Include personal data"), groups);
            personal_->setObjectName(QStringLiteral("includePersonalData"));
            personal_->setFont(systemFont(12, QFont::Medium));
            personal_->setToolTip(
                QStringLiteral("Enables individual selection. May include documents, settings and "
                               "sign-ins; nothing is selected automatically."));
            keltoFollowColor(personal_, {QPalette::WindowText, QPalette::Highlight}, KeltoPalette::warning());
            connect(personal_, &QCheckBox::toggled, this,
                    [this](bool include) { model_->setIncludePersonalData(include); });
            column->addWidget(personal_);
            // Set once, by whichever control comes first: a removable row if there is one,
            // otherwise this checkbox or the first kept row.
            firstFocus = firstFocus != nullptr ? firstFocus : personal_;
            auto* note = ElidedLabel::create(QStringLiteral("May include documents, settings and sign-ins."),
                                             systemFont(12), secondaryText(), groups);
            note->setContentsMargins(0, 0, 0, 4);
            column->addWidget(note);
        }
        for (const KeltoCandidate* item : items) {
            KeltoReviewItem::Options options;
            options.showAppName = showAppName;
            options.selectionEnabled = true;
            options.compact = false;
            // The details callback outlives this call, so it captures its own copy of the
            // candidate instead of a pointer into the review.
            const KeltoCandidate copy = *item;
            options.showDetails = [this, copy] {
                if (showDetails_) {
                    showDetails_(copy);
                }
            };
            auto* row = new KeltoReviewItem(model_, *item, std::move(options), groups);
            row->setObjectName(QStringLiteral("reviewItem"));
            rows_.push_back(row);
            firstFocus = firstFocus != nullptr ? firstFocus : row;
            // A group with items adds at least one row, so lastFocus is set whenever firstFocus
            // is.
            lastFocus = row->detailsButton();
            column->addWidget(row);
        }
    }
    column->addStretch(1);
    groups_ = groups;
    scroll_->setWidget(groups); // deletes the previous review's rows
    // Must follow setWidget(), which turns automatic background filling on for the widget it is
    // given.
    groups->setAutoFillBackground(false);
    // Built after the controls around them, the groups would come last in the Tab order.
    if (firstFocus != nullptr) {
        keltoPlaceFocusBlock(again_, firstFocus, lastFocus);
    }
    // The keyboard helper still refers to the previous rows, now deleted, until it gets the new
    // ones here.
    keyboard_->setRows(rows_);
}

void KeltoReviewList::refresh() {
    const std::optional<KeltoReview>& review = model_->review();
    if (!review) {
        // Without a review the previous content is left as it was.
        return;
    }
    // Comparing ids keeps the rows, and with them focus and scroll position, through refreshes of
    // the same review.
    if (!reviewID_ || *reviewID_ != review->id) {
        reviewID_ = review->id;
        build(*review);
    }
    // Dereferenced below without a check, so display() has to hold a value whenever review() does.
    const std::optional<KeltoReviewDisplay> display = model_->display();
    for (KeltoDisposition disposition : allKeltoDispositions) {
        const std::vector<KeltoCandidate> items = display->items(disposition);
        tiles_[indexOf(disposition)]->setValues(items.size(), display->total(items));
    }
    if (auto notice = keltoReviewNotice(*review)) {
        noticeSymbol_->setSymbol(notice->symbol);
        // Skips setting the same text again on each refresh.
        if (noticeText_->text() != notice->message) {
            noticeText_->setText(notice->message);
        }
        notice_->setVisible(true);
    } else {
        notice_->setVisible(false);
        noticeText_->setText(QString());
    }
    body_->setCurrentWidget(review->items.empty() ? empty_ : static_cast<QWidget*>(scroll_));
    if (personal_ != nullptr && personal_->isChecked() != model_->includePersonalData()) {
        // Without the blocker, setChecked() would emit toggled and send the model's own value back
        // to it as if the user had clicked.
        const QSignalBlocker blocker(personal_);
        personal_->setChecked(model_->includePersonalData());
    }
    for (KeltoReviewItem* row : rows_) {
        // The row gets a pointer to a local object, good only for the length of this call.
        row->refresh(&*display);
    }
}

KeltoReviewMetric* KeltoReviewList::tile(KeltoDisposition disposition) const {
    return tiles_[indexOf(disposition)];
}

QString KeltoReviewList::noticeText() const {
    // isVisibleTo() asks whether the notice would show if the list did, so the answer is right
    // even while the list itself is hidden, where isVisible() would be false.
    return notice_->isVisibleTo(this) ? noticeText_->text() : QString();
}

std::string KeltoReviewList::noticeSymbol() const {
    return notice_->isVisibleTo(this) ? noticeSymbol_->symbol() : std::string();
}

bool KeltoReviewList::showsEmpty() const {
    return body_->currentWidget() == empty_;
}

QStringList KeltoReviewList::groupTitles() const {
    return groupTitles_;
}

} // namespace ostrel
