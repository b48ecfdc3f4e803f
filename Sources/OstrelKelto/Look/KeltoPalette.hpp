#pragma once

#include "OstrelKeltoCore/KeltoPresentation.hpp"
#include "OstrelUI/ThemeColor.hpp"

#include <QPalette>
#include <QString>
#include <initializer_list>

class QPainter;
class QRect;
class QWidget;

namespace ostrel {

/// The colours of the main and settings windows; each follows the appearance it is painted in.
struct KeltoPalette {
    KeltoPalette() = delete;

    static const ThemeColor& canvas();
    static const ThemeColor& surface();
    static const ThemeColor& raised();
    static const ThemeColor& accent();
    static const ThemeColor& warning();
    /// The same red in both appearances.
    static const ThemeColor& destructive();
};

/// The accessibility choices the views follow, read when a view starts an animation or paints.
/// Reduced motion follows the desktop's settings (the delegate feeds it from launch on); reduced
/// transparency has no standard desktop setting and stays off unless a test turns it on.
struct KeltoAccessibility {
    KeltoAccessibility() = delete;

    static bool reduceMotion();
    static void setReduceMotion(bool reduce);
    static bool reduceTransparency();
    static void setReduceTransparency(bool reduce);
};

/// Keeps palette roles of a widget (and so of its children) at a colour, resolved again whenever
/// the application's appearance changes.
void keltoFollowColor(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles,
                      const ThemeColor& color);

/// The window background: the canvas colour with, unless transparency is reduced, a faint accent
/// glow from the top left corner (580 pixels wide).
void keltoPaintCanvas(QPainter& painter, const QRect& rect, const QWidget& widget);

/// The one text of a size: "Size unavailable" without a byte count, "0 B" for none, otherwise the
/// file-style byte count; an estimate that is not complete gets "≥ " before a count.
QString keltoSizeText(const KeltoSizeEstimate& size);

} // namespace ostrel
