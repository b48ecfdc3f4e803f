#pragma once

#include "OstrelKeltoCore/KeltoTypes.hpp"
#include "OstrelUI/Popover.hpp"
#include "Root/KeltoRootRules.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QStackedWidget;
class QToolButton;
class QLabel;

namespace ostrel {

class KeltoSectionButton;

class ElidedLabel;
class FileViewer;
class KeltoActionBar;
class KeltoAppIcon;
class KeltoCleanupHome;
class KeltoModel;
class KeltoProgressPanel;
class KeltoReviewList;
class StorageExplorer;

/// The main window's content: the sidebar of sections and, beside it, the Disk Map explorer or the
/// section panel (header, the panel the model's state calls for, the status line and the action
/// bar). It also owns the confirmation dialogs, the item-details popover and the drop target for
/// one application bundle. Everything it shows comes from the model; it keeps only presentation
/// state. Built once; every change of the model updates it in place.
class KeltoRoot final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        /// Opens the settings window; nothing happens without it.
        std::function<void()> showSettings;
        /// Reveals items for "Show in Finder"; the desktop's file manager by default.
        std::shared_ptr<FileViewer> fileViewer;
    };

    KeltoRoot(KeltoModel* model, Options options, QWidget* parent = nullptr);
    ~KeltoRoot() override;

    /// Applies the "appearance" preference: "light", "dark", anything else the system's.
    void setAppearance(const QString& appearance);
    const QString& appearance() const { return appearance_; }

    /// Brings every part up to date with the model.
    void refresh();

    // Presentation state, read and set by the section views.
    bool helpShown() const;
    void toggleHelp();
    bool confirmTrashShown() const { return confirmTrash_; }
    void openTrashDialog();
    bool confirmUninstallShown() const { return confirmUninstall_; }
    void openUninstallDialog();
    const std::optional<KeltoRecord>& restoreRecord() const { return restore_; }
    /// Asks whether to restore a journal record (the History view calls it).
    void askRestore(const KeltoRecord& record);
    const std::optional<KeltoCandidate>& itemDetails() const { return itemDetails_; }
    void showItemDetails(const KeltoCandidate& item);
    bool inventoryDetails() const { return inventoryDetails_; }
    void setInventoryDetails(bool shown) { inventoryDetails_ = shown; }
    std::set<std::string>& expandedHistoryPaths() { return expandedHistoryPaths_; }

    // Parts, for tests.
    KeltoPanel panel() const { return panel_; }
    bool showsExplorer() const;
    QToolButton* sectionButton(KeltoSection section) const;
    QToolButton* settingsButton() const { return settings_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* helpButton() const { return help_; }
    QString headerTitle() const;
    QString statusText() const;
    bool statusShown() const;
    KeltoActionBar* actionBar() const { return actionBar_; }
    KeltoProgressPanel* progress() const { return progress_; }
    KeltoCleanupHome* cleanupHome() const { return home_; }
    KeltoReviewList* reviewList() const { return reviewList_; }
    StorageExplorer* explorer() const { return explorer_; }
    KeltoAppIcon* headerIcon() const { return headerIcon_; }
    /// The dialog that is open, if any.
    QMessageBox* dialog() const { return dialog_; }
    Popover* detailsPopover() const { return detailsPopover_; }
    /// Which placeholder the section home shows (for the sections whose views come later).
    QWidget* currentPanelWidget() const;

    /// Whether a drop of these URLs would start an uninstall review now.
    bool acceptsDrop(const std::vector<Url>& urls) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildHeader();
    QWidget* buildPanel();
    QWidget* placeholder(const QString& title, const char* symbol, const QString& text);
    void refreshHeader();
    void showCurrentSection();
    void applyTint();
    QMessageBox* openDialog(const QString& name, const QString& title, const QString& message);
    void closeDialog();

    KeltoModel* model_;
    Options options_;
    QString appearance_ = QStringLiteral("dark");
    bool confirmTrash_ = false;
    bool confirmUninstall_ = false;
    std::optional<KeltoRecord> restore_;
    bool inventoryDetails_ = false;
    std::optional<KeltoCandidate> itemDetails_;
    std::set<std::string> expandedHistoryPaths_;
    KeltoPanel panel_ = KeltoPanel::home;

    std::array<KeltoSectionButton*, 4> sections_{};
    QToolButton* settings_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* sectionPanel_ = nullptr;
    StorageExplorer* explorer_ = nullptr;
    QToolButton* back_ = nullptr;
    KeltoAppIcon* headerIcon_ = nullptr;
    ElidedLabel* title_ = nullptr;
    QToolButton* help_ = nullptr;
    Popover* helpPopover_ = nullptr;
    QStackedWidget* panels_ = nullptr;
    QWidget* queuePanel_ = nullptr;
    QWidget* progressPage_ = nullptr;
    KeltoProgressPanel* progress_ = nullptr;
    QWidget* appDetailPanel_ = nullptr;
    QStackedWidget* homes_ = nullptr;
    KeltoCleanupHome* home_ = nullptr;
    QWidget* uninstallHome_ = nullptr;
    QWidget* historyHome_ = nullptr;
    QWidget* noHome_ = nullptr;
    KeltoReviewList* reviewList_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* statusText_ = nullptr;
    KeltoActionBar* actionBar_ = nullptr;
    QPointer<QMessageBox> dialog_;
    QPointer<Popover> detailsPopover_;
};

} // namespace ostrel
