#include "OstrelDesktop/WindowPlacement.hpp"

#include <algorithm>

namespace ostrel {

QRect clampedFrame(QRect frame, std::optional<QRect> visible) {
    if (!visible || visible->isEmpty()) {
        return frame;
    }
    int width = std::min(frame.width(), visible->width());
    int height = std::min(frame.height(), visible->height());
    int x = std::min(std::max(frame.x(), visible->x()), visible->x() + visible->width() - width);
    int y = std::min(std::max(frame.y(), visible->y()), visible->y() + visible->height() - height);
    return {x, y, width, height};
}

} // namespace ostrel
