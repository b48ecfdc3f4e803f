/*
 * Turns sector angles and ring bounds into wedge paths for painting, and canvas points back into a
 * ring and an angle for hit testing. Both directions share radiusFor and the ring constants, so a
 * change to either moves the picture and the hit areas together.
 */
#include "StorageMapGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ostrel {
namespace {

constexpr double degreesPerRadian = 180.0 / std::numbers::pi;

QPointF onCircle(QPointF centre, double radius, double angle) {
    return {centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle)};
}

} // namespace

double StorageMapGeometry::radiusFor(QSizeF size) {
    // Leaves 12 on each side of the shorter edge: 300 by 200 gives 88. The floor of 1 keeps hit
    // from dividing by zero on tiny canvases.
    return std::max((std::min(size.width(), size.height()) - 24.0) * 0.5, 1.0);
}

QPainterPath StorageMapGeometry::wedge(const StorageSector& sector, QPointF centre, double radius) {
    // Taken off at both ends: a sweep of 1 radian loses 0.006 per side, a sweep of 0.05 loses
    // 0.004, so thin wedges stay visible.
    const double gap = std::min((sector.endAngle - sector.startAngle) * 0.08, 0.006);
    // Angle 0 at the top; with y pointing down, growing angles run clockwise on screen.
    const double a1 = sector.startAngle - std::numbers::pi / 2 + gap;
    const double a2 = sector.endAngle - std::numbers::pi / 2 - gap;
    const bool outerRing = sector.depth == 1;
    const double outer = radius * (outerRing ? ring1Outer : ring0Outer);
    const double inner = radius * (outerRing ? ring1Inner : ring0Inner);
    QPainterPath path;
    // Reached when the sweep is zero or negative. The constructor still stores the empty path,
    // which keeps wedges and sectors at equal indexes.
    if (a2 <= a1) {
        return path;
    }
    // Qt measures arc angles in degrees counter-clockwise with y up, so screen angles negate.
    const QRectF outerBox(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerBox(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    const double sweep = (a2 - a1) * degreesPerRadian;
    path.moveTo(onCircle(centre, outer, a1));
    path.arcTo(outerBox, -a1 * degreesPerRadian, -sweep);
    path.lineTo(onCircle(centre, inner, a2));
    path.arcTo(innerBox, -a2 * degreesPerRadian, sweep);
    path.closeSubpath();
    return path;
}

StorageMapGeometry::StorageMapGeometry(const StorageProjection& projection, QSizeF size)
    : centre_(size.width() / 2, size.height() / 2), radius_(radiusFor(size)) {
    wedges_.reserve(projection.sectors.size());
    for (const StorageSector& sector : projection.sectors) {
        wedges_.push_back(wedge(sector, centre_, radius_));
    }
}

std::optional<StorageSector> StorageMapGeometry::hit(const StorageProjection& projection, QPointF point,
                                                     QSizeF size) {
    const double radius = radiusFor(size);
    const double dx = point.x() - size.width() / 2;
    const double dy = point.y() - size.height() / 2;
    const double distance = std::hypot(dx, dy) / radius;
    std::int64_t depth = 0;
    if (distance >= ring0Inner && distance <= ring0Outer) {
        depth = 0;
    } else if (distance >= ring1Inner && distance <= ring1Outer) {
        depth = 1;
    } else {
        return std::nullopt;
    }
    // atan2 gives 0 to the right of the centre, so a quarter turn moves zero to the top: a point
    // directly right becomes π/2. Points in the top-left quarter come out negative.
    return projection.hit(std::atan2(dy, dx) + std::numbers::pi / 2, depth);
}

} // namespace ostrel
