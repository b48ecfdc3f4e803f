#pragma once

#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelUI/Popover.hpp"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QListView;
class QToolButton;
class QMenu;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace ostrel {

class KeltoApplicationItems;
class KeltoIconCache;
class KeltoLabel;
class KeltoUnavailableView;

/// The problems of the last inventory walk, for the issues popover: 460 by 360.
class KeltoInventoryIssuesPanel final : public QWidget {
    Q_OBJECT
public:
    explicit KeltoInventoryIssuesPanel(QWidget* parent = nullptr);
    void setIssues(const std::vector<KeltoInventoryIssue>& issues);
    const std::vector<KeltoInventoryIssue>& issues() const { return issues_; }

private:
    std::vector<KeltoInventoryIssue> issues_;
    QVBoxLayout* rows_;
};

/// The home of the Uninstall section: a header bar (search, order, refresh, inventory issues,
/// leftovers, choose an application) over the installed applications and game shortcuts, or the
/// placeholder for nothing found or nothing matching.
///
/// Follows the model's `changed()`; rows are keyed by path and updated in place.
class KeltoUninstallList final : public QWidget {
    Q_OBJECT
public:
    /// `icons` draws the application icons; the shared cache by default.
    explicit KeltoUninstallList(KeltoModel& model, KeltoIconCache* icons = nullptr,
                                QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QToolButton* sortButton() const { return sort_; }
    QMenu* sortMenu() const { return sortMenu_; }
    QPushButton* issuesButton() const { return issues_; }
    /// The issues popover while it is open.
    Popover* issuesPopover() const { return popover_; }
    KeltoInventoryIssuesPanel* issuesPanel() const { return issuesPanel_; }
    QListView* list() const { return list_; }
    KeltoApplicationItems& items() const { return *items_; }
    /// The widget shown below the header.
    QWidget* content() const;

    /// Opens the issues popover (the issues button does the same).
    void showIssues();

private:
    void refresh();

    KeltoModel& model_;
    QLineEdit* search_;
    QToolButton* sort_;
    QMenu* sortMenu_;
    QToolButton* refresh_;
    QPushButton* issues_;
    QToolButton* leftovers_;
    QToolButton* choose_;
    QStackedWidget* stack_;
    KeltoUnavailableView* empty_;
    KeltoUnavailableView* noResults_;
    QListView* list_;
    KeltoApplicationItems* items_;
    KeltoInventoryIssuesPanel* issuesPanel_ = nullptr;
    QPointer<Popover> popover_;
};

} // namespace ostrel
