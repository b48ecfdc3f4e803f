#pragma once

#include "OstrelUI/ThemeColor.hpp"
#include "StorageMapGeometry.hpp"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;

namespace ostrel {

class ElidedLabel;

/// The two-ring map of the focused folder: ring 0 holds the folder's items, ring 1 the items of
/// its ring-0 folders. The centre shows the hovered, selected or focused item; pointer movement
/// and clicks become hover, selection and navigation through the callbacks. Holds no model.
class StorageMapChart final : public QWidget {
    Q_OBJECT
public:
    explicit StorageMapChart(QWidget* parent = nullptr);

    std::function<void(std::int64_t)> navigate;
    std::function<void(std::int64_t)> select;
    std::function<void()> up;

    /// The palette; an empty list is not allowed (the explorer passes its accent instead).
    void setColors(std::vector<ThemeColor> colors);
    /// New values from the model. A change of focus or metric clears the hover.
    void setState(std::shared_ptr<const StorageInventory> inventory,
                  std::shared_ptr<const StorageProjection> projection, StorageMetric metric,
                  std::optional<std::int64_t> selectedID);

    std::optional<std::int64_t> hovered() const { return hovered_; }
    /// The sector whose identifier is hovered, or nothing.
    std::optional<StorageSector> hoveredSector() const;
    /// The node shown in the centre: the hovered wedge's node, else the valid selection, else the
    /// focused folder.
    const StorageNode* displayed() const;
    /// What a click at a point of the canvas does (for tests and for the mouse).
    void clickAt(QPointF point);
    void hoverAt(std::optional<QPointF> point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshCentre();
    void layoutCentre();
    const StorageNode* nodeAt(std::optional<std::int64_t> id) const;

    std::vector<ThemeColor> colors_;
    std::shared_ptr<const StorageInventory> inventory_;
    std::shared_ptr<const StorageProjection> projection_;
    StorageMetric metric_ = StorageMetric::logical;
    std::optional<std::int64_t> selectedID_;
    std::optional<std::int64_t> hovered_;
    StorageMapGeometry geometry_;
    QPixmap wedgeLayer_;
    Appearance wedgeAppearance_ = Appearance::light;
    QSize geometrySize_;
    std::optional<QPoint> pressedAt_;

    QWidget* centre_;
    QLabel* symbol_;
    ElidedLabel* name_;
    QLabel* size_;
    QToolButton* back_;
};

/// A node's name for display, decoded as its path is (`displayPath`).
QString storageNodeName(const StorageNode& node);
/// The size text of a node for a metric: "≥ " before it when the node is not complete.
QString storageSizeText(const StorageNode& node, StorageMetric metric);

} // namespace ostrel
