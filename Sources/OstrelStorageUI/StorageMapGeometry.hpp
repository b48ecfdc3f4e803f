#pragma once

#include "OstrelStorageCore/StorageProjection.hpp"

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace ostrel {

/// The two rings of the disk map, laid out for one canvas size. Pure geometry: built once per
/// projection and size, drawn by the chart, tested without widgets.
class StorageMapGeometry {
public:
    static constexpr double ring0Inner = 0.43;
    static constexpr double ring0Outer = 0.70;
    static constexpr double ring1Inner = 0.72;
    static constexpr double ring1Outer = 1.0;

    StorageMapGeometry() = default;
    StorageMapGeometry(const StorageProjection& projection, QSizeF size);

    QPointF centre() const { return centre_; }
    double radius() const { return radius_; }
    /// The wedge outline of each sector, in the projection's order.
    const std::vector<QPainterPath>& wedges() const { return wedges_; }

    /// The sector under a point of the canvas: the ring by distance (bounds inclusive, the gap
    /// between the rings and the hole hit nothing), the sector by angle (0 at the top, clockwise).
    static std::optional<StorageSector> hit(const StorageProjection& projection, QPointF point, QSizeF size);

    /// r = max((min(w, h) − 24) × 0.5, 1).
    static double radiusFor(QSizeF size);
    /// The path of one wedge (outer arc, then inner arc back, closed) with its angular gap.
    static QPainterPath wedge(const StorageSector& sector, QPointF centre, double radius);

private:
    QPointF centre_;
    double radius_ = 1;
    std::vector<QPainterPath> wedges_;
};

} // namespace ostrel
