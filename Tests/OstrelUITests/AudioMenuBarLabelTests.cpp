#include "Extras/AudioMenuBarLabel.hpp"
#include "OstrelUI/ApplicationLook.hpp"
#include "OstrelUI/Symbols.hpp"

#include <QDir>
#include <QPainter>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

namespace ostrel {
namespace {

using Product = AudioMenuBarLabel::Product;

enum class Ink { none, red, gray, blue };

Ink inkOf(QColor color) {
    if (color.alpha() < 128) {
        return Ink::none;
    }
    if (color.red() > 200 && color.green() < 110 && color.blue() < 110) {
        return Ink::red;
    }
    if (color.blue() > 200 && color.red() < 60) {
        return Ink::blue;
    }
    if (std::abs(color.red() - color.blue()) < 16 && color.red() > 110 && color.red() < 170) {
        return Ink::gray;
    }
    return Ink::none;
}

/// How many strongly inked pixels of each kind lie in a rectangle of the image (in pixels).
std::map<Ink, int> inks(const QImage& image, QRect area) {
    std::map<Ink, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[inkOf(image.pixelColor(x, y))];
        }
    }
    return counts;
}

TEST(AudioMenuBarLabel, SymbolColourWidthAndDotOfEveryState) {
    struct Case {
        Product product;
        bool active;
        bool muted;
        int width;
        Ink ink;
        bool dot;
    };
    const Case cases[] = {
        {Product::brisa, true, true, 19, Ink::red, false}, // muted wins over active
        {Product::brisa, true, false, 29, Ink::gray, true},
        {Product::brisa, false, true, 19, Ink::red, false},
        {Product::brisa, false, false, 19, Ink::gray, false},
        {Product::dovel, true, true, 19, Ink::red, false},
        {Product::dovel, false, true, 19, Ink::red, false},
        {Product::dovel, true, false, 19, Ink::blue, false},
        {Product::dovel, false, false, 19, Ink::gray, false},
    };
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        applyAppearance(appearance);
        for (const Case& entry : cases) {
            SCOPED_TRACE(::testing::Message()
                         << static_cast<int>(entry.product) << " active " << entry.active << " muted "
                         << entry.muted << " dark " << (appearance == Appearance::dark));
            QImage image = AudioMenuBarLabel::image(entry.product, entry.active, entry.muted);
            ASSERT_EQ(image.size(), QSize(entry.width, 18));
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the margin stays clear";

            // The symbol's square: in its colour only, whatever the appearance (the image is no
            // template the desktop recolours).
            auto symbol = inks(image, QRect(1, 1, 17, 16));
            EXPECT_GT(symbol[entry.ink], 12);
            for (Ink other : {Ink::red, Ink::gray, Ink::blue}) {
                if (other != entry.ink) {
                    EXPECT_EQ(symbol[other], 0);
                }
            }
            if (entry.dot) {
                EXPECT_EQ(inkOf(image.pixelColor(25, 9)), Ink::red);
                auto right = inks(image, QRect(19, 0, 10, 18));
                EXPECT_GE(right[Ink::red], 16) << "the dot";
                EXPECT_EQ(inks(image, QRect(19, 0, 3, 18))[Ink::red], 0) << "beside the waveform, not on it";
            }
        }
    }
    applyAppearance(Appearance::light);
    EXPECT_TRUE(unknownSymbolRequests().empty());
}

TEST(AudioMenuBarLabel, GalleryStrip) {
    // Every state side by side at four times the density, on a light and a dark bar.
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        applyAppearance(appearance);
        QImage strip(QSize(8 * 34, 24) * 4, QImage::Format_ARGB32_Premultiplied);
        strip.setDevicePixelRatio(4.0);
        strip.fill(appearance == Appearance::dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xEC, 0xEC, 0xEC));
        QPainter painter(&strip);
        int x = 4;
        for (Product product : {Product::brisa, Product::dovel}) {
            for (bool active : {false, true}) {
                for (bool muted : {false, true}) {
                    QImage image = AudioMenuBarLabel::image(product, active, muted, 4.0);
                    painter.drawImage(QPoint(x, 3), image);
                    x += 34;
                }
            }
        }
        painter.end();
        QDir().mkpath(QStringLiteral(OSTREL_GALLERY_DIR));
        const char* suffix = appearance == Appearance::dark ? "dark" : "light";
        EXPECT_TRUE(
            strip.save(QStringLiteral(OSTREL_GALLERY_DIR "/audio-menu-bar-label-%1.png").arg(suffix)));
    }
    applyAppearance(Appearance::light);
}

TEST(AudioMenuBarLabel, SharpImagesAtTwiceTheDensity) {
    QImage image = AudioMenuBarLabel::image(Product::brisa, true, false, 2.0);
    EXPECT_EQ(image.size(), QSize(58, 36));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(29, 18));
    EXPECT_EQ(inkOf(image.pixelColor(50, 18)), Ink::red);
}

TEST(AudioMenuBarLabel, TextsAndTrayIcon) {
    struct Case {
        Product product;
        bool active;
        bool muted;
        const char* accessibility;
    };
    const Case cases[] = {
        {Product::brisa, true, true, "Ostrel Brisa, microphone muted"},
        {Product::brisa, true, false, "Ostrel Brisa, active"},
        {Product::dovel, false, false, "Ostrel Dovel, idle"},
        {Product::dovel, false, true, "Ostrel Dovel, microphone muted"},
    };
    for (const Case& entry : cases) {
        AudioMenuBarLabel label(entry.product, entry.active, entry.muted);
        EXPECT_EQ(label.accessibilityLabel(), QString::fromUtf8(entry.accessibility));
    }
    AudioMenuBarLabel label(Product::dovel, true, false);
    EXPECT_EQ(label.helpText(), QStringLiteral("Ostrel Dovel"));
    QSystemTrayIcon tray;
    label.applyTo(tray);
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Ostrel Dovel"));
    QImage shown = tray.icon().pixmap(QSize(19, 18)).toImage();
    EXPECT_EQ(shown.size(), QSize(19, 18));
    EXPECT_GT(inks(shown, shown.rect())[Ink::blue], 12);
    // Drawn when shown: a later change of appearance is in the next image.
    applyAppearance(Appearance::dark);
    QColor dark = tray.icon().pixmap(QSize(19, 18)).toImage().pixelColor(9, 2);
    applyAppearance(Appearance::light);
    QColor light = tray.icon().pixmap(QSize(19, 18)).toImage().pixelColor(9, 2);
    EXPECT_NE(dark.rgb(), light.rgb()) << "system blue differs between the appearances";
}

} // namespace
} // namespace ostrel
