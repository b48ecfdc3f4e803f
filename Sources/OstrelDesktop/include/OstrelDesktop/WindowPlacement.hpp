#pragma once

#include <QRect>
#include <optional>

namespace ostrel {

/// A window frame moved and shrunk into a screen's visible area: at most the visible width and
/// height, then the origin moved so the whole frame lies inside. Without a screen the frame stays.
QRect clampedFrame(QRect frame, std::optional<QRect> visible);

} // namespace ostrel
