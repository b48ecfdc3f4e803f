#include "OstrelUI/Popover.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace ostrel {

Popover::Popover(QWidget* content, QWidget* parent) : QFrame(parent, Qt::Popup), content_(content) {
    setAttribute(Qt::WA_NoMouseReplay);
    setObjectName(QStringLiteral("popover"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content_);
}

void Popover::showFor(QWidget* anchor) {
    adjustSize();
    QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 4));
    QScreen* screen = anchor->screen();
    QRect area = screen != nullptr ? screen->availableGeometry() : QRect(below, size());
    if (below.y() + height() > area.bottom()) {
        below.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
    }
    below.setX(std::clamp(below.x(), area.left(), std::max(area.left(), area.right() - width())));
    below.setY(std::max(below.y(), area.top()));
    move(below);
    show();
}

void Popover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    emit closed();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace ostrel
