/*
 * Paints an arc turning over a faint ring, driven by a timer that runs from show to hide.
 */
#include "OstrelUI/BusyIndicator.hpp"

#include <QPainter>
#include <QTimerEvent>

namespace ostrel {

BusyIndicator::BusyIndicator(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Size 36 gives a stroke of 4, size 9 the minimum of 2. The inset keeps the stroke inside the
    // widget.
    double width = std::max(2.0, size_ / 9.0);
    QRectF box = QRectF(rect()).adjusted(width, width, -width, -width);
    painter.setPen(QPen(secondaryText().opacity(0.25).resolve(this), width));
    painter.drawEllipse(box);
    QPen arc(secondaryText().resolve(this), width);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts sixteenths of a degree anticlockwise, so the minus sign turns the arc clockwise.
    painter.drawArc(box, -angle_ * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start(33, this);
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void BusyIndicator::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_.timerId()) {
        // Thirty steps of 33 ms make a turn in about a second.
        angle_ = (angle_ + 12) % 360;
        update();
    }
}

} // namespace ostrel
