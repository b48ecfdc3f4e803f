/*
 * Replaces the painting of ordinary Qt buttons with three looks: tool, action and card. A style
 * object becomes a child of its button and filters its events: paint events go to the style's
 * paint(), and hover events move a progress value that blends the surface colours. The drawing
 * code and the width calculation share the same icon, gap and padding numbers, so they have to
 * change together. Fonts, icon sizes and the symbol property must be set before a width is
 * measured.
 */
#include "Look/KeltoButtonStyles.hpp"

#include "Look/KeltoPalette.hpp"
#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/KitStyle.hpp"
#include "OstrelUI/Symbols.hpp"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>

namespace ostrel {
namespace {

constexpr char painterProperty[] = "keltoButtonPainter";

QColor blend(const QColor& from, const QColor& to, double share) {
    auto mix = [share](float a, float b) { return a + (b - a) * static_cast<float>(share); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

bool isTextUnderIcon(const QAbstractButton* button) {
    const auto* tool = qobject_cast<const QToolButton*>(button);
    // Other button classes fail the cast and are laid out side by side.
    return tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon;
}

/// Draws a symbol (by name, in `color`) or else the button's own icon, then the text, centred in
/// `area`; side by side with a 6-pixel gap, or one above the other with 7.
void drawLabel(QPainter& painter, const QAbstractButton& button, const std::string& symbol,
               const QColor& color, const QRect& area) {
    // An invalid size stands for "no icon" in the rest of this function. A symbol takes precedence
    // over the button's own icon.
    const QSize iconSize = button.icon().isNull() && symbol.empty() ? QSize() : button.iconSize();
    const QString text = button.text();
    const QFontMetrics metrics(button.font());
    const int textWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    const bool vertical = isTextUnderIcon(&button);
    const int gap = iconSize.isValid() && !text.isEmpty() ? (vertical ? 7 : 6) : 0;
    QPixmap icon;
    if (iconSize.isValid()) {
        // The button's own icon gets its disabled look from QIcon; a symbol is simply drawn in
        // `color`, and the painter's opacity does the fading.
        icon = symbol.empty()
                   ? button.icon().pixmap(iconSize, painter.device()->devicePixelRatioF(),
                                          button.isEnabled() ? QIcon::Normal : QIcon::Disabled)
                   : symbolPixmap(symbol, iconSize.height(), color, painter.device()->devicePixelRatioF());
    }
    painter.setFont(button.font());
    painter.setPen(color);
    if (vertical) {
        // A 40-pixel icon, the gap of 7 and a 17-pixel line make 64, so in an area 100 high the
        // block starts 18 below the top.
        const int height =
            (iconSize.isValid() ? iconSize.height() : 0) + gap + (text.isEmpty() ? 0 : metrics.height());
        int y = area.top() + (area.height() - height) / 2;
        if (!icon.isNull()) {
            // QRect::center() rounds towards the left, so the 1 restores the true middle: for an
            // area from 0 to 99 the centre is 49, and 49 - 20 + 1 = 30 leaves 30 pixels on both
            // sides of a 40-pixel icon.
            painter.drawPixmap(QPoint(area.center().x() - iconSize.width() / 2 + 1, y), icon);
            y += iconSize.height() + gap;
        }
        if (!text.isEmpty()) {
            const QString shown = metrics.elidedText(text, Qt::ElideRight, area.width());
            painter.drawText(QRect(area.left(), y, area.width(), metrics.height()), Qt::AlignCenter, shown);
        }
        return;
    }
    const int width = (iconSize.isValid() ? iconSize.width() : 0) + gap + textWidth;
    // When the label is wider than the area it starts at the left edge instead of outside it, and
    // the text is elided below.
    int x = area.left() + std::max(0, (area.width() - width) / 2);
    if (!icon.isNull()) {
        painter.drawPixmap(QPoint(x, area.center().y() - iconSize.height() / 2 + 1), icon);
        x += iconSize.width() + gap;
    }
    if (!text.isEmpty()) {
        // QRect::right() is the last pixel inside, hence the 1: with a right edge of 99 and x at
        // 22, 78 pixels remain.
        const QString shown = metrics.elidedText(text, Qt::ElideRight, area.right() - x + 1);
        painter.drawText(QRect(x, area.top(), area.right() - x + 1, area.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
}

/// The width of a label as `drawLabel` lays it out side by side.
int labelWidth(const QAbstractButton& button) {
    // The symbol's name is held by the style, not by the button, so this property tells the
    // measurement about it. Set it before calling.
    const bool hasIcon = !button.icon().isNull() || button.property("keltoHasSymbol").toBool();
    const QString text = button.text();
    // A little room over the advance, so the text never rounds into its elision.
    const int textWidth = text.isEmpty() ? 0 : QFontMetrics(button.font()).horizontalAdvance(text) + 4;
    if (isTextUnderIcon(&button)) {
        // Stacked parts share the width, so the wider one decides.
        return std::max(hasIcon ? button.iconSize().width() : 0, textWidth);
    }
    return (hasIcon ? button.iconSize().width() : 0) + (hasIcon && textWidth > 0 ? 6 : 0) + textWidth;
}

} // namespace

KeltoButtonPainter::KeltoButtonPainter(QAbstractButton* button, Kind kind, int animationMs)
    : QObject(button), button_(button), kind_(kind), animationMs_(animationMs) {
    // A button has one painter at a time. The old one must be looked up before the property is
    // overwritten; its deletion is deferred in case it is still handling an event.
    if (auto* previous = of(button); previous != nullptr) {
        button->removeEventFilter(previous);
        previous->deleteLater();
    }
    button->setProperty(painterProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    button->setAttribute(Qt::WA_Hover);
    // Every painted button is reached by Tab; a click still leaves the focus where it was.
    if ((button->focusPolicy() & Qt::TabFocus) == 0) {
        button->setFocusPolicy(Qt::TabFocus);
    }
    button->installEventFilter(this);
    nameAfterToolTip();
    button->update();
}

void KeltoButtonPainter::nameAfterToolTip() {
    // A button without a title is named by its help text, unless it was given a name of its own.
    const QString current = button_->accessibleName();
    // derivedName_ remembers the name set here, which tells it apart from one given by other code.
    // With no title and the tooltip "Refresh", the name follows when the tooltip changes to
    // "Reload"; once other code sets a different name, it is left alone.
    if (current.isEmpty() || current == derivedName_) {
        derivedName_ = button_->text().isEmpty() ? button_->toolTip() : QString();
        // This runs on every paint, so an unchanged name is not set again.
        if (current != derivedName_) {
            button_->setAccessibleName(derivedName_);
        }
    }
}

// Returns null for a button without a painter, because the unset property holds no object.
KeltoButtonPainter* KeltoButtonPainter::of(const QAbstractButton* button) {
    return qobject_cast<KeltoButtonPainter*>(button->property(painterProperty).value<QObject*>());
}

double KeltoButtonPainter::opacity() const {
    switch (kind_) {
    case Kind::tool:
        return button_->isEnabled() ? 1.0 : 0.42;
    case Kind::action:
        // Disabled is tested first, so it wins over pressed.
        if (!button_->isEnabled()) {
            return 0.35;
        }
        return button_->isDown() ? 0.8 : 1.0;
    case Kind::card:
        return 1.0;
    }
    return 1.0;
}

void KeltoButtonPainter::setHovered(bool hovered) {
    // One entry of the pointer can bring both Enter and HoverEnter. The second must not restart
    // the animation.
    if (hovered_ == hovered) {
        return;
    }
    hovered_ = hovered;
    const double target = hovered ? 1.0 : 0.0;
    if (animation_ != nullptr) {
        animation_->stop();
    }
    // The preference is read at each hover change. With reduced motion or no duration the colour
    // jumps straight to its end value.
    if (KeltoAccessibility::reduceMotion() || animationMs_ <= 0) {
        progress_ = target;
        button_->update();
        return;
    }
    if (animation_ == nullptr) {
        animation_ = new QVariantAnimation(this);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            progress_ = value.toDouble();
            button_->update();
        });
    }
    animation_->setDuration(animationMs_);
    // Starts from where the last animation stopped, so the colour doesn't jump: leaving at
    // progress 0.6 runs from 0.6 down to 0.
    animation_->setStartValue(progress_);
    animation_->setEndValue(target);
    animation_->start();
}

bool KeltoButtonPainter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != button_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Paint:
        nameAfterToolTip(); // a title given since then takes the tooltip's place
        paint();
        // Consumes the event, so the button's own painting doesn't run over the style's.
        return true;
    case QEvent::ToolTipChange:
        nameAfterToolTip();
        break;
    case QEvent::Resize:
        shapeChanged();
        break;
    case QEvent::HoverEnter:
    case QEvent::Enter:
        setHovered(true);
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
    // Hiding counts as leaving, so that a button hidden under the pointer doesn't keep its hover
    // state.
    case QEvent::Hide:
        setHovered(false);
        break;
    default:
        break;
    }
    // Except for painting, the events go on to the button, which still handles clicks, keys and
    // resizing itself.
    return false;
}

// MARK: Tool

KeltoToolStyle::KeltoToolStyle(QAbstractButton* button, bool selected, std::string symbol)
    : KeltoButtonPainter(button, Kind::tool, 120), selected_(selected) {
    // The same radius as the surface in paint(), so the focus ring follows its edge.
    setFocusRingRadius(button, 12);
    setSymbol(std::move(symbol));
}

KeltoToolStyle* KeltoToolStyle::apply(QAbstractButton* button, bool selected, std::string symbol) {
    // The font and icon size come before the style, whose constructor measures the label.
    button->setFont(systemFont(13, QFont::Medium));
    if (!symbol.empty() && button->text().isEmpty()) {
        button->setIconSize(QSize(16, 16));
    }
    auto* style = new KeltoToolStyle(button, selected, std::move(symbol));
    button->setCursor(Qt::ArrowCursor);
    return style;
}

void KeltoToolStyle::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        button()->update();
    }
}

void KeltoToolStyle::setSymbol(std::string symbol) {
    symbol_ = std::move(symbol);
    button()->setProperty("keltoHasSymbol", !symbol_.empty());
    // The 20 is the 10-pixel inset on each side in paint(). A 16-pixel icon with a 60-pixel title
    // needs 16 + 6 + 64 + 20 = 106, where 64 includes the 4 spare pixels. The width is worked out
    // just here, so a later change of title or font needs another call.
    const int width = std::max(34, labelWidth(*button()) + 20);
    button()->setMinimumSize(width, 34);
    button()->update();
}

void KeltoToolStyle::paint() {
    QAbstractButton* b = button();
    QPainter painter(b);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const QColor surface = KeltoPalette::surface().resolve(b);
    const QColor raised = KeltoPalette::raised().resolve(b);
    QColor fill;
    // Selected and pressed buttons show the full raised colour at once, whatever the hover
    // progress is.
    if (selected_ || b->isDown()) {
        fill = raised;
    } else {
        fill = blend(surface, raised, hoverProgress());
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(b->rect()), 12, 12);
    painter.fillPath(shape, fill);
    const QColor foreground = selected_ ? KeltoPalette::accent().resolve(b) : primaryText().resolve(b);
    drawLabel(painter, *b, symbol_, foreground, b->rect().adjusted(10, 0, -10, 0));
}

// MARK: Action

KeltoActionStyle::KeltoActionStyle(QAbstractButton* button, std::string symbol)
    : KeltoButtonPainter(button, Kind::action, 0), symbol_(std::move(symbol)) {
    // The base constructor can't reach this override, so the ring gets its first radius here;
    // later resizes arrive through the event filter.
    shapeChanged();
}

void KeltoActionStyle::shapeChanged() {
    // Half the height matches the capsule's round ends: 22 at the height of 44.
    setFocusRingRadius(button(), button()->height() / 2.0);
}

KeltoActionStyle* KeltoActionStyle::apply(QAbstractButton* button, std::string symbol) {
    button->setFont(systemFont(14, QFont::DemiBold));
    button->setIconSize(QSize(15, 15));
    // Must come before fit(), or the width would leave out the symbol.
    button->setProperty("keltoHasSymbol", !symbol.empty());
    button->setFixedHeight(44);
    auto* style = new KeltoActionStyle(button, std::move(symbol));
    style->fit();
    return style;
}

void KeltoActionStyle::fit() {
    // The 40 covers the two 20-pixel insets in paint(). A 15-pixel symbol with an 80-pixel title
    // gives 15 + 6 + 84 + 40 = 145. Call it again after the title changes.
    button()->setMinimumWidth(labelWidth(*button()) + 40);
}

void KeltoActionStyle::paint() {
    QAbstractButton* b = button();
    QPainter painter(b);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to capsule and label together, so pressing dims the whole button to 0.8.
    painter.setOpacity(opacity());
    QPainterPath capsule;
    const QRectF area(b->rect());
    capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(capsule, KeltoPalette::destructive().resolve(b));
    drawLabel(painter, *b, symbol_, Qt::white, b->rect().adjusted(20, 0, -20, 0));
}

// MARK: Card

KeltoCardStyle::KeltoCardStyle(QAbstractButton* button) : KeltoButtonPainter(button, Kind::card, 140) {
    setFocusRingRadius(button, 22);
}

KeltoCardStyle* KeltoCardStyle::apply(QAbstractButton* button) {
    // The button owns the style as its child; the returned pointer is valid while both the button
    // and this style remain.
    return new KeltoCardStyle(button);
}

// Paints just the background. The button's own paint event is consumed, so its text and icon don't
// appear, and content has to come from child widgets, which Qt draws on top.
void KeltoCardStyle::paint() {
    QAbstractButton* b = button();
    QPainter painter(b);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(b->rect()), 22, 22);
    const QColor surface = KeltoPalette::surface().resolve(b);
    const QColor raised = KeltoPalette::raised().resolve(b);
    painter.fillPath(shape, b->isDown() ? raised : blend(surface, raised, hoverProgress()));
}

} // namespace ostrel
