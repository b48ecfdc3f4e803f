/*
 * Draws the tray icon of a product and supplies its tool tip and spoken label. lookOf turns
 * product, active and muted into a symbol, colour, width and optional dot; image() paints that
 * choice at a given pixel ratio, and icon() collects the results. applyTo sets the icon and tool
 * tip but not the spoken label.
 */
#include "OstrelUI/AudioMenuBarLabel.hpp"

#include "OstrelUI/Symbols.hpp"
#include "OstrelUI/ThemeColor.hpp"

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

// Width is in logical pixels: 19 holds the symbol alone, 29 leaves room for the dot beside it.
struct Look {
    std::string_view symbol;
    ThemeColor color;
    int width;
    bool redDot;
};

// Muted outranks active for both products, giving the red struck-out microphone without a dot. The
// wide look needs the first product to be active and unmuted.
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

} // namespace

QString displayName(AudioMenuBarLabel::Product product) {
    switch (product) {
    case AudioMenuBarLabel::Product::brisa:
        return QStringLiteral("Brisa");
    case AudioMenuBarLabel::Product::dovel:
        return QStringLiteral("Dovel");
    }
    return {};
}

AudioMenuBarLabel::AudioMenuBarLabel(Product product, bool active, bool muted)
    : product_(product), active_(active), muted_(muted) {}

QString AudioMenuBarLabel::helpText() const {
    return QStringLiteral("Ostrel ") + displayName(product_);
}

QString AudioMenuBarLabel::accessibilityLabel() const {
    // Muted hides the active state here too, matching the picture.
    QString state = muted_ ? QStringLiteral("microphone muted")
                           : (active_ ? QStringLiteral("active") : QStringLiteral("idle"));
    return helpText() + QStringLiteral(", ") + state;
}

QIcon AudioMenuBarLabel::icon() const {
    QIcon icon;
    // One pixmap for each ratio, 19 by 18 and 38 by 36 pixels for the narrow look, keeps the icon
    // sharp on dense screens.
    for (double ratio : {1.0, 2.0}) {
        icon.addPixmap(QPixmap::fromImage(image(product_, active_, muted_, ratio)));
    }
    return icon;
}

void AudioMenuBarLabel::applyTo(QSystemTrayIcon& tray) const {
    tray.setIcon(icon());
    tray.setToolTip(helpText());
}

QImage AudioMenuBarLabel::image(Product product, bool active, bool muted, double devicePixelRatio) {
    const Look look = lookOf(product, active, muted);
    const QSize logical(look.width, labelHeight);
    QImage label(logical * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painting below works in logical units.
    label.setDevicePixelRatio(devicePixelRatio);
    label.fill(Qt::transparent);

    // The symbol, tinted in a separate 17 by 16 image: drawn, then filled with the colour where
    // it has ink.
    const QSize symbolSize(17, 16);
    QImage tinted(symbolSize * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(devicePixelRatio);
    tinted.fill(Qt::transparent);
    QPixmap symbol = symbolPixmap(look.symbol, 16, Qt::black, devicePixelRatio);
    // A missing symbol leaves the tinted image transparent; the label keeps its size and any dot.
    if (!symbol.isNull()) {
        QPainter painter(&tinted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The 16-pixel square symbol, centred in the wider rectangle.
        painter.drawPixmap(QRectF(0.5, 0, 16, 16), symbol, QRectF(symbol.rect()));
        // This mode keeps the alpha already there, so the symbol must be drawn before the fill;
        // the other way round would give a solid block.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(QRect(QPoint(0, 0), symbolSize), look.color.resolve());
    }

    QPainter painter(&label);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(1, 1, 17, 16), tinted);
    if (look.redDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(systemRed().resolve());
        // The dot spans 22 to 28 of the 29 units, clear of the symbol, which ends at 18.
        painter.drawEllipse(QRectF(22, 6, 6, 6));
    }
    return label;
}

} // namespace ostrel
