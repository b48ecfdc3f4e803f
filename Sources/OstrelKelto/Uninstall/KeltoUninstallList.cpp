/*
 * Builds the page of applications with its header bar, and the panel of inspection issues shown in
 * a popover. User input goes to the model, whose change signal leads back to refresh(), which
 * brings header, popover, visible page and rows in line with it. Rows are remembered by key and
 * not by number, so the current row can be found again after a reset or after a visit to the
 * details. The remembered places are taken before the rows or the page change and are used up
 * once.
 */
#include "Uninstall/KeltoUninstallList.hpp"

#include "Look/KeltoAppIcon.hpp"
#include "Look/KeltoButtonStyles.hpp"
#include "Look/KeltoMotion.hpp"
#include "Look/KeltoPalette.hpp"
#include "Look/KeltoSectionLook.hpp"
#include "Look/KeltoSectionTexts.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/RowList.hpp"
#include "OstrelUI/Symbols.hpp"
#include "Uninstall/KeltoApplicationAccess.hpp"
#include "Uninstall/KeltoApplicationDelegate.hpp"
#include "Uninstall/KeltoApplicationItems.hpp"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ostrel {

// MARK: - Issues panel

KeltoInventoryIssuesPanel::KeltoInventoryIssuesPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("inventoryIssues");
    setFixedSize(460, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(14);
    auto* heading = new KeltoLabel(QStringLiteral("Inspection issues"), primaryText(), this);
    heading->setFont(textFont(TextStyle::headline));
    layout->addWidget(heading);
    auto* note =
        new KeltoLabel(QStringLiteral("Related files stay protected until these identities can be checked."),
                       secondaryText(), this);
    note->setFont(textFont(TextStyle::callout));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget(scroll);
    holder->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(holder);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(18);
    // The stretch takes the spare height, so a short list stays at the top. It stays the last item
    // of the layout, which setIssues relies on.
    rows_->addStretch(1);
    scroll->setWidget(holder);
    holder->setAutoFillBackground(false); // the scroll area fills the widget it is given
    layout->addWidget(scroll, 1);
}

// Rebuilds the entries only when the issues differ in url, reason, order or number. An equal list
// returns early, so widgets and a text selection in a path survive the repeated calls from
// refresh().
void KeltoInventoryIssuesPanel::setIssues(const std::vector<KeltoInventoryIssue>& issues) {
    const bool same =
        issues.size() == issues_.size() &&
        std::equal(issues.begin(), issues.end(), issues_.begin(),
                   [](const auto& a, const auto& b) { return a.url == b.url && a.reason == b.reason; });
    if (same) {
        return;
    }
    issues_ = issues;
    // Removes from the front until just the stretch is left. takeAt hands over the layout item but
    // not its widget, so both are deleted here.
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const KeltoInventoryIssue& issue : issues_) {
        auto* entry = new QWidget;
        auto* column = new QVBoxLayout(entry);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* name =
            new KeltoLabel(QString::fromStdString(issue.url.lastPathComponent()), primaryText(), entry);
        name->setFont(systemFont(13, QFont::DemiBold));
        auto* reason = new KeltoLabel(QString::fromStdString(issue.reason), secondaryText(), entry);
        reason->setFont(systemFont(13));
        reason->setWordWrap(true);
        auto* path = new KeltoLabel(QString::fromStdString(issue.url.path()), secondaryText(), entry);
        path->setFont(systemFont(12));
        path->setWordWrap(true);
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(name);
        column->addWidget(reason);
        column->addWidget(path);
        // Inserting at a rising index keeps the order of the issues and puts each entry before the
        // stretch: with two issues they land at 0 and 1, and the stretch moves to 2. The layout
        // also gives the entry its parent.
        rows_->insertWidget(at++, entry);
    }
}

// MARK: - List

KeltoUninstallList::KeltoUninstallList(KeltoModel& model, KeltoIconCache* icons, QWidget* parent)
    : QWidget(parent), model_(model), search_(new QLineEdit(this)),
      sort_(keltoToolButton("arrow.up", QStringLiteral("Name"), this)), sortMenu_(new QMenu(this)),
      refresh_(keltoToolButton("arrow.clockwise", {}, this)), issues_(new QPushButton(this)),
      leftovers_(keltoToolButton("tray.full", QStringLiteral("Leftovers"), this)),
      choose_(keltoToolButton("folder", QStringLiteral("Choose App…"), this)),
      stack_(new QStackedWidget(this)),
      empty_(new KeltoUnavailableView(
          "app.badge", QStringLiteral("Choose an installed app"),
          QStringLiteral("Review the app and its related files before uninstalling."), this)),
      noResults_(new KeltoUnavailableView("magnifyingglass", {},
                                          QStringLiteral("Check the spelling or try a new search."), this)),
      list_(new RowList(this)), items_(new KeltoApplicationItems(this)),
      fades_(new KeltoSelectionFades(this)) {
    setObjectName("uninstallList");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 18, 18, 18);
    search_->setObjectName("uninstallSearch");
    search_->setPlaceholderText(QStringLiteral("Search apps"));
    search_->setClearButtonEnabled(true);
    header->addWidget(search_, 1);

    sort_->setObjectName("uninstallSort");
    sort_->setAccessibleName(QStringLiteral("Sort applications"));
    sortMenu_->setObjectName("uninstallSortMenu");
    sortMenu_->addSection(QStringLiteral("Sort applications"));
    // An action group is exclusive by default, so one order at most is checked at a time.
    auto* group = new QActionGroup(sortMenu_);
    for (KeltoApplicationSort order : allKeltoApplicationSorts) {
        QAction* action = sortMenu_->addAction(QString::fromUtf8(rawValue(order)));
        action->setCheckable(true);
        // refresh() compares this number with the model's order to decide which action is checked.
        action->setData(static_cast<int>(order));
        group->addAction(action);
        // Uses triggered and not toggled: setChecked in refresh() emits only toggled, so showing
        // the model's order never sets it again.
        connect(action, &QAction::triggered, this, [this, order] { model_.setApplicationSort(order); });
    }
    connect(sort_, &QAbstractButton::clicked, this,
            [this] { sortMenu_->popup(sort_->mapToGlobal(QPoint(0, sort_->height() + 4))); });
    header->addWidget(sort_);

    refresh_->setObjectName("uninstallRefresh");
    refresh_->setToolTip(QStringLiteral("Refresh applications"));
    refresh_->setAccessibleName(QStringLiteral("Refresh applications"));
    connect(refresh_, &QAbstractButton::clicked, this, [this] { model_.findApps(); });
    header->addWidget(refresh_);

    issues_->setObjectName("uninstallIssues");
    issues_->setIcon(symbolIcon("exclamationmark.circle"));
    connect(issues_, &QPushButton::clicked, this, &KeltoUninstallList::showIssues);
    header->addWidget(issues_);

    leftovers_->setObjectName("uninstallLeftovers");
    connect(leftovers_, &QAbstractButton::clicked, this, [this] { model_.findLeftovers(); });
    header->addWidget(leftovers_);
    choose_->setObjectName("uninstallChoose");
    connect(choose_, &QAbstractButton::clicked, this, [this] { model_.chooseApp(); });
    header->addWidget(choose_);
    layout->addLayout(header);

    empty_->setObjectName("uninstallEmpty");
    noResults_->setObjectName("uninstallNoResults");
    list_->setObjectName("uninstallApplications");
    list_->setModel(items_);
    list_->setAccessibleName(QStringLiteral("Applications"));
    // The delegate and the row descriptions get the same three callbacks, so both ways of using a
    // row end in the same methods of this class.
    KeltoApplicationRowActions actions;
    actions.toggle = [this](const KeltoApplication& app) { toggleApplication(app); };
    actions.open = [this](const KeltoApplication& app) { openApplication(app); };
    actions.toggleShortcuts = [this] { toggleShortcuts(); };
    list_->setItemDelegate(new KeltoApplicationDelegate(
        model_, *items_, icons != nullptr ? *icons : KeltoIconCache::shared(), *fades_, actions, list_));
    list_->setDescribe([this, actions](const QModelIndex& index, const QRect& rect) {
        return keltoApplicationRowFacts(model_, *items_, index, rect, actions);
    });
    list_->setUniformItemSizes(false);
    keltoSetUpRowList(list_);
    connect(items_, &KeltoApplicationItems::selectionChanged, fades_, &KeltoSelectionFades::change);
    connect(fades_, &KeltoSelectionFades::repaint, this, &KeltoUninstallList::repaintRow);
    // These two connections must come after setModel. Qt runs slots in the order they were
    // connected, so the view first does its own reset, which clears the current row, and findPlace
    // then sets it again.
    connect(items_, &QAbstractItemModel::modelAboutToBeReset, this, &KeltoUninstallList::keepPlace);
    connect(items_, &QAbstractItemModel::modelReset, this, &KeltoUninstallList::findPlace);
    stack_->addWidget(empty_);
    stack_->addWidget(noResults_);
    stack_->addWidget(list_);
    layout->addWidget(stack_, 1);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.setSearch(text); });
    connect(&model_, &KeltoModel::changed, this, &KeltoUninstallList::refresh);
    // Fills everything once by hand, since changed() comes only with a later change. It has to
    // stay last because it uses the widgets, the pages and the connections made above.
    refresh();
}

QWidget* KeltoUninstallList::content() const {
    return stack_->currentWidget();
}

void KeltoUninstallList::showIssues() {
    // popover_ turns null when the popover is deleted, so a second click while one still exists
    // does nothing.
    if (popover_ || model_.inventoryIssues().empty()) {
        return;
    }
    issuesPanel_ = new KeltoInventoryIssuesPanel;
    issuesPanel_->setIssues(model_.inventoryIssues());
    auto* popover = new Popover(issuesPanel_, this);
    popover->setObjectName("inventoryIssuesPopover");
    connect(popover, &Popover::closed, this, [this, popover] {
        // Clears the panel pointer at once, so refresh() stops filling a panel that is about to
        // go. deleteLater is needed because the popover is still emitting its signal here.
        if (popover_ == popover) {
            issuesPanel_ = nullptr;
            popover->deleteLater();
        }
    });
    popover_ = popover;
    popover->showFor(issues_);
}

void KeltoUninstallList::toggleApplication(const KeltoApplication& app) {
    if (!model_.working() && !app.isProtected()) {
        model_.toggleAppURL(app.url);
    }
}

// Notes the row and its focus before asking the model for the review, because the change of page
// that follows can move the focus away.
void KeltoUninstallList::openApplication(const KeltoApplication& app) {
    const QModelIndex current = list_->currentIndex();
    const int row = items_->applicationRow(app.id());
    // The focused control belongs to the current row. If row 5 is opened while row 2 is current,
    // the place gets the ring of the whole row instead.
    opened_ =
        Place{items_->rowKey(row), current.row() == row ? list_->focusedControl() : RowList::rowFocusRing,
              list_->hasFocus()};
    openedPath_ = app.url.path();
    model_.uninstall(app.url);
}

void KeltoUninstallList::toggleShortcuts() {
    items_->setShortcutsExpanded(model_, !items_->shortcutsExpanded());
}

// Looks the row up anew for each repaint, as a fade can outlast its row or the row can have moved.
// A key without a row is ignored.
void KeltoUninstallList::repaintRow(const std::string& key) {
    const int row = items_->applicationRow(key);
    if (row >= 0) {
        list_->viewport()->update(list_->visualRect(items_->index(row)));
    }
}

// Runs while the old rows are still there, the last moment at which the current row number can be
// turned into a key. Without a current row no place is kept, not even an older one.
void KeltoUninstallList::keepPlace() {
    const QModelIndex current = list_->currentIndex();
    place_.reset();
    if (current.isValid()) {
        place_ = Place{items_->rowKey(current.row()), list_->focusedControl(), list_->hasFocus()};
    }
}

void KeltoUninstallList::findPlace() {
    if (!place_) {
        return;
    }
    const Place place = *place_;
    // Used up before the lookup, so a row that has vanished is not sought again after a later
    // reset.
    place_.reset();
    // The same key can have another number now: a row at 3 may be at 1 once a search hides two
    // rows above it.
    const int row = items_->rowWithKey(place.key);
    if (row >= 0) {
        list_->setCurrentIndex(items_->index(row));
        list_->setFocusedControl(place.control);
    }
}

// Spontaneous events come from the window system, for instance when a minimized window is
// restored, and do not mean a return from the details.
void KeltoUninstallList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || !opened_) {
        return;
    }
    // Back from the details this list opened: the row that opened them, as the focus left it.
    const Place opened = *opened_;
    opened_.reset();
    const int row = items_->rowWithKey(opened.key);
    if (row < 0) {
        return;
    }
    if (list_->currentIndex().row() != row) {
        list_->setCurrentIndex(items_->index(row));
    }
    list_->setFocusedControl(opened.control);
    // Takes the focus only if the list had it when the details were opened and is the page on
    // show; otherwise just the row and control are restored.
    if (opened.focused && stack_->currentWidget() == list_) {
        // The reason that keeps the control and the ring as they were, as for a window activated
        // again.
        list_->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void KeltoUninstallList::refresh() {
    // The return place is dropped when another section is shown or a different bundle is
    // inspected. With no inspected bundle it is kept, since that is also the state after leaving
    // the details.
    if (opened_ && (model_.section() != KeltoSection::uninstall ||
                    (model_.inspectedURL() && model_.inspectedURL()->path() != openedPath_))) {
        opened_.reset(); // another place to be now
    }
    // While the user types, the texts already match and the field is left alone, as setText would
    // move the cursor to the end. The blocker keeps a text coming from the model from being sent
    // back to it.
    if (search_->text() != model_.search()) {
        const QSignalBlocker quiet(search_);
        search_->setText(model_.search());
    }
    const KeltoApplicationSort order = model_.applicationSort();
    sort_->setText(keltoSortShortLabel(order));
    if (auto* style = static_cast<KeltoToolStyle*>(KeltoButtonPainter::of(sort_))) {
        style->setSymbol(std::string(keltoSortSymbol(order)));
    }
    sort_->setToolTip(keltoSortToolTip(order));
    sort_->setAccessibleDescription(QString::fromUtf8(rawValue(order)));
    sort_->updateGeometry();
    for (QAction* action : sortMenu_->actions()) {
        // Skips the section title, which has no data and would read as order 0.
        if (action->isCheckable()) {
            action->setChecked(action->data().toInt() == static_cast<int>(order));
        }
    }

    const std::vector<KeltoInventoryIssue>& issues = model_.inventoryIssues();
    issues_->setVisible(!issues.empty());
    issues_->setText(keltoIssuesButtonText(issues.size()));
    if (popover_) {
        // An open popover follows the model: it closes when the last issue is gone and is
        // otherwise refilled.
        if (issues.empty()) {
            popover_->close();
        } else if (issuesPanel_ != nullptr) {
            issuesPanel_->setIssues(issues);
        }
    }

    // Takes the full lists and the search text, not the filtered rows, so nothing found and
    // nothing matching can be told apart.
    switch (keltoUninstallContent(model_.applications(), model_.shortcuts(), model_.search())) {
    case KeltoUninstallContent::chooseApp:
        stack_->setCurrentWidget(empty_);
        break;
    case KeltoUninstallContent::noResults:
        noResults_->setTitle(QStringLiteral("No Results for “") + model_.search() + QStringLiteral("”"));
        stack_->setCurrentWidget(noResults_);
        break;
    case KeltoUninstallContent::list:
        stack_->setCurrentWidget(list_);
        break;
    }
    // Runs whichever page is shown, so the rows are current when the list appears. If the rows are
    // reset, keepPlace and findPlace run within this call.
    items_->sync(model_);
}

} // namespace ostrel
