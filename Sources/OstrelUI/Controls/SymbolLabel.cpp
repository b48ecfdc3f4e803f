/*
 * Shows one symbol in a fixed square, fetching its pixmap at paint time for the current colour and
 * screen scale, so the setters only store and request a repaint.
 */
#include "OstrelUI/SymbolLabel.hpp"

#include "OstrelUI/Symbols.hpp"

#include <QPainter>

namespace ostrel {

SymbolLabel::SymbolLabel(std::string symbol, int size, ThemeColor color, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), color_(std::move(color)) {
    setFixedSize(size_, size_);
    // Clicks go through to the widget underneath, such as a button that holds the symbol.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolLabel::setSymbol(std::string symbol) {
    if (symbol_ != symbol) {
        symbol_ = std::move(symbol);
        update();
    }
}

void SymbolLabel::setColor(const ThemeColor& color) {
    color_ = color;
    update();
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(rect(), symbolPixmap(symbol_, size_, color_.resolve(this), devicePixelRatioF()));
}

} // namespace ostrel
