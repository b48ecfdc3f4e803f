#pragma once

#include "OstrelKelto/KeltoModel.hpp"
#include "OstrelUI/Popover.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <map>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ostrel {

class FileViewer;
class KeltoLabel;
class KeltoReviewItem;
class KeltoReviewKeyboard;

/// The open uninstall review of the inspected application: selecting the application, the size of
/// its bundle, the open-application notice with "Close app", its related files with the
/// personal-data switch, and the kept files in a collapsible group.
///
/// Follows the model's `changed()`. The rows are built once per review and refreshed in place; a
/// new review starts the view's own state afresh (kept group collapsed, no details, no dialog).
/// Escape goes back to the list, as the window's back button does (not while work runs).
class KeltoAppDetail final : public QScrollArea {
    Q_OBJECT
public:
    KeltoAppDetail(KeltoModel& model, std::shared_ptr<FileViewer> viewer, QWidget* parent = nullptr);

    /// The review's items other than the bundle that can be selected, and those that cannot, in
    /// review order.
    static std::vector<KeltoCandidate> related(const KeltoReview& review);
    static std::vector<KeltoCandidate> kept(const KeltoReview& review);

    QToolButton* selectButton() const { return select_; }
    QLabel* sizeLabel() const;
    QWidget* runningNotice() const { return running_; }
    QToolButton* closeButton() const { return close_; }
    QWidget* relatedHeading() const { return relatedHeading_; }
    QCheckBox* personalSwitch() const { return personal_; }
    QWidget* keptGroup() const { return keptGroup_; }
    QToolButton* keptToggle() const { return keptToggle_; }
    QString keptTotalText() const;
    bool keptExpanded() const { return keptExpanded_; }
    const std::vector<KeltoReviewItem*>& relatedRows() const { return relatedRows_; }
    const std::vector<KeltoReviewItem*>& keptRows() const { return keptRows_; }
    /// The item whose details are open.
    const std::optional<KeltoCandidate>& details() const { return details_; }
    Popover* detailsPopover() const { return popover_; }
    /// The close dialog while it is open.
    QMessageBox* closeDialog() const { return dialog_; }

    /// Opens the details of an item (its row's details button does the same).
    void showDetails(const KeltoCandidate& item);
    /// Opens the close dialog ("Close app" does the same).
    void confirmClose();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void setKeptExpanded(bool expanded);
    void rebuild(const KeltoReview& review);
    bool appSelected() const;

    KeltoModel& model_;
    std::shared_ptr<FileViewer> viewer_;
    std::optional<Uuid> reviewID_;
    QToolButton* select_;
    KeltoLabel* size_;
    QWidget* running_;
    QToolButton* close_;
    QWidget* relatedHeading_;
    QCheckBox* personal_;
    QWidget* relatedRowsBox_;
    QVBoxLayout* relatedLayout_;
    QWidget* keptGroup_;
    QToolButton* keptToggle_;
    KeltoLabel* keptCount_;
    KeltoLabel* keptTotal_;
    QWidget* keptRowsBox_;
    QVBoxLayout* keptLayout_;
    std::vector<KeltoReviewItem*> relatedRows_;
    std::vector<KeltoReviewItem*> keptRows_;
    KeltoReviewKeyboard* keyboard_;
    std::vector<KeltoCandidate> kept_;
    bool keptExpanded_ = false;
    std::optional<KeltoCandidate> details_;
    QPointer<Popover> popover_;
    QPointer<QMessageBox> dialog_;
};

} // namespace ostrel
