#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

class QSystemTrayIcon;

namespace ostrel {

/// The tray icon of the maker's audio applications: a small coloured microphone or waveform that
/// shows whether the application is idle, active or muted, with its tooltip and accessible text.
class AudioMenuBarLabel {
public:
    /// The two audio applications the label serves.
    enum class Product { brisa, dovel };

    AudioMenuBarLabel(Product product, bool active, bool muted);

    Product product() const { return product_; }
    bool active() const { return active_; }
    bool muted() const { return muted_; }

    /// "Ostrel " and the product's name.
    QString helpText() const;
    /// "Ostrel ", the product's name, ", " and the state: "microphone muted", "active" or "idle".
    QString accessibilityLabel() const;
    /// The label's image as an icon in its own colours (never recoloured by the desktop).
    QIcon icon() const;
    /// Shows the label in a tray icon: the image, with the help text as its tooltip.
    void applyTo(QSystemTrayIcon& tray) const;

    /// The image: 18 logical pixels high, 19 wide (29 for the first product's active waveform with
    /// its red dot), drawn at `devicePixelRatio`; the colours are resolved when it is drawn.
    static QImage image(Product product, bool active, bool muted, double devicePixelRatio = 1.0);

private:
    Product product_;
    bool active_;
    bool muted_;
};

/// The product's name as people read it ("Brisa").
QString displayName(AudioMenuBarLabel::Product product);

} // namespace ostrel
