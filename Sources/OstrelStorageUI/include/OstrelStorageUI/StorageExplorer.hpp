#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace ostrel {

class BusyIndicator;
class ElidedLabel;
class Popover;
class SegmentedControl;
class StorageExplorerFooter;
class StorageFileList;
class StorageMapChart;
class StorageMapModel;
class SymbolLabel;
struct StorageProjection;

/// The whole Disk Map section: a header with the title, the chosen location and the controls;
/// then one of four state areas (scanning, the map with its path bar and file list, "Preparing
/// map…", or the empty state); then the footer. Every action goes to the model; the view is
/// built once and follows the model's `changed()` signal.
class StorageExplorer final : public QWidget {
    Q_OBJECT
public:
    /// Styles a header button (the creator's tool style).
    using ToolStyle = std::function<void(QToolButton*)>;
    /// Wraps the file list in the creator's surface; returns the wrapping widget.
    using Card = std::function<QWidget*(QWidget* content)>;

    struct Look {
        QString product;
        ThemeColor accent;
        /// The palette of the chart and the list; an empty one is replaced by the accent alone.
        std::vector<ThemeColor> colors;
        ToolStyle tool;
        Card card;
    };

    StorageExplorer(StorageMapModel* model, Look look, QWidget* parent = nullptr);

    enum class Area { scanning, content, preparing, empty };
    Area area() const;
    /// Brings the view up to date with the model (called on every `changed()`).
    void refresh();

    StorageMapChart* chart() const { return chart_; }
    StorageFileList* fileList() const { return fileList_; }
    StorageExplorerFooter* footer() const { return footer_; }
    void toggleHelp();
    bool helpShown() const;

private:
    QWidget* buildHeader();
    QWidget* buildScanning();
    QWidget* buildContent();
    QWidget* buildPreparing();
    QWidget* buildEmpty();
    void refreshBreadcrumbs(const StorageProjection& projection);

    StorageMapModel* model_;
    Look look_;

    ElidedLabel* location_ = nullptr;
    SegmentedControl* metric_ = nullptr;
    QToolButton* rescan_ = nullptr;
    QToolButton* choose_ = nullptr;
    QToolButton* help_ = nullptr;
    Popover* helpPopover_ = nullptr;

    QStackedWidget* areas_ = nullptr;
    QWidget* scanningArea_ = nullptr;
    QWidget* contentArea_ = nullptr;
    QWidget* preparingArea_ = nullptr;
    QWidget* emptyArea_ = nullptr;

    ElidedLabel* scanningTitle_ = nullptr;
    ElidedLabel* scanningProgress_ = nullptr;
    QPushButton* cancel_ = nullptr;

    QToolButton* parent_ = nullptr;
    QWidget* crumbs_ = nullptr;
    QHBoxLayout* crumbRow_ = nullptr;
    BusyIndicator* projecting_ = nullptr;
    std::shared_ptr<const StorageProjection> crumbsFor_;
    StorageMapChart* chart_ = nullptr;
    ElidedLabel* caption_ = nullptr;
    StorageFileList* fileList_ = nullptr;
    QWidget* errorBanner_ = nullptr;
    ElidedLabel* errorText_ = nullptr;

    ElidedLabel* emptyTitle_ = nullptr;
    ElidedLabel* emptyDescription_ = nullptr;

    StorageExplorerFooter* footer_ = nullptr;
};

} // namespace ostrel
