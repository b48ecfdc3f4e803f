/*
 * Draws text shortened to its width, on one line or on several up to a maximum. lines() decides
 * what is shown; painting, shownText() and the multi-line height all use it, so they agree for the
 * same width. Setters that can change the size also call updateGeometry(), the others just
 * repaint.
 */
#include "OstrelUI/ElidedLabel.hpp"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace ostrel {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

ElidedLabel* ElidedLabel::create(const QString& text, const QFont& font, const ThemeColor& color,
                                 QWidget* parent) {
    auto* label = new ElidedLabel(parent);
    label->setText(text);
    label->setFont(font);
    label->setColor(color);
    return label;
}

void ElidedLabel::setText(const QString& text) {
    // Setting the same text again does nothing, so it causes no layout, no announcement and no
    // loss of the tool tip.
    if (text_ != text) {
        text_ = text;
        setToolTip(QString());
        updateGeometry();
        update();
        if (QAccessible::isActive()) {
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void ElidedLabel::setMaxLines(int lines) {
    // Zero and negative counts become 1, which lines() needs for its last-line test.
    maxLines_ = std::max(1, lines);
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void ElidedLabel::setColor(const ThemeColor& color) {
    color_ = color;
    update();
}

QStringList ElidedLabel::lines(int width) const {
    QStringList result;
    if (text_.isEmpty() || width <= 0) {
        return result;
    }
    QFontMetrics metrics(font());
    if (maxLines_ == 1) {
        result << metrics.elidedText(text_, elide_, width);
        return result;
    }
    // Shorten the whole text first so that what is left fits the lines, then wrap it anywhere.
    QString text = text_;
    if (metrics.horizontalAdvance(text) > width * maxLines_) {
        // Wrapping leaves gaps at line ends, so the text is cut to 92 percent of the room: 2 lines
        // of 100 give 184.
        text = metrics.elidedText(text_, elide_, static_cast<int>(width * maxLines_ * 0.92));
    }
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text and elides it on the right,
        // whatever the elide mode, so nothing is dropped without an ellipsis.
        if (result.size() == maxLines_ - 1) {
            result << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Trimming removes the space at the break, which would shift centred or right-aligned
        // lines.
        result << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return result;
}

QString ElidedLabel::shownText() const {
    return lines(contentsRect().width()).join(QLatin1Char('\n'));
}

QSize ElidedLabel::sizeHint() const {
    QFontMetrics metrics(font());
    QMargins margins = contentsMargins();
    // Long text asks for at most 400 plus 2 and the margins; a 30-wide text asks for 32 plus
    // margins.
    int width = std::min(metrics.horizontalAdvance(text_), 400) + 2 + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize ElidedLabel::minimumSizeHint() const {
    QFontMetrics metrics(font());
    QMargins margins = contentsMargins();
    // The label may shrink to the width of three ellipses and the height of one line.
    return {metrics.horizontalAdvance(QStringLiteral("…")) * 3 + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

int ElidedLabel::heightForWidth(int width) const {
    QFontMetrics metrics(font());
    QMargins margins = contentsMargins();
    if (maxLines_ == 1) {
        return metrics.lineSpacing() + margins.top() + margins.bottom();
    }
    auto count = static_cast<int>(lines(width - margins.left() - margins.right()).size());
    // Empty text yields no lines but still reserves the height of one.
    return metrics.lineSpacing() * std::max(1, count) + margins.top() + margins.bottom();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_.resolve(this));
    painter.setFont(font());
    QRect area = contentsRect();
    QStringList shown = lines(area.width());
    QFontMetrics metrics(font());
    int height = metrics.lineSpacing() * static_cast<int>(shown.size());
    int top = area.top();
    // Two lines of 15 in a height of 40 start 5 down when centred, 10 down at the bottom. With
    // neither flag they start at the top.
    if (alignment_ & Qt::AlignVCenter) {
        top += (area.height() - height) / 2;
    } else if (alignment_ & Qt::AlignBottom) {
        top += area.height() - height;
    }
    for (const QString& line : shown) {
        QRect box(area.left(), top, area.width(), metrics.lineSpacing());
        // The vertical alignment has already placed the block, so each line takes just the
        // horizontal part and is centred in its own box.
        painter.drawText(box, static_cast<int>((alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
                         line);
        top += metrics.lineSpacing();
    }
}

void ElidedLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // New font metrics change the size hints, so the layout must ask for them again.
        updateGeometry();
    }
}

} // namespace ostrel
