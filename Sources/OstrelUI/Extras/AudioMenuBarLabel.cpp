/*
 * Turns a product and its active and muted flags into a small picture, then offers it as an icon,
 * a tray update and matching texts. Control runs from the icon's engine to the static image
 * function, which asks lookOf for symbol, colour, width and dot. The engine stores just the
 * product and flags, not pixels, so a repaint resolves the colours again. Size queries go through
 * lookOf too, which keeps the reported size and the drawn picture in step.
 */
#include "Extras/AudioMenuBarLabel.hpp"

#include "OstrelUI/Symbols.hpp"
#include "OstrelUI/ThemeColor.hpp"

#include <QIconEngine>
#include <QPainter>
#include <QSystemTrayIcon>
#include <string_view>

namespace ostrel {
namespace {

constexpr int labelHeight = 18;

ThemeColor systemRed() {
    return ThemeColor::rgb(0xFF3B30, 0xFF453A);
}
ThemeColor systemGray() {
    return ThemeColor::rgb(0x8E8E93, 0x8E8E93);
}
ThemeColor systemBlue() {
    return ThemeColor::rgb(0x007AFF, 0x0A84FF);
}

// One row of the decision in lookOf. The width is in logical pixels: 19 holds the symbol alone, 29
// leaves room for the dot beside it.
struct Look {
    std::string_view symbol;
    ThemeColor color;
    int width;
    bool redDot;
};

// Muted outranks active for both products: an active, muted Brisa gets the red slashed microphone
// at width 19, as an idle, muted one does through the second test. Unmuted, an active Brisa gives
// the grey waveform at width 29 with the dot, and an active Dovel the blue microphone.
Look lookOf(AudioMenuBarLabel::Product product, bool active, bool muted) {
    using Product = AudioMenuBarLabel::Product;
    if (product == Product::brisa && active) {
        return muted ? Look{"mic.slash.fill", systemRed(), 19, false}
                     : Look{"waveform", systemGray(), 29, true};
    }
    if (muted) {
        return {"mic.slash.fill", systemRed(), 19, false};
    }
    if (product == Product::dovel) {
        return {"mic.fill", active ? systemBlue() : systemGray(), 19, false};
    }
    return {"waveform", systemGray(), 19, false};
}

/// Draws the label whenever the icon is painted, so its colours follow the appearance of the moment.
class LabelEngine final : public QIconEngine {
public:
    LabelEngine(AudioMenuBarLabel::Product product, bool active, bool muted)
        : product_(product), active_(active), muted_(muted) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        double ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = scaledPixmap(rect.size(), mode, state, ratio);
        // The device-independent size undoes the pixel ratio, so the centring is in the painter's
        // logical units: a 19 by 18 label in a 22 by 22 rectangle at the origin lands at (1.5, 2).
        QSizeF size = image.deviceIndependentSize();
        QPointF at(rect.x() + (rect.width() - size.width()) / 2,
                   rect.y() + (rect.height() - size.height()) / 2);
        painter->drawPixmap(at, image);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // The requested size, mode and state are ignored. The label keeps its logical size and the
    // scale changes just the pixel density, so a disabled icon looks like an enabled one.
    QPixmap scaledPixmap(const QSize&, QIcon::Mode, QIcon::State, double scale) override {
        return QPixmap::fromImage(AudioMenuBarLabel::image(product_, active_, muted_, scale));
    }
    QSize actualSize(const QSize&, QIcon::Mode, QIcon::State) override {
        return {lookOf(product_, active_, muted_).width, labelHeight};
    }
    QIconEngine* clone() const override { return new LabelEngine(product_, active_, muted_); }
    QString key() const override { return QStringLiteral("ostrel-audio-label"); }

private:
    AudioMenuBarLabel::Product product_;
    bool active_;
    bool muted_;
};

} // namespace

QString displayName(AudioMenuBarLabel::Product product) {
    switch (product) {
    case AudioMenuBarLabel::Product::brisa:
        return QStringLiteral("Brisa");
    case AudioMenuBarLabel::Product::dovel:
        return QStringLiteral("Dovel");
    }
    // Reached just for a value outside the enumerators.
    return {};
}

AudioMenuBarLabel::AudioMenuBarLabel(Product product, bool active, bool muted)
    : product_(product), active_(active), muted_(muted) {}

QString AudioMenuBarLabel::helpText() const {
    return QStringLiteral("Ostrel ") + displayName(product_);
}

QString AudioMenuBarLabel::accessibilityLabel() const {
    QString state = muted_ ? QStringLiteral("microphone muted")
                           : (active_ ? QStringLiteral("active") : QStringLiteral("idle"));
    return helpText() + QStringLiteral(", ") + state;
}

QIcon AudioMenuBarLabel::icon() const {
    // QIcon takes ownership of the engine.
    return QIcon(new LabelEngine(product_, active_, muted_));
}

void AudioMenuBarLabel::applyTo(QSystemTrayIcon& tray) const {
    tray.setIcon(icon());
    tray.setToolTip(helpText());
}

QImage AudioMenuBarLabel::image(Product product, bool active, bool muted, double devicePixelRatio) {
    const Look look = lookOf(product, active, muted);
    const QSize logical(look.width, labelHeight);
    // The buffer is in device pixels, 38 by 36 for a 19-wide label at ratio 2; setting the ratio
    // on it lets the painting below use logical coordinates.
    QImage label(logical * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    label.setDevicePixelRatio(devicePixelRatio);
    label.fill(Qt::transparent);

    // The symbol, tinted in a separate 17 by 16 image: drawn, then filled with the colour where
    // it has ink.
    const QSize symbolSize(17, 16);
    QImage tinted(symbolSize * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(devicePixelRatio);
    tinted.fill(Qt::transparent);
    QPixmap symbol = symbolPixmap(look.symbol, 16, Qt::black, devicePixelRatio);
    if (!symbol.isNull()) {
        QPainter painter(&tinted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The 16-pixel square symbol, centred in the wider rectangle.
        painter.drawPixmap(QRectF(0.5, 0, 16, 16), symbol, QRectF(symbol.rect()));
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(QRect(QPoint(0, 0), symbolSize), look.color.resolve());
    }

    QPainter painter(&label);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(1, 1, 17, 16), tinted);
    if (look.redDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemRed().resolve());
        // The dot spans 22 to 28 across, inside the 29-wide label, and 6 to 12 down, centred on
        // the height of 18.
        painter.drawEllipse(QRectF(22, 6, 6, 6));
    }
    return label;
}

} // namespace ostrel
