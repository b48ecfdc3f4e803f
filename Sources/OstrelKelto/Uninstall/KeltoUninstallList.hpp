#pragma once

#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelUI/Popover.hpp"
#include "OstrelUI/RowList.hpp"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

class QLineEdit;
class QToolButton;
class QMenu;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace ostrel {

class KeltoApplicationItems;
class KeltoIconCache;
class KeltoLabel;
class KeltoSelectionFades;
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
/// Follows the model's `changed()`; rows are keyed by path and updated in place. The list is a
/// row list: the keyboard walks the rows and their controls and a screen reader hears them. The
/// keyboard's place survives rows that are replaced, and when the list comes back from the details
/// it opened, the focus comes back to that application's row as it left it.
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
    RowList* list() const { return list_; }
    KeltoApplicationItems& items() const { return *items_; }
    KeltoSelectionFades& fades() const { return *fades_; }
    /// The widget shown below the header.
    QWidget* content() const;

    /// Opens the issues popover (the issues button does the same).
    void showIssues();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void toggleApplication(const KeltoApplication& app);
    void openApplication(const KeltoApplication& app);
    void toggleShortcuts();
    void repaintRow(const std::string& key);
    void keepPlace();
    void findPlace();

    /// Where the keyboard was: a row by key, its focused control, and whether the list had the focus.
    struct Place {
        std::string key;
        int control = RowList::rowFocusRing;
        bool focused = false;
    };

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
    RowList* list_;
    KeltoApplicationItems* items_;
    KeltoSelectionFades* fades_;
    /// The place to find again after the rows are replaced.
    std::optional<Place> place_;
    /// The row whose details the list opened, while the focus is to come back to it.
    std::optional<Place> opened_;
    std::string openedPath_;
    KeltoInventoryIssuesPanel* issuesPanel_ = nullptr;
    QPointer<Popover> popover_;
};

} // namespace ostrel
