#pragma once

#include "OstrelUI/ThemeColor.hpp"

#include <QWidget>
#include <string>

namespace ostrel {

/// A symbol image drawn in a colour that is resolved when it is painted.
class SymbolLabel final : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(std::string symbol, int size, ThemeColor color = primaryText(), QWidget* parent = nullptr);
    void setSymbol(std::string symbol);
    void setColor(const ThemeColor& color);
    const std::string& symbol() const { return symbol_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    int size_;
    ThemeColor color_;
};

} // namespace ostrel
