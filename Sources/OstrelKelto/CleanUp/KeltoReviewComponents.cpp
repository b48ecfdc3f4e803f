/*
 * Builds the widgets a review is shown with, the summary tile, the row and the details panel,
 * along with the texts they share. Constructors lay out the labels once; after that setValues()
 * and refresh() write only texts and states that differ, and tell assistive technology just about
 * those. A row keeps no selection of its own: a click on its checkbox goes to the model, and
 * refresh() brings the model's state back with the checkbox's signals blocked, so the two don't
 * feed each other. Row size and tag labels start empty, so a new row needs a refresh() before it
 * is complete.
 */
#include "CleanUp/KeltoReviewComponents.hpp"

#include "CleanUp/KeltoReviewAccessibility.hpp"
#include "CleanUp/KeltoSelectablePath.hpp"
#include "Look/KeltoAppIcon.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoPalette.hpp"
#include "OstrelDesktop/FileViewer.hpp"
#include "OstrelDesktop/QtPaths.hpp"
#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelUI/ElidedLabel.hpp"
#include "OstrelUI/FocusRing.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/SymbolLabel.hpp"

#include <QAccessible>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ostrel {
namespace {

/// The width every size text fits in at `font`: the widest count and the two sentences that stand
/// in for one. A fixed width lets a new size repaint its label without laying out the list again.
int sizeTextWidth(const QFont& font) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& sample : {QStringLiteral("≥ 999.99 GB"), QStringLiteral("Size unavailable"),
                                  QStringLiteral("Calculating…")}) {
        widest = std::max(widest, metrics.horizontalAdvance(sample));
    }
    // The widest sample decides, plus a little slack: advances of 70, 96 and 80 pixels give 100.
    return widest + 4;
}

QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

void paintSurface(QPainter& painter, QWidget* widget, double radius) {
    // Antialiasing stays on for the caller's painter, so a focus ring drawn afterwards is smooth
    // as well.
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget->rect()), radius, radius);
    // The colour is resolved against the widget at each paint, not stored.
    painter.fillPath(shape, KeltoPalette::surface().resolve(widget));
}

/// Tells assistive technology that a widget's state or texts changed, when one is listening.
void announce(QWidget* widget, QAccessible::Event change) {
    if (QAccessible::isActive()) {
        QAccessibleEvent event(widget, change);
        QAccessible::updateAccessibility(&event);
    }
}

void announceChecked(QWidget* widget) {
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // In a state change event a set flag means "this flag changed", not its new value; the
        // listener then asks state() whether the row is checked.
        changed.checked = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

// The views point at string literals, so they stay valid for the whole run.
struct CategoryDisplay {
    KeltoCategory category;
    std::string_view title;
    std::string_view symbol;
};

// Order matters for one entry: displayOf() falls back to index 1, so the cache entry has to stay
// second.
constexpr CategoryDisplay categoryDisplays[] = {
    {KeltoCategory::application, "Application", "app"},
    {KeltoCategory::cache, "Cache", "internaldrive"},
    {KeltoCategory::log, "Logs", "doc.text"},
    {KeltoCategory::preferences, "Settings", "slider.horizontal.3"},
    {KeltoCategory::savedState, "Window state", "macwindow"},
    {KeltoCategory::developer, "Build & dependencies", "hammer"},
    {KeltoCategory::retained, "Related files", "folder.badge.questionmark"},
    {KeltoCategory::support, "App files", "folder"},
    {KeltoCategory::container, "App sandbox", "shippingbox"},
    {KeltoCategory::groupContainer, "Shared app data", "person.2"},
    {KeltoCategory::webData, "Web data", "globe"},
    {KeltoCategory::cookie, "Sign-in cookies", "key"},
    {KeltoCategory::scripts, "App scripts", "terminal"},
    {KeltoCategory::launchAgent, "Background service", "gearshape.2"},
};

const CategoryDisplay& displayOf(KeltoCategory category) {
    for (const CategoryDisplay& display : categoryDisplays) {
        if (display.category == category) {
            return display;
        }
    }
    // A category without an entry is shown as a cache instead of failing.
    return categoryDisplays[1];
}

QString lastComponent(const Url& url) {
    return displayName(url);
}

} // namespace

// Names both the details button and the panel it opens, for example "Details for Cache,
// com.example.editor".
QString keltoDetailsName(const KeltoCandidate& item) {
    return QStringLiteral("Details for ") + text(keltoTitle(item.category)) + QStringLiteral(", ") +
           lastComponent(item.url);
}

std::string_view keltoTitle(KeltoCategory category) {
    return displayOf(category).title;
}

std::string_view keltoSymbol(KeltoCategory category) {
    return displayOf(category).symbol;
}

// Turns the long reason into one short line for the row. The first match wins, so the order of the
// tests is the priority: a shared item whose reason also says "Close this app" still reads "Shared
// with other apps". The text tests depend on the wording of item.reason; if that wording changes,
// they fall through to the general sentence at the end.
QString keltoKeptReason(const KeltoCandidate& item) {
    const std::string& reason = item.reason;
    auto contains = [&reason](std::string_view part) { return reason.find(part) != std::string::npos; };
    if (item.ownership == KeltoOwnership::shared) {
        return QStringLiteral("Shared with other apps");
    }
    if (item.ownership == KeltoOwnership::uncertain) {
        return QStringLiteral("App ownership could not be confirmed");
    }
    // Comes before the category test, so that a container kept for this reason tells the user what
    // to do instead of just "Protected app data".
    if (contains("Close this app")) {
        return QStringLiteral("Close the app, then review again");
    }
    switch (item.category) {
    case KeltoCategory::retained:
    case KeltoCategory::container:
    case KeltoCategory::scripts:
    case KeltoCategory::launchAgent:
        return QStringLiteral("Protected app data");
    // The other categories are decided by the reason text below.
    default:
        break;
    }
    if (contains("Protected files")) {
        return QStringLiteral("May contain models, recordings or credentials");
    }
    if (contains("signature")) {
        return QStringLiteral("App signature could not be verified");
    }
    if (contains("same identifier")) {
        return QStringLiteral("Another app uses the same identity");
    }
    if (contains("process")) {
        return QStringLiteral("Project is in use");
    }
    // This test folds case on both sides by the default locale's rules, whereas contains() is
    // case-sensitive.
    const QLocale locale;
    if (locale.toLower(QString::fromStdString(reason))
            .contains(locale.toLower(QStringLiteral("incomplete")))) {
        return QStringLiteral("Analysis could not be completed");
    }
    if (contains("Overlapping paths")) {
        return QStringLiteral("Overlaps other listed data · kept");
    }
    return QStringLiteral("Kept for safety · see details");
}

// Only exactly one is singular: 0 gives "0 items", 1 gives "1 item".
QString keltoItemCount(std::size_t count) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("item")
                                                             : QStringLiteral("items"));
}

// The leading dot sets the count apart from the title it stands beside in a tile.
QString keltoItemCountText(std::size_t count) {
    return QStringLiteral("· ") + keltoItemCount(count);
}

QString keltoItemSizeText(const KeltoCandidate& item, const KeltoReviewDisplay* display,
                          const std::set<Url>& pending) {
    // Without a display there is no figure to look up, so the size counts as unknown.
    const KeltoSizeEstimate size = display != nullptr ? display->size(item) : KeltoSizeEstimate::unknown();
    // "Calculating…" stands in only while there is no byte figure; a figure already known stays
    // visible even if the item is still pending.
    if (pending.count(item.url) > 0 && !size.bytes()) {
        return QStringLiteral("Calculating…");
    }
    return keltoSizeText(size);
}

QString keltoAssociationText(const KeltoCandidate& item) {
    QString group;
    // There is no default case, so compilers that check switches over enums can point out a group
    // added later.
    switch (item.group()) {
    case KeltoReviewGroup::exclusive:
        group = QStringLiteral("Exclusive");
        break;
    case KeltoReviewGroup::personalData:
        group = QStringLiteral("Personal Data");
        break;
    case KeltoReviewGroup::shared:
        group = QStringLiteral("Shared");
        break;
    case KeltoReviewGroup::uncertain:
        group = QStringLiteral("Uncertain");
        break;
    }
    return QStringLiteral("Association: ") + group;
}

// MARK: Metric

KeltoReviewMetric::KeltoReviewMetric(const QString& title, std::string_view symbol, ThemeColor color,
                                     QWidget* parent)
    : QWidget(parent), title_(title) {
    // Called here and in the row's constructor, so it doesn't matter which of the two is built
    // first.
    keltoInstallReviewAccessibility();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    row->addWidget(new SymbolLabel(std::string(symbol), 17, color, this), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout();
    column->setSpacing(5);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    auto* titleLabel = ElidedLabel::create(title, systemFont(12, QFont::Medium), secondaryText(), this);
    titleRow->addWidget(titleLabel);
    countLabel_ = ElidedLabel::create(QString(), systemFont(11), secondaryText(), this);
    countLabel_->setObjectName(QStringLiteral("metricCount"));
    titleRow->addWidget(countLabel_, 1);
    column->addLayout(titleRow);
    size_ = ElidedLabel::create(QString(), monospacedDigits(systemFont(18, QFont::DemiBold)), primaryText(),
                                this);
    size_->setObjectName(QStringLiteral("metricSize"));
    // The width is measured in the label's own font, so this has to follow its creation.
    size_->setFixedSize(sizeTextWidth(size_->font()), QFontMetrics(size_->font()).lineSpacing());
    column->addWidget(size_);
    row->addLayout(column, 1);
    setAccessibleDescription(QStringLiteral("Logical file size, not reclaimed disk space. A lower bound or "
                                            "unavailable size is shown when analysis is incomplete."));
    // Gives the tile its first texts. It must come last, because setValues() compares against both
    // labels.
    setValues(0, KeltoSizeEstimate(0, true));
}

void KeltoReviewMetric::setValues(std::size_t count, const KeltoSizeEstimate& size) {
    count_ = count;
    const QString countText = keltoItemCountText(count);
    const QString sizeText = keltoSizeText(size);
    // Compares the formatted texts, not the numbers: two sizes that both read "12 KB" cause no
    // repaint and no announcement.
    if (countLabel_->text() == countText && size_->text() == sizeText) {
        return;
    }
    countLabel_->setText(countText);
    size_->setText(sizeText);
    announce(this, QAccessible::NameChanged); // the name holds the numbers
}

QString KeltoReviewMetric::countText() const {
    return countLabel_->text();
}

QString KeltoReviewMetric::sizeText() const {
    return size_->text();
}

void KeltoReviewMetric::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSurface(painter, this, 16);
}

// MARK: Row

KeltoReviewItem::KeltoReviewItem(KeltoModel* model, KeltoCandidate item, Options options, QWidget* parent)
    : QWidget(parent), model_(model), item_(std::move(item)), options_(std::move(options)) {
    // The factory must be in place before assistive technology first asks about this row, or Qt
    // would answer with a generic interface.
    keltoInstallReviewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setDrawsOwnFocusRing(this); // inside its rounded shape, where the list has room for it
    // Reads item_, not the parameter, which was moved from in the initialiser list.
    const QString title = text(keltoTitle(item_.category));
    const QString fileName = lastComponent(item_.url);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);

    // 1. Selection.
    if (item_.selectable) {
        // Only a selectable item gets a checkbox. Other code takes its absence to mean a kept row:
        // the accessible role, the toggle action, the Space key and refresh().
        checkbox_ = new QCheckBox(this);
        checkbox_->setObjectName(QStringLiteral("itemCheckbox"));
        // title is qualified because the local QString of the same name hides the function here.
        const QString name = QStringLiteral("Select ") + text(ostrel::title(item_.category)) +
                             QStringLiteral(" for ") + QString::fromStdString(item_.appName);
        checkbox_->setAccessibleName(name);
        checkbox_->setToolTip(name);
        checkbox_->setFixedWidth(18);
        // The row takes the focus for its checkbox; a click on the box focuses the row.
        checkbox_->setFocusPolicy(Qt::NoFocus);
        // The signal fires for any change of the box, by click or by code, which is why refresh()
        // blocks it when it copies the model's state.
        connect(checkbox_, &QCheckBox::toggled, this, [this](bool checked) {
            model_->setItemSelected(item_.id, checked);
            announceChecked(this);
        });
        row->addWidget(checkbox_);
    } else {
        auto* lock = new SymbolLabel("lock", 12, secondaryText(), this);
        lock->setObjectName(QStringLiteral("itemLock"));
        lock->setAccessibleName(QStringLiteral("Kept"));
        // As wide as the checkbox, so kept and selectable rows line up.
        lock->setFixedWidth(18);
        row->addWidget(lock);
    }

    // 2. Icon.
    if (item_.category == KeltoCategory::application) {
        auto* icon = new KeltoAppIcon(item_.url, 24, this);
        row->addWidget(icon);
    } else {
        auto* symbol = new SymbolLabel(std::string(keltoSymbol(item_.category)), 18,
                                       item_.selectable ? KeltoPalette::accent() : secondaryText(), this);
        // The same 24 as given to the app icon, to keep the texts of both kinds of row in one
        // column.
        symbol->setFixedWidth(24);
        row->addWidget(symbol);
    }

    // 3. Texts.
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* titleLabel = ElidedLabel::create(title, systemFont(13, QFont::Medium), primaryText(), this);
    // Maximum lets the label shrink and elide but not grow past its text, so the app name and tag
    // follow right after the title and the stretch below takes the rest.
    titleLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    titleRow->addWidget(titleLabel);
    if (options_.showAppName) {
        appName_ =
            ElidedLabel::create(QString::fromStdString(item_.appName), systemFont(12), secondaryText(), this);
        appName_->setObjectName(QStringLiteral("itemAppName"));
        appName_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        titleRow->addWidget(appName_);
    }
    // A kept row gets no tag even if it holds personal data, as there is nothing to opt into. The
    // text is left to refresh(), since it depends on the personal-data switch.
    if (item_.needsPersonalConsent() && item_.selectable) {
        tag_ = ElidedLabel::create(QString(), systemFont(11, QFont::Medium), KeltoPalette::warning(), this);
        tag_->setObjectName(QStringLiteral("itemTag"));
        tag_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        titleRow->addWidget(tag_);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* name = ElidedLabel::create(fileName, systemFont(12), secondaryText(), this);
    name->setObjectName(QStringLiteral("itemFileName"));
    // The row shows only the last part of the path; the tooltip gives all of it.
    name->setToolTip(displayPath(item_.url));
    texts->addWidget(name);
    // Compact rows leave the reason out, and reasonText() is then empty.
    if (!item_.selectable && !options_.compact) {
        reason_ = ElidedLabel::create(keltoKeptReason(item_), systemFont(12), secondaryText(), this);
        reason_->setObjectName(QStringLiteral("itemReason"));
        texts->addWidget(reason_);
    }
    row->addLayout(texts, 1);
    row->addSpacing(8);

    // 5. Size.
    auto* sizes = new QVBoxLayout();
    sizes->setSpacing(4);
    // Stays empty until refresh() writes the size.
    size_ =
        ElidedLabel::create(QString(), monospacedDigits(systemFont(12, QFont::Medium)), primaryText(), this);
    size_->setObjectName(QStringLiteral("itemSize"));
    size_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    size_->setFixedSize(sizeTextWidth(size_->font()), QFontMetrics(size_->font()).lineSpacing());
    sizes->addWidget(size_, 0, Qt::AlignRight);
    // A kept group container repeats its file name under the size. It is elided in the middle, so
    // that both the start and the end of a long identifier remain readable.
    if (!item_.selectable && item_.category == KeltoCategory::groupContainer) {
        auto* group = ElidedLabel::create(fileName, systemFont(11), secondaryText(), this);
        group->setObjectName(QStringLiteral("itemGroup"));
        group->setElideMode(Qt::ElideMiddle);
        group->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        group->setMaximumWidth(175);
        sizes->addWidget(group, 0, Qt::AlignRight);
    }
    row->addLayout(sizes);

    // 6. Details.
    details_ = new QToolButton(this);
    details_->setObjectName(QStringLiteral("itemDetails"));
    KeltoToolStyle::apply(details_, false, "info.circle");
    details_->setToolTip(QStringLiteral("Details and location"));
    details_->setAccessibleName(keltoDetailsName(item_));
    connect(details_, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a row without the option has a button
        // that does nothing.
        if (options_.showDetails) {
            options_.showDetails();
        }
    });
    row->addWidget(details_);
}

// Brings the row in line with the model. It can be called as often as needed: each label and state
// is compared first, so an unchanged row is neither repainted nor announced.
void KeltoReviewItem::refresh(const KeltoReviewDisplay* display) {
    const bool include = model_->includePersonalData();
    if (checkbox_ != nullptr) {
        const bool checked = model_->selected().count(item_.id) > 0;
        if (checkbox_->isChecked() != checked) {
            // Without the blocker, toggled would write the value just read from the model back
            // into it. Blocking also silences the handler's announcement, so it is made by hand
            // below.
            const QSignalBlocker blocker(checkbox_);
            checkbox_->setChecked(checked);
            announceChecked(this);
        }
        // Personal data needs the switch as well: with consent needed and the switch off the box
        // is disabled; with the switch on, only selectionEnabled decides.
        const bool enabled = options_.selectionEnabled && !(item_.needsPersonalConsent() && !include);
        if (checkbox_->isEnabled() != enabled) {
            checkbox_->setEnabled(enabled);
        }
    }
    bool described = false;
    if (tag_ != nullptr) {
        const QString tag = include ? QStringLiteral("Choose to include") : QStringLiteral("Optional");
        if (tag_->text() != tag) {
            tag_->setText(tag);
            described = true;
        }
    }
    const QString size = keltoItemSizeText(item_, display, model_->pendingSizes());
    if (size_->text() != size) {
        size_->setText(size);
        described = true;
    }
    // One announcement covers the tag and the size, since both are parts of the same description.
    if (described) {
        announce(this, QAccessible::DescriptionChanged);
    }
}

QString KeltoReviewItem::sizeText() const {
    return size_->text();
}

QString KeltoReviewItem::tagText() const {
    // The tag and reason labels exist only on some rows; an empty string stands for "not shown",
    // and the accessible description skips it.
    return tag_ != nullptr ? tag_->text() : QString();
}

QString KeltoReviewItem::reasonText() const {
    return reason_ != nullptr ? reason_->text() : QString();
}

bool KeltoReviewItem::showsAppName() const {
    return appName_ != nullptr;
}

bool KeltoReviewItem::showsFocusRing() const {
    // Focus alone is not enough: a row focused by a mouse click shows no ring, because
    // focusInEvent() clears the keyboard mark.
    return hasFocus() && showsKeyboardFocus(this);
}

void KeltoReviewItem::paintEvent(QPaintEvent*) {
    constexpr double radius = 12;
    QPainter painter(this);
    paintSurface(painter, this, radius);
    if (showsFocusRing()) {
        // Inside the row's own shape, as a widget paints only within its rectangle.
        const double inset = focusRingWidth;
        // The corner radius shrinks with the inset, so the ring runs parallel to the surface's
        // edge: an inset of 2 would turn 12 into 10.
        drawFocusRing(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius - inset, this);
    }
}

void KeltoReviewItem::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out, so Enter on the number pad counts as a plain key, while
    // Ctrl+Space does not.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain) {
        // The base class ignores the event, which lets it travel on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
        // A kept row, or one whose checkbox is off limits, takes the key and does nothing.
        if (!event->isAutoRepeat() && checkbox_ != nullptr && checkbox_->isEnabled()) {
            // click() fires toggled, which carries the choice to the model. Auto-repeat is
            // excluded above so that holding Space doesn't flip the box back and forth.
            checkbox_->click();
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The details button passes these on; a tool button only answers Space by itself.
        if (details_->hasFocus() && !event->isAutoRepeat()) {
            details_->click();
        } else {
            // With the focus on the row itself, Return is left to the parent.
            event->ignore();
        }
        break;
    case Qt::Key_Right:
        if (hasFocus()) {
            // The Tab reason marks this as a keyboard move, the same reason focusInEvent() looks
            // for in rows.
            details_->setFocus(Qt::TabFocusReason);
        } else {
            // The focus is already on the details button, which passed the key up, so there is
            // nowhere further to go within the row.
            event->ignore();
        }
        break;
    default:
        QWidget::keyPressEvent(event);
        break;
    }
}

// Notes whether the focus came by keyboard or mouse. The mark is set before update(), so the
// repaint already draws the right ring.
void KeltoReviewItem::focusInEvent(QFocusEvent* event) {
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        markKeyboardFocus(this, true); // also when the arrow keys move the focus to this row
        break;
    case Qt::MouseFocusReason:
        markKeyboardFocus(this, false);
        break;
    default: // back from a popup or another window: as it was
        break;
    }
    QWidget::focusInEvent(event);
    update();
}

void KeltoReviewItem::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Repaints to take the ring away, as paintEvent() draws it only while the row has focus.
    update();
}

// MARK: Details

KeltoItemDetails::KeltoItemDetails(const KeltoCandidate& item, std::shared_ptr<FileViewer> viewer,
                                   QWidget* parent)
    : QScrollArea(parent), item_(item), viewer_(std::move(viewer)) {
    setObjectName(QStringLiteral("itemDetailsPanel"));
    // A popover that shows the panel is heard by the name of the button that opens it.
    setAccessibleName(keltoDetailsName(item_));
    setFixedSize(420, 340);
    // The content follows the viewport's width; with the horizontal bar switched off, long lines
    // have to wrap or elide within it.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    // Both helpers make their labels direct children of content; texts() looks only there and
    // would miss a label placed inside another widget.
    auto symbolLine = [content](std::string_view symbol, const QString& value, const QFont& font,
                                const ThemeColor& tint) {
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        // The symbol is sized from the line height, a little smaller: a font 18 pixels high gives
        // a 16 pixel symbol.
        line->addWidget(new SymbolLabel(std::string(symbol), QFontMetrics(font).height() - 2, tint, content));
        auto* text = ElidedLabel::create(value, font, primaryText(), content);
        text->setObjectName(QStringLiteral("detailText"));
        text->setMaxLines(4);
        line->addWidget(text, 1);
        return line;
    };
    auto wrapped = [content](const QString& value, const QFont& font, bool secondary) {
        auto* text = ElidedLabel::create(value, font, secondary ? secondaryText() : primaryText(), content);
        text->setObjectName(QStringLiteral("detailText"));
        // Far more lines than the 4 of a symbol line, because reasons and evidence can be long.
        text->setMaxLines(40);
        return text;
    };

    column->addLayout(symbolLine(keltoSymbol(item_.category), text(keltoTitle(item_.category)),
                                 textFont(TextStyle::headline), primaryText()));
    // The full reason, where the row shows only the short form from keltoKeptReason().
    column->addWidget(wrapped(QString::fromStdString(item_.reason), textFont(TextStyle::callout), false));
    if (item_.selectable) {
        column->addLayout(symbolLine("checkmark.circle", QStringLiteral("Available to select"),
                                     textFont(TextStyle::body), KeltoPalette::accent()));
    } else {
        column->addLayout(symbolLine("lock.shield", QStringLiteral("Will be kept"), textFont(TextStyle::body),
                                     secondaryText()));
    }
    column->addWidget(wrapped(keltoAssociationText(item_), systemFont(12), true));
    for (const std::string& evidence : item_.evidence) {
        column->addWidget(wrapped(QString::fromStdString(evidence), systemFont(12), true));
    }
    // The line is left out altogether when no apps are related, so no bare label appears.
    if (!item_.relatedApps.empty()) {
        QStringList names;
        for (const std::string& name : item_.relatedApps) {
            names << QString::fromStdString(name);
        }
        column->addWidget(wrapped(QStringLiteral("Associated apps: ") + names.join(QStringLiteral(", ")),
                                  systemFont(12), false));
    }
    QFont mono = systemFont(12);
    mono.setFamily(QStringLiteral("monospace"));
    // The hint steers Qt to another fixed-width font if no family called "monospace" is found.
    mono.setStyleHint(QFont::Monospace);
    auto* path = new KeltoSelectablePath(displayPath(item_.url), mono, content);
    column->addWidget(path);
    auto* reveal = new QToolButton(content);
    reveal->setObjectName(QStringLiteral("detailReveal"));
    reveal->setText(QStringLiteral("Show in Finder"));
    reveal->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    KeltoToolStyle::apply(reveal, false, "folder");
    connect(reveal, &QToolButton::clicked, this, [this] {
        // The viewer may be null; the button is still shown but then does nothing.
        if (viewer_) {
            viewer_->reveal(item_.url);
        }
    });
    column->addWidget(reveal, 0, Qt::AlignLeft);
    // Takes up the spare height, so short details stay at the top instead of spreading out.
    column->addStretch(1);
    // The scroll area takes ownership of content here.
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    // Repeated on purpose: setWidget() turns background filling on for the widget it is given, so
    // the earlier call alone would be undone.
    content->setAutoFillBackground(false);
}

// Lists the shown texts in the order their widgets were created, which matches the order on the
// panel. Only labels and the path count; layouts, symbols and the reveal button are passed over.
QStringList KeltoItemDetails::texts() const {
    QStringList result;
    for (const QObject* child : widget()->children()) {
        if (const auto* text = qobject_cast<const ElidedLabel*>(child)) {
            result << text->text();
        } else if (const auto* path = qobject_cast<const KeltoSelectablePath*>(child)) {
            result << path->toPlainText();
        }
    }
    return result;
}

} // namespace ostrel
