/*
 * Draws the shared pieces of the sections: tinted symbols, rounded fills, a tool button, coloured
 * labels and a centred placeholder view. Widgets keep theme colours and resolve them while
 * painting, then pass plain colours to the drawing helpers. Symbols go through keltoDrawSymbol to
 * keltoSymbolImage, whose pixmap cache is shared by all callers and has no lock, so this code
 * belongs on the GUI thread.
 */
#include "OstrelKelto/KeltoSectionLook.hpp"

#include "OstrelUI/Fonts.hpp"
#include "OstrelUI/Symbols.hpp"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ostrel {

// These four pairs hold the same values as their namesakes in KeltoPalette. Change both together,
// or the sections will differ from the widgets painted with that palette.
ThemeColor keltoSurface() {
    return ThemeColor::rgb(0xFFFFFF, 0x102320);
}
ThemeColor keltoRaised() {
    return ThemeColor::rgb(0xE0EFEB, 0x1B3832);
}
ThemeColor keltoAccent() {
    return ThemeColor::rgb(0x176B5A, 0x64DFC5);
}
ThemeColor keltoWarning() {
    return ThemeColor::rgb(0x895008, 0xFFC179);
}

QColor keltoTintColor(KeltoTint tint, const QPalette& palette) {
    switch (tint) {
    case KeltoTint::accent:
        return keltoAccent().resolve(palette);
    case KeltoTint::warning:
        return keltoWarning().resolve(palette);
    // Secondary shares the final return, which also gives a value outside the enumerators a usable
    // colour.
    case KeltoTint::secondary:
        break;
    }
    return secondaryText().resolve(palette);
}

QPixmap keltoSymbolImage(std::string_view symbol, int size, const QColor& color, double devicePixelRatio) {
    static QHash<QString, QPixmap> images;
    // Everything that changes the pixels is in the key. Symbol "app" at size 34 in opaque 0x176B5A
    // at ratio 2 gives "app|34|ff176b5a|2". Leaving out the ratio would reuse a blurred image on a
    // denser screen.
    const QString key = QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())) +
                        QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                        QString::number(color.rgba(), 16) + QLatin1Char('|') +
                        QString::number(devicePixelRatio);
    auto found = images.constFind(key);
    if (found != images.constEnd()) {
        return *found;
    }
    // Colours and sizes vary, so the cache is emptied rather than left to grow. The check comes
    // before the insert, so it can hold 513 images; the next miss clears it and starts again with
    // one.
    if (images.size() > 512) {
        images.clear();
    }
    QPixmap image = symbolPixmap(symbol, size, color, devicePixelRatio);
    images.insert(key, image);
    return image;
}

void keltoDrawSymbol(QPainter& painter, const QRectF& rect, std::string_view symbol, int size,
                     const QColor& color) {
    // The image is made at the target device's own ratio, so it stays sharp on dense screens; a
    // painter without a device counts as 1.
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap image = keltoSymbolImage(symbol, size, color, ratio);
    // A 44-pixel symbol in a 48-pixel box starts 2 pixels in from the left and top.
    const QPointF corner(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0);
    // The source rectangle is in the pixmap's device pixels and the target in logical ones. At
    // ratio 2 an 88-pixel image therefore fills 44 logical pixels.
    painter.drawPixmap(QRectF(corner, QSizeF(size, size)), image, QRectF(image.rect()));
}

void keltoFillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    // Saving and restoring keeps the pen, brush and antialiasing hint from leaking into the
    // caller's later drawing. Opacity set by the caller still applies to the fill.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void keltoDrawAppIcon(QPainter& painter, const QRectF& rect, const QPalette& palette) {
    // A 5-pixel margin on each side: a 44-pixel square leaves a 34-pixel symbol. A fractional
    // width is cut to whole pixels.
    const QRectF inner = rect.adjusted(5, 5, -5, -5);
    keltoDrawSymbol(painter, inner, "app", static_cast<int>(inner.width()), secondaryText().resolve(palette));
}

// MARK: - Tool button

KeltoToolButton::KeltoToolButton(std::string symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setText(title);
    setFont(systemFont(13, QFont::Medium));
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover, true);
    // With a fixed policy, layouts take the size from sizeHint, so whatever alters that result
    // must also call updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeltoToolButton::setSymbol(std::string symbol) {
    if (symbol_ != symbol) {
        symbol_ = std::move(symbol);
        // Gaining or losing a symbol changes the width, so the layout has to ask again before the
        // repaint.
        updateGeometry();
        update();
    }
}

void KeltoToolButton::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        // Selection changes colours but not the size, so a repaint is enough.
        update();
    }
}

QSize KeltoToolButton::sizeHint() const {
    // Starts from 10 pixels of padding on each side. A symbol with a 40-pixel title gives 20 + 16
    // + 40 + 6 = 82; an empty button falls back to 34. The 16 and 6 must match those in
    // paintEvent.
    int width = 20;
    if (!symbol_.empty()) {
        width += 16;
    }
    if (!text().isEmpty()) {
        width += fontMetrics().horizontalAdvance(text()) + (symbol_.empty() ? 0 : 6);
    }
    return {std::max(width, 34), 34};
}

void KeltoToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Set before anything is drawn, so surface, symbol and title fade alike.
    painter.setOpacity(isEnabled() ? 1.0 : 0.42);
    const bool raised = selected_ || hovered_ || isDown();
    keltoFillRounded(painter, QRectF(rect()), 12, (raised ? keltoRaised() : keltoSurface()).resolve(this));
    const QColor ink = selected_ ? keltoAccent().resolve(this) : primaryText().resolve(this);
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text());
    // The gap counts only when both parts are present. For the 82-pixel button above, content is
    // 16 + 6 + 40 = 62 and x starts at 10, which gives back the padding from sizeHint.
    const int content = (symbol_.empty() ? 0 : 16) + (textWidth > 0 && !symbol_.empty() ? 6 : 0) + textWidth;
    double x = (width() - content) / 2.0;
    if (!symbol_.empty()) {
        keltoDrawSymbol(painter, QRectF(x, 0, 16, height()), symbol_, 16, ink);
        x += 22;
    }
    if (textWidth > 0) {
        painter.setPen(ink);
        painter.setFont(font());
        // One spare pixel keeps rounding from clipping the end of the title.
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

void KeltoToolButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KeltoToolButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// MARK: - Labels

KeltoLabel::KeltoLabel(const QString& text, ThemeColor color, QWidget* parent)
    : QLabel(text, parent), color_(std::move(color)) {}

// The palette is left alone here; paintEvent notices that the resolved ink differs and updates it.
void KeltoLabel::setColor(ThemeColor color) {
    color_ = std::move(color);
    update();
}

void KeltoLabel::paintEvent(QPaintEvent* event) {
    // Resolved against the parent's palette: this label's own text colours are the result, and a
    // colour derived from the text colour would otherwise fade a little more on every paint.
    const QColor ink = parentWidget() != nullptr ? color_.resolve(parentWidget()) : color_.resolve();
    // Setting a palette schedules another paint. Comparing first lets that second paint find the
    // colours already in place, so the label settles instead of repainting forever.
    if (palette().color(QPalette::WindowText) != ink || palette().color(QPalette::Text) != ink) {
        QPalette tinted = palette();
        tinted.setColor(QPalette::WindowText, ink);
        tinted.setColor(QPalette::Text, ink);
        setPalette(tinted);
    }
    QLabel::paintEvent(event);
}

// MARK: - Unavailable view

KeltoSymbolView::KeltoSymbolView(std::string symbol, int size, ThemeColor color, int box, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), color_(std::move(color)) {
    setFixedSize(box, box);
}

void KeltoSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    keltoDrawSymbol(painter, QRectF(rect()), symbol_, size_, color_.resolve(this));
}

// Equal stretches above and below keep the block centred vertically. The labels and the mark are
// children of this view and are deleted with it.
KeltoUnavailableView::KeltoUnavailableView(std::string symbol, const QString& title,
                                           const QString& description, QWidget* parent)
    : QWidget(parent), title_(new KeltoLabel(title, primaryText(), this)),
      description_(new KeltoLabel(description, secondaryText(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto* mark = new KeltoSymbolView(std::move(symbol), 44, secondaryText(), 48, this);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    title_->setObjectName("unavailableTitle");
    title_->setFont(textFont(TextStyle::title2, QFont::Bold));
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    layout->addWidget(title_);
    description_->setObjectName("unavailableDescription");
    description_->setFont(textFont(TextStyle::body));
    description_->setAlignment(Qt::AlignHCenter);
    description_->setWordWrap(true);
    layout->addWidget(description_);
    layout->addStretch(1);
}

// The label holds the only copy of the text, so title() reads back what was set here.
void KeltoUnavailableView::setTitle(const QString& title) {
    title_->setText(title);
}

QString KeltoUnavailableView::title() const {
    return title_->text();
}

QString KeltoUnavailableView::description() const {
    return description_->text();
}

} // namespace ostrel
