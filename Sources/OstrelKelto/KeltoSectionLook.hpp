#pragma once

// The shared look of the Uninstall, queue and History sections: their colours, a tool button, the
// rounded surfaces rows stand on and cached symbol images for painting code.

#include "OstrelKelto/KeltoSectionTexts.hpp"
#include "OstrelUI/ThemeColor.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>
#include <QRectF>
#include <string>
#include <string_view>

class QPainter;

namespace ostrel {

/// The application palette's colours the sections use.
ThemeColor keltoSurface();
ThemeColor keltoRaised();
ThemeColor keltoAccent();
ThemeColor keltoWarning();
/// A tint resolved against a palette.
QColor keltoTintColor(KeltoTint tint, const QPalette& palette);

/// A symbol image in a colour, drawn once per name, size, colour and pixel ratio.
QPixmap keltoSymbolImage(std::string_view symbol, int size, const QColor& color, double devicePixelRatio);
/// Draws a symbol centred in `rect`.
void keltoDrawSymbol(QPainter& painter, const QRectF& rect, std::string_view symbol, int size,
                     const QColor& color);
/// Fills a rounded rectangle.
void keltoFillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
/// An application's icon in a square; the generic application symbol stands in for it.
void keltoDrawAppIcon(QPainter& painter, const QRectF& rect, const QPalette& palette);

/// The sections' tool button: a symbol and an optional title in 13-pixel medium text, at least
/// 34 by 34, on a rounded surface that is raised while selected, hovered or pressed; the title and
/// symbol are in the accent colour while selected; drawn at opacity 0.42 while disabled.
class KeltoToolButton final : public QAbstractButton {
    Q_OBJECT
public:
    KeltoToolButton(std::string symbol, const QString& title, QWidget* parent = nullptr);
    void setSymbol(std::string symbol);
    const std::string& symbol() const { return symbol_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::string symbol_;
    bool selected_ = false;
    bool hovered_ = false;
};

/// A label drawn in a theme colour, resolved each time it paints.
class KeltoLabel final : public QLabel {
    Q_OBJECT
public:
    KeltoLabel(const QString& text, ThemeColor color, QWidget* parent = nullptr);
    void setColor(ThemeColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeColor color_;
};

/// A symbol in a theme colour, centred in a square of `box` pixels.
class KeltoSymbolView final : public QWidget {
    Q_OBJECT
public:
    KeltoSymbolView(std::string symbol, int size, ThemeColor color, int box, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    int size_;
    ThemeColor color_;
};

/// The platform's content-unavailable view: a large symbol, a title and a description, centred.
class KeltoUnavailableView final : public QWidget {
    Q_OBJECT
public:
    KeltoUnavailableView(std::string symbol, const QString& title, const QString& description,
                         QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const;
    QString description() const;

private:
    QLabel* title_;
    QLabel* description_;
};

} // namespace ostrel
