#pragma once

// The controls the kit's style draws itself instead of Fusion: the parts whose Fusion look does not
// reach 3:1 against the application's surfaces (empty check boxes, text fields, scroll bars) or
// whose title Fusion's lightened fill leaves under 4.5:1 (prominent buttons), and the keyboard
// focus ring.

#include <QStyle>

class QFocusFrame;
class QPainter;
class QStyleOption;
class QStyleOptionSlider;
class QWidget;

namespace ostrel {

/// A check box (or, when `round`, a radio button) indicator in `option.rect`: an outline only
/// while off, filled with the highlight and marked while on or partly on.
void drawKitIndicator(const QStyleOption& option, QPainter& painter, bool round);

/// A push button filled with a colour of its own (a prominent button): filled with exactly that
/// colour, which its title was chosen to be read on, where Fusion would lighten it. Returns false,
/// drawing nothing, for a button in the palette's own button colour.
bool drawKitTintedButton(const QStyleOption& option, QPainter& painter);

/// The frame of a text field.
void drawKitFieldFrame(const QStyleOption& option, QPainter& painter);

/// A scroll bar without arrow buttons: a rounded thumb on whatever surface is behind the bar.
void drawKitScrollBar(const QStyleOptionSlider& option, QPainter& painter, const QStyle& style,
                      const QWidget* widget);
/// Where a part of such a scroll bar lies.
QRect kitScrollBarPart(const QStyleOptionSlider& option, QStyle::SubControl part, int minimumThumb);

/// The ring around the control a focus frame follows, in the frame's coordinates.
void drawKitFocusFrame(const QFocusFrame& frame, QPainter& painter);
/// Room on each side of a control for its ring: the gap, the stroke and a pixel of smoothing.
inline constexpr int focusFrameMargin = 4;

} // namespace ostrel
