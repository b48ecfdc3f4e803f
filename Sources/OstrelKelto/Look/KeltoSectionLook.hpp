#pragma once

// The shared look of the Uninstall, queue and History sections: their colours, a tool button, the
// rounded surfaces rows stand on and cached symbol images for painting code.

#include "Look/KeltoSectionTexts.hpp"
#include "OstrelPlatform/Url.hpp"
#include "OstrelUI/ThemeColor.hpp"

#include <QImage>
#include <QLabel>
#include <QRectF>
#include <QToolButton>
#include <string>
#include <string_view>

class QEvent;
class QListView;
class QMouseEvent;
class QPainter;
class QStyleOptionViewItem;

namespace ostrel {

class KeltoIconCache;

/// A tint resolved against a palette.
QColor keltoTintColor(KeltoTint tint, const QPalette& palette);

/// A symbol image in a colour, drawn once per name, size, colour and pixel ratio.
QImage keltoSymbolImage(std::string_view symbol, int size, const QColor& color, double devicePixelRatio);
/// Draws a symbol centred in `rect`.
void keltoDrawSymbol(QPainter& painter, const QRectF& rect, std::string_view symbol, int size,
                     const QColor& color);
/// Fills a rounded rectangle.
void keltoFillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
/// An application's icon in a square, from the shared icon cache; the generic application symbol
/// stands in until it is drawn, and `requester` is repainted then.
void keltoDrawAppIcon(QPainter& painter, const QRectF& rect, const Url& bundle, const QPalette& palette,
                      QWidget* requester, KeltoIconCache& icons);

/// The mouse handling every row of these lists shares: a move repaints the row under the pointer (its
/// hover look) and is passed on, a press or a double click is taken so that only the release acts. Returns
/// the release for the row to hit-test its parts; for any other event it returns null and `taken` says
/// whether the row takes the event.
const QMouseEvent* keltoRowRelease(QEvent* event, const QStyleOptionViewItem& option, bool& taken);

/// Sets up a list of these sections: rows tracked under the pointer, never selected, focused only
/// when it is a row list, no frame, per-pixel scrolling, rows as wide as the list and the surface behind
/// showing through.
void keltoSetUpRowList(QListView* list);

/// A button in the tool style with a symbol and an optional title.
QToolButton* keltoToolButton(std::string symbol, const QString& title, QWidget* parent,
                             bool selected = false);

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
